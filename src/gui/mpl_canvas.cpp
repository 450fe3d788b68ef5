#include "mpl_canvas.h"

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

}  // namespace mpl
