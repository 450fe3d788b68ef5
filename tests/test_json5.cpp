// The JSON5 reader against the JSON5 1.0.0 grammar: a table of valid texts
// with the values they must give, and a table of invalid ones.
#include "Json5.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using lumora::json5::Value;

namespace {

// The braces at the call site become an initializer_list, whose elements are const, so the items
// are copied into a vector before Value::array() gets them. arr({}) gives an empty array.
Value arr(std::initializer_list<Value> items)
{
    return Value::array(std::vector<Value>(items));
}

// Members go in one after the other through insert(), so the expected object has its keys in the
// order written here. show() prints that order, which makes member order part of what valid()
// compares.
Value obj(std::initializer_list<std::pair<QString, Value>> members)
{
    Value v = Value::object();
    for (const auto& m : members)
        v.insert(m.first, m.second);
    return v;
}

Value num(double d)
{
    return Value::number(d);
}

Value str(const QString& s)
{
    return Value::string(s);
}

// Turns a value into one line of ASCII for comparison and failure messages, calling itself for
// nested items. Quotes and backslashes inside strings are not escaped, so the text is for reading
// and comparing and cannot be parsed back.
QString show(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null: return QStringLiteral("null");
    case Value::Type::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // 17 significant digits tell any two different finite doubles apart, so a value that is off in
    // its last bit gives a different text.
    case Value::Type::Number: return QString::number(v.toNumber(), 'g', 17);
    case Value::Type::String: {
        QString out = QStringLiteral("\"");
        // Works on UTF-16 units, not on characters: Å prints as <00c5>, and a character above
        // U+FFFF prints as its two surrogates, such as <d83d><de00>. Control characters and a NUL
        // inside the string become visible in the same way.
        for (QChar c : v.toString())
            out += (c.unicode() < 0x20 || c.unicode() > 0x7E) ? QStringLiteral("<%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
        return out + u'"';
    }
    case Value::Type::Array: {
        QStringList parts;
        for (const Value& i : v.items())
            parts << show(i);
        return u'[' + parts.join(u',') + u']';
    }
    case Value::Type::Object: {
        QStringList parts;
        // keys() and items() run in parallel, with the value of key i at index i. The key goes
        // through str() so that it is quoted and escaped like any string value.
        for (int i = 0; i < v.size(); ++i)
            parts << show(str(v.keys()[i])) + u':' + show(v.items()[std::size_t(i)]);
        return u'{' + parts.join(u',') + u'}';
    }
    }
    // Reached only for a type that has no case above, since each case returns.
    return {};
}

}  // namespace

// Lets a Value travel in a test table column, as addColumn<Value>() and QFETCH need. It has to
// stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(Value)

class TestJson5 : public QObject {
    Q_OBJECT
private slots:
    void valid_data();
    void valid();
    void invalid_data();
    void invalid();
    void signedZeroAndSigns();
    void numbersRoundOnce_data();
    void numbersRoundOnce();
    void manyKeysKeepOrderAndLastValue();
    void errorPosition();
    void deepNestingIsRefused();
    void nestingUpToTheLimitReads();
};

