#include "Grid2D.h"

#include "Lumora_Functions.h"
#include "SectionGeometry.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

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
std::vector<std::pair<Point, std::uint32_t>> uniqueSamples(std::span<const double> x,
                                                           std::span<const double> y)
{
    std::vector<std::uint32_t> idx(x.size());
    std::iota(idx.begin(), idx.end(), std::uint32_t{0});
    std::sort(idx.begin(), idx.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (x[a] != x[b])
            return x[a] < x[b];
        if (y[a] != y[b])
            return y[a] < y[b];
        return a < b;
    });
    std::vector<std::pair<Point, std::uint32_t>> pts;
    pts.reserve(idx.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        const std::uint32_t k = idx[i];
        if (i > 0 && x[k] == x[idx[i - 1]] && y[k] == y[idx[i - 1]])
            continue;
        pts.emplace_back(Point(x[k], y[k]), k);
    }
    return pts;
}

}  // namespace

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

    // Rows.
    const double gridMaxY = finiteMax(y_blind_max, "Blanking limits") + kYMargin;
    const double gridMinY = Elevation ? finiteMin(y_blind_min, "Blanking limits") - kYMargin : 0.0;
    const double rowCount = std::ceil((gridMaxY - gridMinY) / kRowSpacing);
    if (rowCount > double(kMaxNodes / kColumns))
        throw LumoraError(QStringLiteral("The section's depth range is too large to grid"));

    GridXYZ g;
    const std::vector<double> colX = evenlySpaced(gridMinX, gridMaxX, kColumns);
    const std::vector<double> rowY = rowPositions(gridMinY, gridMaxY);
    g.rows = rowY.size();
    g.cols = colX.size();
    const std::size_t nodes = g.rows * g.cols;
    g.X.resize(nodes);
    g.Y.resize(nodes);
    g.Z_masked.assign(nodes, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t r = 0; r < g.rows; ++r)
        for (std::size_t c = 0; c < g.cols; ++c) {
            g.X[r * g.cols + c] = colX[c];
            g.Y[r * g.cols + c] = rowY[r];
        }

    // Triangulation of the samples; log10 of the resistivity at each corner.
    const auto pts = uniqueSamples(x_data, y_data);
    Delaunay tri;
    tri.insert(pts.begin(), pts.end());
    if (tri.dimension() < 2)
        throw LumoraError(QStringLiteral(
            "The sample points cannot be triangulated (fewer than three, or all on one straight line)"));
    if (nodes == 0)
        return g;

    // Blanking band per column, both ends inclusive.
    const std::vector<double> upper = interpolateLimit(x_coor, y_blind_max, colX);
    const std::vector<double> lower =
        Elevation ? interpolateLimit(x_coor, y_blind_min, colX)
                  : std::vector<double>(g.cols, -std::numeric_limits<double>::infinity());

    // One pass over the triangles: each visits the nodes in its bounding box
    // of rows and columns and fills those inside it and inside the band.
    const double dx = (gridMaxX - gridMinX) / double(kColumns - 1);
    const auto colRange = [&](double lo, double hi) {
        const double a = std::floor((lo - gridMinX) / dx);
        const double b = std::ceil((hi - gridMinX) / dx);
        return std::pair<std::ptrdiff_t, std::ptrdiff_t>(
            std::ptrdiff_t(std::max(a, 0.0)), std::ptrdiff_t(std::min(b, double(g.cols - 1))));
    };
    const auto rowRange = [&](double lo, double hi) {
        const double a = std::floor((lo - gridMinY) / kRowSpacing);
        const double b = std::ceil((hi - gridMinY) / kRowSpacing);
        return std::pair<std::ptrdiff_t, std::ptrdiff_t>(
            std::ptrdiff_t(std::max(a, 0.0)), std::ptrdiff_t(std::min(b, double(g.rows - 1))));
    };

    for (auto f = tri.finite_faces_begin(); f != tri.finite_faces_end(); ++f) {
        const Point& a = f->vertex(0)->point();
        const Point& b = f->vertex(1)->point();
        const Point& c = f->vertex(2)->point();
        const double va = std::log10(res_data[f->vertex(0)->info()]);
        const double vb = std::log10(res_data[f->vertex(1)->info()]);
        const double vc = std::log10(res_data[f->vertex(2)->info()]);
        const double e1x = b.x() - a.x(), e1y = b.y() - a.y();
        const double e2x = c.x() - a.x(), e2y = c.y() - a.y();
        const double det = e1x * e2y - e2x * e1y;
        if (det == 0.0)
            continue;
        const double inv = 1.0 / det;

        const auto [c0, c1] = colRange(std::min({a.x(), b.x(), c.x()}), std::max({a.x(), b.x(), c.x()}));
        const auto [r0, r1] = rowRange(std::min({a.y(), b.y(), c.y()}), std::max({a.y(), b.y(), c.y()}));
        for (std::ptrdiff_t r = r0; r <= r1; ++r) {
            const double y = rowY[std::size_t(r)];
            const double dy = y - a.y();
            double* zrow = g.Z_masked.data() + std::size_t(r) * g.cols;
            for (std::ptrdiff_t col = c0; col <= c1; ++col) {
                const std::size_t cc = std::size_t(col);
                if (!(lower[cc] <= y && y <= upper[cc]))
                    continue;
                const double dxp = colX[cc] - a.x();
                const double lb = (dxp * e2y - e2x * dy) * inv;
                const double lc = (e1x * dy - dxp * e1y) * inv;
                const double la = 1.0 - lb - lc;
                if (la < -kInsideTolerance || lb < -kInsideTolerance || lc < -kInsideTolerance)
                    continue;
                zrow[cc] = std::pow(10.0, la * va + lb * vb + lc * vc);
            }
        }
    }
    return g;
}
