#pragma once
// A reader for JSON5 text (JSON5 1.0.0): comments, unquoted identifier keys,
// single-quoted strings with every escape and line continuations, hexadecimal
// numbers, signs, Infinity and NaN, trailing commas and the extra white space.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lumora::json5 {

// One JSON5 value. Objects keep their members in the order of first
// appearance; a repeated key keeps its place and takes the last value.
class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool b);
    static Value number(double d);
    static Value string(const QString& s);
    static Value array(std::vector<Value> items = {});
    static Value object();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool toBool() const { return m_bool; }
    double toNumber() const { return m_number; }
    const QString& toString() const { return m_string; }

    // Array elements, or object member values in member order.
    const std::vector<Value>& items() const { return m_items; }
    // Object member names, parallel to items().
    const QStringList& keys() const { return m_keys; }
    int size() const { return int(m_items.size()); }

    // The member named key, or nullptr (also for non-objects).
    const Value* member(const QString& key) const;

    void append(Value v);                     // arrays
    void insert(const QString& key, Value v); // objects; an existing key is replaced

    // Structural equality; NaN equals NaN so that parsed values compare.
    friend bool operator==(const Value& a, const Value& b);

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0.0;
    QString m_string;
    QStringList m_keys;
    std::vector<Value> m_items;
    // Objects: the place of each key in m_keys, for look-ups and inserts
    // that do not walk the members.
    QHash<QString, qsizetype> m_index;
};

struct ParseError {
    QString message;  // "<what> at line L, column C"
    int line = 0;     // 1-based
    int column = 0;   // 1-based, counted in UTF-16 code units
};

// Nesting deeper than this many arrays/objects is refused with an error.
inline constexpr int kMaxDepth = 512;

// Parses a complete JSON5 text. On failure returns no value and fills *error.
std::optional<Value> parse(const QString& text, ParseError* error = nullptr);

}  // namespace lumora::json5
