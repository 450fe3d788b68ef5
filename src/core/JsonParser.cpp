// The JSON parser of the input files: an iterative reader over the bytes of
// the file that builds a read-only Document.  Numbers are taken from their
// text with the JSON grammar exactly (plus NaN, Infinity and -Infinity) and
// converted to the nearest double (decimalToDouble, or an exact fast path).
#include "JsonReading.h"

#include "DecimalToDouble.h"

#include <rapidjson/error/en.h>
#include <rapidjson/error/error.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace lumora::json {

// Memory for the values, members and escaped texts of one document, handed
// out in large blocks and freed all at once with the document.  Everything
// stored here is trivially destructible.
class Document::Arena {
public:
    // Hands out the next piece of the current block, rounded up so that the following piece starts
    // aligned too: with an alignment of 16, a request for 20 bytes takes 32. When the piece does
    // not fit, a new 64 KiB block is opened and the unused tail of the old one is given up. Blocks
    // are not moved or freed before the arena goes, so pointers into them stay good for the life
    // of the document.
    void* allocate(std::size_t bytes)
    {
        bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
        if (bytes > m_left) {
            // Above 16 KiB a piece is sized to itself, which limits the tail wasted by opening a
            // new shared block to at most that much.
            const std::size_t size = bytes > kBlock / 4 ? bytes : kBlock;
            m_blocks.push_back(std::make_unique_for_overwrite<std::max_align_t[]>((size + sizeof(std::max_align_t) - 1)
                                                                    / sizeof(std::max_align_t)));
            // m_next and m_left are left alone here, so the current block goes on serving the
            // small pieces that follow.
            if (size != kBlock)  // a large piece gets a block of its own
                return m_blocks.back().get();
            m_next = reinterpret_cast<char*>(m_blocks.back().get());
            m_left = size;
        }
        void* p = m_next;
        m_next += bytes;
        m_left -= bytes;
        return p;
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
};

Document::Document() = default;
// Defined here and not in the header, because destroying the unique_ptr needs the complete Arena
// type.
Document::~Document() = default;

namespace {

// Byte classes of the parser, one table look-up each.
enum : std::uint8_t { kDigit = 1, kWordChar = 2, kSpace = 4 };
// Built at compile time and indexed by the byte value. Bytes from 0x80 up keep class 0: they are
// neither space nor part of a literal.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[c] = kDigit | kWordChar;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = kWordChar;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = kWordChar;
    t['.'] = t['+'] = t['-'] = t['_'] = kWordChar;
    t[' '] = t['\n'] = t['\r'] = t['\t'] = kSpace;
    return t;
}();

bool isDigit(char c)
{
    // The cast is needed because char may be signed: a UTF-8 byte such as 0xC3 would otherwise
    // give a negative index.
    return kByteClass[static_cast<unsigned char>(c)] & kDigit;
}

// Characters that continue a number or a word: a literal followed by one of
// them ("1.5.2", "NaNe5", "Infinity.5", "01") is not a JSON number.
bool continuesLiteral(char c)
{
    return kByteClass[static_cast<unsigned char>(c)] & kWordChar;
}

bool isSpace(char c)
{
    return kByteClass[static_cast<unsigned char>(c)] & kSpace;
}

// Returns 0 to 15, or -1 for a character that is not a hex digit; hex4 relies on the negative
// value to stop.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends one code point as one to four bytes: U+20AC becomes E2 82 AC. It does not check its
// argument; parseString passes no surrogates and nothing above U+10FFFF, so the result is valid
// UTF-8.
void appendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Reads one text in a single pass, with a stack of open containers in place of recursion. Finished
// values go through deliver to the innermost open container or to the root. The class stands
// outside the unnamed namespace because Document names it as a friend, which gives it access to
// m_root and m_arena.
class Parser {
public:
    Parser(Document& doc, const char* begin, const char* end) : m_doc(doc), m_begin(begin), m_p(begin), m_end(end) {}