// Each row is a text and the value it must give. Rows with characters outside ASCII go through
// QString::fromUtf8, so the expected strings do not hang on how a plain literal is converted. In
// the C++ source a doubled backslash is one backslash of the JSON5 text.
void TestJson5::valid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("expected");
    const double inf = std::numeric_limits<double>::infinity();

    // Plain JSON
    QTest::newRow("null") << "null" << Value::null();
    QTest::newRow("true") << "true" << Value::boolean(true);
    QTest::newRow("false") << "false" << Value::boolean(false);
    QTest::newRow("integer") << "42" << num(42);
    QTest::newRow("negative") << "-7" << num(-7);
    QTest::newRow("fraction+exponent") << "1.5e3" << num(1500);
    QTest::newRow("exponent sign") << "25E-2" << num(0.25);
    QTest::newRow("exponent plus") << "2e+2" << num(200);
    QTest::newRow("zero") << "0" << num(0);
    QTest::newRow("zero fraction") << "0.125" << num(0.125);
    QTest::newRow("double-quoted") << "\"abc\"" << str("abc");
    QTest::newRow("empty array") << "[]" << arr({});
    QTest::newRow("empty object") << "{}" << Value::object();
    QTest::newRow("nested") << "{\"a\": [1, {\"b\": null}]}"
                            << obj({{"a", arr({num(1), obj({{"b", Value::null()}})})}});

    // Objects: keys
    QTest::newRow("identifier key") << "{abc: 1}" << obj({{"abc", num(1)}});
    // $ and _ may start a key as well as continue it, and each may be the whole key.
    QTest::newRow("key $ _") << "{$_a1: 1, _: 2, $: 3}" << obj({{"$_a1", num(1)}, {"_", num(2)}, {"$", num(3)}});
    // A key is any identifier name, so words that mean a value elsewhere are plain text before a
    // colon.
    QTest::newRow("reserved word key") << "{null: 1, true: 2, if: 3}" << obj({{"null", num(1)}, {"true", num(2)}, {"if", num(3)}});
    QTest::newRow("single-quoted key") << "{'a b': 1}" << obj({{"a b", num(1)}});
    QTest::newRow("unicode letter key") << QString::fromUtf8("{Åsa: 1, ñ: 2, 数: 3}")
                                        << obj({{QString::fromUtf8("Åsa"), num(1)}, {QString::fromUtf8("ñ"), num(2)}, {QString::fromUtf8("数"), num(3)}});
    // The rows from here to the ZWNJ one take one Unicode category each. Nl and Lm may start a
    // key; Mn, Mc, Nd, Pc and the two joiners are tried in a later place. The opposite case, a key
    // that starts with a combining mark, is among the invalid texts.
    QTest::newRow("letter number Nl start") << QString::fromUtf8("{Ⅻ: 1}") << obj({{QString::fromUtf8("Ⅻ"), num(1)}});
    QTest::newRow("modifier letter Lm start") << QString::fromUtf8("{ʰa: 1}") << obj({{QString::fromUtf8("ʰa"), num(1)}});
    QTest::newRow("combining mark Mn part") << QString::fromUtf8("{a\u0301: 1}") << obj({{QString::fromUtf8("a\u0301"), num(1)}});
    QTest::newRow("spacing mark Mc part") << QString::fromUtf8("{क\u093E: 1}") << obj({{QString::fromUtf8("क\u093E"), num(1)}});
    QTest::newRow("decimal digit Nd part") << QString::fromUtf8("{a1٣: 1}") << obj({{QString::fromUtf8("a1٣"), num(1)}});
    QTest::newRow("connector Pc part") << QString::fromUtf8("{a‿b: 1}") << obj({{QString::fromUtf8("a‿b"), num(1)}});
    QTest::newRow("ZWNJ ZWJ part") << QString::fromUtf8("{a\u200C\u200Db: 1}") << obj({{QString::fromUtf8("a\u200C\u200Db"), num(1)}});
    QTest::newRow("escaped key start") << "{\\u0061bc: 1}" << obj({{"abc", num(1)}});
    QTest::newRow("escaped key part") << "{a\\u0062: 1}" << obj({{"ab", num(1)}});
    // This letter takes two UTF-16 units. The reader has to join them before it asks for the
    // category, since a lone surrogate is not a letter.
    QTest::newRow("letter above U+FFFF") << QString::fromUtf8("{𝐀x: 1}") << obj({{QString::fromUtf8("𝐀x"), num(1)}});
    // The expected object also fixes the place: a keeps its first position and takes the value 3,
    // so the text compared is {"a":3,"b":2}.
    QTest::newRow("last repeated key counts") << "{a: 1, b: 2, a: 3}" << obj({{"a", num(3)}, {"b", num(2)}});
    QTest::newRow("keys are case-sensitive") << "{a: 1, A: 2}" << obj({{"a", num(1)}, {"A", num(2)}});

    // Trailing commas
    QTest::newRow("object trailing comma") << "{a: 1,}" << obj({{"a", num(1)}});
    QTest::newRow("array trailing comma") << "[1, 2,]" << arr({num(1), num(2)});

    // Strings
    QTest::newRow("single-quoted") << "'abc'" << str("abc");
    QTest::newRow("double quote inside single") << "'a\"b'" << str("a\"b");
    QTest::newRow("single quote inside double") << "\"a'b\"" << str("a'b");
    QTest::newRow("escaped quotes") << "'\\'\\\"'" << str("'\"");
    QTest::newRow("escaped backslash") << "'\\\\'" << str("\\");
    QTest::newRow("control escapes") << "'\\b\\f\\n\\r\\t\\v'" << str("\b\f\n\r\t\v");
    // The expected string is put together from single characters because a C string literal would
    // end at the NUL.
    QTest::newRow("\\0") << "'a\\0b'" << str(QString(u'a') + QChar(u'\0') + u'b');
    QTest::newRow("\\0 at end") << "'\\0'" << str(QString(QChar(u'\0')));
    // The two hex digits name a code point, not a byte of UTF-8: \xe5 is U+00E5, the letter å.
    QTest::newRow("\\x") << "'\\x41\\xe5'" << str(QString::fromUtf8("Aå"));
    QTest::newRow("\\u") << "'\\u00C5\\u00e5'" << str(QString::fromUtf8("Åå"));
    // Each escape gives one UTF-16 unit, and the two units side by side form the one character.
    QTest::newRow("\\u surrogate pair") << "'\\ud83d\\ude00'" << str(QString::fromUtf8("😀"));
    // A backslash before a character without an escape meaning just disappears. That holds for \a
    // too, which is the letter a here and not the bell of C.
    QTest::newRow("non-escape char is itself") << "'\\a\\q\\%\\ '" << str("aq% ");
    QTest::newRow("escaped non-ASCII is itself") << QString::fromUtf8("'\\Å'") << str(QString::fromUtf8("Å"));
    // A backslash before a line end removes both from the string. The next rows do the same with
    // each other kind of line end.
    QTest::newRow("continuation LF") << "'a\\\nb'" << str("ab");
    QTest::newRow("continuation CR") << "'a\\\rb'" << str("ab");
    // CR LF has to go as one line end. If just the CR were taken, the LF would be left as a raw
    // line feed, which the invalid texts show to be an error.
    QTest::newRow("continuation CRLF") << "'a\\\r\nb'" << str("ab");
    QTest::newRow("continuation LS") << QString::fromUtf8("'a\\\u2028b'") << str("ab");
    QTest::newRow("continuation PS") << QString::fromUtf8("'a\\\u2029b'") << str("ab");
    // LS and PS may stand unescaped in a string, unlike LF and CR, although all four end a line
    // elsewhere in the text.
    QTest::newRow("unescaped LS PS in string") << QString::fromUtf8("'a\u2028\u2029b'") << str(QString::fromUtf8("a\u2028\u2029b"));
    QTest::newRow("raw non-ASCII") << QString::fromUtf8("\"Å 😀\"") << str(QString::fromUtf8("Å 😀"));

    // Numbers
    QTest::newRow("hex") << "0x1F" << num(31);
    // Both the X and the digits may be of either case: 10 * 256 + 11 * 16 + 12 = 2748.
    QTest::newRow("hex upper X") << "0XaBc" << num(2748);
    QTest::newRow("negative hex") << "-0xff" << num(-255);
    QTest::newRow("plus hex") << "+0x10" << num(16);
    QTest::newRow("leading point") << ".5" << num(0.5);
    QTest::newRow("trailing point") << "5." << num(5);
    QTest::newRow("trailing point exponent") << "5.e1" << num(50);
    QTest::newRow("leading point exponent") << ".5e1" << num(5);
    QTest::newRow("zero trailing point") << "0." << num(0);
    QTest::newRow("plus sign") << "+1.5" << num(1.5);
    QTest::newRow("minus leading point") << "-.5" << num(-0.5);
    QTest::newRow("Infinity") << "Infinity" << num(inf);
    QTest::newRow("+Infinity") << "+Infinity" << num(inf);
    QTest::newRow("-Infinity") << "-Infinity" << num(-inf);
    // NaN differs from itself under the == of double, so these rows pass in valid() only if
    // Value's own comparison treats two NaNs as equal. A sign is accepted and makes no difference
    // to the comparison.
    QTest::newRow("NaN") << "NaN" << num(std::nan(""));
    QTest::newRow("-NaN") << "-NaN" << num(std::nan(""));
    QTest::newRow("+NaN") << "+NaN" << num(std::nan(""));
    // A literal beyond the range of double is not an error: it becomes Infinity, and one too small
    // becomes zero.
    QTest::newRow("huge overflows to Infinity") << "1e400" << num(inf);
    QTest::newRow("tiny underflows to 0") << "1e-400" << num(0);
    // The slash ends the number without a space between. A letter directly after a number is
    // refused instead, as in the invalid text 3in.
    QTest::newRow("number then comment") << "1//c" << num(1);

    // White space and comments
    QTest::newRow("line comment") << "// x\n1" << num(1);
    QTest::newRow("line comment at end") << "1 // the end" << num(1);
    QTest::newRow("block comment") << "/* a\n b */ 1 /**/" << num(1);
    // The comment ends at the first star followed by a slash, even when more stars stand before
    // it.
    QTest::newRow("block comment with stars") << "/*** x **/1" << num(1);
    QTest::newRow("comment inside object") << "{/*c*/a/*c*/:/*c*/1/*c*/,//c\n}" << obj({{"a", num(1)}});
    // If the CR did not end the comment, the 2 and the closing bracket would be swallowed and the
    // array would stay open.
    QTest::newRow("line comment ended by CR") << "[1, // c\r2]" << arr({num(1), num(2)});
    QTest::newRow("line comment ended by LS") << QString::fromUtf8("[1, // c\u20282]") << arr({num(1), num(2)});
    QTest::newRow("white space TAB VT FF SP") << "\t\v\f 1" << num(1);
    QTest::newRow("white space NBSP BOM") << QString::fromUtf8("\u00A0\uFEFF1") << num(1);
    QTest::newRow("white space Zs") << QString::fromUtf8("\u2003\u30001\u2009") << num(1);
    QTest::newRow("line terminators") << QString::fromUtf8("\n\r\u2028\u2029 1") << num(1);
}

