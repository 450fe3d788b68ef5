// Resistivity sections: bar layout, sampling, limits, overlays and the
// blanked grid of the interpolated section.

#include "ColorMaps.h"
#include "Grid2D.h"
#include "Lumora_Functions.h"
#include "MplWidget.h"
#include "SectionGeometry.h"
#include "gui/mpl.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using Vec = std::vector<double>;
// Test data tables keep their cells in QVariant, so the vector type has to be registered before
// addColumn<Vec> or QFETCH(Vec, ...) can use it. The macro must stand at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(Vec)

namespace {

// The bound is inclusive and absolute, so callers comparing large values scale the tolerance
// themselves. A NaN on either side gives false, even NaN against NaN, which makes an unexpected
// blank fail a comparison.
bool near(double a, double b, double tol = 1e-9) { return std::abs(a - b) <= tol; }

// Twelve significant digits are enough to show a difference of 1e-9 in values up to a few hundred;
// for larger ones a failing pair may print alike.
QString show(const Vec& v)
{
    QStringList parts;
    for (double x : v)
        parts << QString::number(x, 'g', 12);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Lengths are compared first, so the loop indexes both vectors within bounds. The preprocessor
// splits arguments at commas inside braces, which is why a literal such as (Vec{1, 2}) needs its
// own parentheses. QVERIFY2 returns from the enclosing function on failure, so the macro belongs
// directly in a void test body. Elements may differ by 1e-9.
#define COMPARE_VEC(actual, expected)                                                         \
    do {                                                                                      \
        const Vec a_ = (actual), e_ = (expected);                                             \
        bool ok_ = a_.size() == e_.size();                                                    \
        for (std::size_t i_ = 0; ok_ && i_ < a_.size(); ++i_)                                 \
            ok_ = near(a_[i_], e_[i_]);                                                       \
        QVERIFY2(ok_, qPrintable(QStringLiteral("got %1, want %2").arg(show(a_), show(e_)))); \
    } while (0)

// A line of soundings that all share one layered model.
LineModelsClass makeLine(const Vec& profile, const Vec& doi, const Vec& topo, const Vec& thk,
                         const Vec& res)
{
    // The profile, DOI and ground vectors hold one value per sounding and must have equal lengths;
    // nothing here checks that. thk and res describe one sounding and are copied to each of them.
    LineModelsClass line;
    line.profile_coor = profile;
    line.doi = doi;
    line.topo = topo;
    // A uniform misfit of 1.0 lies under the clipping level of 4.0 and gives each sounding a point
    // on the misfit curve.
    line.data_fit.assign(profile.size(), 1.0);
    for (std::size_t k = 0; k < profile.size(); ++k) {
        line.thk.push_back(thk);
        line.res.push_back(res);
    }
    return line;
}

// The grid is stored row by row, so row r starts at r * cols. Neither index is checked; callers
// verify the row count first.
double cell(const GridXYZ& g, std::size_t r, std::size_t c) { return g.Z_masked[r * g.cols + c]; }

}  // namespace

// Qt Test finds the private slots by name and runs each test once for every row built by the slot
// of the same name ending in _data. The slots go from plain number helpers through the grid to
// drawing into a widget, so when several fail, the earliest usually points nearest to the cause.
class TestSections : public QObject {
    Q_OBJECT

private slots:
    void roundsHalvesToEven_data();
    void roundsHalvesToEven();
    void marginBelowDoi_data();
    void marginBelowDoi();
    void barEdgesAndXRange_data();
    void barEdgesAndXRange();
    void columnCutLevels_data();
    void columnCutLevels();
    void barRectanglesFollowFileOrder();
    void yLimits_data();
    void yLimits();
    void interpXLimits_data();
    void interpXLimits();
    void samplePoints_data();
    void samplePoints();
    void blankingLimitsPerSounding();
    void overlayValues();

    void columnSpacing_data();
    void columnSpacing();
    void gridColumnsAndRows();
    void limitInterpolation_data();
    void limitInterpolation();
    void gridReproducesLinearLogField_data();
    void gridReproducesLinearLogField();
    void nodeOnLimitKept_data();
    void nodeOnLimitKept();
    void depthMaskFollowsLimitsInX_data();
    void depthMaskFollowsLimitsInX();
    void nodesAboveConcaveGroundBlanked();
    void decreasingLineGridsLikeReversedLine();
    void duplicateSampleKeepsFirst_data();
    void duplicateSampleKeepsFirst();
    void gridAbsentForFewerThanTwoSoundings();
    void gridErrors_data();
    void gridErrors();

    void misfitClippedOnOneTwinAxes();
    void firstMisfitCallWithoutCurve();
    void doiLinesRemovedMisfitKept_data();
    void doiLinesRemovedMisfitKept();
    void barSectionAxes_data();
    void barSectionAxes();
    void barColoursOutsideTheRange();
    void barColoursRendered();
    void equalColourLimitsGiveLowestColour();
    void interpSectionImageAndAxes_data();
    void interpSectionImageAndAxes();
    void drawingErrorsDrawNothing_data();
    void drawingErrorsDrawNothing();
    void redrawFollowsTheLine_data();
    void redrawFollowsTheLine();
};

// ----- rounding and margins -----

void TestSections::roundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    // Ties go to the even neighbour, on both sides of zero: 12.5 gives 12 but 13.5 gives 14, and
    // -7.5 gives -8 but -2.5 gives -2. These four are exactly representable in binary, so they are
    // true ties. The expected axis limits and column spacings further down depend on this rule.
    QTest::newRow("12.5") << 12.5 << 12.0;
    QTest::newRow("13.5") << 13.5 << 14.0;
    QTest::newRow("-7.5") << -7.5 << -8.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("0.45") << 0.45 << 0.0;
    QTest::newRow("507.6") << 507.6 << 508.0;
}

void TestSections::roundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    // QCOMPARE on doubles allows a tiny relative difference, which shrinks to nothing when one
    // side is 0, so the 0.45 row must come out as exactly zero.
    QCOMPARE(lumora::roundHalfEven(value), rounded);
}

void TestSections::marginBelowDoi_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<double>("bars");
    QTest::addColumn<double>("interp");
    // The name must match exactly to get the smaller margins of 15 m and 20 m. A change of case, a
    // missing last letter or a trailing space falls through to 30 m and 40 m, so input is neither
    // trimmed nor folded. The third and fourth rows differ in the case of a single letter.
    QTest::newRow("Tiroa") << "Tiroa" << 15.0 << 20.0;
    QTest::newRow("Moskap") << "Moskap" << 15.0 << 20.0;
    QTest::newRow("Pelvi") << "Pelvi" << 15.0 << 20.0;
    QTest::newRow("PelVi") << "PelVi" << 30.0 << 40.0;
    QTest::newRow("tiroa") << "tiroa" << 30.0 << 40.0;
    QTest::newRow("Moska") << "Moska" << 30.0 << 40.0;
    QTest::newRow("Tiroa with space") << "Tiroa " << 30.0 << 40.0;
    QTest::newRow("empty") << "" << 30.0 << 40.0;
}

void TestSections::marginBelowDoi()
{
    QFETCH(QString, instrument);
    QFETCH(double, bars);
    QFETCH(double, interp);
    QCOMPARE(lumora::barDoiBuffer(instrument), bars);
    QCOMPARE(lumora::interpDoiBuffer(instrument), interp);
}

// ----- bar section -----

void TestSections::barEdgesAndXRange_data()
{
    QTest::addColumn<Vec>("profile");
    QTest::addColumn<double>("width");
    QTest::addColumn<Vec>("left");
    QTest::addColumn<Vec>("right");
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xMax");
    // Soundings closer than the width meet at the midpoint: 10 and 20 share the edge 15. Across
    // the 30 m gap each bar gets half the width, 20 + 10 = 30 and 50 - 10 = 40. The outer side of
    // an end bar reaches half as far as its inner side: 5 m inward gives 2.5 m outward at x = 0,
    // and 10 m gives 5 m at x = 50. The axis range agrees with 2 m more on each side, rounded half
    // to even: -4.5 becomes -4.
    QTest::newRow("close soundings meet half-way")
        << Vec{0, 10, 20, 50} << 20.0 << Vec{-2.5, 5, 15, 40} << Vec{5, 15, 30, 55} << -4.0 << 57.0;
    QTest::newRow("gaps equal to the width")
        << Vec{0, 15, 30} << 15.0 << Vec{-3.75, 7.5, 22.5} << Vec{7.5, 22.5, 33.75} << -6.0 << 36.0;
    QTest::newRow("wide gaps") << Vec{0, 50, 100} << 20.0 << Vec{-5, 40, 90} << Vec{10, 60, 105}
                               << -7.0 << 107.0;
    // With no neighbour the bar keeps half the width on both sides, 100 - 7.5 and 100 + 7.5. The
    // range shows both tie directions: 90.5 goes down to 90 and 109.5 goes up to 110.
    QTest::newRow("single sounding") << Vec{100} << 15.0 << Vec{92.5} << Vec{107.5} << 90.0 << 110.0;
    // A line whose coordinates decrease along the file gets the bars of the
    // same soundings listed the other way round.
    QTest::newRow("decreasing line") << Vec{50, 20, 10, 0} << 20.0 << Vec{40, 15, 5, -2.5}
                                     << Vec{55, 30, 15, 5} << -4.0 << 57.0;
}

