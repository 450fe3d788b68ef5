// The web-tile facility: catalogue, zoom level, tile block, addresses,
// overlays, fetching with retries, cache and time limit, the stitched
// picture, scale-bar values and the direction of the start markers.

#include "ChildProcess.h"
#include "TileFetcher.h"
#include "TileServer.h"
#include "Tiles.h"

#include "Lumora_Functions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace lumora;
using namespace lumora::tiles;

// QVariant must know this list type, since QtTest keeps the cells of a data row in variants:
// retries_data() stores a list of answers in a column and QFETCH in retries() takes it out again.
Q_DECLARE_METATYPE(QList<TileServer::Answer>)

namespace {

// Radius in metres of the sphere behind the projection. The world square reaches Pi * R, about
// 20037508 m, from its centre to each side, which is the edge that tileBounds() checks.
constexpr double R = 6378137.0;
constexpr double Pi = std::numbers::pi;

// The argument of the tangent is 45 degrees plus half the latitude, in radians. The equator gives
// log(tan(45 degrees)) = 0, and 56 N gives about 7.558 million metres. The value grows without
// bound towards the poles, so it suits latitudes well short of 90.
double latToMercatorY(double latDeg) { return R * std::log(std::tan(Pi / 4 + latDeg * Pi / 360.0)); }
double lonToMercatorX(double lonDeg) { return R * lonDeg * Pi / 180.0; }

// A view of the given size (Web Mercator metres) centred at lon/lat.
MercatorExtent viewAround(double lonDeg, double latDeg, double width, double height)
{
    // Width and height are lengths on the projected plane, not on the ground: at 56 N a view 10000
    // wide covers about 10000 * cos(56 degrees) = 5592 m of land.
    const double cx = lonToMercatorX(lonDeg), cy = latToMercatorY(latDeg);
    return {cx - width / 2, cx + width / 2, cy - height / 2, cy + height / 2};
}

// Builds a provider straight from a JSON entry, past the catalogue, so a test can give just the
// fields it is about. Group and name are mere labels here; a "name" field inside the entry is a
// separate thing, which overlayRule() relies on.
TileProvider provider(const QJsonObject& entry, const QString& group = "Test", const QString& name = "Tiles")
{
    return TileProvider{group, name, entry};
}

// The slippy-map tile of a longitude/latitude, by the usual formula.
QPoint slippyTile(double lonDeg, double latDeg, int z)
{
    // There are 2^z tiles along each side. For 10 E, 56 N at level 13 that is 8192: the column is
    // floor(190 / 360 * 8192) = 4323 and the row is floor(0.31139 * 8192) = 2550.
    const double n = std::ldexp(1.0, z);
    const double lat = latDeg * Pi / 180.0;
    const int x = static_cast<int>(std::floor((lonDeg + 180.0) / 360.0 * n));
    // Rows count southwards from the north edge, so a larger latitude gives a smaller row. Worked
    // out from degrees, this gives a check that does not go through the metres tilesForExtent() is
    // handed.
    const int y = static_cast<int>(std::floor((1.0 - std::asinh(std::tan(lat)) / Pi) / 2.0 * n));
    return {x, y};
}

// Extents that merely share an edge do not overlap, hence the strict comparisons. Neighbouring
// tiles share their edges, so with <= a view that ends on a tile's edge would seem to meet the
// next tile as well.
bool overlaps(const MercatorExtent& a, const MercatorExtent& b)
{
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

}  // namespace

// Each test talks to a local TileServer, so what a service answers is set by the test and what was
// asked can be counted. The tile cache is shared by the whole process and outlives a single test,
// so tests that count requests use address paths of their own.
class TestTiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtInCatalogueHasTheSelectorProviders();
    void lookUp_data();
    void lookUp();
    void catalogueFileReplacesTheBuiltInOne();

    void zoomLevel_data();
    void zoomLevel();
    void tileBlockMeetsTheExtent_data();
    void tileBlockMeetsTheExtent();
    void tileBlockOfAnExactTile();
    void tileBounds();

    void urlFilling_data();
    void urlFilling();
    void urlOfAProviderThatAsksForAKey();
    void overlayRule_data();
    void overlayRule();

    void retries_data();
    void retries();
    void failedConnectionFailsAtOnce();
    void silentServerTimesOut();
    void oneMissingTileFailsTheWholeDrawing();
    void tilesFetchedOneAfterTheOther();
    void answerLongerThanTheLimitIsDropped_data();
    void answerLongerThanTheLimitIsDropped();
    void pictureSizeLimit_data();
    void pictureSizeLimit();
    void waitEndedByQuittingFails();
    void stitchingRefusesAMissingTile_data();
    void stitchingRefusesAMissingTile();
    void cacheServesARefresh();
    void stitchedPictureShowsEachTileInPlace();
    void requestsNameTheProgram();
    void cacheFolderGoneAtExit();

    void scaleBar_data();
    void scaleBar();
    void scaleBarNeedsAWidth();
    void angle_data();
    void angle();

private:
    // Writes a catalogue with one group "Test" and points the facility at it.
    void useCatalogue(const QJsonObject& providers);

    // Owned by init() and cleanup(): made before a test and deleted after it. The parent given to
    // it is a second owner in case cleanup() does not get that far.
    TileServer* m_server = nullptr;
    // Lives as long as the test object, so the catalogue files of different tests lie side by side
    // in it and need different names.
    QTemporaryDir m_dir;
};

// QtTest calls this before each test function, and for a test with data before each row. A row
// therefore starts with a new server, whose log and prepared answers hold nothing from the row
// before.
void TestTiles::init()
{
    m_server = new TileServer(this);
    QVERIFY(m_server->start());
}

void TestTiles::cleanup()
{
    delete m_server;
    m_server = nullptr;
    // Without this a catalogue chosen by one test would still be in force for the next, and tests
    // that look up built-in names such as OpenStreetMap.Mapnik would fail depending on the order
    // they run in.
    qunsetenv(CatalogueVariable);
}

