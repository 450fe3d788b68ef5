// The main road on a project of survey size: 40 lines of 1,500 soundings
// with 30 layers each, opened in the real main window and driven as a user
// drives it (the "Open Project" button, the folder dialog, the arrows, the
// line selectors, the right-click menus and their dialogs, "Refresh Base
// Map").  After every step the window is checked: the selected line, what
// each section shows, the flips and overlays, the map's markers, base map
// and scale bar, and that no message box came up.  The base map comes from
// a tile server on 127.0.0.1.

#include "Lumora_Main.h"

#include "MapView.h"
#include "ModalDriver.h"
#include "MplWidget.h"
#include "ProjectGenerator.h"
#include "Resources.h"
#include "SectionProbes.h"
#include "TileServer.h"
#include "Tiles.h"
#include "WindowTestMain.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using lumora::testing::ModalDriver;
using lumora::testing::doiLines;
using lumora::testing::drawnAsBars;
using lumora::testing::drawnInterpolated;
using lumora::testing::hasMisfitAxes;
using lumora::testing::click;
using lumora::testing::rightClick;

// A check of the whole window that ends the test function at its first
// failure (a failed check inside a helper only leaves the helper).
#define CHECK_WINDOW(step)                  \
    do {                                    \
        checkWindow(step);                  \
        if (QTest::currentTestFailed())     \
            return;                         \
    } while (false)

namespace {

constexpr int kLines = 40;
constexpr int kSoundings = 1500;
constexpr int kLayers = 30;

// The seven entries of a section menu, in their order.
const QStringList kSectionEntries = {
    QStringLiteral("Undock/Re-dock"),
    QStringLiteral("Interpolated/Bars - Toggle"),
    QStringLiteral("Model Bar Width..."),
    QStringLiteral("Flip X-axsis"),
    QStringLiteral("Depth/Elevation - Toggle"),
    QStringLiteral("DOI Line On/Off - Toggle"),
    QStringLiteral("Data Misfit On/Off - Toggle"),
};

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says so for every menu and window it shows.
void quietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (msg.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

}  // namespace

class TestLargeProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openTheProject();
    void arrowsStepAndWrap();
    void sectionMenus();
    void colourScaleMenu();
    void refreshBaseMap();

private:
    // The state of one section as the window's records say it should be.
    void checkSection(int section);
    // Everything after a step: both sections, the map, no message box.
    void checkWindow(const char* step);
    void sectionMenu(int section, const QString& entry);

    MplWidget* plot(int section) const { return section == 1 ? m_w->PlotWidget1 : m_w->PlotWidget2; }
    QComboBox* selector(int section) const { return section == 1 ? m_w->Line_comboBox1 : m_w->Line_comboBox2; }

    QTemporaryDir m_dir;  // the tile catalogue and the project
    QString m_project;
    std::unique_ptr<TileServer> m_tiles;
    std::unique_ptr<ModalDriver> m_driver;
    std::unique_ptr<MyApp> m_w;
    QElapsedTimer m_clock;
};

void TestLargeProject::initTestCase()
{
    // Installed here, in front of the test library's own handler.
    g_previousHandler = qInstallMessageHandler(quietHandler);
    m_clock.start();
    QVERIFY(m_dir.isValid());
    m_tiles = std::make_unique<TileServer>();
    QVERIFY(m_tiles->start());
    const QJsonObject catalogue{
        {"OpenStreetMap",
         QJsonObject{{"Mapnik", QJsonObject{{"url", m_tiles->baseUrl() + "/{z}/{x}/{y}.png"}, {"max_zoom", 19}}}}},
    };
    QVERIFY(useTileCatalogue(m_dir.filePath("catalogue.json"), catalogue));

    lumora::testing::GeneratedProject large;
    large.lines = kLines;
    large.soundingsPerLine = kSoundings;
    large.layers = kLayers;
    large.instrumentType = QStringLiteral("Tiroa");
    m_project = m_dir.filePath("Large_Survey");
    QVERIFY(lumora::testing::writeGeneratedProject(m_project, large));
    qInfo("project written: %lld ms", qint64(m_clock.elapsed()));

    m_driver = std::make_unique<ModalDriver>();
    m_driver->okAllMessages();  // recorded; every step checks that none came
    m_w = std::make_unique<MyApp>();
    m_w->resize(1600, 1000);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
}

void TestLargeProject::cleanupTestCase()
{
    m_w.reset();
    QVERIFY2(m_driver->unanswered().isEmpty(), qPrintable(m_driver->unanswered().join(", ")));
    QCOMPARE(m_driver->pending(), 0);
    m_driver.reset();
    qInfo("whole road: %lld ms", qint64(m_clock.elapsed()));
    qInstallMessageHandler(g_previousHandler);
}

