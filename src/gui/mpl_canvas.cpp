#include "mpl_canvas.h"

#include <QContextMenuEvent>
#include <QCoreApplication>

namespace mpl {

FigureCanvas::FigureCanvas(Figure* figure, QSize preferred, QWidget* parent)
    : QCustomPlot(parent), m_figure(figure), m_preferred(preferred)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(preferred);
}

void FigureCanvas::draw()
{
    // A canvas that is not shown gets no resize events: follow its size here.
    if (viewport() != rect())
        setViewport(rect());
    replot(QCustomPlot::rpQueuedRefresh);
}

void FigureCanvas::draw_idle()
{
    replot(QCustomPlot::rpQueuedReplot);
}

void FigureCanvas::paintEvent(QPaintEvent* event)
{
    // The library reads the pixel ratio only when it is made; follow moves
    // between screens here.
    const double ratio = devicePixelRatioF();
    if (!qFuzzyCompare(bufferDevicePixelRatio(), ratio)) {
        setBufferDevicePixelRatio(ratio);
        replot(QCustomPlot::rpImmediateRefresh);
    }
    QCustomPlot::paintEvent(event);
}

// QCustomPlot keeps mouse events from reaching the widgets around it, the
// context-menu request included; that request belongs to the widget that
// holds the canvas (a plot frame with a menu of its own).
void FigureCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* holder = parentWidget();
    if (!holder) {
        event->ignore();
        return;
    }
    QContextMenuEvent forwarded(event->reason(), mapTo(holder, event->pos()), event->globalPos(), event->modifiers());
    QCoreApplication::sendEvent(holder, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

}  // namespace mpl
