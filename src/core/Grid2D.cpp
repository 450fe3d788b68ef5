#include "Grid2D.h"

#include "LumoraError.h"
#include "SectionGeometry.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace lumora::grid {

double columnSpacing(std::span<const double> x_coor)
{
    std::vector<double> diffs;
    diffs.reserve(x_coor.size());
    for (std::size_t k = 1; k < x_coor.size(); ++k)
        diffs.push_back(x_coor[k] - x_coor[k - 1]);
    if (diffs.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t mid = diffs.size() / 2;
    std::nth_element(diffs.begin(), diffs.begin() + std::ptrdiff_t(mid), diffs.end());
    double median = diffs[mid];
    if (diffs.size() % 2 == 0) {
        const double below = *std::max_element(diffs.begin(), diffs.begin() + std::ptrdiff_t(mid));
        median = (below + median) / 2.0;
    }
    return roundHalfEven(median / 2.0);
}

std::vector<double> evenlySpaced(double lo, double hi, std::size_t count)
{
    std::vector<double> v(count);
    if (count == 0)
        return v;
    if (count == 1) {
        v[0] = lo;
        return v;
    }
    const double step = (hi - lo) / double(count - 1);
    for (std::size_t k = 0; k < count; ++k)
        v[k] = lo + double(k) * step;
    v.back() = hi;
    return v;
}

std::vector<double> rowPositions(double lo, double hi)
{
    const double n = std::ceil((hi - lo) / kRowSpacing);
    std::vector<double> v(n > 0 ? std::size_t(n) : 0);
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = lo + double(k) * kRowSpacing;
    return v;
}

std::vector<double> interpolateLimit(std::span<const double> xc, std::span<const double> yc,
                                     std::span<const double> xq)
{
    const std::size_t n = xc.size();
    std::vector<double> out(xq.size(), std::numeric_limits<double>::quiet_NaN());
    if (n == 0 || yc.size() != n)
        return out;
    if (n == 1) {
        std::fill(out.begin(), out.end(), yc[0]);
        return out;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return xc[a] < xc[b]; });
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = xc[order[i]];
        ys[i] = yc[order[i]];
    }
    for (std::size_t q = 0; q < xq.size(); ++q) {
        const double x = xq[q];
        std::size_t idx = std::size_t(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
        idx = std::clamp<std::size_t>(idx, 1, n - 1);
        const std::size_t lo = idx - 1;
        const std::size_t hi = idx;
        if (xs[hi] == xs[lo]) {
            // Only possible at an end whose two coordinates coincide: no
            // finite slope, so the limit stays flat at the outermost pair.
            out[q] = (x <= xs[lo]) ? ys[lo] : ys[hi];
            continue;
        }
        const double slope = (ys[hi] - ys[lo]) / (xs[hi] - xs[lo]);
        out[q] = slope * (x - xs[lo]) + ys[lo];
    }
    return out;
}

}  // namespace lumora::grid

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
using Point = Kernel::Point_2;

// A node counts as inside a triangle when none of its barycentric weights is
// below -kInsideTolerance, so nodes on the hull's boundary, up to rounding,
// are inside.
constexpr double kInsideTolerance = 1e-9;
constexpr double kLn10 = 2.302585092994045684017991454684364208;

double finiteMin(std::span<const double> v, const char* what)
{
    double m = std::numeric_limits<double>::infinity();
    for (double x : v) {
        if (!std::isfinite(x))
            throw LumoraError(QStringLiteral("%1 must be finite numbers").arg(QLatin1String(what)));
        m = std::min(m, x);
    }
    return m;
}

double finiteMax(std::span<const double> v, const char* what)
{
    double m = -std::numeric_limits<double>::infinity();
    for (double x : v) {
        if (!std::isfinite(x))
            throw LumoraError(QStringLiteral("%1 must be finite numbers").arg(QLatin1String(what)));
        m = std::max(m, x);
    }
    return m;
}

