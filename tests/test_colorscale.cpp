// Colour scale: tick values, label format, minor ticks and the range rule;
// the colour-scale figure in its frame and the colour-scale menu.
#include "ColorScaleTicks.h"
#include "Lumora_Main.h"
#include "MplWidget.h"
#include "Resources.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidgetAction>
#include <qcustomplot.h>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "UserAction.h"
#include "WindowTestMain.h"

namespace {
// The colour-scale menu runs its operations as user actions: with no project
// open the closing redraw of the sections ends the action, after the colour
// settings and the scale have changed.
template <class F>
void runMenuAction(F&& f)
{
    lumora::runUserAction(std::forward<F>(f));
}
}  // namespace

using namespace lumora::colorscale;

// A slot whose name ends in _data fills the table for the slot of the same name, which QtTest then
// runs once per row. The slots before figureLayout call the tick functions alone; from
// figureLayout on, each test builds its own MyApp, so a range or map set in one test's RC is not
// the RC of the next.
class TestColorScale : public QObject {
    Q_OBJECT
private slots:
    void valid_data();
    void valid();
    void labels_data();
    void labels();
    void fixedPointRounding_data();
    void fixedPointRounding();
    void minor_data();
    void minor();
    void enteredRange_data();
    void enteredRange();

    void figureLayout();
    void barTicks_data();
    void barTicks();
    void barColours();
    void oneCanvasAfterManyUpdates();
    void menuStructure();
    void rowReleaseSelectsMapAndClosesMenu_data();
    void rowReleaseSelectsMapAndClosesMenu();
    void previewColumns_data();
    void previewColumns();
    void previewsStayInNormalOrder();
    void minMax_data();
    void minMax();
    void minMaxCancel_data();
    void minMaxCancel();
    void flipTwice();
    void jetThenFlip();
    void choiceWhileFlipped();
};

// The expected values step 1, 2, 3, 5 through each decade, and an end of the range that falls on a
// step belongs to the result.
void TestColorScale::valid_data()
{
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("ends are ticks") << 3.0 << 300.0 << QList<double>{3, 5, 10, 20, 30, 50, 100, 200, 300};
    QTest::newRow("between ticks") << 0.15 << 0.45 << QList<double>{0.2, 0.3};
    // 6 and 9 both lie between the steps 5 and 10, so the list is empty, which is a valid result
    // and not an error.
    QTest::newRow("none") << 6.0 << 9.0 << QList<double>{};
    QTest::newRow("top 10000") << 4000.0 << 10000.0 << QList<double>{5000, 10000};
}

void TestColorScale::valid()
{
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    QFETCH(QList<double>, expected);
    const auto got = validTicks(cmin, cmax);
    QCOMPARE(QList<double>(got.begin(), got.end()), expected);
}

