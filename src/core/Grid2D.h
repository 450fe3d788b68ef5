#pragma once
// The grid of an interpolated section (Grid2D_with_blinding) and its
// building blocks: the grid's column spacing and node positions, and the
// one-dimensional limit interpolation used for blanking.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// A regular grid of one line's section, row-major: row 0 the smallest y,
// column 0 the left end; NaN where a cell has no value.
struct GridXYZ {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Z_masked;
};

// Interpolates the scattered samples (x, y, resistivity) onto a 500-column
// grid, linearly in log10 of the resistivity over their Delaunay
// triangulation, and blanks every node outside the band between the limits
// (y_blind_min read only when Elevation).  Absent for fewer than two
// soundings; throws LumoraError when there is nothing to triangulate or a
// limit sequence does not match x_coor.
std::optional<GridXYZ> Grid2D_with_blinding(std::span<const double> x_data,
                                            std::span<const double> y_data,
                                            std::span<const double> res_data,
                                            std::span<const double> x_coor,
                                            std::span<const double> y_blind_min,
                                            std::span<const double> y_blind_max,
                                            bool Elevation = false);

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

// The band of the grid's rows for these blanking limits (y_blind_min read
// only when Elevation): from 0, or the lowest lower limit less kYMargin, to
// the highest upper limit plus kYMargin, and the number of rows in it.
// Throws LumoraError where a limit is not a finite number or the band has
// more rows than a grid may have.
struct RowBand {
    double lo = 0.0;
    double hi = 0.0;
    std::size_t rows = 0;
};
RowBand rowBand(std::span<const double> y_blind_min, std::span<const double> y_blind_max, bool Elevation);

// One-dimensional linear interpolation of the pairs (xc, yc) at every xq:
// pairs stably sorted by x, the interval found by leftmost insertion, the
// end segments continued beyond both ends.  Where the two end coordinates
// coincide, the limit beyond that end is flat at the value of the outermost
// pair (left end: the first of the equal pairs, right end: the last).
std::vector<double> interpolateLimit(std::span<const double> xc, std::span<const double> yc,
                                     std::span<const double> xq);

}  // namespace lumora::grid