void TestSections::barEdgesAndXRange()
{
    QFETCH(Vec, profile);
    QFETCH(double, width);
    QFETCH(Vec, left);
    QFETCH(Vec, right);
    QFETCH(double, xMin);
    QFETCH(double, xMax);
    const lumora::BarEdges e = lumora::barEdges(profile, width);
    // The edges are checked before the range is computed from them, so a failure on xMin or xMax
    // points at barXRange and not at barEdges.
    COMPARE_VEC(e.left, left);
    COMPARE_VEC(e.right, right);
    const lumora::AxisRange x = lumora::barXRange(profile, e);
    QCOMPARE(x.lower, xMin);
    QCOMPARE(x.upper, xMax);
}

void TestSections::columnCutLevels_data()
{
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<double>("topo");
    QTest::addColumn<double>("doi");
    QTest::addColumn<Vec>("thk");
    QTest::addColumn<Vec>("res");
    QTest::addColumn<Vec>("tops");
    QTest::addColumn<Vec>("bottoms");
    QTest::addColumn<Vec>("drawnRes");
    // Layer boundaries lie at 5, 15 and 35 m below ground. There is one resistivity more than
    // there are thicknesses; the last one belongs to the layer without a bottom, which is not
    // drawn in any row below.
    const Vec thk{5, 10, 20};
    const Vec res{100, 30, 300, 1000};
    // The cut lies at the DOI plus the 15 m margin, here 25 + 15 = 40 m. The deepest boundary is
    // 35 m, so nothing is shortened, and the bar is not stretched down to the cut either.
    QTest::newRow("depth, layers end above the cut")
        << false << 0.0 << 25.0 << thk << res << Vec{0, 5, 15} << Vec{5, 15, 35} << Vec{100, 30, 300};
    // The cut at 10 + 15 = 25 m falls inside the layer from 15 to 35 m, which is drawn with its
    // bottom moved up to 25.
    QTest::newRow("depth, third layer cut") << false << 0.0 << 10.0 << thk << res << Vec{0, 5, 15}
                                            << Vec{5, 15, 25} << Vec{100, 30, 300};
    // The cut at 15 m coincides with the bottom of the second layer. The column stops there,
    // without a third rectangle of zero height.
    QTest::newRow("depth, bottom exactly at the cut")
        << false << 0.0 << 0.0 << thk << res << Vec{0, 5} << Vec{5, 15} << Vec{100, 30};
    // On the elevation axis depths are subtracted from the ground at 100 m: the cut of 25 m
    // becomes 75, and the third layer runs from 85 down to 75.
    QTest::newRow("elevation") << true << 100.0 << 10.0 << thk << res << Vec{100, 95, 85}
                               << Vec{95, 85, 75} << Vec{100, 30, 300};
    QTest::newRow("elevation, bottom exactly at the cut")
        << true << 100.0 << 0.0 << thk << res << Vec{100, 95} << Vec{95, 85} << Vec{100, 30};
    // Drawing ends with the shorter of the two lists, so a lone resistivity gives one rectangle
    // although three thicknesses are present.
    QTest::newRow("fewer resistivities than thicknesses")
        << false << 0.0 << 25.0 << thk << Vec{100} << Vec{0} << Vec{5} << Vec{100};
}

void TestSections::columnCutLevels()
{
    QFETCH(bool, elevation);
    QFETCH(double, topo);
    QFETCH(double, doi);
    QFETCH(Vec, thk);
    QFETCH(Vec, res);
    QFETCH(Vec, tops);
    QFETCH(Vec, bottoms);
    QFETCH(Vec, drawnRes);
    // The first two arguments are the left and right edge of the bar, so each rectangle must start
    // at -2.5 and be 5 - (-2.5) = 7.5 m wide. The 15.0 is the margin added to the DOI.
    const auto rects = lumora::columnRectangles(-2.5, 5.0, doi, topo, thk, res, 15.0, elevation);
    Vec gotTops, gotBottoms, gotRes;
    for (const auto& r : rects) {
        QCOMPARE(r.x, -2.5);
        QCOMPARE(r.width, 7.5);
        gotTops.push_back(r.y);
        // y is the top of the layer and the height carries a sign: on the elevation axis the first
        // layer has y = 100 and height -5. Adding the two gives the bottom on either axis.
        gotBottoms.push_back(r.y + r.height);
        gotRes.push_back(r.resistivity);
    }
    COMPARE_VEC(gotTops, tops);
    COMPARE_VEC(gotBottoms, bottoms);
    COMPARE_VEC(gotRes, drawnRes);
}

void TestSections::barRectanglesFollowFileOrder()
{
    const LineModelsClass line = makeLine({0, 50}, {25, 0}, {0, 0}, {5, 10, 20}, {100, 30, 300, 1000});
    const auto rects = lumora::barRectangles(line, 20.0, 15.0, false);
    // A wrong count ends the test here, which keeps the access to rects[4] below within bounds.
    QCOMPARE(rects.size(), std::size_t(5));  // three layers, then two (cut at 15 m)
    Vec x;
    for (const auto& r : rects)
        x.push_back(r.x);
    // The 50 m gap exceeds the width, so the first bar starts at 0 - 5 and the second at 50 - 10.
    // All rectangles of one sounding come before those of the next.
    COMPARE_VEC(x, (Vec{-5, -5, -5, 40, 40}));
    QCOMPARE(rects[4].y + rects[4].height, 15.0);
}

// ----- axis limits -----

void TestSections::yLimits_data()
{
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<Vec>("doi");
    QTest::addColumn<Vec>("topo");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    // lower is the bottom of the plot, not the smaller number, so on a depth axis it exceeds upper
    // and the axis runs downwards. The deepest DOI plus the 20 m margin gives 30 + 20 = 50, and
    // the top stays 5 m above the ground at -5.
    QTest::newRow("depth") << false << Vec{12, 30} << Vec{50, 48} << 50.0 << -5.0;
    // The lowest point is 48 - 30 - 20 = -2, set by the second sounding; the first reaches just 50
    // - 12 - 20 = 18. The top is the highest ground plus 5 m.
    QTest::newRow("elevation") << true << Vec{12, 30} << Vec{50, 48} << -2.0 << 55.0;
}

void TestSections::yLimits()
{
    QFETCH(bool, elevation);
    QFETCH(Vec, doi);
    QFETCH(Vec, topo);
    QFETCH(double, bottom);
    QFETCH(double, top);
    const lumora::AxisRange y = lumora::sectionYLimits(doi, topo, 20.0, elevation);
    QCOMPARE(y.lower, bottom);
    QCOMPARE(y.upper, top);
}

void TestSections::interpXLimits_data()
{
    QTest::addColumn<Vec>("profile");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    const Vec up{0, 100, 200, 300, 400, 500};
    // Half the width plus 2 m is added at each end and the result rounded half to even: -9.5
    // becomes -10 and 509.5 becomes 510. With width 20 the sums are whole, -12 and 512.
    QTest::newRow("width 15") << up << 15.0 << -10.0 << 510.0;
    QTest::newRow("width 20") << up << 20.0 << -12.0 << 512.0;
    // The smaller coordinate gives the left limit even when the file lists it last.
    QTest::newRow("decreasing, width 15") << Vec{500, 250, 0} << 15.0 << -10.0 << 510.0;
}

void TestSections::interpXLimits()
{
    QFETCH(Vec, profile);
    QFETCH(double, width);
    QFETCH(double, left);
    QFETCH(double, right);
    const lumora::AxisRange x = lumora::interpXLimits(profile, width);
    QCOMPARE(x.lower, left);
    QCOMPARE(x.upper, right);
}

// ----- sampling -----

