// The map view: soundings and limits, the line markers of the two sections,
// the base map from a local tile server, and the one scale bar.

#include "MapView.h"
#include "MplWidget.h"
#include "ScaleBarItem.h"
#include "TileFetcher.h"
#include "TileServer.h"
#include "Tiles.h"
#include "mpl_detail.h"

#include "Lumora_Functions.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

using namespace lumora;
using namespace lumora::mapview;

namespace {

// Checks how soundings, section markers, tiles and the scale bar end up as artists on a map's
// axes. Before each test a fresh tile server starts and a catalogue pointing at it is written; the
// tests then draw through the mapview functions and read the axes, the server's request log and
// the collected messages back. Drawing the soundings comes first, because it sets the limits from
// which the tiles and the bar's length are worked out. Expected tile positions are planned from
// the same view instead of being written down as numbers. With --show the program opens a sample
// map and runs no tests.
constexpr double Pi = std::numbers::pi;
constexpr double R = 6378137.0;

// Soundings around 10 E, 56 N in Web Mercator metres.
constexpr double X0 = 1113194.9;
constexpr double Y0 = 7558415.7;

// Takes the vectors by value and moves them in, so that callers can write the coordinates as brace
// lists. Just the two coordinate vectors are filled; the rest of the line keeps its defaults.
LineModelsClass lineOf(std::vector<double> x, std::vector<double> y)
{
    LineModelsClass line;
    line.utmX = std::move(x);
    line.utmY = std::move(y);
    return line;
}

// The equal aspect may widen one axis range to fit the 800 x 500 shape, so tests on this map read
// the limits back instead of expecting exact margins.
std::unique_ptr<MplWidget> makeMap()
{
    auto map = std::make_unique<MplWidget>();
    map->resize(800, 500);
    map->axes->set_aspect(QStringLiteral("equal"));
    map->show();
    return map;
}

// Labels in the order of artists(). Artists without a label are left out, so the scale bar does
// not show up in the lists compared below.
std::vector<QString> labels(mpl::Axes* ax)
{
    std::vector<QString> out;
    for (mpl::Artist* a : ax->artists())
        if (!a->label().isEmpty())
            out.push_back(a->label());
    return out;
}

// Returns the first artist with this label, or null when there is none, which lets a test use the
// result directly as a condition.
mpl::Artist* byLabel(mpl::Axes* ax, const QString& label)
{
    for (mpl::Artist* a : ax->artists())
        if (a->label() == label)
            return a;
    return nullptr;
}

// Reaches the plottable behind a marker collection, where the final shape, size and colours can be
// read. The cast gives null if the collection is drawn by another class.
mpl::detail::MarkerPlottable* plottableOf(mpl::PathCollection* c)
{
    return qobject_cast<mpl::detail::MarkerPlottable*>(c->layerable());
}

}  // namespace

class TestMap : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void limitsReachOneKilometreBeyondTheSoundings();
    void startMarkerPointsAlongTheLine_data();
    void startMarkerPointsAlongTheLine();
    void startMarkerDrawnTowardsTheSecondSounding();
    void startMarkerAreaFollowsTheMarkerSize_data();
    void startMarkerAreaFollowsTheMarkerSize();
    void bothSectionsOnOneLineShowOnlySection1();
    void markersOfAClearedMapAreNotTakenOffTwice();
    void lineWithoutSoundingsFails();

    void baseMapLiesAtItsTileBounds();
    void overlayProviderDrawnAboveTheMarkers();
    void failures_data();
    void failures();
    void tileTooLargeFailsTheDrawing_data();
    void tileTooLargeFailsTheDrawing();
    void exactlyOneScaleBarAfterManyDrawings();
    void refreshServedFromTheCache();

private:
    void useCatalogue();
    std::unique_ptr<MplWidget> mapWithSoundings();

    // Lives for one run of a test function: made in init(), deleted in cleanup(), null in between.
    TileServer* m_server = nullptr;
    // Lives as long as the test object and holds one catalogue file per test function, named after
    // it.
    QTemporaryDir m_dir;
    // Messages that addBaseMap passed to the report callback since init(), in the order they came.
    QStringList m_reports;
};

