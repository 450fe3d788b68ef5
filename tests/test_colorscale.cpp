// Colour scale: tick values, label format, minor ticks and the range rule.
#include "ColorScaleTicks.h"

#include <QtTest>

using namespace lumora::colorscale;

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
};

void TestColorScale::valid_data()
{
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("ends are ticks") << 3.0 << 300.0 << QList<double>{3, 5, 10, 20, 30, 50, 100, 200, 300};
    QTest::newRow("between ticks") << 0.15 << 0.45 << QList<double>{0.2, 0.3};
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
    QTest::newRow("0.05..12000 all") << 0.05 << 12000.0
                                     << QStringList{"0",   "0",    "0",    "0",    "1",    "2",    "3",
                                                    "5",   "10",   "20",   "30",   "50",   "100",  "200",
                                                    "300", "500",  "1000", "2000", "3000", "5000", "10000"};
}

void TestColorScale::labels()
{
    QFETCH(double, cmin);
    QFETCH(double, cmax);
    QFETCH(QStringList, expected);
    const auto ticks = validTicks(cmin, cmax);
    QCOMPARE(tickLabels(ticks, cmin, cmax), expected);
}

void TestColorScale::fixedPointRounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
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

void TestColorScale::minor_data()
{
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("6..9") << 6.0 << 9.0 << QList<double>{6, 7, 8, 9};
    QTest::newRow("3..300") << 3.0 << 300.0 << QList<double>{4, 6, 7, 8, 9, 40, 60, 70, 80, 90};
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

void TestColorScale::enteredRange_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("cmin");
    QTest::addColumn<double>("cmax");
    QTest::newRow("400/300") << 400.0 << 300.0 << 150.0 << 300.0;
    QTest::newRow("100/100") << 100.0 << 100.0 << 50.0 << 100.0;
    QTest::newRow("0.1/0.1") << 0.1 << 0.1 << 0.05 << 0.1;
    QTest::newRow("increasing kept") << 3.0 << 300.0 << 3.0 << 300.0;
}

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

QTEST_GUILESS_MAIN(TestColorScale)
#include "test_colorscale.moc"