// The file is named after the running test function, so two tests do not write over each other's
// catalogue. Rows of one function would share the name; the tests that call this have no data
// rows.
void TestTiles::useCatalogue(const QJsonObject& providers)
{
    QVERIFY(m_dir.isValid());
    QVERIFY(useTileCatalogue(m_dir.filePath(QStringLiteral("catalogue-%1.json").arg(QTest::currentTestFunction())),
                             QJsonObject{{"Test", providers}}));
}

// ---------------------------------------------------------------- catalogue

void TestTiles::builtInCatalogueHasTheSelectorProviders()
{
    // A path that starts with a colon is a Qt resource: the catalogue, and the licence checked
    // below, are built into the program and need no file beside it.
    QCOMPARE(cataloguePath(), QStringLiteral(":/data/tile-providers.json"));
    for (const char* name : {"OpenStreetMap.Mapnik", "Esri.WorldImagery", "Esri.WorldGrayCanvas"}) {
        const TileProvider p = findProvider(QString::fromLatin1(name));
        QVERIFY2(p.urlTemplate().startsWith("https://"), name);
    }
    QVERIFY(QFile::exists(QStringLiteral(":/data/tile-providers.LICENSE")));
}

void TestTiles::lookUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("group.name") << "OpenStreetMap.Mapnik" << true;
    QTest::newRow("group in lower case") << "openstreetmap.Mapnik" << false;
    QTest::newRow("name in lower case") << "OpenStreetMap.mapnik" << false;
    QTest::newRow("bare group") << "OpenStreetMap" << false;
    QTest::newRow("two dots") << "OpenStreetMap.Mapnik.x" << false;
    QTest::newRow("unknown name") << "OpenStreetMap.Nowhere" << false;
    QTest::newRow("unknown group") << "Nowhere.Mapnik" << false;
    // OpenTopoMap is a provider at the top level of the catalogue, not a group, so its "url" is a
    // plain field. A look-up that just walked down the JSON by the two names would take that field
    // for a provider.
    QTest::newRow("field of a top-level provider") << "OpenTopoMap.url" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTiles::lookUp()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    // LumoraError is the one failure counted as "not found". Any other exception leaves the test
    // and fails it, even in a row that expects no provider.
    bool ok = true;
    try {
        const TileProvider p = findProvider(text);
        QCOMPARE(p.group + "." + p.name, text);
    } catch (const LumoraError&) {
        ok = false;
    }
    QCOMPARE(ok, found);
}

void TestTiles::catalogueFileReplacesTheBuiltInOne()
{
    useCatalogue({{"Tiles", QJsonObject{{"url", m_server->baseUrl() + "/{z}/{x}/{y}.png"}, {"max_zoom", 18}}}});
    QCOMPARE(findProvider("Test.Tiles").maxZoom(), 18);
    QVERIFY_THROWS_EXCEPTION(LumoraError, findProvider("OpenStreetMap.Mapnik"));

    // The variable now names a file that does not exist. Test.Tiles was found a moment ago, so
    // this shows that the earlier catalogue is not kept in use, and that a missing file is an
    // error.
    qputenv(CatalogueVariable, m_dir.filePath("missing.json").toLocal8Bit());
    QVERIFY_THROWS_EXCEPTION(LumoraError, findProvider("Test.Tiles"));
}

// ---------------------------------------------------------------- zoom, tiles

void TestTiles::zoomLevel_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<int>("expected");  // -1: no level suits the provider
    const QJsonObject max19{{"url", "x"}, {"max_zoom", 19}};
    // A level 13 tile is 40075017 / 8192 = 4892 m wide, so this view spans just over two tile
    // widths. The height alone would allow a finer level; the wider side holds it back. The 2.5 km
    // square does the same at level 15, where a tile is 1223 m wide.
    QTest::newRow("10 km x 6 km: longitude decides") << 10000.0 << 6000.0 << max19 << 13;
    QTest::newRow("2.5 km square") << 2500.0 << 2500.0 << max19 << 15;
    QTest::newRow("beyond the maximum: the maximum")
        << 2500.0 << 2500.0 << QJsonObject{{"url", "x"}, {"max_zoom", 12}} << 12;
    // The two limits are not treated alike: a level above the maximum is brought down to it, 15 to
    // 12 in the row before, while a level below the minimum is refused, not raised from 15 to 16.
    QTest::newRow("below the minimum: none")
        << 2500.0 << 2500.0 << QJsonObject{{"url", "x"}, {"min_zoom", 16}, {"max_zoom", 19}} << -1;
    // The view is a tenth of a millimetre wide, while a tile of level 30 still measures about 3.7
    // cm. The level it calls for lies far past 30, and with no maximum in the entry it is refused
    // instead of being lowered to 30.
    QTest::newRow("no maximum given: 30 at most, then none")
        << 1e-4 << 1e-4 << QJsonObject{{"url", "x"}} << -1;
    QTest::newRow("no maximum given, inside 0..30") << 2500.0 << 2500.0 << QJsonObject{{"url", "x"}} << 15;
}

void TestTiles::zoomLevel()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QJsonObject, entry);
    QFETCH(int, expected);
    const MercatorExtent view = viewAround(10.0, 56.0, width, height);
    const TileProvider p = provider(entry);
    const std::optional<int> zoom = zoomForExtent(toLonLat(view));
    QVERIFY(zoom.has_value());
    if (expected < 0) {
        // Checked twice on purpose: validZoom() by itself, then planTiles(), which has to apply
        // the same rule before it lays out any tile.
        QVERIFY_THROWS_EXCEPTION(LumoraError, validZoom(p, *zoom));
        QVERIFY_THROWS_EXCEPTION(LumoraError, planTiles(p, view));
    } else {
        QCOMPARE(validZoom(p, *zoom), expected);
        QCOMPARE(planTiles(p, view).block.z, expected);
    }
}

