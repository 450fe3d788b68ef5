#include "JsonReading.h"

#include "Lumora_Functions.h"

#include <QFile>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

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
    if (!ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory)
        throw LumoraError(QStringLiteral("Cannot open file \"%1\": not a regular file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LumoraError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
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
            return i;
        }
        if (i + len > size)
            return i;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return i;
        for (std::size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return kValidUtf8;
}

namespace {

// The input text, read in place.  Unlike rapidjson::StringStream the parser
// works on this object itself rather than on a local copy, so the handler
// can see where a value ends.
struct TextStream {
    using Ch = char;
    explicit TextStream(const char* text) : src(text), head(text) {}
    Ch Peek() const { return *src; }
    Ch Take() { return *src++; }
    std::size_t Tell() const { return static_cast<std::size_t>(src - head); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }
    const Ch* src;
    const Ch* head;
};

}  // namespace
}  // namespace lumora::json

namespace rapidjson {
template <>
struct StreamTraits<lumora::json::TextStream> {
    enum { copyOptimization = 0 };
};
}  // namespace rapidjson

namespace lumora::json {
namespace {

// Forwards the parser's events to the document, refusing the non-finite
// literals that RapidJSON accepts beyond NaN, Infinity and -Infinity
// ("Inf", "-Inf", "-NaN").
struct StrictLiteralHandler {
    rapidjson::Document& doc;
    const TextStream& stream;
    const char* begin;
    std::size_t badLiteralAt = 0;
    bool badLiteral = false;

    bool endsWith(std::size_t end, const char* word) const
    {
        const std::size_t n = std::strlen(word);
        return end >= n && std::memcmp(begin + end - n, word, n) == 0;
    }
    bool acceptedNonFinite(double d)
    {
        const std::size_t end = stream.Tell();
        if (std::isnan(d)) {
            if (endsWith(end, "NaN") && !(end >= 4 && begin[end - 4] == '-'))
                return true;
            badLiteralAt = endsWith(end, "-NaN") ? end - 4 : end - 3;
        } else {
            if (endsWith(end, "Infinity"))
                return true;
            badLiteralAt = endsWith(end, "-Inf") ? end - 4 : end - 3;
        }
        badLiteral = true;
        return false;
    }

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(std::int64_t i) { return doc.Int64(i); }
    bool Uint64(std::uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return (std::isfinite(d) || acceptedNonFinite(d)) && doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool StartObject() { return doc.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return doc.EndObject(n); }
    bool StartArray() { return doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return doc.EndArray(n); }
};

struct ParseRun {
    const QByteArray& bytes;
    QString error;

    bool operator()(rapidjson::Document& doc)
    {
        // The text holds no NUL byte (checked before), so the terminating NUL
        // of the byte array marks its end.
        TextStream stream(bytes.constData());
        StrictLiteralHandler handler{doc, stream, bytes.constData()};
        rapidjson::Reader reader;
        const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
        if (!result.IsError())
            return true;
        if (handler.badLiteral)
            error = QStringLiteral("Invalid JSON at byte offset %1: only NaN, Infinity and -Infinity are "
                                   "accepted as non-finite numbers")
                        .arg(handler.badLiteralAt);
        else
            error = QStringLiteral("Invalid JSON at byte offset %1: %2")
                        .arg(result.Offset())
                        .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())));
        return false;
    }
};

}  // namespace

void parseDocument(const QByteArray& bytes, rapidjson::Document& doc)
{
    const char* data = bytes.constData();
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        throw LumoraError(QStringLiteral("The file begins with a UTF-8 byte-order mark, which is not valid JSON"));
    if (const std::size_t bad = firstInvalidUtf8(data, size); bad != kValidUtf8)
        throw LumoraError(QStringLiteral("The file is not valid UTF-8 text: byte 0x%1 at offset %2 cannot be decoded")
                              .arg(QString::number(static_cast<unsigned char>(data[bad]), 16).toUpper())
                              .arg(bad));
    if (const void* nul = std::memchr(data, '\0', size))
        throw LumoraError(QStringLiteral("Invalid JSON at byte offset %1: a NUL byte is not allowed")
                              .arg(static_cast<const char*>(nul) - data));
    ParseRun run{bytes, {}};
    doc.Populate(run);
    if (!run.error.isEmpty())
        throw LumoraError(run.error);
}

