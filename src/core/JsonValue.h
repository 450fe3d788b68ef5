#pragma once
// A JSON value of any kind, kept as read from a file, for the few values the
// program takes without validating them (line number, project name, ...).

#include <QString>
#include <QtGlobal>

struct JsonValue {
    enum class Kind { Null, Bool, Integer, Float, Text, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;  // Kind::Bool
    double number = 0.0;   // Kind::Integer (its nearest double) and Kind::Float
    // Kind::Text: the text itself; Kind::Integer: the literal's digits;
    // Kind::Array / Kind::Object: the value as compact JSON text.
    QString text;

    static JsonValue fromText(const QString& s)
    {
        JsonValue v;
        v.kind = Kind::Text;
        v.text = s;
        return v;
    }
    bool isNull() const { return kind == Kind::Null; }
    bool isText() const { return kind == Kind::Text; }

    // The value's text form as the program shows it: 101 -> "101",
    // 101.0 -> "101.0", "A7" -> "A7", true -> "True", null -> "None",
    // containers in a fixed JSON-like form.
    QString displayText() const;

    friend bool operator==(const JsonValue&, const JsonValue&) = default;
};