void TestTiles::tileBlockMeetsTheExtent_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("z");
    QTest::newRow("10 km x 6 km at 56N, level 13") << 10.0 << 56.0 << 10000.0 << 6000.0 << 13;
    QTest::newRow("2.5 km square at 56N, level 15") << 10.0 << 56.0 << 2500.0 << 2500.0 << 15;
    QTest::newRow("south-west quarter, level 7") << -70.3 << -33.4 << 300000.0 << 250000.0 << 7;
    // The view's edges are the edges of the world, where the slippy-map formula runs past the
    // grid: longitude 180 at level 1 gives (180 + 180) / 360 * 2 = column 2, though the columns
    // are 0 and 1. The clamps in the test bring it back to 1.
    QTest::newRow("whole world, level 1") << 0.0 << 0.0 << 2 * Pi * R << 2 * Pi * R << 1;
}

void TestTiles::tileBlockMeetsTheExtent()
{
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, z);
    const MercatorExtent view = viewAround(lon, lat, width, height);
    const TileBlock b = tilesForExtent(view, z);
    QCOMPARE(b.z, z);

    // The corners' tiles by the slippy-map formula bound the block.
    const LonLatExtent ll = toLonLat(view);
    const int last = (1 << z) - 1;
    const QPoint nw = slippyTile(ll.west, ll.north, z);
    const QPoint se = slippyTile(ll.east, ll.south, z);
    QCOMPARE(b.x0, std::clamp(nw.x(), 0, last));
    QCOMPARE(b.y0, std::clamp(nw.y(), 0, last));
    QCOMPARE(b.x1, std::clamp(se.x(), 0, last));
    QCOMPARE(b.y1, std::clamp(se.y(), 0, last));

    // Every tile of the block meets the view; the ring around it does not.
    for (int x = b.x0 - 1; x <= b.x1 + 1; ++x)
        for (int y = b.y0 - 1; y <= b.y1 + 1; ++y) {
            // The ring reaches one tile past the block on each side, and at the rim of the world
            // those tiles do not exist. In the level 1 row just the four tiles of the block itself
            // are left to check.
            if (x < 0 || y < 0 || x > last || y > last)
                continue;
            const bool inside = x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
            // The namespace has to be written out, because inside this class the plain name
            // tileBounds means the test function of that name.
            QCOMPARE(overlaps(tiles::tileBounds(z, x, y), view), inside);
        }
}

void TestTiles::tileBlockOfAnExactTile()
{
    // A view that is exactly one tile does not reach into its neighbours.
    const MercatorExtent tile = tiles::tileBounds(5, 17, 9);
    // The block's fields run level, first and last column, first and last row. The parentheses
    // around it keep the commas inside the braces from being read as further arguments of the
    // macro.
    QCOMPARE(tilesForExtent(tile, 5), (TileBlock{5, 17, 17, 9, 9}));
}

void TestTiles::tileBounds()
{
    const double half = Pi * R;
    const MercatorExtent world = tiles::tileBounds(0, 0, 0);
    QCOMPARE(world.xmin, -half);
    QCOMPARE(world.xmax, half);
    QCOMPARE(world.ymin, -half);
    QCOMPARE(world.ymax, half);
    // Level 1, tile (1, 0): the north-east quarter.
    const MercatorExtent ne = tiles::tileBounds(1, 1, 0);
    // QCOMPARE on doubles allows a relative difference, which is of no use next to zero: a tiny
    // rounding error would fail. Adding 1 to both sides gives it a number of ordinary size to
    // compare.
    QCOMPARE(ne.xmin + 1.0, 1.0);
    QCOMPARE(ne.xmax, half);
    QCOMPARE(ne.ymin + 1.0, 1.0);
    QCOMPARE(ne.ymax, half);
    // The block covers columns 2 to 4 and rows 1 to 5. As rows count southwards, the northern edge
    // comes from the first row, 1, and the southern edge from the last row, 5.
    const MercatorExtent block = blockBounds(TileBlock{3, 2, 4, 1, 5});
    QCOMPARE(block.xmin, tiles::tileBounds(3, 2, 1).xmin);
    QCOMPARE(block.xmax, tiles::tileBounds(3, 4, 1).xmax);
    QCOMPARE(block.ymax, tiles::tileBounds(3, 2, 1).ymax);
    QCOMPARE(block.ymin, tiles::tileBounds(3, 2, 5).ymin);
}

// ---------------------------------------------------------------- addresses

void TestTiles::urlFilling_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("expected");  // for z 13, x 4323, y 2541; empty: failure
    QTest::newRow("z x y") << QJsonObject{{"url", "https://t.org/{z}/{x}/{y}.png"}} << "https://t.org/13/4323/2541.png";
    QTest::newRow("row before column")
        << QJsonObject{{"url", "https://t.org/{z}/{y}/{x}"}} << "https://t.org/13/2541/4323";
    QTest::newRow("subdomain: the first letter")
        << QJsonObject{{"url", "https://{s}.t.org/{z}/{x}/{y}"}, {"subdomains", "xyz"}} << "https://x.t.org/13/4323/2541";
    QTest::newRow("subdomain by default: a")
        << QJsonObject{{"url", "https://{s}.t.org/{z}/{x}/{y}"}} << "https://a.t.org/13/4323/2541";
    // The entry has no field "r", yet this is no failure: {r} is replaced by nothing. An unknown
    // name such as {style} in the last row fails instead of leaving braces in the address.
    QTest::newRow("{r} empty") << QJsonObject{{"url", "https://t.org/{z}/{x}/{y}{r}.png"}} << "https://t.org/13/4323/2541.png";
    QTest::newRow("variant and other fields")
        << QJsonObject{{"url", "https://t.org/{variant}/{z}/{x}/{y}.{ext}?m={max_zoom}"}, {"variant", "World_Imagery"},
                       {"ext", "jpg"}, {"max_zoom", 19}}
        << "https://t.org/World_Imagery/13/4323/2541.jpg?m=19";
    QTest::newRow("unknown field") << QJsonObject{{"url", "https://t.org/{style}/{z}/{x}/{y}"}} << "";
}