// One number of decimals holds for all labels of a scale. From 0.1 to 10 it is one, so 10 reads
// "10.0"; from 0.1 to 5000 it is none, so 0.1, 0.2, 0.3 and 0.5 all read "0".
void TestColorScale::labels_data()
{
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("defaults 3..300") << 3.0 << 300.0
                                     << QStringList{"3", "5", "10", "20", "30", "50", "100", "200", "300"};
    QTest::newRow("0.1..10") << 0.1 << 10.0
                             << QStringList{"0.1", "0.2", "0.3", "0.5", "1.0", "2.0", "3.0", "5.0", "10.0"};
    QTest::newRow("0.1..1000") << 0.1 << 1000.0
                               << QStringList{"0.1",  "0.2",  "0.3",   "0.5",   "1.0",   "2.0",
                                              "3.0",  "5.0",  "10.0",  "20.0",  "30.0",  "50.0",
                                              "100.0", "200.0", "300.0", "500.0", "1000.0"};
    QTest::newRow("0.1..5000") << 0.1 << 5000.0
                               << QStringList{"0",   "0",   "0",   "0",    "1",    "2",    "3",
                                              "5",   "10",  "20",  "30",   "50",   "100",  "200",
                                              "300", "500", "1000", "2000", "3000", "5000"};
    QTest::newRow("100..5000") << 100.0 << 5000.0
                               << QStringList{"100", "200", "300", "500", "1000", "2000", "3000", "5000"};
    QTest::newRow("6..9 none") << 6.0 << 9.0 << QStringList{};
    QTest::newRow("4..6 single") << 4.0 << 6.0 << QStringList{"5"};
    // a single tick below 1: spread 0.2 from the range, 0.5 rounds to 0 (even) -> one decimal
    QTest::newRow("0.4..0.6 single") << 0.4 << 0.6 << QStringList{"0.5"};
    QTest::newRow("0.15..0.45") << 0.15 << 0.45 << QStringList{"0.2", "0.3"};
    QTest::newRow("1000..10000") << 1000.0 << 10000.0 << QStringList{"1000", "2000", "3000", "5000", "10000"};
    // Both ends lie outside the ticks: the list starts at 0.1, not at 0.05, which the four zeros
    // for 0.1, 0.2, 0.3 and 0.5 show, and it ends at 10000.
    QTest::newRow("0.05..12000 all") << 0.05 << 12000.0
                                     << QStringList{"0",   "0",    "0",    "0",    "1",    "2",    "3",
                                                    "5",   "10",   "20",   "30",   "50",   "100",  "200",
                                                    "300", "500",  "1000", "2000", "3000", "5000", "10000"};
}

// The ticks come from validTicks and not from the table, so a change to the tick values shows up
// here too, as a label too many or too few.
void TestColorScale::labels()
{
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    QFETCH(QStringList, expected);
    const auto ticks = validTicks(cmin, cmax);
    // The range goes in beside the ticks because a single tick, such as 5 in 4..6, has no spread
    // of its own from which to choose the decimals.
    QCOMPARE(tickLabels(ticks, cmin, cmax), expected);
}

void TestColorScale::fixedPointRounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    // 0.5, 1.5 and 2.5 are exact in binary, so they are true ties. Rounding half up would give 1,
    // 2 and 3; half to even gives 0, 2 and 2, so the rows for 0.5 and 2.5 tell the two rules
    // apart.
    QTest::newRow("half to even 0") << 0.5 << 0 << "0";
    QTest::newRow("half to even 2") << 2.5 << 0 << "2";
    QTest::newRow("1.5 -> 2") << 1.5 << 0 << "2";
    QTest::newRow("no separator") << 12345.0 << 0 << "12345";
    QTest::newRow("one decimal") << 10000.0 << 1 << "10000.0";
    QTest::newRow("0.3 one decimal") << 0.3 << 1 << "0.3";
}

void TestColorScale::fixedPointRounding()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(fixedPoint(value, decimals), expected);
}

// Minor ticks are the whole steps of a decade that are no major tick: 4, 6, 7, 8 and 9 times a
// power of ten.
void TestColorScale::minor_data()
{
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::addColumn<QList<double>>("expected");
    // No major tick lies in this range, yet the minor ones do, with both ends included.
    QTest::newRow("6..9") << 6.0 << 9.0 << QList<double>{6, 7, 8, 9};
    // The next minor tick after 90 would be 400, which is above the maximum of 300.
    QTest::newRow("3..300") << 3.0 << 300.0 << QList<double>{4, 6, 7, 8, 9, 40, 60, 70, 80, 90};
    // 0.3 is in the range too but is a major tick, so 0.4 alone remains.
    QTest::newRow("0.25..0.45") << 0.25 << 0.45 << QList<double>{0.4};
    QTest::newRow("1.1..1.9 none") << 1.1 << 1.9 << QList<double>{};
}

void TestColorScale::minor()
{
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    QFETCH(QList<double>, expected);
    const auto got = minorTicks(cmin, cmax);
    QCOMPARE(QList<double>(got.begin(), got.end()), expected);
}

