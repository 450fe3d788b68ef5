// The section views of the built window when a line cannot be drawn: a line
// whose DOI or ground level is not a finite number, chosen in the selector or
// with an arrow, ends the action with nothing of a section on the screen and
// the window still usable.

#include "Lumora_Main.h"

#include "ModalDriver.h"
#include "MplWidget.h"
#include "SectionProbes.h"
#include "UserAction.h"
#include "WindowTestMain.h"

#include <QTest>

#include <limits>
#include <memory>

using lumora::testing::click;
using lumora::testing::doiLines;
using lumora::testing::drawnAsBars;
using lumora::testing::drawnInterpolated;
using lumora::testing::hasMisfitAxes;

namespace {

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
    void lineThatCannotBeDrawnLeavesNoSection_data();
    void lineThatCannotBeDrawnLeavesNoSection();
};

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

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestSectionViews>(argc, argv);
}

#include "test_sectionviews.moc"
