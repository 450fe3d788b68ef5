/*
 * Turns a line's soundings into numbers ready to plot, for two kinds of section. For bars, the
 * edges are settled over the whole line first, and each sounding's layers are then stacked between
 * its edges down to a cut level. For the interpolated section, each sounding gives scattered
 * samples plus limits for blanking the grid made from them. Both work on a depth axis or an
 * elevation axis, chosen by a flag. No state is kept between calls, so a caller must pass the same
 * buffer and flag to the functions whose results share one plot.
 */
#include "SectionGeometry.h"

#include "LineModel.h"
#include "LumoraError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace lumora {

double roundHalfEven(double v)
{
    // std::nearbyint follows the current rounding mode; the program never
    // changes it from FE_TONEAREST, which sends halves to the even neighbour.
    return std::nearbyint(v);
}

namespace {

bool takesSmallMargin(const QString& instument)
{
    return instument == QLatin1String("Tiroa") || instument == QLatin1String("Moskap")
           || instument == QLatin1String("Pelvi");
}

// Indices of the soundings in the order the bars are laid out: file order,
// or the reverse for a line whose coordinates decrease along the file.
std::vector<std::size_t> layoutOrder(std::span<const double> profile)
{
    std::vector<std::size_t> order(profile.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (decreasesAlongLine(profile))
        std::reverse(order.begin(), order.end());
    return order;
}

std::span<const double> asSpan(const std::vector<double>& v) { return {v.data(), v.size()}; }

}  // namespace

double barDoiBuffer(const QString& instument) { return takesSmallMargin(instument) ? 15.0 : 30.0; }

double interpDoiBuffer(const QString& instument) { return takesSmallMargin(instument) ? 20.0 : 40.0; }

bool decreasesAlongLine(std::span<const double> profile)
{
    // The negated test also turns away a NaN at either end, and a line whose ends are equal counts
    // as not decreasing.
    if (profile.size() < 2 || !(profile.back() < profile.front()))
        return false;
    // One rise anywhere is enough to keep file order; repeats are allowed, so 30, 20, 20, 10
    // decreases but 30, 10, 20 does not.
    for (std::size_t k = 1; k < profile.size(); ++k)
        if (profile[k] > profile[k - 1])
            return false;
    return true;
}

BarEdges barEdges(std::span<const double> profile, double barWidth)
{
    const std::size_t n = profile.size();
    BarEdges e;
    e.left.resize(n);
    e.right.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        e.left[k] = profile[k] - barWidth / 2.0;
        e.right[k] = profile[k] + barWidth / 2.0;
    }
    // A lone bar has no neighbour to meet and keeps its full width, centred on its coordinate.
    if (n < 2)
        return e;

    const std::vector<std::size_t> ord = layoutOrder(profile);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t a = ord[i];
        const std::size_t b = ord[i + 1];
        const double gap = profile[b] - profile[a];
        // Both edges move by half the overlap. With coordinates 0, 10, 40 and width 20, the first
        // gap is 10, so the shift is 5 and the edges meet at 5; the gap of 30 leaves the edges at
        // 20 and 30.
        if (gap < barWidth) {
            const double shift = (barWidth - gap) / 2.0;
            e.right[a] -= shift;
            e.left[b] += shift;
        }
    }
    // This must follow the loop, because each outer part is half of the inner part as already
    // shifted. In the same example the first bar starts at 0 - 5/2 = -2.5 and the last ends at 40
    // + 10/2 = 45.
    const std::size_t first = ord.front();
    const std::size_t last = ord.back();
    e.left[first] = profile[first] - (e.right[first] - profile[first]) / 2.0;
    e.right[last] = profile[last] + (profile[last] - e.left[last]) / 2.0;
    return e;
}

AxisRange barXRange(std::span<const double> profile, const BarEdges& edges)
{
    if (profile.empty())
        return {};
    const std::vector<std::size_t> ord = layoutOrder(profile);
    // Edges of -2.5 and 45 give -4 to 47, since -2.5 rounds to the even -2.
    return {roundHalfEven(edges.left[ord.front()]) - 2.0, roundHalfEven(edges.right[ord.back()]) + 2.0};
}