// Qt Test calls this before each test function and again before each data row, so request counts
// and prepared answers start afresh. The server has to run before the catalogue is written, since
// its base address goes into the tile addresses.
void TestMap::init()
{
    m_server = new TileServer(this);
    QVERIFY(m_server->start());
    m_reports.clear();
    useCatalogue();
}

// Called after a failed test as well. Taking the environment variable away keeps one test's
// catalogue from carrying over into the next.
void TestMap::cleanup()
{
    delete m_server;
    m_server = nullptr;
    qunsetenv(tiles::CatalogueVariable);
}

// Providers on the local server, under a path of this test function's own so
// that tiles cached by an earlier test do not count.
void TestMap::useCatalogue()
{
    const QString base = m_server->baseUrl() + "/" + QTest::currentTestFunction();
    // Tiles, Other and Missing differ in their paths, so a tile cached for one does not answer for
    // another. Missing fails once a test sets the server's default answer to NotFound, while Keyed
    // fails even with a server that answers normally, because its key is still the placeholder
    // text.
    const QJsonObject test{
        {"Tiles", QJsonObject{{"url", base + "/{z}/{x}/{y}.png"}, {"max_zoom", 19}, {"name", "Test.Tiles"}}},
        {"Other", QJsonObject{{"url", base + "/other/{z}/{x}/{y}.png"}, {"max_zoom", 19}, {"name", "Test.Other"}}},
        {"Missing", QJsonObject{{"url", base + "/missing/{z}/{x}/{y}.png"}, {"name", "Test.Missing"}}},
        {"Keyed", QJsonObject{{"url", base + "/k/{z}/{x}/{y}.png?k={apikey}"}, {"apikey", "<insert your key>"}}},
        {"Clouds", QJsonObject{{"url", base + "/clouds/{z}/{x}/{y}.png"}, {"opacity", 0.5}, {"name", "Test.Clouds"}}},
    };
    QVERIFY(useTileCatalogue(m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())),
                             QJsonObject{{"Test", test}}));
}

// The four soundings span 500 m by 450 m. With the 1000 m margin the limits become X0 - 1000 to X0
// + 1500 and Y0 - 1050 to Y0 + 1400, before the equal aspect widens one of them.
std::unique_ptr<MplWidget> TestMap::mapWithSoundings()
{
    auto map = makeMap();
    drawProjectPositions(map.get(), {X0, X0 + 300, X0 + 500, X0 + 200}, {Y0, Y0 + 100, Y0 - 50, Y0 + 400}, "Black", 3);
    return map;
}

// ---------------------------------------------------------------- soundings

void TestMap::limitsReachOneKilometreBeyondTheSoundings()
{
    MplWidget map;  // free aspect: the limits stay as set
    map.resize(800, 500);
    drawProjectPositions(&map, {X0, X0 + 500, X0 + 120}, {Y0, Y0 + 40, Y0 - 60}, "Black", 2.5);
    const auto [x0, x1] = map.axes->get_xlim();
    const auto [y0, y1] = map.axes->get_ylim();
    // The margin is taken from the smallest and largest value of each axis, whatever the order of
    // the soundings: y runs from Y0 - 60 to Y0 + 40, so the limits are Y0 - 1060 and Y0 + 1040.
    QCOMPARE(x0, X0 - 1000);
    QCOMPARE(x1, X0 + 1500);
    QCOMPARE(x1 - x0, 2500.0);
    QCOMPARE(y0, Y0 - 1060);
    QCOMPARE(y1, Y0 + 1040);
    const auto lines = map.axes->lines();
    QCOMPARE(lines.size(), std::size_t(1));
    QCOMPARE(lines[0]->label(), QStringLiteral("ProjectPositions"));
    QCOMPARE(lines[0]->zorder(), 2.0);
    QCOMPARE(lines[0]->linestyle(), mpl::LineStyle::None);
    QCOMPARE(lines[0]->marker().kind, mpl::Marker::Kind::Circle);
    QCOMPARE(lines[0]->markersize(), 2.5);
    QCOMPARE(lines[0]->color(), QColor(Qt::black));
    // The axes fill the whole figure, with no room kept for ticks or titles.
    const mpl::SubplotParams m = map.fig->subplotpars();
    QCOMPARE(m.left, 0.0);
    QCOMPARE(m.bottom, 0.0);
    QCOMPARE(m.right, 1.0);
    QCOMPARE(m.top, 1.0);
}