void TestSections::samplePoints_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<double>("doi");
    QTest::addColumn<Vec>("thk");
    QTest::addColumn<Vec>("res");
    QTest::addColumn<Vec>("z");
    QTest::addColumn<Vec>("sampleRes");
    // Each layer gives three samples. The first layer is sampled at its top, middle and 90 % of
    // its thickness: 0, 2.5, 4.5. Later layers are sampled at 10, 50 and 90 %: for the layer from
    // 5 to 15 m that is 6, 10, 14. Samples therefore stay off the boundaries between layers, and
    // the last resistivity, which has no thickness, is not sampled.
    QTest::newRow("two layers, depth")
        << "Tiroa" << false << 12.0 << Vec{5, 10} << Vec{100, 50, 20} << Vec{0, 2.5, 4.5, 6, 10, 14}
        << Vec{100, 100, 100, 50, 50, 50};
    QTest::newRow("two layers, elevation of ground 50")
        << "Tiroa" << true << 12.0 << Vec{5, 10} << Vec{100, 50, 20}
        << Vec{50, 47.5, 45.5, 44, 40, 36} << Vec{100, 100, 100, 50, 50, 50};
    // The stopping depth is 15 + 20 = 35 m. The second layer ends at 40 m, so it is the last one,
    // but it is still sampled whole: the sample at 37 m lies below the stopping depth.
    QTest::newRow("second layer passes 35 m and ends the sounding")
        << "Tiroa" << false << 15.0 << Vec{10, 30, 50} << Vec{1, 2, 3, 4} << Vec{0, 5, 9, 13, 25, 37}
        << Vec{1, 1, 1, 2, 2, 2};
    // Sampling stops once a layer bottom is strictly deeper than 35 m. A bottom at 10 + 25 = 35
    // lets the third layer in, sampled at 40, 60 and 80; its bottom at 85 m then ends the sounding
    // before the fourth.
    QTest::newRow("bottom exactly at 35 m does not stop")
        << "Tiroa" << false << 15.0 << Vec{10, 25, 50, 10} << Vec{1, 2, 3, 4, 5}
        << Vec{0, 5, 9, 12.5, 22.5, 32.5, 40, 60, 80} << Vec{1, 1, 1, 2, 2, 2, 3, 3, 3};
    // With a 40 m margin the stopping depth is 55 m. The second layer ends at 40 m and no longer
    // stops the sounding, so the layer from 40 to 90 m is added with samples at 45, 65 and 85.
    QTest::newRow("PelVi takes the larger margin")
        << "PelVi" << false << 15.0 << Vec{10, 30, 50, 10} << Vec{1, 2, 3, 4, 5}
        << Vec{0, 5, 9, 13, 25, 37, 45, 65, 85} << Vec{1, 1, 1, 2, 2, 2, 3, 3, 3};
    QTest::newRow("tiroa takes the larger margin")
        << "tiroa" << false << 15.0 << Vec{10, 30, 50, 10} << Vec{1, 2, 3, 4, 5}
        << Vec{0, 5, 9, 13, 25, 37, 45, 65, 85} << Vec{1, 1, 1, 2, 2, 2, 3, 3, 3};
}

void TestSections::samplePoints()
{
    QFETCH(QString, instrument);
    QFETCH(bool, elevation);
    QFETCH(double, doi);
    QFETCH(Vec, thk);
    QFETCH(Vec, res);
    QFETCH(Vec, z);
    QFETCH(Vec, sampleRes);
    // The ground is 50 m in every row, which also shows that the depth rows ignore it.
    const LineModelsClass line = makeLine({7.0}, {doi}, {50.0}, thk, res);
    const lumora::SamplePoints s =
        lumora::sectionSamples(line, lumora::interpDoiBuffer(instrument), elevation);
    COMPARE_VEC(s.z, z);
    COMPARE_VEC(s.res, sampleRes);
    // x repeats the sounding's coordinate once per sample, keeping the x, z and res vectors
    // parallel.
    COMPARE_VEC(s.x, Vec(z.size(), 7.0));
}

void TestSections::blankingLimitsPerSounding()
{
    const LineModelsClass line = makeLine({0, 10}, {12, 30}, {50, 48}, {5}, {1});
    const auto elev = lumora::interpBlankingLimits(line, 20.0, true);
    // The lower limit on the elevation axis is ground minus DOI minus margin: 50 - 12 - 20 = 18
    // and 48 - 30 - 20 = -2. The upper limit is the ground itself.
    COMPARE_VEC(elev.lower, (Vec{18, -2}));
    COMPARE_VEC(elev.upper, (Vec{50, 48}));
    const auto depth = lumora::interpBlankingLimits(line, 20.0, false);
    // On the depth axis upper means the largest depth kept, DOI plus margin, so 32 and 50. The
    // lower vector stays empty, and Grid2D_with_blinding accepts that for this axis.
    QVERIFY(depth.lower.empty());
    COMPARE_VEC(depth.upper, (Vec{32, 50}));
}

void TestSections::overlayValues()
{
    // Values above 4.0 are drawn at 4.0 and smaller ones are left alone. The axis ends at 4.2, so
    // a clipped point stays a little below the frame.
    COMPARE_VEC(lumora::misfitCurveValues(Vec{0.7, 4.0, 5.3}), (Vec{0.7, 4.0, 4.0}));
    QCOMPARE(lumora::kMisfitAxisRange.lower, 0.0);
    QCOMPARE(lumora::kMisfitAxisRange.upper, 4.2);
    // The DOI vector comes first and the ground second. On the elevation axis the line lies at
    // ground minus DOI, 50 - 80 = -30 and 60 - 10 = 50; on the depth axis the DOI is used as it
    // is.
    COMPARE_VEC(lumora::doiLineValues(Vec{80, 10}, Vec{50, 60}, true), (Vec{-30, 50}));
    COMPARE_VEC(lumora::doiLineValues(Vec{80, 10}, Vec{50, 60}, false), (Vec{80, 10}));
}

// ----- grid -----

void TestSections::columnSpacing_data()
{
    QTest::addColumn<Vec>("coor");
    QTest::addColumn<double>("spacing");
    // The spacing is half the median gap, rounded half to even. A gap of 0.9 m gives 0.45 and so
    // rounds to 0, which later tests use to place grid columns exactly on the soundings.
    QTest::newRow("25 m apart: 12.5 rounds to 12") << Vec{0, 25, 50, 75} << 12.0;
    QTest::newRow("27 m apart: 13.5 rounds to 14") << Vec{0, 27, 54} << 14.0;
    QTest::newRow("0.9 m apart") << Vec{0, 0.9} << 0.0;
    // The gaps are 10, 20, 30 and 40, with a median of 25 and a half of 12.5, hence 12. In the
    // next row the gaps 10, 20, 30 have the median 20, hence 10.
    QTest::newRow("even count of gaps takes the middle mean") << Vec{0, 10, 30, 60, 100} << 12.0;
    QTest::newRow("odd count of gaps") << Vec{0, 10, 30, 60} << 10.0;
    QTest::newRow("decreasing keeps its sign") << Vec{75, 50, 25, 0} << -12.0;
}

void TestSections::columnSpacing()
{
    QFETCH(Vec, coor);
    QFETCH(double, spacing);
    QCOMPARE(lumora::grid::columnSpacing(coor), spacing);
}

void TestSections::gridColumnsAndRows()
{
    // Soundings at 0, 25, 50, 75 m with a deepest limit of 80 m: columns
    // -18 .. 93 m, 111/499 m apart; rows 0, 0.2, ... 80.0 m (Grid_maxY 80.1).
    const Vec coor{0, 25, 50, 75};
    const LineModelsClass line = makeLine(coor, {60, 60, 60, 60}, {0, 0, 0, 0}, {40, 40}, {10, 20, 30});
    const auto s = lumora::sectionSamples(line, 20.0, false);
    // The DOI is 60 m everywhere, but the limits passed in have one value of 80, so 401 rows show
    // that the largest limit sets the depth of the grid and not the first or a typical one.
    const auto g = Grid2D_with_blinding(s.x, s.z, s.res, coor, {}, Vec{80, 60, 60, 60});
    QVERIFY(g.has_value());
    QCOMPARE(g->cols, std::size_t(500));
    QCOMPARE(g->rows, std::size_t(401));
    QCOMPARE(g->X.size(), g->rows * g->cols);
    QCOMPARE(g->Y.size(), g->rows * g->cols);
    QCOMPARE(g->Z_masked.size(), g->rows * g->cols);
    // The outer columns lie one and a half spacings beyond the end soundings: the spacing is 12 m,
    // so 0 - 18 and 75 + 18.
    QCOMPARE(g->X[0], -18.0);
    QCOMPARE(g->X[499], 93.0);
    for (std::size_t c = 0; c < 500; ++c)
        QVERIFY(near(g->X[c], -18.0 + double(c) * 111.0 / 499.0, 1e-12));
    for (std::size_t r = 0; r < g->rows; ++r) {
        QVERIFY(near(g->Y[r * g->cols], 0.2 * double(r), 1e-12));
        // Column 7 stands for the whole row: X must repeat from row to row, and Y must be constant
        // along a row. Row 0 has the smallest Y, unlike the image drawn from the grid, whose first
        // row is at the top.
        QCOMPARE(g->X[r * g->cols + 7], g->X[7]);
        QCOMPARE(g->Y[r * g->cols + 7], g->Y[r * g->cols]);
    }
    QVERIFY(near(g->Y.back(), 80.0, 1e-12));
}

