// Reading one line-model file of 1,500 soundings with 30 layers each, beside
// a bare RapidJSON parse of the same bytes; and a settings file of about 1 MB
// of distinct keys through the JSON5 reader.
//
// At the end the program prints the time of ReadLineModJson over that of each
// bare parse, from the medians of the same run.  For steady figures run it
// with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include "Json5.h"
#include "JsonReading.h"
#include "Lumora_Functions.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSoundings = 1500;
constexpr int kLayers = 30;

// Six significant digits keep the text short: 123.456789 becomes "123.457", far below the 32
// characters of the buffer.
std::string num(std::mt19937& rng, double lo, double hi)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", std::uniform_real_distribution<double>(lo, hi)(rng));
    return buf;
}

QByteArray makeLineFile()
{
    // The fixed seed makes one build write the same bytes on every run, so its figures can be
    // compared between runs.
    std::mt19937 rng(7);
    std::string out = "{\"LineNumber\": 101, \"Models\": [\n";
    for (int s = 0; s < kSoundings; ++s) {
        if (s)
            out += ",\n";
        // Coordinates run from 0 to 1499 * 12.5 = 18,737.5 and station numbers from 1000 to 2499.
        out += "{\"ProfileCoordinate\": " + std::to_string(s * 12.5) + ", \"StationNumber\": " + std::to_string(1000 + s)
            + ", \"DOI\": " + num(rng, 40, 160) + ", \"DataFit\": " + num(rng, 0.3, 3)
            + ", \"LineNumber\": 101, \"LocationXYZ\": [" + num(rng, 55.9, 56.1) + ", " + num(rng, 8.9, 9.1) + ", "
            + num(rng, -2, 40) + "], \"Resistivity\": [";
        for (int l = 0; l < kLayers; ++l)
            out += (l ? ", " : "") + num(rng, 1, 1000);
        out += "], \"Thickness\": [";
        // One thickness fewer than resistivities, 29 for 30 layers, since the lowest layer has no
        // lower boundary.
        for (int l = 0; l < kLayers - 1; ++l)
            out += (l ? ", " : "") + num(rng, 1, 20);
        out += "], \"ColumnWidth\": 20, \"Comment\": \"generated\"}";
    }
    out += "\n]}\n";
    return QByteArray::fromStdString(out);
}

