/*
 * Turns JSON5 text into a tree of Value nodes with a recursive-descent parser that reads one code
 * point at a time and never backs up. Control goes from parse() through Parser::run to parseValue,
 * which picks a branch by the first character and comes back to itself through parseObject and
 * parseArray. The parsing methods share the cursor m_pos and leave it just behind what they
 * consumed. Each returns false once fail() has stored a message, and the callers pass that false
 * straight up, so the first error ends the parse and is the one reported. A half-built tree is
 * then dropped rather than returned.
 */
#include "Json5.h"

#include "DecimalToDouble.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace lumora::json5 {

// ---------------------------------------------------------------- Value

Value Value::boolean(bool b)
{
    // Only the tag and its own field are set, here and in the other factories; the rest keep their
    // defaults, so toNumber() on a Bool gives 0.0 rather than an error.
    Value v;
    v.m_type = Type::Bool;
    v.m_bool = b;
    return v;
}

Value Value::number(double d)
{
    Value v;
    v.m_type = Type::Number;
    v.m_number = d;
    return v;
}

Value Value::string(const QString& s)
{
    Value v;
    v.m_type = Type::String;
    v.m_string = s;
    return v;
}

Value Value::array(std::vector<Value> items)
{
    Value v;
    v.m_type = Type::Array;
    v.m_items = std::move(items);
    return v;
}

Value Value::object()
{
    Value v;
    v.m_type = Type::Object;
    return v;
}

// Looks the key up in m_index and returns a pointer into m_items. The pointer is good only until
// the next append or insert on this value, since either may move the vector's storage.
const Value* Value::member(const QString& key) const
{
    if (m_type != Type::Object)
        return nullptr;
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_items[std::size_t(*it)];
}

void Value::append(Value v)
{
    // m_keys and m_index stay as they are, which is why this is for arrays: on an object it would
    // put items() out of step with keys().
    m_items.push_back(std::move(v));
}

void Value::insert(const QString& key, Value v)
{
    // A repeated key overwrites its slot and leaves m_keys alone. Inserting a=1, b=2, a=3 gives
    // the keys a, b and the items 3, 2.
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        m_items[std::size_t(*it)] = std::move(v);
        return;
    }
    // The index is taken before the key is appended, so it equals the place the key and its value
    // are about to get. The three containers must grow together, as member() uses the index on
    // m_items unchecked.
    m_index.insert(key, m_keys.size());
    m_keys.append(key);
    m_items.push_back(std::move(v));
}

// Member order counts: {a:1,b:2} and {b:2,a:1} are not equal, because keys and items are compared
// as sequences. m_index is left out, as it follows from m_keys.
bool operator==(const Value& a, const Value& b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case Value::Type::Null:
        return true;
    case Value::Type::Bool:
        return a.m_bool == b.m_bool;
    case Value::Type::Number:
        // NaN compares unequal to itself under ==, hence the second test. Zero and negative zero
        // count as equal.
        return a.m_number == b.m_number || (std::isnan(a.m_number) && std::isnan(b.m_number));
    case Value::Type::String:
        return a.m_string == b.m_string;
    case Value::Type::Array:
    case Value::Type::Object:
        // Arrays have no keys, so for them this comes down to comparing the items, which recurses
        // into nested values.
        return a.m_keys == b.m_keys && a.m_items == b.m_items;
    }
    return false;
}

// ---------------------------------------------------------------- Parser