void TestSections::limitInterpolation_data()
{
    QTest::addColumn<Vec>("xc");
    QTest::addColumn<Vec>("yc");
    QTest::addColumn<Vec>("xq");
    QTest::addColumn<Vec>("expected");
    // Beyond the ends the nearest segment is continued with its own slope. The first rises by 1
    // per metre, so -5 gives 0; the last falls by 1 per metre, so 30 gives 5 - 10 = -5.
    QTest::newRow("inside and extrapolated at both ends")
        << Vec{0, 10, 20} << Vec{5, 15, 5} << Vec{-5, 0, 5, 10, 15, 20, 30}
        << Vec{0, 5, 10, 15, 10, 5, -5};
    // Sorted by x the pairs become 0:10, 50:20, 100:30, so 25 gives 15. Joining the points in
    // input order would pair 0 with 100 and 100 with 50.
    QTest::newRow("unsorted input interpolates between x neighbours")
        << Vec{0, 100, 50} << Vec{10, 30, 20} << Vec{25, 75, 50} << Vec{15, 25, 20};
    // At a coordinate given twice the first pair counts; just right of it
    // the segment starting at the second pair.
    QTest::newRow("repeated coordinate takes the first pair")
        << Vec{0, 10, 10, 20} << Vec{0, 10, 30, 40} << Vec{10, 15, 5} << Vec{10, 35, 5};
    // Sorting gives 0:0, 10:30, 10:10, 20:40. The first pair at 10 yields 30, while 15 lies on the
    // segment from the second, (10 + 40) / 2 = 25. A sort that swapped the equal keys would change
    // both results.
    QTest::newRow("stable sort keeps input order of equal coordinates")
        << Vec{20, 10, 0, 10} << Vec{40, 30, 0, 10} << Vec{10, 15} << Vec{30, 25};
    // Equal end coordinates: no finite slope, the limit is flat beyond.
    QTest::newRow("equal first coordinates")
        << Vec{0, 0, 10} << Vec{4, 6, 16} << Vec{-3, 0, 5} << Vec{4, 4, 11};
    // At the repeated coordinate 10 the first pair gives 10, but to the right of it the flat
    // continuation takes the last pair, so 13 gives 12.
    QTest::newRow("equal last coordinates")
        << Vec{0, 10, 10} << Vec{0, 10, 12} << Vec{10, 13} << Vec{10, 12};
}

void TestSections::limitInterpolation()
{
    QFETCH(Vec, xc);
    QFETCH(Vec, yc);
    QFETCH(Vec, xq);
    QFETCH(Vec, expected);
    COMPARE_VEC(lumora::grid::interpolateLimit(xc, yc, xq), expected);
}

void TestSections::gridReproducesLinearLogField_data()
{
    QTest::addColumn<Vec>("coor");
    QTest::addColumn<Vec>("topo");
    QTest::addColumn<bool>("elevation");
    // Two soundings 0.9 m apart put the first and last column exactly on
    // the hull's sides; row 0 lies on its top on the depth axis.
    QTest::newRow("depth, hull sides on columns") << Vec{0, 0.9} << Vec{0, 0} << false;
    QTest::newRow("depth, five soundings") << Vec{0, 25, 50, 75, 100} << Vec(5, 0.0) << false;
    QTest::newRow("elevation, sloping ground")
        << Vec{0, 25, 50, 75, 100} << Vec{50, 52.5, 55, 57.5, 60} << true;
}

void TestSections::gridReproducesLinearLogField()
{
    QFETCH(Vec, coor);
    QFETCH(Vec, topo);
    QFETCH(bool, elevation);
    // The logarithm of resistivity is a plane in x and y. Linear interpolation inside triangles
    // reproduces a plane whichever way the points are joined, so the result does not depend on the
    // triangulation; interpolating the resistivities themselves would miss it.
    const double a = 0.003, b = -0.02, c = 1.5;
    const auto field = [&](double x, double y) { return a * x + b * y + c; };
    // Every sounding sampled the same way, down to 38 m: on the depth axis
    // the hull is the rectangle [x0, x1] x [0, 38]; on the sloping ground a
    // parallelogram between the ground and 38 m below it.
    const LineModelsClass line = makeLine(coor, Vec(coor.size(), 10.0), topo, {10, 10, 20}, {1, 1, 1});
    lumora::SamplePoints s = lumora::sectionSamples(line, 20.0, elevation);
    // The third layer runs from 20 to 40 m and its last sample lies at 90 % of it, 20 + 18 = 38 m,
    // which is the lower side of the hull.
    const double deepest = 38.0;
    // The model's resistivities of 1 are replaced after sampling, when the exact position of each
    // sample is known.
    for (std::size_t i = 0; i < s.size(); ++i)
        s.res[i] = std::pow(10.0, field(s.x[i], s.z[i]));
    // The limits are set 100 m away from the ground so that they blank nothing within the hull; a
    // NaN there can then come from the interpolation alone.
    Vec lower, upper;
    for (double t : topo) {
        lower.push_back(t - 100.0);
        upper.push_back(elevation ? t + 100.0 : 100.0);
    }
    const auto g = Grid2D_with_blinding(s.x, s.z, s.res, coor, lower, upper, elevation);
    QVERIFY(g.has_value());

    const double x0 = coor.front(), x1 = coor.back();
    // The factor 0.1 is the slope of the sloping row, 10 m of rise over 100 m, and has to be
    // changed together with that row's ground values.
    const auto ground = [&](double x) { return elevation ? topo.front() + (x - x0) * 0.1 : 0.0; };
    const auto depthOf = [&](double x, double y) { return elevation ? ground(x) - y : y; };
    std::size_t inside = 0, boundary = 0;
    for (std::size_t i = 0; i < g->Z_masked.size(); ++i) {
        const double x = g->X[i], y = g->Y[i], z = g->Z_masked[i];
        const double d = depthOf(x, y);
        // The smallest of the four distances to the hull's sides is positive inside, zero on a
        // side and negative outside. On sloping ground the distances to top and bottom are
        // measured vertically.
        const double margin = std::min({x - x0, x1 - x, d, deepest - d});
        // Nodes clearly outside must be blank, while nodes clearly inside or exactly on a side
        // must have a value. Those within 1e-7 of a side but not on it could fall either way
        // through rounding, so their presence is left open.
        if (margin < -1e-7) {
            QVERIFY2(std::isnan(z), qPrintable(QStringLiteral("value outside the hull at %1, %2").arg(x).arg(y)));
            continue;
        }
        if (margin >= -1e-12 && margin <= 1e-12)
            ++boundary;
        if (margin > 1e-7 || (margin >= 0 && margin <= 1e-12)) {
            QVERIFY2(!std::isnan(z), qPrintable(QStringLiteral("no value inside the hull at %1, %2").arg(x).arg(y)));
            ++inside;
        }
        // Any value that exists is compared with the plane, including values at nodes whose
        // presence is left open.
        if (!std::isnan(z))
            QVERIFY2(near(std::log10(z), field(x, y), 1e-9),
                     qPrintable(QStringLiteral("at %1, %2: %3 vs %4").arg(x).arg(y).arg(std::log10(z)).arg(field(x, y))));
    }
    // The counters keep the loop from passing without having checked anything, for instance when
    // the grid is entirely blank.
    QVERIFY(inside > 1000);
    // Just the depth rows have a hull side that coincides with a grid row. On sloping ground the
    // sides need not pass through any node, so no count is demanded there.
    if (QByteArray(QTest::currentDataTag()).startsWith("depth"))
        QVERIFY(boundary > 100);  // row 0 (depth 0) at least
}

void TestSections::nodeOnLimitKept_data()
{
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("kept");
    // Row 50 lies at 50 * 0.2 = 10.0 exactly on both axes below.
    QTest::newRow("depth, node exactly on the limit") << false << 10.0 << true;
    // Depth grows downwards, so a limit of 9.999 lies just above the node at 10.0 and blanks it.
    // The test thus fixes the comparison as inclusive on both axes.
    QTest::newRow("depth, limit just above the node") << false << 9.999 << false;
    QTest::newRow("elevation, node exactly on the ground") << true << 10.0 << true;
    QTest::newRow("elevation, ground just below the node") << true << 9.999 << false;
}

