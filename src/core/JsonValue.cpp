/*
 * Turns a value into display text by its kind, with Python's spellings for null, booleans and
 * floats.
 */
#include "JsonValue.h"

#include "JsonReading.h"

QString JsonValue::displayText() const
{
    switch (kind) {
    case Kind::Null:
        return QStringLiteral("None");
    case Kind::Bool:
        return boolean ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Float:
        return lumora::json::pythonFloatText(number);
    case Kind::Integer:
        // Digits as read come first: a double can miss integers beyond 2^53.
        if (text.isEmpty())
            return QString::number(static_cast<qlonglong>(number));
        break;
    case Kind::Text:
    case Kind::Array:
    case Kind::Object:
        break;
    }
    return text;
}
