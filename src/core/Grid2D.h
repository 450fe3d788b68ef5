#pragma once
// Building blocks of Grid2D_with_blinding (declared in Lumora_Functions.h):
// the grid's column spacing and node positions, and the one-dimensional
// limit interpolation used for blanking.

#include <cstddef>
#include <span>
#include <vector>

namespace lumora::grid {

inline constexpr std::size_t kColumns = 500;
inline constexpr double kRowSpacing = 0.2;   // m
inline constexpr double kYMargin = 0.1;      // m
inline constexpr double kXMarginFactor = 1.5;  // times the column spacing
// A grid larger than this is refused rather than allocated.
inline constexpr std::size_t kMaxNodes = 20'000'000;

// Median of the successive differences of x_coor (file order) halved and
// rounded, halves to even; keeps its sign.  Needs two or more entries.
double columnSpacing(std::span<const double> x_coor);

// `count` values from lo to hi, both ends included, the last exactly hi.
std::vector<double> evenlySpaced(double lo, double hi, std::size_t count);

// Rows lo, lo + 0.2, ... below hi (half-open), ceil((hi - lo) / 0.2) of them.
std::vector<double> rowPositions(double lo, double hi);

// One-dimensional linear interpolation of the pairs (xc, yc) at every xq:
// pairs stably sorted by x, the interval found by leftmost insertion, the
// end segments continued beyond both ends.  Where the two end coordinates
// coincide, the limit beyond that end is flat at the value of the outermost
// pair (left end: the first of the equal pairs, right end: the last).
std::vector<double> interpolateLimit(std::span<const double> xc, std::span<const double> yc,
                                     std::span<const double> xq);

}  // namespace lumora::grid