void TestLargeProject::checkSection(int section)
{
    MplWidget* p = plot(section);
    const int index = selector(section)->currentIndex();
    QVERIFY(index >= 0 && index < kLines);
    const LineModelsClass& line = m_w->Proj->Lines[std::size_t(index)];
    QCOMPARE(int(line.profile_coor.size()), kSoundings);

    const bool interpolated = section == 1 ? m_w->RC.Interp_sec1 : m_w->RC.Interp_sec2;
    QVERIFY2(interpolated ? drawnInterpolated(p) : drawnAsBars(p), interpolated ? "image expected" : "bars expected");

    const bool flipped = section == 1 ? m_w->RC.XaxisFlip_sec1 : m_w->RC.XaxisFlip_sec2;
    QCOMPARE(p->axes->xaxis_inverted(), flipped);
    // The section spans its line's profile.
    auto [x0, x1] = p->axes->get_xlim();
    if (flipped)
        std::swap(x0, x1);
    QVERIFY(x0 <= line.profile_coor.front() && x1 >= line.profile_coor.back());

    QCOMPARE(doiLines(p), m_w->RC.DOI_Line ? 1 : 0);
    QCOMPARE(hasMisfitAxes(p), m_w->RC.DatFit_Line);
}

void TestLargeProject::checkWindow(const char* step)
{
    QVERIFY2(m_driver->boxes().isEmpty(), qPrintable(QString::fromLatin1(step) + ": " + m_driver->boxTexts().join("|")));
    checkSection(1);
    if (QTest::currentTestFailed())
        return;
    checkSection(2);
    if (QTest::currentTestFailed())
        return;

    // The map: the selected lines' markers (both on one line: only
    // section 1's), the base map and one scale bar.
    const int i1 = m_w->Line_comboBox1->currentIndex();
    const int i2 = m_w->Line_comboBox2->currentIndex();
    QVERIFY(m_w->sec1Dots);
    QCOMPARE(m_w->sec1Dots->get_xdata(), m_w->Proj->Lines[std::size_t(i1)].utmX);
    QCOMPARE(bool(m_w->sec2Dots), i1 != i2);
    if (i1 != i2)
        QCOMPARE(m_w->sec2Dots->get_xdata(), m_w->Proj->Lines[std::size_t(i2)].utmX);
    mpl::Axes* map = m_w->Map_PlotWiget->axes;
    QCOMPARE(map->images().size(), std::size_t(1));
    QCOMPARE(lumora::mapview::scaleBars(map).size(), std::size_t(1));
}

void TestLargeProject::sectionMenu(int section, const QString& entry)
{
    m_driver->pickMenuEntry({entry});
    rightClick(plot(section));
}

void TestLargeProject::openTheProject()
{
    QElapsedTimer t;
    t.start();
    m_driver->chooseFolder(m_project);
    click(m_w->OpenProj_pushButton);
    qInfo("open: %lld ms", qint64(t.elapsed()));

    QCOMPARE(m_driver->dialogCaptions(), QStringList{"Select Project Folder"});
    QCOMPARE(m_w->Proj->Lines.size(), std::size_t(kLines));
    QCOMPARE(m_w->Proj->utmX.size(), std::size_t(kLines * kSoundings));
    QCOMPARE(m_w->Project_listWidget->item(0)->text(), QStringLiteral("Large Survey"));
    QCOMPARE(m_w->Line_comboBox1->count(), kLines);
    QCOMPARE(m_w->Line_comboBox2->count(), kLines);
    QCOMPARE(m_w->Line_comboBox1->currentIndex(), 0);
    QCOMPARE(m_w->Line_comboBox2->currentIndex(), 1);
    QVERIFY(m_w->RC.Interp_sec1 && m_w->RC.Interp_sec2);  // the Tiroa presets
    QCOMPARE(m_w->RC.BarWidth, 15);
    QVERIFY(!m_tiles->log().isEmpty());
    CHECK_WINDOW("open");
}

