// The scale-bar item: its value follows the shown x range, its drawn length
// the true length of that value, and it sits in the lower-right corner.

#include "ScaleBarItem.h"

#include <QTest>
#include <qcustomplot.h>

class TestScaleBar : public QObject {
    Q_OBJECT
private slots:
    void barFollowsTheShownRange_data();
    void barFollowsTheShownRange();
};

void TestScaleBar::barFollowsTheShownRange_data()
{
    QTest::addColumn<double>("width");   // x range, axis units
    QTest::addColumn<double>("factor");  // true metres per axis unit
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("unitsLong");  // the bar's length in axis units
    QTest::newRow("8 km wide") << 8000.0 << 1.0 << "1 km" << 1000.0;
    QTest::newRow("at 60 degrees north") << 6000.0 << 0.5 << "500 m" << 1000.0;
    QTest::newRow("2.4 km wide") << 2400.0 << 1.0 << "500 m" << 500.0;
}

void TestScaleBar::barFollowsTheShownRange()
{
    QFETCH(double, width);
    QFETCH(double, factor);
    QFETCH(QString, text);
    QFETCH(double, unitsLong);
    QCustomPlot plot;
    plot.resize(800, 500);
    plot.xAxis->setRange(500000.0, 500000.0 + width);
    plot.yAxis->setRange(7000000.0, 7000000.0 + width * 5 / 8);
    QFont font;
    font.setPixelSize(14);
    auto* bar = new ScaleBarItem(&plot, plot.xAxis, factor, Qt::red, QColor(255, 255, 255, 77), font);
    plot.toPixmap(800, 500);  // lays out and draws

    QCOMPARE(bar->value()->text(), text);
    const QRectF area = plot.axisRect()->rect();
    const double expectedPx = unitsLong / width * area.width();
    QVERIFY2(std::abs(bar->lastBar().width() - expectedPx) < 1.0,
             qPrintable(QStringLiteral("%1 px, expected %2").arg(bar->lastBar().width()).arg(expectedPx)));
    // Lower-right corner, inside the axes, the bar above its text.
    QVERIFY(area.contains(bar->lastBox()));
    QVERIFY(area.right() - bar->lastBox().right() < 5);
    QVERIFY(area.bottom() - bar->lastBox().bottom() < 5);
    QVERIFY(bar->lastBox().contains(bar->lastBar()));
    QVERIFY(bar->lastBox().bottom() - bar->lastBar().bottom() > 10);

    // A zoom changes the bar at the next drawing.
    plot.xAxis->setRange(500000.0, 500000.0 + width / 10);
    plot.toPixmap(800, 500);
    QVERIFY(bar->value()->metres < unitsLong * factor);
}

QTEST_MAIN(TestScaleBar)
#include "test_scalebar.moc"
