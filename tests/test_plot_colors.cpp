// Colour maps, colour names and the two plot styles.
#include "ColorMaps.h"
#include "mpl_style.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Reads the tables from the source tree through a compile-time path. A file that can't be opened
// or parsed gives an empty object, so later lookups yield empty arrays and the comparisons fail
// rather than crash.
QJsonObject shippedTables()
{
    QFile f(QStringLiteral(LUMORA_SOURCE_DIR "/data/colormaps.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Works out the expected colour from the JSON itself, not through ColorMap. Components in 0 to 1
// are scaled by 255 and rounded to nearest, so 0.5 gives 127.5 and then 128; truncating would be
// one off.
QColor tableColour(const QJsonArray& table, int i)
{
    const QJsonArray e = table.at(i).toArray();
    return QColor(int(std::lround(e.at(0).toDouble() * 255)), int(std::lround(e.at(1).toDouble() * 255)),
                  int(std::lround(e.at(2).toDouble() * 255)));
}

}  // namespace

class TestPlotColors : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. The current style is
    // global state, so this keeps a test that stops halfway in another style from affecting the
    // next one.
    void init() { mpl::useStyle(QStringLiteral("default")); }

    void mapEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("entry");
        for (const char* n : {"turbo", "jet", "gist_ncar"}) {
            QTest::addRow("%s low", n) << QString::fromLatin1(n) << 0.0 << 0;
            // A value picks entry floor(value * 256): 0.5 gives exactly 128, while 127.9 / 256 in
            // the next row must stay at 127 instead of rounding up.
            QTest::addRow("%s middle", n) << QString::fromLatin1(n) << 0.5 << 128;
            QTest::addRow("%s just below middle", n) << QString::fromLatin1(n) << 127.9 / 256 << 127;
            // 1.0 * 256 would be one past the end, so the top value has to be held at entry 255.
            QTest::addRow("%s high", n) << QString::fromLatin1(n) << 1.0 << 255;
        }
    }
    void mapEntries()
    {
        QFETCH(QString, name);
        QFETCH(double, value);
        QFETCH(int, entry);
        const QJsonArray table = shippedTables().value("maps").toObject().value(name).toArray();
        QCOMPARE(table.size(), 256);
        const auto cmap = lumora::ColorMap::byName(name);
        QVERIFY(cmap);
        QCOMPARE(cmap->size(), 256);
        QCOMPARE(cmap->entry(entry)[1], table.at(entry).toArray().at(1).toDouble());
        QCOMPARE((*cmap)(value), tableColour(table, entry));
        // The reversed map is the same table backwards.
        const auto rev = lumora::ColorMap::byName(name + "_r");
        QVERIFY(rev);
        QCOMPARE(rev->name(), name + "_r");
        // Entry k of the reversed map is entry 255 - k of the original: 0.5 picks 128 there, which
        // is 127 here, and 0.0 picks 255.
        QCOMPARE((*rev)(value), tableColour(table, entry == 128 ? 127 : 255 - entry));
        QCOMPARE(cmap->reversed()(0.0), tableColour(table, 255));
    }

    void unknownMap() { QVERIFY(!lumora::ColorMap::byName(QStringLiteral("viridis"))); }

    void logNormColours_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expect");  // "low", "high", "clear", or an entry number
        QTest::newRow("below range") << 1.0 << "low";
        QTest::newRow("at minimum") << 3.0 << "low";
        QTest::newRow("above range") << 1000.0 << "high";
        QTest::newRow("at maximum") << 300.0 << "high";
        // (log 30 - log 3) / (log 300 - log 3) is one half, hence entry 128 of 256.
        QTest::newRow("middle") << 30.0 << "128";
        // Zero, negative and NaN values have no logarithm and become fully transparent, unlike
        // positive values below the range, which take the lowest colour.
        QTest::newRow("zero") << 0.0 << "clear";
        QTest::newRow("negative") << -5.0 << "clear";
        QTest::newRow("missing") << std::nan("") << "clear";
    }
    void logNormColours()
    {
        QFETCH(double, value);
        QFETCH(QString, expect);
        const auto cmap = *lumora::ColorMap::byName(QStringLiteral("jet"));
        const QColor c = lumora::colorForValue(cmap, lumora::LogNorm{3.0, 300.0}, value);
        // Dividing an entry number by 256 is exact in binary, so the last branch lands on
        // precisely that entry.
        if (expect == "low")
            QCOMPARE(c, cmap.lowest());
        else if (expect == "high")
            QCOMPARE(c, cmap.highest());
        else if (expect == "clear")
            QCOMPARE(c.alpha(), 0);
        else
            QCOMPARE(c, cmap(expect.toInt() / 256.0));
        // If both end colours were equal, the rows above could not tell a clamp to the wrong end.
        QVERIFY(cmap.lowest() != cmap.highest());
    }

    // The normalisation is (log r - log cmin) / (log cmax - log cmin): for
    // 50 in 5 ... 500 that is a hair below one half in double arithmetic, so
    // the value takes entry 127, not 128 (the log of the ratio would give
    // exactly 0.5).
    void normAtABinEdge()
    {
        const auto cmap = *lumora::ColorMap::byName(QStringLiteral("turbo"));
        const lumora::LogNorm norm{5.0, 500.0};
        QVERIFY(norm(50.0) < 0.5);
        // 127.5 / 256 is the middle of entry 127, so the expected colour doesn't itself depend on
        // rounding at an edge.
        QCOMPARE(lumora::colorForValue(cmap, norm, 50.0), cmap(127.5 / 256.0));
        QRgb one = 0;
        const double v = 50.0;
        lumora::colorsForValues(cmap, norm, std::span<const double>(&v, 1), &one);
        // The bulk function writes premultiplied pixels, so they are converted back before
        // comparing with a plain QColor.
        QCOMPARE(QColor::fromRgba(qUnpremultiply(one)), cmap(127.5 / 256.0));
    }

    // The colours of a whole image are those of its values one by one.
    void manyColoursAsOneByOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("vmin");
        QTest::addColumn<double>("vmax");
        QTest::newRow("jet 3-300") << "jet" << 3.0 << 300.0;
        QTest::newRow("turbo_r 10-1000") << "turbo_r" << 10.0 << 1000.0;
        QTest::newRow("gist_ncar equal range") << "gist_ncar" << 5.0 << 5.0;
        QTest::newRow("jet range below one") << "jet" << 0.01 << 0.5;
    }
    void manyColoursAsOneByOne()
    {
        QFETCH(QString, name);
        QFETCH(double, vmin);
        QFETCH(double, vmax);
        const auto cmap = *lumora::ColorMap::byName(name);
        const lumora::LogNorm norm{vmin, vmax};
        std::vector<double> values = {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                      vmin, vmax, vmin / 2, vmax * 2, 1e-300, 1e300};
        // Values on and beside every colour boundary of the table.
        for (int i = 0; i <= cmap.size(); ++i) {
            // Boundary i lies at i / size of the logarithmic range: for 3 to 300, i = 128 gives 3
            // * 100^0.5 = 30. The loop includes i = size to cover the upper end too.
            const double edge = vmin * std::pow(vmax / vmin, double(i) / cmap.size());
            values.push_back(edge);
            // The closest doubles on either side of the boundary are where a tiny rounding
            // difference between the two functions would change the entry.
            values.push_back(std::nextafter(edge, 0.0));
            values.push_back(std::nextafter(edge, 1e308));
        }
        // A transparent pixel is 0 once premultiplied, so a zero fill would hide elements that
        // were never written. This fill has red above alpha, which no premultiplied colour can
        // have.
        std::vector<QRgb> out(values.size(), 0x12345678u);
        lumora::colorsForValues(cmap, norm, values, out.data());
        for (std::size_t k = 0; k < values.size(); ++k) {
            const QRgb one = qPremultiply(lumora::colorForValue(cmap, norm, values[k]).rgba());
            // Seventeen digits identify a double uniquely, so neighbouring values can be told
            // apart in the failure message.
            QVERIFY2(out[k] == one, qPrintable(QStringLiteral("value %1").arg(values[k], 0, 'g', 17)));
        }
    }

    // With vmin equal to vmax the denominator is zero, so every positive value maps to 0, even 50,
    // which lies above the range. Zero still gives NaN.
    void equalRangeTakesLowest()
    {
        const lumora::LogNorm n{5.0, 5.0};
        QCOMPARE(n(5.0), 0.0);
        QCOMPARE(n(50.0), 0.0);
        QVERIFY(std::isnan(n(0.0)));
    }

    void namedColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("expect");
        QTest::newRow("r") << "r" << QColor(255, 0, 0);
        QTest::newRow("k") << "k" << QColor(0, 0, 0);
        QTest::newRow("red") << "red" << QColor(255, 0, 0);
        QTest::newRow("Black") << "Black" << QColor(0, 0, 0);
        QTest::newRow("black") << "black" << QColor(0, 0, 0);
        QTest::newRow("white") << "white" << QColor(255, 255, 255);
        QTest::newRow("#rrggbb") << "#d62728" << QColor(214, 39, 40);
        // Alpha comes last here, whereas QColor's own eight-digit form puts it first; in the next
        // row 80 hex is alpha 128.
        QTest::newRow("#rrggbbaa") << "#c021ffff" << QColor(192, 33, 255, 255);
        QTest::newRow("#rrggbbaa half") << "#ff000080" << QColor(255, 0, 0, 128);
        // Cycle names count from zero, so C1 is the second colour. The expected values hold only
        // under the default style set by init().
        QTest::newRow("C1 default") << "C1" << QColor(255, 127, 14);
        QTest::newRow("C3 default") << "C3" << QColor(214, 39, 40);
    }
    void namedColours()
    {
        QFETCH(QString, name);
        QFETCH(QColor, expect);
        QCOMPARE(mpl::color(name), expect);
    }

    void badColourNames()
    {
        for (const char* bad : {"notacolour", "#12345", "#zzzzzz", ""})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, mpl::color(QString::fromLatin1(bad)));
    }

    // Names such as C1 are looked up in the style current at the time of the call, so the same
    // name changes colour after useStyle().
    void cycleFollowsStyle()
    {
        const QJsonArray dark = shippedTables().value("cycles").toObject().value("dark_background").toArray();
        mpl::useStyle(QStringLiteral("dark_background"));
        QCOMPARE(mpl::color("C1"), QColor(dark.at(1).toString()));
        QCOMPARE(mpl::color("C3"), QColor(dark.at(3).toString()));
        // Guards against the switch having no effect: this is C1 of the default style.
        QVERIFY(mpl::color("C1") != QColor(255, 127, 14));
        QCOMPARE(mpl::currentStyle().figureFace, QColor(Qt::black));
        QCOMPARE(mpl::currentStyle().text, QColor(Qt::white));
        mpl::useStyle(QStringLiteral("default"));
        QCOMPARE(mpl::color("C3"), QColor(214, 39, 40));
        QCOMPARE(mpl::currentStyle().figureFace, QColor(Qt::white));
    }

    void unknownStyle() { QVERIFY_THROWS_EXCEPTION(std::invalid_argument, mpl::useStyle("ggplot")); }
};

// Supplies main() and runs the private slots. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestPlotColors)
#include "test_plot_colors.moc"
