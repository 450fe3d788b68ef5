/*
 * Lays out the axes rectangle, supplies tick positions and labels, and paints rectangles, images,
 * markers and curves on a QCustomPlot canvas. In each layout pass the axes rectangle settles its
 * margins first, then lets its owner adjust the limits, and only then hands over to the library;
 * painting later turns data into pixels through each plottable's two axes. The range queries for
 * rectangles, images and markers share one helper that leaves out values the scale can't show.
 * Markers are either stamped from one pixmap or, when angles or face colours are given per point,
 * drawn one by one as paths.
 */
#include "mpl_detail.h"

#include "TickFormat.h"

#include <algorithm>
#include <cmath>

namespace mpl::detail {
namespace {

// NaN and infinities are refused before the sign is looked at. Zero belongs to neither sign, so a
// logarithmic axis, which asks for one sign only, never gets it as a limit.
bool inDomain(double v, QCP::SignDomain d)
{
    if (!std::isfinite(v))
        return false;
    if (d == QCP::sdPositive)
        return v > 0;
    if (d == QCP::sdNegative)
        return v < 0;
    return true;
}

// Widens r to take in v; found says whether r holds anything yet. The first accepted value
// replaces r, because merging with a default range of 0 to 0 would pull zero in. The values 5,
// NaN, 3 give 5..5, no change, then 3..5.
void grow(QCPRange& r, bool& found, double v, QCP::SignDomain d)
{
    if (!inDomain(v, d))
        return;
    if (!found) {
        r = QCPRange(v, v);
        found = true;
    } else {
        r.lower = std::min(r.lower, v);
        r.upper = std::max(r.upper, v);
    }
}

}  // namespace

// ---------------------------------------------------------------- AxisRect

AxisRect::AxisRect(QCustomPlot* plot, Figure* fig) : QCPAxisRect(plot, false), m_fig(fig)
{
    // The library's four default axes, made in its order and set up as it
    // sets them up, as axes of our own.
    for (QCPAxis::AxisType t : {QCPAxis::atTop, QCPAxis::atRight, QCPAxis::atBottom, QCPAxis::atLeft})
        addAxis(t, new Axis(this, t));
    QCPAxis* x = axis(QCPAxis::atBottom);
    QCPAxis* y = axis(QCPAxis::atLeft);
    setRangeDragAxes(x, y);
    setRangeZoomAxes(x, y);
    x->grid()->setVisible(true);
    y->grid()->setVisible(true);
    for (QCPAxis* a : {axis(QCPAxis::atTop), axis(QCPAxis::atRight)}) {
        a->setVisible(false);
        a->grid()->setZeroLinePen(Qt::NoPen);
    }
}

void AxisRect::update(UpdatePhase phase)
{
    // The margins and the aspect must be settled before the base class runs this phase, since it
    // generates the ticks from the axis ranges there. Limits changed afterwards would leave ticks
    // of the old range.
    if (phase == upPreparation) {
        const QRect vp = mParentPlot->viewport();
        if (!m_fig->isTightLayout()) {
            const SubplotParams p = m_fig->subplotpars();
            setAutoMargins(QCP::msNone);
            // The parameters are positions measured from the left and bottom, so the top and right
            // margins are the remainders. A 500 x 300 viewport with the default parameters gets 63
            // left (62.5 rounded), 36 top, 50 right and 33 bottom, which leaves 387 x 231 for the
            // plot.
            setMargins(QMargins(int(std::lround(p.left * vp.width())), int(std::lround((1.0 - p.top) * vp.height())),
                                int(std::lround((1.0 - p.right) * vp.width())),
                                int(std::lround(p.bottom * vp.height()))));
        } else {
            setAutoMargins(QCP::msAll);
        }
        // With automatic margins these are the values of the preceding pass, as the library works
        // out new ones in the later margin phase.
        const QMargins m = margins();
        const QRect inner = vp.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        if (owner)
            owner->applyAspect(inner);
    }
    QCPAxisRect::update(phase);
    // The library updates the axis offsets as part of computing automatic margins. With fixed
    // margins that step is skipped, so it is done here; otherwise several axes on one side would
    // not be moved apart.
    if (phase == upMargins && autoMargins() == QCP::msNone) {
        updateAxesOffset(QCPAxis::atLeft);
        updateAxesOffset(QCPAxis::atRight);
        updateAxesOffset(QCPAxis::atTop);
        updateAxesOffset(QCPAxis::atBottom);
    }
}

// ------------------------------------------------------------- FixedTicker

QVector<QString> AutoTicker::labelsFor(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision)
{
    // The helper sees all the ticks at once. An empty list from it sends each tick to the
    // library's own number format. FixedTicker::generate relies on getting one label per tick, in
    // the same order.
    const QStringList shared = lumora::sharedDecimalTickLabels(std::vector<double>(ticks.begin(), ticks.end()));
    if (!shared.isEmpty())
        return QVector<QString>(shared.begin(), shared.end());
    QVector<QString> labels;
    labels.reserve(ticks.size());
    for (double t : ticks)
        labels.push_back(getTickLabel(t, locale, formatChar, precision));
    return labels;
}

QVector<QString> AutoTicker::createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                               int precision)
{
    // The library's tick generation asks for its labels here; FixedTicker::generate calls
    // labelsFor directly, so both kinds of ticker write numbers alike.
    return labelsFor(ticks, locale, formatChar, precision);
}