void TestTiles::urlFilling()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QString, expected);
    if (expected.isEmpty())
        QVERIFY_THROWS_EXCEPTION(LumoraError, tileUrl(provider(entry), 13, 4323, 2541));
    else
        QCOMPARE(tileUrl(provider(entry), 13, 4323, 2541), expected);
}

void TestTiles::urlOfAProviderThatAsksForAKey()
{
    // The field "apikey" is present and could be filled in like any other, so the refusal has to
    // come from its value, a text that asks for a key.
    const QJsonObject entry{{"url", "https://t.org/{z}/{x}/{y}.png?key={apikey}"}, {"apikey", "<insert your api key here>"}};
    QVERIFY_THROWS_EXCEPTION(LumoraError, tileUrl(provider(entry), 1, 0, 0));
    // The look-up itself succeeds; the drawing fails.
    const TileProvider thunder = findProvider("Thunderforest.OpenCycleMap");
    QVERIFY_THROWS_EXCEPTION(LumoraError, planTiles(thunder, viewAround(10, 56, 2500, 2500)));
}

void TestTiles::overlayRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("opacity");  // < 0: not given
    QTest::addColumn<bool>("overlay");
    QTest::newRow("plain base map") << "OpenStreetMap.Mapnik" << -1.0 << false;
    QTest::newRow("opacity 1") << "OpenStreetMap.Mapnik" << 1.0 << false;
    QTest::newRow("opacity below 1") << "NASAGIBS.ModisTerraAOD" << 0.75 << true;
    QTest::newRow("OpenSeaMap") << "OpenSeaMap" << -1.0 << true;
    QTest::newRow("OpenWeatherMap prefix") << "OpenWeatherMap.CloudsClassic" << -1.0 << true;
    QTest::newRow("OpenRailwayMap") << "OpenRailwayMap" << -1.0 << true;
    QTest::newRow("SafeCast") << "SafeCast" << -1.0 << true;
    // The service names count just at the start of the name, so the same word further in does not
    // make an overlay.
    QTest::newRow("not at the start") << "MyOpenSeaMap" << -1.0 << false;
    QTest::newRow("CartoDB labels") << "CartoDB.PositronOnlyLabels" << -1.0 << true;
    // Exactly one character stands between group and layer, and it may be any: an underscore does
    // as well as a dot. Two dots, as in the last row, no longer match.
    QTest::newRow("CartoDB labels, any joining character") << "CartoDB_VoyagerOnlyLabels" << -1.0 << true;
    QTest::newRow("CartoDB base") << "CartoDB.Positron" << -1.0 << false;
    QTest::newRow("Stamen lines") << "Stamen.TonerLines" << -1.0 << true;
    QTest::newRow("Stamen base") << "Stamen.Toner" << -1.0 << false;
    QTest::newRow("OpenMapSurfer hillshade") << "OpenMapSurfer.Hillshade" << -1.0 << true;
    QTest::newRow("Hydda roads") << "Hydda.RoadsAndLabels" << -1.0 << true;
    QTest::newRow("two joining characters") << "Hydda..RoadsAndLabels" << -1.0 << false;
}

void TestTiles::overlayRule()
{
    QFETCH(QString, name);
    QFETCH(double, opacity);
    QFETCH(bool, overlay);
    // The name goes into the entry, since the overlay rule goes by that field; the provider's own
    // name stays "Tiles" in each row. A negative opacity leaves the field out altogether, which is
    // not the same case as an opacity of 1.
    QJsonObject entry{{"url", "x"}, {"name", name}};
    if (opacity >= 0)
        entry.insert("opacity", opacity);
    QCOMPARE(isOverlay(provider(entry)), overlay);
}

// ---------------------------------------------------------------- fetching

void TestTiles::retries_data()
{
    using A = TileServer::Answer;
    QTest::addColumn<QList<A>>("answers");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("ok");
    QTest::newRow("500 then tile") << QList<A>{A::ServerError, A::Tile} << 2 << true;
    QTest::newRow("500 twice then tile") << QList<A>{A::ServerError, A::ServerError, A::Tile} << 3 << true;
    // One answer in the list serves all three requests here. Three is the limit: the first request
    // and two more.
    QTest::newRow("500 three times") << QList<A>{A::ServerError} << 3 << false;
    QTest::newRow("no image then tile") << QList<A>{A::NotImage, A::Tile} << 2 << true;
    QTest::newRow("no image three times") << QList<A>{A::NotImage} << 3 << false;
    // A 404 is final, so the tile waiting behind it must not be reached. The last row shows the
    // same after a retry: the 500 is asked again, the 404 is not, which makes two requests.
    QTest::newRow("404: no retry") << QList<A>{A::NotFound, A::Tile} << 1 << false;
    QTest::newRow("500 then 404") << QList<A>{A::ServerError, A::NotFound, A::Tile} << 2 << false;
}

void TestTiles::retries()
{
    QFETCH(QList<TileServer::Answer>, answers);
    QFETCH(int, requests);
    QFETCH(bool, ok);
    // A path of its own per row, so that no earlier row's tile is cached.
    const QString path = QStringLiteral("/retry/%1/1/0/0.png").arg(QTest::currentDataTag()).replace(' ', '_');
    m_server->setAnswers(path, answers);
    const QString url = m_server->baseUrl() + path;
    bool fetched = false;
    try {
        const std::vector<QImage> images = TileFetcher().fetch({url});
        // A fetch that returned, but with the wrong number or size of pictures, counts as a
        // failure too, so the rows with ok set also check what came back.
        fetched = images.size() == 1 && images.front().size() == QSize(256, 256);
    } catch (const LumoraError&) {
        fetched = false;
    }
    QCOMPARE(fetched, ok);
    QCOMPARE(m_server->requestCount(path), requests);
}