double cutLevel(double doi, double topo, double doiBuffer, bool elevation)
{
    return elevation ? topo - doi - doiBuffer : doi + doiBuffer;
}

std::vector<SectionRect> columnRectangles(double left, double right, double doi, double topo,
                                          std::span<const double> thk, std::span<const double> res,
                                          double doiBuffer, bool elevation)
{
    // Layers without both a thickness and a resistivity are left out.
    const std::size_t layers = std::min(thk.size(), res.size());
    const double cut = cutLevel(doi, topo, doiBuffer, elevation);
    std::vector<SectionRect> rects;
    rects.reserve(layers);
    double top = elevation ? topo : 0.0;
    for (std::size_t k = 0; k < layers; ++k) {
        double drawn = thk[k];
        bool last = false;
        double bottom;
        if (elevation) {
            bottom = top - thk[k];
            // The layer that reaches the cut is shortened to end on it. With topo 100, DOI 30 and
            // buffer 15 the cut is 55; a layer from 80 to 40 is drawn 40 + (40 - 55) = 25 thick.
            if (bottom <= cut) {
                drawn = thk[k] + (bottom - cut);
                last = true;
            }
        } else {
            bottom = top + thk[k];
            // The same column in depths has its cut at 45: the layer from 20 to 60 is drawn 40 -
            // (60 - 45) = 25 thick.
            if (bottom >= cut) {
                drawn = thk[k] - (bottom - cut);
                last = true;
            }
        }
        rects.push_back({left, top, right - left, elevation ? -drawn : drawn, res[k]});
        if (last)
            break;
        top = bottom;
    }
    return rects;
}

std::vector<SectionRect> barRectangles(const LineModelsClass& line, double barWidth,
                                       double doiBuffer, bool elevation)
{
    const BarEdges edges = barEdges(asSpan(line.profile_coor), barWidth);
    std::vector<SectionRect> all;
    // The coordinates set the count; at() throws std::out_of_range if another field has fewer
    // soundings, rather than reading past its end.
    for (std::size_t s = 0; s < line.profile_coor.size(); ++s) {
        const std::vector<SectionRect> col =
            columnRectangles(edges.left[s], edges.right[s], line.doi.at(s), line.topo.at(s),
                             line.thk.at(s), line.res.at(s), doiBuffer, elevation);
        all.insert(all.end(), col.begin(), col.end());
    }
    return all;
}

AxisRange sectionYLimits(std::span<const double> doi, std::span<const double> topo,
                         double doiBuffer, bool elevation)
{
    if (doi.empty())
        return {};
    // Largest and smallest with a value that is not a number carried
    // through: one NaN anywhere makes the range NaN, wherever it stands.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // std::min and std::max return their first argument when a comparison with NaN is false, so
    // min(5, NaN) would give 5 and lose the NaN.
    const auto lower = [](double a, double b) { return std::isnan(a) || std::isnan(b) ? nan : std::min(a, b); };
    const auto higher = [](double a, double b) { return std::isnan(a) || std::isnan(b) ? nan : std::max(a, b); };
    AxisRange y;
    if (elevation) {
        // Checked before any indexing, since topo[k] is unchecked; the depth axis does not read
        // topo, so its length is free there.
        if (topo.size() != doi.size())
            throw LumoraError(QStringLiteral("DOI and elevation sequences differ in length"));
        double lowest = topo[0] - doi[0];
        double highest = topo[0];
        for (std::size_t k = 1; k < doi.size(); ++k) {
            lowest = lower(lowest, topo[k] - doi[k]);
            highest = higher(highest, topo[k]);
        }
        y = {lowest - doiBuffer, highest + 5.0};
    } else {
        double deepest = doi[0];
        for (std::size_t k = 1; k < doi.size(); ++k)
            deepest = higher(deepest, doi[k]);
        // The larger number goes first so that depth grows downwards: DOIs 30 and 50 with buffer
        // 15 give 65 at the bottom and -5 at the top.
        y = {deepest + doiBuffer, -5.0};
    }
    if (!std::isfinite(y.lower) || !std::isfinite(y.upper))
        throw LumoraError(QStringLiteral("The section's %1 range (%2 to %3) is not finite: "
                                         "the line has %4 that are not finite numbers")
                              .arg(elevation ? QStringLiteral("elevation") : QStringLiteral("depth"))
                              .arg(y.lower)
                              .arg(y.upper)
                              .arg(elevation ? QStringLiteral("DOI or elevation values")
                                             : QStringLiteral("DOI values")));
    return y;
}

