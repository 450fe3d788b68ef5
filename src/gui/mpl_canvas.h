#pragma once
// The raster canvas widget that shows a Figure (a QCustomPlot).

#include <qcustomplot.h>

namespace mpl {

class Figure;

class FigureCanvas : public QCustomPlot {
    Q_OBJECT
public:
    explicit FigureCanvas(Figure* figure, QSize preferred, QWidget* parent = nullptr);
    Figure* figure() const { return m_figure; }
    void draw();       // redraw now
    void draw_idle();  // redraw at the next chance
    QSize sizeHint() const override { return m_preferred; }
    QSize minimumSizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Figure* m_figure;
    QSize m_preferred;
};

}  // namespace mpl
