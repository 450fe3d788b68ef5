// Sections on a long line: 1,500 soundings of 30 layers, about 100,000 sample
// points.  Each measurement runs beside its floor.

#include "ColorMaps.h"
#include "Lumora_Functions.h"
#include "MplWidget.h"
#include "SectionGeometry.h"
#include "gui/mpl.h"

#include <QApplication>
#include <QLayout>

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
    // Every array gets one entry per sounding, so index s means the same sounding in all of them.
    LineModelsClass line;
    for (std::size_t s = 0; s < soundings; ++s) {
        // The last of 1,500 soundings lies at 1499 * 25 = 37,475 m, just inside the x limit of
        // 37,500 that the floor benchmarks set.
        const double p = 25.0 * double(s);
        line.profile_coor.push_back(p);
        line.doi.push_back(120.0 + 30.0 * std::sin(p / 900.0));
        line.topo.push_back(40.0 + 15.0 * std::sin(p / 1300.0) + 5.0 * std::cos(p / 170.0));
        line.data_fit.push_back(1.0 + 3.0 * std::abs(std::sin(p / 400.0)));
        std::vector<double> thk, res;
        for (std::size_t k = 0; k < layers; ++k) {
            // Thicknesses go 2, 2.2, 2.42 and so on. Thirty of them add up to about 329 m, well
            // below the deepest DOI of 150 m.
            thk.push_back(2.0 * std::pow(1.1, double(k)));
            // The exponent stays between 0.5 and 2.5, so the values lie between about 3 and 316.
            res.push_back(std::pow(10.0, 1.5 + std::sin(0.3 * double(k) + p / 2000.0)));
        }
        // This makes 31 resistivities for 30 thicknesses.
        res.push_back(300.0);  // half-space
        line.thk.push_back(std::move(thk));
        line.res.push_back(std::move(res));
    }
    return line;
}

// What Grid2D_with_blinding takes in, prepared beforehand so that sampling the line is not part of
// the grid's time.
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
        // Copied, because the line itself ends with this lambda.
        in.coor = line.profile_coor;
        return in;
    };
    // Both variants are built on the first call, whichever is asked for. The benchmarks call this
    // function before their timed loops, so the cost is not counted.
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
        // Noted inside the loop because the grid is gone after each iteration. The input never
        // changes, so the last count holds for all.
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
    // The points are converted before timing starts, which leaves only the triangulation in the
    // loop.
    for (std::size_t i = 0; i < in.samples.size(); ++i)
        pts.emplace_back(in.samples.x[i], in.samples.z[i]);
    for (auto _ : state) {
        CGAL::Delaunay_triangulation_2<K> tri;
        // Inserting the whole range lets CGAL sort the points spatially first, which is much
        // faster than adding them one by one in arbitrary order.
        tri.insert(pts.begin(), pts.end());
        benchmark::DoNotOptimize(tri.number_of_faces());
    }
    state.counters["samples"] = double(in.samples.size());
}
BENCHMARK(BM_FloorDelaunayOnly)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

// ----- full redraws into a 1,600 x 260 canvas -----

MplWidget& sectionWidget()
{
    // One widget serves all the section benchmarks. It is held by pointer and not deleted, since a
    // static widget object would be destroyed after main's QApplication, and Qt widgets must not
    // outlive that.
    static MplWidget* w = [] {
        auto* widget = new MplWidget;
        widget->layout()->setContentsMargins(0, 0, 0, 0);
        widget->resize(1600, 260);
        widget->show();
        // Lets the show and the layout's resizing take effect now, so they do not fall into the
        // first timed drawing.
        QApplication::processEvents();
        return widget;
    }();
    return *w;
}

const LineModelsClass& benchLine()
{
    static const LineModelsClass line = generatedLine();
    return line;
}

const lumora::ColorMap& benchMap()
{
    static const lumora::ColorMap m = *lumora::ColorMap::byName(QStringLiteral("turbo"));
    return m;
}

// What the application does before every section drawing.
void sectionSetup(MplWidget& w)
{
    // Clearing comes first: the widget is shared, and what the previous iteration or benchmark
    // drew would otherwise pile up and slow each redraw.
    w.axes->clear();
    w.axes->set_xlabel(QStringLiteral("Profile Coordinate (m)"), 8);
    mpl::TickParams t;
    t.labelsize = 7;
    w.axes->tick_params(t);
    w.fig->subplots_adjust(0.04, 0.18, 0.97, 1.0);
}

void reportCanvas(benchmark::State& state, const MplWidget& w)
{
    // The layout decides the canvas size, so the size actually reached is reported next to the
    // times.
    state.counters["canvas_w"] = w.figCanvas->width();
    state.counters["canvas_h"] = w.figCanvas->height();
}

void BM_PlotSecBars(benchmark::State& state)
{
    const bool elevation = state.range(0) != 0;
    MplWidget& w = sectionWidget();
    // A copy of its own, because benchLine() returns a const object that other benchmarks share.
    LineModelsClass line = benchLine();
    for (auto _ : state) {
        sectionSetup(w);
        line.PlotSecBars(&w, benchMap(), 10, 1000, 20, true, true, elevation);
    }
    // The axes are cleared only at the start of an iteration, so the last drawing's rectangles are
    // still there to count. The cast relies on the first collection being the rectangles.
    state.counters["rectangles"] = double(w.axes->collections().empty()
                                              ? 0
                                              : static_cast<mpl::RectangleCollection*>(w.axes->collections()[0])->size());
    reportCanvas(state, w);
}
BENCHMARK(BM_PlotSecBars)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