// Entered minimum and maximum, and the range they give: a minimum at or
// above the maximum becomes half the maximum.
static void enteredRangeRows()
{
    // Shared by enteredRange_data and minMax_data, so the same rule is checked on the function and
    // through the dialogs. It also adds the columns, so a caller must run it before adding rows of
    // its own.
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    // The minimum 400 is not below 300, so it becomes 300 / 2 = 150; the maximum stays as entered.
    QTest::newRow("400/300") << 400.0 << 300.0 << 150.0 << 300.0;
    QTest::newRow("100/100") << 100.0 << 100.0 << 50.0 << 100.0;
    // The result 0.05 is below 0.1, the least value the dialogs accept: halving is not held to the
    // dialogs' limits.
    QTest::newRow("0.1/0.1") << 0.1 << 0.1 << 0.05 << 0.1;
}

void TestColorScale::enteredRange_data()
{
    enteredRangeRows();
    QTest::newRow("increasing kept") << 3.0 << 300.0 << 3.0 << 300.0;
}

// The pair comes back as minimum, then maximum; the maximum is the entered one in every row.
void TestColorScale::enteredRange()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    const auto [lo, hi] = lumora::colorscale::enteredRange(minimum, maximum);
    QCOMPARE(lo, cmin);
    QCOMPARE(hi, cmax);
}

namespace {

// Runs `inspect` on the open context menu as soon as it shows; the menu is
// closed afterwards unless `inspect` closed it.
void whenMenuOpens(const std::function<void(QMenu*)>& inspect)
{
    // Must be called before the menu is opened, since the callers read what `inspect` collected
    // straight after the call that shows the menu. The timer has no parent and frees itself once
    // the menu has been seen.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        // Another kind of popup gives null here, and the timer simply tries again 20 ms later.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        // Stopped before `inspect` runs, because `inspect` may itself process events, as when it
        // waits for a submenu, and a further tick would then enter it a second time on the same
        // menu.
        timer->stop();
        // Not a plain delete, as this code runs inside the timer's own signal.
        timer->deleteLater();
        inspect(menu);
        // A QVERIFY that fails inside `inspect` leaves only that lambda, so control still gets
        // here and the menu is closed.
        if (menu->isVisible())
            menu->close();
    });
    timer->start();
}

// The text must match in full and the action must own a menu, so "Flip ColorMap" is not taken for
// it. Null means that there is no such submenu; callers check for it.
QMenu* colorMapSubmenu(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == QLatin1String("ColorMap"))
            return a->menu();
    return nullptr;
}

// With `accept` false the dialog is cancelled and `value` is not used.
struct DialogAnswer {
    bool accept = true;
    double value = 0;
};
// Taken before an answer is typed in, so `start` is the value the dialog opened with.
struct SeenDialog {
    QString title, label;
    double start, min, max, step;
    int decimals;
};