void TestSections::nodeOnLimitKept()
{
    QFETCH(bool, elevation);
    QFETCH(double, limit);
    QFETCH(bool, kept);
    // Samples from 10 m elevation (or depth 0) down 20 m at x = 0 and 10.
    const Vec coor{0, 10};
    // The samples reach 20 m down, well past the limit near 10 m, and share one resistivity, so
    // the hull and the values have no influence on row 50.
    Vec x, y, r;
    for (double px : coor)
        for (int k = 0; k <= 20; ++k) {
            x.push_back(px);
            y.push_back(elevation ? 10.0 - k : double(k));
            r.push_back(100.0);
        }
    // Elevation: the lower limit 0.1 puts the grid's first row at 0.0.
    const auto g = Grid2D_with_blinding(x, y, r, coor, Vec{0.1, 0.1}, Vec{limit, limit}, elevation);
    QVERIFY(g.has_value());
    // Row 50 is read next, so the grid must have at least 51 rows.
    QVERIFY(g->rows > 50);
    QCOMPARE(g->Y[50 * g->cols], 10.0);
    std::size_t interior = 0;
    for (std::size_t c = 0; c < g->cols; ++c) {
        const double xc = g->X[c];
        // The columns run past both soundings. Those outside the hull or within half a metre of
        // its sides are skipped, so a blank in the rest is due to the limit.
        if (xc <= 0.5 || xc >= 9.5)
            continue;
        ++interior;
        QCOMPARE(!std::isnan(cell(*g, 50, c)), kept);
        // Row 49 lies at 9.8 and is inside the limit in all four cases, so the tiny change of
        // limit switches row 50 alone.
        QVERIFY(!std::isnan(cell(*g, 49, c)));
    }
    QVERIFY(interior > 100);
}

void TestSections::depthMaskFollowsLimitsInX_data()
{
    QTest::addColumn<Vec>("coor");
    QTest::addColumn<Vec>("limits");
    QTest::addColumn<Vec>("sortedX");
    QTest::addColumn<Vec>("sortedLimits");
    QTest::newRow("increasing") << Vec{0, 50, 100} << Vec{10, 20, 30} << Vec{0, 50, 100}
                                << Vec{10, 20, 30};
    // The limits belong to the coordinates by position, so sorting must move them in pairs: 50
    // gets 14 and 100 gets 30. Half-way between those two the limit is 22.
    QTest::newRow("out of order") << Vec{0, 100, 50} << Vec{10, 30, 14} << Vec{0, 50, 100}
                                  << Vec{10, 14, 30};
}

void TestSections::depthMaskFollowsLimitsInX()
{
    QFETCH(Vec, coor);
    QFETCH(Vec, limits);
    QFETCH(Vec, sortedX);
    QFETCH(Vec, sortedLimits);
    // The samples go down to 40 m, deeper than the largest limit of 30, so between the end
    // soundings it is the limit and not the hull that blanks a node.
    Vec x, y, r;
    for (double px : coor)
        for (int k = 0; k <= 40; ++k) {
            x.push_back(px);
            y.push_back(double(k));
            r.push_back(50.0);
        }
    const auto g = Grid2D_with_blinding(x, y, r, coor, {}, limits);
    QVERIFY(g.has_value());
    std::size_t kept = 0, blanked = 0;
    for (std::size_t i = 0; i < g->Z_masked.size(); ++i) {
        const double xi = g->X[i], yi = g->Y[i];
        if (xi < sortedX.front() + 1e-9 || xi > sortedX.back() - 1e-9)
            continue;
        // At sortedX[1] both segments give the same limit, so it does not matter which one takes
        // that node.
        const std::size_t seg = xi <= sortedX[1] ? 0 : 1;
        const double lim = sortedLimits[seg]
                           + (sortedLimits[seg + 1] - sortedLimits[seg]) * (xi - sortedX[seg])
                                 / (sortedX[seg + 1] - sortedX[seg]);
        // Rounding decides on which side a node falls when it lies on the limit to within 1e-9;
        // nodeOnLimitKept tests that case with exact numbers.
        if (std::abs(yi - lim) < 1e-9)
            continue;
        QVERIFY2(std::isnan(g->Z_masked[i]) == (yi > lim),
                 qPrintable(QStringLiteral("node %1, %2 against limit %3").arg(xi).arg(yi).arg(lim)));
        // Both kinds must occur in large numbers, otherwise a mask that blanks everything or
        // nothing could slip through.
        ++(yi > lim ? blanked : kept);
    }
    QVERIFY(kept > 1000 && blanked > 1000);
}

void TestSections::nodesAboveConcaveGroundBlanked()
{
    // A valley: ground 50, 20, 50 m.  The samples' hull reaches straight
    // across the valley at 50 m, but nothing above the ground is kept.
    const Vec coor{0, 50, 100};
    const Vec topo{50, 20, 50};
    const LineModelsClass line = makeLine(coor, {20, 20, 20}, topo, {10, 10, 10, 10}, {10, 20, 30, 40, 50});
    // Samples, limits and grid all use the elevation axis and the same 20 m margin; a mismatch in
    // one of the calls would put the limits in a different coordinate system from the samples.
    const auto s = lumora::sectionSamples(line, 20.0, true);
    const auto lim = lumora::interpBlankingLimits(line, 20.0, true);
    const auto g = Grid2D_with_blinding(s.x, s.z, s.res, coor, lim.lower, lim.upper, true);
    QVERIFY(g.has_value());
    // The ground falls and rises by 30 m over 50 m, hence the slope of 0.6: at x = 25 it is 50 -
    // 15 = 35.
    const auto groundAt = [](double x) { return x <= 50 ? 50 - 0.6 * x : 20 + 0.6 * (x - 50); };
    std::size_t aboveInHull = 0, belowKept = 0;
    for (std::size_t i = 0; i < g->Z_masked.size(); ++i) {
        const double xi = g->X[i], yi = g->Y[i];
        if (xi < 0 || xi > 100)
            continue;
        const double gr = groundAt(xi);
        if (yi > gr + 1e-9) {
            QVERIFY2(std::isnan(g->Z_masked[i]), qPrintable(QStringLiteral("value above ground at %1, %2").arg(xi).arg(yi)));
            // These nodes lie above the ground but under the straight top of the hull at 50 m, so
            // the interpolation alone would fill them. Counting them proves that the ground limit
            // did the blanking.
            if (yi < 50.0 - 1e-6 && xi > 1 && xi < 99)
                ++aboveInHull;
        } else if (yi < gr - 1.0 && yi > gr - 15.0) {
            // From 1 to 15 m below ground a node is inside both the hull and the lower limit,
            // which lies 20 + 20 = 40 m down, so it must have a value.
            QVERIFY2(!std::isnan(g->Z_masked[i]), qPrintable(QStringLiteral("no value below ground at %1, %2").arg(xi).arg(yi)));
            ++belowKept;
        }
    }
    QVERIFY(aboveInHull > 1000);
    QVERIFY(belowKept > 1000);
}

void TestSections::decreasingLineGridsLikeReversedLine()
{
    const Vec up{0, 25, 50, 75};
    const Vec down{75, 50, 25, 0};
    const Vec doiUp{10, 20, 30, 40};
    const Vec doiDown{40, 30, 20, 10};
    const LineModelsClass a = makeLine(up, doiUp, Vec(4, 0.0), {5, 10, 20, 40}, {10, 20, 30, 40, 50});
    // Each DOI stays with its coordinate: 75 m has 40 in both lines. The layered model is the same
    // for all soundings, so it needs no reversing.
    const LineModelsClass b = makeLine(down, doiDown, Vec(4, 0.0), {5, 10, 20, 40}, {10, 20, 30, 40, 50});
    const auto sa = lumora::sectionSamples(a, 20.0, false);
    const auto sb = lumora::sectionSamples(b, 20.0, false);
    const auto la = lumora::interpBlankingLimits(a, 20.0, false);
    const auto lb = lumora::interpBlankingLimits(b, 20.0, false);
    const auto ga = Grid2D_with_blinding(sa.x, sa.z, sa.res, up, {}, la.upper);
    const auto gb = Grid2D_with_blinding(sb.x, sb.z, sb.res, down, {}, lb.upper);
    QVERIFY(ga && gb);
    QCOMPARE(gb->rows, ga->rows);
    // The coordinate vectors are compared for exact equality. The spacing of a decreasing line is
    // negative, -12 here, yet the columns must still run from -18 up to 93.
    QCOMPARE(gb->X, ga->X);
    QCOMPARE(gb->Y, ga->Y);
    QCOMPARE(gb->X.front(), -18.0);
    QCOMPARE(gb->X[499], 93.0);
    std::size_t valued = 0;
    for (std::size_t i = 0; i < ga->Z_masked.size(); ++i) {
        const double za = ga->Z_masked[i], zb = gb->Z_masked[i];
        // Blank nodes are compared separately because NaN is not equal to itself. The values get a
        // relative tolerance, since the samples arrive in another order and the last digits may
        // round differently.
        QCOMPARE(std::isnan(zb), std::isnan(za));
        if (!std::isnan(za)) {
            QVERIFY(near(za, zb, 1e-9 * za));
            ++valued;
        }
    }
    QVERIFY(valued > 10000);
}

