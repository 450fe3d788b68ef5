#pragma once
// Web map tiles: the provider catalogue, the choice of zoom level and tile
// block for a Web Mercator view, tile addresses, and the map's scale-bar and
// direction arithmetic.  Pure computation; the fetching lives in the widgets
// library (TileFetcher).

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace lumora::tiles {

// Radius of the sphere of the spherical (Web) Mercator projection, metres.
inline constexpr double EarthRadius = 6378137.0;

// Name of the environment variable that names a catalogue file to use in
// place of the one built into the program.
inline constexpr const char* CatalogueVariable = "LUMORA_TILE_CATALOGUE";

// One XYZ tile provider of the catalogue.
struct TileProvider {
    QString group;        // "OpenStreetMap"
    QString name;         // "Mapnik"
    QJsonObject entry;    // every field of the catalogue entry, "url" included

    QString urlTemplate() const;
    int minZoom() const;  // 0 when the catalogue gives none
    int maxZoom() const;  // 30 when the catalogue gives none
    bool hasMaxZoom() const;
    double opacity() const;  // 1 when the catalogue gives none
    // The provider's full name: the entry's "name", else "group.name".
    QString fullName() const;
};

// The catalogue file in use: the file named by LUMORA_TILE_CATALOGUE when
// that variable is set and not empty, else the built-in one.
QString cataloguePath();

// Looks a provider up by group, then by name, both exact and case-sensitive.
// Throws LumoraError when the catalogue cannot be read or lacks either.
TileProvider findProvider(const QString& group, const QString& name);

// Splits a selector text "group.name" at every "." and looks the provider up.
// Throws LumoraError unless the text has exactly two parts that name a
// provider of the catalogue.
TileProvider findProvider(const QString& groupDotName);

// True when the provider's tiles are drawn above the data: an opacity below 1,
// or one of the well-known overlay layers by name.
bool isOverlay(const TileProvider& provider);

// The address of one tile: the URL template with {z}, {x}, {y} filled in, {s}
// the first subdomain ("a" when the entry gives none), {r} empty and every
// other field from the entry.  Throws LumoraError when a field still asks for
// an access key ("<insert your ...>") or the template names a field the entry
// lacks.
QString tileUrl(const TileProvider& provider, int z, int x, int y);

// A rectangle in Web Mercator metres.
struct MercatorExtent {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// A rectangle in longitude and latitude degrees.
struct LonLatExtent {
    double west = 0, east = 0, south = 0, north = 0;
};

LonLatExtent toLonLat(const MercatorExtent& extent);
double mercatorToLon(double x);
double mercatorToLat(double y);

// The zoom level that suits a view: the smaller of ceil(log2(720 / span)) for
// the longitude and the latitude span.  No value for an empty or unbounded view.
std::optional<int> zoomForExtent(const LonLatExtent& extent);

// The zoom level checked against the provider's range: a level above a
// maximum the catalogue gives becomes that maximum; any other level outside
// [minZoom, maxZoom] throws LumoraError.
int validZoom(const TileProvider& provider, int zoom);

// A block of tiles of one zoom level, columns x0..x1 and rows y0..y1, both
// inclusive (row 0 is the northernmost).
struct TileBlock {
    int z = 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int columns() const { return x1 - x0 + 1; }
    int rows() const { return y1 - y0 + 1; }
    friend bool operator==(const TileBlock&, const TileBlock&) = default;
};

// Every tile of level z that meets the extent (clipped to the tiling).
TileBlock tilesForExtent(const MercatorExtent& extent, int z);

// The Web Mercator bounds of one tile and of a whole block.
MercatorExtent tileBounds(int z, int x, int y);
MercatorExtent blockBounds(const TileBlock& block);

// What a base-map drawing needs from the catalogue and the view.
struct TilePlan {
    TileBlock block;
    MercatorExtent bounds;  // of the whole block
    bool overlay = false;
    struct Tile { int x, y; QString url; };
    std::vector<Tile> tiles;  // row by row, west to east
};

// The zoom level, tile block and addresses for a view.  Throws LumoraError
// (no suitable zoom level, a template that asks for a key, ...).
TilePlan planTiles(const TileProvider& provider, const MercatorExtent& view);

// The map's scale bar.
struct ScaleBarValue {
    int value = 1;        // one of 1, 2, 5, ..., 750
    QString unit;         // "m", "km", "dm", "Mm", ...
    double metres = 1;    // the bar's true length, metres
    QString text() const; // "500 m", "2 km"
};

// The bar for a view of the given width (axis units) at the given number of
// true metres per axis unit: a quarter of the true width, expressed in the SI
// unit that gives a figure of at least 1, rounded down to the largest value of
// the bar's table strictly below that figure (1 for a figure of 1 or less).
// No value for a width or factor that is not a positive finite number.
std::optional<ScaleBarValue> scaleBarFor(double axisWidth, double metresPerUnit);

// Direction from point 1 to point 2 in degrees, -180 to 180 (0 when equal).
double angleBetween(double x1, double y1, double x2, double y2);

}  // namespace lumora::tiles