// Answers the coming input dialogs in order; records what each showed.
void answerDialogs(const QList<DialogAnswer>& answers, QList<SeenDialog>* seen)
{
    // Call it before the code that opens the dialogs. `seen` is written from the timer, so the
    // list must live until the last dialog has been answered.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Captures of this lambda are const, while the list has to shrink from one tick to the next;
    // the shared pointer keeps it alive and changeable.
    auto remaining = std::make_shared<QList<DialogAnswer>>(answers);
    QObject::connect(timer, &QTimer::timeout, [timer, remaining, seen] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        // Reached only when the call gave no answers at all, since the timer stops with the last
        // answer; each dialog is then cancelled.
        if (remaining->isEmpty()) {
            dlg->reject();
            return;
        }
        const DialogAnswer a = remaining->takeFirst();
        // Recorded before setDoubleValue below, which would overwrite the starting value.
        seen->append({dlg->windowTitle(), dlg->labelText(), dlg->doubleValue(), dlg->doubleMinimum(),
                      dlg->doubleMaximum(), dlg->doubleStep(), dlg->doubleDecimals()});
        if (a.accept) {
            // QInputDialog holds the value to its own limits and decimals, so answers have to fit
            // them: the ones used here lie in 0.1 to 5000 with at most one decimal.
            dlg->setDoubleValue(a.value);
            dlg->accept();
        } else {
            dlg->reject();
        }
        // The timer ends with the last answer, so it does not touch dialogs that come later.
        if (remaining->isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// What the colour map's own lookup gives at position x / (width - 1),
// as 8-bit channels truncated from 0..1.
QColor expectedColumn(const lumora::ColorMap& cmap, int x, int width)
{
    // Needs a width of at least 2, because the position is divided by width - 1. With 256 entries
    // and a width of 120, column 60 gives 60 / 119 * 256 = 129.08, hence entry 129.
    const int n = cmap.size();
    // The last column has position 1 and would give index n, one past the end; the minimum brings
    // it back to n - 1.
    const int i = std::min(int(std::floor(double(x) / (width - 1) * n)), n - 1);
    const auto& e = cmap.entry(i);
    // Truncated, not rounded: 0.5 * 255 = 127.5 becomes 127.
    return QColor(int(e[0] * 255), int(e[1] * 255), int(e[2] * 255));
}

}  // namespace

// The bar takes the width from 0.34 to 0.5 of a 3 inch figure, about 0.48 inch; the rest is room
// for the label on its left and the tick labels on its right. Bottom and top stay at the defaults.
void TestColorScale::figureLayout()
{
    MyApp app;
    QVERIFY(app.figure);
    QCOMPARE(app.figure->axes().size(), std::size_t(1));
    QCOMPARE(app.figure->axes().front(), app.ax);
    QCOMPARE(app.figure->get_size_inches(), QSizeF(3, 6));
    QCOMPARE(app.figure->subplotpars().left, 0.34);
    QCOMPARE(app.figure->subplotpars().right, 0.5);
    const mpl::SubplotParams defaults;
    QCOMPARE(app.figure->subplotpars().bottom, defaults.bottom);
    QCOMPARE(app.figure->subplotpars().top, defaults.top);
}

void TestColorScale::barTicks_data()
{
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::addColumn<QList<double>>("ticks");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<double>>("minor");
    QTest::newRow("defaults") << 3.0 << 300.0 << QList<double>{3, 5, 10, 20, 30, 50, 100, 200, 300}
                              << QStringList{"3", "5", "10", "20", "30", "50", "100", "200", "300"}
                              << QList<double>{4, 6, 7, 8, 9, 40, 60, 70, 80, 90};
    QTest::newRow("0.1..10") << 0.1 << 10.0 << QList<double>{0.1, 0.2, 0.3, 0.5, 1, 2, 3, 5, 10}
                             << QStringList{"0.1", "0.2", "0.3", "0.5", "1.0", "2.0", "3.0", "5.0", "10.0"}
                             << QList<double>{0.4, 0.6, 0.7, 0.8, 0.9, 4, 6, 7, 8, 9};
    // A range with no major tick still has to give a usable axis: no labels, and minor ticks only.
    QTest::newRow("6..9") << 6.0 << 9.0 << QList<double>{} << QStringList{} << QList<double>{6, 7, 8, 9};
    QTest::newRow("4..6") << 4.0 << 6.0 << QList<double>{5} << QStringList{"5"} << QList<double>{4, 6};
}

// Sets the range in RC, has update_ColorScale carry it to the figure, and reads the result back
// from the plot's right axis, which bears the ticks; the left axis bears only the axis label.
void TestColorScale::barTicks()
{
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    QFETCH(QList<double>, ticks);
    QFETCH(QStringList, labels);
    QFETCH(QList<double>, minor);
    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    app.RC.cmin = cmin;
    app.RC.cmax = cmax;
    app.update_ColorScale();
    auto* canvas = qobject_cast<mpl::FigureCanvas*>(app.canvas);
    QVERIFY(canvas);
    // QCustomPlot works out an axis's tick and label vectors while it replots, so they are read
    // only after this.
    canvas->replot();
    QCPAxis* right = app.ax->axisRect()->axis(QCPAxis::atRight);
    QCPAxis* left = app.ax->axisRect()->axis(QCPAxis::atLeft);
    QVERIFY(right && left);
    QCOMPARE(right->scaleType(), QCPAxis::stLogarithmic);
    QCOMPARE(right->range().lower, cmin);
    QCOMPARE(right->range().upper, cmax);
    QVERIFY(right->visible() && right->ticks() && right->tickLabels());
    QVERIFY(!left->tickLabels());
    const QVector<double> drawnTicks = right->tickVector();
    const QVector<QString> drawnLabels = right->tickVectorLabels();
    QCOMPARE(QList<double>(drawnTicks.begin(), drawnTicks.end()), ticks);
    QCOMPARE(QStringList(drawnLabels.begin(), drawnLabels.end()), labels);
    QVector<double> majorOut, subOut;
    QVector<QString> labelOut;
    // The axis hands out its major ticks and labels but not its minor ones, so its ticker is run
    // once more on the same range to get them.
    right->ticker()->generate(right->range(), QLocale::c(), QLatin1Char('g'), 6, majorOut, &subOut, &labelOut);
    QList<double> subs(subOut.begin(), subOut.end());
    // Sorted because only the values matter here, not the order in which the ticker yields them.
    std::sort(subs.begin(), subs.end());
    QCOMPARE(subs, minor);
    // label on the left, 7 pt; tick labels on the right, 8 pt
    QCOMPARE(left->label(), QStringLiteral("Resistivity (\u03A9m)"));
    QVERIFY(right->label().isEmpty());
    QCOMPARE(app.ax->ylabelFontSize(), 7.0);
    QCOMPARE(app.ax->tickLabelSize(mpl::TickParams::Which::Y), 8.0);
    QCOMPARE(right->tickLabelFont(), left->tickLabelFont());
}

void TestColorScale::barColours()
{
    // first colour of the map at the bottom of the bar, last at the top
    MyApp app;
    runMenuAction([&] { app.set_colormap(1); });  // jet: dark blue at the bottom, dark red at the top
    // 300 x 600 has the proportions of the 3 x 6 inch figure, so fractions of the figure turn into
    // pixels by one factor.
    const QImage img = app.figure->renderImage(QSize(300, 600));
    const mpl::SubplotParams p = app.figure->subplotpars();
    // The middle of the bar: 300 * (0.34 + 0.5) / 2, about pixel 126.
    const int x = int(300 * (p.left + p.right) / 2);
    // Figure fractions count from the bottom, image rows from the top, hence 1 - p. The 4 pixels
    // move the sample inside the bar, off its border.
    const int yBottom = int(600 * (1 - p.bottom)) - 4;
    const int yTop = int(600 * (1 - p.top)) + 4;
    const auto jet = lumora::ColorMap::byName(QStringLiteral("jet"));
    // A tolerance is needed because 4 pixels into the bar the colour has already moved a little
    // from the end of the map.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
               && std::abs(a.blue() - b.blue()) <= 12;
    };
    QVERIFY2(near(img.pixelColor(x, yBottom), jet->lowest()), qPrintable(img.pixelColor(x, yBottom).name()));
    QVERIFY2(near(img.pixelColor(x, yTop), jet->highest()), qPrintable(img.pixelColor(x, yTop).name()));
}

void TestColorScale::oneCanvasAfterManyUpdates()
{
    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // The minimum runs from 0.1 to 29.1, so every round is a real change of the scale.
    for (int i = 0; i < 30; ++i) {
        app.RC.cmin = 0.1 + i;
        app.update_ColorScale();
    }
    QApplication::processEvents();
    QLayout* layout = app.ColorScale_frame->layout();
    QVERIFY(layout);
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->itemAt(0)->widget(), app.canvas);
    auto* canvas = qobject_cast<mpl::FigureCanvas*>(app.canvas);
    QVERIFY(canvas);
    QCOMPARE(canvas->figure(), app.figure);
    QCOMPARE(canvas->parentWidget(), static_cast<QWidget*>(app.ColorScale_frame));
    QVERIFY(canvas->isVisible());
    // A canvas taken out of the layout but still a child of the frame would escape the layout
    // count above; counting the direct children finds it.
    const auto shown = app.ColorScale_frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(shown.size(), 1);
}

