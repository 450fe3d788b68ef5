#pragma once
// Labels of automatic axis ticks: every tick of an axis written with the same
// number of decimals, the fewest that show each tick's value exactly
// ("0.0, 0.5, 1.0", not "0, 0.5, 1").

#include <QStringList>
#include <vector>

namespace lumora {

// The shared number of decimals of `ticks`, or -1 where fixed-point labels do
// not serve (no ticks, a value that is not finite, or a magnitude of 1e6 and
// more or below 1e-4 other than zero: those keep the general format).  A
// tick counts as shown exactly when it lies within a billionth of the
// ticks' largest magnitude of its rounded value, so that 0.1 * 3 counts as
// 0.3 and a tick that close to zero counts as zero.
int sharedTickDecimals(const std::vector<double>& ticks);

// One label per tick with sharedTickDecimals() decimals (a value that rounds
// to zero is written without a sign); empty when that is -1.
QStringList sharedDecimalTickLabels(const std::vector<double>& ticks);

}  // namespace lumora
