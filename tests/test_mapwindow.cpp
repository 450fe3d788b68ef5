// The main window's map operations on a built window: what Map_initial puts
// on the map and in which order, the base-map failure message, the line
// markers after a line change, and GetAngle.

#include "Lumora_Main.h"

#include "MapView.h"
#include "MplWidget.h"
#include "Resources.h"
#include "ScaleBarItem.h"
#include "TileServer.h"
#include "Tiles.h"
#include "WindowTestMain.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Drives the built main window as opening a project would and checks what reaches its map. Each
// test starts with a tile server and a catalogue of its own, fills a window with a project of two
// lines, then calls Map_initial, which the later steps build on: changing the provider or the
// lines works on the map it drew. Message boxes would block the test, so a timer running alongside
// notes and closes them. The state is read from the axes' artists and from the window's marker
// pointers, which have to agree.
constexpr double X0 = 1113194.9;  // 10 E
constexpr double Y0 = 7558415.7;  // 56 N

// A copy of what a box showed, since the box itself may be gone by the time the test looks.
struct ShownBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers every message box with OK and notes what it showed.
class BoxWatcher : public QObject {
public:
    BoxWatcher()
    {
        // A modal box runs its own event loop, in which this timer still fires, so the call that
        // opened the box returns without a user. The watcher must exist before that call.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Noted before accept(), after which the code that opened the box may destroy it.
                shown.push_back({box->windowTitle(), box->text(), box->icon()});
                box->accept();
            }
        });
        // Looks for a box every 20 ms, so a test waits hardly longer than that for each one.
        m_timer.start(20);
    }
    std::vector<ShownBox> shown;

private:
    QTimer m_timer;
};

LineModelsClass lineOf(std::vector<double> x, std::vector<double> y)
{
    LineModelsClass line;
    line.utmX = std::move(x);
    line.utmY = std::move(y);
    return line;
}

// Artists without a label are kept as empty strings, so the scale bar appears in the compared
// list.
std::vector<QString> labels(mpl::Axes* ax)
{
    std::vector<QString> out;
    for (mpl::Artist* a : ax->artists())
        out.push_back(a->label());
    return out;
}

// A window with an opened project of two lines, as the opening leaves it
// just before it calls Map_initial.
std::unique_ptr<MyApp> makeWindowWithProject(const QStringList& providers)
{
    auto w = std::make_unique<MyApp>();
    w->resize(1200, 800);
    w->show();
    // Emptied first, so that index 0 is the first provider the test passes in.
    w->comboBox_Map->clear();
    w->comboBox_Map->addItems(providers);
    w->Proj = std::make_unique<ProjectClass>();
    w->Proj->Lines.push_back(lineOf({X0, X0 + 200, X0 + 400}, {Y0, Y0 + 10, Y0 + 5}));
    w->Proj->Lines.push_back(lineOf({X0 + 600, X0 + 450}, {Y0 + 300, Y0 + 150}));
    w->Proj->ScaleBarFactor = std::cos(56.0 * M_PI / 180.0);
    w->Proj->MarkerSize = 2.5;
    w->Proj->MarkerSizeSec = 2.5;
    // The project's own coordinates are those of its lines, one after the other: three soundings
    // and then two.
    for (const LineModelsClass& l : w->Proj->Lines) {
        w->Proj->utmX.insert(w->Proj->utmX.end(), l.utmX.begin(), l.utmX.end());
        w->Proj->utmY.insert(w->Proj->utmY.end(), l.utmY.begin(), l.utmY.end());
        // The count is taken before the item is added, so the lines are named 101 and 102.
        const QString item = QString::number(w->Line_comboBox1->count() + 101);
        w->Line_comboBox1->addItem(item);
        w->Line_comboBox2->addItem(item);
    }
    // Possible only once the boxes are filled. Section 1 starts on the first line and section 2 on
    // the second, so both sets of markers are drawn.
    w->Line_comboBox1->setCurrentIndex(0);
    w->Line_comboBox2->setCurrentIndex(1);
    return w;
}

}  // namespace

class TestMapWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mapInitialDrawsEverythingInOrder();
    void failedBaseMapShowsTheInfomationMessage_data();
    void failedBaseMapShowsTheInfomationMessage();
    void lineChangeReplacesTheMarkers();
    void getAngle();

private:
    // A window with an opened project of two lines, as the opening leaves it
    // just before it calls Map_initial.
    std::unique_ptr<MyApp> windowWithProject(const QStringList& providers);

    // Exists from init() to cleanup(), that is, for one test function or one data row.
    TileServer* m_server = nullptr;
    QTemporaryDir m_dir;
};

