// Sections on a long line: 1,500 soundings of 30 layers, about 100,000 sample
// points.  Each measurement runs beside its floor.

#include "Lumora_Functions.h"
#include "SectionGeometry.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A generated survey line: 25 m sounding spacing, gently rolling ground,
// DOIs between 90 and 150 m, thicknesses growing with depth.
LineModelsClass generatedLine(std::size_t soundings = 1500, std::size_t layers = 30)
{
    LineModelsClass line;
    for (std::size_t s = 0; s < soundings; ++s) {
        const double p = 25.0 * double(s);
        line.profile_coor.push_back(p);
        line.doi.push_back(120.0 + 30.0 * std::sin(p / 900.0));
        line.topo.push_back(40.0 + 15.0 * std::sin(p / 1300.0) + 5.0 * std::cos(p / 170.0));
        line.data_fit.push_back(1.0 + 3.0 * std::abs(std::sin(p / 400.0)));
        std::vector<double> thk, res;
        for (std::size_t k = 0; k < layers; ++k) {
            thk.push_back(2.0 * std::pow(1.1, double(k)));
            res.push_back(std::pow(10.0, 1.5 + std::sin(0.3 * double(k) + p / 2000.0)));
        }
        res.push_back(300.0);  // half-space
        line.thk.push_back(std::move(thk));
        line.res.push_back(std::move(res));
    }
    return line;
}

struct GridInput {
    lumora::SamplePoints samples;
    lumora::BlankingLimits limits;
    std::vector<double> coor;
};

const GridInput& gridInput(bool elevation)
{
    static const auto make = [](bool elev) {
        const LineModelsClass line = generatedLine();
        GridInput in;
        in.samples = lumora::sectionSamples(line, 20.0, elev);
        in.limits = lumora::interpBlankingLimits(line, 20.0, elev);
        in.coor = line.profile_coor;
        return in;
    };
    static const GridInput depth = make(false);
    static const GridInput elev = make(true);
    return elevation ? elev : depth;
}

void BM_Grid2D_with_blinding(benchmark::State& state)
{
    const bool elevation = state.range(0) != 0;
    const GridInput& in = gridInput(elevation);
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto g = Grid2D_with_blinding(in.samples.x, in.samples.z, in.samples.res, in.coor,
                                      in.limits.lower, in.limits.upper, elevation);
        nodes = g->rows * g->cols;
        benchmark::DoNotOptimize(g->Z_masked.data());
    }
    state.counters["samples"] = double(in.samples.size());
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_Grid2D_with_blinding)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

// Floor: the bare Delaunay triangulation of the same points.
void BM_FloorDelaunayOnly(benchmark::State& state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    const bool elevation = state.range(0) != 0;
    const GridInput& in = gridInput(elevation);
    std::vector<K::Point_2> pts;
    pts.reserve(in.samples.size());
    for (std::size_t i = 0; i < in.samples.size(); ++i)
        pts.emplace_back(in.samples.x[i], in.samples.z[i]);
    for (auto _ : state) {
        CGAL::Delaunay_triangulation_2<K> tri;
        tri.insert(pts.begin(), pts.end());
        benchmark::DoNotOptimize(tri.number_of_faces());
    }
    state.counters["samples"] = double(in.samples.size());
}
BENCHMARK(BM_FloorDelaunayOnly)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
