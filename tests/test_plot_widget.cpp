// The plot widget: dark-style decision, toolbars and the view history.
#include "MplWidget.h"

#include <QContextMenuEvent>
#include <QtTest>

namespace {

// The default dark brush differs from the window colours used with it, because equal brushes alone
// already select the dark style. The caller owns the widget, and plot widgets created with it as
// parent are deleted along with it.
std::unique_ptr<QWidget> parentWithPalette(const QColor& window, const QBrush& dark = QBrush(QColor(1, 2, 3)))
{
    auto p = std::make_unique<QWidget>();
    QPalette pal = p->palette();
    pal.setBrush(QPalette::Window, QBrush(window));
    pal.setBrush(QPalette::Dark, dark);
    p->setPalette(pal);
    return p;
}

// A plot widget with a vertical toolbar, shown at 700 x 450 in `top`.
MplWidget* shownPlot(QWidget& top)
{
    // Owned by `top`, so the caller must not delete it.
    auto* w = new MplWidget(&top);
    w->addVerticalToolbar();
    top.resize(700, 450);
    w->resize(700, 450);
    // The window may not be on screen yet when this returns; callers wait for its exposure before
    // they send mouse events or rely on the layout.
    top.show();
    return w;
}

// A mouse drag on `w` with `button` held, in a few steps, as a hand makes it.
void drag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to)
{
    QTest::mousePress(w, button, {}, from);
    // The steps end at 4/4, so the last move is already at `to` when the button is released there.
    for (int i = 1; i <= 4; ++i) {
        const QPointF p = QPointF(from) + QPointF(to - from) * (i / 4.0);
        // A move reports no button of its own but does list the one being held. The event is built
        // by hand to state that, since the toolbar's dragging depends on which button is down.
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, button, {}, to);
}

// Sorts a pair of limits so that extents can be compared without regard to the axis direction.
std::pair<double, double> ordered(std::pair<double, double> p)
{
    return p.first <= p.second ? p : std::pair{p.second, p.first};
}

// The zoom rectangle comes in the four directions a hand can drag it over
// the same two corners, released beyond the axes (down-right and up-left of
// them), and dragged with the right button (zooming out).
enum class Hand {
    ZoomRect, ZoomRectBackwards, ZoomRectDownLeft, ZoomRectUpRight,
    ZoomRectReleasedOutside, ZoomRectReleasedOutsideUpLeft,
    ZoomOutRect, ZoomOutRectBackwards, ZoomOutReleasedOutside,
    Pan, RightDragZoom
};

bool isZoomRect(Hand h)
{
    return h != Hand::Pan && h != Hand::RightDragZoom;
}

bool isZoomOut(Hand h)
{
    return h == Hand::ZoomOutRect || h == Hand::ZoomOutRectBackwards || h == Hand::ZoomOutReleasedOutside;
}

bool releasedOutside(Hand h)
{
    return h == Hand::ZoomRectReleasedOutside || h == Hand::ZoomRectReleasedOutsideUpLeft ||
           h == Hand::ZoomOutReleasedOutside;
}

// A value in the scale of an axis: decades on a log axis.
double scaled(double v, bool log)
{
    return log ? std::log10(v) : v;
}

double unscaled(double t, bool log)
{
    return log ? std::pow(10.0, t) : t;
}

// The data value under pixel `px` of `axis`, found from the pixels where the
// axis draws its two limits `lim` (linear in between, in the axis's scale):
// the axes' geometry, worked out apart from the library's own pixel-to-data
// conversion.
double valueAtPixel(const QCPAxis* axis, std::pair<double, double> lim, double px, bool log = false)
{
    const double p0 = axis->coordToPixel(lim.first), p1 = axis->coordToPixel(lim.second);
    const double a = scaled(lim.first, log), b = scaled(lim.second, log);
    return unscaled(a + (px - p0) / (p1 - p0) * (b - a), log);
}

}  // namespace

// Makes the enum usable as a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Hand)

class TestPlotWidget : public QObject {
    Q_OBJECT
private slots:
    // A dark style chosen by one test stays in force for widgets made later, so without this reset
    // the outcome would depend on the order of the tests.
    void init() { mpl::useStyle(QStringLiteral("default")); }

    // A right-click on the canvas reaches the plot widget's custom menu.
    void contextMenuReachesTheWidget()
    {
        MplWidget w;
        // With this policy the widget emits customContextMenuRequested for a context menu event
        // that reaches it.
        w.setContextMenuPolicy(Qt::CustomContextMenu);
        w.addVerticalToolbar();
        w.resize(400, 300);
        QSignalSpy spy(&w, &QWidget::customContextMenuRequested);
        const QPoint inCanvas(100, 80);
        QContextMenuEvent e(QContextMenuEvent::Mouse, inCanvas, w.figCanvas->mapToGlobal(inCanvas));
        // The event is sent to the canvas, not to the plot widget, so the signal can come only if
        // the canvas lets it pass on to its parent.
        QApplication::sendEvent(w.figCanvas, &e);
        QCOMPARE(spy.count(), 1);
        // The position must arrive in the plot widget's coordinates, which means the canvas's
        // offset inside the widget is added to the point.
        QCOMPARE(spy.at(0).at(0).toPoint(), w.figCanvas->mapTo(&w, inCanvas));
    }