FixedTicker::FixedTicker(std::vector<double> major, QStringList labels, std::vector<double> minor)
    : m_major(std::move(major)), m_labels(std::move(labels)), m_minor(std::move(minor))
{
}

// Cuts the stored lists to the visible range instead of computing ticks. A label belongs to its
// index in m_major, not to its place among the visible ticks, so it stays with its tick while
// panning. With majors 1, 10, 100, labels "a", "b" and a range of 5 to 200, the ticks are 10 and
// 100, labelled "b" and the number for 100.
void FixedTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                           QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels)
{
    // A small tolerance so that ticks exactly at the range ends are kept.
    const double lo = range.lower, hi = range.upper;
    auto inside = [&](double v) {
        // The tolerance follows the larger end of the range: 5e-8 for 0 to 50. A reversed axis
        // needs no special case, since QCustomPlot keeps the direction apart from the range.
        const double tol = 1e-9 * std::max(std::abs(lo), std::abs(hi));
        return v >= lo - tol && v <= hi + tol;
    };
    ticks.clear();
    if (tickLabels)
        tickLabels->clear();
    // Ticks without a given label are collected first, so that labelsFor can format them as one
    // set.
    QVector<double> unlabelled;
    for (std::size_t i = 0; i < m_major.size(); ++i) {
        if (!inside(m_major[i]))
            continue;
        ticks.push_back(m_major[i]);
        if (int(i) >= m_labels.size())
            unlabelled.push_back(m_major[i]);
    }
    if (tickLabels) {
        const QVector<QString> numbers = labelsFor(unlabelled, locale, formatChar, precision);
        int next = 0;
        // Must apply the same test in the same order as the loop above, because next walks through
        // numbers in step with unlabelled.
        for (std::size_t i = 0; i < m_major.size(); ++i)
            if (inside(m_major[i]))
                tickLabels->push_back(int(i) < m_labels.size() ? m_labels.at(int(i)) : numbers.at(next++));
    }
    if (subTicks) {
        subTicks->clear();
        for (double v : m_minor) {
            if (!inside(v))
                continue;
            // A minor tick that falls on a visible major one is dropped. The tolerance is relative
            // for values above 1 and a flat 1e-9 below that.
            const bool onMajor = std::any_of(ticks.begin(), ticks.end(), [&](double t) {
                return std::abs(t - v) <= 1e-9 * std::max(1.0, std::abs(v));
            });
            if (!onMajor)
                subTicks->push_back(v);
        }
    }
}

// ------------------------------------------------------ RectanglePlottable

RectanglePlottable::RectanglePlottable(QCPAxis* key, QCPAxis* value, std::vector<RectPatch> patches,
                                       double defaultLinePx, double pxPerPt)
    : QCPAbstractPlottable(key, value), m_patches(std::move(patches)), m_defaultLinePx(defaultLinePx),
      m_pxPerPt(pxPerPt)
{
    // Without antialiasing, rectangles that share an edge meet with no faint seam between them.
    setAntialiased(false);
    setAntialiasedFill(false);
    setSelectable(QCP::stNone);
}

double RectanglePlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    // The library takes a negative distance as no hit, so clicks pass through to whatever else
    // lies there.
    return -1;
}

QCPRange RectanglePlottable::getKeyRange(bool& found, QCP::SignDomain d) const
{
    QCPRange r;
    found = false;
    // Both edges are entered, so a negative width needs no special case: x = 5 with width -2 gives
    // 3..5. On a logarithmic axis a patch from 0 to 10 contributes only the 10.
    for (const RectPatch& p : m_patches) {
        grow(r, found, p.x, d);
        grow(r, found, p.x + p.width, d);
    }
    return r;
}

// The key range passed in is ignored: patches outside the visible x range count as well. The image
// and marker versions do the same.
QCPRange RectanglePlottable::getValueRange(bool& found, QCP::SignDomain d, const QCPRange&) const
{
    QCPRange r;
    found = false;
    for (const RectPatch& p : m_patches) {
        grow(r, found, p.y, d);
        grow(r, found, p.y + p.height, d);
    }
    return r;
}

void RectanglePlottable::draw(QCPPainter* painter)
{
    QCPAxis* kx = mKeyAxis.data();
    QCPAxis* vy = mValueAxis.data();
    if (!kx || !vy)
        return;
    const QRectF clip = QRectF(clipRect()).adjusted(-2, -2, 2, 2);
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Pixel position of x is a*x+b on linear axes; use the axes for log ones.
    for (const RectPatch& p : m_patches) {
        const double x1 = kx->coordToPixel(p.x), x2 = kx->coordToPixel(p.x + p.width);
        const double y1 = vy->coordToPixel(p.y), y2 = vy->coordToPixel(p.y + p.height);
        // Pixel y grows downwards, axes may be reversed and sizes may be negative, so the corners
        // are sorted to give a rectangle of non-negative size.
        QRectF r(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
        // The default width is already in pixels, while a patch's own width is in points. At
        // 100/72 pixels per point, 2 pt becomes about 2.8 px.
        const double lw = std::isnan(p.linewidth) ? m_defaultLinePx : p.linewidth * m_pxPerPt;
        const bool edge = lw > 0 && p.edge.isValid() && p.edge.alpha() > 0;
        // The pen is centred on the outline, so half of its width lies outside r. Culling has to
        // use this outer rectangle, or a patch whose edge alone is visible would vanish.
        const double hw = edge ? lw / 2 : 0.0;
        const QRectF outer = r.adjusted(-hw, -hw, hw, hw);
        if (!outer.intersects(clip))
            continue;
        // The single fill below for equal colours needs full opacity: a translucent edge overlaps
        // the inner half of its line with the face and shows darker there, which one fill can't
        // reproduce.
        if (!edge) {
            if (p.face.isValid() && p.face.alpha() > 0)
                painter->fillRect(r, p.face);
        } else if (p.face == p.edge && p.face.alpha() == 255) {
            // An outline in the fill colour only widens the rectangle.
            painter->fillRect(outer, p.face);
        } else {
            if (p.face.isValid() && p.face.alpha() > 0)
                painter->fillRect(r, p.face);
            QPen pen(p.edge, lw);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r);
            painter->setPen(Qt::NoPen);
        }
    }
}

void RectanglePlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    if (!m_patches.empty())
        painter->fillRect(rect, m_patches.front().face);
}

// ---------------------------------------------------------- ImagePlottable

ImagePlottable::ImagePlottable(QCPAxis* key, QCPAxis* value, QImage img, Extent e, Interpolation interp)
    : QCPAbstractPlottable(key, value), image(std::move(img)), extent(e), interpolation(interp)
{
    // A null image stays null through the conversion, and draw() then skips it.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    setSelectable(QCP::stNone);
}

double ImagePlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1;
}

QCPRange ImagePlottable::getKeyRange(bool& found, QCP::SignDomain d) const
{
    QCPRange r;
    found = false;
    // The ends may come in either order. The extent counts even when the image is null.
    grow(r, found, extent.left, d);
    grow(r, found, extent.right, d);
    return r;
}