void TestLargeProject::arrowsStepAndWrap()
{
    struct Step {
        QAbstractButton* arrow;
        int section;
        int expected;
    };
    const int last = kLines - 1;
    // Each section jumps near an end with its selector, then steps over it
    // and back with both arrows.
    for (int section : {1, 2}) {
        QAbstractButton* right = section == 1 ? m_w->ArrowButtonRight1 : m_w->ArrowButtonRight2;
        QAbstractButton* left = section == 1 ? m_w->ArrowButtonLeft1 : m_w->ArrowButtonLeft2;
        selector(section)->setCurrentIndex(last - 1);
        CHECK_WINDOW("selector near the last line");
        for (const Step& s : {Step{right, section, last}, Step{right, section, 0}, Step{right, section, 1},
                              Step{left, section, 0}, Step{left, section, last}, Step{left, section, last - 1}}) {
            click(s.arrow);
            QCOMPARE(selector(s.section)->currentIndex(), s.expected);
            CHECK_WINDOW("arrow");
        }
    }
    // Both sections on the last line, then apart again over the wrap.
    m_w->Line_comboBox1->setCurrentIndex(last);
    m_w->Line_comboBox2->setCurrentIndex(last);
    CHECK_WINDOW("both on one line");
    click(m_w->ArrowButtonRight2);
    QCOMPARE(m_w->Line_comboBox2->currentIndex(), 0);
    CHECK_WINDOW("apart again");
}

void TestLargeProject::sectionMenus()
{
    m_w->Line_comboBox1->setCurrentIndex(17);
    m_w->Line_comboBox2->setCurrentIndex(18);
    QDockWidget* dock = m_w->dockWidget_Sec;
    for (int section : {1, 2}) {
        const bool interp = section == 1 ? m_w->RC.Interp_sec1 : m_w->RC.Interp_sec2;
        const bool flipped = section == 1 ? m_w->RC.XaxisFlip_sec1 : m_w->RC.XaxisFlip_sec2;
        const bool elevation = m_w->RC.YaxesElev;
        const bool doi = m_w->RC.DOI_Line;
        const bool misfit = m_w->RC.DatFit_Line;
        const QString ylabel = plot(section)->axes->get_ylabel();

        sectionMenu(section, "Undock/Re-dock");
        QCOMPARE(dock->isFloating(), section == 1);  // floated by the first menu, back by the second
        CHECK_WINDOW("Undock/Re-dock");

        sectionMenu(section, "Interpolated/Bars - Toggle");
        QCOMPARE(section == 1 ? m_w->RC.Interp_sec1 : m_w->RC.Interp_sec2, !interp);
        CHECK_WINDOW("Interpolated/Bars - Toggle");

        const int width = section == 1 ? 25 : 60;
        m_driver->pickMenuEntry({"Model Bar Width..."});
        m_driver->answerInputDialog([width](QInputDialog* d) {
            d->setIntValue(width);
            return true;
        });
        rightClick(plot(section));
        QCOMPARE(m_w->RC.BarWidth, width);
        CHECK_WINDOW("Model Bar Width...");

        sectionMenu(section, "Flip X-axsis");
        QCOMPARE(section == 1 ? m_w->RC.XaxisFlip_sec1 : m_w->RC.XaxisFlip_sec2, !flipped);
        CHECK_WINDOW("Flip X-axsis");

        sectionMenu(section, "Depth/Elevation - Toggle");
        QCOMPARE(m_w->RC.YaxesElev, !elevation);
        QVERIFY(plot(section)->axes->get_ylabel() != ylabel);
        QCOMPARE(plot(1)->axes->get_ylabel(), plot(2)->axes->get_ylabel());
        CHECK_WINDOW("Depth/Elevation - Toggle");

        sectionMenu(section, "DOI Line On/Off - Toggle");
        QCOMPARE(m_w->RC.DOI_Line, !doi);
        CHECK_WINDOW("DOI Line On/Off - Toggle");

        sectionMenu(section, "Data Misfit On/Off - Toggle");
        QCOMPARE(m_w->RC.DatFit_Line, !misfit);
        CHECK_WINDOW("Data Misfit On/Off - Toggle");
    }
    // The shared toggles went twice and are back as at the start; each
    // section's own went once: both sections flipped, drawn as bars.
    QCOMPARE(m_driver->menus().size(), 2 * kSectionEntries.size());
    for (const auto& seen : m_driver->menus()) {
        QStringList entries = seen.entries;
        entries.removeAll(QStringLiteral("-"));
        QCOMPARE(entries, kSectionEntries);
    }
    QVERIFY(!dock->isFloating());
    QVERIFY(!m_w->RC.Interp_sec1 && !m_w->RC.Interp_sec2);
    QVERIFY(m_w->RC.XaxisFlip_sec1 && m_w->RC.XaxisFlip_sec2);
    QVERIFY(m_w->RC.YaxesElev && m_w->RC.DOI_Line && !m_w->RC.DatFit_Line);

    // The overlays stay in force on a step; a step clears only its own
    // section's flip.
    sectionMenu(1, "Data Misfit On/Off - Toggle");
    sectionMenu(1, "Interpolated/Bars - Toggle");
    CHECK_WINDOW("misfit on, section 1 interpolated");
    click(m_w->ArrowButtonLeft1);
    QCOMPARE(m_w->Line_comboBox1->currentIndex(), 16);
    QVERIFY(!m_w->RC.XaxisFlip_sec1 && m_w->RC.XaxisFlip_sec2);
    QVERIFY(drawnInterpolated(m_w->PlotWidget1));
    CHECK_WINDOW("left arrow with misfit");
    click(m_w->ArrowButtonRight2);
    QCOMPARE(m_w->Line_comboBox2->currentIndex(), 19);
    QVERIFY(!m_w->RC.XaxisFlip_sec2);
    QVERIFY(drawnAsBars(m_w->PlotWidget2));
    CHECK_WINDOW("right arrow with misfit, bars");
}

