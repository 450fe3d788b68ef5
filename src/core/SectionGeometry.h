#pragma once
// The arithmetic of one line's resistivity section: bar edges, cut levels and
// rectangles of the bar section, sample points and blanking limits of the
// interpolated section, axis limits and the two overlay curves.  Pure
// functions; the drawing code only hands their results to the plot.

#include <QString>

#include <cstddef>
#include <span>
#include <vector>

class LineModelsClass;

namespace lumora {

// Nearest whole number, halves to the even neighbour (12.5 -> 12, 13.5 -> 14,
// -7.5 -> -8), as the sections round their x ranges and the grid its spacing.
double roundHalfEven(double v);

// Margin kept below the DOI: the smaller one for "Tiroa", "Moskap" and
// "Pelvi" (exact, case-sensitive), the larger one for every other text.
double barDoiBuffer(const QString& instument);     // 15 or 30 m
double interpDoiBuffer(const QString& instument);  // 20 or 40 m

// True when the profile coordinates run backwards along the file: never
// increasing from one sounding to the next, and the last below the first.
// Such a line is laid out as if its soundings came in the opposite order.
bool decreasesAlongLine(std::span<const double> profile);

// Lower and upper end of an axis range: x (left, right) or y (bottom, top).
struct AxisRange {
    double lower = 0.0;
    double upper = 0.0;
};

// ----- bar section -----

// Left and right edge of every sounding's bar, in file order.
struct BarEdges {
    std::vector<double> left;
    std::vector<double> right;
};

// Bars BarWidth wide, moved to meet half-way where neighbours stand closer
// than BarWidth, the outer part of each end bar half as wide as its inner
// part.  A line whose coordinates decrease is laid out in reverse order, so
// it gets the bars of the same soundings listed the other way round.
BarEdges barEdges(std::span<const double> profile, double barWidth);

// x range of the bar section: the outer edge of the first bar rounded, minus
// 2, to the outer edge of the last bar rounded, plus 2 (first and last along
// the line's layout order, see barEdges).
AxisRange barXRange(std::span<const double> profile, const BarEdges& edges);

// Level at which a sounding's column ends: DOI + buffer as a depth, or
// topo - DOI - buffer as an elevation.
double cutLevel(double doi, double topo, double doiBuffer, bool elevation);

// One model-bar rectangle: anchored at (x, y) = (left edge, top of the
// layer); height is positive downwards on the depth axis and negative on the
// elevation axis, so the rectangle spans y .. y + height.
struct SectionRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double resistivity = 0.0;
};

// The rectangles of one sounding's column, top layer first, ending at the
// cut level or at the deepest layer boundary, whichever comes first.
std::vector<SectionRect> columnRectangles(double left, double right, double doi, double topo,
                                          std::span<const double> thk, std::span<const double> res,
                                          double doiBuffer, bool elevation);

// All rectangles of the line, sounding by sounding in file order.
std::vector<SectionRect> barRectangles(const LineModelsClass& line, double barWidth,
                                       double doiBuffer, bool elevation);

// ----- both sections -----

// y range (bottom, top): depth axis (largest DOI + buffer, -5); elevation
// axis (smallest topo - DOI, minus buffer; largest topo + 5).  Throws
// LumoraError when either end is not a finite number (a DOI or elevation
// that is NaN or infinite, in any sounding).
AxisRange sectionYLimits(std::span<const double> doi, std::span<const double> topo,
                         double doiBuffer, bool elevation);

// x range of the interpolated section: (smallest coordinate - BarWidth/2,
// rounded) - 2 to (largest coordinate + BarWidth/2, rounded) + 2.
AxisRange interpXLimits(std::span<const double> profile, double barWidth);

// ----- interpolated section -----

// Scattered sample points (x, vertical position, resistivity) in the order
// they are made: sounding by sounding, layer by layer, three per layer.
struct SamplePoints {
    std::vector<double> x;
    std::vector<double> z;
    std::vector<double> res;
    std::size_t size() const { return x.size(); }
};

inline constexpr double kSampleFrac = 0.1;

// Samples one sounding: per layer its top (first layer) or 0.1 h below the
// top, its middle and 0.1 h above its bottom; stops after the first layer
// whose bottom lies deeper than DOI + buffer.  Elevation: topo - depth.
void appendSoundingSamples(SamplePoints& out, double profile, double doi, double topo,
                           std::span<const double> thk, std::span<const double> res,
                           double doiBuffer, bool elevation);

SamplePoints sectionSamples(const LineModelsClass& line, double doiBuffer, bool elevation);

// Blanking limits per sounding for the grid: elevation axis lower = topo -
// DOI - buffer, upper = topo; depth axis lower empty, upper = DOI + buffer.
struct BlankingLimits {
    std::vector<double> lower;
    std::vector<double> upper;
};
BlankingLimits interpBlankingLimits(const LineModelsClass& line, double doiBuffer, bool elevation);

// ----- overlays -----

inline constexpr double kMisfitClip = 4.0;
inline constexpr AxisRange kMisfitAxisRange{0.0, 4.2};

// Misfit values with everything above 4.0 drawn at 4.0.
std::vector<double> misfitCurveValues(std::span<const double> dataFit);

// The DOI line: the DOIs as depths, or topo - DOI as elevations.
std::vector<double> doiLineValues(std::span<const double> doi, std::span<const double> topo,
                                  bool elevation);

}  // namespace lumora