// The sample points as triangulation input, one per position.  Of several
// samples at the same position the one that comes first in the input (the
// earlier sounding in file order) is kept; the others' resistivities are not
// used.
//
// Samples come sounding by sounding, each sounding's at one x with its
// vertical positions in one direction, so when x never turns back, equal
// positions can only sit side by side within a run of equal x whose y turns
// back: only such runs are sorted.  Any other input is sorted whole.
std::vector<std::pair<Point, std::uint32_t>> uniqueSamples(std::span<const double> x,
                                                           std::span<const double> y)
{
    const std::size_t n = x.size();
    std::vector<std::uint32_t> idx(n);
    std::iota(idx.begin(), idx.end(), std::uint32_t{0});
    const auto byPosition = [&](std::uint32_t a, std::uint32_t b) {
        if (x[a] != x[b])
            return x[a] < x[b];
        if (y[a] != y[b])
            return y[a] < y[b];
        return a < b;
    };
    const bool xRising = std::is_sorted(x.begin(), x.end());
    const bool xFalling = !xRising && std::is_sorted(x.rbegin(), x.rend());
    if (xRising || xFalling) {
        for (std::size_t b = 0; b < n;) {
            std::size_t e = b + 1;
            while (e < n && x[e] == x[b])
                ++e;
            bool monotone = true;
            if (e - b > 2) {
                const bool down = y[b + 1] < y[b];
                for (std::size_t k = b + 1; k < e && monotone; ++k)
                    monotone = down ? y[k] < y[k - 1] : y[k] > y[k - 1];
            } else if (e - b == 2) {
                monotone = y[b] != y[b + 1];
            }
            if (!monotone)
                std::sort(idx.begin() + std::ptrdiff_t(b), idx.begin() + std::ptrdiff_t(e), byPosition);
            b = e;
        }
    } else {
        std::sort(idx.begin(), idx.end(), byPosition);
    }
    // Equal positions now sit side by side within each run of equal x, the
    // first in input order leading (runs that needed no sort hold none).
    std::vector<std::pair<Point, std::uint32_t>> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = idx[i];
        if (i > 0 && x[k] == x[idx[i - 1]] && y[k] == y[idx[i - 1]])
            continue;
        pts.emplace_back(Point(x[k], y[k]), k);
    }
    return pts;
}

// Inserts the samples along a spatial sort of the (point, index) pairs
// themselves, each insertion starting from the last vertex made.
void insertSorted(Delaunay& tri, std::vector<std::pair<Point, std::uint32_t>>& pts)
{
    using PointMap = CGAL::First_of_pair_property_map<std::pair<Point, std::uint32_t>>;
    CGAL::spatial_sort(pts.begin(), pts.end(),
                       CGAL::Spatial_sort_traits_adapter_2<Kernel, PointMap>(PointMap()));
    Delaunay::Face_handle hint;
    for (const auto& [p, k] : pts) {
        const Delaunay::Vertex_handle v = tri.insert(p, hint);
        v->info() = k;
        hint = v->face();
    }
}

}  // namespace

namespace lumora::grid {

RowBand rowBand(std::span<const double> y_blind_min, std::span<const double> y_blind_max, bool Elevation)
{
    RowBand band;
    band.hi = finiteMax(y_blind_max, "Blanking limits") + kYMargin;
    band.lo = Elevation ? finiteMin(y_blind_min, "Blanking limits") - kYMargin : 0.0;
    const double rows = std::ceil((band.hi - band.lo) / kRowSpacing);
    if (rows > double(kMaxNodes / kColumns))
        throw LumoraError(QStringLiteral("The section's depth range is too large to grid"));
    band.rows = rows > 0 ? std::size_t(rows) : 0;
    return band;
}

}  // namespace lumora::grid

