/*
 * Draws the map's layers on the axes: soundings, markers of the selected lines, web-tile base map
 * and scale bar. drawProjectPositions sets the limits, and drawBaseMap later reads them to choose
 * its tiles, so the view must be in place before a base map is asked for. The caller keeps the
 * line markers in LineMarkers, through which the next lineDotsToMap takes them off. Base map and
 * scale bar are instead found again among the axes' own images and artists.
 */
#include "MapView.h"

#include "Lumora_Functions.h"
#include "MplWidget.h"
#include "ScaleBarItem.h"
#include "TileFetcher.h"

#include <algorithm>

namespace lumora::mapview {

namespace {

// The z values set the stacking: base map 0, soundings and line dots 2, start triangles 5, scale
// bar 6. An overlay at 9 lies above them all, the scale bar included.
constexpr double BaseMapZ = 0.0;
constexpr double OverlayZ = 9.0;
constexpr double PositionsZ = 2.0;
constexpr double StartMarkerZ = 5.0;
constexpr double ScaleBarZ = 6.0;
constexpr double ScaleBarFontPt = 10.0;

// Gives null both for an artist that wraps no item and for one that wraps another kind of item, so
// callers can test every artist with it.
ScaleBarItem* asScaleBar(mpl::Artist* a)
{
    auto* item = qobject_cast<mpl::ItemArtist*>(a);
    return item ? qobject_cast<ScaleBarItem*>(item->item()) : nullptr;
}

}  // namespace

void drawProjectPositions(MplWidget* map, const std::vector<double>& x, const std::vector<double>& y,
                          const QString& color, double markerSize)
{
    mpl::Axes* ax = map->axes;
    if (x.empty() || y.empty())
        throw LumoraError(QStringLiteral("The project has no soundings to map"));
    const auto [xmin, xmax] = std::minmax_element(x.begin(), x.end());
    const auto [ymin, ymax] = std::minmax_element(y.begin(), y.end());
    // Soundings from x = 5000 to 8000 give limits 4000 to 9000. A single sounding still gets a
    // view 2000 units wide, since the margin keeps the range from being empty.
    ax->set_xlim(*xmin - MapBuffter, *xmax + MapBuffter);
    ax->set_ylim(*ymin - MapBuffter, *ymax + MapBuffter);

    mpl::LineProps p;
    p.linestyle = QStringLiteral("None");
    p.marker = QStringLiteral("o");
    p.color = color;
    p.markersize = markerSize;
    p.label = QStringLiteral("ProjectPositions");
    p.zorder = PositionsZ;
    ax->plot(x, y, p);

    map->fig->subplots_adjust(0.0, 0.0, 1.0, 1.0);
    map->fig->canvas()->draw();
}

double startAngle(const LineModelsClass& line)
{
    if (line.utmX.empty() || line.utmY.empty())
        throw LumoraError(QStringLiteral("The line has no soundings"));
    if (line.utmX.size() < 2 || line.utmY.size() < 2)
        return 0.0;
    // Only the first two soundings count, so a line that bends later still shows its starting
    // direction.
    return tiles::angleBetween(line.utmX[0], line.utmY[0], line.utmX[1], line.utmY[1]);
}

void removeLineMarkers(const LineMarkers& markers)
{
    if (!markers.dots)
        return;
    markers.dots->remove();
    if (markers.start)
        markers.start->remove();
}

void drawLineMarkers(mpl::Axes* ax, const LineModelsClass& line, const QString& color, double markerSize,
                     const QString& dotsLabel, const QString& startLabel, LineMarkers& m)
{
    mpl::LineProps p;
    p.linestyle = QStringLiteral("-");
    p.linewidth = 1.0;
    p.marker = QStringLiteral("o");
    p.markersize = markerSize;
    p.color = color;
    p.label = dotsLabel;
    p.zorder = PositionsZ;
    m.dots = ax->plot(line.utmX, line.utmY, p);

    // Throws for a line without soundings, which keeps the reads of element 0 below within bounds.
    const double angle = startAngle(line);
    mpl::ScatterProps s;
    // The triangle points up at angle 0; a quarter turn clockwise makes it
    // point east before it is turned by the line's angle.
    s.marker = mpl::Marker::polygon(3, angle - 90.0);
    // Grows with the dots but keeps a base size: markerSize 4 gives 63, markerSize 0 still 15.
    s.s = markerSize * 12.0 + 15.0;
    s.color = color;
    s.edgecolor = QStringLiteral("k");
    s.label = startLabel;
    s.zorder = StartMarkerZ;
    m.start = ax->scatter({line.utmX[0]}, {line.utmY[0]}, s);
}

void lineDotsToMap(MplWidget* map, const std::vector<LineModelsClass>& lines, int index1, int index2,
                   const QString& color1, const QString& color2, double markerSize, LineMarkers& sec1,
                   LineMarkers& sec2)
{
    removeLineMarkers(sec1);
    removeLineMarkers(sec2);
    // Tests the sign before the cast to size_t, where -1 would become a huge index. The earlier
    // markers are already off the map when a bad index throws.
    const auto lineAt = [&lines](int index) -> const LineModelsClass& {
        if (index < 0 || index >= static_cast<int>(lines.size()))
            throw LumoraError(QStringLiteral("No line %1 in the project").arg(index));
        return lines[static_cast<std::size_t>(index)];
    };
    drawLineMarkers(map->axes, lineAt(index1), color1, markerSize, QStringLiteral("SectionTopPositions"),
                    QStringLiteral("StartLineMarker1"), sec1);
    // When both sections show the same line, it is drawn once, in color1 and with section 1's
    // labels.
    if (index2 != index1)
        drawLineMarkers(map->axes, lineAt(index2), color2, markerSize, QStringLiteral("SectionBottomPositions"),
                        QStringLiteral("StartLineMarker2"), sec2);
    map->fig->canvas()->draw();
}

void removeImages(mpl::Axes* ax)
{
    for (mpl::AxesImage* image : ax->images())
        image->remove();
}

void drawBaseMap(mpl::Axes* ax, const tiles::TileProvider& provider)
{
    // An axis may run backwards, so the extent is built from the smaller and larger limit, while
    // x0, x1, y0 and y1 keep their order for the reset at the end.
    const auto [x0, x1] = ax->get_xlim();
    const auto [y0, y1] = ax->get_ylim();
    const BaseMapPicture picture =
        fetchBaseMap(provider, tiles::MercatorExtent{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)});
    const mpl::Extent extent{picture.bounds.xmin, picture.bounds.xmax, picture.bounds.ymin, picture.bounds.ymax};
    ax->imshow(picture.image, extent, mpl::Interpolation::Bilinear, QStringLiteral("BaseMap"),
               picture.overlay ? OverlayZ : BaseMapZ);
    // The picture consists of whole tiles and can reach beyond the view; setting the limits back
    // keeps the view the user had.
    ax->set_xlim(x0, x1);
    ax->set_ylim(y0, y1);
}