// ---------------------------------------------------------------- line markers

void TestMap::startMarkerPointsAlongTheLine_data()
{
    // Offsets in metres from X0 and Y0, one entry per sounding; dx and dy must have the same
    // length.
    QTest::addColumn<std::vector<double>>("dx");
    QTest::addColumn<std::vector<double>>("dy");
    QTest::addColumn<double>("direction");  // degrees, counter-clockwise from east
    QTest::newRow("one sounding: east") << std::vector<double>{0} << std::vector<double>{0} << 0.0;
    // The direction comes from the first two soundings alone. When they coincide it is 0, and the
    // third one at (50, 9) is not consulted.
    QTest::newRow("first two at one place: east") << std::vector<double>{0, 0, 50} << std::vector<double>{0, 0, 9} << 0.0;
    QTest::newRow("towards the north") << std::vector<double>{0, 0} << std::vector<double>{0, 80} << 90.0;
    // Both steps are -60, which gives -135 degrees. The third sounding lies in a clearly different
    // direction and would change the result if it were taken into account.
    QTest::newRow("towards the south-west") << std::vector<double>{0, -60, -90} << std::vector<double>{0, -60, -200}
                                            << -135.0;
}

void TestMap::startMarkerPointsAlongTheLine()
{
    QFETCH(std::vector<double>, dx);
    QFETCH(std::vector<double>, dy);
    QFETCH(double, direction);
    std::vector<double> x, y;
    for (std::size_t i = 0; i < dx.size(); ++i) {
        x.push_back(X0 + dx[i]);
        y.push_back(Y0 + dy[i]);
    }
    const LineModelsClass line = lineOf(x, y);
    // QCOMPARE allows doubles a relative difference, so the rows that expect 0 demand exactly 0.
    QCOMPARE(startAngle(line), direction);

    auto map = makeMap();
    LineMarkers m;
    drawLineMarkers(map->axes, line, "C3", 3, "SectionTopPositions", "StartLineMarker1", m);
    QVERIFY(m.dots && m.start);
    // The start marker is a collection with a single point, placed on the first sounding.
    QCOMPARE(m.start->size(), 1);
    QCOMPARE(m.start->offset(0), QPointF(x[0], y[0]));
    // One vertex of the triangle (y up) lies in the line's direction.
    const QPainterPath path = mpl::detail::markerPath(plottableOf(m.start)->look.marker);
    const QPolygonF outline = path.toFillPolygon();
    bool found = false;
    for (const QPointF& p : outline) {
        const double a = std::atan2(p.y(), p.x()) * 180.0 / Pi;
        // The remainder brings the difference into -180 to 180 degrees, so that angles on both
        // sides of the seam still match: -179.8 against 180 differs by -359.8, which becomes 0.2.
        // An equilateral triangle turned the wrong way round has its nearest vertex 60 degrees off
        // and does not pass.
        found = found || std::abs(std::remainder(a - direction, 360.0)) < 0.5;
    }
    QVERIFY2(found, "no vertex of the start marker points along the line");
}

