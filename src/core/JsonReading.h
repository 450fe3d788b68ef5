#pragma once
// Reading the program's JSON input files (line-model files, project settings):
// the bytes of the file are checked to be UTF-8 without a byte-order mark,
// then parsed iteratively (deep nesting is no stack risk) into a read-only
// document.  Standard JSON is accepted, and in addition exactly the three
// number literals NaN, Infinity and -Infinity.
//
// Every number is taken from its text: a literal with a fraction or an
// exponent becomes the nearest double (beyond the range of doubles: plus or
// minus infinity, or zero); a literal without either is a whole number of any
// size, which keeps its digits and also carries its nearest double.
//
// Failures are thrown as LumoraError with a short text naming the cause.

#include "JsonValue.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace lumora::json {

struct Member;

// One value of a parsed document.  Texts, digits and children live in the
// document; a value is only valid for as long as its document is.
class Value {
public:
    enum class Type : std::uint8_t { Null, False, True, Whole, Float, String, Array, Object };

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::False || m_type == Type::True; }
    bool isWhole() const { return m_type == Type::Whole; }
    bool isFloat() const { return m_type == Type::Float; }
    bool isNumber() const { return m_type == Type::Whole || m_type == Type::Float; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool boolean() const { return m_type == Type::True; }
    // Whole and Float: the value as a double (a whole number: its nearest one).
    double number() const { return m_type == Type::Float ? m_number : wholeToDouble(text()); }
    // String: the text (UTF-8).  Whole: the digits, with a leading '-' when
    // negative ("-0" is written "0").
    std::string_view text() const { return {static_cast<const char*>(m_data), m_size}; }
    std::span<const Value> items() const { return {static_cast<const Value*>(m_data), m_size}; }
    std::span<const Member> members() const;
    std::size_t size() const { return m_size; }

    static Value null() { return Value(); }
    static Value boolean(bool b)
    {
        Value v;
        v.m_type = b ? Type::True : Type::False;
        return v;
    }
    static Value floating(double d)
    {
        Value v;
        v.m_type = Type::Float;
        v.m_number = d;
        return v;
    }
    // The sizes of texts and containers are below 2^32: the parser refuses
    // larger files.
    static Value whole(std::string_view digits) { return withData(Type::Whole, digits.data(), digits.size()); }
    static Value string(std::string_view s) { return withData(Type::String, s.data(), s.size()); }
    static Value array(const Value* items, std::size_t n) { return withData(Type::Array, items, n); }
    static Value object(const Member* members, std::size_t n) { return withData(Type::Object, members, n); }

    // The nearest double of whole-number digits ("-12", "123456789012345678901234567890").
    static double wholeToDouble(std::string_view digits);

private:
    static Value withData(Type t, const void* data, std::size_t n)
    {
        Value v;
        v.m_type = t;
        v.m_data = data;
        v.m_size = static_cast<std::uint32_t>(n);
        return v;
    }

    union {
        double m_number;  // Float
        const void* m_data = nullptr;
    };
    std::uint32_t m_size = 0;
    Type m_type = Type::Null;
};

struct Member {
    std::string_view name;
    Value value;
};

inline std::span<const Member> Value::members() const
{
    return {static_cast<const Member*>(m_data), m_size};
}

// A parsed JSON text.  It keeps (a shared copy of) the bytes it was parsed
// from, since texts without escapes and the digits of whole numbers are read
// in place.
class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Value& root() const { return m_root; }

    // Parses `bytes`, which must be valid UTF-8 without NUL bytes.  Returns
    // an empty text on success, else why the text is not JSON (with the byte
    // offset); the document is then left empty.
    QString parse(const QByteArray& bytes);

private:
    class Arena;
    friend class Parser;
    QByteArray m_bytes;
    std::unique_ptr<Arena> m_arena;
    Value m_root;
};

// Reads the whole file into memory and closes it again.  Throws when the file
// cannot be opened or read.
QByteArray readFileBytes(const QString& path);

// Offset of the first byte that does not belong to valid UTF-8 text (overlong
// forms, surrogates and code points above U+10FFFF included), or npos.
inline constexpr std::size_t kValidUtf8 = static_cast<std::size_t>(-1);
std::size_t firstInvalidUtf8(const char* data, std::size_t size);

// Parses `bytes` as one JSON text into `doc`.  Throws on a byte-order mark,
// text that is not UTF-8, NUL bytes and JSON syntax errors (with the byte
// offset).
void parseDocument(const QByteArray& bytes, Document& doc);

// readFileBytes + parseDocument.
void parseFile(const QString& path, Document& doc);

// The value of the LAST member called `key` (later keys override earlier
// ones), or nullptr.  `obj` must be an object.
const Value* lastMember(const Value& obj, std::string_view key);

// Numbers as the readers validate them: JSON numbers (NaN and the infinities
// included) and the literals true and false, which count as 1 and 0.
inline bool isNumberLike(const Value& v)
{
    return v.isNumber() || v.isBool();
}
inline double numberOf(const Value& v)
{
    return v.isBool() ? (v.boolean() ? 1.0 : 0.0) : v.number();
}

// A JSON value of any kind, kept as read (containers as compact JSON text).
// Works without recursion, so arbitrarily deep containers are safe.
JsonValue toJsonValue(const Value& v);

// The Python-like text form of a floating-point number ("101.0", "1e+16",
// "inf", "nan").
QString pythonFloatText(double d);

}  // namespace lumora::json
