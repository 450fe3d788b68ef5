/*
 * Turns a view in Web Mercator metres into a list of map tiles with their addresses, and an axis
 * width into a scale bar. planTiles() is the main path: the view becomes longitudes and latitudes,
 * these give a zoom, the provider's range limits it, and the tiles covering the view are listed.
 * Providers come from a JSON catalogue that stays in memory between calls. An unreadable
 * catalogue, an unknown name or an unusable zoom throws LumoraError.
 */
#include "Tiles.h"

#include "LumoraError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lumora::tiles {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfWorld = Pi * EarthRadius;  // Web Mercator x of longitude 180
constexpr const char* BuiltInCatalogue = ":/data/tile-providers.json";
constexpr int DefaultMinZoom = 0;
constexpr int DefaultMaxZoom = 30;

// The parsed catalogue, kept while its file stays the same.
struct CatalogueCache {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QJsonObject root;
};

QJsonObject loadCatalogue()
{
    static CatalogueCache cache;
    const QString path = cataloguePath();
    const QFileInfo info(path);
    // Path, time and size must all match, so naming another file or saving a changed one leads to
    // a new read. An empty catalogue counts as not loaded and is parsed again.
    if (!cache.root.isEmpty() && cache.path == path && cache.modified == info.lastModified()
        && cache.size == info.size())
        return cache.root;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LumoraError(QStringLiteral("Cannot open the tile catalogue %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw LumoraError(QStringLiteral("The tile catalogue %1 is not a JSON object: %2").arg(path, error.errorString()));
    cache = {path, info.lastModified(), info.size(), doc.object()};
    return cache.root;
}

// A text member "url" is what tells a provider from a group; findProvider() refuses the one where
// it needs the other.
bool isProviderEntry(const QJsonValue& value)
{
    return value.isObject() && value.toObject().value(QStringLiteral("url")).isString();
}

// Whole numbers below 1e15 are written without fraction or exponent, so 18.0 gives 18; other
// numbers get 17 digits, enough to read back the same double. Null, arrays and objects give an
// empty text.
QString fieldText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

// Searches the entry's own text members, whatever their names, for the placeholder of a key that
// was not filled in.
bool asksForKey(const QJsonObject& entry)
{
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (it.value().isString() && it.value().toString().contains(QLatin1String("<insert your")))
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- provider

QString TileProvider::urlTemplate() const { return entry.value(QStringLiteral("url")).toString(); }

int TileProvider::minZoom() const
{
    const QJsonValue v = entry.value(QStringLiteral("min_zoom"));
    return v.isDouble() ? v.toInt() : DefaultMinZoom;
}

bool TileProvider::hasMaxZoom() const { return entry.value(QStringLiteral("max_zoom")).isDouble(); }

int TileProvider::maxZoom() const
{
    const QJsonValue v = entry.value(QStringLiteral("max_zoom"));
    return v.isDouble() ? v.toInt() : DefaultMaxZoom;
}

double TileProvider::opacity() const
{
    const QJsonValue v = entry.value(QStringLiteral("opacity"));
    return v.isDouble() ? v.toDouble() : 1.0;
}

QString TileProvider::fullName() const
{
    const QJsonValue v = entry.value(QStringLiteral("name"));
    return v.isString() ? v.toString() : group + QLatin1Char('.') + name;
}

// ---------------------------------------------------------------- catalogue

QString cataloguePath()
{
    const QString fromEnv = qEnvironmentVariable(CatalogueVariable);
    return fromEnv.isEmpty() ? QString::fromLatin1(BuiltInCatalogue) : fromEnv;
}

TileProvider findProvider(const QString& group, const QString& name)
{
    const QJsonObject root = loadCatalogue();
    const QJsonValue groupValue = root.value(group);
    // A group is an object of providers; a provider at the top level has no
    // named members to look up.
    if (!groupValue.isObject() || isProviderEntry(groupValue))
        throw LumoraError(QStringLiteral("No tile provider group '%1'").arg(group));
    const QJsonValue entry = groupValue.toObject().value(name);
    if (!isProviderEntry(entry))
        throw LumoraError(QStringLiteral("No tile provider '%1' in group '%2'").arg(name, group));
    return TileProvider{group, name, entry.toObject()};
}

TileProvider findProvider(const QString& groupDotName)
{
    const QStringList parts = groupDotName.split(QLatin1Char('.'));
    // Exactly one dot is accepted: "Esri.WorldImagery" gives two parts, while "a.b.c" gives three
    // and throws.
    if (parts.size() != 2)
        throw LumoraError(QStringLiteral("'%1' is not a provider name of the form group.name").arg(groupDotName));
    return findProvider(parts[0], parts[1]);
}

// An opacity below 1 is enough by itself. Otherwise the full name is matched from its start but
// not to its end, so a bare group name in the list covers that group's providers.
bool isOverlay(const TileProvider& provider)
{
    if (provider.opacity() < 1.0)
        return true;
    static const QRegularExpression overlayNames(QStringLiteral(
        "^(?:OpenWeatherMap|OpenSeaMap|JusticeMap|OpenPtMap|OpenRailwayMap|OpenFireMap|SafeCast"
        "|OpenMapSurfer.(?:Hybrid|AdminBounds|ContourLines|Hillshade|ElementsAtRisk)"
        "|Stamen.(?:TonerHybrid|TonerLines|TonerLabels)"
        "|CartoDB.(?:PositronOnlyLabels|DarkMatterOnlyLabels|VoyagerOnlyLabels)"
        "|Hydda.RoadsAndLabels)"),
        QRegularExpression::DotMatchesEverythingOption);
    return overlayNames.match(provider.fullName()).hasMatch();
}

// Copies the template piece by piece, replacing fields in braces. The names z, x, y, s and r are
// settled first and so win over entry members of the same name; inserted values are not searched
// for further fields.
QString tileUrl(const TileProvider& provider, int z, int x, int y)
{
    if (asksForKey(provider.entry))
        throw LumoraError(QStringLiteral("The tile provider %1 needs an access key").arg(provider.fullName()));
    // Without a "subdomains" member the letters abc apply. {s} takes the first character, so a
    // tile keeps the same address from call to call.
    const QString subdomains = provider.entry.contains(QStringLiteral("subdomains"))
        ? fieldText(provider.entry.value(QStringLiteral("subdomains")))
        : QStringLiteral("abc");

    static const QRegularExpression field(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    const QString templ = provider.urlTemplate();
    QString url;
    qsizetype done = 0;
    for (auto it = field.globalMatch(templ); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        url += templ.mid(done, m.capturedStart() - done);
        done = m.capturedEnd();
        const QString key = m.captured(1);
        if (key == QLatin1String("z"))
            url += QString::number(z);
        else if (key == QLatin1String("x"))
            url += QString::number(x);
        else if (key == QLatin1String("y"))
            url += QString::number(y);
        else if (key == QLatin1String("s"))
            url += subdomains.left(1);
        else if (key == QLatin1String("r"))
            ;  // the high-resolution suffix: plain tiles
        else if (provider.entry.contains(key))
            url += fieldText(provider.entry.value(key));
        else
            throw LumoraError(QStringLiteral("The tile address of %1 names an unknown field {%2}").arg(provider.fullName(), key));
    }
    url += templ.mid(done);
    return url;
}

// ---------------------------------------------------------------- geometry

double mercatorToLon(double x) { return x / EarthRadius * 180.0 / Pi; }

// Inverse of the spherical Mercator projection: y = 0 gives latitude 0, and y = HalfWorld gives
// about 85.05 degrees.
double mercatorToLat(double y) { return (2.0 * std::atan(std::exp(y / EarthRadius)) - Pi / 2.0) * 180.0 / Pi; }

LonLatExtent toLonLat(const MercatorExtent& e)
{
    return {mercatorToLon(e.xmin), mercatorToLon(e.xmax), mercatorToLat(e.ymin), mercatorToLat(e.ymax)};
}

// The longer side decides, as the smaller zoom wins. A span of 360 degrees gives log2(2) = 1; one
// of 10 degrees gives log2(72), about 6.17, rounded up to 7.
std::optional<int> zoomForExtent(const LonLatExtent& e)
{
    const double lonSpan = std::abs(e.east - e.west);
    const double latSpan = std::abs(e.north - e.south);
    const double zoomLon = std::ceil(std::log2(720.0 / lonSpan));
    const double zoomLat = std::ceil(std::log2(720.0 / latSpan));
    const double zoom = std::min(zoomLon, zoomLat);
    // A zero span gives an infinite zoom, which min() drops while the other span is usable; with
    // both zero there is no answer. The bound also keeps the cast to int in range.
    if (!std::isfinite(zoom) || std::abs(zoom) > 1000.0)
        return std::nullopt;
    return static_cast<int>(zoom);
}

// Only a maximum stated in the entry lowers the zoom: 19 with a stated 18 gives 18, thus coarser
// tiles. A zoom below the minimum, or above the default maximum, throws.
int validZoom(const TileProvider& provider, int zoom)
{
    const int lo = provider.minZoom();
    const int hi = provider.maxZoom();
    if (zoom >= lo && zoom <= hi)
        return zoom;
    if (zoom > hi && provider.hasMaxZoom())
        return hi;
    throw LumoraError(QStringLiteral("Zoom level %1 is outside the range %2 to %3 of %4")
                          .arg(zoom)
                          .arg(lo)
                          .arg(hi)
                          .arg(provider.fullName()));
}

TileBlock tilesForExtent(const MercatorExtent& e, int z)
{
    // The world is 2^z tiles wide and high. Columns count from the west edge and rows from the
    // north, so a larger y gives a smaller row.
    const double n = std::ldexp(1.0, z);
    const int last = static_cast<int>(n) - 1;
    // Serves x and y alike, as the world is a square. A view reaching past its edge is cut there,
    // not wrapped round.
    const auto clampX = [](double v) { return std::clamp(v, -HalfWorld, HalfWorld); };
    // Fractional tile column and row of a position.
    const auto column = [&](double x) { return (clampX(x) + HalfWorld) / (2.0 * HalfWorld) * n; };
    const auto row = [&](double y) { return (HalfWorld - clampX(y)) / (2.0 * HalfWorld) * n; };
    const auto toIndex = [last](double v) { return std::clamp(static_cast<int>(std::floor(v)), 0, last); };

    const double west = column(std::min(e.xmin, e.xmax));
    const double east = column(std::max(e.xmin, e.xmax));
    const double north = row(std::max(e.ymin, e.ymax));
    const double south = row(std::min(e.ymin, e.ymax));

    TileBlock b;
    b.z = z;
    b.x0 = toIndex(west);
    b.y0 = toIndex(north);
    // An extent that ends exactly on a tile edge does not meet the next tile.
    b.x1 = std::max(b.x0, toIndex(std::ceil(east) - 1.0));
    // A south edge at row 3.2 gives 3, and one at exactly 3.0 gives 2. The max keeps one row where
    // the extent has no height.
    b.y1 = std::max(b.y0, toIndex(std::ceil(south) - 1.0));
    return b;
}

MercatorExtent tileBounds(int z, int x, int y)
{
    // At z = 1 a tile is HalfWorld wide, so column 1, row 0 spans 0 to HalfWorld in both x and y.
    const double size = 2.0 * HalfWorld / std::ldexp(1.0, z);
    const double left = -HalfWorld + x * size;
    const double top = HalfWorld - y * size;
    return {left, left + size, top - size, top};
}

MercatorExtent blockBounds(const TileBlock& b)
{
    const MercatorExtent nw = tileBounds(b.z, b.x0, b.y0);
    const MercatorExtent se = tileBounds(b.z, b.x1, b.y1);
    return {nw.xmin, se.xmax, se.ymin, nw.ymax};
}

TilePlan planTiles(const TileProvider& provider, const MercatorExtent& view)
{
    const std::optional<int> zoom = zoomForExtent(toLonLat(view));
    if (!zoom)
        throw LumoraError(QStringLiteral("No zoom level suits an empty view"));
    TilePlan plan;
    // The block carries the zoom that validZoom() allowed; the bounds and addresses below must use
    // that one, not the zoom worked out from the view.
    plan.block = tilesForExtent(view, validZoom(provider, *zoom));
    plan.bounds = blockBounds(plan.block);
    plan.overlay = isOverlay(provider);
    for (int y = plan.block.y0; y <= plan.block.y1; ++y)
        for (int x = plan.block.x0; x <= plan.block.x1; ++x)
            plan.tiles.push_back({x, y, tileUrl(provider, plan.block.z, x, y)});
    return plan;
}

// ---------------------------------------------------------------- scale bar

QString ScaleBarValue::text() const { return QString::number(value) + QLatin1Char(' ') + unit; }

// The bar aims at a quarter of the axis: a width of 10000 at 1 metre per unit gives 2500 m, so the
// unit is km, the figure 2.5 and the bar 2 km.
std::optional<ScaleBarValue> scaleBarFor(double axisWidth, double metresPerUnit)
{
    const double quarter = std::abs(axisWidth) * metresPerUnit / 4.0;
    if (!std::isfinite(quarter) || quarter <= 0.0)
        return std::nullopt;

    struct Unit { const char* name; double factor; };
    // SI length units, largest first (no hecto- or decametres).
    static const std::array<Unit, 18> units{{
        {"Ym", 1e24}, {"Zm", 1e21}, {"Em", 1e18}, {"Pm", 1e15}, {"Tm", 1e12}, {"Gm", 1e9},
        {"Mm", 1e6},  {"km", 1e3},  {"m", 1.0},   {"dm", 1e-1}, {"cm", 1e-2}, {"mm", 1e-3},
        {"\u00b5m", 1e-6}, {"nm", 1e-9}, {"pm", 1e-12}, {"fm", 1e-15}, {"am", 1e-18}, {"zm", 1e-21},
    }};
    const Unit* unit = &units.back();
    for (const Unit& u : units)
        if (quarter >= u.factor) {
            unit = &u;
            break;
        }
    const double figure = quarter / unit->factor;

    static const std::array<int, 15> values{1, 2, 5, 10, 15, 20, 25, 50, 75, 100, 125, 150, 200, 500, 750};
    // The comparison below is strict, so a figure of exactly 5 gives 2, and a figure of 1 keeps
    // this first value.
    int value = values.front();
    for (int v : values)
        if (v < figure)
            value = v;

    ScaleBarValue bar;
    bar.value = value;
    bar.unit = QString::fromUtf8(unit->name);
    bar.metres = value * unit->factor;
    return bar;
}

// ---------------------------------------------------------------- direction

double angleBetween(double x1, double y1, double x2, double y2)
{
    // Degrees counter-clockwise from the positive x axis, from -180 to 180: (0, 0) to (0, 5) gives
    // 90, and two equal points give 0.
    return std::atan2(y2 - y1, x2 - x1) * 180.0 / Pi;
}

}  // namespace lumora::tiles