void TestJson5::valid()
{
    QFETCH(QString, text);
    QFETCH(Value, expected);
    lumora::json5::ParseError err;
    const std::optional<Value> v = lumora::json5::parse(text, &err);
    // On failure this leaves the function with the parser's message, so the dereferences below
    // never meet an empty optional.
    QVERIFY2(v.has_value(), qPrintable(err.message));
    // The texts are compared first because a mismatch then prints both values in readable form.
    // The == after it checks the comparison of Value itself.
    QCOMPARE(show(*v), show(expected));
    QVERIFY(*v == expected);
}

// Texts that must be refused. Many are one step away from a valid row, so loosening the grammar in
// one place tends to show up here.
void TestJson5::invalid_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only white space") << "  \n ";
    QTest::newRow("only comment") << "// nothing";
    // One value is the whole text: anything after it but white space and comments is an error.
    QTest::newRow("two values") << "1 2";
    QTest::newRow("unterminated block comment") << "1 /* x";
    QTest::newRow("single slash") << "/ 1";
    QTest::newRow("undefined") << "undefined";
    // A word must end where the keyword ends. Matching just the first four letters would read null
    // and leave the x behind.
    QTest::newRow("keyword prefix") << "nullx";
    QTest::newRow("True") << "True";
    QTest::newRow("infinity lower") << "infinity";
    QTest::newRow("Infinityx") << "Infinityx";
    QTest::newRow("NaNa") << "NaNa";
    // A zero may be followed by a point, an exponent or the x of a hex literal, but by no further
    // digit.
    QTest::newRow("leading zero") << "01";
    QTest::newRow("negative leading zero") << "-012";
    QTest::newRow("point alone") << ".";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("two signs") << "+-1";
    // The sign belongs to the number, so no white space may come between them.
    QTest::newRow("sign then space") << "- 1";
    QTest::newRow("exponent without digits") << "1e";
    QTest::newRow("exponent sign without digits") << "1e+";
    QTest::newRow("point exponent") << ".e1";
    QTest::newRow("hex without digits") << "0x";
    QTest::newRow("hex bad digit") << "0x1g";
    QTest::newRow("hex fraction") << "0x1.5";
    QTest::newRow("identifier after number") << "3in";
    // The 0 alone would be a number, but the letter after it may not touch it. Octal and binary
    // prefixes are refused by this, as is 3in.
    QTest::newRow("octal") << "0o17";
    QTest::newRow("binary") << "0b1";
    QTest::newRow("unterminated string") << "'abc";
    QTest::newRow("mismatched quotes") << "'abc\"";
    QTest::newRow("raw LF in string") << "'a\nb'";
    QTest::newRow("raw CR in string") << "'a\rb'";
    QTest::newRow("escape at end") << "'a\\";
    // The digits 1 to 9 are the exception to the rule that an unknown escape stands for itself.
    QTest::newRow("\\1") << "'\\1'";
    QTest::newRow("\\9") << "'\\9'";
    // \0 is the NUL just when no digit follows, so this is an error and not NUL and "1".
    QTest::newRow("\\0 then digit") << "'\\01'";
    QTest::newRow("\\x one digit") << "'\\x4'";
    QTest::newRow("\\x bad digit") << "'\\xg0'";
    QTest::newRow("\\u three digits") << "'\\u00e'";
    QTest::newRow("\\u braces") << "'\\u{41}'";
    QTest::newRow("unterminated array") << "[1, 2";
    QTest::newRow("unterminated object") << "{a: 1";
    QTest::newRow("array missing comma") << "[1 2]";
    QTest::newRow("array double comma") << "[1,,2]";
    QTest::newRow("array only comma") << "[,]";
    QTest::newRow("array leading comma") << "[,1]";
    QTest::newRow("object only comma") << "{,}";
    QTest::newRow("object double comma") << "{a: 1,,}";
    QTest::newRow("missing colon") << "{a 1}";
    QTest::newRow("missing value") << "{a: }";
    QTest::newRow("number key") << "{1: 2}";
    QTest::newRow("key with hyphen") << "{a-b: 1}";
    QTest::newRow("key starting with digit") << "{1a: 1}";
    // The same mark is accepted after a letter, so start and later places need separate checks.
    QTest::newRow("key starting with Mn") << QString::fromUtf8("{\u0301a: 1}");
    QTest::newRow("key escape not \\u") << "{\\x61: 1}";
    QTest::newRow("key escaped space") << "{a\\u0020b: 1}";
    QTest::newRow("key escaped digit start") << "{\\u0031a: 1}";
    QTest::newRow("key with symbol") << QString::fromUtf8("{a€: 1}");
    QTest::newRow("closing bracket mismatch") << "[1}";
    QTest::newRow("stray closing") << "]";
    // The text is U+0001 followed by the digit 1. A control character is not white space unless
    // the grammar lists it, as it does TAB, VT and FF.
    QTest::newRow("control char as space") << QString::fromUtf8("\u00011");
    QTest::newRow("ideographic full stop") << QString::fromUtf8("\u3002");
}