// Keeps the generated text both in memory, for the bare parses, and on disk, for ReadLineModJson.
// The temporary directory goes when this object is destroyed, so the path is valid only as long as
// the object lives.
struct LineFile {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    LineFile()
    {
        bytes = makeLineFile();
        path = dir.filePath("ModelsLine101.json");
        QFile f(path);
        // A failed open or a short write ends the program, as the readers would otherwise be timed
        // on a broken file. The QFile closes, and so flushes, when the constructor returns.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
};

LineFile& lineFile()
{
    // Built on the first call and shared from then on. main makes that call when it prints the
    // file's size, so generating and writing the file falls outside all timings.
    static LineFile file;
    return file;
}

void BM_BareParse(benchmark::State& state)
{
    const QByteArray& bytes = lineFile().bytes;
    for (auto _ : state) {
        // A new document for each iteration, so allocating and freeing its memory is part of the
        // measured time.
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
    // The iterative parser needs no recursion for nested values, full precision costs more time
    // per number, and the last flag accepts NaN and infinity. Comparing with BM_BareParse shows
    // what these options cost.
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
        // A fresh object each time, so that no soundings from an earlier read are left in it when
        // the count is checked. A wrong count marks the run as an error, and RatioReporter leaves
        // such runs out.
        LineModelsClass line;
        benchmark::DoNotOptimize(line.ReadLineModJson(file.path));
        if (line.res.size() != kSoundings)
            state.SkipWithError("read gave the wrong number of soundings");
    }
    state.SetBytesProcessed(state.iterations() * file.bytes.size());
}
BENCHMARK(BM_ReadLineModJson)->Unit(benchmark::kMillisecond);

// The reader's own parse alone, without the file, the checks and PROJ.
void BM_ParseDocument(benchmark::State& state)
{
    const QByteArray& bytes = lineFile().bytes;
    for (auto _ : state) {
        lumora::json::Document doc;
        lumora::json::parseDocument(bytes, doc);
        benchmark::DoNotOptimize(doc.root().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

// A settings file of about 1 MB: one object of distinct keys, each with a
// short text, in the layout the program writes.
QString manyKeysSettings()
{
    // The comment, the unquoted keys and the trailing commas are all JSON5 syntax that plain JSON
    // does not allow.
    QString text = QStringLiteral("//Settings file for Lumora Viewer\r\n\r\n\r\n{\r\n");
    // The length decides when to stop, not a number of keys. One arg() call fills both places, so
    // i = 7 gives Key_7: "value 7".
    for (int i = 0; text.size() < 1000 * 1000; ++i)
        text += QStringLiteral("    Key_%1: \"value %1\",\r\n").arg(i);
    text += QStringLiteral("    DataPath: \"/data/x\",\r\n    Version: \"1.1\",\r\n}\r\n");
    return text;
}

void BM_Json5ManyKeys(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the text is built once.
    static const QString text = manyKeysSettings();
    for (auto _ : state) {
        // DataPath is written after all the numbered keys, so finding it shows that the parser got
        // past them.
        const auto v = lumora::json5::parse(text);
        if (!v || !v->member(QStringLiteral("DataPath")))
            state.SkipWithError("the settings text did not read");
        benchmark::DoNotOptimize(v->size());
    }
    // size() counts UTF-16 units, which equals the number of UTF-8 bytes here because the text is
    // pure ASCII.
    state.SetBytesProcessed(state.iterations() * text.size());
    // This extra parse only counts the keys and runs after the timed loop.
    state.counters["keys"] = double(lumora::json5::parse(text)->size());
}
BENCHMARK(BM_Json5ManyKeys)->Unit(benchmark::kMillisecond);

// Prints as usual, and keeps every run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            // Single runs are collected under the function's name; of the aggregates only the
            // library's own median is kept. The times are in each benchmark's unit, so the
            // benchmarks compared must share one, here milliseconds, for the ratio to hold.
            if (r.run_type == Run::RT_Iteration)
                m_times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median")
                m_medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        // The base class prints the usual table; without this call the results would not appear.
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The ratios wait until the end because with random interleaving the runs of the
        // benchmarks arrive mixed.
        const double read = median("BM_ReadLineModJson");
        // A benchmark that was filtered out has a median of 0 and its ratio is not printed. The +
        // 3 skips "BM_": medians of 24 and 8 print "ReadLineModJson / BareParse: 3.00".
        for (const char* bare : {"BM_BareParse", "BM_BareParseReaderFlags"})
            if (read > 0 && median(bare) > 0)
                std::printf("ReadLineModJson / %s: %.2f\n", bare + 3, read / median(bare));
    }

private:
    // Prefers the library's median, which exists only when there were repetitions, and otherwise
    // works it out from the collected runs. Times of 5, 7 and 9 give 7; 5, 7, 8 and 9 give 7.5.
    double median(const std::string& name)
    {
        if (const auto it = m_medians.find(name); it != m_medians.end())
            return it->second;
        // An unknown name gets an empty list here, which leads to the 0 that Finalize tests for.
        std::vector<double>& t = m_times[name];
        if (t.empty())
            return 0.0;
        std::sort(t.begin(), t.end());
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv)
{
    // The application object makes PROJ look for proj.db beside the program.
    int qargc = 1;
    // Qt gets its own count of 1, so it sees only the program name and leaves argc and the
    // benchmark flags for Initialize. It keeps a reference to qargc, which must therefore live as
    // long as app.
    QCoreApplication app(qargc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("line file: %d soundings x %d layers, %lld bytes\n", kSoundings, kLayers,
                static_cast<long long>(lineFile().bytes.size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
