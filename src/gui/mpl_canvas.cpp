#include "mpl_canvas.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTimer>

namespace mpl {

FigureCanvas::FigureCanvas(Figure* figure, QSize preferred, QWidget* parent)
    : QCustomPlot(parent), m_figure(figure), m_preferred(preferred)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(preferred);
}

FigureCanvas::~FigureCanvas()
{
    emit destroying();
}

void FigureCanvas::draw()
{
    // What an earlier draw_idle asked for is done by this drawing.
    m_idlePending = false;
    // A canvas that is not shown gets no resize events: follow its size here.
    if (viewport() != rect())
        setViewport(rect());
    replot(QCustomPlot::rpQueuedRefresh);
}

void FigureCanvas::draw_idle()
{
    // The library's own queued replot is forgotten by an immediate one only
    // until the next change asks again, and every request queued meanwhile
    // still replots in full: a section drawing (several changes, each
    // followed by a drawing) left several full replots behind it.
    if (m_idlePending)
        return;
    m_idlePending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_idlePending)
            return;
        m_idlePending = false;
        replot();
    });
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