void TestMap::startMarkerDrawnTowardsTheSecondSounding()
{
    // Drawn on screen: a triangle pointing south-west reaches twice as far
    // towards the lower left as towards the upper right.
    MplWidget map;
    // A square widget with square limits gives both axes the same scale, so south-west on the map
    // is exactly the diagonal on screen.
    map.resize(600, 600);
    map.axes->set_xlim(X0 - 100, X0 + 100);
    map.axes->set_ylim(Y0 - 100, Y0 + 100);
    LineMarkers m;
    // Size 40 gives an area of 40 x 12 + 15 = 495 square points, a side of about 22 points, large
    // enough to measure in pixels.
    drawLineMarkers(map.axes, lineOf({X0, X0 - 10}, {Y0, Y0 - 10}), "C3", 40, "SectionTopPositions",
                    "StartLineMarker1", m);
    // The dots and their connecting line start at the same place and run south-west too, so they
    // would add to the reach being measured.
    m.dots->remove();
    // Rendered at the widget's own size, so that the positions from coordToPixel below match the
    // pixels of this picture.
    const QImage img = map.fig->renderImage(QSize(600, 600)).convertToFormat(QImage::Format_RGB32);
    const double cx = map.axes->xaxis()->coordToPixel(X0);
    const double cy = map.axes->yaxis()->coordToPixel(Y0);
    const QPointF d(-std::sqrt(0.5), std::sqrt(0.5));  // south-west in pixels (y down)
    double towards = 0, away = 0;
    int painted = 0;
    // Only the marker's neighbourhood: the axes' frame lies far outside.
    for (int py = int(cy) - 80; py <= int(cy) + 80; ++py)
        for (int px = int(cx) - 80; px <= int(cx) + 80; ++px)
            if (qGray(img.pixel(px, py)) < 200) {
                // Signed distance from the marker's centre along the unit vector d. A dark pixel
                // 10 to the left and 10 below gives 7.07 + 7.07 = 14.1 towards the south-west; one
                // on the other side gives a negative value and counts as away.
                const double proj = (px - cx) * d.x() + (py - cy) * d.y();
                towards = std::max(towards, proj);
                away = std::max(away, -proj);
                ++painted;
            }
    // A handful of stray dark pixels must not decide the comparison that follows.
    QVERIFY(painted > 100);
    // The ideal ratio is 2, but the black edge adds about the same width on both sides and lowers
    // it: 20 and 10 pixels with 2 more each give 22 / 12 = 1.83. The limit of 1.6 leaves room for
    // that.
    QVERIFY2(towards > 1.6 * away, qPrintable(QStringLiteral("%1 px towards, %2 px away").arg(towards).arg(away)));
}

void TestMap::startMarkerAreaFollowsTheMarkerSize_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("area");  // square points: size x 12 + 15, the values the map is drawn with
    QTest::newRow("default 3") << 3.0 << 51.0;
    QTest::newRow("Moska 8") << 8.0 << 111.0;
    QTest::newRow("Tiroa 2.5") << 2.5 << 45.0;
}

void TestMap::startMarkerAreaFollowsTheMarkerSize()
{
    QFETCH(double, size);
    QFETCH(double, area);
    auto map = makeMap();
    LineMarkers m;
    drawLineMarkers(map->axes, lineOf({X0, X0 + 5}, {Y0, Y0}), "C1", size, "SectionBottomPositions",
                    "StartLineMarker2", m);
    const mpl::detail::MarkerLook& look = plottableOf(m.start)->look;
    // The look holds the side in pixels. Dividing by the pixels per point gives points again,
    // whatever the screen's resolution: an area of 51 means a side of about 7.14 points.
    const double sidePt = look.sizePx / map->axes->pointsToPixels(1.0);
    QVERIFY(std::abs(sidePt * sidePt - area) < 1e-9);
    QCOMPARE(look.face, mpl::color("C1"));
    QCOMPARE(look.edge, QColor(Qt::black));
    // Above the dots at 2, so the dot on the first sounding does not cover the triangle.
    QCOMPARE(m.start->zorder(), 5.0);
    QCOMPARE(m.start->label(), QStringLiteral("StartLineMarker2"));
    // The dots take the marker size as it is; the formula with 12 and 15 applies to the start
    // marker alone.
    QCOMPARE(m.dots->markersize(), size);
    QCOMPARE(m.dots->linewidth(), 1.0);
    QCOMPARE(m.dots->linestyle(), mpl::LineStyle::Solid);
    QCOMPARE(m.dots->color(), mpl::color("C1"));
    QCOMPARE(m.dots->zorder(), 2.0);
}

