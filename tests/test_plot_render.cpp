// What the layer draws: reversed axes, margins, equal aspect, twin axes, export.
#include "MplWidget.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// Pure primaries let a rendered pixel be compared exactly; a sample that mixes in any neighbouring
// colour would fail the comparison.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255);

// A figure with the axes covering [0.1, 0.9] of both directions.
std::unique_ptr<mpl::Figure> boxedFigure()
{
    // 4 by 3 at 100 gives 400 x 300, the size at which the tests using this figure render it.
    auto fig = std::make_unique<mpl::Figure>(4, 3, 100);
    fig->add_subplot();
    // The order is left, bottom, right, top. On a 400 x 300 image this puts the axes at x 40..360
    // and y 30..270, the numbers the pixel positions in the tests are worked out from.
    fig->subplots_adjust(0.1, 0.1, 0.9, 0.9);
    return fig;
}

}  // namespace

class TestPlotRender : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. The style is shared by the
    // whole program, so it is put back here to keep the white background that many pixel checks
    // expect.
    void init() { mpl::useStyle(QStringLiteral("default")); }

    // Left half red and right half blue in data coordinates; with the x axis
    // reversed the screen shows blue on the left.
    void reversedXDrawsRightToLeft_data()
    {
        QTest::addColumn<int>("kind");  // 0 image, 1 rectangles, 2 value grid
        QTest::addColumn<bool>("reversed");
        // Both directions are run for each of the three kinds, which makes six rows.
        for (bool r : {false, true}) {
            QTest::addRow("image %s", r ? "reversed" : "plain") << 0 << r;
            QTest::addRow("rectangles %s", r ? "reversed" : "plain") << 1 << r;
            QTest::addRow("value grid %s", r ? "reversed" : "plain") << 2 << r;
        }
    }
    void reversedXDrawsRightToLeft()
    {
        QFETCH(int, kind);
        QFETCH(bool, reversed);
        auto fig = boxedFigure();
        mpl::Axes* ax = fig->axes()[0];
        if (kind == 0) {
            // One pixel per half: the extent 0..2 puts the colour border at x = 1, which is the
            // middle of the axes at 200 px.
            QImage img(2, 1, QImage::Format_ARGB32);
            img.setPixelColor(0, 0, kRed);
            img.setPixelColor(1, 0, kBlue);
            ax->imshow(img, {0, 2, 0, 1});
        } else if (kind == 1) {
            // Position, width and height come first, then the two colours. The edges have the
            // colour of the fill, so an outline cannot show up as a different colour at a sample
            // point.
            ax->add_rectangles({{0, 0, 1, 1, kRed, kRed}, {1, 0, 1, 1, kBlue, kBlue, 0.0}});
        } else {
            // jet: lowest dark blue, highest dark red; a missing cell on top.
            const auto jet = *lumora::ColorMap::byName("jet");
            const double nan = std::nan("");
            // The norm covers 3..300, so 1000 lies above it and takes the highest colour, while 1
            // lies below it and takes the lowest. The first row of values is drawn at the bottom,
            // y 0..0.5, and the NaN row above it.
            ax->imshow(std::vector<double>{1000, 1, nan, nan}, 2, 2, jet, lumora::LogNorm{3, 300}, {0, 2, 0, 1});
        }
        ax->set_xlim(0, 2);
        ax->set_ylim(0, 1);
        // This must follow set_xlim, because setting the limits as 0, 2 also sets the direction.
        if (reversed)
            ax->invert_xaxis();
        QCOMPARE(ax->xaxis_inverted(), reversed);
        const QImage out = fig->renderImage(QSize(400, 300));
        // Axes: x 40..360, y 30..270.  Sample well inside each half.
        const int yLow = kind == 2 ? 220 : 150;
        // 160 px cover one x unit, so 120 and 280 are the middles of the two halves, x = 0.5 and x
        // = 1.5.
        QColor left = out.pixelColor(120, yLow), right = out.pixelColor(280, yLow);
        QColor wantLeft = kind == 2 ? lumora::ColorMap::byName("jet")->highest() : kRed;
        QColor wantRight = kind == 2 ? lumora::ColorMap::byName("jet")->lowest() : kBlue;
        // Reversal exchanges the sides and nothing else, so the same two colours are expected in
        // swapped places.
        if (reversed)
            std::swap(wantLeft, wantRight);
        QCOMPARE(left, wantLeft);
        QCOMPARE(right, wantRight);
        if (kind == 2)  // cells without a value show the white background
            QCOMPARE(out.pixelColor(120, 80), QColor(Qt::white));
    }

    void downwardDepthAxis()
    {
        auto fig = boxedFigure();
        mpl::Axes* ax = fig->axes()[0];
        ax->add_rectangles({{0, 0, 1, 10, kRed, kRed}});  // depth 0..10 at the top
        ax->set_xlim(0, 1);
        // The first limit belongs to the bottom edge. Giving the larger number first is what turns
        // the axis downward, and get_ylim has to return the pair in this order, not sorted.
        ax->set_ylim(50, -5);
        QCOMPARE(ax->get_ylim(), std::pair(50.0, -5.0));
        QVERIFY(ax->yaxis_inverted());
        // 240 px cover 55 units, so the rectangle reaches from about 51.8 px (depth 0) to 95.5 px
        // (depth 10). Row 52 is just inside its upper edge, and row 200 is near depth 34, well
        // below it.
        const QImage out = fig->renderImage(QSize(400, 300));
        // y = -5 at the top (30 px), 50 at the bottom (270 px): depth 5 near 52 px.
        QCOMPARE(out.pixelColor(200, 52), kRed);
        QCOMPARE(out.pixelColor(200, 200), QColor(Qt::white));
    }

    void marginsStayFractions_data()
    {
        // The sizes differ in aspect ratio as well as in area, so margins kept in pixels or scaled
        // by one side alone would fail at least one row.
        QTest::addColumn<QSize>("size");
        QTest::newRow("500x300") << QSize(500, 300);
        QTest::newRow("1000x200") << QSize(1000, 200);
        QTest::newRow("320x640") << QSize(320, 640);
    }
    void marginsStayFractions()
    {
        QFETCH(QSize, size);
        MplWidget w;
        // Left, bottom, right, top. The top margin is zero, so the axes have to touch the upper
        // edge of the canvas.
        w.fig->subplots_adjust(0.04, 0.18, 0.97, 1.0);
        // A red axes area against the white figure makes the margin border visible in the exported
        // pixels.
        w.axes->set_facecolor(kRed);
        // On screen after a resize ...
        w.figCanvas->resize(size);
        // The axes rectangle is read after a drawing, so that it reflects the new canvas size.
        w.fig->draw();
        const QRect r = w.axes->axisRect()->rect();
        QCOMPARE(r.left(), int(std::lround(0.04 * size.width())));
        // QRect::right() is left + width - 1, hence the + 1 here and for the bottom. At 500 x 300
        // the edges are 20, 485 and 246.
        QCOMPARE(r.right() + 1, int(std::lround(0.97 * size.width())));
        QCOMPARE(r.top(), 0);
        QCOMPARE(r.bottom() + 1, int(std::lround((1 - 0.18) * size.height())));
        // ... and in an export at another size.
        const QSize other = size * 2;
        const QImage img = w.fig->renderImage(other);
        const int x0 = int(std::lround(0.04 * other.width())), y1 = int(std::lround(0.82 * other.height()));
        // The samples lie three pixels either side of the expected edge, where neither rounding
        // nor a line on the edge itself should decide the colour. For 500 x 300 the export is 1000
        // x 600, with x0 = 40 and y1 = 492.
        QCOMPARE(img.pixelColor(x0 + 3, y1 / 2), kRed);
        QCOMPARE(img.pixelColor(x0 - 3, y1 / 2), QColor(Qt::white));
        QCOMPARE(img.pixelColor(other.width() / 2, y1 - 3), kRed);
        QCOMPARE(img.pixelColor(other.width() / 2, y1 + 3), QColor(Qt::white));
    }

    // Limits 0 ... 100 in both directions; the drawn data spans the given
    // box.  The range that must shrink may shrink to 1.05 times the data's
    // extent, else the other range grows.
    void equalAspectAfterResize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("data");
        QTest::addColumn<QString>("change");  // "widen x", "widen y", "shrink y", "shrink x"
        // The full box leaves no room to shrink, since 1.05 * 100 exceeds the range of 100. The
        // small one needs 1.05 * 20 = 21, so a range cut to 50 still holds it.
        const QRectF full(0, 0, 100, 100), small(40, 40, 20, 20);
        // Here y keeps 100 units on 400 px, so 800 px need 200 units in x.
        QTest::newRow("wide, data fills") << QSize(800, 400) << full << "widen x";
        QTest::newRow("tall, data fills") << QSize(300, 600) << full << "widen y";
        QTest::newRow("wide again, data fills") << QSize(900, 300) << full << "widen x";
        QTest::newRow("wide, small data") << QSize(800, 400) << small << "shrink y";
        QTest::newRow("tall, small data") << QSize(300, 600) << small << "shrink x";
        // Shrinking y to 100 * 400 / 800 = 50 would cut data 60 high: x grows.
        QTest::newRow("wide, data too tall to shrink") << QSize(800, 400) << QRectF(40, 20, 20, 60) << "widen x";
    }
    void equalAspectAfterResize()
    {
        QFETCH(QSize, size);
        QFETCH(QRectF, data);
        QFETCH(QString, change);
        MplWidget w;
        w.fig->subplots_adjust(0, 0, 1, 1);
        w.axes->set_aspect("equal");
        // Two markers at opposite corners are enough to give the data its extent; no line is
        // needed.
        w.axes->plot({data.left(), data.right()}, {data.top(), data.bottom()}, {.linestyle = "", .marker = "o"});
        // The limits are set after plotting, so the ranges the test starts from are exactly 0..100
        // whatever the data.
        w.axes->set_xlim(0, 100);
        w.axes->set_ylim(0, 100);
        // Several resizes: the ranges come from the limits asked for, not from
        // the previous adjustment.
        for (const QSize s : {QSize(640, 480), QSize(200, 700), size}) {
            w.figCanvas->resize(s);
            // A drawing follows each resize, so that every intermediate size really gets its own
            // adjustment.
            w.fig->draw();
        }
        const auto [x0, x1] = w.axes->get_xlim();
        const auto [y0, y1] = w.axes->get_ylim();
        const QRect r = w.axes->axisRect()->rect();
        // With margins of 0 and 1 the axes fill the whole canvas, so the aspect below is that of
        // the row's size.
        QCOMPARE(r.size(), size);
        const double pxPerUnitX = r.width() / (x1 - x0), pxPerUnitY = r.height() / (y1 - y0);
        QVERIFY(std::abs(pxPerUnitX - pxPerUnitY) < 1e-9 * pxPerUnitX);
        // Growing and shrinking both happen about the centre, so the middle of 0..100 has to stay
        // at 50.
        QCOMPARE(0.5 * (x0 + x1), 50.0);
        QCOMPARE(0.5 * (y0 + y1), 50.0);
        const double dx = x1 - x0, dy = y1 - y0;
        // One range is adjusted and the other must still be the 100 units asked for: y when x
        // widens or y's partner x when y shrinks, and the reverse for the tall rows.
        if (change == "widen x" || change == "shrink y")
            QCOMPARE(change == "widen x" ? dy : dx, 100.0);
        else
            QCOMPARE(change == "widen y" ? dx : dy, 100.0);
        if (change == "widen x")
            QVERIFY(dx > 100.0);
        else if (change == "widen y")
            QVERIFY(dy > 100.0);
        else if (change == "shrink y")
            QVERIFY(dy < 100.0 && dy >= 1.05 * data.height());
        else
            QVERIFY(dx < 100.0 && dx >= 1.05 * data.width());
    }

    void twinSharesXAndIsRemadeWithoutGrowth()
    {
        MplWidget w;
        w.axes->set_xlim(0, 100);
        w.axes->invert_xaxis();
        w.axes->plot({0, 100}, {1, 2}, {.linestyle = "--", .color = "#c021ffff", .label = "DOI"});
        QCustomPlot* plot = w.figCanvas;
        std::size_t axesCount = 0;
        int plottables = 0, layers = 0, rightAxes = 0, children = 0;
        for (int i = 0; i < 1000; ++i) {
            // From the second round on there is a twin to take away. Nothing here resets w.axY2,
            // so remove() itself has to leave it null, which the check after this block requires.
            if (w.axY2) {
                w.axY2->clear();
                w.axY2->remove();
            }
            QVERIFY(!w.axY2);
            w.axY2 = w.axes->twinx();
            w.axY2->set_ylabel("Data Misfit (normalized)", 8, mpl::color("r"));
            w.axY2->set_ylim(0.0, 4.2);
            w.axY2->plot({0, 50, 100}, {0.7, 4.0, 4.0},
                         {.linewidth = 0.8, .marker = ".", .markersize = 4, .color = "red", .label = "Data Misfit"});
            // Some rounds also draw, so objects that come into being during a drawing take part in
            // the counts.
            if (i % 100 == 0)
                w.fig->draw();
            // The counts are taken in the second round, the first that has removed and remade a
            // twin. Whatever is set up once is then already included, and any later growth is a
            // leftover of the remaining 998 rounds.
            if (i == 1) {
                axesCount = w.fig->axes().size();
                plottables = plot->plottableCount();
                layers = plot->layerCount();
                rightAxes = w.axes->axisRect()->axisCount(QCPAxis::atRight);
                children = int(plot->findChildren<QObject*>().size());
            }
        }
        QCOMPARE(w.fig->axes().size(), axesCount);
        QCOMPARE(axesCount, std::size_t(2));
        QCOMPARE(plot->plottableCount(), plottables);
        // One curve belongs to the main axes and one to the current twin.
        QCOMPARE(plottables, 2);
        QCOMPARE(plot->layerCount(), layers);
        QCOMPARE(w.axes->axisRect()->axisCount(QCPAxis::atRight), rightAxes);
        // This also catches helper objects that the canvas still owns but that are neither curves,
        // layers nor axes.
        QCOMPARE(int(plot->findChildren<QObject*>().size()), children);
        // x range and reversal are shared; the twin keeps its own y range.
        QCOMPARE(w.axY2->get_xlim(), std::pair(100.0, 0.0));
        QVERIFY(w.axY2->xaxis_inverted());
        QCOMPARE(w.axY2->get_ylim(), std::pair(0.0, 4.2));
        QCOMPARE(w.axY2->lines().size(), std::size_t(1));
        // The main axes' curve stays; clearing the main axes leaves the twin.
        QCOMPARE(w.axes->lines().size(), std::size_t(1));
        w.axes->clear();
        QCOMPARE(w.axes->lines().size(), std::size_t(0));
        QCOMPARE(w.axY2->lines().size(), std::size_t(1));
    }

    // Under a tight layout the margin beside an axes is what its tick labels
    // and its label take, the label read upward on the right: the red label
    // ends 7 px before the picture's edge, whole inside it, on the right as
    // under the axes.  Those 7 px are the axis padding (5 px), the pixel by
    // which the library measures from the axes' last pixel instead of its
    // edge, and the half-covered pixel that ends the label's box.
    void labelFitsTightLayout_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QSize>("size");
        for (bool right : {true, false}) {
            const char* side = right ? "right" : "bottom";
            QTest::addRow("%s 500x300", side) << right << QSize(500, 300);
            QTest::addRow("%s 1000x200", side) << right << QSize(1000, 200);
            QTest::addRow("%s 320x640", side) << right << QSize(320, 640);
        }
    }
    void labelFitsTightLayout()
    {
        QFETCH(bool, right);
        QFETCH(QSize, size);
        MplWidget w;
        QCPAxis* axis = w.axes->xaxis();
        if (right) {
            mpl::Axes* twin = w.axes->twinx();
            twin->set_ylabel("Data Misfit (normalized)", 8, mpl::color("r"));
            twin->set_ylim(0.0, 4.2);
            axis = twin->yaxis();
        } else {
            w.axes->set_xlabel("Profile Coordinate (m)", 8, mpl::color("r"));
        }
        w.fig->tight_layout();
        const QImage out = w.fig->renderImage(size);
        QCOMPARE(out.size(), size);
        // The outermost column (row) in which a pixel is at least half
        // covered by the red label (the tick labels are black).
        int last = -1;
        for (int x = 0; x < out.width(); ++x)
            for (int y = 0; y < out.height(); ++y) {
                const QColor c = out.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 128 && c.blue() < 128)
                    last = std::max(last, right ? x : y);
            }
        QVERIFY(last >= 0);
        const int white = (right ? out.width() : out.height()) - 1 - last;
        QCOMPARE(axis->padding(), 5);
        QCOMPARE(white, 7);
    }

    void clearKeepsTickSettings()
    {
        MplWidget w;
        w.axes->tick_params({.labelsize = 7});
        w.axes->set_xlabel("Profile Coordinate (m)", 8);
        // Reversed limits are set so that the check after clear() can tell a reset direction from
        // one that was left alone.
        w.axes->set_xlim(5, 1);
        w.axes->plot({0, 1}, {0, 1});
        // The guarded pointer turns null when the curve object is destroyed, so it shows that
        // clear() deletes the curve and does not merely hide it.
        QPointer<mpl::Line2D> l = w.axes->plot({0, 1}, {1, 0});
        w.axes->clear();
        QVERIFY(!l);
        QCOMPARE(w.axes->get_xlabel(), QString());
        // Limits and label go back to their defaults, whereas the tick label size set above is a
        // setting that outlives clear().
        QVERIFY(!w.axes->xaxis_inverted());
        QCOMPARE(w.axes->tickLabelSize(mpl::TickParams::Which::X), 7.0);
    }

    void removingCurvesThroughACopy()
    {
        MplWidget w;
        w.axes->plot({0, 1}, {0, 1}, {.label = "DOI"});
        w.axes->plot({0, 1}, {1, 0}, {.label = "DOI"});
        // The loop calls lines() once and then removes curves while still iterating. That works
        // only if the list it walks is separate from the one remove() shortens. The equal labels
        // must not make the two curves count as one.
        for (mpl::Line2D* l : w.axes->lines())
            l->remove();
        QCOMPARE(w.axes->lines().size(), std::size_t(0));
        QCOMPARE(w.figCanvas->plottableCount(), 0);
    }

    void zorderDecidesWhatIsOnTop()
    {
        auto fig = boxedFigure();
        mpl::Axes* ax = fig->axes()[0];
        ax->set_xlim(0, 1);
        ax->set_ylim(0, 1);
        // The last argument is the zorder. Both rectangles cover the whole axes, so the pixel in
        // the middle shows which was painted later: 5 over 1, against the order of adding.
        ax->add_rectangles({{0, 0, 1, 1, kBlue, kBlue}}, {}, 5);  // added first, drawn on top
        ax->add_rectangles({{0, 0, 1, 1, kRed, kRed}}, {}, 1);
        QCOMPARE(fig->renderImage(QSize(400, 300)).pixelColor(200, 150), kBlue);
    }

    void rotatedTriangle()
    {
        auto fig = boxedFigure();
        // The limits put the origin, where the marker sits, at the centre of the axes.
        mpl::Axes* ax = fig->axes()[0];
        ax->set_xlim(-1, 1);
        ax->set_ylim(-1, 1);
        // A big triangle turned to point along +x; its tip is right of centre.
        ax->scatter({0}, {0}, {.marker = mpl::Marker::polygon(3, -90), .s = 100 * 100, .color = "r",
                               .edgecolor = "k", .linewidth = 1});
        // Turned, the triangle reaches from about 35 px left of the centre to 69 px right of it,
        // so +55 is inside and -55 outside. Unturned, it would be only about 40 px wide to either
        // side at this height, and +55 would be white.
        const QImage out = fig->renderImage(QSize(400, 300));
        // Centre (200, 150); circumradius 50 pt = 69 px.
        QCOMPARE(out.pixelColor(200 + 55, 150), kRed);
        QCOMPARE(out.pixelColor(200 - 55, 150), QColor(Qt::white));
        QCOMPARE(out.pixelColor(200, 150), kRed);
    }

    // A limit that is NaN or infinite is refused with an error and the
    // axes keep the limits they had; the twin's x limits are the main ones.
    void nonFiniteLimitsRefused_data()
    {
        QTest::addColumn<bool>("xAxis");
        QTest::addColumn<bool>("onTwin");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        const double nan = std::nan(""), inf = INFINITY;
        // Five rows per axis, ten in all. The twin row for x goes through the limits it shares
        // with the main axes.
        for (bool x : {true, false}) {
            const char* axis = x ? "x" : "y";
            QTest::addRow("%s: NaN first", axis) << x << false << nan << 1.0;
            QTest::addRow("%s: NaN second", axis) << x << false << 0.0 << nan;
            QTest::addRow("%s: Infinity", axis) << x << false << 0.0 << inf;
            QTest::addRow("%s: -Infinity", axis) << x << false << -inf << 1.0;
            QTest::addRow("%s on the twin: NaN", axis) << x << true << nan << 1.0;
        }
    }
    void nonFiniteLimitsRefused()
    {
        QFETCH(bool, xAxis);
        QFETCH(bool, onTwin);
        QFETCH(double, first);
        QFETCH(double, second);
        MplWidget w;
        w.axes->set_xlim(-4, 57);
        // A reversed y axis is used so that a refusal that changed the direction would be noticed
        // too.
        w.axes->set_ylim(45, -5);
        mpl::Axes* twin = w.axes->twinx();
        twin->set_ylim(0, 4.2);
        mpl::Axes* ax = onTwin ? twin : w.axes;
        const auto xBefore = ax->get_xlim();
        const auto yBefore = ax->get_ylim();
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, xAxis ? ax->set_xlim(first, second) : ax->set_ylim(first, second));
        // Both pairs are compared, since one number of a pair or the other axis could have been
        // changed before the error was raised.
        QCOMPARE(ax->get_xlim(), xBefore);
        QCOMPARE(ax->get_ylim(), yBefore);
        // This matters for the twin rows: a refused call on the twin must leave the main axes
        // alone as well.
        QCOMPARE(w.axes->get_xlim(), std::pair(-4.0, 57.0));
        QVERIFY(w.axes->yaxis_inverted());
    }

    // x and y of different lengths: an error, and nothing is added or changed.
    void curveOfUnequalLengthsRefused()
    {
        MplWidget w;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w.axes->plot({0, 1, 2}, {5, 6}));
        QVERIFY(w.axes->lines().empty());
        // The lengths have to be checked before anything is added to the canvas, otherwise an
        // empty curve would stay behind after the exception.
        QCOMPARE(w.figCanvas->plottableCount(), 0);
        mpl::Line2D* line = w.axes->plot({0, 1}, {5, 6});
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, line->set_data({0, 1, 2}, {7}));
        // An empty x is no exception to the rule: zero against one is still a mismatch.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, line->set_data({}, {7}));
        QCOMPARE(line->get_xdata(), (std::vector<double>{0, 1}));
        QCOMPARE(line->get_ydata(), (std::vector<double>{5, 6}));
        // A new length is fine as long as x and y agree, here growing from two points to three.
        line->set_data({0, 1, 2}, {1, 2, 3});
        QCOMPARE(line->get_ydata(), (std::vector<double>{1, 2, 3}));
    }

    // A NaN inside a curve is kept and leaves a gap: the segments to and
    // from it are not drawn, the others are.
    void nanLeavesAGapInACurve()
    {
        auto fig = boxedFigure();
        mpl::Axes* ax = fig->axes()[0];
        ax->set_xlim(0, 4);
        ax->set_ylim(0, 2);
        const double nan = std::nan("");
        // The line is thick enough to cover pixel row 150 fully, so the samples on it are pure
        // red.
        mpl::Line2D* line = ax->plot({0, 1, 2, 3, 4}, {1, 1, nan, 1, 1}, {.linewidth = 4, .color = "r"});
        QVERIFY(std::isnan(line->get_ydata()[2]));
        const QImage out = fig->renderImage(QSize(400, 300));
        // Axes: x 40..360 (80 px per unit), y = 1 at 150 px.
        const auto at = [&](double x) { return out.pixelColor(int(40 + 80 * x), 150); };
        QCOMPARE(at(0.5), kRed);
        QCOMPARE(at(3.5), kRed);
        QCOMPARE(at(1.5), QColor(Qt::white));
        QCOMPARE(at(2.5), QColor(Qt::white));
    }

    void saveWritesReadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "figure.png";
        QTest::newRow("jpg") << "figure.jpg";
        QTest::newRow("bmp") << "figure.bmp";
        QTest::newRow("pdf") << "figure.pdf";
    }
    void saveWritesReadableFiles()
    {
        QFETCH(QString, name);
        // The folder is deleted with this object. It is declared first and so destroyed last,
        // after the file opened in it has been closed.
        QTemporaryDir dir;
        MplWidget w;
        QImage img(4, 4, QImage::Format_ARGB32);
        img.fill(kRed);
        w.axes->imshow(img, {0, 1, 0, 1});
        w.axes->set_xlim(0, 1);
        w.axes->set_ylim(0, 1);
        const QString path = dir.filePath(name);
        QVERIFY(w.fig->savefig(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (name.endsWith(".pdf")) {
            // A PDF file starts with these five bytes. The size check then rules out a file that
            // holds little more than a header.
            QVERIFY(f.read(5) == "%PDF-");
            QVERIFY(f.size() > 500);
        } else {
            QImage back(path);
            // No size is passed to savefig, so the file takes the 500 x 300 of the plot widget's
            // figure.
            QCOMPARE(back.size(), QSize(500, 300));
            const QColor mid = back.pixelColor(250, 150);
            // JPEG is lossy, so red is accepted within a tolerance; the same check serves the
            // lossless formats.
            QVERIFY2(mid.red() > 240 && mid.green() < 20 && mid.blue() < 20, qPrintable(mid.name()));
        }
    }

    void unknownExtensionFails()
    {
        QTemporaryDir dir;
        MplWidget w;
        // A format that cannot be written is reported through the return value, so the caller has
        // to check it.
        QVERIFY(!w.fig->savefig(dir.filePath("figure.xyz")));
    }
};

// Supplies main() with an application object. The moc include after it is needed because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPlotRender)
#include "test_plot_render.moc"
