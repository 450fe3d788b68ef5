// The section-grid cache under quick steps: what it keeps and how much
// memory the process needs at most while plans follow each other faster
// than the workers finish them.  Twelve lines of 1,500 soundings with 30
// layers; on a flat survey (ground within 40 +- 20 m) and on a hilly one
// (ground rising 1,200 m along each line), both on the elevation axis.
//
// Each step draws the lines on screen (section 1 moves on by one line,
// section 2 stays) and plans them with the neighbours the arrows show next,
// as the window does; 40 ms pass between steps.  Counters: the bytes kept at
// the end, the process's resident memory before the steps and its peak
// during them (Linux: VmHWM, reset before the steps), with the C library
// set up as the program sets it up.

#include "SectionGrids.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

LineModelsClass surveyLine(int index, double rise)
{
    constexpr int soundings = 1500, layers = 30;
    LineModelsClass line;
    for (int s = 0; s < soundings; ++s) {
        const double p = 25.0 * s;
        line.profile_coor.push_back(p);
        line.doi.push_back(120.0 + 30.0 * std::sin(p / 900.0 + index));
        line.topo.push_back(40.0 + 15.0 * std::sin(p / 1300.0) + 5.0 * std::cos(p / 170.0)
                            + rise * s / (soundings - 1));
        line.data_fit.push_back(1.0);
        std::vector<double> thk, res;
        for (int k = 0; k < layers - 1; ++k) {
            thk.push_back(2.0 * std::pow(1.1, k));
            res.push_back(std::pow(10.0, 1.5 + std::sin(0.3 * k + p / 2000.0 + index)));
        }
        res.push_back(300.0);
        line.thk.push_back(std::move(thk));
        line.res.push_back(std::move(res));
    }
    return line;
}

// A field of /proc/self/status in MiB (0 where there is none).
double statusMiB(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;  // kB
    return 0.0;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_QuickPlans(benchmark::State& state)
{
    const double rise = double(state.range(0));
    constexpr int lineCount = 12;
    constexpr double doiBuffer = 20.0;
    std::vector<std::shared_ptr<const LineModelsClass>> lines;
    std::vector<lumora::GridInputs> inputs;
    for (int i = 0; i < lineCount; ++i) {
        lines.push_back(std::make_shared<const LineModelsClass>(surveyLine(i, rise)));
        inputs.push_back(lumora::interpGridInputs(*lines.back(), doiBuffer, true));
    }
    const auto at = [&](int i) { return ((i % lineCount) + lineCount) % lineCount; };
    double startMiB = 0, peakMiB = 0, keptMiB = 0, gridMiB = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 4);
        startMiB = statusMiB("VmRSS");
        resetPeakMemory();
        const int second = lineCount / 2;
        for (int step = 0; step < 2 * lineCount; ++step) {
            const int first = at(step);
            benchmark::DoNotOptimize(cache.get(inputs[std::size_t(first)]));
            benchmark::DoNotOptimize(cache.get(inputs[std::size_t(second)]));
            std::vector<lumora::SectionGridCache::Want> wants;
            for (int i : {first, second, at(first + 1), at(first - 1), at(second + 1), at(second - 1)})
                wants.push_back({lines[std::size_t(i)], doiBuffer, true});
            cache.plan(std::move(wants));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        cache.waitIdle();
        peakMiB = statusMiB("VmHWM");
        const lumora::SectionGridCache::Stats s = cache.stats();
        keptMiB = double(s.bytes) / (1024.0 * 1024.0);
        entries = s.entries;
    }
    gridMiB = double(lumora::expectedGridBytes(inputs[0])) / (1024.0 * 1024.0);
    state.counters["grid MiB"] = gridMiB;
    state.counters["kept MiB"] = keptMiB;
    state.counters["kept grids"] = double(entries);
    state.counters["start MiB"] = startMiB;
    state.counters["peak MiB"] = peakMiB;
}
BENCHMARK(BM_QuickPlans)->Arg(0)->Arg(1200)->ArgName("rise")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// As the program does at start.
int main(int argc, char** argv)
{
    lumora::returnLargeBlocksWhenFreed();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
