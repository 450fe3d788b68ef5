#pragma once
// QCustomPlot pieces of the plotting layer: the axis rect that keeps figure
// margins and equal aspect, and the plottables for rectangles, images and
// markers.  Only the layer's own sources include this.

#include "mpl_figure.h"

#include <qcustomplot.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace mpl::detail {

// A curve needs one y for every x: std::invalid_argument otherwise.
inline void requireSameLength(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        throw std::invalid_argument("x and y must have same first dimension, but have shapes (" +
                                    std::to_string(x.size()) + ",) and (" + std::to_string(y.size()) + ",)");
}

// An axis whose label stands where matplotlib puts it.  The library spaces
// tick labels and axis label by the font's whole line (ascent and descent of
// the font), which puts an x label about 3 px lower than matplotlib, whose
// layout measures the ink of the text (at least that of "lp"): the label's
// box starts the label padding below the tick labels' box and is as tall as
// the label's ink.  At the sections' 0.18 bottom margin on a canvas 200 px
// tall the library's label fell through the canvas's bottom edge.  The
// library also turns a right axis's label to read downward; here it reads
// upward, as the left one does, its box the label padding right of the tick
// labels' ink (the misfit axis's "Data Misfit (normalized)").  Only bottom
// and right labels are placed so; everything else is the library's.
class Axis : public QCPAxis {
public:
    Axis(QCPAxisRect* rect, AxisType type);
};

// Keeps the figure's margins as fractions of the canvas and lets its axes
// fix their equal aspect before the ticks are made.  Its four axes are Axis.
class AxisRect : public QCPAxisRect {
    Q_OBJECT
public:
    AxisRect(QCustomPlot* plot, Figure* fig);
    void update(UpdatePhase phase) override;
    Axes* owner = nullptr;

private:
    Figure* m_fig;
};

// Automatic ticks whose labels share one number of decimals (the fewest that
// show every tick exactly); very large or small values keep the general format.
class AutoTicker : public QCPAxisTicker {
public:
    AutoTicker() { setTickCount(6); }
    // The labels of `ticks` as an axis with this ticker writes them.
    QVector<QString> labelsFor(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                      int precision);

protected:
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override;
};

// Fixed major ticks with given labels and fixed minor ticks.  Ticks without
// a given label are written as AutoTicker writes them.
class FixedTicker : public AutoTicker {
public:
    FixedTicker(std::vector<double> major, QStringList labels, std::vector<double> minor);
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    std::vector<double> m_major;
    QStringList m_labels;
    std::vector<double> m_minor;
};

struct PixelRect {
    double x, y, w, h;
    QColor face, edge;
    double lw;  // px
};

class RectanglePlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    RectanglePlottable(QCPAxis* key, QCPAxis* value, std::vector<RectPatch> patches, double defaultLinePx, double pxPerPt);
    const std::vector<RectPatch>& patches() const { return m_patches; }
    void setPatches(std::vector<RectPatch> p) { m_patches = std::move(p); }
    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<RectPatch> m_patches;
    double m_defaultLinePx;
    double m_pxPerPt;
};

class ImagePlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    ImagePlottable(QCPAxis* key, QCPAxis* value, QImage image, Extent extent, Interpolation interp);
    QImage image;
    Extent extent;
    Interpolation interpolation;
    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;
};

struct MarkerLook {
    Marker marker;
    double sizePx = 6;     // the marker's nominal size (diameter) in pixels
    QColor face, edge;
    double edgePx = 1;
};

// A marker drawn into a pixmap once, centred.
QPixmap renderMarker(const MarkerLook& look);
// The outline of a marker of nominal size 1 centred on (0, 0), y up.
QPainterPath markerPath(const Marker& m);

class MarkerPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    MarkerPlottable(QCPAxis* key, QCPAxis* value);
    std::vector<double> x, y, angles;
    std::vector<QColor> faces;
    MarkerLook look;
    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    QPixmap m_cache;
    bool m_cacheValid = false;
};

// Draws pixmap markers at many points (shared by curves and scatters).
void drawMarkers(QCPPainter* painter, QCPAxis* kx, QCPAxis* vy, const QRect& clip, const std::vector<double>& x,
                 const std::vector<double>& y, const QPixmap& marker);

// A curve in the order of its points; its markers come from one pixmap.
class CurvePlottable : public QCPCurve {
    Q_OBJECT
public:
    CurvePlottable(QCPAxis* key, QCPAxis* value) : QCPCurve(key, value) {}
    std::vector<double> x, y;
    QPixmap marker;  // null: no markers

protected:
    void draw(QCPPainter* painter) override;
};

}  // namespace mpl::detail
