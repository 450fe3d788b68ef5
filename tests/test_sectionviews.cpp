// Sections of lines whose values are not finite numbers.  The drawings: a
// DOI or ground level that is NaN or infinite stops them before they draw
// anything, a NaN misfit leaves a gap in its curve.  The built window: such
// a line, chosen in the selector or with an arrow, ends the action with
// nothing of a section on the screen and the window still usable; so does a
// line index that names no line, after an open that loaded none.

#include "Lumora_Main.h"

#include "ColorMaps.h"

#include "ModalDriver.h"
#include "MplWidget.h"
#include "ProjectGenerator.h"
#include "ReaderFiles.h"
#include "SectionProbes.h"
#include "UserAction.h"
#include "WindowTestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using lumora::testing::ModalDriver;
using lumora::testing::click;
using lumora::testing::doiLines;
using lumora::testing::drawnAsBars;
using lumora::testing::drawnInterpolated;
using lumora::testing::hasMisfitAxes;
using lumora::testing::rightClick;

namespace {

using Vec = std::vector<double>;

lumora::ColorMap turbo() { return *lumora::ColorMap::byName(QStringLiteral("turbo")); }

// A line of soundings that all share one layered model.
LineModelsClass makeLine(const Vec& profile, const Vec& doi, const Vec& topo, const Vec& thk, const Vec& res)
{
    LineModelsClass line;
    line.profile_coor = profile;
    line.doi = doi;
    line.topo = topo;
    line.data_fit.assign(profile.size(), 1.0);
    for (std::size_t k = 0; k < profile.size(); ++k) {
        line.thk.push_back(thk);
        line.res.push_back(res);
    }
    return line;
}

int twinCount(const MplWidget& w)
{
    int n = 0;
    for (mpl::Axes* a : w.fig->axes())
        n += a->isTwin() ? 1 : 0;
    return n;
}

constexpr double X0 = 1113194.9;  // 10 E
constexpr double Y0 = 7558415.7;  // 56 N

// Four soundings 25 m apart, four layers over a half-space.
LineModelsClass sectionLine(double east)
{
    LineModelsClass line;
    line.profile_coor = {0, 25, 50, 75};
    line.doi = {30, 20, 40, 25};
    line.topo = {50, 48, 47, 49};
    line.data_fit = {0.8, 1.2, 0.9, 1.1};
    for (int k = 0; k < 4; ++k) {
        line.thk.push_back({5, 10, 20, 40});
        line.res.push_back({30, 100, 10, 300, 50});
        line.utmX.push_back(X0 + east + 25.0 * k);
        line.utmY.push_back(Y0 + 10.0 * k);
    }
    return line;
}

// Pixels of the canvas as it is on the screen that carry a colour: the
// section's colours, the DOI line, the misfit curve and its red axis.  The
// bare axes (white face, black spines, ticks and labels) have none.
int colouredPixels(MplWidget* plot)
{
    const QImage shown = plot->figCanvas->grab().toImage();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            n += c.hsvSaturation() > 80 && c.value() > 40 ? 1 : 0;
        }
    return n;
}

}  // namespace

class TestSectionViews : public QObject {
    Q_OBJECT

private slots:
    void valuesThatAreNotFiniteStopTheDrawing_data();
    void valuesThatAreNotFiniteStopTheDrawing();
    void nanMisfitLeavesAGap();
    void lineThatCannotBeDrawnLeavesNoSection_data();
    void lineThatCannotBeDrawnLeavesNoSection();
    void openThatLoadsNoLineLeavesNothingOfTheEarlierProject_data();
    void openThatLoadsNoLineLeavesNothingOfTheEarlierProject();
};