void TestJson5::invalid()
{
    QFETCH(QString, text);
    lumora::json5::ParseError err;
    const std::optional<Value> v = lumora::json5::parse(text, &err);
    QVERIFY2(!v.has_value(), qPrintable(show(*v)));
    QVERIFY(!err.message.isEmpty());
    // Line and column count from 1. Even the empty text must report a position, so no error may
    // leave them at zero.
    QVERIFY(err.line >= 1 && err.column >= 1);
}

void TestJson5::signedZeroAndSigns()
{
    const auto v = lumora::json5::parse(QStringLiteral("[-0, +0, -0x0]"));
    QVERIFY(v);
    // Zero and minus zero compare equal, so the sign bit is read directly. The hex case shows that
    // the minus is applied to the double: negating an integer 0 would lose the sign.
    QVERIFY(std::signbit(v->items()[0].toNumber()));
    QVERIFY(!std::signbit(v->items()[1].toNumber()));
    QVERIFY(std::signbit(v->items()[2].toNumber()));
}

// Expected results are bit patterns, so an error of one unit in the last place shows. Adding up
// hex digits in a double would round twice: for 2^60 + 129 the first 15 digits give 2^56 + 8, a
// tie that falls to 2^56, and the last digit leads to 2^60. The right answer is 2^60 + 256.
void TestJson5::numbersRoundOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("bits");  // of the nearest double
    // Hexadecimal literals beyond 2^53: one rounding, halves to even.
    QTest::newRow("2^60 + 129") << "0x1000000000000081" << quint64(0x43b0000000000001ULL);  // 2^60 + 256
    // Doubles between 2^60 and 2^61 are 256 apart. 2^60 + 128 lies halfway between fractions 0 and
    // 1 and goes to 0; 2^60 + 384 lies between 1 and 2 and goes to 2.
    QTest::newRow("2^60 + 128, half, to even") << "0x1000000000000080" << quint64(0x43b0000000000000ULL);
    QTest::newRow("2^60 + 384, half, to even") << "0x1000000000000180" << quint64(0x43b0000000000002ULL);
    QTest::newRow("2^53 + 1, to even") << "0x20000000000001" << quint64(0x4340000000000000ULL);
    // All 64 bits are set, and the nearest double is 2^64, one more than the largest unsigned
    // 64-bit integer.
    QTest::newRow("2^64 - 1") << "0xFFFFFFFFFFFFFFFF" << quint64(0x43f0000000000000ULL);
    QTest::newRow("negative, beyond 2^53") << "-0x1000000000000081" << quint64(0xc3b0000000000001ULL);
    // The same value as the first row, written with more digits than 64 bits hold. Size has to be
    // judged from the first digit that is not zero.
    QTest::newRow("leading zeros") << "0x0000000000000000001000000000000081" << quint64(0x43b0000000000001ULL);
    // 16^256 is 2^1024, the first power of two past the largest double.
    QTest::newRow("beyond the doubles") << "0x1" + QString(256, QLatin1Char('0')) << quint64(0x7ff0000000000000ULL);
    // Decimal literals, to the nearest double as well.
    QTest::newRow("1e400") << "1e400" << quint64(0x7ff0000000000000ULL);
    // The halfway point between 0 and the smallest subnormal is about 2.47032822920623272e-324, so
    // these two neighbours must fall to different sides.
    QTest::newRow("half the smallest subnormal and below") << "2.4703282292062327e-324" << quint64(0);
    QTest::newRow("half the smallest subnormal and above") << "2.4703282292062328e-324" << quint64(1);
    QTest::newRow("-0e-23") << "-0e-23" << quint64(0x8000000000000000ULL);
    // Exponents written with many digits: leading zeros count for nothing,
    // and the value is that of the literal however long it is.
    const QString one309 = "1" + QString(309, QLatin1Char('0'));   // 1e309
    const QString one1000 = "1" + QString(1000, QLatin1Char('0'));  // 1e1000
    const QString point323 = "0." + QString(323, QLatin1Char('0'));  // then "1": 1e-324
    const QString point322 = "0." + QString(322, QLatin1Char('0'));  // then "1": 1e-323
    QTest::newRow("1e309 as 1 and 309 zeros e-0000000") << one309 + "e-0000000" << quint64(0x7ff0000000000000ULL);
    QTest::newRow("-1e309 as -1 and 309 zeros e-0000000") << "-" + one309 + "e-0000000" << quint64(0xfff0000000000000ULL);
    // chopped(1) takes one zero off the end and leaves 308 of them.
    QTest::newRow("1e308 as 1 and 308 zeros e-0000000") << one309.chopped(1) + "e-0000000" << quint64(0x7fe1ccf385ebc8a0ULL);
    QTest::newRow("1e308 as 1 and 309 zeros e-0000001") << one309 + "e-0000001" << quint64(0x7fe1ccf385ebc8a0ULL);
    // 1e-324 is below half the smallest subnormal and gives 0. 1e-323 is about twice that
    // subnormal and gives bit pattern 2.
    QTest::newRow("1e-324 as 0. 323 zeros 1e+0000000") << point323 + "1e+0000000" << quint64(0);
    QTest::newRow("1e-323 as 0. 322 zeros 1e+0000000") << point322 + "1e+0000000" << quint64(2);
    QTest::newRow("1e-323 as 0. 323 zeros 1e+0000001") << point323 + "1e+0000001" << quint64(2);
    // mid(1) drops the 0 before the point, so the literal begins with the point itself.
    QTest::newRow("1e-324 as .323 zeros 1e0000000") << point323.mid(1) + "1e0000000" << quint64(0);
    QTest::newRow("1e600 as 1 and 1000 zeros e-0000000400") << one1000 + "e-0000000400" << quint64(0x7ff0000000000000ULL);
    // The digits alone are far beyond the doubles, yet 1000 - 692 = 308 brings the value back into
    // range. Digits and exponent therefore have to be combined before anything is rounded to
    // Infinity or zero.
    QTest::newRow("1e308 as 1 and 1000 zeros e-0000000692") << one1000 + "e-0000000692" << quint64(0x7fe1ccf385ebc8a0ULL);
    QTest::newRow("1 as 1 and 1000 zeros e-0000001000") << one1000 + "e-0000001000" << quint64(0x3ff0000000000000ULL);
    QTest::newRow("1e-325 as 1 and 1000 zeros e-0000001325") << one1000 + "e-0000001325" << quint64(0);
    QTest::newRow("1e400 as 1e0000000400") << "1e0000000400" << quint64(0x7ff0000000000000ULL);
}