// Floor: the same rectangles, already coloured, handed to the axes, and the
// two canvas redraws of the overlays, without any of the section's work.
void BM_FloorBarsPrecomputed(benchmark::State& state)
{
    const bool elevation = state.range(0) != 0;
    MplWidget& w = sectionWidget();
    const LineModelsClass& line = benchLine();
    const auto rects = lumora::barRectangles(line, 20, 15, elevation);
    std::vector<mpl::RectPatch> patches;
    // Colours are worked out once here, with the same 10 to 1000 range that BM_PlotSecBars passes,
    // so the loop does not pay for them.
    for (const auto& r : rects) {
        const QColor c = lumora::colorForValue(benchMap(), {10, 1000}, r.resistivity);
        patches.push_back({r.x, r.y, r.width, r.height, c, c, mpl::kUnset});
    }
    for (auto _ : state) {
        sectionSetup(w);
        w.axes->add_rectangles(patches);
        w.axes->set_xlim(-20, 37500);
        // In depth mode the limits run downwards, from 190 to -5, which puts greater depths lower
        // on the screen. In elevation mode they rise: the ground stays between 20 and 60 m, under
        // the 65, and the ground less the DOI stays above -150.
        w.axes->set_ylim(elevation ? -150 : 190, elevation ? 65 : -5);
        w.fig->canvas()->draw();
        w.fig->canvas()->draw();
    }
    reportCanvas(state, w);
}
BENCHMARK(BM_FloorBarsPrecomputed)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

void BM_PlotSecInterp(benchmark::State& state)
{
    const bool elevation = state.range(0) != 0;
    MplWidget& w = sectionWidget();
    LineModelsClass line = benchLine();
    // The first drawing is inside the timed loop too, as nothing is drawn beforehand.
    for (auto _ : state) {
        sectionSetup(w);
        benchmark::DoNotOptimize(line.PlotSecInterp(&w, benchMap(), 10, 1000, 20, true, true, elevation));
    }
    reportCanvas(state, w);
}
BENCHMARK(BM_PlotSecInterp)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

// A section drawn for a line other than the one the widget shows: two lines
// of the same size taken in turn, so every drawing makes its grid anew (the
// redraw above reuses the widget's last grid).
void BM_PlotSecInterpOtherLine(benchmark::State& state)
{
    const bool elevation = state.range(0) != 0;
    MplWidget& w = sectionWidget();
    LineModelsClass lines[2] = {benchLine(), benchLine()};
    // Scaling only the resistivities changes the input but leaves the geometry alone, so both
    // lines have the same number of samples and blanking limits. The half-space, for example, goes
    // from 300 to 450.
    for (auto& r : lines[1].res)
        for (double& v : r)
            v *= 1.5;
    int k = 0;
    for (auto _ : state) {
        sectionSetup(w);
        benchmark::DoNotOptimize(lines[k].PlotSecInterp(&w, benchMap(), 10, 1000, 20, true, true, elevation));
        // k goes 0, 1, 0, 1, so no two successive drawings in the loop use the same line.
        k = 1 - k;
    }
    reportCanvas(state, w);
}
BENCHMARK(BM_PlotSecInterpOtherLine)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

// Floor: the finished grid handed to the axes as an image, and the two
// canvas redraws, without sampling, triangulation or blanking.
void BM_FloorInterpImageOnly(benchmark::State& state)
{
    const bool elevation = state.range(0) != 0;
    MplWidget& w = sectionWidget();
    const GridInput& in = gridInput(elevation);
    // Made once before the loop; the loop only hands over the finished values.
    const auto g = Grid2D_with_blinding(in.samples.x, in.samples.z, in.samples.res, in.coor,
                                        in.limits.lower, in.limits.upper, elevation);
    // The extent comes from the grid's first and last coordinates. With Origin::Lower row 0
    // belongs at Y.front(), so the order of the Y values and the origin must be changed together.
    const mpl::Extent extent{g->X.front(), g->X.back(), g->Y.front(), g->Y.back()};
    for (auto _ : state) {
        sectionSetup(w);
        w.axes->imshow(g->Z_masked, int(g->rows), int(g->cols), benchMap(), {10, 1000}, extent,
                       mpl::Origin::Lower, QStringLiteral("Interp_section"));
        w.axes->set_xlim(-20, 37500);
        w.axes->set_ylim(elevation ? -150 : 190, elevation ? 65 : -5);
        w.fig->canvas()->draw();
        w.fig->canvas()->draw();
    }
    reportCanvas(state, w);
}
BENCHMARK(BM_FloorInterpImageOnly)->Arg(0)->Arg(1)->ArgName("elevation")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform when constructed. Offscreen is
    // only the default, so a platform named in the environment still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt removes the options it knows from argv, and Initialize then removes the benchmark's own.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Whatever is left is unknown to both, so a mistyped flag stops the program with exit code 1
    // before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