std::optional<GridXYZ> Grid2D_with_blinding(std::span<const double> x_data,
                                            std::span<const double> y_data,
                                            std::span<const double> res_data,
                                            std::span<const double> x_coor,
                                            std::span<const double> y_blind_min,
                                            std::span<const double> y_blind_max,
                                            bool Elevation)
{
    using namespace lumora::grid;
    if (x_coor.size() < 2)
        return std::nullopt;
    if (x_data.empty())
        throw LumoraError(QStringLiteral("No sample points to grid"));
    if (y_data.size() != x_data.size() || res_data.size() != x_data.size())
        throw LumoraError(QStringLiteral("Sample x, y and resistivity sequences differ in length"));
    if (y_blind_max.size() != x_coor.size() || (Elevation && y_blind_min.size() != x_coor.size()))
        throw LumoraError(QStringLiteral("Blanking limits: %1 values for %2 soundings")
                              .arg(Elevation && y_blind_min.size() != x_coor.size()
                                       ? y_blind_min.size()
                                       : y_blind_max.size())
                              .arg(x_coor.size()));
    if (x_data.size() > std::numeric_limits<std::uint32_t>::max())
        throw LumoraError(QStringLiteral("Too many sample points to grid"));

    // Columns.  The spacing is taken by its size: a line whose coordinates
    // decrease along the file gets the grid of the same line listed the
    // other way round, not one that ends inside its outermost soundings.
    const double spacing = std::abs(columnSpacing(x_coor));
    const double sampleMinX = finiteMin(x_data, "Sample positions");
    const double sampleMaxX = finiteMax(x_data, "Sample positions");
    finiteMin(y_data, "Sample positions");
    const double gridMinX = sampleMinX - kXMarginFactor * spacing;
    const double gridMaxX = sampleMaxX + kXMarginFactor * spacing;
    if (!std::isfinite(gridMinX) || !std::isfinite(gridMaxX))
        throw LumoraError(QStringLiteral("Profile coordinates must be finite numbers"));

    const RowBand band = rowBand(y_blind_min, y_blind_max, Elevation);
    const double gridMinY = band.lo;

    GridXYZ g;
    const std::vector<double> colX = evenlySpaced(gridMinX, gridMaxX, kColumns);
    const std::vector<double> rowY = rowPositions(band.lo, band.hi);
    g.rows = rowY.size();
    g.cols = colX.size();
    const std::size_t nodes = g.rows * g.cols;
    g.X.reserve(nodes);
    g.Y.reserve(nodes);
    for (std::size_t r = 0; r < g.rows; ++r) {
        g.X.insert(g.X.end(), colX.begin(), colX.end());
        g.Y.insert(g.Y.end(), g.cols, rowY[r]);
    }
    g.Z_masked.assign(nodes, std::numeric_limits<double>::quiet_NaN());

    // Triangulation of the samples; log10 of the resistivity at each corner.
    auto pts = uniqueSamples(x_data, y_data);
    Delaunay tri;
    insertSorted(tri, pts);
    if (tri.dimension() < 2)
        throw LumoraError(QStringLiteral(
            "The sample points cannot be triangulated (fewer than three, or all on one straight line)"));
    if (nodes == 0)
        return g;

    // log10 of the resistivity of every sample that is a corner.
    std::vector<double> logRes(res_data.size(), std::numeric_limits<double>::quiet_NaN());
    for (const auto& [pt, k] : pts)
        logRes[k] = std::log10(res_data[k]);

    // Blanking band per column, both ends inclusive.
    const std::vector<double> upper = interpolateLimit(x_coor, y_blind_max, colX);
    const std::vector<double> lower =
        Elevation ? interpolateLimit(x_coor, y_blind_min, colX)
                  : std::vector<double>(g.cols, -std::numeric_limits<double>::infinity());

    // One pass over the triangles.  Each visits the nodes of its bounding box
    // of rows and columns, line by line along the box's shorter side in grid
    // lines, and on each line only the stretch that lies within the
    // triangle's span there.  Index ranges take a slack far wider than the
    // rounding of the inside test, which alone decides.
    const double dx = (gridMaxX - gridMinX) / double(kColumns - 1);
    const double lastCol = double(g.cols - 1);
    const double lastRow = double(g.rows - 1);
    constexpr double kIndexSlack = 1e-6;
    // Positions to fractional grid indices: (pos - origin) * perStep.
    const auto firstIndex = [](double pos, double origin, double perStep) {
        return std::max(std::ceil((pos - origin) * perStep - kIndexSlack), 0.0);
    };
    const auto lastIndex = [](double pos, double origin, double perStep, double last) {
        return std::min(std::floor((pos - origin) * perStep + kIndexSlack), last);
    };
    const double perCol = 1.0 / dx;
    const double perRow = 1.0 / kRowSpacing;
    // The span [lo, hi] of the triangle (u, v) along v at u = at; `at` is
    // first clamped into the triangle's u range.
    const auto span = [](const double (&u)[3], const double (&v)[3], double at, double umin,
                         double umax, double& lo, double& hi) {
        at = std::clamp(at, umin, umax);
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
        for (int e = 0; e < 3; ++e) {
            const int f = (e + 1) % 3;
            const double a = std::min(u[e], u[f]), b = std::max(u[e], u[f]);
            if (at < a || at > b)
                continue;
            if (a == b) {
                lo = std::min({lo, v[e], v[f]});
                hi = std::max({hi, v[e], v[f]});
                continue;
            }
            const double w = v[e] + (v[f] - v[e]) * (at - u[e]) / (u[f] - u[e]);
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
    };

    for (auto f = tri.finite_faces_begin(); f != tri.finite_faces_end(); ++f) {
        const Point& a = f->vertex(0)->point();
        const Point& b = f->vertex(1)->point();
        const Point& c = f->vertex(2)->point();
        const double px[3] = {a.x(), b.x(), c.x()};
        const double py[3] = {a.y(), b.y(), c.y()};
        const double bx0 = std::min({px[0], px[1], px[2]});
        const double bx1 = std::max({px[0], px[1], px[2]});
        const double cb0 = firstIndex(bx0, gridMinX, perCol);
        const double cb1 = lastIndex(bx1, gridMinX, perCol, lastCol);
        if (cb0 > cb1)
            continue;
        const double by0 = std::min({py[0], py[1], py[2]});
        const double by1 = std::max({py[0], py[1], py[2]});
        const double rb0 = firstIndex(by0, gridMinY, perRow);
        const double rb1 = lastIndex(by1, gridMinY, perRow, lastRow);
        if (rb0 > rb1)
            continue;

        const double e1x = px[1] - px[0], e1y = py[1] - py[0];
        const double e2x = px[2] - px[0], e2y = py[2] - py[0];
        const double det = e1x * e2y - e2x * e1y;
        if (det == 0.0)
            continue;
        const double inv = 1.0 / det;
        const double va = logRes[f->vertex(0)->info()];
        const double vb = logRes[f->vertex(1)->info()];
        const double vc = logRes[f->vertex(2)->info()];

        const auto fill = [&](std::size_t r, std::size_t cc) {
            const double y = rowY[r];
            if (!(lower[cc] <= y && y <= upper[cc]))
                return;
            const double dxp = colX[cc] - px[0];
            const double dyp = y - py[0];
            const double lb = (dxp * e2y - e2x * dyp) * inv;
            const double lc = (e1x * dyp - dxp * e1y) * inv;
            const double la = 1.0 - lb - lc;
            if (la < -kInsideTolerance || lb < -kInsideTolerance || lc < -kInsideTolerance)
                return;
            g.Z_masked[r * g.cols + cc] = std::exp(kLn10 * (la * va + lb * vb + lc * vc));  // 10^v
        };

        double lo, hi;
        if (cb1 - cb0 <= rb1 - rb0) {
            for (std::size_t cc = std::size_t(cb0); double(cc) <= cb1; ++cc) {
                span(px, py, colX[cc], bx0, bx1, lo, hi);
                const double r1 = std::min(lastIndex(hi, gridMinY, perRow, lastRow), rb1);
                for (std::size_t r = std::size_t(std::max(firstIndex(lo, gridMinY, perRow), rb0));
                     double(r) <= r1; ++r)
                    fill(r, cc);
            }
        } else {
            for (std::size_t r = std::size_t(rb0); double(r) <= rb1; ++r) {
                span(py, px, rowY[r], by0, by1, lo, hi);
                const double c1 = std::min(lastIndex(hi, gridMinX, perCol, lastCol), cb1);
                for (std::size_t cc = std::size_t(std::max(firstIndex(lo, gridMinX, perCol), cb0));
                     double(cc) <= c1; ++cc)
                    fill(r, cc);
            }
        }
    }
    return g;
}