// The server must be running before its address goes into the catalogue. The function's name in
// the path keeps tiles cached by another test from answering here.
void TestMapWindow::init()
{
    m_server = new TileServer(this);
    QVERIFY(m_server->start());
    const QString base = m_server->baseUrl() + "/" + QTest::currentTestFunction();
    const QJsonObject test{
        {"Tiles", QJsonObject{{"url", base + "/{z}/{x}/{y}.png"}, {"max_zoom", 19}}},
        {"Missing", QJsonObject{{"url", base + "/missing/{z}/{x}/{y}.png"}}},
    };
    QVERIFY(useTileCatalogue(m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())),
                             QJsonObject{{"Test", test}}));
}

// Runs after failed tests too, and takes away the variable so that this catalogue does not reach
// the next test.
void TestMapWindow::cleanup()
{
    delete m_server;
    m_server = nullptr;
    qunsetenv(lumora::tiles::CatalogueVariable);
}

std::unique_ptr<MyApp> TestMapWindow::windowWithProject(const QStringList& providers)
{
    return makeWindowWithProject(providers);
}

void TestMapWindow::mapInitialDrawsEverythingInOrder()
{
    BoxWatcher boxes;
    auto w = windowWithProject({"Test.Tiles"});
    w->Map_initial();
    QVERIFY(boxes.shown.empty());
    mpl::Axes* ax = w->Map_PlotWiget->axes;
    // The soundings come first because they set the limits that decide which tiles are needed. The
    // base map is therefore added late, and the empty label at the end is the scale bar.
    QCOMPARE(labels(ax), (std::vector<QString>{"ProjectPositions", "SectionTopPositions", "StartLineMarker1",
                                               "SectionBottomPositions", "StartLineMarker2", "BaseMap", ""}));
    QCOMPARE(lumora::mapview::scaleBars(ax).size(), std::size_t(1));
    QVERIFY(w->sec1Dots && w->LineDot1_1 && w->sec2Dots && w->LineDot1_2);
    QCOMPARE(w->sec1Dots->get_xdata(), w->Proj->Lines[0].utmX);
    QCOMPARE(w->sec2Dots->get_xdata(), w->Proj->Lines[1].utmX);

    // The base map covers the view as the first drawing left it (the equal
    // scales change one range about its centre: the other keeps the 1000 m
    // margins, and the soundings stay in view), and the view did not move.
    const auto [x0, x1] = ax->get_xlim();
    const auto [y0, y1] = ax->get_ylim();
    // The soundings span 600 m by 300 m, so with the margins x runs from X0 - 1000 to X0 + 1600
    // and y from Y0 - 1000 to Y0 + 1300. Which of the two survives the equal scales depends on the
    // window's shape, so either will do.
    const bool xKept = std::abs(x0 - (X0 - 1000)) < 1e-6 && std::abs(x1 - (X0 + 1600)) < 1e-6;
    const bool yKept = std::abs(y0 - (Y0 - 1000)) < 1e-6 && std::abs(y1 - (Y0 + 1300)) < 1e-6;
    QVERIFY(xKept || yKept);
    QVERIFY(x0 < X0 && x1 > X0 + 600 && y0 < Y0 && y1 > Y0 + 300);
    const mpl::Extent e = ax->images().front()->get_extent();
    QVERIFY(e.left <= x0 && e.right >= x1 && e.bottom <= y0 && e.top >= y1);
    // Drawing the map leaves no entry in the toolbar's history of views.
    QCOMPARE(w->Map_PlotWiget->toolbar->historySize(), 0);
}

void TestMapWindow::failedBaseMapShowsTheInfomationMessage_data()
{
    QTest::addColumn<QString>("provider");
    // Number of base maps left after the failure: an unresolved name keeps the earlier one, while
    // failing tiles cost it.
    QTest::addColumn<int>("imagesAfter");
    QTest::newRow("tiles answer 404: base map gone") << "Test.Missing" << 0;
    QTest::newRow("bare group: base map kept") << "Test" << 1;
    QTest::newRow("provider not in the catalogue: base map kept") << "Test.Nowhere" << 1;
}

