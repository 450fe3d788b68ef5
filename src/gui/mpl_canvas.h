#pragma once
// The raster canvas widget that shows a Figure (a QCustomPlot).

#include <qcustomplot.h>

namespace mpl {

class Figure;

class FigureCanvas : public QCustomPlot {
    Q_OBJECT
public:
    explicit FigureCanvas(Figure* figure, QSize preferred, QWidget* parent = nullptr);
    ~FigureCanvas() override;
    Figure* figure() const { return m_figure; }
    void draw();       // redraw now
    // Redraw at the next chance, once however often asked; a draw() made
    // before that chance comes takes its place.
    void draw_idle();
    QSize sizeHint() const override { return m_preferred; }
    QSize minimumSizeHint() const override { return {10, 10}; }

signals:
    // Sent first thing in the destructor, while the canvas is still whole:
    // whoever watches it lets go here.
    void destroying();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Figure* m_figure;
    QSize m_preferred;
    bool m_idlePending = false;
};

}  // namespace mpl
