/*
 * Turns the bytes of a JSON file into a parsed document, and parsed values back into text. On the
 * way in, the bytes pass the checks for a byte-order mark, UTF-8 and NUL in that order before
 * Document::parse sees them, so its preconditions hold; the first failure leaves as a LumoraError.
 * On the way out, toJsonValue copies scalars directly and has containers written as compact text
 * over an explicit stack of frames. Repeated object keys resolve to the last value in both lookup
 * and writing. Values and views point into the document, which must outlive their use here.
 */
#include "JsonReading.h"

#include "LumoraError.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumora::json {

QByteArray readFileBytes(const QString& path)
{
    // A pipe or a device could block the read or never end; only regular
    // files (and folders, which fail to open below) are opened.
    std::error_code ec;
    const auto type = std::filesystem::status(QFile::encodeName(path).toStdString(), ec).type();
    // When the status query itself fails, this test is skipped and open() below reports the
    // reason.
    if (!ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory)
        throw LumoraError(QStringLiteral("Cannot open file \"%1\": not a regular file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LumoraError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // An empty result alone can't tell an empty file from a failed read, so the error state
    // decides. It is saved before close(), which can reset it.
    const bool failed = file.error() != QFileDevice::NoError;
    const QString why = file.errorString();
    file.close();
    if (failed)
        throw LumoraError(QStringLiteral("Cannot read file \"%1\": %2").arg(path, why));
    return bytes;
}

std::size_t firstInvalidUtf8(const char* data, std::size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        // Plain ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            // memcpy avoids an unaligned read. The mask tests the top bit of all eight bytes; if
            // one is set, i stays at the start of the block and the code below advances byte by
            // byte.
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;  // no UTF-16 surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            // Bytes 80 to C1 and F5 to FF can't start a sequence: stray continuation bytes,
            // overlong two-byte leads and leads above the Unicode range.
            return i;
        }
        // Must come before the reads of s[i + 1] and beyond. A sequence cut off by the end of the
        // data is reported at its lead byte.
        if (i + len > size)
            return i;
        // Only the second byte has a narrowed range. For ED A0 80, hi is 9F, so A0 fails and the
        // offset of ED is returned.
        if (s[i + 1] < lo || s[i + 1] > hi)
            return i;
        for (std::size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return kValidUtf8;
}

void parseDocument(const QByteArray& bytes, Document& doc)
{
    const char* data = bytes.constData();
    const auto size = static_cast<std::size_t>(bytes.size());
    // The mark is itself well-formed UTF-8, so the check below would let it through.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        throw LumoraError(QStringLiteral("The file begins with a UTF-8 byte-order mark, which is not valid JSON"));
    if (const std::size_t bad = firstInvalidUtf8(data, size); bad != kValidUtf8)
        throw LumoraError(QStringLiteral("The file is not valid UTF-8 text: byte 0x%1 at offset %2 cannot be decoded")
                              .arg(QString::number(static_cast<unsigned char>(data[bad]), 16).toUpper())
                              .arg(bad));
    // NUL is valid UTF-8 too and needs its own test.
    if (const void* nul = std::memchr(data, '\0', size))
        throw LumoraError(QStringLiteral("Invalid JSON at byte offset %1: a NUL byte is not allowed")
                              .arg(static_cast<const char*>(nul) - data));
    if (const QString error = doc.parse(bytes); !error.isEmpty())
        throw LumoraError(error);
}

void parseFile(const QString& path, Document& doc)
{
    const QByteArray bytes = readFileBytes(path);
    parseDocument(bytes, doc);
}

const Value* lastMember(const Value& obj, std::string_view key)
{
    // Scanning from the back makes the first hit the last duplicate: {"a":1,"a":2} yields 2. The
    // cost is linear in the number of members.
    const std::span<const Member> members = obj.members();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->name == key)
            return &it->value;
    return nullptr;
}

QString pythonFloatText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Shortest digits that read back to the same double, in the form
    // "[-]d[.ddd]e[+-]xx".
    char buf[64];
    // The longest output is 24 characters (sign, 17 digits, point, "e-308"), so the buffer can't
    // overflow and the result code needs no test.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t pos = 0;
    std::string out;
    if (sci[pos] == '-') {
        out += '-';
        ++pos;
    }
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    int exp10 = 0;
    // from_chars accepts a leading '-' but not a '+', so the plus is skipped.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
    const int n = static_cast<int>(digits.size());
    // For 123.45 the text is "1.2345e+02": digits "12345", exp10 2, decpt 3.
    const int decpt = exp10 + 1;  // value = 0.digits x 10^decpt

    // Positional form covers exp10 from -4 to 15; 1e16 has decpt 17 and becomes "1e+16".
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            // 0.0001 has decpt -3, giving "0." + "000" + "1".
            out += "0.";
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (decpt >= n) {
            // 100 has digits "1" and decpt 3, giving "1" + "00" + ".0". Zero also lands here as
            // "0.0", with its sign kept.
            out += digits;
            out.append(static_cast<std::size_t>(decpt - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(decpt));
            out += '.';
            out.append(digits, static_cast<std::size_t>(decpt));
        }
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exp10 < 0 ? '-' : '+';
        // The exponent has at least two digits: 1.5e-7 becomes "1.5e-07".
        const int a = exp10 < 0 ? -exp10 : exp10;
        if (a < 10)
            out += '0';
        out += std::to_string(a);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

void appendJsonString(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Without the unsigned cast, UTF-8 bytes could be negative where char is signed and be
        // taken for control characters. As it is, they are copied unchanged.
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Containers must not get here: the last branch would read their child array as characters.
void appendScalar(std::string& out, const Value& v)
{
    if (v.isNull()) {
        out += "null";
    } else if (v.isBool()) {
        out += v.boolean() ? "true" : "false";
    } else if (v.isString()) {
        appendJsonString(out, v.text());
    } else if (v.isFloat()) {
        const double d = v.number();
        // Spelled as the literals the parser accepts, unlike the "nan" and "inf" of
        // pythonFloatText.
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d < 0 ? "-Infinity" : "Infinity";
        else
            out += pythonFloatText(d).toStdString();
    } else {
        out += v.text();  // the digits of a whole number
    }
}

// One open container of the writer: the next member or element to write.
// Objects keep each key once, at its first place, with its last value.
struct Frame {
    const Value* container;
    // Index into the items of an array, but into `members` below for an object.
    std::size_t next = 0;
    std::vector<std::pair<std::size_t, std::size_t>> members;  // (key index, value index)
};

Frame openFrame(const Value& v)
{
    Frame f{&v};
    if (v.isObject()) {
        std::unordered_map<std::string_view, std::size_t> firstPlace;
        std::size_t i = 0;
        for (auto it = v.members().begin(); it != v.members().end(); ++it, ++i) {
            // The map holds positions in f.members. For {"a":1,"b":2,"a":3} the pairs end as (0,2)
            // and (1,1), written as {"a":3,"b":2}.
            const auto [place, isNew] = firstPlace.emplace(it->name, f.members.size());
            if (isNew)
                f.members.emplace_back(i, i);
            else
                f.members[place->second].second = i;
        }
    }
    return f;
}

std::string compactJson(const Value& root)
{
    std::string out;
    std::vector<Frame> stack;
    // Opening a container only pushes its frame; the loop below writes the children, so nesting
    // uses heap rather than call stack.
    auto write = [&](const Value& v) {
        if (v.isArray()) {
            out += '[';
            stack.push_back(openFrame(v));
        } else if (v.isObject()) {
            out += '{';
            stack.push_back(openFrame(v));
        } else {
            appendScalar(out, v);
        }
    };
    write(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        // Refers to the value, not the frame, so it stays valid when the stack reallocates.
        const Value& c = *f.container;
        if (c.isArray()) {
            if (f.next == c.size()) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (f.next > 0)
                out += ',';
            // next moves on before write() can push, so the parent resumes at the following
            // element once the child is popped.
            const Value& item = c.items()[f.next++];
            write(item);  // may invalidate f
        } else {
            if (f.next == f.members.size()) {
                out += '}';
                stack.pop_back();
                continue;
            }
            if (f.next > 0)
                out += ',';
            const auto [k, val] = f.members[f.next++];
            appendJsonString(out, c.members()[k].name);
            out += ':';
            write(c.members()[val].value);  // may invalidate f
        }
    }
    return out;
}

}  // namespace

JsonValue toJsonValue(const Value& v)
{
    JsonValue j;
    if (v.isNull()) {
        j.kind = JsonValue::Kind::Null;
    } else if (v.isBool()) {
        j.kind = JsonValue::Kind::Bool;
        j.boolean = v.boolean();
    } else if (v.isString()) {
        j.kind = JsonValue::Kind::Text;
        j.text = QString::fromUtf8(v.text().data(), static_cast<qsizetype>(v.text().size()));
    } else if (v.isFloat()) {
        j.kind = JsonValue::Kind::Float;
        j.number = v.number();
    } else if (v.isWhole()) {
        j.kind = JsonValue::Kind::Integer;
        // The double may be rounded for large numbers; the text keeps the exact digits.
        j.number = v.number();
        j.text = QString::fromLatin1(v.text().data(), static_cast<qsizetype>(v.text().size()));
    } else {
        j.kind = v.isArray() ? JsonValue::Kind::Array : JsonValue::Kind::Object;
        // Repeated keys are already merged in this text.
        j.text = QString::fromStdString(compactJson(v));
    }
    return j;
}

}  // namespace lumora::json