void TestTiles::failedConnectionFailsAtOnce()
{
    // Listening on port 0 makes the system pick a free port. Once the socket is closed nothing
    // listens there, so the connection is refused without using a fixed port number that some
    // other program might hold.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString url = QStringLiteral("http://127.0.0.1:%1/1/0/0.png").arg(port);
    QVERIFY_THROWS_EXCEPTION(LumoraError, TileFetcher().fetch({url}));
}

void TestTiles::silentServerTimesOut()
{
    m_server->setDefaultAnswer(TileServer::Answer::Silent);
    FetchOptions options;
    // Short, so that the test does not wait for the usual time limit. A request that ran out of
    // time is not repeated, as the count of 1 at the end shows; three tries would also triple the
    // wait.
    options.timeoutMs = 800;
    const QString url = m_server->baseUrl() + "/silent/1/0/0.png";
    try {
        TileFetcher(options).fetch({url});
        QFAIL("a service that never answers must fail the fetch");
    } catch (const LumoraError& e) {
        QVERIFY2(e.message().contains("No answer"), qPrintable(e.message()));
    }
    QCOMPARE(m_server->requestCount("/silent/1/0/0.png"), 1);
}

void TestTiles::oneMissingTileFailsTheWholeDrawing()
{
    useCatalogue({{"Tiles", QJsonObject{{"url", m_server->baseUrl() + "/missing/{z}/{x}/{y}.png"}, {"max_zoom", 19}}}});
    const TileProvider p = findProvider("Test.Tiles");
    const MercatorExtent view = viewAround(10.0, 56.0, 10000.0, 6000.0);
    const TilePlan plan = planTiles(p, view);
    QVERIFY(plan.tiles.size() > 1);
    // The last tile of the plan is the one that fails, so the others have been fetched well before
    // it. A drawing with all tiles but one must still be refused as a whole.
    const auto& last = plan.tiles.back();
    m_server->setAnswers(QStringLiteral("/missing/%1/%2/%3.png").arg(plan.block.z).arg(last.x).arg(last.y),
                         {TileServer::Answer::NotFound});
    QVERIFY_THROWS_EXCEPTION(LumoraError, fetchBaseMap(p, view));
}

// The tiles of a drawing are asked for one at a time, in the plan's order
// (row by row, west to east), even when each answer takes a while.
void TestTiles::tilesFetchedOneAfterTheOther()
{
    useCatalogue({{"Tiles", QJsonObject{{"url", m_server->baseUrl() + "/serial/{z}/{x}/{y}.png"}, {"max_zoom", 19}}}});
    const TileProvider p = findProvider("Test.Tiles");
    const MercatorExtent view = viewAround(10.0, 56.0, 10000.0, 6000.0);
    const TilePlan plan = planTiles(p, view);
    QVERIFY(plan.tiles.size() >= 4);
    // The delay keeps each request open for 40 ms. If two were sent together the server would then
    // see both open at once; with instant answers an overlap could slip by unnoticed.
    m_server->setAnswerDelay(40);
    const BaseMapPicture pic = fetchBaseMap(p, view);
    QVERIFY(!pic.image.isNull());
    QCOMPARE(m_server->maxOpenRequests(), 1);
    QStringList asked, planned;
    for (const TileServer::Request& r : m_server->log())
        asked << r.path;
    for (const auto& tile : plan.tiles)
        planned << QUrl(tile.url).path();
    // Equal lists show more than the order: each planned tile was asked for once and nothing else
    // was. The server logs paths, so the planned addresses are cut down to theirs first.
    QCOMPARE(asked, planned);
}

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A PNG made exactly `size` bytes long by bytes after its end, which
// readers of the picture pass over.
QByteArray pngOfLength(qint64 size)
{
    // The wanted size must be at least that of the plain picture, as the padding fills the
    // difference. With 16 MiB + 1 the file has 16777217 bytes and differs from the accepted one by
    // a single zero byte.
    QByteArray png = TileServer::plainPng(256, 256);
    png.append(QByteArray(size - png.size(), '\0'));
    return png;
}

}  // namespace

// An answer longer than 16 MiB is dropped as it passes that length, not
// read to its end; it counts as no image, so it is asked for three times.
void TestTiles::answerLongerThanTheLimitIsDropped_data()
{
    QTest::addColumn<int>("kind");  // 0 streamed with its length, 1 streamed without, 2 exact body
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("ok");
    // Four times the limit, so that a cut-off can be told from a full transfer. The last check
    // lets the server have sent up to 32 MiB, because bytes already handed to the network can lie
    // in buffers when the fetcher drops the answer.
    QTest::newRow("64 MiB, length declared") << 0 << 64 * MiB << 3 << false;
    QTest::newRow("64 MiB, no length given") << 1 << 64 * MiB << 3 << false;
    // The limit itself is still allowed: 16777216 bytes pass at the first request, and one byte
    // more is refused three times.
    QTest::newRow("a picture of exactly 16 MiB") << 2 << 16 * MiB << 1 << true;
    QTest::newRow("a picture of 16 MiB and one byte") << 2 << 16 * MiB + 1 << 3 << false;
}

void TestTiles::answerLongerThanTheLimitIsDropped()
{
    QFETCH(int, kind);
    QFETCH(qint64, bytes);
    QFETCH(int, requests);
    QFETCH(bool, ok);
    const QString path = QStringLiteral("/long/%1/1/0/0.png").arg(QTest::currentDataTag()).replace(' ', '_');
    if (kind == 2) {
        m_server->setBody(path, pngOfLength(bytes));
    } else {
        m_server->setOversized(bytes, kind == 0);
        m_server->setAnswers(path, {TileServer::Answer::Oversized});
    }
    QString failure;
    try {
        const std::vector<QImage> images = TileFetcher().fetch({m_server->baseUrl() + path});
        QCOMPARE(images.front().size(), QSize(256, 256));
    } catch (const LumoraError& e) {
        failure = e.message();
    }
    QCOMPARE(failure.isEmpty(), ok);
    QCOMPARE(m_server->requestCount(path), requests);
    if (!ok)
        QVERIFY2(failure.contains("No image"), qPrintable(failure));
    // A streamed answer was cut off near the limit, far from its end.
    for (qint64 sent : m_server->oversizedSent())
        QVERIFY2(sent < 16 * MiB + 16 * MiB, qPrintable(QString::number(sent)));
}