void TestSections::duplicateSampleKeepsFirst_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("asSoundings");
    // Each pair is given in both orders. That separates keeping the first from taking the smaller
    // or larger value, and from averaging, which would give the same result both ways.
    QTest::newRow("scattered, 1000 then 10") << 1000.0 << 10.0 << false;
    QTest::newRow("scattered, 10 then 1000") << 10.0 << 1000.0 << false;
    QTest::newRow("two soundings at one coordinate, 1000 then 10") << 1000.0 << 10.0 << true;
    QTest::newRow("two soundings at one coordinate, 10 then 1000") << 10.0 << 1000.0 << true;
}

void TestSections::duplicateSampleKeepsFirst()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(bool, asSoundings);
    // Soundings 0.9 m apart put column 0 exactly at x = 0; row 0 is depth 0,
    // where the two samples coincide.  As soundings: two soundings at x = 0
    // sampled one after the other (depths 0, 0.5, 1 and 0, 0.3, 1), then one
    // at 0.9.
    const Vec x = asSoundings ? Vec{0, 0, 0, 0, 0, 0, 0.9, 0.9, 0.9} : Vec{0, 0, 0.9, 0, 0.9};
    // The coinciding samples are entries 0 and 1 in the scattered set and entries 0 and 3 in the
    // soundings. Entries 2 and 5 of the soundings also coincide at 1 m, but both hold 10, so they
    // do not affect the outcome.
    const Vec y = asSoundings ? Vec{0, 0.5, 1, 0, 0.3, 1, 0, 0.5, 1} : Vec{0, 0, 0, 1, 1};
    const Vec r = asSoundings ? Vec{first, 10, 10, second, 10, 10, 10, 10, 10}
                              : Vec{first, second, 10, 10, 10};
    const Vec coor = asSoundings ? Vec{0, 0, 0.9} : Vec{0, 0.9};
    const auto g = Grid2D_with_blinding(x, y, r, coor, {}, Vec(coor.size(), 1.0));
    QVERIFY(g.has_value());
    // The position of node 0 is confirmed first, because its value equals a sample's only if it
    // lies exactly on it.
    QCOMPARE(g->X[0], 0.0);
    QCOMPARE(g->Y[0], 0.0);
    QVERIFY(near(g->Z_masked[0], first, 1e-9 * first));
}

void TestSections::gridAbsentForFewerThanTwoSoundings()
{
    // The three points form a proper triangle, so the missing grid comes from the number of
    // sounding coordinates. Too few soundings is an empty result, not an error like the cases in
    // gridErrors.
    const Vec x{0, 1, 2}, y{0, 1, 0}, r{1, 1, 1};
    QVERIFY(!Grid2D_with_blinding(x, y, r, Vec{0}, {}, Vec{10}).has_value());
    QVERIFY(!Grid2D_with_blinding(x, y, r, Vec{}, {}, Vec{}).has_value());
}

void TestSections::gridErrors_data()
{
    QTest::addColumn<Vec>("x");
    QTest::addColumn<Vec>("y");
    QTest::addColumn<Vec>("coor");
    QTest::addColumn<Vec>("lower");
    QTest::addColumn<Vec>("upper");
    QTest::addColumn<bool>("elevation");
    QTest::newRow("no sample points") << Vec{} << Vec{} << Vec{0, 10} << Vec{} << Vec{20, 20} << false;
    // A single triangle already needs three points. The next row has six, but all on one vertical
    // line, which encloses no area either.
    QTest::newRow("two sample points") << Vec{0, 10} << Vec{0, 5} << Vec{0, 10} << Vec{} << Vec{20, 20}
                                       << false;
    QTest::newRow("all soundings at one coordinate")
        << Vec{5, 5, 5, 5, 5, 5} << Vec{0, 1, 2, 0, 1, 2} << Vec{5, 5} << Vec{} << Vec{20, 20} << false;
    // Each sounding needs exactly one limit: one value for two soundings is refused here, and
    // three in the next row.
    QTest::newRow("upper limits too short") << Vec{0, 0, 10, 10} << Vec{0, 5, 0, 5} << Vec{0, 10}
                                            << Vec{} << Vec{20} << false;
    QTest::newRow("lower limits too long") << Vec{0, 0, 10, 10} << Vec{0, 5, 0, 5} << Vec{0, 10}
                                           << Vec{-20, -20, -20} << Vec{20, 20} << true;
    // An empty lower vector is accepted on the depth axis, where other tests pass {}, but on the
    // elevation axis it is an error.
    QTest::newRow("lower limits absent on an elevation axis")
        << Vec{0, 0, 10, 10} << Vec{0, 5, 0, 5} << Vec{0, 10} << Vec{} << Vec{20, 20} << true;
    QTest::newRow("sample depth not a number")
        << Vec{0, 0, 10, 10} << Vec{0, std::nan(""), 0, 5} << Vec{0, 10} << Vec{} << Vec{20, 20} << false;
}

void TestSections::gridErrors()
{
    QFETCH(Vec, x);
    QFETCH(Vec, y);
    QFETCH(Vec, coor);
    QFETCH(Vec, lower);
    QFETCH(Vec, upper);
    QFETCH(bool, elevation);
    // One resistivity per sample keeps this input valid, so each row fails for the reason in its
    // name.
    const Vec r(x.size(), 10.0);
    try {
        (void)Grid2D_with_blinding(x, y, r, coor, lower, upper, elevation);
        // QFAIL returns from the test, so it is reached just when the call came back normally. An
        // exception of another type is not caught here and fails the test too.
        QFAIL("no error raised");
    } catch (const LumoraError& e) {
        QVERIFY(!e.message().isEmpty());
    }
}

// ----- drawing -----

namespace {

lumora::ColorMap turbo() { return *lumora::ColorMap::byName(QStringLiteral("turbo")); }

// Three soundings 100 m apart with one 100 m layer each.
LineModelsClass threeBars(const Vec& res)
{
    // res must hold three values to match the three coordinates. Each becomes both the layer and
    // the material below it, and the misfits lie below, at and above the clipping level of 4.0.
    LineModelsClass line;
    line.profile_coor = {0, 100, 200};
    line.doi = {100, 100, 100};
    line.topo = {50, 50, 50};
    line.data_fit = {0.7, 4.0, 5.3};
    for (double r : res) {
        line.thk.push_back({100.0});
        line.res.push_back({r, r});
    }
    return line;
}

// The whole figure is searched, so a second twin left behind by a repeated call is counted even if
// axY2 no longer points to it.
int twinCount(const MplWidget& w)
{
    int n = 0;
    for (mpl::Axes* a : w.fig->axes())
        n += a->isTwin() ? 1 : 0;
    return n;
}

// Anything other than exactly one collection gives nullptr, so callers that verify the pointer
// also catch bars drawn twice.
mpl::RectangleCollection* barsOf(const MplWidget& w)
{
    const auto cols = w.axes->collections();
    return cols.size() == 1 ? qobject_cast<mpl::RectangleCollection*>(cols.front()) : nullptr;
}

}  // namespace

void TestSections::misfitClippedOnOneTwinAxes()
{
    MplWidget w;
    LineModelsClass line = threeBars({10, 10, 10});
    // The second call must replace the first curve and its axes instead of adding to them, hence
    // one twin and one curve afterwards.
    line.Add_Remove_DataFit(&w, true);
    line.Add_Remove_DataFit(&w, true);
    QCOMPARE(twinCount(w), 1);
    QVERIFY(w.axY2);
    const auto curves = w.axY2->lines();
    QCOMPARE(curves.size(), std::size_t(1));
    COMPARE_VEC(curves[0]->get_ydata(), (Vec{0.7, 4.0, 4.0}));
    COMPARE_VEC(curves[0]->get_xdata(), (Vec{0, 100, 200}));
    // The line object keeps a pointer to the curve for later removal, and it must refer to the
    // curve that is now drawn.
    QCOMPARE(curves[0], line.DataFit_Handle);
    QCOMPARE(curves[0]->label(), QStringLiteral("Data Misfit"));
    QCOMPARE(curves[0]->color(), QColor(Qt::red));
    QCOMPARE(w.axY2->get_ylim(), (std::pair<double, double>(0.0, 4.2)));
    QCOMPARE(w.axY2->get_ylabel(), QStringLiteral("Data Misfit (normalized)"));
    QVERIFY(w.axes->lines().empty());

    // Removing the curve removes its twin axes as well, and the widget's pointer is reset so that
    // later code can test it.
    line.Add_Remove_DataFit(&w, false);
    QCOMPARE(twinCount(w), 0);
    QVERIFY(!w.axY2);
}