    void paletteDecision_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        // The decision goes by red + green + blue: 76 + 76 + 77 = 229 is still dark, and 230 is
        // the first sum that counts as light.
        QTest::newRow("sum 229") << QColor(76, 76, 77) << true;
        QTest::newRow("sum 230") << QColor(77, 76, 77) << false;
        QTest::newRow("black") << QColor(0, 0, 0) << true;
        QTest::newRow("light grey") << QColor(240, 240, 240) << false;
    }
    void paletteDecision()
    {
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        auto parent = parentWithPalette(window);
        // The parent must have its palette before the plot widget is created, because the
        // constructor takes the decision. The parent also deletes the widget.
        auto* w = new MplWidget(parent.get());
        // The decision shows in two places, the program-wide style and the figure made under it,
        // and they have to agree.
        QCOMPARE(mpl::currentStyle().isDark(), dark);
        QCOMPARE(w->fig->isDark(), dark);
        QCOMPARE(w->fig->facecolor(), dark ? QColor(Qt::black) : QColor(Qt::white));
    }

    // Redraws asked for "at the next chance": one however many requests, none
    // when the canvas was drawn in between, and a request after a drawing
    // still honoured.
    void idleRedraws_data()
    {
        QTest::addColumn<QString>("steps");  // i = draw_idle, d = draw
        QTest::addColumn<int>("immediate");  // replots before the event loop runs
        QTest::addColumn<int>("later");      // replots once it has run
        // Several requests before the event loop runs collapse into one replot.
        QTest::newRow("three requests") << "iii" << 0 << 1;
        QTest::newRow("request, then drawing") << "id" << 1 << 0;
        // Each drawing settles the request before it, so nothing is left for the event loop to do.
        QTest::newRow("drawings between changes") << "ididid" << 3 << 0;
        QTest::newRow("change after the last drawing") << "idi" << 1 << 1;
    }
    void idleRedraws()
    {
        QFETCH(QString, steps);
        QFETCH(int, immediate);
        QFETCH(int, later);
        MplWidget w;
        w.resize(400, 300);
        w.show();
        // Showing the window causes replots of its own. They are waited for and processed before
        // the counter is connected, so that it counts just the steps of this row.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        int replots = 0;
        connect(w.figCanvas, &QCustomPlot::afterReplot, this, [&replots] { ++replots; });
        for (QChar c : steps) {
            if (c == 'i')
                w.figCanvas->draw_idle();
            else
                w.figCanvas->draw();
        }
        // No event loop has run since the steps, so at this point only direct draw() calls may
        // have counted. For "idi" that is one, and the second request is still waiting.
        QCOMPARE(replots, immediate);
        // Runs the event loop long enough for a pending redraw to take place, and for a surplus
        // one to be noticed.
        QTest::qWait(50);
        QCOMPARE(replots, immediate + later);
    }

    void windowBrushEqualToDarkBrush()
    {
        const QColor white(255, 255, 255);
        // White has a sum of 765, far above the limit, so the dark result here can only come from
        // the window and dark brushes being equal.
        auto parent = parentWithPalette(white, QBrush(white));
        MplWidget w(parent.get());
        QVERIFY(mpl::currentStyle().isDark());
        QVERIFY(w.fig->isDark());
    }

    void darkStyleStaysForLaterWidgets()
    {
        // A sum of 90 switches the program-wide style to dark.
        auto darkParent = parentWithPalette(QColor(30, 30, 30));
        // Declared after its parent and so destroyed before it. In the other order the parent
        // would try to delete a widget that lives on the stack.
        MplWidget first(darkParent.get());
        auto lightParent = parentWithPalette(QColor(250, 250, 250));
        // The light parent, with a sum of 750, does not switch the style back: the decision can
        // turn dark on but not off.
        MplWidget later(lightParent.get());
        QVERIFY(later.fig->isDark());
        // The later figure is drawn dark: a corner pixel is the figure colour.
        const QImage img = later.fig->renderImage(QSize(200, 120));
        QCOMPARE(img.pixelColor(2, 2), QColor(Qt::black));
    }

    void fieldsAndDefaults()
    {
        MplWidget w;
        QCOMPARE(w.fig->axes().size(), std::size_t(1));
        QCOMPARE(w.fig->axes()[0], w.axes);
        QCOMPARE(w.figCanvas, w.fig->canvas());
        // The same 500 x 300 is the size of a figure saved without further settings.
        QCOMPARE(w.figCanvas->sizeHint(), QSize(500, 300));
        // Toolbar and twin axes are made on request, so code using these fields must allow for
        // null.
        QVERIFY(!w.toolbar);
        QVERIFY(!w.axY2);
        auto* box = qobject_cast<QBoxLayout*>(w.layout());
        QVERIFY(box);
        QCOMPARE(box->direction(), QBoxLayout::LeftToRight);
        // Without a toolbar the canvas is the first item; a vertical toolbar added later has to
        // end up on its left.
        QCOMPARE(box->itemAt(0)->widget(), w.figCanvas);
    }

    void toolbarPlacement_data()
    {
        QTest::addColumn<int>("kind");  // 0 vertical, 1 vertical extended, 2 horizontal
        QTest::newRow("vertical") << 0;
        QTest::newRow("vertical extended") << 1;
        QTest::newRow("horizontal") << 2;
    }
    void toolbarPlacement()
    {
        QFETCH(int, kind);
        QWidget top;
        auto* w = new MplWidget(&top);
        if (kind == 0)
            w->addVerticalToolbar();
        else if (kind == 1)
            w->addVerticalToolbar_extended();
        else
            w->addHorizontalToolbar();
        // The toolbar is added before the window is sized and shown, so the geometry read below
        // comes from one finished layout.
        top.resize(700, 450);
        w->resize(700, 450);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QVERIFY(w->toolbar);
        // The toolbar is a child of the plot widget and is deleted with it.
        QCOMPARE(w->toolbar->parentWidget(), w);
        const QRect tb = w->toolbar->geometry(), cv = w->figCanvas->geometry();
        if (kind < 2) {
            QCOMPARE(w->toolbar->orientation(), Qt::Vertical);
            // A vertical toolbar lies wholly to the left of the canvas and, unlike the horizontal
            // one, has no coordinate display.
            QVERIFY(tb.right() < cv.left());
            QVERIFY(!w->toolbar->hasCoordinates());
        } else {
            QCOMPARE(w->toolbar->orientation(), Qt::Horizontal);
            QVERIFY(tb.top() > cv.bottom());
            QVERIFY(w->toolbar->hasCoordinates());
            // Moving over the axes shows the data coordinates.
            w->axes->set_xlim(0, 10);
            // The drawing brings the axes rectangle up to date before its centre is taken.
            w->fig->draw();
            const QPointF c = w->axes->axisRect()->rect().center();
            // A plain hover with no button held, at the middle of 0..10, so the x shown should be
            // 5.
            QMouseEvent move(QEvent::MouseMove, c, w->figCanvas->mapToGlobal(c), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w->figCanvas, &move);
            const QString text = w->toolbar->coordinatesLabel()->text();
            QVERIFY2(text.startsWith("x="), qPrintable(text));
            // Takes the text between "x=" and the first space as the number. The tolerance allows
            // for rounding in the display and for a centre that falls between two pixels.
            QVERIFY2(std::abs(text.mid(2).section(' ', 0, 0).toDouble() - 5.0) < 0.1, qPrintable(text));
        }
        // The same action names have to exist on all three kinds of toolbar, since callers look
        // actions up by name.
        for (const char* name : {"home", "back", "forward", "pan", "zoom", "subplots", "customize", "save"})
            QVERIFY2(w->toolbar->namedAction(QString::fromLatin1(name)), name);
    }

    void secondCallAddsSecondToolbar()
    {
        MplWidget w;
        w.addVerticalToolbar();
        auto* first = w.toolbar;
        w.addVerticalToolbar();
        QCOMPARE(w.findChildren<mpl::NavigationToolbar*>().size(), 2);
        // The field refers to the newest toolbar. The first one is not replaced: it stays in the
        // layout, which then holds the canvas and two toolbars.
        QVERIFY(w.toolbar != first);
        QCOMPARE(w.layout()->count(), 3);
    }

    void panAndZoomAreExclusive()
    {
        MplWidget w;
        w.addVerticalToolbar();
        w.toolbar->pan();
        QCOMPARE(w.toolbar->mode(), mpl::NavigationToolbar::Mode::Pan);
        // Switching to zoom while pan is active must end pan mode and also uncheck its button, so
        // that the buttons and the mode agree.
        w.toolbar->zoom();
        QCOMPARE(w.toolbar->mode(), mpl::NavigationToolbar::Mode::Zoom);
        QVERIFY(!w.toolbar->namedAction("pan")->isChecked());
        QVERIFY(w.toolbar->namedAction("zoom")->isChecked());
        // Choosing the active mode again switches it off.
        w.toolbar->zoom();
        QCOMPARE(w.toolbar->mode(), mpl::NavigationToolbar::Mode::None);
    }

    void extendedHomeCallsBackAfterRestoring()
    {
        MplWidget w;
        w.addVerticalToolbar_extended();
        // The cast is valid because the extended call above is what created this toolbar.
        auto* tb = static_cast<VerticalToolbar_extended*>(w.toolbar);
        QVERIFY(!tb->func);
        w.axes->set_xlim(0, 10);
        // The first view stored is the one home() returns to, so 0..10 is pushed before the zoomed
        // 4..6.
        tb->push_current();
        w.axes->set_xlim(4, 6);
        tb->push_current();
        tb->home();  // no callback: only the view
        QCOMPARE(w.axes->get_xlim(), std::pair(0.0, 10.0));

        // Moves away from the home view again, so that the callback can tell a restored view from
        // an unchanged one.
        w.axes->set_xlim(4, 6);
        std::pair<double, double> seen{-1, -1};
        int calls = 0;
        // The callback records the limits at the moment it runs. It sees 0..10 only if the view is
        // restored before the call; the start value -1, -1 would remain if it were not called.
        tb->cornect_addBaseMap([&] {
            seen = w.axes->get_xlim();
            ++calls;
        });
        // The Home button goes through the extended home.
        tb->namedAction("home")->trigger();
        QCOMPARE(calls, 1);
        QCOMPARE(seen, std::pair(0.0, 10.0));
    }

    void historyOverTwoAxes()
    {
        MplWidget w;
        w.addVerticalToolbar();
        auto* tb = w.toolbar;
        mpl::Axes* twin = w.axes->twinx();
        w.axes->set_xlim(0, 100);
        w.axes->set_ylim(50, -5);
        twin->set_ylim(0, 4.2);
        // One entry holds the limits of both axes, so a single push is enough and back() moves
        // them together.
        tb->push_current();
        w.axes->set_xlim(10, 20);
        w.axes->set_ylim(30, 0);
        twin->set_ylim(1, 2);
        tb->push_current();
        QCOMPARE(tb->historySize(), 2);

        // Returns to the first entry. The y limits are compared as ordered pairs, so the downward
        // 50..-5 has to come back with its direction.
        tb->back();
        QCOMPARE(w.axes->get_xlim(), std::pair(0.0, 100.0));
        QCOMPARE(w.axes->get_ylim(), std::pair(50.0, -5.0));
        QCOMPARE(twin->get_ylim(), std::pair(0.0, 4.2));
        tb->forward();
        QCOMPARE(w.axes->get_ylim(), std::pair(30.0, 0.0));
        QCOMPARE(twin->get_ylim(), std::pair(1.0, 2.0));
        tb->forward();  // at the end: nothing changes
        QCOMPARE(twin->get_ylim(), std::pair(1.0, 2.0));
        // Goes to the first entry, not just one step back.
        tb->home();
        QCOMPARE(w.axes->get_xlim(), std::pair(0.0, 100.0));
        QCOMPARE(twin->get_ylim(), std::pair(0.0, 4.2));

        // update() empties the history and leaves the limits alone.
        tb->update();
        QCOMPARE(tb->historySize(), 0);
        w.axes->set_xlim(1, 2);
        tb->home();  // empty history: the view stays
        QCOMPARE(w.axes->get_xlim(), std::pair(1.0, 2.0));
    }

    void viewAtNextPanBecomesHome()
    {
        QWidget top;
        MplWidget* w = shownPlot(top);
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        w->axes->set_xlim(0, 10);
        w->axes->set_ylim(0, 10);
        w->fig->draw();
        // This entry with 0..10 must be gone after update(), otherwise home() at the end would
        // return to it.
        w->toolbar->push_current();
        w->toolbar->update();  // a new drawing: history starts afresh
        w->axes->set_xlim(100, 200);
        w->axes->set_ylim(100, 200);
        w->fig->draw();
        w->toolbar->pan();
        const QPoint c = w->axes->axisRect()->rect().center();
        QTest::mousePress(w->figCanvas, Qt::LeftButton, {}, c);
        QTest::mouseMove(w->figCanvas, c + QPoint(40, 0));
        QTest::mouseRelease(w->figCanvas, Qt::LeftButton, {}, c + QPoint(40, 0));
        // Two entries: the view as it was when the pan began, stored because the history was
        // empty, and the view after it. The check is repeated for a while because the second may
        // be stored a little after the release.
        QTRY_COMPARE(w->toolbar->historySize(), 2);
        // Changes the view without a push, so home() has something to undo.
        w->axes->set_xlim(5, 6);
        w->toolbar->home();
        QCOMPARE(w->axes->get_xlim(), std::pair(100.0, 200.0));
        QCOMPARE(w->axes->get_ylim(), std::pair(100.0, 200.0));
    }

    // Every mouse navigation keeps each axis's direction: a depth axis stays
    // downward, a flipped x stays flipped, on the main axes and the twin.
    void mouseNavigationKeepsDirections_data()
    {
        QTest::addColumn<Hand>("hand");
        QTest::addColumn<bool>("xReversed");
        QTest::addColumn<bool>("yReversed");
        QTest::addColumn<bool>("twinReversed");  // a twin axes is there in every row
        QTest::addColumn<bool>("yLog");          // the main y axis logarithmic
        const struct { const char* name; Hand hand; } hands[] = {
            {"zoom", Hand::ZoomRect}, {"zoom dragged up-left", Hand::ZoomRectBackwards},
            {"zoom dragged down-left", Hand::ZoomRectDownLeft}, {"zoom dragged up-right", Hand::ZoomRectUpRight},
            {"zoom released beyond the axes", Hand::ZoomRectReleasedOutside},
            {"zoom released beyond the axes, up-left", Hand::ZoomRectReleasedOutsideUpLeft},
            {"zoom out", Hand::ZoomOutRect}, {"zoom out dragged up-left", Hand::ZoomOutRectBackwards},
            {"zoom out released beyond the axes", Hand::ZoomOutReleasedOutside},
            {"pan", Hand::Pan}, {"right-drag zoom", Hand::RightDragZoom}};
        for (const auto& h : hands)
            for (int bits = 0; bits < 8; ++bits)
                QTest::addRow("%s, x %s, y %s, twin %s", h.name, bits & 1 ? "reversed" : "plain",
                              bits & 2 ? "reversed" : "plain", bits & 4 ? "reversed" : "plain")
                    << h.hand << bool(bits & 1) << bool(bits & 2) << bool(bits & 4) << false;
        // Zooming out on a log axis works in decades.
        for (const auto& h : hands)
            if (isZoomOut(h.hand))
                for (bool yReversed : {false, true})
                    QTest::addRow("%s, log y %s", h.name, yReversed ? "reversed" : "plain")
                        << h.hand << false << yReversed << false << true;
    }

    void mouseNavigationKeepsDirections()
    {
        QFETCH(Hand, hand);
        QFETCH(bool, xReversed);
        QFETCH(bool, yReversed);
        QFETCH(bool, twinReversed);
        QFETCH(bool, yLog);
        QWidget top;
        MplWidget* w = shownPlot(top);
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        mpl::Axes* twin = w->axes->twinx();
        const auto xlim = xReversed ? std::pair(100.0, 0.0) : std::pair(0.0, 100.0);
        const double yTop = yLog ? 1000.0 : 50.0, yBottom = yLog ? 1.0 : 0.0;
        const auto ylim = yReversed ? std::pair(yTop, yBottom) : std::pair(yBottom, yTop);
        if (yLog)
            w->axes->set_yscale(QStringLiteral("log"));
        const auto tlim = twinReversed ? std::pair(4.0, 0.0) : std::pair(0.0, 4.0);
        w->axes->set_xlim(xlim.first, xlim.second);
        w->axes->set_ylim(ylim.first, ylim.second);
        twin->set_ylim(tlim.first, tlim.second);
        w->fig->draw();

        const QRect area = w->axes->axisRect()->rect();
        QPoint from = area.topLeft() + QPoint(area.width() * 2 / 10, area.height() * 3 / 10);
        QPoint to = area.topLeft() + QPoint(area.width() * 6 / 10, area.height() * 7 / 10);
        if (hand == Hand::ZoomRectBackwards || hand == Hand::ZoomOutRectBackwards || hand == Hand::RightDragZoom)
            std::swap(from, to);  // up and to the left; right-drag: right and up zooms in
        if (hand == Hand::ZoomRectReleasedOutside || hand == Hand::ZoomOutReleasedOutside)
            to = area.bottomRight() + QPoint(30, 25);  // in the canvas's margins
        if (hand == Hand::ZoomRectReleasedOutsideUpLeft) {
            std::swap(from, to);
            to = area.topLeft() - QPoint(30, 25);
        }
        if (hand == Hand::ZoomRectDownLeft)
            std::swap(from.rx(), to.rx());
        if (hand == Hand::ZoomRectUpRight)
            std::swap(from.ry(), to.ry());
        if (hand == Hand::RightDragZoom)
            to = from + QPoint(80, -60);
        QCPAxis* axes[] = {w->axes->xaxis(), w->axes->yaxis(), twin->yaxis()};
        const int along[] = {0, 1, 1};  // 0: x pixels, 1: y pixels
        auto px = [&](QPoint p, int k) { return along[k] == 0 ? p.x() : p.y(); };
        const std::pair<double, double> before[] = {xlim, ylim, tlim};
        const bool log[] = {false, yLog, false};
        double atFrom[3], atTo[3], span[3], onePixel[3];
        std::pair<double, double> corners[3];  // from the geometry: the values at the two corners
        std::pair<double, double> zoomedOut[3];
        double edgeValue[3];  // the limit on the side the mouse was released beyond
        for (int k = 0; k < 3; ++k) {
            // Where the axes draw their limits, and the release pixel held
            // between them.
            const double p0 = axes[k]->coordToPixel(before[k].first), p1 = axes[k]->coordToPixel(before[k].second);
            const double release = std::clamp(double(px(to, k)), std::min(p0, p1), std::max(p0, p1));
            corners[k] = ordered({valueAtPixel(axes[k], before[k], px(from, k), log[k]),
                                  valueAtPixel(axes[k], before[k], release, log[k])});
            edgeValue[k] = std::abs(px(to, k) - p0) < std::abs(px(to, k) - p1) ? before[k].first : before[k].second;
            // Zooming out puts the current view into the rectangle: the first
            // limit at the rectangle's edge on the first limit's side, the
            // second at the other; the axes' edges then show the new limits.
            const bool firstAtLowPixel = p0 < p1;
            const double lowPx = std::min(double(px(from, k)), release), highPx = std::max(double(px(from, k)), release);
            const double q0 = firstAtLowPixel ? lowPx : highPx, q1 = firstAtLowPixel ? highPx : lowPx;
            const double f = scaled(before[k].first, log[k]), s = scaled(before[k].second, log[k]);
            const double perPixel = (s - f) / (q1 - q0);
            zoomedOut[k] = {unscaled(f + (p0 - q0) * perPixel, log[k]), unscaled(f + (p1 - q0) * perPixel, log[k])};
            atFrom[k] = axes[k]->pixelToCoord(px(from, k));
            atTo[k] = axes[k]->pixelToCoord(px(to, k));
            span[k] = axes[k]->range().size();
            onePixel[k] = std::abs(axes[k]->pixelToCoord(1) - axes[k]->pixelToCoord(0));
        }

        if (isZoomRect(hand))
            w->toolbar->zoom();
        else
            w->toolbar->pan();
        drag(w->figCanvas, hand == Hand::RightDragZoom || isZoomOut(hand) ? Qt::RightButton : Qt::LeftButton, from,
             to);
        QTRY_COMPARE(w->toolbar->historySize(), 2);
        w->fig->draw();

        QCOMPARE(w->axes->xaxis_inverted(), xReversed);
        QCOMPARE(w->axes->yaxis_inverted(), yReversed);
        QCOMPARE(twin->yaxis_inverted(), twinReversed);
        const std::pair<double, double> now[] = {w->axes->get_xlim(), w->axes->get_ylim(), twin->get_ylim()};
        for (int k = 0; k < 3; ++k) {
            const double tol = 1.5 * onePixel[k];
            const auto shown = ordered(now[k]);
            switch (hand) {
            case Hand::ZoomRect:
            case Hand::ZoomRectBackwards:
            case Hand::ZoomRectDownLeft:
            case Hand::ZoomRectUpRight:
            case Hand::ZoomRectReleasedOutside:
            case Hand::ZoomRectReleasedOutsideUpLeft: {
                // The new limits are the values at the press and release
                // pixels, to the last bit, whichever corner was pressed: one
                // view for the four directions.  Released beyond the axes:
                // the limit on that side stays, to the last bit.
                if (releasedOutside(hand))
                    QVERIFY2(shown.first == edgeValue[k] || shown.second == edgeValue[k],
                             qPrintable(QString::number(k)));
                else
                    QCOMPARE(shown, ordered({atFrom[k], atTo[k]}));
                const auto expected = corners[k];
                const double eps = 1e-9 * span[k];
                QVERIFY2(std::abs(shown.first - expected.first) <= eps && std::abs(shown.second - expected.second) <= eps,
                         qPrintable(QStringLiteral("axis %1: %2..%3, the corners are at %4..%5").arg(k)
                                        .arg(shown.first, 0, 'g', 17).arg(shown.second, 0, 'g', 17)
                                        .arg(expected.first, 0, 'g', 17).arg(expected.second, 0, 'g', 17)));
                break;
            }
            case Hand::ZoomOutRect:
            case Hand::ZoomOutRectBackwards:
            case Hand::ZoomOutReleasedOutside: {
                const auto expected = zoomedOut[k];
                const auto sc = [&](double v) { return scaled(v, log[k]); };
                const double eps = 1e-9 * std::abs(sc(expected.second) - sc(expected.first));
                QVERIFY2(std::abs(sc(now[k].first) - sc(expected.first)) <= eps &&
                             std::abs(sc(now[k].second) - sc(expected.second)) <= eps,
                         qPrintable(QStringLiteral("axis %1: %2..%3, the old view in the rectangle gives %4..%5").arg(k)
                                        .arg(now[k].first, 0, 'g', 17).arg(now[k].second, 0, 'g', 17)
                                        .arg(expected.first, 0, 'g', 17).arg(expected.second, 0, 'g', 17)));
                break;
            }
            case Hand::Pan:
                // What was under the press point is under the release point.
                QVERIFY2(std::abs(axes[k]->pixelToCoord(px(to, k)) - atFrom[k]) <= tol, qPrintable(QString::number(k)));
                QVERIFY(std::abs(axes[k]->range().size() - span[k]) <= 1e-9 * span[k]);
                break;
            case Hand::RightDragZoom:
                // Right and up zooms in on the main axes about the press point.
                if (k < 2) {
                    QVERIFY2(axes[k]->range().size() < span[k], qPrintable(QString::number(k)));
                    QVERIFY(std::abs(axes[k]->pixelToCoord(px(from, k)) - atFrom[k]) <= tol);
                }
                break;
            }
        }

        // Back and Home bring the first view back, directions included.
        w->toolbar->back();
        QCOMPARE(w->axes->get_xlim(), xlim);
        QCOMPARE(w->axes->get_ylim(), ylim);
        QCOMPARE(twin->get_ylim(), tlim);
        w->toolbar->forward();
        QCOMPARE(w->axes->get_xlim(), now[0]);
        QCOMPARE(twin->get_ylim(), now[2]);
        w->toolbar->home();
        QCOMPARE(w->axes->get_ylim(), ylim);
        QCOMPARE(w->axes->yaxis_inverted(), yReversed);
    }

    // Drags in zoom mode that leave the view as it is: a rectangle less than
    // 5 pixels wide or high is a click that cancels the zoom, whichever
    // corner was pressed first; a press outside the axes, or with the middle
    // button, starts no zoom at all (and keeps no Home view); a rectangle
    // with nothing left inside the axes zooms nowhere.
    void ignoredZoomDrags_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        // In fractions of the axes' rect: 0 its first pixel, 1 its last.
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("history");  // 2: zoomed; 1: only the Home view kept; 0: nothing
        const QPointF centre(0.5, 0.5);
        QTest::newRow("4 px wide, dragged right") << Qt::LeftButton << centre << QPoint(4, 60) << 1;
        QTest::newRow("4 px wide, dragged left") << Qt::LeftButton << centre << QPoint(-4, 60) << 1;
        QTest::newRow("4 px high, dragged down") << Qt::LeftButton << centre << QPoint(60, 4) << 1;
        QTest::newRow("4 px high, dragged up") << Qt::LeftButton << centre << QPoint(-60, -4) << 1;
        QTest::newRow("5 by 5, dragged down-right") << Qt::LeftButton << centre << QPoint(5, 5) << 2;
        QTest::newRow("5 by 5, dragged up-left") << Qt::LeftButton << centre << QPoint(-5, -5) << 2;
        QTest::newRow("pressed left of the axes, dragged in") << Qt::LeftButton << QPointF(-0.05, 0.5)
                                                              << QPoint(150, 40) << 0;
        QTest::newRow("pressed below the axes, dragged in") << Qt::LeftButton << QPointF(0.5, 1.05)
                                                            << QPoint(-60, -150) << 0;
        QTest::newRow("right button pressed above the axes") << Qt::RightButton << QPointF(0.5, -0.05)
                                                             << QPoint(60, 150) << 0;
        QTest::newRow("middle button inside the axes") << Qt::MiddleButton << centre << QPoint(60, 60) << 0;
        QTest::newRow("pressed on the left edge, released further left") << Qt::LeftButton << QPointF(0, 0.5)
                                                                         << QPoint(-30, 60) << 1;
        QTest::newRow("right button on the bottom edge, released below") << Qt::RightButton << QPointF(0.5, 1)
                                                                          << QPoint(60, 30) << 1;
    }
    void ignoredZoomDrags()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPointF, press);
        QFETCH(QPoint, move);
        QFETCH(int, history);
        QWidget top;
        MplWidget* w = shownPlot(top);
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        mpl::Axes* twin = w->axes->twinx();
        w->axes->set_xlim(0, 100);
        w->axes->set_ylim(0, 50);
        twin->set_ylim(0, 4);
        w->fig->draw();
        w->toolbar->zoom();
        const QRect area = w->axes->axisRect()->rect();
        const QPoint from =
            area.topLeft() + QPoint(qRound(press.x() * (area.width() - 1)), qRound(press.y() * (area.height() - 1)));
        QVERIFY(area.contains(from) == (press.x() >= 0 && press.x() <= 1 && press.y() >= 0 && press.y() <= 1));
        drag(w->figCanvas, button, from, from + move);
        const bool zooms = history == 2;
        QCOMPARE(w->toolbar->historySize(), history);
        QCOMPARE(w->axes->get_xlim() != std::pair(0.0, 100.0), zooms);
        QCOMPARE(w->axes->get_ylim() != std::pair(0.0, 50.0), zooms);
        QCOMPARE(twin->get_ylim() != std::pair(0.0, 4.0), zooms);
    }

    // Teardown whatever was drawn (the sanitizer build reports any use of
    // freed memory or of a half-destroyed object here).
    void teardownAfterDrawing_data()
    {
        QTest::addColumn<int>("twins");
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<bool>("canvasFirst");  // the canvas deleted before the figure
        // Three numbers of twins, with and without toolbar, in both orders of deletion: twelve
        // rows.
        for (int twins : {0, 1, 2})
            for (bool toolbar : {false, true})
                for (bool canvasFirst : {false, true})
                    QTest::addRow("%d twins%s%s", twins, toolbar ? ", toolbar" : "",
                                  canvasFirst ? ", canvas first" : "")
                        << twins << toolbar << canvasFirst;
    }
    void teardownAfterDrawing()
    {
        QFETCH(int, twins);
        QFETCH(bool, toolbar);
        QFETCH(bool, canvasFirst);
        // Held by a smart pointer so that the test can choose the moment of teardown and look at
        // the guarded pointers afterwards.
        auto top = std::make_unique<QWidget>();
        auto* w = new MplWidget(top.get());
        if (toolbar)
            w->addVerticalToolbar();
        top->resize(400, 300);
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
        w->axes->plot({0, 1, 2}, {1, 0, 1});
        w->axes->add_rectangles({{0, 0, 1, 1, Qt::red, Qt::black}});
        for (int i = 0; i < twins; ++i) {
            // With two twins the field is overwritten by the second. The first stays part of the
            // figure and has to be cleaned up without it.
            w->axY2 = w->axes->twinx();
            w->axY2->plot({0, 1, 2}, {0.5, 1.5, 0.5});
        }
        w->fig->draw();
        // Guarded pointers become null when their object is destroyed, which makes the end of each
        // object visible. In rows without a twin or toolbar they are null from the start.
        QPointer<mpl::Axes> twin = w->axY2;
        QPointer<mpl::NavigationToolbar> tb = w->toolbar;
        QPointer<mpl::FigureCanvas> canvas = w->figCanvas;
        if (canvasFirst) {
            // Deleting a child widget directly takes it out of its parent, so the parent does not
            // delete it a second time. The figure has to drop its pointer to the canvas as well,
            // which the next check asks for.
            delete w->figCanvas;
            QVERIFY(!w->fig->canvas());
            if (tb)
                tb->home();  // finds no canvas and does nothing
        }
        // Deletes the window and with it the plot widget; axes, toolbar and canvas must all be
        // gone by the time this returns.
        top.reset();
        QVERIFY(!twin);
        QVERIFY(!tb);
        QVERIFY(!canvas);
    }

    void rightDragZooms()
    {
        QWidget top;
        MplWidget* w = shownPlot(top);
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        w->axes->set_xlim(0, 10);
        w->axes->set_ylim(0, 10);
        w->fig->draw();
        // Right-button zooming belongs to pan mode, so that mode has to be switched on first.
        w->toolbar->pan();
        const QPoint c = w->axes->axisRect()->rect().center();
        QTest::mousePress(w->figCanvas, Qt::RightButton, {}, c);
        // A single move straight to the right. With no vertical part the y limits must stay
        // exactly 0..10, while x shrinks to less than 10 units.
        QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(60, 0)), w->figCanvas->mapToGlobal(QPointF(c + QPoint(60, 0))),
                         Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(w->figCanvas, &move);
        QTest::mouseRelease(w->figCanvas, Qt::RightButton, {}, c + QPoint(60, 0));
        const auto [a, b] = w->axes->get_xlim();
        QVERIFY(b - a < 10.0);  // dragged right: zoomed in on x
        QCOMPARE(w->axes->get_ylim(), std::pair(0.0, 10.0));
    }

    // A right press that opens a context menu (as on X11, where the menu
    // comes with the press) ends the drag it began: the menu takes the
    // release, so no rectangle stays drawn and no later move or click
    // changes the view.
    void dragCutOffByAContextMenuEndsThere_data()
    {
        QTest::addColumn<bool>("zoomMode");  // else pan mode
        QTest::newRow("zoom rectangle") << true;
        QTest::newRow("pan mode's right-drag zoom") << false;
    }
    void dragCutOffByAContextMenuEndsThere()
    {
        QFETCH(bool, zoomMode);
        QWidget top;
        MplWidget* w = shownPlot(top);
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        mpl::Axes* twin = w->axes->twinx();
        w->axes->set_xlim(0, 10);
        w->axes->set_ylim(0, 10);
        twin->set_ylim(0, 4);
        w->fig->draw();
        if (zoomMode)
            w->toolbar->zoom();
        else
            w->toolbar->pan();
        const QPoint c = w->axes->axisRect()->rect().center();
        QTest::mousePress(w->figCanvas, Qt::RightButton, {}, c);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, c, w->figCanvas->mapToGlobal(c));
        QApplication::sendEvent(w->figCanvas, &menu);
        QVERIFY(!w->figCanvas->selectionRect()->isActive());
        // The release went to the menu; the mouse comes back without a button.
        for (const QPoint to : {c + QPoint(60, -40), c + QPoint(120, -80)}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(to), w->figCanvas->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w->figCanvas, &move);
        }
        QTest::mouseClick(w->figCanvas, Qt::LeftButton, {}, c + QPoint(120, -80));
        QVERIFY(!w->figCanvas->selectionRect()->isActive());
        QCOMPARE(w->axes->get_xlim(), std::pair(0.0, 10.0));
        QCOMPARE(w->axes->get_ylim(), std::pair(0.0, 10.0));
        QCOMPARE(twin->get_ylim(), std::pair(0.0, 4.0));
    }
};

// Supplies main() with a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPlotWidget)
#include "test_plot_widget.moc"