// The list describes the axes at this moment; after replaceScaleBar it must be fetched again.
std::vector<ScaleBarItem*> scaleBars(mpl::Axes* ax)
{
    std::vector<ScaleBarItem*> bars;
    for (mpl::Artist* a : ax->artists())
        if (ScaleBarItem* bar = asScaleBar(a))
            bars.push_back(bar);
    return bars;
}

ScaleBarItem* replaceScaleBar(mpl::Axes* ax, double metresPerUnit)
{
    for (mpl::Artist* a : ax->artists())
        if (asScaleBar(a))
            a->remove();
    QFont font;
    // Qt accepts only pixel sizes above zero, hence the floor of 1. ScaleBarItem derives its
    // paddings from this pixel size.
    font.setPixelSize(std::max(1, qRound(ax->pointsToPixels(ScaleBarFontPt))));
    QColor box(Qt::white);
    box.setAlphaF(0.3f);
    auto* bar = new ScaleBarItem(ax->figure()->canvas(), ax->xaxis(), metresPerUnit, mpl::color(QStringLiteral("C3")),
                                 box, font);
    ax->add_item(bar, ScaleBarZ);
    return bar;
}

void addBaseMap(MplWidget* map, const QString& provider, double scaleBarFactor,
                const std::function<void(const QString&)>& report)
{
    mpl::Axes* ax = map->axes;
    try {
        const tiles::TileProvider found = tiles::findProvider(provider);
        removeImages(ax);
        drawBaseMap(ax, found);
    } catch (...) {
        // Whatever went wrong, the user sees the one message; the scale bar
        // follows all the same.
        if (report)
            report(BaseMapError);
    }
    // Placed after the catch so that it runs on success and failure alike.
    replaceScaleBar(ax, scaleBarFactor);
    map->fig->canvas()->draw();
}

}  // namespace lumora::mapview
