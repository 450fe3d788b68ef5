#pragma once
// Reading the program's JSON input files (line-model files, project settings)
// with RapidJSON: the bytes of the file are checked to be UTF-8 without a
// byte-order mark, then parsed iteratively (deep nesting is no stack risk),
// accepting NaN, Infinity and -Infinity as numbers.
//
// Failures are thrown as LumoraError with a short text naming the cause.

#include "JsonValue.h"

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include <cstddef>
#include <string_view>

namespace lumora::json {

using Value = rapidjson::Value;

// The parse flags of every input file.
inline constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag
    | rapidjson::kParseNanAndInfFlag;

// Reads the whole file into memory and closes it again.  Throws when the file
// cannot be opened or read.
QByteArray readFileBytes(const QString& path);

// Offset of the first byte that does not belong to valid UTF-8 text (overlong
// forms, surrogates and code points above U+10FFFF included), or npos.
inline constexpr std::size_t kValidUtf8 = static_cast<std::size_t>(-1);
std::size_t firstInvalidUtf8(const char* data, std::size_t size);

// Parses `bytes` as one JSON text into `doc`.  Throws on a byte-order mark,
// text that is not UTF-8, NUL bytes and JSON syntax errors (with the byte
// offset).  `bytes` must stay alive for as long as the parse runs only; the
// document copies its strings.
void parseDocument(const QByteArray& bytes, rapidjson::Document& doc);

// readFileBytes + parseDocument.
void parseFile(const QString& path, rapidjson::Document& doc);

// The value of the LAST member called `key` (later keys override earlier
// ones), or nullptr.  `obj` must be an object.
const Value* lastMember(const Value& obj, std::string_view key);

// Numbers as the readers validate them: JSON numbers (NaN and the infinities
// included) and the literals true and false, which count as 1 and 0.
inline bool isNumberLike(const Value& v)
{
    return v.IsNumber() || v.IsBool();
}
inline double numberOf(const Value& v)
{
    return v.IsBool() ? (v.GetBool() ? 1.0 : 0.0) : v.GetDouble();
}

// A JSON value of any kind, kept as read (containers as compact JSON text).
// Works without recursion, so arbitrarily deep containers are safe.
JsonValue toJsonValue(const Value& v);

// The Python-like text form of a floating-point number ("101.0", "1e+16",
// "inf", "nan").
QString pythonFloatText(double d);

}  // namespace lumora::json