void TestLargeProject::colourScaleMenu()
{
    const QPoint at(10, 30);
    const int menusBefore = m_driver->menus().size();
    m_driver->pickMenuEntry({"Set Min/Max..."});
    QString titles;
    m_driver->answerInputDialog([&titles](QInputDialog* d) {
        titles += d->windowTitle();
        d->setDoubleValue(5);
        return true;
    });
    m_driver->answerInputDialog([&titles](QInputDialog* d) {
        titles += QStringLiteral("|") + d->windowTitle();
        d->setDoubleValue(800);
        return true;
    });
    rightClick(m_w->ColorScale_frame, at);
    QCOMPARE(titles, QStringLiteral("Color Scale Minimum|Color Scale Maximum"));
    QCOMPARE(m_w->RC.cmin, 5.0);
    QCOMPARE(m_w->RC.cmax, 800.0);
    CHECK_WINDOW("Set Min/Max...");

    // Each row of the colour maps: the sections drawn anew with it.
    const QStringList rows = {"turbo", "jet", "gist_ncar"};
    for (int id = 0; id < rows.size(); ++id) {
        const QString name = rows.at(id);
        QPointer<mpl::Artist> before = m_w->PlotWidget1->axes->artists().front();
        m_driver->pickMenuEntry({"ColorMap", name});
        rightClick(m_w->ColorScale_frame, at);
        QCOMPARE(m_w->RC.cmap_active_id, id);
        QCOMPARE(m_w->RC.cmap_active.name(), name);
        QVERIFY2(!before, "section 1 not drawn anew");
        CHECK_WINDOW("ColorMap row");
    }

    m_driver->pickMenuEntry({"Flip ColorMap"});
    rightClick(m_w->ColorScale_frame, at);
    QVERIFY(m_w->RC.Flip_cmap);
    QCOMPARE(m_w->RC.cmap_active.name(), QStringLiteral("gist_ncar_r"));
    CHECK_WINDOW("Flip ColorMap");

    // A row chosen now keeps the reversal.
    m_driver->pickMenuEntry({"ColorMap", "turbo"});
    rightClick(m_w->ColorScale_frame, at);
    QCOMPARE(m_w->RC.cmap_active.name(), QStringLiteral("turbo_r"));
    CHECK_WINDOW("ColorMap row after the flip");
    // One menu per right-click: Set Min/Max, each row, Flip ColorMap and the
    // row after it.
    QCOMPARE(m_driver->menus().size(), menusBefore + 1 + rows.size() + 2);
}

void TestLargeProject::refreshBaseMap()
{
    QPointer<mpl::Artist> before = m_w->Map_PlotWiget->axes->images().front();
    click(m_w->RefreshBaseMapButton);
    QVERIFY2(!before, "base map not drawn anew");
    CHECK_WINDOW("Refresh Base Map");

    // And the road goes on: one more step of each arrow.
    const int i1 = m_w->Line_comboBox1->currentIndex();
    click(m_w->ArrowButtonRight1);
    QCOMPARE(m_w->Line_comboBox1->currentIndex(), (i1 + 1) % kLines);
    CHECK_WINDOW("right arrow after the refresh");
    const int i2 = m_w->Line_comboBox2->currentIndex();
    click(m_w->ArrowButtonLeft2);
    QCOMPARE(m_w->Line_comboBox2->currentIndex(), (i2 + kLines - 1) % kLines);
    CHECK_WINDOW("left arrow after the refresh");
}

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestLargeProject>(argc, argv);
}

#include "test_largeproject.moc"
