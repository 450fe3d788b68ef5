/*
 * Turns positive numbers into colours by way of named tables parsed from a JSON resource. Lookups
 * by name go through tables(), which parses on its first call; a ColorMap then owns a copy of its
 * table. A value passes through LogNorm to a position, normally 0..1, and rgba() picks the table
 * entry for that position. colorsForValues() repeats both steps inline for whole arrays, so a
 * change to either rule has to be made there too.
 */
#include "ColorMaps.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace lumora {
namespace {

// The tables, read once from the compiled-in resource.
struct Tables {
    std::map<QString, std::vector<std::array<double, 3>>> maps;
    std::map<QString, QStringList> cycles;
    QVariantMap defaultStyle;
    QVariantMap darkStyle;
};

const Tables& tables()
{
    static const Tables t = [] {
        Tables r;
        QFile f(QStringLiteral(":/data/colormaps.json"));
        // If the resource cannot be opened, the empty result is kept for the rest of the run:
        // byName() then finds nothing and the styles come back empty.
        if (!f.open(QIODevice::ReadOnly))
            return r;
        const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        const QJsonObject maps = root.value(QStringLiteral("maps")).toObject();
        for (auto it = maps.begin(); it != maps.end(); ++it) {
            std::vector<std::array<double, 3>> table;
            for (const QJsonValue& row : it.value().toArray()) {
                const QJsonArray a = row.toArray();
                table.push_back({a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble()});
            }
            r.maps[it.key()] = std::move(table);
        }
        const QJsonObject cycles = root.value(QStringLiteral("cycles")).toObject();
        for (auto it = cycles.begin(); it != cycles.end(); ++it) {
            QStringList list;
            for (const QJsonValue& c : it.value().toArray())
                list << c.toString();
            r.cycles[it.key()] = list;
        }
        r.defaultStyle = root.value(QStringLiteral("default_style")).toObject().toVariantMap();
        // Starts from a full copy of the default style, because insert() replaces only the keys
        // that the dark style names itself.
        r.darkStyle = r.defaultStyle;
        const QVariantMap dark = root.value(QStringLiteral("dark_background")).toObject().toVariantMap();
        for (auto it = dark.begin(); it != dark.end(); ++it)
            r.darkStyle.insert(it.key(), it.value());
        return r;
    }();
    return t;
}

int component(double v)
{
    // Rounds to nearest, so 0.5 gives 127.5 and then 128; the clamp catches components outside
    // 0..1.
    return std::clamp(int(std::lround(v * 255.0)), 0, 255);
}

}  // namespace

std::optional<ColorMap> ColorMap::byName(const QString& name)
{
    const bool reversed = name.endsWith(QLatin1String("_r"));
    const QString base = reversed ? name.left(name.size() - 2) : name;
    const auto& maps = tables().maps;
    const auto it = maps.find(base);
    // An empty table counts as unknown, so a map returned from here has at least one entry.
    if (it == maps.end() || it->second.empty())
        return std::nullopt;
    ColorMap m;
    m.m_name = name;
    m.m_table = it->second;
    if (reversed)
        std::reverse(m.m_table.begin(), m.m_table.end());
    return m;
}

QStringList ColorMap::baseNames()
{
    return {QStringLiteral("turbo"), QStringLiteral("jet"), QStringLiteral("gist_ncar")};
}

QRgb ColorMap::rgba(double v) const
{
    // NaN must be caught first: it fails both comparisons below and would otherwise take entry 0,
    // the lowest colour.
    if (std::isnan(v) || m_table.empty())
        return qRgba(0, 0, 0, 0);
    const int n = int(m_table.size());
    int i = 0;
    // Testing against 1 before multiplying keeps huge or infinite values out of the int
    // conversion. With 256 entries, 0.5 gives entry 128 and 0.999 gives floor(255.74) = 255.
    if (v >= 1.0)
        i = n - 1;
    else if (v > 0.0)
        i = std::min(int(std::floor(v * n)), n - 1);
    const auto& e = m_table[std::size_t(i)];
    return qRgba(component(e[0]), component(e[1]), component(e[2]), 255);
}

QColor ColorMap::operator()(double v) const
{
    return QColor::fromRgba(rgba(v));
}

QColor ColorMap::lowest() const
{
    return (*this)(-1.0);
}

QColor ColorMap::highest() const
{
    return (*this)(2.0);
}

ColorMap ColorMap::reversed() const
{
    ColorMap m = *this;
    std::reverse(m.m_table.begin(), m.m_table.end());
    // The suffix is toggled along with the table, so reversing twice restores both name and order.
    m.m_name = m_name.endsWith(QLatin1String("_r")) ? m_name.left(m_name.size() - 2) : m_name + QStringLiteral("_r");
    return m;
}

double LogNorm::operator()(double v) const
{
    if (std::isnan(v) || v <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    // Equal limits would divide by zero below. For 1..1000, a value of 10 gives (1 - 0) / (3 - 0),
    // about 0.333.
    if (vmin == vmax)
        return 0.0;
    // Differences of logarithms, as the normalisation is defined; the
    // logarithm of the ratio rounds differently at a few bin edges.
    return (std::log10(v) - std::log10(vmin)) / (std::log10(vmax) - std::log10(vmin));
}

QColor colorForValue(const ColorMap& cmap, const LogNorm& norm, double value)
{
    return cmap(norm(value));
}

void colorsForValues(const ColorMap& cmap, const LogNorm& norm, std::span<const double> values, QRgb* out)
{
    const int n = cmap.size();
    if (n == 0) {
        std::fill(out, out + values.size(), qRgba(0, 0, 0, 0));
        return;
    }
    // The same arithmetic as LogNorm::operator() and ColorMap::rgba, with
    // what does not depend on the value taken out of the loop.
    std::vector<QRgb> table(static_cast<std::size_t>(n));
    // Sampling at the middle of each entry keeps rounding from slipping to a neighbour: of 4
    // entries, entry 1 is read at 0.375, and floor(1.5) = 1.
    for (int i = 0; i < n; ++i)
        table[std::size_t(i)] = qPremultiply(cmap.rgba((double(i) + 0.5) / double(n)));
    const bool flat = norm.vmin == norm.vmax;
    const double logMin = std::log10(norm.vmin);
    const double span = flat ? 1.0 : std::log10(norm.vmax) - logMin;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        if (std::isnan(v) || v <= 0.0) {
            out[k] = qRgba(0, 0, 0, 0);
            continue;
        }
        const double t = flat ? 0.0 : (std::log10(v) - logMin) / span;
        // Reached when the limits have no usable logarithm: vmin = 0 makes both the difference and
        // the span infinite, and their quotient NaN.
        if (std::isnan(t)) {
            out[k] = qRgba(0, 0, 0, 0);
            continue;
        }
        int i = 0;
        if (t >= 1.0)
            i = n - 1;
        else if (t > 0.0)
            i = std::min(int(std::floor(t * n)), n - 1);
        out[k] = table[std::size_t(i)];
    }
}

QStringList colorCycle(const QString& style)
{
    const auto& c = tables().cycles;
    const auto it = c.find(style);
    return it == c.end() ? QStringList{} : it->second;
}

QVariantMap styleParameters(const QString& style)
{
    if (style == QLatin1String("default"))
        return tables().defaultStyle;
    if (style == QLatin1String("dark_background"))
        return tables().darkStyle;
    return {};
}

}  // namespace lumora
