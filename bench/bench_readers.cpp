// Reading one line-model file of 1,500 soundings with 30 layers each, beside
// a bare RapidJSON parse of the same bytes.
#include "Lumora_Functions.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kSoundings = 1500;
constexpr int kLayers = 30;

std::string num(std::mt19937& rng, double lo, double hi)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", std::uniform_real_distribution<double>(lo, hi)(rng));
    return buf;
}

QByteArray makeLineFile()
{
    std::mt19937 rng(7);
    std::string out = "{\"LineNumber\": 101, \"Models\": [\n";
    for (int s = 0; s < kSoundings; ++s) {
        if (s)
            out += ",\n";
        out += "{\"ProfileCoordinate\": " + std::to_string(s * 12.5) + ", \"StationNumber\": " + std::to_string(1000 + s)
            + ", \"DOI\": " + num(rng, 40, 160) + ", \"DataFit\": " + num(rng, 0.3, 3)
            + ", \"LineNumber\": 101, \"LocationXYZ\": [" + num(rng, 55.9, 56.1) + ", " + num(rng, 8.9, 9.1) + ", "
            + num(rng, -2, 40) + "], \"Resistivity\": [";
        for (int l = 0; l < kLayers; ++l)
            out += (l ? ", " : "") + num(rng, 1, 1000);
        out += "], \"Thickness\": [";
        for (int l = 0; l < kLayers - 1; ++l)
            out += (l ? ", " : "") + num(rng, 1, 20);
        out += "], \"ColumnWidth\": 20, \"Comment\": \"generated\"}";
    }
    out += "\n]}\n";
    return QByteArray::fromStdString(out);
}

struct LineFile {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    LineFile()
    {
        bytes = makeLineFile();
        path = dir.filePath("ModelsLine101.json");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
};

LineFile& lineFile()
{
    static LineFile file;
    return file;
}

void BM_BareParse(benchmark::State& state)
{
    const QByteArray& bytes = lineFile().bytes;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(bytes.constData(), std::size_t(bytes.size()));
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

void BM_BareParseReaderFlags(benchmark::State& state)
{
    const QByteArray& bytes = lineFile().bytes;
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<flags>(bytes.constData(), std::size_t(bytes.size()));
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_BareParseReaderFlags)->Unit(benchmark::kMillisecond);

void BM_ReadLineModJson(benchmark::State& state)
{
    const LineFile& file = lineFile();
    for (auto _ : state) {
        LineModelsClass line;
        benchmark::DoNotOptimize(line.ReadLineModJson(file.path));
        if (line.res.size() != kSoundings)
            state.SkipWithError("read gave the wrong number of soundings");
    }
    state.SetBytesProcessed(state.iterations() * file.bytes.size());
}
BENCHMARK(BM_ReadLineModJson)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The application object makes PROJ look for proj.db beside the program.
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("line file: %d soundings x %d layers, %lld bytes\n", kSoundings, kLayers,
                static_cast<long long>(lineFile().bytes.size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