    // Returns an empty text on success, else the message. Traced on [1,{"a":2}]: '[' pushes a
    // frame, 1 goes to m_items, '{' pushes a second frame and startMember adds "a", 2 becomes its
    // value, '}' moves that member to the arena and delivers the object as the second item, and
    // ']' delivers the array as the root.
    QString run()
    {
        skipSpace();
        if (m_p == m_end)
            return syntaxError(rapidjson::kParseErrorDocumentEmpty, m_p);
        for (;;) {
            // A value.
            skipSpace();
            // Reached when the text ends where a value is due, as in "[", "[1," or {"a":.
            if (m_p == m_end)
                return syntaxError(rapidjson::kParseErrorValueInvalid, m_p);
            const char c = *m_p;
            if (c == '{' || c == '[') {
                const bool object = c == '{';
                ++m_p;
                skipSpace();
                // An empty container is delivered at once without a frame. A container that does
                // get a frame therefore has at least one entry by the time it is closed.
                if (m_p < m_end && *m_p == (object ? '}' : ']')) {
                    ++m_p;
                    deliver(object ? Value::object(nullptr, 0) : Value::array(nullptr, 0));
                } else {
                    // The start index is taken before startMember adds the first member, so that
                    // this member counts as the container's own.
                    m_frames.push_back({object, object ? m_members.size() : m_items.size()});
                    if (object && !startMember())
                        return m_error;
                    continue;
                }
            } else if (c == '"') {
                std::string_view s;
                if (!parseString(s))
                    return m_error;
                deliver(Value::string(s));
            } else if (c == 't' || c == 'f' || c == 'n') {
                if (!parseWord())
                    return m_error;
            } else if (isDigit(c) || c == '-' || c == 'N' || c == 'I' || c == '+' || c == '.') {
                // No number starts with '+' or '.'; they are sent here all the same so that the
                // message quotes the literal, as in "+1" or ".5".
                if (!parseNumber())
                    return m_error;
            } else {
                return syntaxError(rapidjson::kParseErrorValueInvalid, m_p);
            }

            // After a value: close finished containers, or go on to the next
            // element or member.
            for (;;) {
                // No container is open, so the value just read was the root, and only white space
                // may follow it.
                if (m_frames.empty()) {
                    skipSpace();
                    if (m_p != m_end)
                        return syntaxError(rapidjson::kParseErrorDocumentRootNotSingular, m_p);
                    return {};
                }
                skipSpace();
                const Frame f = m_frames.back();
                const char close = f.object ? '}' : ']';
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    // A comma commits to another entry: {"a":1,} fails in startMember for want of
                    // a name, and [1,] fails at the top of the outer loop, where ']' cannot start
                    // a value.
                    if (f.object && !startMember())
                        return m_error;
                    break;
                }
                if (m_p < m_end && *m_p == close) {
                    ++m_p;
                    closeContainer();
                    // The closed container is itself a finished value of its parent, so the same
                    // checks run again; "]]]" is worked off by this loop.
                    continue;
                }
                return syntaxError(f.object ? rapidjson::kParseErrorObjectMissCommaOrCurlyBracket
                                            : rapidjson::kParseErrorArrayMissCommaOrSquareBracket,
                                   m_p);
            }
        }
    }

private:
    struct Frame {
        bool object;
        std::size_t start;  // first own entry in m_members or m_items
    };

    Document& m_doc;
    const char* const m_begin;
    const char* m_p;
    const char* const m_end;
    std::vector<Frame> m_frames;
    // One stack shared by all open arrays. Entries from the innermost array's start index upwards
    // are its own, those below belong to the arrays around it.
    std::vector<Value> m_items;
    // The same scheme for open objects. The last entry is the member of the innermost open object
    // whose value was read last or is still awaited.
    std::vector<Member> m_members;
    // Decoding buffer of parseString, kept between calls so that its memory is reused.
    std::string m_scratch;
    // Set by whichever method fails. The bool methods then return false and run hands this text
    // out.
    QString m_error;