QCPRange ImagePlottable::getValueRange(bool& found, QCP::SignDomain d, const QCPRange&) const
{
    QCPRange r;
    found = false;
    grow(r, found, extent.bottom, d);
    grow(r, found, extent.top, d);
    return r;
}

void ImagePlottable::draw(QCPPainter* painter)
{
    QCPAxis* kx = mKeyAxis.data();
    QCPAxis* vy = mValueAxis.data();
    if (!kx || !vy || image.isNull())
        return;
    // The image's corners go where the extent's corners are on screen; a
    // reversed axis simply mirrors the transform.
    const double xl = kx->coordToPixel(extent.left), xr = kx->coordToPixel(extent.right);
    const double yt = vy->coordToPixel(extent.top), yb = vy->coordToPixel(extent.bottom);
    // Pixels per image column and row; a negative value mirrors. With 200 columns, edges at pixels
    // 50 and 450 give sx = 2, and a reversed axis gives -2. Only the image's edges pass through
    // the axis scale, so on a logarithmic axis the columns and rows between them are still evenly
    // spaced on screen.
    const double sx = (xr - xl) / image.width(), sy = (yb - yt) / image.height();
    // An extent of zero width or height, or one with a non-finite end, has no usable transform.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, interpolation == Interpolation::Bilinear);
    // Keeps Qt from compressing the picture lossily when the painter writes a PDF.
    painter->setRenderHint(QPainter::LosslessImageRendering, true);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The last argument combines this with the transform the painter already has instead of
    // replacing it.
    painter->setWorldTransform(QTransform(sx, 0, 0, sy, xl, yt), true);
    painter->drawImage(QPointF(0, 0), image);
    painter->restore();
}

void ImagePlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->drawImage(rect, image);
}

// ----------------------------------------------------------------- markers

QPainterPath markerPath(const Marker& m)
{
    // The outline is centred on the origin, with y up and a nominal size of 1, so callers scale it
    // by the size in pixels and flip y. A Point is half as wide as a Circle, and None gives an
    // empty path.
    QPainterPath path;
    switch (m.kind) {
    case Marker::Kind::None:
        break;
    case Marker::Kind::Point:
        path.addEllipse(QPointF(0, 0), 0.25, 0.25);
        break;
    case Marker::Kind::Circle:
        path.addEllipse(QPointF(0, 0), 0.5, 0.5);
        break;
    case Marker::Kind::Square:
        path.addRect(QRectF(-0.5, -0.5, 1, 1));
        break;
    case Marker::Kind::Polygon: {
        const int n = std::max(3, m.sides);
        QPolygonF poly;
        for (int i = 0; i < n; ++i) {
            // Starting at 90 degrees puts the first vertex at the top. A triangle with angle 0 has
            // vertices at 90, 210 and 330 degrees: (0, 0.5), (-0.43, -0.25) and (0.43, -0.25). An
            // angle of 180 moves the first one to the bottom.
            const double a = (90.0 + m.angle + 360.0 * i / n) * M_PI / 180.0;
            poly << QPointF(0.5 * std::cos(a), 0.5 * std::sin(a));
        }
        path.addPolygon(poly);
        path.closeSubpath();
        break;
    }
    }
    return path;
}

QPixmap renderMarker(const MarkerLook& look)
{
    const double extent = look.sizePx + look.edgePx + 2;
    // The bit operation makes the side odd, so that the marker's centre falls in the middle of a
    // pixel. A size of 9 with an edge of 1 needs 12 and gets 13. The spare 2 pixels above leave
    // room for antialiased borders.
    const int side = std::max(3, int(std::ceil(extent)) | 1);
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(side / 2.0, side / 2.0);
    p.scale(1, -1);  // y up, as in the data
    QTransform t;
    // The path is scaled, not the painter, so the pen keeps its width of edgePx.
    t.scale(look.sizePx, look.sizePx);
    const QPainterPath path = t.map(markerPath(look.marker));
    p.setBrush(look.face);
    const QColor edge = look.edge.isValid() ? look.edge : look.face;
    if (look.edgePx > 0 && edge.alpha() > 0)
        p.setPen(QPen(edge, look.edgePx));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
    p.end();
    return QPixmap::fromImage(img);
}