void TestMap::bothSectionsOnOneLineShowOnlySection1()
{
    auto map = mapWithSoundings();
    // The two lines are the first and the last two soundings of mapWithSoundings(), so the markers
    // fall on points already drawn.
    const std::vector<LineModelsClass> lines{lineOf({X0, X0 + 300}, {Y0, Y0 + 100}),
                                             lineOf({X0 + 500, X0 + 200}, {Y0 - 50, Y0 + 400})};
    LineMarkers sec1, sec2;
    lineDotsToMap(map.get(), lines, 0, 1, "C3", "C1", 3, sec1, sec2);
    QCOMPARE(labels(map->axes), (std::vector<QString>{"ProjectPositions", "SectionTopPositions", "StartLineMarker1",
                                                      "SectionBottomPositions", "StartLineMarker2"}));
    QCOMPARE(sec2.dots->get_xdata(), lines[1].utmX);

    // The same index twice. The four earlier markers come off, section 1 is drawn again and
    // section 2 is left out, so five labels become three. The pointers of section 2 must be null
    // afterwards, or the next call would try to remove artists that are gone.
    lineDotsToMap(map.get(), lines, 0, 0, "C3", "C1", 3, sec1, sec2);
    QCOMPARE(labels(map->axes),
             (std::vector<QString>{"ProjectPositions", "SectionTopPositions", "StartLineMarker1"}));
    QVERIFY(!sec2.dots && !sec2.start);
    QCOMPARE(sec1.dots->color(), mpl::color("C3"));

    // Section 2 on another line again: its markers are back, section 1's
    // are drawn afresh (no doubles).
    lineDotsToMap(map.get(), lines, 1, 0, "C3", "C1", 3, sec1, sec2);
    QCOMPARE(labels(map->axes), (std::vector<QString>{"ProjectPositions", "SectionTopPositions", "StartLineMarker1",
                                                      "SectionBottomPositions", "StartLineMarker2"}));
    QCOMPARE(sec1.dots->get_xdata(), lines[1].utmX);
    QCOMPARE(sec2.dots->get_xdata(), lines[0].utmX);
}

void TestMap::markersOfAClearedMapAreNotTakenOffTwice()
{
    auto map = mapWithSoundings();
    const std::vector<LineModelsClass> lines{lineOf({X0, X0 + 300}, {Y0, Y0 + 100})};
    LineMarkers sec1, sec2;
    lineDotsToMap(map.get(), lines, 0, 0, "C3", "C1", 3, sec1, sec2);
    map->axes->clear();  // the next project's opening clears the map
    drawProjectPositions(map.get(), lines[0].utmX, lines[0].utmY, "Black", 3);
    // sec1 was filled before clear(), so this call starts with markers the axes no longer have. It
    // must neither remove them again nor skip drawing new ones.
    lineDotsToMap(map.get(), lines, 0, 0, "C3", "C1", 3, sec1, sec2);
    QCOMPARE(labels(map->axes), (std::vector<QString>{"ProjectPositions", "SectionTopPositions", "StartLineMarker1"}));
}

void TestMap::lineWithoutSoundingsFails()
{
    auto map = mapWithSoundings();
    const std::vector<LineModelsClass> lines{lineOf({}, {}), lineOf({X0}, {Y0})};
    LineMarkers sec1, sec2;
    QVERIFY_THROWS_EXCEPTION(LumoraError, lineDotsToMap(map.get(), lines, 0, 1, "C3", "C1", 3, sec1, sec2));
    QVERIFY_THROWS_EXCEPTION(LumoraError, lineDotsToMap(map.get(), lines, 1, 2, "C3", "C1", 3, sec1, sec2));
}

// ---------------------------------------------------------------- base map

void TestMap::baseMapLiesAtItsTileBounds()
{
    auto map = mapWithSoundings();
    // Read before the drawing: the picture consists of whole tiles and reaches beyond the view,
    // and adding it must not widen the limits.
    const auto xlim = map->axes->get_xlim();
    const auto ylim = map->axes->get_ylim();
    // 0.56 is roughly the cosine of 56 degrees (0.5592), the true metres in one Web Mercator metre
    // at this latitude. The callback collects failure messages, so an empty list means success.
    addBaseMap(map.get(), "Test.Tiles", 0.56, [this](const QString& t) { m_reports << t; });
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(map->axes->get_xlim(), xlim);
    QCOMPARE(map->axes->get_ylim(), ylim);

    const auto images = map->axes->images();
    QCOMPARE(images.size(), std::size_t(1));
    mpl::AxesImage* image = images.front();
    QCOMPARE(image->label(), QStringLiteral("BaseMap"));
    QCOMPARE(image->zorder(), 0.0);
    QCOMPARE(image->interpolation(), mpl::Interpolation::Bilinear);

    // The smaller and the larger limit are sorted out first, since an axis may run backwards while
    // the extent needs its minimum first.
    const tiles::MercatorExtent view{std::min(xlim.first, xlim.second), std::max(xlim.first, xlim.second),
                                     std::min(ylim.first, ylim.second), std::max(ylim.first, ylim.second)};
    const tiles::TilePlan plan = tiles::planTiles(tiles::findProvider("Test.Tiles"), view);
    const mpl::Extent e = image->get_extent();
    QCOMPARE(e, (mpl::Extent{plan.bounds.xmin, plan.bounds.xmax, plan.bounds.ymin, plan.bounds.ymax}));
    QVERIFY(e.left <= view.xmin && e.right >= view.xmax && e.bottom <= view.ymin && e.top >= view.ymax);
    // One tile is 256 pixels wide and high, so a block of 3 columns and 2 rows would give 768 x
    // 512.
    QCOMPARE(image->image().size(), QSize(256 * plan.block.columns(), 256 * plan.block.rows()));
    // The north-west tile at the top left of the picture.
    const QImage nw = TileServer::tileImage(plan.block.z, plan.block.x0, plan.block.y0)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image->image().copy(0, 0, 256, 256).convertToFormat(QImage::Format_ARGB32_Premultiplied), nw);
    // One request for each planned tile: nothing is fetched twice and nothing outside the plan.
    QCOMPARE(static_cast<int>(m_server->log().size()), static_cast<int>(plan.tiles.size()));
}