// A DOI that is NaN or infinite (in any sounding), or a ground level that is
// NaN on the elevation axis, gives a y range that is no finite number: both
// drawings stop with an error before they change anything on the axes.
void TestSectionViews::valuesThatAreNotFiniteStopTheDrawing_data()
{
    QTest::addColumn<bool>("interp");
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("sounding");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (bool interp : {false, true}) {
        const char* kind = interp ? "interpolated" : "bars";
        for (int sounding : {0, 2}) {
            const char* where = sounding == 0 ? "first sounding" : "later sounding";
            QTest::addRow("%s, depth, NaN DOI in the %s", kind, where) << interp << false << "doi" << sounding << nan;
            QTest::addRow("%s, depth, Infinity DOI in the %s", kind, where)
                << interp << false << "doi" << sounding << inf;
            QTest::addRow("%s, elevation, NaN DOI in the %s", kind, where)
                << interp << true << "doi" << sounding << nan;
            QTest::addRow("%s, elevation, Infinity DOI in the %s", kind, where)
                << interp << true << "doi" << sounding << inf;
            QTest::addRow("%s, elevation, NaN topography in the %s", kind, where)
                << interp << true << "topo" << sounding << nan;
        }
    }
}

void TestSectionViews::valuesThatAreNotFiniteStopTheDrawing()
{
    QFETCH(bool, interp);
    QFETCH(bool, elevation);
    QFETCH(QString, field);
    QFETCH(int, sounding);
    QFETCH(double, value);
    LineModelsClass line = makeLine({0, 25, 50, 75}, {30, 20, 40, 25}, {50, 48, 47, 49}, {5, 10, 20, 40},
                                    {30, 100, 10, 300, 50});
    (field == "doi" ? line.doi : line.topo)[std::size_t(sounding)] = value;
    MplWidget w;
    w.resize(600, 300);
    w.axes->set_xlabel(QStringLiteral("Profile Coordinate (m)"), 8);  // as the set-up dresses the axes
    QString message;
    try {
        if (interp)
            line.PlotSecInterp(&w, turbo(), 10, 1000, 20, true, true, elevation);
        else
            line.PlotSecBars(&w, turbo(), 10, 1000, 20, true, true, elevation);
    } catch (const LumoraError& e) {
        message = e.message();
    }
    QVERIFY2(!message.isEmpty(), "no error raised");
    QVERIFY(w.axes->artists().empty());
    QCOMPARE(twinCount(w), 0);
    QCOMPARE(w.axes->get_xlim(), (std::pair<double, double>(0.0, 1.0)));
    QCOMPARE(w.axes->get_ylim(), (std::pair<double, double>(0.0, 1.0)));
    QCOMPARE(w.axes->get_ylabel(), QString());

    // The same line with the value put right draws in full.
    (field == "doi" ? line.doi : line.topo)[std::size_t(sounding)] = 35;
    if (interp)
        line.PlotSecInterp(&w, turbo(), 10, 1000, 20, true, true, elevation);
    else
        line.PlotSecBars(&w, turbo(), 10, 1000, 20, true, true, elevation);
    QCOMPARE(w.axes->artists().size(), std::size_t(2));  // the section and its DOI line
    QCOMPARE(twinCount(w), 1);
}

// A misfit value that is NaN is no limit: the section is drawn and the
// curve keeps the value, which leaves a gap there.
void TestSectionViews::nanMisfitLeavesAGap()
{
    MplWidget w;
    LineModelsClass line = makeLine({0, 100, 200}, {100, 100, 100}, {50, 50, 50}, {100}, {10, 10});
    line.data_fit = {0.7, std::numeric_limits<double>::quiet_NaN(), 5.3};
    line.PlotSecBars(&w, turbo(), 1, 1000, 20, true, true);
    QCOMPARE(w.axes->collections().size(), std::size_t(1));
    QVERIFY(w.axY2);
    const Vec y = w.axY2->lines().at(0)->get_ydata();
    QCOMPARE(y.size(), std::size_t(3));
    QCOMPARE(y[0], 0.7);
    QVERIFY(std::isnan(y[1]));
    QCOMPARE(y[2], 4.0);
    QCOMPARE(w.axY2->get_ylim(), (std::pair<double, double>(0.0, 4.2)));
}

