// Number literals in the line-model and project settings files: every
// literal is read from its text, with the JSON grammar exactly plus NaN,
// Infinity and -Infinity, to the nearest double; whole numbers keep their
// digits.
#include "Lumora_Functions.h"
#include "ReaderFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

using lumora::testing::failureOf;
using lumora::testing::writeFile;

namespace {

// A line-model file of one sounding whose "DOI" is `doi`, as raw JSON text.
QByteArray lineFileWithDoi(const QByteArray& doi)
{
    // The literal goes in as raw bytes, so text that is no JSON can be tried as well. The rest of
    // the file stays the same for all rows, so a failed read comes from the literal.
    return "{\"Models\": [{\"ProfileCoordinate\": 0, \"StationNumber\": 1, \"DOI\": " + doi
        + ", \"DataFit\": 1.2, \"LineNumber\": 101, \"LocationXYZ\": [56.0, 9.0, 12.5], "
          "\"Resistivity\": [100, 20.5, 300], \"Thickness\": [5, 10], \"ColumnWidth\": 20}]}";
}

// The comma and the protocol member after the literal mean that it has to end correctly before
// more text, not at the end of the file.
QByteArray settingsWithProject(const QByteArray& literal)
{
    return "{\"ProjectResources\": {\"project\": " + literal + ", \"protocol\": \"LM\"}}";
}

// Infinity has all exponent bits set and no fraction bits. The negative ones add the top bit, and
// the quiet NaN sets the highest fraction bit. Rows that expect NaN demand exactly this pattern.
constexpr quint64 kPosInf = 0x7ff0000000000000ULL;
constexpr quint64 kNegInf = 0xfff0000000000000ULL;
constexpr quint64 kNegZero = 0x8000000000000000ULL;
constexpr quint64 kDblMax = 0x7fefffffffffffffULL;
constexpr quint64 kQuietNaN = 0x7ff8000000000000ULL;

// The bits tell 0 from -0 and let a NaN be compared with a NaN, neither of which == on doubles can
// do.
quint64 bitsOf(double d)
{
    quint64 b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// literal, reads (else "error"), the double's bit pattern, and for whole
// numbers the text they are shown with (empty: not a whole number).
void numberLiteralRows()
{
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<quint64>("bits");
    QTest::addColumn<QString>("shown");
    const auto ok = [](const char* name, const QByteArray& lit, quint64 bits, const char* shown = "") {
        QTest::newRow(name) << lit << true << bits << QString::fromLatin1(shown);
    };
    // The bits and the text are fillers here: both tests return on a refused literal before they
    // compare them.
    const auto error = [](const char* name, const QByteArray& lit) {
        QTest::newRow(name) << lit << false << quint64(0) << QString();
    };

    // Zeros, with small and huge exponents of both signs.
    ok("0", "0", 0, "0");
    // A whole number has no negative zero, so the sign is dropped here, while -0.0 and -0e0 are
    // floating-point and keep it.
    ok("-0 whole is 0", "-0", 0, "0");
    ok("0.0", "0.0", 0);
    ok("-0.0", "-0.0", kNegZero);
    ok("-0e0", "-0e0", kNegZero);
    ok("0e-23", "0e-23", 0);
    ok("0e48", "0e48", 0);
    ok("0.000000e-100", "0.000000e-100", 0);
    ok("0.0E+300", "0.0E+300", 0);
    ok("-0e-23", "-0e-23", kNegZero);
    ok("-0.0E+300", "-0.0E+300", kNegZero);
    ok("0E-400", "0E-400", 0);
    // The exponent does not fit in 64 bits. With zero digits the value is still zero, so an
    // exponent that overflows must not turn it into an error or Infinity.
    ok("0e huge exponent", "0e99999999999999999999", 0);
    ok("-0e huge negative exponent", "-0.00e-99999999999999999999", kNegZero);

    // The largest and smallest doubles and just beyond.
    ok("largest double", "1.7976931348623157e308", kDblMax);
    // The border between the largest double and Infinity is about 1.79769313486231581e308: a last
    // digit of 8 stays below it, a 9 goes past it.
    ok("rounds down to the largest", "1.7976931348623158e308", kDblMax);
    ok("rounds up to infinity", "1.7976931348623159e308", kPosInf);
    ok("1e400", "1e400", kPosInf);
    ok("-1e400", "-1e400", kNegInf);
    ok("1e huge exponent", "1e99999999999999999999", kPosInf);
    ok("400-digit whole", "1" + QByteArray(400, '0'), kPosInf, "");  // shown: checked below
    // As a double this is -Infinity, but it is still a whole number, and the settings test expects
    // all its digits back.
    ok("-400-digit whole", "-" + QByteArray(400, '9'), kNegInf, "");
    ok("smallest normal", "2.2250738585072014e-308", 0x0010000000000000ULL);
    // Lies one bit pattern below the smallest normal double, right at the change to subnormals.
    ok("largest subnormal", "2.2250738585072011e-308", 0x000fffffffffffffULL);
    ok("smallest subnormal 4.9e-324", "4.9e-324", 1);
    // Both spellings are nearest to the same double, about 4.94e-324.
    ok("smallest subnormal 5e-324", "5e-324", 1);
    ok("just below half the smallest", "2.4703282292062327e-324", 0);
    ok("just above half the smallest", "2.4703282292062328e-324", 1);
    ok("-2.4703282292062327e-324", "-2.4703282292062327e-324", kNegZero);
    ok("1e-400", "1e-400", 0);
    ok("-1e-400", "-1e-400", kNegZero);
    // The 1 is at decimal place 401, so the value is 1e-701. The zeros after the point and the
    // exponent add up.
    ok("tiny, many fraction digits", "0." + QByteArray(400, '0') + "1e-300", 0);
    // Exponents written with leading zeros, on literals beyond the doubles.
    ok("1 and 309 zeros e-0000000", "1" + QByteArray(309, '0') + "e-0000000", kPosInf);
    ok("1 and 308 zeros e-0000000", "1" + QByteArray(308, '0') + "e-0000000", 0x7fe1ccf385ebc8a0ULL);
    ok("0. 323 zeros 1e+0000000", "0." + QByteArray(323, '0') + "1e+0000000", 0);
    ok("0. 322 zeros 1e+0000000", "0." + QByteArray(322, '0') + "1e+0000000", 2);
    ok("1 and 1000 zeros e-0000000400", "1" + QByteArray(1000, '0') + "e-0000000400", kPosInf);
    ok("1 and 1000 zeros e-0000001000", "1" + QByteArray(1000, '0') + "e-0000001000", 0x3ff0000000000000ULL);

    // Halfway cases and their neighbours.
    ok("2^53+1 whole, to even", "9007199254740993", 0x4340000000000000ULL, "9007199254740993");
    // Doubles are 2 apart here, so 2^53 + 3 is halfway between 2^53 + 2 and 2^53 + 4. The second
    // has the even fraction, 2. The text still shows the odd number as written.
    ok("2^53+3 whole, to even", "9007199254740995", 0x4340000000000002ULL, "9007199254740995");
    ok("2^53+1 float, to even", "9007199254740993.0", 0x4340000000000000ULL);
    // One digit, 24 places after the point, lifts the value off the tie and changes the result to
    // 2^53 + 2. Cutting long literals short would miss it.
    ok("just above 2^53+1", "9007199254740993.000000000000000000000001", 0x4340000000000001ULL);
    ok("1 + 2^-53, to even", "1.00000000000000011102230246251565404236316680908203125", 0x3ff0000000000000ULL);
    ok("just above 1 + 2^-53", "1.00000000000000011102230246251565404236316680908203126", 0x3ff0000000000001ULL);
    ok("0.1", "0.1", 0x3fb999999999999aULL);
    // 1e22 is the largest power of ten that a double holds exactly; 1e23 has to be rounded.
    ok("1e22 exact", "1e22", 0x4480f0cf064dd592ULL);
    ok("1e23 rounded", "1e23", 0x44b52d02c7e14af6ULL);
    ok("-1.25E+2", "-1.25E+2", 0xc05f400000000000ULL);

    // Whole numbers at and beyond 64 bits.
    ok("2^64-1", "18446744073709551615", 0x43f0000000000000ULL, "18446744073709551615");
    // 2^64 - 1 and 2^64 give the same double, so just the text tells them apart. The two rows
    // around -2^63 work the same way.
    ok("2^64", "18446744073709551616", 0x43f0000000000000ULL, "18446744073709551616");
    ok("30 digits", "123456789012345678901234567890", 0x45f8ee90ff6c373eULL, "123456789012345678901234567890");
    ok("-2^63", "-9223372036854775808", 0xc3e0000000000000ULL, "-9223372036854775808");
    ok("-2^63-1", "-9223372036854775809", 0xc3e0000000000000ULL, "-9223372036854775809");

    // The three words, and near-misses of them.
    ok("NaN", "NaN", kQuietNaN);
    ok("Infinity", "Infinity", kPosInf);
    ok("-Infinity", "-Infinity", kNegInf);
    // A word must be the whole literal: no fraction, exponent or digit may follow it.
    error("Infinity.5", "Infinity.5");
    error("NaN.25", "NaN.25");
    error("NaNe5", "NaNe5");
    error("Infinitye5", "Infinitye5");
    error("-Infe50", "-Infe50");
    // The JSON5 reader takes -NaN, +Infinity, +1, "1.", ".5" and 0x10, but these settings files
    // follow the stricter JSON grammar.
    error("-NaN", "-NaN");
    error("Inf", "Inf");
    error("-Inf", "-Inf");
    error("+Infinity", "+Infinity");
    error("Infinity1", "Infinity1");
    error("nan", "nan");
    error("infinity", "infinity");

    // Not the JSON number grammar.
    error("+1", "+1");
    error("01", "01");
    error("-01", "-01");
    error("00", "00");
    error("1.", "1.");
    error(".5", ".5");
    error("-.5", "-.5");
    error("-", "-");
    error("1e", "1e");
    error("1e+", "1e+");
    error("1E-", "1E-");
    error("1.e5", "1.e5");
    error("1.5.2", "1.5.2");
    error("1e5e5", "1e5e5");
    error("0x10", "0x10");
    error("1_000", "1_000");
}

}  // namespace

// Runs one table of literals through two readers, the line-model file and the project settings, so
// both must follow the same number rules.
class TestJsonNumbers : public QObject {
    Q_OBJECT
private slots:
    void numberLiteralsInLineFile_data();
    void numberLiteralsInLineFile();
    void numberLiteralsInProjectSettings_data();
    void numberLiteralsInProjectSettings();
};

void TestJsonNumbers::numberLiteralsInLineFile_data()
{
    numberLiteralRows();
}

void TestJsonNumbers::numberLiteralsInLineFile()
{
    QFETCH(QByteArray, literal);
    QFETCH(bool, reads);
    QFETCH(quint64, bits);
    QTemporaryDir dir;
    const QByteArray file = lineFileWithDoi(literal);
    const QString path = writeFile(dir, "line.json", file);
    LineModelsClass line;
    // failureOf() turns a LumoraError into its message and gives a null string on success, so an
    // empty message means that the file was read.
    const QString message = failureOf([&] { line.ReadLineModJson(path); });
    if (!reads) {
        // A syntax error at the literal's first byte, which it quotes.
        const qsizetype at = file.indexOf("\"DOI\": ") + 7;
        QVERIFY2(message.startsWith(QStringLiteral("Invalid JSON at byte offset %1: ").arg(at)), qPrintable(message));
        // nan and infinity begin with a lowercase letter, as no number does, so for them the
        // position is checked but not the wording.
        if (!literal.startsWith("nan") && !literal.startsWith("inf"))
            QVERIFY2(message.contains(QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(literal))),
                     qPrintable(message));
        // A refused file must not leave a value behind in the model.
        QVERIFY(line.doi.empty());
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(line.doi.size(), std::size_t(1));
    QCOMPARE(QString::number(bitsOf(line.doi[0]), 16), QString::number(bits, 16));
}

void TestJsonNumbers::numberLiteralsInProjectSettings_data()
{
    numberLiteralRows();
}

void TestJsonNumbers::numberLiteralsInProjectSettings()
{
    QFETCH(QByteArray, literal);
    QFETCH(bool, reads);
    QFETCH(quint64, bits);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QByteArray file = settingsWithProject(literal);
    const QString path = writeFile(dir, "ControllerSettings.json", file);
    ControllerSettingsValues values;
    const QString message = failureOf([&] { values = Read_ControllerSettings_json(path); });
    if (!reads) {
        // Here the 11 bytes of the key, colon and space lead to offset 33. The syntax error stands
        // in parentheses inside a longer message, hence contains() where the line file test uses
        // startsWith().
        const qsizetype at = file.indexOf("\"project\": ") + 11;
        QVERIFY2(message.contains(QStringLiteral("(Invalid JSON at byte offset %1: ").arg(at)), qPrintable(message));
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    const JsonValue& project = values.project;
    QCOMPARE(QString::number(bitsOf(project.number), 16), QString::number(bits, 16));
    // A literal without fraction or exponent is a whole number, shown with
    // its digits; every other literal is a floating-point number.
    const bool whole = !literal.contains('.') && !literal.contains('e') && !literal.contains('E')
        && !literal.contains('N') && !literal.contains('I');
    // The kind follows from how the literal is written, not from its value: 1e22 is a Float
    // although it is whole, and a number too large for any double is still an Integer.
    QCOMPARE(project.kind, whole ? JsonValue::Kind::Integer : JsonValue::Kind::Float);
    if (whole) {
        // Minus zero is the one whole literal whose text changes; the others come back digit for
        // digit.
        const QString digits = literal == "-0" ? QStringLiteral("0") : QString::fromLatin1(literal);
        QCOMPARE(project.displayText(), digits);
        // The text given in the table is a second check, independent of the one worked out from
        // the literal. The very long whole numbers give none and rely on the first.
        if (!shown.isEmpty())
            QCOMPARE(project.displayText(), shown);
    }
}

QTEST_GUILESS_MAIN(TestJsonNumbers)
#include "test_jsonnumbers.moc"