AxisRange interpXLimits(std::span<const double> profile, double barWidth)
{
    if (profile.empty())
        return {};
    // Taking the extremes by value makes the result independent of sounding order, unlike
    // barXRange.
    const auto [lo, hi] = std::minmax_element(profile.begin(), profile.end());
    return {roundHalfEven(*lo - barWidth / 2.0) - 2.0, roundHalfEven(*hi + barWidth / 2.0) + 2.0};
}

void appendSoundingSamples(SamplePoints& out, double profile, double doi, double topo,
                           std::span<const double> thk, std::span<const double> res,
                           double doiBuffer, bool elevation)
{
    const std::size_t layers = std::min(thk.size(), res.size());
    // Everything here is reckoned in depth below the surface; elevation enters only when a sample
    // is stored.
    const double stop = doi + doiBuffer;
    bool firstLayer = true;
    double bottom = 0.0;
    for (std::size_t k = 0; k < layers; ++k) {
        const double h = thk[k];
        bottom += h;
        // Samples stay off inner boundaries, so adjoining layers do not put different
        // resistivities at one point. Thicknesses 10 and 20 give depths 0, 5, 9 and then 12, 20,
        // 28.
        const double depths[3] = {firstLayer ? bottom - h : bottom - (1.0 - kSampleFrac) * h,
                                  bottom - 0.5 * h, bottom - kSampleFrac * h};
        firstLayer = false;
        for (double depth : depths) {
            out.x.push_back(profile);
            out.z.push_back(elevation ? topo - depth : depth);
            out.res.push_back(res[k]);
        }
        // Tested after sampling, so the layer that crosses the stop is sampled whole, not
        // shortened as in columnRectangles; a bottom exactly at the stop lets one more layer in.
        if (bottom > stop)
            break;
    }
}

SamplePoints sectionSamples(const LineModelsClass& line, double doiBuffer, bool elevation)
{
    SamplePoints samples;
    for (std::size_t s = 0; s < line.profile_coor.size(); ++s)
        appendSoundingSamples(samples, line.profile_coor[s], line.doi.at(s), line.topo.at(s),
                              line.thk.at(s), line.res.at(s), doiBuffer, elevation);
    return samples;
}

BlankingLimits interpBlankingLimits(const LineModelsClass& line, double doiBuffer, bool elevation)
{
    BlankingLimits limits;
    const std::size_t n = line.profile_coor.size();
    limits.upper.reserve(n);
    if (elevation)
        limits.lower.reserve(n);
    for (std::size_t s = 0; s < n; ++s) {
        const double d = line.doi.at(s);
        // The elevation axis needs two limits, the ground and the cut level; on the depth axis the
        // single limit is the cut, stored as upper although it lies at the bottom.
        if (elevation) {
            const double t = line.topo.at(s);
            limits.lower.push_back(t - d - doiBuffer);
            limits.upper.push_back(t);
        } else {
            limits.upper.push_back(d + doiBuffer);
        }
    }
    return limits;
}

std::vector<double> misfitCurveValues(std::span<const double> dataFit)
{
    std::vector<double> v(dataFit.begin(), dataFit.end());
    // A misfit of 6.3 becomes 4.0, which stays visible below the axis top of 4.2; NaN fails the
    // comparison and passes through unchanged.
    for (double& f : v)
        if (f > kMisfitClip)
            f = kMisfitClip;
    return v;
}

std::vector<double> doiLineValues(std::span<const double> doi, std::span<const double> topo,
                                  bool elevation)
{
    if (elevation && topo.size() != doi.size())
        throw LumoraError(QStringLiteral("DOI and elevation sequences differ in length"));
    // Starts as a copy of the depths, which is already the depth-axis result; the elevation axis
    // overwrites each value, so topo 100 and DOI 30 give 70.
    std::vector<double> v(doi.begin(), doi.end());
    if (elevation)
        for (std::size_t k = 0; k < v.size(); ++k)
            v[k] = topo[k] - doi[k];
    return v;
}

}  // namespace lumora
