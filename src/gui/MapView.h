#pragma once
// Drawing the map: the soundings, the markers of the two selected lines, the
// web-tile base map and the scale bar.  The main window's map operations are
// thin calls of these.

#include "Tiles.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class MplWidget;
class LineModelsClass;
class ScaleBarItem;
namespace mpl { class Axes; class Line2D; class PathCollection; class ItemArtist; }

namespace lumora::mapview {

// Margin around the soundings, axis units (Web Mercator metres).
inline constexpr double MapBuffter = 1000.0;

// The line markers of one section on the map.
struct LineMarkers {
    QPointer<mpl::Line2D> dots;
    QPointer<mpl::PathCollection> start;
};

// Fixed limits 1000 m beyond the soundings, the dots of all soundings
// ("ProjectPositions"), margins that give the axes the whole figure, and a
// redraw (which settles the equal-scale limits).
void drawProjectPositions(MplWidget* map, const std::vector<double>& x, const std::vector<double>& y,
                          const QString& color, double markerSize);

// The angle of a line's start marker: towards its second sounding, 0 for a
// single sounding.  Throws LumoraError for a line without soundings.
double startAngle(const LineModelsClass& line);

// Takes a section's markers off: the dots, then the start marker.  Dots
// already gone (never drawn, or taken off with the axes) skip the start marker.
void removeLineMarkers(const LineMarkers& markers);

// The line's soundings as dots joined by a 1 pt line, and a triangle at its
// first sounding pointing towards the second, stored in `out` as they are
// drawn.  Throws LumoraError for a line without soundings (after its empty
// dots line was added).
void drawLineMarkers(mpl::Axes* ax, const LineModelsClass& line, const QString& color, double markerSize,
                     const QString& dotsLabel, const QString& startLabel, LineMarkers& out);

// The markers of the lines shown in the two sections: both earlier sets
// taken off, then section 1's line ("SectionTopPositions",
// "StartLineMarker1") and, when the sections show different lines, section
// 2's ("SectionBottomPositions", "StartLineMarker2"); then a redraw.
// Throws LumoraError for an index outside `lines` or a line without soundings.
void lineDotsToMap(MplWidget* map, const std::vector<LineModelsClass>& lines, int index1, int index2,
                   const QString& color1, const QString& color2, double markerSize, LineMarkers& sec1,
                   LineMarkers& sec2);

// Takes every picture off the axes (the earlier base map).
void removeImages(mpl::Axes* ax);

// The base map of the provider for the axes' current limits: labelled
// "BaseMap", z-order 0 (9 for an overlay), the limits set back afterwards.
// Throws LumoraError.
void drawBaseMap(mpl::Axes* ax, const tiles::TileProvider& provider);

// Takes any scale bar off the axes and adds a new one (colour "C3", white box
// at opacity 0.3, z-order 6, lower-right).
ScaleBarItem* replaceScaleBar(mpl::Axes* ax, double metresPerUnit);

// The selector's provider ("group.name") drawn as base map for the map's
// current view, then the one scale bar and a redraw.  A failure of the
// look-up (the earlier base map stays) or of the drawing (the earlier base
// map is gone) is handed to `report` with the one message below, and the
// scale bar is drawn all the same.
inline const QString BaseMapError =
    QStringLiteral("Error getting Base Map from provider \nCheck that your PC is cornected to the internet!");
void addBaseMap(MplWidget* map, const QString& provider, double scaleBarFactor,
                const std::function<void(const QString&)>& report);

// The scale bars on the axes (exactly one after a base-map drawing).
std::vector<ScaleBarItem*> scaleBars(mpl::Axes* ax);

}  // namespace lumora::mapview