void TestMap::overlayProviderDrawnAboveTheMarkers()
{
    auto map = mapWithSoundings();
    addBaseMap(map.get(), "Test.Clouds", 0.56, [this](const QString& t) { m_reports << t; });
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(map->axes->images().size(), std::size_t(1));
    // Above the start markers at 5 and the scale bar at 6, whereas an ordinary base map lies at 0
    // beneath everything else.
    QCOMPARE(map->axes->images().front()->zorder(), 9.0);
}

void TestMap::failures_data()
{
    QTest::addColumn<QString>("provider");
    // Tells whether the base map drawn before survives. A name that does not resolve to a provider
    // leaves it in place; a known provider whose tiles cannot be had has already replaced it, so
    // nothing remains.
    QTest::addColumn<bool>("earlierKept");
    QTest::newRow("bare group") << "Test" << true;
    QTest::newRow("two dots") << "Test.Tiles.x" << true;
    QTest::newRow("unknown name") << "Test.Nowhere" << true;
    QTest::newRow("unknown group") << "Nowhere.Tiles" << true;
    // The lookup is case-sensitive: test.tiles is not taken for Test.Tiles.
    QTest::newRow("letter case differs") << "test.tiles" << true;
    QTest::newRow("tiles not found (404)") << "Test.Missing" << false;
    QTest::newRow("asks for an access key") << "Test.Keyed" << false;
}

void TestMap::failures()
{
    QFETCH(QString, provider);
    QFETCH(bool, earlierKept);
    auto map = mapWithSoundings();
    // A successful drawing first, so that there is an earlier base map to keep or lose.
    addBaseMap(map.get(), "Test.Tiles", 0.56, [this](const QString& t) { m_reports << t; });
    QVERIFY(m_reports.isEmpty());
    QCOMPARE(map->axes->images().size(), std::size_t(1));

    // From now on every tile not yet fetched answers 404.
    m_server->setDefaultAnswer(TileServer::Answer::NotFound);
    addBaseMap(map.get(), provider, 0.56, [this](const QString& t) { m_reports << t; });
    // One message per failed drawing, compared letter for letter; whoever changes the text must
    // change it here and in the window test too.
    QCOMPARE(m_reports, QStringList{"Error getting Base Map from provider \nCheck that your PC is cornected to the internet!"});
    QCOMPARE(map->axes->images().size(), std::size_t(earlierKept ? 1 : 0));
    QCOMPARE(scaleBars(map->axes).size(), std::size_t(1));
    // The soundings are still drawn.
    QVERIFY(byLabel(map->axes, "ProjectPositions"));
}

// One tile of the drawing answers with more than 16 MiB, or with a small
// file that unpacks to a picture of 5000 x 5000 pixels: asked for three
// times, then the one message, no base map, and the scale bar all the same.
void TestMap::tileTooLargeFailsTheDrawing_data()
{
    QTest::addColumn<bool>("bomb");
    QTest::addColumn<int>("which");  // tile of the plan: 0 first, 1 last
    QTest::newRow("answer of 48 MiB, first tile") << false << 0;
    QTest::newRow("answer of 48 MiB, last tile") << false << 1;
    QTest::newRow("5000 x 5000 picture, first tile") << true << 0;
    QTest::newRow("5000 x 5000 picture, last tile") << true << 1;
}