void TestMapWindow::failedBaseMapShowsTheInfomationMessage()
{
    QFETCH(QString, provider);
    QFETCH(int, imagesAfter);
    BoxWatcher boxes;
    auto w = windowWithProject({"Test.Tiles", provider});
    w->Map_initial();
    QVERIFY(boxes.shown.empty());
    // Set after Map_initial, so the first base map loads normally and there is something to keep
    // or lose.
    m_server->setDefaultAnswer(TileServer::Answer::NotFound);

    // Entry 1 is the failing provider; addBaseMap reads the choice from the combo box.
    w->comboBox_Map->setCurrentIndex(1);
    w->addBaseMap();
    // addBaseMap returns only when its box has been closed, so the watcher's list is complete at
    // this point.
    QCOMPARE(boxes.shown.size(), std::size_t(1));
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Infomation"));
    QCOMPARE(boxes.shown[0].text,
             QStringLiteral("Error getting Base Map from provider \nCheck that your PC is cornected to the internet!"));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Information);
    mpl::Axes* ax = w->Map_PlotWiget->axes;
    QCOMPARE(static_cast<int>(ax->images().size()), imagesAfter);
    QCOMPARE(lumora::mapview::scaleBars(ax).size(), std::size_t(1));

    // Refreshing again: one more message, still one scale bar.
    w->addBaseMap();
    // A repeated failure is shown again, not kept quiet because the user has already seen it.
    QCOMPARE(boxes.shown.size(), std::size_t(2));
    QCOMPARE(lumora::mapview::scaleBars(ax).size(), std::size_t(1));
}

void TestMapWindow::lineChangeReplacesTheMarkers()
{
    auto w = windowWithProject({"Test.Tiles"});
    w->Map_initial();
    mpl::Axes* ax = w->Map_PlotWiget->axes;
    // Seven artists: the soundings, two for each section, the base map and the scale bar.
    const int before = static_cast<int>(ax->artists().size());

    w->Line_comboBox2->setCurrentIndex(0);  // both sections on the first line
    w->LineDotsToMap();
    QVERIFY(!w->sec2Dots && !w->LineDot1_2);
    // Section 2 loses its dots and its start marker, so 7 becomes 5; section 1 is replaced one for
    // one.
    QCOMPARE(static_cast<int>(ax->artists().size()), before - 2);
    int starts = 0;
    for (mpl::Artist* a : ax->artists())
        starts += a->label().startsWith("StartLineMarker") ? 1 : 0;
    QCOMPARE(starts, 1);

    // The sections have now swapped lines: section 1 is on the second, section 2 on the first. The
    // count is back at 7, which shows that the old markers came off.
    w->Line_comboBox1->setCurrentIndex(1);
    w->LineDotsToMap();
    QCOMPARE(static_cast<int>(ax->artists().size()), before);
    QCOMPARE(w->sec1Dots->get_xdata(), w->Proj->Lines[1].utmX);
    QCOMPARE(w->sec2Dots->get_xdata(), w->Proj->Lines[0].utmX);
    // The start marker has moved to the first sounding of the second line.
    QCOMPARE(w->LineDot1_1->offset(0), QPointF(X0 + 600, Y0 + 300));
}

void TestMapWindow::getAngle()
{
    MyApp w;
    // Two equal points have no direction; the result is defined as 0.
    QCOMPARE(w.GetAngle({5.0, 7.0}, {5.0, 7.0}), 0.0);
    const double sw = w.GetAngle({X0, Y0}, {X0 - 30, Y0 - 80});
    QVERIFY(sw > -180.0 && sw < -90.0);
    // A plain arc tangent of 80 / 30 gives 69.444 degrees and has lost the quadrant; taking off
    // 180 puts it in the south-west, where both differences are negative.
    QVERIFY(std::abs(sw - (-180.0 + std::atan(80.0 / 30.0) * 180.0 / M_PI)) < 1e-9);  // -110.556
    QCOMPARE(w.GetAngle({0.0, 0.0}, {0.0, 2.0}), 90.0);
}

// For looking at it: `test_mapwindow --show <seconds>` shows the main window
// with a generated project's map over tiles from a local server.
static int showWindow(int seconds)
{
    TileServer server;
    QTemporaryDir dir;
    if (!server.start() || !dir.isValid())
        return 1;
    if (!useTileCatalogue(dir.filePath("catalogue.json"),
                          QJsonObject{{"Test", QJsonObject{{"Tiles", QJsonObject{{"url", server.baseUrl() + "/{z}/{x}/{y}.png"},
                                                                                {"max_zoom", 19}}}}}}))
        return 1;
    auto w = makeWindowWithProject({"Test.Tiles"});
    w->showMaximized();
    // Lets the maximized window settle, as Map_initial works out the view and the tiles from the
    // map's size.
    QTest::qWait(300);
    w->Map_initial();
    QTest::qWait(seconds * 1000);
    return 0;
}

int main(int argc, char** argv)
{
    // The callback serves --show: args[2] is the number of seconds that follows it.
    return lumora::testing::runWindowTest<TestMapWindow>(
        argc, argv, [](int, char** args) { return showWindow(QByteArray(args[2]).toInt()); });
}

#include "test_mapwindow.moc"
