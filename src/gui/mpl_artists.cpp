// Artists: line styles and markers by name, the artist base, curves, rectangle
// collections, images, scatter markers and custom items.
#include "mpl_canvas.h"
#include "mpl_detail.h"
#include "mpl_style.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mpl {

// -------------------------------------------------------------- strings

LineStyle lineStyleFromString(const QString& s)
{
    // Names are compared exactly, case included, except for "none" in the blank test below;
    // "Dashed" would therefore throw. An empty or blank string means no line.
    if (s == QLatin1String("-") || s == QLatin1String("solid"))
        return LineStyle::Solid;
    if (s == QLatin1String("--") || s == QLatin1String("dashed"))
        return LineStyle::Dashed;
    if (s == QLatin1String("-.") || s == QLatin1String("dashdot"))
        return LineStyle::DashDot;
    if (s == QLatin1String(":") || s == QLatin1String("dotted"))
        return LineStyle::Dotted;
    if (s.trimmed().isEmpty() || s.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return LineStyle::None;
    throw std::invalid_argument("unknown line style: " + s.toStdString());
}

// Gives the short symbol whichever spelling was read, so "dashed" comes back as "--". "None" is
// read back correctly because that comparison ignores case.
QString lineStyleToString(LineStyle s)
{
    switch (s) {
    case LineStyle::Solid: return QStringLiteral("-");
    case LineStyle::Dashed: return QStringLiteral("--");
    case LineStyle::DashDot: return QStringLiteral("-.");
    case LineStyle::Dotted: return QStringLiteral(":");
    case LineStyle::None: break;
    }
    return QStringLiteral("None");
}

Marker Marker::fromString(const QString& s)
{
    if (s.trimmed().isEmpty() || s.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return {};
    if (s == QLatin1String("."))
        return {Kind::Point};
    if (s == QLatin1String("o"))
        return {Kind::Circle};
    if (s == QLatin1String("s"))
        return {Kind::Square};
    // The four triangles are one three-sided polygon at different angles, counted counterclockwise
    // from pointing up: 90 points left, 180 down and 270 right.
    if (s == QLatin1String("^"))
        return polygon(3, 0);
    if (s == QLatin1String("v"))
        return polygon(3, 180);
    if (s == QLatin1String("<"))
        return polygon(3, 90);
    if (s == QLatin1String(">"))
        return polygon(3, 270);
    throw std::invalid_argument("unknown marker: " + s.toStdString());
}

QString Marker::toString() const
{
    switch (kind) {
    case Kind::None: return QStringLiteral("None");
    case Kind::Point: return QStringLiteral(".");
    case Kind::Circle: return QStringLiteral("o");
    case Kind::Square: return QStringLiteral("s");
    case Kind::Polygon:
        // Only the upright triangle has its symbol given back. Other polygons are written as sides
        // and angle, so "v" becomes "(3, 0, 180)".
        if (sides == 3 && angle == 0)
            return QStringLiteral("^");
        return QStringLiteral("(%1, 0, %2)").arg(sides).arg(angle);
    }
    return {};
}

// --------------------------------------------------------------- Artist

Artist::Artist(Axes* axes, QCPLayerable* layerable, const QString& label, double zorder)
    : m_axes(axes), m_layerable(layerable), m_label(label), m_zorder(zorder)
{
}

// Takes the drawn object off the canvas together with its artist. Plottables and items have
// separate removal calls, hence the two casts. Without axes, canvas or drawn object there is
// nothing to take away.
Artist::~Artist()
{
    FigureCanvas* c = m_axes ? m_axes->figure()->canvas() : nullptr;
    if (c && m_layerable) {
        if (auto* p = qobject_cast<QCPAbstractPlottable*>(m_layerable))
            c->removePlottable(p);
        else if (auto* it = qobject_cast<QCPAbstractItem*>(m_layerable))
            c->removeItem(it);
    }
}

void Artist::set_zorder(double z)
{
    // Stored before the call below, which is handed only the artist and not the new value.
    m_zorder = z;
    m_axes->place(this);
}

bool Artist::visible() const
{
    return m_layerable && m_layerable->visible();
}

void Artist::set_visible(bool v)
{
    if (m_layerable)
        m_layerable->setVisible(v);
}

// The axes must let go of the artist while it is still whole; only then is it deleted. This
// requires an artist created with new, and no pointer to it may be used after the call.
void Artist::remove()
{
    if (m_axes)
        m_axes->forget(this);
    delete this;
}

// Asks the canvas for a redraw, and does nothing while there are no axes or no canvas.
void Artist::changed()
{
    if (m_axes && m_axes->figure()->canvas())
        m_axes->figure()->canvas()->draw_idle();
}

// --------------------------------------------------------------- Line2D

Line2D::Line2D(Axes* axes, QCPAbstractPlottable* curve, const LineProps& p, const QColor& c)
    : Artist(axes, curve, p.label, p.zorder), m_color(c)
{
    // NaN for a width or size means "take it from the current style". The value is copied now, so
    // a later change of style leaves this line as it is.
    const Style& st = currentStyle();
    // An unknown name throws out of the constructor. The Artist base is complete by then, so its
    // destructor still runs and takes the curve off the canvas.
    m_linestyle = lineStyleFromString(p.linestyle);
    m_linewidth = std::isnan(p.linewidth) ? st.lineWidth : p.linewidth;
    m_marker = Marker::fromString(p.marker);
    m_markersize = std::isnan(p.markersize) ? st.markerSize : p.markersize;
}

// Rebuilds the pen and the marker from the members. The cast is unchecked: the curve given to the
// constructor must be a CurvePlottable.
void Line2D::apply()
{
    auto* curve = static_cast<detail::CurvePlottable*>(m_layerable);
    // Widths and sizes are kept in points and become pixels only here, so apply has to run again
    // for a changed scale to show.
    const double ppt = m_axes->pointsToPixels(1.0);
    if (m_linestyle == LineStyle::None) {
        curve->setLineStyle(QCPCurve::lsNone);
        curve->setPen(Qt::NoPen);
    } else {
        curve->setLineStyle(QCPCurve::lsLine);
        QPen pn(m_color, m_linewidth * ppt);
        pn.setJoinStyle(Qt::RoundJoin);
        // Qt measures dash patterns in pen widths: a 2 pixel dashed pen draws 7.4 pixels and skips
        // 3.2. Flat caps keep those lengths; square caps would add half a width at both ends and
        // shrink the dotted gap from 1.65 widths to 0.65.
        switch (m_linestyle) {
        case LineStyle::Dashed: pn.setDashPattern({3.7, 1.6}); pn.setCapStyle(Qt::FlatCap); break;
        case LineStyle::DashDot: pn.setDashPattern({6.4, 1.6, 1.0, 1.6}); pn.setCapStyle(Qt::FlatCap); break;
        case LineStyle::Dotted: pn.setDashPattern({1.0, 1.65}); pn.setCapStyle(Qt::FlatCap); break;
        default: pn.setCapStyle(Qt::SquareCap); break;
        }
        curve->setPen(pn);
    }
    // The marker does not depend on the line style, so a curve without a line can still show its
    // points. A null pixmap stands for no marker.
    if (m_marker.kind == Marker::Kind::None) {
        curve->marker = QPixmap();
    } else {
        detail::MarkerLook look{m_marker, m_markersize * ppt, m_color, m_color, 1.0 * ppt};
        curve->marker = detail::renderMarker(look);
    }
    changed();
}

void Line2D::set_data(const std::vector<double>& x, const std::vector<double>& y)
{
    // Checked before anything is changed, so a mismatch leaves the old data in place; the loop
    // below also relies on it when it reads y up to the length of x.
    detail::requireSameLength(x, y);
    m_x = x;
    m_y = y;
    const std::size_t n = x.size();
    QVector<double> t(static_cast<qsizetype>(n)), kx(static_cast<qsizetype>(n)), vy(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) {
        // The index serves as the curve parameter, so points are joined in the order given even
        // where x runs backwards: x = {3, 1, 2} gets t = {0, 1, 2}. As t is already ascending,
        // setData is told with `true` to skip sorting.
        t[qsizetype(i)] = double(i);
        kx[qsizetype(i)] = x[i];
        vy[qsizetype(i)] = y[i];
    }
    auto* curve = static_cast<detail::CurvePlottable*>(m_layerable);
    curve->setData(t, kx, vy, true);
    // The plottable carries its own copy of the points beside the curve data and the artist's
    // members; all three must be replaced together.
    curve->x = x;
    curve->y = y;
    changed();
}

// Each setter stores its value and lets apply rebuild the whole look, which also requests the
// redraw.
void Line2D::set_color(const QColor& c) { m_color = c; apply(); }
void Line2D::set_linestyle(LineStyle s) { m_linestyle = s; apply(); }
void Line2D::set_linewidth(double pt) { m_linewidth = pt; apply(); }
void Line2D::set_marker(const Marker& m) { m_marker = m; apply(); }
void Line2D::set_markersize(double pt) { m_markersize = pt; apply(); }

// ---------------------------------------------------- other artists

RectangleCollection::RectangleCollection(Axes* axes, detail::RectanglePlottable* p, const QString& label, double z)
    : Artist(axes, p, label, z), m_plottable(p)
{
}

// The rectangles are held by the plottable, not by the artist, so this shows whatever set_patches
// put there last.
const std::vector<RectPatch>& RectangleCollection::patches() const { return m_plottable->patches(); }

void RectangleCollection::set_patches(std::vector<RectPatch> patches)
{
    m_plottable->setPatches(std::move(patches));
    changed();
}

AxesImage::AxesImage(Axes* axes, detail::ImagePlottable* p, const QString& label, double z)
    : Artist(axes, p, label, z), m_plottable(p)
{
}

QImage AxesImage::image() const { return m_plottable->image; }
void AxesImage::set_data(const QImage& image)
{
    // Images are held in one pixel format whatever comes in, so image() may return another format
    // than the one passed here.
    m_plottable->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    changed();
}
Extent AxesImage::get_extent() const { return m_plottable->extent; }
void AxesImage::set_extent(const Extent& e) { m_plottable->extent = e; changed(); }
Interpolation AxesImage::interpolation() const { return m_plottable->interpolation; }
void AxesImage::set_interpolation(Interpolation i) { m_plottable->interpolation = i; changed(); }

PathCollection::PathCollection(Axes* axes, detail::MarkerPlottable* p, const QString& label, double z)
    : Artist(axes, p, label, z), m_plottable(p)
{
}

// Counts complete points only: five x values with four y values make four.
int PathCollection::size() const { return int(std::min(m_plottable->x.size(), m_plottable->y.size())); }
QPointF PathCollection::offset(int i) const
{
    return {m_plottable->x.at(std::size_t(i)), m_plottable->y.at(std::size_t(i))};
}
double PathCollection::angle(int i) const
{
    const auto& a = m_plottable->angles;
    // The point's own angle is added to the marker's: a marker at 90 with a point angle of 15
    // gives 105. Points beyond the end of the angle list, or all of them when it is empty, get the
    // marker's angle alone.
    return m_plottable->look.marker.angle + (std::size_t(i) < a.size() ? a[std::size_t(i)] : 0.0);
}

ItemArtist::ItemArtist(Axes* axes, QCPAbstractItem* item, const QString& label, double z)
    : Artist(axes, item, label, z)
{
}

// The downcast holds because the constructor accepts nothing but a QCPAbstractItem.
QCPAbstractItem* ItemArtist::item() const { return static_cast<QCPAbstractItem*>(m_layerable); }

}  // namespace mpl