    std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - m_begin); }

    // Stores the message and also returns it, for use in run; fail wraps it for the methods that
    // return bool. `at` may equal m_end, since only its offset is used.
    QString syntaxError(rapidjson::ParseErrorCode code, const char* at)
    {
        m_error = QStringLiteral("Invalid JSON at byte offset %1: %2")
                      .arg(offset(at))
                      .arg(QString::fromUtf8(rapidjson::GetParseError_En(code)));
        return m_error;
    }

    bool fail(rapidjson::ParseErrorCode code, const char* at)
    {
        syntaxError(code, at);
        return false;
    }

    // A literal that is not a JSON number, quoted as written (its run of
    // number and word characters, shortened when long).
    bool badNumber(const char* start)
    {
        const char* e = start;
        while (e < m_end && continuesLiteral(*e) && e - start < 40)
            ++e;
        if (e == start)
            ++e;
        QString literal = QString::fromUtf8(start, e - start);
        // The 40-character limit cut the literal short, which the dots make visible.
        if (e < m_end && continuesLiteral(*e))
            literal += QLatin1String("...");
        // Looks past a sign for the first letter in either case, so that "-nan", "+Infinity" and
        // "-NaN" get the hint about the accepted spellings.
        const char* word = start + (*start == '-' || *start == '+' ? 1 : 0);
        const bool nonFinite = word < m_end && (*word == 'N' || *word == 'I' || *word == 'n' || *word == 'i');
        m_error = QStringLiteral("Invalid JSON at byte offset %1: \"%2\" is not a number%3")
                      .arg(offset(start))
                      .arg(literal, nonFinite ? QStringLiteral(" (only NaN, Infinity and -Infinity are accepted "
                                                               "as non-finite numbers)")
                                              : QString());
        return false;
    }

    // A raw character below U+0020 in a string, which JSON allows only
    // escaped: named with its code point.
    bool controlCharacter(const char* at)
    {
        // Printed with at least four hex digits: a tab gives U+0009, the byte 0x1F gives U+001F.
        const auto code = static_cast<unsigned char>(*at);
        m_error = QStringLiteral("Invalid JSON at byte offset %1: control character U+%2 in a string")
                      .arg(offset(at))
                      .arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'));
        return false;
    }

    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }

    // Puts a finished value where it belongs. In an object, startMember must already have added
    // the member, whose value is filled in here.
    void deliver(const Value& v)
    {
        if (m_frames.empty())
            m_doc.m_root = v;
        else if (m_frames.back().object)
            m_members.back().value = v;
        else
            m_items.push_back(v);
    }

    // After '{' or ',' in an object: the member's name and its colon.
    bool startMember()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"')
            return fail(rapidjson::kParseErrorObjectMissName, m_p);
        std::string_view name;
        if (!parseString(name))
            return false;
        skipSpace();
        if (m_p == m_end || *m_p != ':')
            return fail(rapidjson::kParseErrorObjectMissColon, m_p);
        ++m_p;
        // The value stays null until deliver replaces it. Repeated names are not merged: each
        // keeps its own entry, in file order.
        m_members.push_back({name, Value()});
        return true;
    }

    // Copies finished entries from a working vector into the arena. The vectors grow, move and
    // shrink during the parse, while a Value needs its children at a fixed address.
    template <typename T>
    const T* store(const T* first, std::size_t n)
    {
        auto* out = static_cast<T*>(m_doc.m_arena->allocate(n * sizeof(T)));
        std::memcpy(static_cast<void*>(out), first, n * sizeof(T));
        return out;
    }

    // Moves the entries of the innermost container to the arena, cuts them off the shared stack
    // and delivers the container to its parent.
    void closeContainer()
    {
        const Frame f = m_frames.back();
        // Must come before deliver, which takes the last frame as the receiver; otherwise the
        // container would be delivered into itself.
        m_frames.pop_back();
        if (f.object) {
            const std::size_t n = m_members.size() - f.start;
            const Member* members = store(m_members.data() + f.start, n);
            // Only after the copy, since this drops the entries. What remains on top belongs to
            // the enclosing object, including its member still waiting for a value.
            m_members.resize(f.start);
            deliver(Value::object(members, n));
        } else {
            const std::size_t n = m_items.size() - f.start;
            const Value* items = store(m_items.data() + f.start, n);
            m_items.resize(f.start);
            deliver(Value::array(items, n));
        }
    }

    // What follows the word is not checked here: in "truex" the word is accepted and run then
    // refuses the 'x', where it wants a comma, a closing bracket or the end.
    bool parseWord()
    {
        static constexpr std::string_view kWords[] = {"true", "false", "null"};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string_view w = kWords[i];
            // The length is compared first so that memcmp does not read past the end of the text.
            if (static_cast<std::size_t>(m_end - m_p) >= w.size() && std::memcmp(m_p, w.data(), w.size()) == 0) {
                m_p += w.size();
                deliver(i == 2 ? Value::null() : Value::boolean(i == 0));
                return true;
            }
        }
        return fail(rapidjson::kParseErrorValueInvalid, m_p);
    }

    // A text in double quotes; escapes are decoded into the arena, a text
    // without escapes is read in place.  The bytes are valid UTF-8 (checked
    // before the parse).
    bool parseString(std::string_view& out)
    {
        // On entry m_p is at the opening quote. Its place is kept because a text that never ends
        // is reported there and not at the end of the file.
        const char* const open = m_p++;
        const char* run = m_p;
        // The cast keeps UTF-8 bytes from 0x80 up out of the control character test, which they
        // would meet as negative values of a signed char.
        while (m_p < m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
            ++m_p;
        if (m_p < m_end && *m_p == '"') {
            // This view points into the document's own bytes and is followed by the closing quote,
            // not by a NUL, so users must go by its length.
            out = std::string_view(run, static_cast<std::size_t>(m_p - run));
            ++m_p;
            return true;
        }
        // Keeps the plain part read so far. The loop then looks again at the byte that stopped the
        // scan: a backslash, a control character or the end of the text.
        m_scratch.assign(run, m_p);
        for (;;) {
            if (m_p == m_end)
                return fail(rapidjson::kParseErrorStringMissQuotationMark, open);
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                break;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return controlCharacter(m_p);
            if (c != '\\') {
                m_scratch += c;
                ++m_p;
                continue;
            }
            // Remembers the backslash, so that an unknown escape or a lone low surrogate is
            // reported at its start.
            const char* const escape = m_p++;
            if (m_p == m_end)
                return fail(rapidjson::kParseErrorStringMissQuotationMark, open);
            switch (*m_p++) {
            case '"': m_scratch += '"'; break;
            case '\\': m_scratch += '\\'; break;
            case '/': m_scratch += '/'; break;
            case 'b': m_scratch += '\b'; break;
            case 'f': m_scratch += '\f'; break;
            case 'n': m_scratch += '\n'; break;
            case 'r': m_scratch += '\r'; break;
            case 't': m_scratch += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate must be followed by a low one.
                    unsigned low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return fail(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, m_p);
                    m_p += 2;
                    if (!hex4(low))
                        return false;
                    // Both escapes are consumed by now; six characters back is the backslash of
                    // the second one.
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, m_p - 6);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, escape);
                }
                appendUtf8(m_scratch, cp);
                break;
            }
            default:
                return fail(rapidjson::kParseErrorStringEscapeInvalid, escape);
            }
        }
        char* copy = static_cast<char*>(m_doc.m_arena->allocate(m_scratch.size() + 1));
        std::memcpy(copy, m_scratch.data(), m_scratch.size());
        copy[m_scratch.size()] = '\0';
        out = std::string_view(copy, m_scratch.size());
        return true;
    }

    // Reads exactly four hex digits into cp, which the caller must set to 0, and leaves m_p behind
    // them. The first character that does not fit, or the end of the text, is where the error is
    // reported.
    bool hex4(unsigned& cp)
    {
        for (int i = 0; i < 4; ++i) {
            const int h = m_p < m_end ? hexDigit(*m_p) : -1;
            if (h < 0)
                return fail(rapidjson::kParseErrorStringUnicodeEscapeInvalidHex, m_p);
            cp = cp * 16 + static_cast<unsigned>(h);
            ++m_p;
        }
        return true;
    }

    bool matches(const char* at, std::string_view word) const
    {
        return static_cast<std::size_t>(m_end - at) >= word.size() && std::memcmp(at, word.data(), word.size()) == 0;
    }

    // -? (0 | [1-9][0-9]*) (\.[0-9]+)? ([eE][+-]?[0-9]+)?, or NaN, Infinity,
    // -Infinity; nothing that could continue a literal may follow.
    bool parseNumber()
    {
        // The literal is scanned with p, and m_p moves only once all of it is accepted. Without
        // fraction and exponent it is delivered as its digits, otherwise as a double.
        const char* const start = m_p;
        const char* p = m_p;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        // The bounds check matters for a lone "-" at the end of the text.
        if (p < m_end && (*p == 'N' || *p == 'I')) {
            double d = 0.0;
            // NaN takes no sign, so "-NaN" falls through to badNumber.
            if (!negative && matches(p, "NaN")) {
                p += 3;
                d = std::numeric_limits<double>::quiet_NaN();
            } else if (matches(p, "Infinity")) {
                p += 8;
                d = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            } else {
                return badNumber(start);
            }
            if (p < m_end && continuesLiteral(*p))
                return badNumber(start);
            m_p = p;
            deliver(Value::floating(d));
            return true;
        }
        // The digits are gathered into a significand as they go by, for the
        // exact fast path below.
        std::uint64_t significand = 0;
        int significant = 0;  // digits in `significand`, leading zeros not counted
        // Counted in 64 bits: a file can hold more than 2^31 digits.
        std::int64_t dropped = 0;   // integer digits beyond the 19 that `significand` holds
        std::int64_t fraction = 0;  // fraction digits in `significand`
        // Adds a digit while fewer than 19 significant ones are held; 19 digits always fit in 64
        // bits. Leading zeros are accepted without using up a place: 0.0012 ends with significand
        // 12, significant 2 and fraction 4. Returns false for a digit that was left out.
        const auto take = [&](char c) {
            if (significant < 19) {
                significand = significand * 10 + static_cast<unsigned>(c - '0');
                significant += significand != 0;
                return true;
            }
            return false;
        };
        const char* const intStart = p;
        // A leading zero stands alone. In "01" the scan stops behind the 0, and the check after
        // the exponent refuses the 1.
        if (p < m_end && *p == '0') {
            ++p;
        } else {
            for (; p < m_end && isDigit(*p); ++p)
                dropped += !take(*p);
        }
        if (p == intStart)
            return badNumber(start);  // no digits: "-", "+1", ".5"
        const char* const intEnd = p;
        bool whole = true;
        bool inexact = dropped > 0;
        if (p < m_end && *p == '.') {
            whole = false;
            const char* const frac = ++p;
            for (; p < m_end && isDigit(*p); ++p) {
                // Only digits that went into the significand are counted, because each of them
                // shifts it by one power of ten.
                if (take(*p))
                    ++fraction;
                else
                    inexact = true;
            }
            if (p == frac)
                return badNumber(start);
        }
        int exponent = 0;
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            whole = false;
            ++p;
            const bool expNegative = p < m_end && *p == '-';
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            const char* const exp = p;
            for (; p < m_end && isDigit(*p); ++p)
                exponent = exponent < 10000 ? exponent * 10 + (*p - '0') : exponent;
            // "1e" and "1e+" end up here: an exponent needs at least one digit.
            if (p == exp)
                return badNumber(start);
            if (expNegative)
                exponent = -exponent;
        }
        if (p < m_end && continuesLiteral(*p))
            return badNumber(start);  // "01", "1.5.2", "1e5e5", "12abc"
        m_p = p;

        if (!whole) {
            // Exact fast path: a significand below 2^53 and a power of ten up
            // to 10^22 are both exact doubles, so one multiplication or
            // division rounds correctly.  Everything else goes to from_chars.
            static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            // The power of ten that belongs to the significand taken as an integer: 1.25e3 is 125
            // with fraction 2 and exponent 3, so e10 is 1 and the result 125 * 10.
            const std::int64_t e10 = exponent - fraction;
            double d = 0.0;
            if (!inexact && significand <= (std::uint64_t(1) << 53) && e10 >= -22 && e10 <= 22) {
                d = static_cast<double>(significand);
                d = e10 < 0 ? d / kPow10[-e10] : d * kPow10[e10];
                // The sign is applied last, so "-0.0" becomes negative zero, while the whole
                // number "-0" is kept as "0".
                d = negative ? -d : d;
            } else {
                // Gets the literal as written, with its sign and with the digits that the
                // significand has no room for.
                d = decimalToDouble(start, p);
            }
            deliver(Value::floating(d));
            return true;
        }
        // A whole number: its digits ("-0" is 0).
        const bool zero = intEnd - intStart == 1 && *intStart == '0';
        // For "-0" the view starts behind the sign; any other number keeps its '-'. The digits
        // stay in the document's bytes and are not copied.
        const char* const digits = zero ? intStart : start;
        deliver(Value::whole(std::string_view(digits, static_cast<std::size_t>(p - digits))));
        return true;
    }
};