void TestColorScale::menuStructure()
{
    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QStringList texts;
    QStringList rowNames;
    QList<QSize> previewSizes;
    QList<QMargins> margins;
    // The lambda only collects; the lists are compared after the menu has closed. If a check in it
    // fails, the lists stay short and the comparisons below fail as well.
    whenMenuOpens([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        QMenu* sub = colorMapSubmenu(menu);
        QVERIFY(sub);
        for (QAction* a : sub->actions()) {
            auto* wa = qobject_cast<QWidgetAction*>(a);
            QVERIFY(wa);
            QWidget* row = wa->defaultWidget();
            QVERIFY(row && row->layout());
            margins << row->layout()->contentsMargins();
            const auto labels = row->findChildren<QLabel*>();
            QCOMPARE(labels.size(), 2);
            // findChildren goes by order of creation, the layout by position. Both must name the
            // same label first, so labels[0] is the preview and labels[1] the name.
            QCOMPARE(row->layout()->itemAt(0)->widget(), labels.value(0));
            previewSizes << labels[0]->size();
            QVERIFY(!labels[0]->pixmap().isNull());
            // Label and pixmap have the same size, so the preview is shown unscaled and uncropped.
            QCOMPARE(labels[0]->pixmap().size(), QSize(120, 15));
            rowNames << labels[1]->text();
        }
        for (QAction* a : menu->actions() + sub->actions())
            QVERIFY(!a->isCheckable());
    });
    app.RC_menu_ColorScale(QPoint(10, 10));
    QCOMPARE(texts, (QStringList{"Set Min/Max...", "|", "ColorMap", "Flip ColorMap"}));
    QCOMPARE(rowNames, (QStringList{"turbo", "jet", "gist_ncar"}));
    QCOMPARE(previewSizes, (QList<QSize>{{120, 15}, {120, 15}, {120, 15}}));
    QCOMPARE(margins, (QList<QMargins>{{5, 3, 5, 3}, {5, 3, 5, 3}, {5, 3, 5, 3}}));
}