void TestJson5::numbersRoundOnce()
{
    QFETCH(QString, text);
    QFETCH(quint64, bits);
    const auto v = lumora::json5::parse(text);
    QVERIFY(v && v->isNumber());
    const double d = v->toNumber();
    quint64 got;
    // Compares the bits and not the doubles: QCOMPARE on doubles allows a small relative
    // difference, and 0 equals -0.
    std::memcpy(&got, &d, sizeof got);
    QCOMPARE(QString::number(got, 16), QString::number(bits, 16));
}

void TestJson5::manyKeysKeepOrderAndLastValue()
{
    // Enough keys that a look-up by walking the members would show; the
    // member order is that of first appearance, a repeated key takes its
    // last value at its first place.
    QString text = QStringLiteral("{");
    const int n = 20000;
    // arg() fills both places marked %1, so the members read k0: 0, k1: 1 and so on.
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("k%1: %1, ").arg(i);
    // The repeats come last and out of order, k7 before k0, so a reader that moved a repeated key
    // to the end or sorted the keys would fail the checks below.
    text += QStringLiteral("k7: 'again', k0: 'last', }");
    const auto v = lumora::json5::parse(text);
    QVERIFY(v && v->isObject());
    // The two repeats add no members, so the size stays 20000.
    QCOMPARE(v->size(), n);
    QCOMPARE(v->keys().first(), QStringLiteral("k0"));
    QCOMPARE(v->keys().at(7), QStringLiteral("k7"));
    QCOMPARE(v->keys().last(), QStringLiteral("k%1").arg(n - 1));
    // Looks at the value by position, while the next checks look it up by name. Both ways must
    // agree after a repeated key.
    QCOMPARE(v->items().front().toString(), QStringLiteral("last"));
    QCOMPARE(v->member(QStringLiteral("k7"))->toString(), QStringLiteral("again"));
    QCOMPARE(v->member(QStringLiteral("k12345"))->toNumber(), 12345.0);
    // A name that is not there gives a result that tests false, and look-up is case-sensitive.
    QVERIFY(!v->member(QStringLiteral("K7")));
    // An object built by insert() alone keeps the same rules.
    Value o = Value::object();
    o.insert(QStringLiteral("b"), Value::number(1));
    o.insert(QStringLiteral("a"), Value::number(2));
    o.insert(QStringLiteral("b"), Value::number(3));
    QCOMPARE(o.keys(), (QStringList{"b", "a"}));
    QCOMPARE(o.member(QStringLiteral("b"))->toNumber(), 3.0);
}

