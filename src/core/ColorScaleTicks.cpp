/*
 * Chooses and writes the tick marks of a logarithmic colour scale. The labelled ticks come from a
 * fixed list cut to the range; labelDecimals() finds one precision for them all, which
 * tickLabels() passes to fixedPoint(). minorTicks() recomputes the labelled set for the same
 * range, so that the two kinds of tick do not overlap.
 */
#include "ColorScaleTicks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace lumora::colorscale {

namespace {

// Rounds to `decimals` places, halves to the even neighbour.
double roundHalfEven(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(v * scale) / scale;  // default rounding mode: ties to even
}

}  // namespace

const std::vector<double>& tickValues()
{
    static const std::vector<double> values = {0.1, 0.2, 0.3, 0.5, 1,    2,    3,    5,    10,   20,   30,
                                               50,  100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000};
    return values;
}

std::vector<double> validTicks(double cmin, double cmax)
{
    std::vector<double> out;
    for (double t : tickValues())
        if (cmin <= t && t <= cmax)
            out.push_back(t);
    return out;
}

int labelDecimals(const std::vector<double>& ticks, double cmin, double cmax)
{
    if (ticks.empty())
        return 0;
    const auto [lo, hi] = std::minmax_element(ticks.begin(), ticks.end());
    // A single tick has no spread of its own, and the logarithm of 0 would give no exponent to
    // work with.
    const double spread = ticks.size() == 1 ? cmax - cmin : *hi - *lo;
    const int k = int(std::floor(std::log10(spread)));
    const double tolerance = std::pow(10.0, k - 3);
    int d = std::max(0, 3 - k);
    // Drops decimals while every tick survives rounding within the tolerance. For 0.5, 1, 2 the
    // spread 1.5 gives k = 0, tolerance 0.001 and a start at 3; at 0 decimals 0.5 rounds to 0 and
    // fails, so the result is 1.
    while (d >= 0) {
        const bool allClose = std::all_of(ticks.begin(), ticks.end(), [&](double t) {
            return std::fabs(t - roundHalfEven(t, d)) < tolerance;
        });
        if (!allClose)
            break;
        --d;
    }
    return d + 1;
}

QString fixedPoint(double v, int decimals)
{
    // std::to_chars rounds the exact binary value (ties to even) and never
    // looks at the locale.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf.data(), int(res.ptr - buf.data()));
}

QStringList tickLabels(const std::vector<double>& ticks, double cmin, double cmax)
{
    const int decimals = labelDecimals(ticks, cmin, cmax);
    QStringList labels;
    for (double t : ticks)
        labels << fixedPoint(t, decimals);
    return labels;
}

std::vector<double> minorTicks(double cmin, double cmax)
{
    std::vector<double> out;
    // Written as negations so that NaN limits are rejected as well.
    if (!(cmin > 0) || !(cmax >= cmin))
        return out;
    const std::vector<double> major = validTicks(cmin, cmax);
    // The comparison is relative because a computed multiple may differ from the listed literal in
    // its last bits.
    const auto isMajor = [&](double v) {
        return std::any_of(major.begin(), major.end(),
                           [&](double t) { return std::fabs(t - v) <= 1e-9 * std::max(t, v); });
    };
    // One spare decade on each side; the range test below decides. For 1..100 the result is 4, 6,
    // 7, 8, 9, 40, 60, 70, 80, 90.
    const int kLo = int(std::floor(std::log10(cmin))) - 1;
    const int kHi = int(std::ceil(std::log10(cmax))) + 1;
    for (int k = kLo; k <= kHi; ++k) {
        for (int m = 2; m <= 9; ++m) {
            // m / 10^-k for negative k gives the double nearest to e.g. 0.3,
            // as the tick-value literals are
            const double v = k >= 0 ? m * std::pow(10.0, k) : m / std::pow(10.0, -k);
            if (v >= cmin && v <= cmax && !isMajor(v))
                out.push_back(v);
        }
    }
    return out;
}

std::pair<double, double> enteredRange(double minimum, double maximum)
{
    // Equal limits and NaN minimums also land here: (500, 100) becomes (50, 100).
    if (!(minimum < maximum))
        minimum = maximum * 0.5;
    return {minimum, maximum};
}

}  // namespace lumora::colorscale