// A picture wider or higher than 4096 pixels is no tile, however small its
// file (the last row: a few hundred bytes that would unpack to 5000 x 5000).
void TestTiles::pictureSizeLimit_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("ok");
    QTest::newRow("4096 x 8") << 4096 << 8 << true;
    QTest::newRow("8 x 4096") << 8 << 4096 << true;
    QTest::newRow("4097 x 8") << 4097 << 8 << false;
    QTest::newRow("8 x 4097") << 8 << 4097 << false;
    QTest::newRow("5000 x 5000 in a small file") << 5000 << 5000 << false;
}

void TestTiles::pictureSizeLimit()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, ok);
    const QByteArray png = TileServer::plainPng(width, height);
    // Keeps the byte limit out of the matter: the file is tiny, so a refusal can come from the
    // picture's dimensions alone. Unpacked at four bytes a pixel, 5000 x 5000 would take 100 MB.
    QVERIFY(png.size() < 100 * 1024);
    // The decoder is tried directly first, then through the fetcher, which must treat a picture
    // that is too large like an answer that is no image: the same message and three requests in
    // all.
    QCOMPARE(decodeTile(png, 4096).isNull(), !ok);
    const QString path = QStringLiteral("/size/%1x%2/1/0/0.png").arg(width).arg(height);
    m_server->setBody(path, png);
    bool fetched = false;
    try {
        fetched = TileFetcher().fetch({m_server->baseUrl() + path}).front().size() == QSize(width, height);
    } catch (const LumoraError& e) {
        QVERIFY2(e.message().contains("No image"), qPrintable(e.message()));
    }
    QCOMPARE(fetched, ok);
    QCOMPARE(m_server->requestCount(path), ok ? 1 : 3);
}

// The application quits while a later tile is still on its way (the window
// closed during a fetch): the wait ends early, and the fetch fails instead
// of handing back a picture with a hole.  Run in a child process, since a
// quit ends every later wait of the process too.
void TestTiles::waitEndedByQuittingFails()
{
    const QString first = "/quit/2/1/1.png";
    const QString second = "/quit/2/2/1.png";
    // The first tile is served normally and the second gets no answer, so the quit falls into the
    // wait for the second, with one picture already in hand.
    m_server->setAnswers(second, {TileServer::Answer::Silent});
    const testing::ChildRun child = testing::runChild(
        QCoreApplication::applicationFilePath(),
        {"--quit-child", m_server->baseUrl() + first, m_server->baseUrl() + second}, 30000);
    QVERIFY(child.finished);
    QVERIFY(child.exited);
    const QString out = QString::fromLocal8Bit(child.out).trimmed();
    // The child prints either "fetched ..." or "failed after N ms: ...". Split at spaces, field 2
    // is N: in "failed after 1003 ms: ..." it is 1003.
    QVERIFY2(out.startsWith("failed after "), qPrintable(out));
    // The quit, not the request's time limit of 20 s, ended the wait.
    QVERIFY2(out.section(' ', 2, 2).toInt() < 10000, qPrintable(out));
    QCOMPARE(child.exitCode, 0);
    // One request each: the second tile had really been asked for when the quit came, and the
    // broken wait did not lead to another try.
    QCOMPARE(m_server->requestCount(first), 1);
    QCOMPARE(m_server->requestCount(second), 1);
}

void TestTiles::stitchingRefusesAMissingTile_data()
{
    QTest::addColumn<int>("missing");  // -1: none
    QTest::newRow("all four there") << -1;
    QTest::newRow("first missing") << 0;
    QTest::newRow("last missing") << 3;
    QTest::newRow("one in between missing") << 2;
}

void TestTiles::stitchingRefusesAMissingTile()
{
    QFETCH(int, missing);
    TilePlan plan;
    // Level 3, columns 4 and 5, rows 2 and 3. The loops list the tiles row by row: index 0 is (4,
    // 2), 1 is (5, 2), 2 is (4, 3) and 3 is (5, 3). The pictures must follow the same order, as
    // they are matched by index.
    plan.block = TileBlock{3, 4, 5, 2, 3};
    for (int y = 2; y <= 3; ++y)
        for (int x = 4; x <= 5; ++x)
            plan.tiles.push_back({x, y, {}});
    std::vector<QImage> tiles;
    for (const auto& t : plan.tiles)
        tiles.push_back(TileServer::tileImage(3, t.x, t.y));
    // A null picture takes the missing tile's place, so the list keeps its length of four and the
    // refusal cannot come from a wrong count.
    if (missing >= 0)
        tiles[std::size_t(missing)] = QImage();
    if (missing >= 0) {
        QVERIFY_THROWS_EXCEPTION(LumoraError, stitchTiles(plan, tiles));
    } else {
        const QImage picture = stitchTiles(plan, tiles);
        QCOMPARE(picture.size(), QSize(512, 512));
    }
}

