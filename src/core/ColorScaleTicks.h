#pragma once
// Numbers of the colour scale: which of the fixed tick values a range labels,
// how those labels are written, where the unlabelled minor ticks go, and the
// rule that keeps an entered colour range increasing.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace lumora::colorscale {

// The fixed tick values (ohm-m): 1, 2, 3 and 5 times every power of ten from
// 0.1 to 1000, then 10000.
const std::vector<double>& tickValues();

// Every tick value t with cmin <= t <= cmax, in the order of tickValues().
std::vector<double> validTicks(double cmin, double cmax);

// Number of decimals shared by all labels of the given ticks (0 when empty).
// A single tick takes its spread from the range cmax - cmin.
int labelDecimals(const std::vector<double>& ticks, double cmin, double cmax);

// One fixed-point label per tick, all with labelDecimals() decimals; no
// exponent, no thousands separator, independent of the locale.
QStringList tickLabels(const std::vector<double>& ticks, double cmin, double cmax);

// Fixed-point text of v with the given decimals, exact halves to the even digit.
QString fixedPoint(double v, int decimals);

// Unlabelled ticks: m * 10^k (m = 2 .. 9) inside [cmin, cmax], ascending,
// leaving out those that coincide with a labelled tick.
std::vector<double> minorTicks(double cmin, double cmax);

// The range stored after the two range dialogs: a minimum that is not below
// the maximum becomes half the maximum.
std::pair<double, double> enteredRange(double minimum, double maximum);

}  // namespace lumora::colorscale