// Value::number calls this for whole numbers on each use, as only the digits are stored. Up to 15
// digits are summed as an integer, a sign not counted; longer ones go to decimalToDouble. Empty
// digits give 0.
double Value::wholeToDouble(std::string_view digits)
{
    const bool negative = !digits.empty() && digits.front() == '-';
    if (digits.size() <= 15 + (negative ? 1u : 0u)) {
        // Exact: below 10^15 < 2^53.
        std::int64_t v = 0;
        for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i)
            v = v * 10 + (digits[i] - '0');
        return static_cast<double>(negative ? -v : v);
    }
    return decimalToDouble(digits.data(), digits.data() + digits.size());
}

QString Document::parse(const QByteArray& bytes)
{
    // A Value holds its size in 32 bits. No text or container can have more bytes or entries than
    // the file has bytes, so this one check covers them all.
    if (static_cast<std::uint64_t>(bytes.size()) > 0xFFFFFFFFu)
        return QStringLiteral("The file is too large to be read: 4 GiB or more");
    // Must precede the Parser, which reads from m_bytes: views of plain texts and digits point
    // into this buffer, so the document has to hold it.
    m_bytes = bytes;
    m_arena = std::make_unique<Arena>();
    // The old root may point into the arena just released.
    m_root = Value();
    Parser parser(*this, m_bytes.constData(), m_bytes.constData() + m_bytes.size());
    QString error = parser.run();
    // A root can already be set when the parse fails, as in "1 2", where the error comes after the
    // first value. Root, arena and bytes are dropped together because the first refers to the
    // other two.
    if (!error.isEmpty()) {
        m_root = Value();
        m_arena = std::make_unique<Arena>();
        m_bytes.clear();
    }
    return error;
}

}  // namespace lumora::json