// The second row releases the right button over the name label, so neither the button nor the
// child under the pointer may keep the row from being chosen.
void TestColorScale::rowReleaseSelectsMapAndClosesMenu_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("onLabel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("jet, left, on the row") << 1 << int(Qt::LeftButton) << false << "jet";
    QTest::newRow("gist_ncar, right, on the name") << 2 << int(Qt::RightButton) << true << "gist_ncar";
}

void TestColorScale::rowReleaseSelectsMapAndClosesMenu()
{
    QFETCH(int, row);
    QFETCH(int, button);
    QFETCH(bool, onLabel);
    QFETCH(QString, expected);
    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // Both start as true, so the test fails if the lambda never runs or leaves early.
    bool menuStillOpen = true;
    bool submenuStillOpen = true;
    whenMenuOpens([&](QMenu* menu) {
        QMenu* sub = colorMapSubmenu(menu);
        QVERIFY(sub);
        // Opened by popup(), which returns at once, where exec() would block inside the lambda. It
        // must really be open, or finding it closed later would prove nothing.
        sub->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        // An index past the end gives null from value(), which the next check reports.
        auto* wa = qobject_cast<QWidgetAction*>(sub->actions().value(row));
        QVERIFY(wa);
        QWidget* target = wa->defaultWidget();
        if (onLabel)
            target = target->findChildren<QLabel*>().value(1);
        QTest::mouseRelease(target, Qt::MouseButton(button), {}, target->rect().center());
        // Read inside the lambda, straight after the release: whenMenuOpens closes the menu itself
        // afterwards, and a later look would find it closed in any case.
        menuStillOpen = menu->isVisible();
        submenuStillOpen = sub->isVisible();
    });
    app.RC_menu_ColorScale(QPoint(10, 10));
    QVERIFY(!menuStillOpen);
    QVERIFY(!submenuStillOpen);
    // The row's place in the submenu is also the id of the map.
    QCOMPARE(app.RC.cmap_active_id, row);
    QCOMPARE(app.RC.cmap_active.name(), expected);
}