void TestSectionViews::lineThatCannotBeDrawnLeavesNoSection_data()
{
    QTest::addColumn<bool>("interp");
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("sounding");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("byArrow");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (bool interp : {false, true}) {
        const char* kind = interp ? "interpolated" : "bars";
        QTest::addRow("%s: NaN DOI in the first sounding, selector", kind)
            << interp << false << "doi" << 0 << nan << false;
        QTest::addRow("%s: NaN DOI in a later sounding, arrow", kind) << interp << false << "doi" << 2 << nan << true;
        QTest::addRow("%s: Infinity DOI in a later sounding, selector", kind)
            << interp << false << "doi" << 3 << inf << false;
        QTest::addRow("%s: Infinity DOI in the first sounding, elevation, arrow", kind)
            << interp << true << "doi" << 0 << inf << true;
        QTest::addRow("%s: NaN topography, elevation, selector", kind)
            << interp << true << "topo" << 1 << nan << false;
    }
}

void TestSectionViews::lineThatCannotBeDrawnLeavesNoSection()
{
    QFETCH(bool, interp);
    QFETCH(bool, elevation);
    QFETCH(QString, field);
    QFETCH(int, sounding);
    QFETCH(double, value);
    QFETCH(bool, byArrow);

    auto w = std::make_unique<MyApp>();
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->Proj = std::make_unique<ProjectClass>();
    w->Proj->Lines = {sectionLine(0), sectionLine(500)};
    LineModelsClass& bad = w->Proj->Lines[1];
    (field == "doi" ? bad.doi : bad.topo)[std::size_t(sounding)] = value;
    for (const LineModelsClass& l : w->Proj->Lines) {
        w->Proj->utmX.insert(w->Proj->utmX.end(), l.utmX.begin(), l.utmX.end());
        w->Proj->utmY.insert(w->Proj->utmY.end(), l.utmY.begin(), l.utmY.end());
    }
    w->RC.Interp_sec1 = interp;
    w->RC.YaxesElev = elevation;
    w->RC.DOI_Line = true;
    w->RC.DatFit_Line = true;
    for (QComboBox* selector : {w->Line_comboBox1, w->Line_comboBox2}) {
        const QSignalBlocker quiet(selector);
        selector->clear();
        selector->addItems({QStringLiteral("101"), QStringLiteral("102")});
        selector->setCurrentIndex(0);
    }
    w->ArrowButtonRight1->setEnabled(true);
    lumora::runUserAction([&] { w->PlotSec1(); });
    lumora::runUserAction([&] { w->LineDotsToMap(); });
    MplWidget* plot = w->PlotWidget1;
    QTest::qWait(50);
    // The first line is on the screen: the check below can see a section.
    QVERIFY(interp ? drawnInterpolated(plot) : drawnAsBars(plot));
    QVERIFY(hasMisfitAxes(plot));
    QVERIFY(colouredPixels(plot) > 1000);

    // The second line, as a user picks it.
    if (byArrow)
        click(w->ArrowButtonRight1);
    else
        w->Line_comboBox1->setCurrentIndex(1);
    QCOMPARE(w->Line_comboBox1->currentIndex(), 1);
    QTest::qWait(50);  // every redraw asked for has run

    // On the screen: the cleared axes as the set-up dressed them, nothing
    // of either line's section, overlays or misfit axes.
    QVERIFY(plot->axes->artists().empty());
    QCOMPARE(doiLines(plot), 0);
    QVERIFY(!hasMisfitAxes(plot));
    QCOMPARE(plot->axes->get_xlabel(), QStringLiteral("Profile Coordinate (m)"));
    QCOMPARE(colouredPixels(plot), 0);
    // The action ended at the error: the map markers still show the first line.
    QVERIFY(w->sec1Dots);
    QCOMPARE(w->sec1Dots->get_xdata(), w->Proj->Lines[0].utmX);

    // The window stays usable: the first line is drawn again in full.
    w->Line_comboBox1->setCurrentIndex(0);
    QTest::qWait(50);
    QVERIFY(interp ? drawnInterpolated(plot) : drawnAsBars(plot));
    QCOMPARE(doiLines(plot), 1);
    QVERIFY(hasMisfitAxes(plot));
    QVERIFY(colouredPixels(plot) > 1000);
    QCOMPARE(w->sec1Dots->get_xdata(), w->Proj->Lines[0].utmX);
}