namespace {

// Lies above the last Unicode code point, 0x10FFFF, so no character of the text can be mistaken
// for the end.
constexpr char32_t kEnd = 0xFFFFFFFF;

bool isLineTerminator(char32_t c)
{
    return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c)
{
    if (c == 0x09 || c == 0x0B || c == 0x0C || c == 0x20 || c == 0xA0 || c == 0xFEFF)
        return true;
    // kEnd is ruled out first because it is not a code point that has a category. The 0x7F test
    // spares ASCII the table look-up.
    return c != kEnd && c > 0x7F && QChar::category(c) == QChar::Separator_Space;
}

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Value of a hexadecimal digit in either case, or -1 for anything else, kEnd included, so loops
// over digits stop at the end of the text by themselves.
int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// A backslash is not accepted here although it may begin an escaped key character; callers that
// care test for it separately.
bool isIdStart(char32_t c)
{
    if (c == '$' || c == '_')
        return true;
    if (c == kEnd)
        return false;
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

bool isIdPart(char32_t c)
{
    // U+200C and U+200D are the zero-width non-joiner and joiner, allowed inside a name but not at
    // its start.
    if (isIdStart(c) || isDigit(c) || c == 0x200C || c == 0x200D)
        return true;
    if (c == kEnd || c < 0x80)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

QString describe(char32_t c)
{
    if (c == kEnd)
        return QStringLiteral("end of text");
    // Starts at 0x21 so that a space is shown by its code, U+0020, instead of as an invisible
    // character between quotes. A line feed becomes U+000A.
    if (c >= 0x21 && c < 0x7F)
        return QStringLiteral("character '%1'").arg(QChar(char16_t(c)));
    return QStringLiteral("character U+%1").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

// Cursor and error state for one parse. It keeps a reference to the text, not a copy, so the
// string must outlive the parser. An object is good for one run, since nothing resets m_pos.
class Parser {
public:
    explicit Parser(const QString& text) : m_s(text) {}

    std::optional<Value> run(ParseError* error)
    {
        Value v;
        // Fails only on an unterminated block comment. Every later step is guarded by ok, so that
        // message is not overwritten.
        bool ok = skipSpace();
        if (ok && peek() == kEnd)
            ok = fail(QStringLiteral("no value in the text"), m_pos);
        ok = ok && parseValue(v, 0) && skipSpace();
        if (ok && peek() != kEnd)
            ok = fail(QStringLiteral("unexpected %1 after the value").arg(describe(peek())), m_pos);
        if (ok)
            return v;
        // The caller's error is written only on failure and may be null; after a success it still
        // holds whatever it held before.
        if (error)
            *error = m_error;
        return std::nullopt;
    }

private:
    const QString& m_s;
    qsizetype m_pos = 0;
    ParseError m_error;

    // Code point at i (surrogate pairs joined), or kEnd.
    char32_t at(qsizetype i) const
    {
        // Any index at or past the size reads as the end, so look-ahead needs no bounds check. An
        // unpaired surrogate is returned as its own value.
        if (i >= m_s.size())
            return kEnd;
        const QChar c = m_s.at(i);
        if (c.isHighSurrogate() && i + 1 < m_s.size() && m_s.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_s.at(i + 1));
        return c.unicode();
    }
    char32_t peek() const { return at(m_pos); }
    char32_t peekAt(qsizetype ahead) const
    {
        // Only used on ASCII look-ahead, where code units and points agree.
        return at(m_pos + ahead);
    }
    // Steps over both units of a surrogate pair. kEnd is also above 0xFFFF and has to be excluded
    // from that case.
    void advance() { m_pos += (peek() > 0xFFFF && peek() != kEnd) ? 2 : 1; }

    bool fail(const QString& what, qsizetype where)
    {
        int line = 1;
        int column = 1;
        for (qsizetype i = 0; i < where && i < m_s.size(); ++i) {
            const char16_t c = m_s.at(i).unicode();
            if (c == 0x0D && i + 1 < m_s.size() && m_s.at(i + 1).unicode() == 0x0A)
                continue;  // CR LF is one line end, counted at the LF
            if (isLineTerminator(c)) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        m_error.line = line;
        m_error.column = column;
        m_error.message = QStringLiteral("%1 at line %2, column %3").arg(what).arg(line).arg(column);
        return false;
    }
    bool unexpected() { return fail(QStringLiteral("unexpected %1").arg(describe(peek())), m_pos); }

    // White space and comments.
    bool skipSpace()
    {
        for (;;) {
            const char32_t c = peek();
            if (isWhiteSpace(c) || isLineTerminator(c)) {
                advance();
            } else if (c == '/' && peekAt(1) == '/') {
                m_pos += 2;
                // Stops in front of the line terminator, which the next turn of the outer loop
                // takes as white space.
                while (peek() != kEnd && !isLineTerminator(peek()))
                    advance();
            } else if (c == '/' && peekAt(1) == '*') {
                const qsizetype start = m_pos;
                m_pos += 2;
                for (;;) {
                    if (peek() == kEnd)
                        return fail(QStringLiteral("unterminated block comment"), start);
                    if (peek() == '*' && peekAt(1) == '/') {
                        m_pos += 2;
                        break;
                    }
                    advance();
                }
            } else {
                // A slash that opens no comment is left in place, and the caller reports it as an
                // unexpected character.
                return true;
            }
        }
    }

    // depth is the number of arrays and objects already open around this value; only the two
    // bracket cases raise it. Expects the cursor on the first character of the value, with white
    // space already skipped.
    bool parseValue(Value& out, int depth)
    {
        const char32_t c = peek();
        switch (c) {
        case '{':
            return parseObject(out, depth + 1);
        case '[':
            return parseArray(out, depth + 1);
        case '"':
        case '\'': {
            QString s;
            if (!parseString(s))
                return false;
            out = Value::string(s);
            return true;
        }
        case 'n':
            return parseWord(QStringLiteral("null"), out, Value::null());
        case 't':
            return parseWord(QStringLiteral("true"), out, Value::boolean(true));
        case 'f':
            return parseWord(QStringLiteral("false"), out, Value::boolean(false));
        default:
            if (c == '+' || c == '-' || c == '.' || c == 'I' || c == 'N' || isDigit(c))
                return parseNumber(out);
            return unexpected();
        }
    }

    // A keyword that must stand alone: "nullx" is not null.
    bool matchWord(const QString& word)
    {
        if (m_s.mid(m_pos, word.size()) != word)
            return false;
        const char32_t after = at(m_pos + word.size());
        // A backslash could begin an escaped identifier character, so it counts as a continuation
        // of the word too.
        if (isIdPart(after) || after == '\\')
            return false;
        m_pos += word.size();
        return true;
    }

    bool parseWord(const QString& word, Value& out, Value v)
    {
        if (!matchWord(word))
            return unexpected();
        out = std::move(v);
        return true;
    }

    bool parseNumber(Value& out)
    {
        const qsizetype start = m_pos;
        // Kept apart and multiplied in at the end, so "-0" yields negative zero and the sign also
        // applies to hexadecimal numbers and Infinity.
        double sign = 1.0;
        if (peek() == '+' || peek() == '-') {
            sign = peek() == '-' ? -1.0 : 1.0;
            advance();
        }
        if (peek() == 'I' || peek() == 'N') {
            if (matchWord(QStringLiteral("Infinity"))) {
                out = Value::number(sign * std::numeric_limits<double>::infinity());
                return true;
            }
            if (matchWord(QStringLiteral("NaN"))) {
                out = Value::number(std::numeric_limits<double>::quiet_NaN());
                return true;
            }
            return unexpected();
        }
        double value = 0.0;
        // Must come before the decimal branch, which would take the 0 and then stop at the x. In
        // hexadecimal, e is a digit: 0x1e is 30, not the start of an exponent.
        if (peek() == '0' && (peekAt(1) == 'x' || peekAt(1) == 'X')) {
            m_pos += 2;
            if (hexValue(peek()) < 0)
                return fail(QStringLiteral("hexadecimal number without digits"), m_pos);
            std::string digits;
            while (hexValue(peek()) >= 0) {
                digits += char(peek());
                advance();
            }
            value = hexToDouble(digits);
        } else {
            std::string literal;
            const qsizetype intStart = m_pos;
            if (peek() == '0') {
                literal += '0';
                advance();
                // "0", "0.5" and "0e1" go on from here, while "012" is refused, with the error
                // placed at the start of the number, sign included.
                if (isDigit(peek()))
                    return fail(QStringLiteral("number with a leading zero"), start);
            } else {
                while (isDigit(peek())) {
                    literal += char(peek());
                    advance();
                }
            }
            const bool hasInt = m_pos > intStart;
            bool hasFrac = false;
            if (peek() == '.') {
                literal += '.';
                advance();
                while (isDigit(peek())) {
                    literal += char(peek());
                    advance();
                    hasFrac = true;
                }
            }
            // One side of the point is enough: "5." and ".5" pass, a lone "." or "+" does not.
            if (!hasInt && !hasFrac)
                return fail(QStringLiteral("number without digits"), start);
            if (peek() == 'e' || peek() == 'E') {
                literal += 'e';
                advance();
                if (peek() == '+' || peek() == '-') {
                    literal += char(peek());
                    advance();
                }
                if (!isDigit(peek()))
                    return fail(QStringLiteral("exponent without digits"), m_pos);
                while (isDigit(peek())) {
                    literal += char(peek());
                    advance();
                }
            }
            // Out-of-range values go to infinity or zero as ECMAScript does.
            value = decimalToDouble(literal.data(), literal.data() + literal.size());
        }
        // A number must not run into a name or another digit: "3px" is an error at the p, not 3
        // followed by something else.
        const char32_t after = peek();
        if (isIdStart(after) || isDigit(after) || after == '\\')
            return fail(QStringLiteral("unexpected %1 after a number").arg(describe(after)), m_pos);
        out = Value::number(sign * value);
        return true;
    }

    // Hexadecimal digits (no prefix) to the nearest double, rounded once;
    // beyond the range of doubles, infinity.
    static double hexToDouble(const std::string& digits)
    {
        double d = 0.0;
        // The caller has checked that there is at least one digit, and the "0x" prefix is already
        // removed, as from_chars does not accept it. "FF" gives 255.
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::hex);
        if (r.ec == std::errc::result_out_of_range)
            return std::numeric_limits<double>::infinity();  // a whole number is never too small
        return d;
    }

    // Reads exactly count digits, most significant first: "0041" builds 0, 0, 4, then 4 * 16 + 1 =
    // 65. A missing digit is reported where it was expected.
    bool parseHex(int count, char32_t& code)
    {
        code = 0;
        for (int i = 0; i < count; ++i) {
            const int h = hexValue(peek());
            if (h < 0)
                return fail(QStringLiteral("expected %1 hexadecimal digits").arg(count), m_pos);
            code = code * 16 + char32_t(h);
            advance();
        }
        return true;
    }

    // Appends the decoded text to out, from the opening quote through the matching closing one.
    // The other kind of quote is an ordinary character inside.
    bool parseString(QString& out)
    {
        const char32_t quote = peek();
        const qsizetype start = m_pos;
        advance();
        for (;;) {
            const char32_t c = peek();
            if (c == kEnd)
                return fail(QStringLiteral("unterminated string"), start);
            if (c == quote) {
                advance();
                return true;
            }
            // Only these two are refused when unescaped; U+2028 and U+2029 fall through and are
            // copied into the string.
            if (c == 0x0A || c == 0x0D)
                return fail(QStringLiteral("line break in a string"), m_pos);
            if (c != '\\') {
                out += m_s.at(m_pos);
                ++m_pos;  // code units: a surrogate pair is copied in two steps
                continue;
            }
            advance();
            const char32_t e = peek();
            switch (e) {
            case kEnd:
                return fail(QStringLiteral("unterminated string"), start);
            // An escaped line end continues the string on the next line and adds nothing to it. CR
            // LF is taken as one line end, otherwise the LF left over would be refused as a line
            // break.
            case 0x0D:
                advance();
                if (peek() == 0x0A)
                    advance();
                break;
            case 0x0A:
            case 0x2028:
            case 0x2029:
                advance();
                break;
            case 'b': out += QChar(u'\b'); advance(); break;
            case 'f': out += QChar(u'\f'); advance(); break;
            case 'n': out += QChar(u'\n'); advance(); break;
            case 'r': out += QChar(u'\r'); advance(); break;
            case 't': out += QChar(u'\t'); advance(); break;
            case 'v': out += QChar(u'\v'); advance(); break;
            case '0':
                advance();
                // "\0" stands for the null character only when no digit follows, so "\01" is an
                // error rather than an octal escape.
                if (isDigit(peek()))
                    return fail(QStringLiteral("digit after \\0 in a string"), m_pos);
                out += QChar(u'\0');
                break;
            case 'x':
            case 'u': {
                advance();
                char32_t code = 0;
                if (!parseHex(e == 'x' ? 2 : 4, code))
                    return false;
                out += QChar(char16_t(code));
                break;
            }
            default:
                // Only 1 to 9 get here, since 0 has its own case above.
                if (isDigit(e))
                    return fail(QStringLiteral("escaped digit %1 in a string").arg(QChar(char16_t(e))), m_pos);
                // Any other character escapes to itself.
                out += m_s.at(m_pos);
                // Moves one unit even for a surrogate pair; the second half is then copied as an
                // ordinary unit on the next turn.
                ++m_pos;
                break;
            }
        }
    }

    // One identifier character, plain or written as \uHHHH.
    bool identifierChar(bool first, QString& out)
    {
        const qsizetype where = m_pos;
        char32_t c = peek();
        bool escaped = false;
        if (c == '\\') {
            advance();
            if (peek() != 'u')
                return fail(QStringLiteral("expected \\u in a key"), m_pos);
            advance();
            if (!parseHex(4, c))
                return false;
            escaped = true;
        }
        if (first ? !isIdStart(c) : !isIdPart(c)) {
            if (escaped)
                return fail(QStringLiteral("escape that is not allowed in a key"), where);
            return first ? fail(QStringLiteral("expected a key but found %1").arg(describe(c)), where)
                         : unexpected();
        }
        // For an escape, parseHex has already moved the cursor past the digits.
        if (!escaped)
            advance();
        if (c > 0xFFFF) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        return true;
    }

    // Quoted and unquoted spellings give the same key, so "a" and a in one object are duplicates.
    // A quoted key may be empty; an unquoted one needs at least one character.
    bool parseKey(QString& key)
    {
        const char32_t c = peek();
        if (c == '"' || c == '\'')
            return parseString(key);
        if (!identifierChar(true, key))
            return false;
        while (isIdPart(peek()) || peek() == '\\') {
            if (!identifierChar(false, key))
                return false;
        }
        return true;
    }

    bool enter(int depth)
    {
        // Checked before any further recursion, which bounds the use of the call stack. Level 512
        // is accepted and level 513 refused, with the cursor still on the bracket so that the
        // error points there.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth), m_pos);
        advance();  // the opening bracket
        return skipSpace();
    }

    bool parseObject(Value& out, int depth)
    {
        if (!enter(depth))
            return false;
        out = Value::object();
        // Testing for the brace after each comma is what permits a trailing one. "{,}" still
        // fails, as a comma cannot begin a key, and so does the end of the text, so the loop
        // cannot run on.
        while (peek() != '}') {
            QString key;
            if (!parseKey(key) || !skipSpace())
                return false;
            if (peek() != ':')
                return fail(QStringLiteral("expected ':' but found %1").arg(describe(peek())), m_pos);
            advance();
            Value v;
            if (!skipSpace() || !parseValue(v, depth) || !skipSpace())
                return false;
            out.insert(key, std::move(v));
            if (peek() == ',') {
                advance();
                if (!skipSpace())
                    return false;
            } else if (peek() != '}') {
                return fail(QStringLiteral("expected ',' or '}' but found %1").arg(describe(peek())), m_pos);
            }
        }
        advance();
        return true;
    }

    bool parseArray(Value& out, int depth)
    {
        if (!enter(depth))
            return false;
        out = Value::array();
        // Works like the loop in parseObject: "[1,]" has one element, while "[,]" and "[1,,2]"
        // fail in parseValue, which finds a comma where a value should begin.
        while (peek() != ']') {
            Value v;
            if (!parseValue(v, depth) || !skipSpace())
                return false;
            out.append(std::move(v));
            if (peek() == ',') {
                advance();
                if (!skipSpace())
                    return false;
            } else if (peek() != ']') {
                return fail(QStringLiteral("expected ',' or ']' but found %1").arg(describe(peek())), m_pos);
            }
        }
        advance();
        return true;
    }
};

}  // namespace

std::optional<Value> parse(const QString& text, ParseError* error)
{
    return Parser(text).run(error);
}

}  // namespace lumora::json5
