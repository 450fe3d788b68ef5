/*
 * Finds the fewest decimals that show a whole set of ticks and writes the labels with them. The
 * tolerance scales with the largest magnitude, so rounding noise adds no decimals.
 */
#include "TickFormat.h"

#include "ColorScaleTicks.h"

#include <algorithm>
#include <cmath>

namespace lumora {
namespace {

constexpr int kMaxDecimals = 10;

}  // namespace

int sharedTickDecimals(const std::vector<double>& ticks)
{
    if (ticks.empty())
        return -1;
    double largest = 0.0;
    for (double t : ticks) {
        if (!std::isfinite(t))
            return -1;
        largest = std::max(largest, std::abs(t));
    }
    if (largest == 0.0)
        return 0;
    // A tick this close to zero is zero that the tick arithmetic missed.
    const double tolerance = 1e-9 * largest;
    for (double t : ticks) {
        const double a = std::abs(t);
        if (a > tolerance && (a >= 1e6 || a < 1e-4))
            return -1;
    }
    // For 0, 0.25 and 0.5 one decimal fails, as 0.25 is no whole number of tenths, and two
    // decimals pass.
    for (int d = 0; d <= kMaxDecimals; ++d) {
        const double scale = std::pow(10.0, d);
        const bool exact = std::all_of(ticks.begin(), ticks.end(), [&](double t) {
            return std::abs(std::nearbyint(t * scale) / scale - t) <= tolerance;
        });
        if (exact)
            return d;
    }
    return kMaxDecimals;
}

QStringList sharedDecimalTickLabels(const std::vector<double>& ticks)
{
    const int decimals = sharedTickDecimals(ticks);
    QStringList labels;
    if (decimals < 0)
        return labels;
    // Half a unit of the last decimal: with one decimal, a tick of -1e-17 is below 0.05 and
    // becomes a plain 0.
    const double zero = 0.5 * std::pow(10.0, -decimals);
    for (double t : ticks)
        labels << colorscale::fixedPoint(std::abs(t) < zero ? 0.0 : t, decimals);
    return labels;
}

}  // namespace lumora
