#pragma once
// Named colour maps ("turbo", "jet", "gist_ncar" and their "_r" forms) and the
// logarithmic normalisation used for resistivities.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace lumora {

class ColorMap {
public:
    // Looks a map up by name; a name ending in "_r" gives the reversed table.
    static std::optional<ColorMap> byName(const QString& name);
    static QStringList baseNames();  // "turbo", "jet", "gist_ncar"

    const QString& name() const { return m_name; }
    int size() const { return int(m_table.size()); }
    // Entry i of the table (0 .. size()-1), components in 0..1.
    const std::array<double, 3>& entry(int i) const { return m_table[std::size_t(i)]; }
    // Colour for a normalised value: v < 0 takes the lowest entry, v > 1 the
    // highest, otherwise entry min(floor(v * N), N - 1); NaN is transparent.
    QColor operator()(double v) const;
    QRgb rgba(double v) const;  // same as operator(), as premultiplied-free QRgb
    QColor lowest() const;
    QColor highest() const;
    ColorMap reversed() const;  // "x" <-> "x_r"

private:
    QString m_name;
    std::vector<std::array<double, 3>> m_table;
};

// Logarithmic normalisation of [vmin, vmax]: log10(v / vmin) / log10(vmax / vmin).
// Values <= 0 or NaN give NaN (no colour); vmin == vmax gives 0 for every
// positive value.
struct LogNorm {
    double vmin = 1.0;
    double vmax = 10.0;
    double operator()(double v) const;
};

// The colour of one resistivity under a map and a range: below the range the
// lowest colour, above it the highest, <= 0 or NaN fully transparent.
QColor colorForValue(const ColorMap& cmap, const LogNorm& norm, double value);

// The colours of many resistivities at once, each exactly as colorForValue
// gives it, as premultiplied QRgb (out holds values.size() entries).  For
// images: the table is converted once and the range's logarithm taken once.
void colorsForValues(const ColorMap& cmap, const LogNorm& norm, std::span<const double> values, QRgb* out);

// The plot styles shipped with the colour tables: "default" and
// "dark_background".  The colour cycle ("C0".."C9") as "#rrggbb" texts, and
// the style's parameters (matplotlib rc names; the dark style's own values
// over the default ones).  Unknown styles give empty results.
QStringList colorCycle(const QString& style);
QVariantMap styleParameters(const QString& style);

}  // namespace lumora