void TestSections::firstMisfitCallWithoutCurve()
{
    MplWidget w;
    LineModelsClass line = threeBars({10, 10, 10});
    // Asking for removal when nothing was drawn must not create the twin axes on the way; the
    // figure keeps its single axes.
    line.Add_Remove_DataFit(&w, false);
    QCOMPARE(twinCount(w), 0);
    QCOMPARE(w.fig->axes().size(), std::size_t(1));
}

void TestSections::doiLinesRemovedMisfitKept_data()
{
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<double>("doiY");
    QTest::newRow("elevation: topo 50, DOI 80") << true << -30.0;
    QTest::newRow("depth: DOI 80") << false << 80.0;
}

void TestSections::doiLinesRemovedMisfitKept()
{
    QFETCH(bool, elevation);
    QFETCH(double, doiY);
    MplWidget w;
    LineModelsClass line = makeLine({0, 10}, {80, 80}, {50, 50}, {10}, {10, 10});
    // With both flags set the section already brings one DOI line and the misfit curve. The
    // following call adds a second DOI line, so two are expected: unlike the misfit, DOI lines
    // accumulate.
    line.PlotSecBars(&w, turbo(), 1, 1000, 20, true, true, elevation);
    line.Add_Remove_DOI_Line(&w, elevation, true);
    auto doiLines = w.axes->lines();
    QCOMPARE(doiLines.size(), std::size_t(2));
    for (mpl::Line2D* l : doiLines) {
        QCOMPARE(l->label(), QStringLiteral("DOI"));
        COMPARE_VEC(l->get_ydata(), (Vec{doiY, doiY}));
        QCOMPARE(l->linestyle(), mpl::LineStyle::Dashed);
        QCOMPARE(l->color(), QColor(192, 33, 255));
    }

    // One call removes both DOI lines, whichever call drew them.
    line.Add_Remove_DOI_Line(&w, elevation, false);
    QVERIFY(w.axes->lines().empty());
    QCOMPARE(w.axes->collections().size(), std::size_t(1));  // the bars stay
    QVERIFY(w.axY2);
    QCOMPARE(w.axY2->lines().size(), std::size_t(1));

    // And the other way round: the misfit curve goes, a DOI line stays.
    line.Add_Remove_DOI_Line(&w, elevation, true);
    line.Add_Remove_DataFit(&w, false);
    QCOMPARE(w.axes->lines().size(), std::size_t(1));
    QCOMPARE(twinCount(w), 0);
}

void TestSections::barSectionAxes_data()
{
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<double>("xLeft");
    QTest::addColumn<double>("xRight");
    QTest::addColumn<double>("yBottom");
    QTest::addColumn<double>("yTop");
    QTest::addColumn<QString>("yLabel");
    // Soundings 0, 10, 20, 50 (x range -4 .. 57); DOIs 12 and 30 over
    // ground 50 and 48 with the 15 m margin.
    QTest::newRow("depth") << false << false << -4.0 << 57.0 << 45.0 << -5.0 << "Depth (m)";
    QTest::newRow("elevation") << true << false << -4.0 << 57.0 << 3.0 << 55.0 << "Elevation (m)";
    QTest::newRow("depth, flipped") << false << true << 57.0 << -4.0 << 45.0 << -5.0 << "Depth (m)";
}

void TestSections::barSectionAxes()
{
    QFETCH(bool, elevation);
    QFETCH(bool, flip);
    QFETCH(double, xLeft);
    QFETCH(double, xRight);
    QFETCH(double, yBottom);
    QFETCH(double, yTop);
    QFETCH(QString, yLabel);
    MplWidget w;
    LineModelsClass line = makeLine({0, 10, 20, 50}, {12, 30, 12, 30}, {50, 48, 50, 48}, {5, 10, 20},
                                    {100, 30, 300, 1000});
    line.PlotSecBars(&w, turbo(), 10, 1000, 20, true, true, elevation, flip);
    QCOMPARE(w.axes->get_xlim(), (std::pair<double, double>(xLeft, xRight)));
    QCOMPARE(w.axes->xaxis_inverted(), flip);
    QCOMPARE(w.axes->get_ylim(), (std::pair<double, double>(yBottom, yTop)));
    QCOMPARE(w.axes->get_ylabel(), yLabel);
    QCOMPARE(w.axes->ylabelFontSize(), 8.0);
    QVERIFY(w.axY2);
    QCOMPARE(w.axY2->get_xlim(), w.axes->get_xlim());  // the misfit curve follows the flip
    mpl::RectangleCollection* bars = barsOf(w);
    QVERIFY(bars);
    // DOI 12 + 15 cuts the third layer at 27 m; DOI 30 + 15 leaves all three.
    QCOMPARE(bars->size(), 12);
}

void TestSections::barColoursOutsideTheRange()
{
    MplWidget w;
    // With a colour range of 10 to 1000 the three bars lie below it, above it and at zero, which
    // has no logarithm.
    LineModelsClass line = threeBars({1, 1e5, 0});
    const lumora::ColorMap cmap = turbo();
    line.PlotSecBars(&w, cmap, 10, 1000, 100, false, false);
    mpl::RectangleCollection* bars = barsOf(w);
    QVERIFY(bars);
    QCOMPARE(bars->size(), 3);
    const auto& p = bars->patches();
    // Values outside the range take the end colours, for the outline as well as the face. Zero is
    // not treated as a very low value: its bar is fully transparent.
    QCOMPARE(p[0].face, cmap.lowest());
    QCOMPARE(p[0].edge, cmap.lowest());
    QCOMPARE(p[1].face, cmap.highest());
    QCOMPARE(p[2].face.alpha(), 0);
    QCOMPARE(p[2].edge.alpha(), 0);
}

void TestSections::barColoursRendered()
{
    MplWidget w;
    LineModelsClass line = threeBars({1, 1e5, 0});
    const lumora::ColorMap cmap = turbo();
    line.PlotSecBars(&w, cmap, 10, 1000, 100, false, false);
    // The axes must fill the whole figure before rendering, because the pixel positions below are
    // computed from the axis limits alone.
    w.fig->subplots_adjust(0, 0, 1, 1);
    // x from -27 to 227 over the full width; depth -5 at the top, 115 at
    // the bottom.  Sample each bar at depth 50.
    const QSize size(508, 240);
    const QImage img = w.fig->renderImage(size);
    // 508 pixels over 254 m make 2 pixels per metre, so the bars are sampled at columns 54, 254
    // and 454. Depth 50 falls on row 110 of 240.
    const auto px = [&](double x) { return int((x + 27.0) / 254.0 * size.width()); };
    const int py = int((50.0 + 5.0) / 120.0 * size.height());
    QCOMPARE(img.pixelColor(px(0), py).rgb(), cmap.lowest().rgb());
    QCOMPARE(img.pixelColor(px(100), py).rgb(), cmap.highest().rgb());
    // The bar of 0 ohm-m shows the axes background, as above the ground.
    const int pyAbove = int((-3.0 + 5.0) / 120.0 * size.height());
    QCOMPARE(img.pixelColor(px(200), py).rgb(), img.pixelColor(px(200), pyAbove).rgb());
    // Without this check, the comparison with the background could also pass if both places had
    // the lowest colour.
    QVERIFY(img.pixelColor(px(200), py).rgb() != cmap.lowest().rgb());
}

void TestSections::equalColourLimitsGiveLowestColour()
{
    MplWidget w;
    // One value lies below the single limit, one on it and one above. A range of zero length
    // leaves nothing to scale by, and all three take the lowest colour. Equal limits are therefore
    // allowed, while a minimum above the maximum is an error in drawingErrorsDrawNothing.
    LineModelsClass line = threeBars({1, 100, 1e5});
    const lumora::ColorMap cmap = turbo();
    line.PlotSecBars(&w, cmap, 100, 100, 100, false, false);
    mpl::RectangleCollection* bars = barsOf(w);
    QVERIFY(bars);
    for (const auto& r : bars->patches())
        QCOMPARE(r.face, cmap.lowest());
}