void TestSectionViews::openThatLoadsNoLineLeavesNothingOfTheEarlierProject_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("arrow");  // +1 the right arrow, -1 the left one, 0 none
    QTest::newRow("section 1, right arrow") << 1 << +1;
    QTest::newRow("section 1, left arrow") << 1 << -1;
    QTest::newRow("section 2, right arrow") << 2 << +1;
    QTest::newRow("section 2, left arrow") << 2 << -1;
    QTest::newRow("section 1, flip only") << 1 << 0;
    QTest::newRow("section 2, flip only") << 2 << 0;
}

// A project with its misfit curves on, then an open whose only line file is
// broken: the selectors still list the earlier lines, which are gone.  An
// arrow step then finds no line; the section is left with nothing of the
// earlier project, also after a flip of its x axis and the next redraw; so
// is a section only flipped after that open.
void TestSectionViews::openThatLoadsNoLineLeavesNothingOfTheEarlierProject()
{
    QFETCH(int, section);
    QFETCH(int, arrow);
    QTemporaryDir good;
    QTemporaryDir broken;
    lumora::testing::GeneratedProject survey;
    survey.lines = 3;
    survey.soundingsPerLine = 30;
    survey.layers = 8;
    QVERIFY(lumora::testing::writeGeneratedProject(good.path(), survey));
    lumora::testing::GeneratedProject brokenSurvey = survey;
    brokenSurvey.lines = 1;
    brokenSurvey.firstLineNumber = 201;
    QVERIFY(lumora::testing::writeGeneratedProject(broken.path(), brokenSurvey));
    lumora::testing::writeFile(broken, QStringLiteral("Models/ModelsLine201.json"), "{\"Models\": [");

    ModalDriver driver;
    driver.okAllMessages();
    auto w = std::make_unique<MyApp>();
    w->resize(1400, 900);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    MplWidget* plot = section == 1 ? w->PlotWidget1 : w->PlotWidget2;
    driver.chooseFolder(good.path());
    click(w->OpenProj_pushButton);
    QCOMPARE(w->Proj->Lines.size(), std::size_t(3));
    driver.pickMenuEntry({QStringLiteral("Data Misfit On/Off - Toggle")});
    rightClick(plot);
    QTest::qWait(50);
    QVERIFY(w->RC.DatFit_Line);
    QVERIFY(hasMisfitAxes(plot));
    QVERIFY(colouredPixels(plot) > 1000);

    driver.clearBoxes();
    driver.chooseFolder(broken.path());
    click(w->OpenProj_pushButton);
    QVERIFY(w->Proj && w->Proj->Lines.empty());
    QVERIFY2(driver.boxTexts().join('\n').contains(QStringLiteral("No models loaded for this Project:")),
             qPrintable(driver.boxTexts().join(" | ")));
    QCOMPARE(w->Line_comboBox1->count(), 3);

    if (arrow != 0)
        click(section == 1 ? (arrow > 0 ? w->ArrowButtonRight1 : w->ArrowButtonLeft1)
                           : (arrow > 0 ? w->ArrowButtonRight2 : w->ArrowButtonLeft2));
    driver.pickMenuEntry({QStringLiteral("Flip X-axsis")});
    rightClick(plot);
    QVERIFY(section == 1 ? w->RC.XaxisFlip_sec1 : w->RC.XaxisFlip_sec2);  // the flip ran
    QTest::qWait(50);  // every redraw asked for has run
    QVERIFY(plot->axes->artists().empty());
    QVERIFY(!hasMisfitAxes(plot));
    QCOMPARE(colouredPixels(plot), 0);

    // The next redraw (here of a resized window) shows the same.
    w->resize(1300, 850);
    QTest::qWait(50);
    QVERIFY(!hasMisfitAxes(plot));
    QCOMPARE(colouredPixels(plot), 0);
    QVERIFY2(driver.unanswered().isEmpty(), qPrintable(driver.unanswered().join(", ")));
    QCOMPARE(driver.pending(), 0);
}

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestSectionViews>(argc, argv);
}

#include "test_sectionviews.moc"