void TestJson5::errorPosition()
{
    lumora::json5::ParseError err;
    // Line ends of every kind count: LF, CR LF, CR, LS.
    QVERIFY(!lumora::json5::parse(QString::fromUtf8("{\n a: 1,\r\n b: 2,\r c: 3,\u2028  d: ?}"), &err));
    QCOMPARE(err.line, 5);
    QCOMPARE(err.column, 6);
    QVERIFY2(err.message.contains(QStringLiteral("line 5, column 6")), qPrintable(err.message));
    QVERIFY2(err.message.contains(QStringLiteral("'?'")), qPrintable(err.message));
}

void TestJson5::deepNestingIsRefused()
{
    // Far deeper than the limit: an error, never a stack overflow.
    for (const char* open : {"[", "{a:"}) {
        // The brackets are never closed, so the text is invalid anyway. The check for the word
        // "nesting" makes sure that the depth was the reason and not the missing end.
        const QString text = QString::fromLatin1(open).repeated(200000);
        lumora::json5::ParseError err;
        QVERIFY(!lumora::json5::parse(text, &err));
        QVERIFY2(err.message.contains(QStringLiteral("nesting")), qPrintable(err.message));
    }
}

// Pins the limit from both sides: kMaxDepth arrays inside each other are read, one more is
// refused.
void TestJson5::nestingUpToTheLimitReads()
{
    const int depth = lumora::json5::kMaxDepth;
    const QString text = QStringLiteral("[").repeated(depth) + u'7' + QStringLiteral("]").repeated(depth);
    const auto v = lumora::json5::parse(text);
    QVERIFY(v);
    // Points into v and walks inward, one array per step. After kMaxDepth steps it must stand on
    // the number 7.
    const Value* p = &*v;
    for (int i = 0; i < depth; ++i) {
        QVERIFY(p->isArray() && p->size() == 1);
        p = &p->items()[0];
    }
    QCOMPARE(p->toNumber(), 7.0);
    QVERIFY(!lumora::json5::parse(u'[' + text + u']'));
}

QTEST_APPLESS_MAIN(TestJson5)
#include "test_json5.moc"
