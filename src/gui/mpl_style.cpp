/*
 * Builds the plot style in force from a set of named parameters and turns colour names into QColor
 * values. makeStyle() reads each parameter with a fallback, and current() holds the single Style
 * that useStyle() overwrites and currentStyle() exposes. Colour lookup depends on that state too,
 * because "C0" to "C9" are read from the current cycle. There is no locking around the shared
 * style.
 */
#include "mpl_style.h"

#include "ColorMaps.h"

#include <QHash>
#include <stdexcept>

namespace mpl {
namespace {

// Declared early because the functions form a circle: makeStyle() needs parseNamed(), which needs
// current(), which needs makeStyle().
QColor parseNamed(const QString& text);

// The default style is built inside the static initialiser of current(), so its colour parameters
// must resolve without the "C0" to "C9" names, which would call current() again.
Style makeStyle(const QString& name)
{
    const QVariantMap p = lumora::styleParameters(name);
    if (p.isEmpty())
        throw std::invalid_argument("unknown plot style: " + name.toStdString());
    Style s;
    s.name = name;
    auto col = [&](const char* key, const char* fallback) {
        return parseNamed(p.value(QLatin1String(key), QLatin1String(fallback)).toString());
    };
    auto num = [&](const char* key, double fallback) { return p.value(QLatin1String(key), fallback).toDouble(); };
    const bool dark = name == QLatin1String("dark_background");
    // Foreground and background only serve as fallbacks; a parameter that is present wins over
    // them.
    const char* fg = dark ? "white" : "black";
    const char* bg = dark ? "black" : "white";
    s.figureFace = col("figure.facecolor", bg);
    s.axesFace = col("axes.facecolor", bg);
    s.axesEdge = col("axes.edgecolor", fg);
    s.axesLabel = col("axes.labelcolor", fg);
    s.text = col("text.color", fg);
    s.xtick = col("xtick.color", fg);
    s.ytick = col("ytick.color", fg);
    s.grid = col("grid.color", dark ? "white" : "#b0b0b0");
    s.lines = col("lines.color", dark ? "white" : "#1f77b4");
    s.patchEdge = col("patch.edgecolor", fg);
    s.saveFace = col("savefig.facecolor", bg);
    const QStringList cycle = lumora::colorCycle(name);
    // The cycle always ends up with ten entries: missing ones become black and extra ones are
    // ignored, so any digit is a valid index.
    for (int i = 0; i < 10; ++i)
        s.cycle[std::size_t(i)] = i < cycle.size() ? QColor(cycle.at(i)) : QColor(Qt::black);
    s.lineWidth = num("lines.linewidth", 1.5);
    s.patchLineWidth = num("patch.linewidth", 1.0);
    s.fontSize = num("font.size", 10.0);
    s.majorTickSize = num("xtick.major.size", 3.5);
    s.minorTickSize = num("xtick.minor.size", 2.0);
    s.markerSize = num("lines.markersize", 6.0);
    s.subplotLeft = num("figure.subplot.left", 0.125);
    s.subplotRight = num("figure.subplot.right", 0.9);
    s.subplotBottom = num("figure.subplot.bottom", 0.11);
    s.subplotTop = num("figure.subplot.top", 0.88);
    return s;
}

Style& current()
{
    static Style s = makeStyle(QStringLiteral("default"));
    return s;
}

// The single letters and the few names matplotlib spells its own way; every
// other name goes to the CSS/SVG colour names Qt knows.
QColor parseNamed(const QString& text)
{
    static const QHash<QString, QColor> letters = {
        {QStringLiteral("b"), QColor(0, 0, 255)},     {QStringLiteral("g"), QColor(0, 128, 0)},
        {QStringLiteral("r"), QColor(255, 0, 0)},     {QStringLiteral("c"), QColor(0, 191, 191)},
        {QStringLiteral("m"), QColor(191, 0, 191)},   {QStringLiteral("y"), QColor(191, 191, 0)},
        {QStringLiteral("k"), QColor(0, 0, 0)},       {QStringLiteral("w"), QColor(255, 255, 255)},
    };
    // Single letters are matched before the text is lowered, so they are case-sensitive, while all
    // the other names are not.
    const QString t = text.trimmed();
    if (const auto it = letters.find(t); it != letters.end())
        return it.value();
    const QString lower = t.toLower();
    if (lower == QLatin1String("none"))
        return QColor(0, 0, 0, 0);
    // "C3" picks entry 3 of the cycle in force at the time of the call; a later useStyle() doesn't
    // change colours already returned.
    if (lower.size() == 2 && lower.at(0) == QLatin1Char('c') && lower.at(1).isDigit())
        return current().cycle[std::size_t(lower.at(1).digitValue())];
    if (t.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        // The length includes the '#', so 7 means rrggbb and 9 means rrggbbaa. Short forms such as
        // "#fff" are rejected.
        const uint v = t.mid(1).toUInt(&ok, 16);
        ok = ok && (t.size() == 7 || t.size() == 9);
        if (ok && t.size() == 7)
            return QColor::fromRgb(QRgb(0xff000000u | v));
        // Split by hand because Qt reads nine-character names with alpha first. "#ff000080" gives
        // red 255 and alpha 128.
        if (ok && t.size() == 9)
            return QColor(int(v >> 24), int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff));
        throw std::invalid_argument("bad colour: " + t.toStdString());
    }
    // matplotlib's grey names for "gray"/"grey" and the tab: colours are not
    // needed here; Qt's SVG names cover the rest.
    const QColor c = QColor::fromString(lower);
    if (!c.isValid() || lower.isEmpty())
        throw std::invalid_argument("unknown colour: " + t.toStdString());
    return c;
}

}  // namespace

// An unknown name throws inside makeStyle() before the assignment, so the style in force survives
// the failure.
void useStyle(const QString& name)
{
    current() = makeStyle(name);
}

// The reference stays valid for the life of the process, but its contents change with useStyle();
// copy whatever must stay fixed.
const Style& currentStyle()
{
    return current();
}

QColor color(const QString& name)
{
    return parseNamed(name);
}

}  // namespace mpl