void parseFile(const QString& path, rapidjson::Document& doc)
{
    const QByteArray bytes = readFileBytes(path);
    parseDocument(bytes, doc);
}

const Value* lastMember(const Value& obj, std::string_view key)
{
    for (auto it = obj.MemberEnd(); it != obj.MemberBegin();) {
        --it;
        if (it->name.GetStringLength() == key.size()
            && std::memcmp(it->name.GetString(), key.data(), key.size()) == 0)
            return &it->value;
    }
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
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
    const int n = static_cast<int>(digits.size());
    const int decpt = exp10 + 1;  // value = 0.digits x 10^decpt

    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (decpt >= n) {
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
        const int a = exp10 < 0 ? -exp10 : exp10;
        if (a < 10)
            out += '0';
        out += std::to_string(a);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

std::string integerDigits(const Value& v)
{
    return v.IsInt64() ? std::to_string(v.GetInt64()) : std::to_string(v.GetUint64());
}

void appendJsonString(std::string& out, const char* s, std::size_t n)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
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

void appendScalar(std::string& out, const Value& v)
{
    if (v.IsNull()) {
        out += "null";
    } else if (v.IsBool()) {
        out += v.GetBool() ? "true" : "false";
    } else if (v.IsString()) {
        appendJsonString(out, v.GetString(), v.GetStringLength());
    } else if (v.IsDouble()) {
        const double d = v.GetDouble();
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d < 0 ? "-Infinity" : "Infinity";
        else
            out += pythonFloatText(d).toStdString();
    } else {
        out += integerDigits(v);
    }
}

// One open container of the writer: the next member or element to write.
// Objects keep each key once, at its first place, with its last value.
struct Frame {
    const Value* container;
    std::size_t next = 0;
    std::vector<std::pair<rapidjson::SizeType, rapidjson::SizeType>> members;  // (key index, value index)
};

Frame openFrame(const Value& v)
{
    Frame f{&v};
    if (v.IsObject()) {
        std::unordered_map<std::string_view, std::size_t> firstPlace;
        rapidjson::SizeType i = 0;
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it, ++i) {
            const std::string_view key(it->name.GetString(), it->name.GetStringLength());
            const auto [place, isNew] = firstPlace.emplace(key, f.members.size());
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
    auto write = [&](const Value& v) {
        if (v.IsArray()) {
            out += '[';
            stack.push_back(openFrame(v));
        } else if (v.IsObject()) {
            out += '{';
            stack.push_back(openFrame(v));
        } else {
            appendScalar(out, v);
        }
    };
    write(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const Value& c = *f.container;
        if (c.IsArray()) {
            if (f.next == c.Size()) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (f.next > 0)
                out += ',';
            const Value& item = c[static_cast<rapidjson::SizeType>(f.next++)];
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
            const auto keyIt = c.MemberBegin() + k;
            appendJsonString(out, keyIt->name.GetString(), keyIt->name.GetStringLength());
            out += ':';
            write((c.MemberBegin() + val)->value);  // may invalidate f
        }
    }
    return out;
}

}  // namespace

JsonValue toJsonValue(const Value& v)
{
    JsonValue j;
    if (v.IsNull()) {
        j.kind = JsonValue::Kind::Null;
    } else if (v.IsBool()) {
        j.kind = JsonValue::Kind::Bool;
        j.boolean = v.GetBool();
    } else if (v.IsString()) {
        j.kind = JsonValue::Kind::Text;
        j.text = QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
    } else if (v.IsDouble()) {
        j.kind = JsonValue::Kind::Float;
        j.number = v.GetDouble();
    } else if (v.IsNumber()) {
        j.kind = JsonValue::Kind::Integer;
        j.number = v.GetDouble();
        j.text = QString::fromStdString(integerDigits(v));
    } else {
        j.kind = v.IsArray() ? JsonValue::Kind::Array : JsonValue::Kind::Object;
        j.text = QString::fromStdString(compactJson(v));
    }
    return j;
}

}  // namespace lumora::json