void TestColorScale::previewColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("turbo 120x15") << "turbo" << 120 << 15;
    QTest::newRow("jet 120x15") << "jet" << 120 << 15;
    QTest::newRow("gist_ncar default 100x15") << "gist_ncar" << 100 << 15;
    // A reversed map at a width of 7 takes only a few of the entries, and both ends must still be
    // hit exactly.
    QTest::newRow("jet_r 7x3") << "jet_r" << 7 << 3;
}

void TestColorScale::previewColumns()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    MyApp app;
    const auto cmap = lumora::ColorMap::byName(name);
    QVERIFY(cmap);
    const QImage img = app.generate_colormap_icon(name, width, height).toImage();
    QCOMPARE(img.size(), QSize(width, height));
    // both ends are the map's first and last colours
    QCOMPARE(QColor(img.pixel(0, 0)), expectedColumn(*cmap, 0, width));
    // The last column is checked against the last entry directly, without the index arithmetic of
    // expectedColumn.
    const auto& last = cmap->entry(cmap->size() - 1);
    QCOMPARE(QColor(img.pixel(width - 1, 0)), QColor(int(last[0] * 255), int(last[1] * 255), int(last[2] * 255)));
    // Every pixel is compared, so a column must have one colour over its full height.
    for (int x = 0; x < width; ++x) {
        const QColor want = expectedColumn(*cmap, x, width);
        for (int y = 0; y < height; ++y)
            QCOMPARE(QColor(img.pixel(x, y)), want);
    }
}

// With turbo_r active the menu is opened, and the previews must still match the maps in their
// normal direction.
void TestColorScale::previewsStayInNormalOrder()
{
    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    runMenuAction([&] { app.FlipColorMap(); });
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("turbo_r"));
    QList<QImage> previews;
    whenMenuOpens([&](QMenu* menu) {
        QMenu* sub = colorMapSubmenu(menu);
        QVERIFY(sub);
        for (QAction* a : sub->actions())
            previews << qobject_cast<QWidgetAction*>(a)->defaultWidget()->findChildren<QLabel*>().value(0)
                            ->pixmap().toImage();
    });
    app.RC_menu_ColorScale(QPoint(5, 5));
    QCOMPARE(previews.size(), 3);
    const QStringList names{"turbo", "jet", "gist_ncar"};
    // Columns 0 and 119 are the two ends of a 120 pixel preview and row 7 is its middle; a
    // reversed preview would have the end colours swapped.
    for (int i = 0; i < 3; ++i) {
        const auto cmap = lumora::ColorMap::byName(names[i]);
        QCOMPARE(QColor(previews[i].pixel(0, 7)), expectedColumn(*cmap, 0, 120));
        QCOMPARE(QColor(previews[i].pixel(119, 7)), expectedColumn(*cmap, 119, 120));
    }
}

void TestColorScale::minMax_data()
{
    enteredRangeRows();
    QTest::newRow("10/2000") << 10.0 << 2000.0 << 10.0 << 2000.0;
}