void TestMap::tileTooLargeFailsTheDrawing()
{
    QFETCH(bool, bomb);
    QFETCH(int, which);
    auto map = mapWithSoundings();
    const auto [x0, x1] = map->axes->get_xlim();
    const auto [y0, y1] = map->axes->get_ylim();
    // Planned before the drawing, from the same limits addBaseMap will see, because the bad answer
    // has to be in place before the tile is requested.
    const tiles::TilePlan plan = tiles::planTiles(
        tiles::findProvider("Test.Tiles"),
        {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)});
    // With a single tile, first and last would be the same one and the two rows would test nothing
    // different.
    QVERIFY(plan.tiles.size() > 1);
    // The server tells tiles apart by path, so scheme, host and port are cut off.
    const QString path = QUrl(which == 0 ? plan.tiles.front().url : plan.tiles.back().url).path();
    if (bomb) {
        m_server->setBody(path, TileServer::plainPng(5000, 5000));
    } else {
        m_server->setOversized(48LL * 1024 * 1024, false);
        m_server->setAnswers(path, {TileServer::Answer::Oversized});
    }
    addBaseMap(map.get(), "Test.Tiles", 0.56, [this](const QString& t) { m_reports << t; });
    QCOMPARE(m_reports, QStringList{"Error getting Base Map from provider \nCheck that your PC is cornected to the internet!"});
    QVERIFY(map->axes->images().empty());
    QCOMPARE(scaleBars(map->axes).size(), std::size_t(1));
    // Counts the requests for this one path; the other tiles of the plan do not enter into it.
    QCOMPARE(m_server->requestCount(path), 3);
}

void TestMap::exactlyOneScaleBarAfterManyDrawings()
{
    auto map = mapWithSoundings();
    // Two of the six names fail: the bare group "Test" leaves the map as it is, and "Test.Keyed"
    // removes the base map. That makes two messages, and the last drawing puts one base map back.
    for (const char* provider : {"Test.Tiles", "Test.Tiles", "Test", "Test.Other", "Test.Keyed", "Test.Tiles"})
        addBaseMap(map.get(), provider, 0.56, [this](const QString& t) { m_reports << t; });
    QCOMPARE(m_reports.size(), 2);
    const std::vector<ScaleBarItem*> bars = scaleBars(map->axes);
    QCOMPARE(bars.size(), std::size_t(1));
    ScaleBarItem* bar = bars.front();
    // Colour channels are stored as whole numbers, so 0.3 does not come back exactly. Below, rgb()
    // leaves the alpha out and compares just the white.
    QVERIFY(std::abs(bar->boxColor().alphaF() - 0.3) < 0.01);
    QCOMPARE(bar->boxColor().rgb(), QColor(Qt::white).rgb());
    QCOMPARE(bar->color(), mpl::color("C3"));
    QCOMPARE(bar->metresPerUnit(), 0.56);
    QCOMPARE(map->axes->images().size(), std::size_t(1));

    // Its artist sits at z-order 6 without a label; its value is a quarter
    // of the visible width in true metres, rounded down the bar's table.
    mpl::Artist* artist = nullptr;
    // The z-order belongs to the artist that wraps the bar, not to the bar itself, so the wrapper
    // is found by the item it holds.
    for (mpl::Artist* a : map->axes->artists())
        if (auto* item = qobject_cast<mpl::ItemArtist*>(a); item && item->item() == bar)
            artist = a;
    QVERIFY(artist);
    QCOMPARE(artist->zorder(), 6.0);
    QVERIFY(artist->label().isEmpty());
    const auto [x0, x1] = map->axes->get_xlim();
    // For a view 2500 units wide: 2500 x 0.56 = 1400 true metres, a quarter of which is 350, then
    // rounded down to an entry of the table.
    QCOMPARE(bar->value()->text(), tiles::scaleBarFor(x1 - x0, 0.56)->text());

    // Drawn in the lower-right corner of the map.
    map->fig->renderImage(QSize(800, 500));
    const QRectF area = map->axes->axisRect()->rect();
    QVERIFY(area.contains(bar->lastBox()));
    QVERIFY(bar->lastBox().left() > area.center().x());
    QVERIFY(bar->lastBox().top() > area.center().y());
}