MarkerPlottable::MarkerPlottable(QCPAxis* key, QCPAxis* value) : QCPAbstractPlottable(key, value)
{
    setSelectable(QCP::stNone);
}

double MarkerPlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1;
}

QCPRange MarkerPlottable::getKeyRange(bool& found, QCP::SignDomain d) const
{
    QCPRange r;
    found = false;
    // Only the marker centres count, not their size.
    for (double v : x)
        grow(r, found, v, d);
    return r;
}

QCPRange MarkerPlottable::getValueRange(bool& found, QCP::SignDomain d, const QCPRange&) const
{
    QCPRange r;
    found = false;
    for (double v : y)
        grow(r, found, v, d);
    return r;
}

void MarkerPlottable::draw(QCPPainter* painter)
{
    QCPAxis* kx = mKeyAxis.data();
    QCPAxis* vy = mValueAxis.data();
    if (!kx || !vy || look.marker.kind == Marker::Kind::None)
        return;
    const QRectF clip = QRectF(clipRect()).adjusted(-look.sizePx, -look.sizePx, look.sizePx, look.sizePx);
    const std::size_t n = std::min(x.size(), y.size());
    if (angles.empty() && faces.empty()) {
        // Nothing in this method resets m_cacheValid, so a change to look must clear it or the old
        // pixmap goes on being drawn.
        if (!m_cacheValid) {
            m_cache = renderMarker(look);
            m_cacheValid = true;
        }
        drawMarkers(painter, kx, vy, clipRect(), x, y, m_cache);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF c(kx->coordToPixel(x[i]), vy->coordToPixel(y[i]));
        if (!clip.contains(c))
            continue;
        // The angle of a point is added to the marker's own. Where angles or faces is shorter than
        // the data, the remaining points take the common look.
        Marker m = look.marker;
        if (i < angles.size())
            m.angle += angles[i];
        QTransform t;
        t.translate(c.x(), c.y());
        // Scaling applies to the path first, then the move. The negative y turns the y-up outline
        // to screen direction: at size 8 and centre (100, 50), the top vertex (0, 0.5) lands on
        // (100, 46).
        t.scale(look.sizePx, -look.sizePx);
        const QColor face = i < faces.size() ? faces[i] : look.face;
        painter->setBrush(face);
        const QColor edge = look.edge.isValid() ? look.edge : face;
        if (look.edgePx > 0 && edge.alpha() > 0)
            painter->setPen(QPen(edge, look.edgePx));
        else
            painter->setPen(Qt::NoPen);
        painter->drawPath(t.map(markerPath(m)));
    }
}

void MarkerPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->drawPixmap(rect.center() - QPointF(3, 3), renderMarker(look));
}

void drawMarkers(QCPPainter* painter, QCPAxis* kx, QCPAxis* vy, const QRect& clipRect, const std::vector<double>& x,
                 const std::vector<double>& y, const QPixmap& marker)
{
    const int side = marker.width();
    const QRectF clip = QRectF(clipRect).adjusted(-side, -side, side, side);
    const double h = side / 2.0;
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF c(kx->coordToPixel(x[i]), vy->coordToPixel(y[i]));
        // Whole pixel positions keep the pixmap from being resampled and blurred. With side 11 and
        // a centre at 100.2, the left edge is 94.7, rounded to 95, so the middle column is pixel
        // 100.
        if (clip.contains(c))
            painter->drawPixmap(int(std::lround(c.x() - h)), int(std::lround(c.y() - h)), marker);
    }
}

void CurvePlottable::draw(QCPPainter* painter)
{
    // The line comes first so that the markers lie on top. They are placed from x and y, not from
    // the curve's own data container, so the two must hold the same points.
    if (lineStyle() != lsNone)
        QCPCurve::draw(painter);
    if (!marker.isNull() && mKeyAxis && mValueAxis)
        drawMarkers(painter, mKeyAxis.data(), mValueAxis.data(), clipRect(), x, y, marker);
}

}  // namespace mpl::detail