void TestColorScale::minMax()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    MyApp app;
    QList<SeenDialog> seen;
    // Set up before MinMax_cmap, which shows the minimum dialog first and the maximum dialog
    // second; the answers are in that order.
    answerDialogs({{true, minimum}, {true, maximum}}, &seen);
    runMenuAction([&] { app.MinMax_cmap(); });
    QCOMPARE(app.RC.cmin, cmin);
    QCOMPARE(app.RC.cmax, cmax);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].title, QStringLiteral("Color Scale Minimum"));
    QCOMPARE(seen[0].label, QStringLiteral("Minimum:"));
    QCOMPARE(seen[0].start, 3.0);
    QCOMPARE(seen[1].title, QStringLiteral("Color Scale Maximum"));
    QCOMPARE(seen[1].label, QStringLiteral("Maximum:"));
    // The second dialog opens with the old maximum, whatever minimum was just entered, even 400.
    QCOMPARE(seen[1].start, 300.0);
    for (const SeenDialog& d : seen) {
        QCOMPARE(d.min, 0.1);
        QCOMPARE(d.max, 5000.0);
        QCOMPARE(d.decimals, 1);
        QCOMPARE(d.step, 10.0);
    }
}

void TestColorScale::minMaxCancel_data()
{
    QTest::addColumn<bool>("firstAccepted");
    QTest::newRow("cancel in the first") << false;
    // The 7 accepted in the first dialog must be dropped when the second is cancelled: the range
    // changes as a whole or not at all.
    QTest::newRow("OK, then cancel in the second") << true;
}

void TestColorScale::minMaxCancel()
{
    QFETCH(bool, firstAccepted);
    MyApp app;
    // Values other than the defaults 3 and 300, so that the start value checked below can only
    // come from RC.
    app.RC.cmin = 20;
    app.RC.cmax = 2000;
    QList<SeenDialog> seen;
    if (firstAccepted)
        answerDialogs({{true, 7}, {false, 0}}, &seen);
    else
        answerDialogs({{false, 0}}, &seen);
    runMenuAction([&] { app.MinMax_cmap(); });
    // Cancelling the first dialog must keep the second from opening at all.
    QCOMPARE(seen.size(), firstAccepted ? 2 : 1);
    QCOMPARE(seen[0].start, 20.0);
    QCOMPARE(app.RC.cmin, 20.0);
    QCOMPARE(app.RC.cmax, 2000.0);
}

void TestColorScale::flipTwice()
{
    MyApp app;
    QVERIFY(!app.RC.Flip_cmap);
    runMenuAction([&] { app.FlipColorMap(); });
    QVERIFY(app.RC.Flip_cmap);
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("turbo_r"));
    runMenuAction([&] { app.FlipColorMap(); });
    QVERIFY(!app.RC.Flip_cmap);
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("turbo"));
}

void TestColorScale::jetThenFlip()
{
    MyApp app;
    runMenuAction([&] { app.set_colormap(1); });
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("jet"));
    QCOMPARE(app.RC.cmap_active_id, 1);
    runMenuAction([&] { app.FlipColorMap(); });
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("jet_r"));
    const auto jet = lumora::ColorMap::byName(QStringLiteral("jet"));
    // The reversal is checked on the colours too, not only on the name: the first entry of jet_r
    // is the last of jet.
    QCOMPARE(app.RC.cmap_active.entry(0), jet->entry(jet->size() - 1));
}

void TestColorScale::choiceWhileFlipped()
{
    // the reversal stays in force for a newly chosen map
    MyApp app;
    runMenuAction([&] { app.FlipColorMap(); });
    runMenuAction([&] { app.set_colormap(2); });
    QVERIFY(app.RC.Flip_cmap);
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("gist_ncar_r"));
    // Flipping back gives gist_ncar, not turbo: the flip acts on the map chosen last.
    runMenuAction([&] { app.FlipColorMap(); });
    QCOMPARE(app.RC.cmap_active.name(), QStringLiteral("gist_ncar"));
}

// Not QTEST_MAIN, because HOME, the tile catalogue and the resources have to be in place before
// any MyApp is built.
int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestColorScale>(argc, argv);
}
#include "test_colorscale.moc"
