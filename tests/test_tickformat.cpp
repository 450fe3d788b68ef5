// Automatic tick labels: one number of decimals for every tick of an axis.
#include "MplWidget.h"
#include "TickFormat.h"

#include <QtTest>
#include <cmath>
#include <limits>

using Ticks = std::vector<double>;
// Lets QTest keep a vector of doubles in a data column, so that addColumn stores it and QFETCH
// reads it back.
Q_DECLARE_METATYPE(Ticks)

class TestTickFormat : public QObject {
    Q_OBJECT
private slots:
    void sharedDecimals_data()
    {
        QTest::addColumn<Ticks>("ticks");
        QTest::addColumn<QStringList>("labels");  // empty: the general format stays
        Ticks halves;
        // Gives nine ticks from 0 to 0.5 * 8 = 4, which doubles hold exactly, so rounding plays no
        // part in this row.
        for (int k = 0; k <= 8; ++k)
            halves.push_back(0.5 * k);
        QTest::newRow("misfit axis 0 .. 4") << halves
                                            << QStringList{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0"};
        QTest::newRow("whole numbers") << Ticks{0, 200, 400, 600} << QStringList{"0", "200", "400", "600"};
        QTest::newRow("quarters") << Ticks{0.25, 0.5, 0.75, 1} << QStringList{"0.25", "0.50", "0.75", "1.00"};
        // In doubles 0.1 * 3 is 0.30000000000000004, so the number of decimals has to be found
        // with a tolerance; an exact test would ask for far more than one.
        QTest::newRow("tenths made by sums") << Ticks{0.1 * 1, 0.1 * 2, 0.1 * 3}
                                             << QStringList{"0.1", "0.2", "0.3"};
        QTest::newRow("negative ticks") << Ticks{-1, -0.5, 0, 0.5} << QStringList{"-1.0", "-0.5", "0.0", "0.5"};
        // The middle value is a leftover of about 4.6e-17, not exactly zero. It must neither raise
        // the number of decimals nor show up in the label.
        QTest::newRow("zero from a sum has no sign") << Ticks{-0.5, 0.1 + 0.2 - 0.3 - 1e-17, 0.5}
                                                     << QStringList{"-0.5", "0.0", "0.5"};
        // Plain number formatting would write the sign of -0.0, so it has to be dropped before the
        // text is made.
        QTest::newRow("negative zero") << Ticks{-0.0, 1.5} << QStringList{"0.0", "1.5"};
        QTest::newRow("elevation") << Ticks{-40, -20, 0, 20} << QStringList{"-40", "-20", "0", "20"};
        QTest::newRow("large with a half") << Ticks{1234.5, 1235} << QStringList{"1234.5", "1235.0"};
        QTest::newRow("one tick") << Ticks{2.5} << QStringList{"2.5"};
        QTest::newRow("only zero") << Ticks{0} << QStringList{"0"};
        // Four decimals are still accepted here, while 5e-5 in a later row would need a fifth and
        // is refused.
        QTest::newRow("ten-thousandths") << Ticks{0, 1e-4, 2e-4} << QStringList{"0.0000", "0.0001", "0.0002"};
        QTest::newRow("no ticks") << Ticks{} << QStringList{};
        // These are whole numbers, yet the set is refused: size alone can rule out shared
        // decimals.
        QTest::newRow("a million") << Ticks{0, 1e6, 2e6} << QStringList{};
        QTest::newRow("below 1e-4") << Ticks{0, 5e-5} << QStringList{};
        // One value that is not finite refuses the whole set, although the other tick could be
        // written.
        QTest::newRow("not a number") << Ticks{1, std::numeric_limits<double>::quiet_NaN()} << QStringList{};
    }
    void sharedDecimals()
    {
        QFETCH(Ticks, ticks);
        QFETCH(QStringList, labels);
        QCOMPARE(lumora::sharedDecimalTickLabels(ticks), labels);
        // An empty label list goes with -1 decimals, also when there were no ticks to label.
        if (labels.isEmpty())
            QCOMPARE(lumora::sharedTickDecimals(ticks), -1);
    }

    // What an axis shows: the automatic ticks of the misfit axis and fixed
    // ticks given without labels.
    void axesWriteSharedDecimals()
    {
        MplWidget w;
        mpl::Axes* twin = w.axes->twinx();
        // The upper limit of 4.2 keeps the tick at 4 inside the axis, so that its label can be
        // looked for below.
        twin->set_ylim(0.0, 4.2);
        w.axes->set_xlim(0, 1000);
        w.axes->set_ylim(0, 1.5);
        // Only positions are given, so the texts still come from the shared-decimal rule: 0.5
        // needs one decimal, hence 1 reads 1.0.
        w.axes->set_yticks({0, 0.5, 1, 1.5});
        w.fig->draw();
        const QVector<QString> misfit = twin->yaxis()->tickVectorLabels();
        QVERIFY2(misfit.size() >= 3, qPrintable(QStringList(misfit.begin(), misfit.end()).join(", ")));
        QCOMPARE(misfit.first(), QStringLiteral("0.0"));
        QVERIFY2(misfit.contains(QStringLiteral("1.0")) && misfit.contains(QStringLiteral("4.0")),
                 qPrintable(QStringList(misfit.begin(), misfit.end()).join(", ")));
        const QVector<QString> fixed = w.axes->yaxis()->tickVectorLabels();
        QCOMPARE(QStringList(fixed.begin(), fixed.end()), (QStringList{"0.0", "0.5", "1.0", "1.5"}));
        const QVector<QString> x = w.axes->xaxis()->tickVectorLabels();
        QVERIFY(!x.isEmpty());
        // Ticks on 0 to 1000 are expected to be whole numbers, so a decimal point here would mean
        // that decimals were added without need.
        for (const QString& label : x)
            QVERIFY2(!label.contains(QLatin1Char('.')), qPrintable(label));
    }
};

QTEST_MAIN(TestTickFormat)
#include "test_tickformat.moc"