void TestSections::interpSectionImageAndAxes_data()
{
    QTest::addColumn<bool>("elevation");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("xLeft");
    QTest::addColumn<double>("xRight");
    QTest::addColumn<double>("yBottom");
    QTest::addColumn<double>("yTop");
    QTest::newRow("depth, width 15") << false << 15.0 << -10.0 << 510.0 << 50.0 << -5.0;
    QTest::newRow("elevation, width 20") << true << 20.0 << -12.0 << 512.0 << -2.0 << 55.0;
}

void TestSections::interpSectionImageAndAxes()
{
    QFETCH(bool, elevation);
    QFETCH(double, width);
    QFETCH(double, xLeft);
    QFETCH(double, xRight);
    QFETCH(double, yBottom);
    QFETCH(double, yTop);
    MplWidget w;
    // Soundings from 0 to 500 m, DOIs 12 and 30 alternating, ground 50 and
    // 48, one resistivity everywhere.
    Vec profile, doi, topo;
    // Even soundings have ground 50 and DOI 12, odd ones ground 48 and DOI 30. The sounding at x =
    // 250 is number 10, so its ground is 50.
    for (int k = 0; k <= 20; ++k) {
        profile.push_back(25.0 * k);
        doi.push_back(k % 2 ? 30.0 : 12.0);
        topo.push_back(k % 2 ? 48.0 : 50.0);
    }
    LineModelsClass line = makeLine(profile, doi, topo, {5, 10, 20, 40}, {100, 100, 100, 100, 100});
    const lumora::ColorMap cmap = turbo();
    mpl::AxesImage* image = line.PlotSecInterp(&w, cmap, 10, 1000, width, true, true, elevation);
    QVERIFY(image);
    QCOMPARE(image->label(), QStringLiteral("Interp_section"));
    QCOMPARE(w.axes->images().size(), std::size_t(1));
    QCOMPARE(w.axes->get_xlim(), (std::pair<double, double>(xLeft, xRight)));
    QCOMPARE(w.axes->get_ylim(), (std::pair<double, double>(yBottom, yTop)));
    QCOMPARE(w.axes->get_ylabel(), elevation ? QStringLiteral("Elevation (m)") : QStringLiteral("Depth (m)"));

    // The image spans the grid: columns from -18 to 518 m (spacing 12).
    const mpl::Extent e = image->get_extent();
    QCOMPARE(e.left, -18.0);
    QCOMPARE(e.right, 518.0);
    // The top of the extent is the larger y on both axes, so image row 0 belongs to the largest y,
    // even where y is a depth. The row computed further down relies on this.
    QVERIFY(e.top > e.bottom);
    const QImage pic = image->image();
    QCOMPARE(pic.width(), 500);
    // Left of the first sounding nothing has a value; in the middle of the
    // section every cell takes the colour of 100 ohm-m.
    const int midRow = pic.height() / 2;
    // The outer columns lie 18 m beyond the end soundings, outside the samples' hull.
    QCOMPARE(pic.pixelColor(0, midRow).alpha(), 0);
    QCOMPARE(pic.pixelColor(pic.width() - 1, midRow).alpha(), 0);
    const QColor expected = lumora::colorForValue(cmap, {10, 1000}, 100);
    const double y5 = elevation ? 45.0 : 5.0;  // 5 m below the ground at x = 250
    // Column 250 lies at about -18 + 250 * 536 / 499 = 250.5 m, close enough to the sounding at
    // 250. The row is counted down from the top of the extent.
    const int row5 = int((e.top - y5) / (e.top - e.bottom) * pic.height());
    QCOMPARE(pic.pixelColor(250, row5).rgba(), expected.rgba());
    // The top row lies at 49.9 m: below the ground of 50 m at x = 250, above
    // it half-way to the next sounding (ground 49 m at x = 262.5).
    if (elevation) {
        // There are 499 steps between 500 columns, so (262.5 + 18) / 536 * 499 gives column 261.
        const int col262 = int((262.5 - e.left) / (e.right - e.left) * 499.0);
        QCOMPARE(pic.pixelColor(250, 0).alpha(), 255);
        QCOMPARE(pic.pixelColor(col262, 0).alpha(), 0);
    }
    QCOMPARE(w.axes->lines().size(), std::size_t(1));
    QVERIFY(w.axY2);
}

void TestSections::drawingErrorsDrawNothing_data()
{
    QTest::addColumn<bool>("interp");
    QTest::addColumn<int>("soundings");
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    // The grid is absent for a single sounding, and drawing turns that into an error. The second
    // row fails because a logarithmic colour scale cannot start at 0.
    QTest::newRow("interpolated, one sounding") << true << 1 << 10.0 << 1000.0;
    QTest::newRow("interpolated, colour minimum 0") << true << 3 << 0.0 << 1000.0;
    QTest::newRow("bars, minimum above maximum") << false << 3 << 100.0 << 10.0;
}

void TestSections::drawingErrorsDrawNothing()
{
    QFETCH(bool, interp);
    QFETCH(int, soundings);
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    MplWidget w;
    Vec profile;
    for (int k = 0; k < soundings; ++k)
        profile.push_back(10.0 * k);
    LineModelsClass line = makeLine(profile, Vec(profile.size(), 20), Vec(profile.size(), 0), {5, 10},
                                    {10, 20, 30});
    // A flag is used instead of verifying inside the handler because the widget has to be
    // inspected after the error as well.
    bool raised = false;
    try {
        if (interp)
            line.PlotSecInterp(&w, turbo(), cmin, cmax);
        else
            line.PlotSecBars(&w, turbo(), cmin, cmax);
    } catch (const LumoraError& e) {
        raised = !e.message().isEmpty();
    }
    QVERIFY(raised);
    // The widget must be left empty: neither artists on the main axes nor twin axes from a drawing
    // that was broken off.
    QVERIFY(w.axes->artists().empty());
    QCOMPARE(twinCount(w), 0);
}

// A section drawn again into the same widget shows what a fresh widget shows
// for the line as it is then, whatever changed since the first drawing.
void TestSections::redrawFollowsTheLine_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("differs");  // from the first drawing
    // The unchanged line must give the same picture twice. For the others the picture has to
    // differ from the first, since a change without visible effect could not reveal a stale grid
    // or image.
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("one resistivity") << "res" << true;
    QTest::newRow("one thickness") << "thk" << true;
    QTest::newRow("one DOI") << "doi" << true;
    QTest::newRow("one ground level, elevation axis") << "topo" << true;
    QTest::newRow("one profile coordinate") << "profile" << true;
    QTest::newRow("depth axis instead of elevation") << "depth" << true;
}

void TestSections::redrawFollowsTheLine()
{
    QFETCH(QString, change);
    QFETCH(bool, differs);
    Vec profile, doi, topo;
    for (int k = 0; k <= 20; ++k) {
        profile.push_back(25.0 * k);
        doi.push_back(30.0 + k % 3);
        topo.push_back(50.0 - 0.1 * k);
    }
    LineModelsClass line = makeLine(profile, doi, topo, {5, 10, 20, 40}, {30, 100, 10, 300, 50});
    MplWidget w;
    // The image is copied out of the widget here, so it outlives the clearing of the axes below.
    const QImage first = line.PlotSecInterp(&w, turbo(), 10, 1000, 20, true, true, true)->image();
    bool elevation = true;
    // The changes go straight into the line's public vectors at the middle sounding, without any
    // notice to the object, so a stored result has to be recognised as outdated from the data. For
    // example, the first layer grows from 5 to 8 m, or the DOI drops from 31 to 20.
    if (change == "res")
        line.res[10][1] = 500;
    else if (change == "thk")
        line.thk[10][0] = 8;
    else if (change == "doi")
        line.doi[10] = 20;
    else if (change == "topo")
        line.topo[10] = 45;
    else if (change == "profile")
        line.profile_coor[10] = 240;
    else if (change == "depth")
        elevation = false;
    // The old image is removed first, so what is compared comes from the second drawing.
    w.axes->clear();
    const QImage again = line.PlotSecInterp(&w, turbo(), 10, 1000, 20, true, true, elevation)->image();
    MplWidget fresh;
    const QImage expected = line.PlotSecInterp(&fresh, turbo(), 10, 1000, 20, true, true, elevation)->image();
    // The same line is drawn into a new widget with the same settings, and the two images must
    // agree pixel by pixel.
    QCOMPARE(again, expected);
    QCOMPARE(again != first, differs);
}

// The generated main function sets up the Qt application that widgets need before any test runs.
// The class with Q_OBJECT is defined in a source file, so its generated meta-object code has to be
// included after it.
QTEST_MAIN(TestSections)
#include "test_sections.moc"