void TestMap::refreshServedFromTheCache()
{
    auto map = mapWithSoundings();
    // The first drawing goes to the server, because the tile paths contain this function's name.
    // An empty callback is accepted; messages are then dropped.
    addBaseMap(map.get(), "Test.Tiles", 0.56, {});
    const int requests = m_server->log().size();
    QVERIFY(requests > 0);
    addBaseMap(map.get(), "Test.Tiles", 0.56, {});
    addBaseMap(map.get(), "Test.Other", 0.56, {});
    const int afterOther = m_server->log().size();
    // With 6 tiles in the view the log would read 6 after the first drawing, still 6 after the
    // repeat and 12 after the other provider, whose plan for the same view has the same size.
    QCOMPARE(afterOther, 2 * requests);  // only the other provider's tiles were fetched
    // Drawing another provider in between must not push the first one's tiles out of the cache.
    addBaseMap(map.get(), "Test.Tiles", 0.56, {});
    QCOMPARE(m_server->log().size(), afterOther);
    QCOMPARE(map->axes->images().size(), std::size_t(1));
}

// For looking at it: `test_map --show <seconds>` shows a generated
// project's map over tiles from a local server (tiles that show their z/x/y)
// for that long, for a screenshot.
static int showMap(int seconds)
{
    TileServer server;
    if (!server.start())
        return 1;
    QTemporaryDir dir;
    if (!useTileCatalogue(dir.filePath("catalogue.json"),
                          QJsonObject{{"Test", QJsonObject{{"Tiles", QJsonObject{{"url", server.baseUrl() + "/{z}/{x}/{y}.png"},
                                                                                {"max_zoom", 19}}}}}}))
        return 1;

    // Three survey lines around 10 E, 56 N: west to east, towards the
    // south-west, and south to north.
    std::vector<LineModelsClass> lines(3);
    for (int i = 0; i < 12; ++i) {
        lines[0].utmX.push_back(X0 + 250.0 * i);
        lines[0].utmY.push_back(Y0 + 15.0 * std::sin(i));
        lines[1].utmX.push_back(X0 + 2600.0 - 180.0 * i);
        lines[1].utmY.push_back(Y0 + 1500.0 - 170.0 * i);
        lines[2].utmX.push_back(X0 + 3200.0 + 10.0 * std::cos(i));
        lines[2].utmY.push_back(Y0 - 600.0 + 230.0 * i);
    }
    std::vector<double> x, y;
    for (const auto& l : lines) {
        x.insert(x.end(), l.utmX.begin(), l.utmX.end());
        y.insert(y.end(), l.utmY.begin(), l.utmY.end());
    }
    const double factor = std::cos(56.0 * Pi / 180.0);

    MplWidget map;
    map.resize(1200, 800);
    map.axes->set_aspect("equal");
    map.addVerticalToolbar();
    map.show();
    // Lets the window take its real size before the limits, and from them the tiles, are worked
    // out.
    QTest::qWait(200);
    drawProjectPositions(&map, x, y, "Black", 2.5);
    LineMarkers sec1, sec2;
    lineDotsToMap(&map, lines, 0, 1, "C3", "C1", 2.5, sec1, sec2);
    addBaseMap(&map, "Test.Tiles", factor, [](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); });
    if (map.toolbar)
        map.toolbar->update();
    std::printf("tiles fetched: %d, scale bar: %s\n", static_cast<int>(server.log().size()),
                qPrintable(scaleBars(map.axes).front()->value()->text()));
    // Standard output may be buffered when it goes to a file or pipe; flushing makes the line
    // readable while the window is still open.
    std::fflush(stdout);
    QTest::qWait(seconds * 1000);
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Needs the seconds after --show; text that is not a number counts as 0 and closes the window
    // at once. Other arguments go on to Qt Test, whose return value is the number of failed tests.
    if (argc > 2 && qstrcmp(argv[1], "--show") == 0)
        return showMap(QByteArray(argv[2]).toInt());
    TestMap test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_map.moc"