void TestTiles::cacheServesARefresh()
{
    useCatalogue({{"Tiles", QJsonObject{{"url", m_server->baseUrl() + "/cache/{z}/{x}/{y}.png"}, {"max_zoom", 19}}}});
    const TileProvider p = findProvider("Test.Tiles");
    const MercatorExtent view = viewAround(10.0, 56.0, 2500.0, 2500.0);
    const BaseMapPicture first = fetchBaseMap(p, view);
    const int requests = m_server->log().size();
    QCOMPARE(requests, static_cast<int>(planTiles(p, view).tiles.size()));
    const BaseMapPicture again = fetchBaseMap(p, view);
    QCOMPARE(m_server->log().size(), requests);  // nothing asked again
    QCOMPARE(again.image, first.image);
    QVERIFY(QDir(TileCache::instance().folder()).exists());
    // At least as many files, not exactly as many: tests that ran earlier in this process may have
    // left tiles in the same folder.
    QCOMPARE(QDir(TileCache::instance().folder()).entryList(QDir::Files).size() >= requests, true);
}

void TestTiles::stitchedPictureShowsEachTileInPlace()
{
    useCatalogue({{"Tiles", QJsonObject{{"url", m_server->baseUrl() + "/stitch/{z}/{x}/{y}.png"}, {"max_zoom", 19}}}});
    const TileProvider p = findProvider("Test.Tiles");
    const MercatorExtent view = viewAround(10.0, 56.0, 10000.0, 6000.0);
    const TilePlan plan = planTiles(p, view);
    // The view takes columns 4322 to 4324 and rows 2550 and 2551. With a single column or row,
    // tiles swapped or set in the wrong direction could go unnoticed.
    QVERIFY(plan.block.columns() > 1);
    QVERIFY(plan.block.rows() > 1);
    const BaseMapPicture pic = fetchBaseMap(p, view);
    QCOMPARE(pic.zoom, 13);
    QCOMPARE(pic.overlay, false);
    QCOMPARE(pic.image.size(), QSize(256 * plan.block.columns(), 256 * plan.block.rows()));
    QCOMPARE(pic.bounds.xmin, plan.bounds.xmin);
    QCOMPARE(pic.bounds.ymax, plan.bounds.ymax);
    for (int y = plan.block.y0; y <= plan.block.y1; ++y)
        for (int x = plan.block.x0; x <= plan.block.x1; ++x) {
            // Pictures of different pixel formats do not compare equal, so the expected tile is
            // brought to the format of the stitched one first.
            const QImage tile = TileServer::tileImage(13, x, y).convertToFormat(pic.image.format());
            // The block's north-west tile starts at pixel (0, 0), and each column or row further
            // on adds 256: column x0 + 2 begins at pixel 512.
            const QImage cell = pic.image.copy((x - plan.block.x0) * 256, (y - plan.block.y0) * 256, 256, 256);
            QVERIFY2(cell == tile, qPrintable(QStringLiteral("tile %1/%2 out of place").arg(x).arg(y)));
        }
}

void TestTiles::requestsNameTheProgram()
{
    const QString path = "/agent/1/1/1.png";
    TileFetcher().fetch({m_server->baseUrl() + path});
    QCOMPARE(m_server->log().size(), 1);
    QVERIFY(TileFetcher::userAgent().startsWith("LumoraViewer/1."));
    QCOMPARE(QString::fromLatin1(m_server->log().front().userAgent), TileFetcher::userAgent());
}

void TestTiles::cacheFolderGoneAtExit()
{
    const QString path = "/child/2/1/1.png";
    // The folder is to vanish when its process ends, which this process cannot watch for itself.
    // So a child fetches the tile and names its folder, and the parent looks for that folder
    // afterwards.
    const testing::ChildRun child = testing::runChild(QCoreApplication::applicationFilePath(),
                                                      {"--cache-child", m_server->baseUrl() + path}, 30000);
    QVERIFY(child.finished);
    QVERIFY(child.exited);
    QCOMPARE(child.exitCode, 0);
    const QStringList out = QString::fromLocal8Bit(child.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 2);
    const QString folder = out[0];
    QCOMPARE(out[1], QStringLiteral("tiles 1"));  // the tile was there while the child ran
    QCOMPARE(m_server->requestCount(path), 1);
    QVERIFY(!folder.isEmpty());
    QVERIFY2(!QDir(folder).exists(), qPrintable(folder));
}

// ---------------------------------------------------------------- scale bar, angle

void TestTiles::scaleBar_data()
{
    QTest::addColumn<double>("width");   // axis units
    QTest::addColumn<double>("factor");  // true metres per axis unit
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("metres");
    // The bar takes a round step below a quarter of the true width. A quarter of exactly 2000 m
    // gives 1 km, though 2 km is a step, as the 2500 m row shows. A quarter of exactly 1000 m
    // still gives 1 km.
    QTest::newRow("quarter 2000 m: 1 km") << 8000.0 << 1.0 << "1 km" << 1000.0;
    QTest::newRow("factor applied: quarter 2000 m") << 16000.0 << 0.5 << "1 km" << 1000.0;
    QTest::newRow("quarter 2500 m: 2 km") << 10000.0 << 1.0 << "2 km" << 2000.0;
    QTest::newRow("quarter 1000 m: 1 km") << 4000.0 << 1.0 << "1 km" << 1000.0;
    QTest::newRow("quarter 999 m: 750 m") << 3996.0 << 1.0 << "750 m" << 750.0;
    QTest::newRow("quarter 600 m: 500 m") << 2400.0 << 1.0 << "500 m" << 500.0;
    QTest::newRow("quarter 160 m: 150 m") << 640.0 << 1.0 << "150 m" << 150.0;
    QTest::newRow("quarter 1.2 m: 1 m") << 4.8 << 1.0 << "1 m" << 1.0;
    QTest::newRow("quarter 0.5 m: 2 dm") << 2.0 << 1.0 << "2 dm" << 0.2;
    QTest::newRow("quarter 3 cm: 2 cm") << 0.12 << 1.0 << "2 cm" << 0.02;
    QTest::newRow("quarter 4 mm: 2 mm") << 0.016 << 1.0 << "2 mm" << 0.002;
    QTest::newRow("quarter 3000 km: 2 Mm") << 12e6 << 1.0 << "2 Mm" << 2e6;
    QTest::newRow("quarter 999 km: 750 km") << 3996e3 << 1.0 << "750 km" << 750e3;
    // At 56 N the factor is cos(56 degrees), about 0.559. The width of about 6438 axis units times
    // the factor gives 3600 true metres, a quarter of which is 900, and the bar shows 750 m.
    QTest::newRow("quarter 900 m at 56N") << 3600.0 / std::cos(56.0 * Pi / 180.0) << std::cos(56.0 * Pi / 180.0)
                                          << "750 m" << 750.0;
}

void TestTiles::scaleBar()
{
    QFETCH(double, width);
    QFETCH(double, factor);
    QFETCH(QString, text);
    QFETCH(double, metres);
    const std::optional<ScaleBarValue> bar = scaleBarFor(width, factor);
    QVERIFY(bar.has_value());
    QCOMPARE(bar->text(), text);
    // The tolerance goes with the value, as the rows run from 2 mm to 2000 km; one fixed tolerance
    // would be too coarse at one end or too fine at the other.
    QVERIFY(std::abs(bar->metres - metres) <= 1e-9 * metres);
}

void TestTiles::scaleBarNeedsAWidth()
{
    QVERIFY(!scaleBarFor(0.0, 1.0).has_value());
    QVERIFY(!scaleBarFor(1000.0, 0.0).has_value());
    // NaN needs a case of its own: each ordering comparison with it is false, so a plain test for
    // "zero or less" would let it through.
    QVERIFY(!scaleBarFor(1000.0, std::nan("")).has_value());
}

void TestTiles::angle_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("expected");
    // Two equal points have no direction; the agreed result is 0, the same as for east. Angles run
    // counter-clockwise from east, in degrees, with the southern half negative.
    QTest::newRow("same point") << 0.0 << 0.0 << 0.0;
    QTest::newRow("east") << 50.0 << 0.0 << 0.0;
    QTest::newRow("north") << 0.0 << 20.0 << 90.0;
    QTest::newRow("west") << -5.0 << 0.0 << 180.0;
    QTest::newRow("south") << 0.0 << -5.0 << -90.0;
    QTest::newRow("south-west") << -30.0 << -30.0 << -135.0;
    QTest::newRow("north-east, steep") << 1.0 << std::sqrt(3.0) << 60.0;
}

void TestTiles::angle()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, expected);
    // Coordinates of the size met on a real map, so that the small offsets come out of differences
    // between large numbers. The rounding this brings is around 1e-8 degrees for the shortest
    // offset, well inside the tolerance of 1e-6.
    const double x = 1103214.5, y = 7558419.25;
    const double a = angleBetween(x, y, x + dx, y + dy);
    QVERIFY2(std::abs(a - expected) < 1e-6, qPrintable(QString::number(a)));
    // With both differences negative a plain arctangent of dy / dx would give 45 instead of -135,
    // and a full-circle angle would give 225. The range shuts out both.
    if (dx < 0 && dy < 0)
        QVERIFY(a > -180.0 && a < -90.0);
}

// ---------------------------------------------------------------- child process

// Fetches one tile, reports the cache folder and its tile count, and ends
// normally: the parent then checks that the folder is gone.
static int cacheChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        // No event loop has been started here, so fetch() has to run its own while it waits for
        // the answer.
        TileFetcher().fetch({QString::fromLocal8Bit(argv[2])});
    } catch (const LumoraError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const QString folder = TileCache::instance().folder();
    const auto count = QDir(folder).entryList(QDir::Files).size();
    // Two lines, which cacheFolderGoneAtExit() splits: the folder first, then "tiles 1". Anything
    // else printed to standard output would break its check for exactly two lines.
    std::printf("%s\ntiles %d\n", qPrintable(folder), static_cast<int>(count));
    std::fflush(stdout);
    return 0;
}

// Fetches the tiles at argv[2], argv[3], ... from inside the running event
// loop, as the program does, and quits the application one second in;
// reports whether the fetch failed and after how many ms.
static int quitChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList urls;
    for (int i = 2; i < argc; ++i)
        urls << QString::fromLocal8Bit(argv[i]);
    FetchOptions options;
    // The times have to stay in this order: the quit at 1 s, the parent's bound of 10 s, this
    // limit of 20 s and the 30 s given to runChild(). A limit below 10 s could end the wait by
    // itself and pass for the quit.
    options.timeoutMs = 20000;
    // A timer of 0 ms puts the work off until exec() is running. Calling quit() has no effect
    // without a running event loop, so a fetch started before exec() would not show what happens
    // when the program closes.
    QTimer::singleShot(0, &app, [&] {
        // Must be set before the fetch, which holds up this function until it ends. The timer then
        // fires inside the fetch's own wait.
        QTimer::singleShot(1000, &app, &QCoreApplication::quit);
        QElapsedTimer clock;
        clock.start();
        try {
            const std::vector<QImage> images = TileFetcher(options).fetch(urls);
            // Null pictures are counted so that a fetch which came back with a hole shows up in
            // the parent's failure message and does not look like a complete one.
            int null = 0;
            for (const QImage& i : images)
                null += i.isNull() ? 1 : 0;
            std::printf("fetched %d tiles, %d of them null\n", static_cast<int>(images.size()), null);
        } catch (const LumoraError& e) {
            std::printf("failed after %d ms: %s\n", static_cast<int>(clock.elapsed()), e.what());
        }
        std::fflush(stdout);
    });
    app.exec();
    return 0;
}

int main(int argc, char** argv)
{
    // The child modes are settled before the QApplication below is made: each makes its own
    // QCoreApplication, and a process can have just one application object at a time. QtTest would
    // not know these arguments either.
    if (argc > 2 && qstrcmp(argv[1], "--cache-child") == 0)
        return cacheChild(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--quit-child") == 0)
        return quitChild(argc, argv);
    QApplication app(argc, argv);
    TestTiles test;
    // The result is the number of failed tests, so the program's exit code is 0 when all of them
    // pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_tiles.moc"
