// The cache of interpolated-section grids: every grid
// handed out is bit for bit the one made directly, prepared grids are found,
// and what is no longer wanted goes.
#include "Lumora_Functions.h"
#include "ProjectGenerator.h"
#include "SectionGrids.h"
#include "TaskPool.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <cstring>
#include <limits>

namespace {

// Lines of a small generated survey, read as the program reads them.
std::vector<LineModelsClass> generatedLines(int count, int soundings)
{
    QTemporaryDir dir;
    lumora::testing::GeneratedProject p;
    p.lines = count;
    p.soundingsPerLine = soundings;
    p.layers = 20;
    std::vector<LineModelsClass> lines;
    if (!lumora::testing::writeGeneratedProject(dir.path(), p))
        return lines;
    for (int i = 0; i < count; ++i) {
        LineModelsClass line;
        line.ReadLineModJson(dir.filePath(QStringLiteral("Models/ModelsLine%1.json").arg(p.firstLineNumber + i)));
        lines.push_back(std::move(line));
    }
    return lines;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool sameGrid(const GridXYZ& a, const GridXYZ& b)
{
    return a.rows == b.rows && a.cols == b.cols && sameBits(a.X, b.X) && sameBits(a.Y, b.Y)
           && sameBits(a.Z_masked, b.Z_masked);
}

// Wants of copies of the given lines, with a margin of 20 m below the DOI.
std::vector<lumora::SectionGridCache::Want> wantsOf(const std::vector<LineModelsClass>& lines,
                                                    std::initializer_list<int> which, bool elevation)
{
    std::vector<lumora::SectionGridCache::Want> wants;
    for (int i : which)
        wants.push_back({std::make_shared<LineModelsClass>(lines[std::size_t(i)]), 20.0, elevation});
    return wants;
}

// The grid inputs of the lines on the depth axis, as wantsOf plans them.
std::vector<lumora::GridInputs> depthInputs(const std::vector<LineModelsClass>& lines)
{
    std::vector<lumora::GridInputs> inputs;
    for (const LineModelsClass& line : lines)
        inputs.push_back(lumora::interpGridInputs(line, 20.0, false));
    return inputs;
}

// Polls `done` for up to a minute.
bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `body` on a thread of its own; a body that has not ended within three
// minutes fails the test (the thread cannot be taken back, so the program
// ends) instead of hanging it.
void endsWithinMinutes(const char* what, const std::function<void()>& body)
{
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread t([&] {
        body();
        done.set_value();
    });
    if (ended.wait_for(std::chrono::minutes(3)) != std::future_status::ready)
        qFatal("%s has not ended within three minutes", what);
    t.join();
}

}  // namespace

class TestSectionGrids : public QObject {
    Q_OBJECT
private slots:
    // Whether a grid was made on a worker, on the caller, or taken from the
    // cache, it is the one Grid2D_with_blinding makes of the same inputs,
    // and it has the size the cache counted for it beforehand.
    void gridsAreBitForBitTheDirectOnes_data()
    {
        QTest::addColumn<bool>("elevation");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("depth, made when asked") << false << false;
        QTest::newRow("depth, prepared") << false << true;
        QTest::newRow("elevation, made when asked") << true << false;
        QTest::newRow("elevation, prepared") << true << true;
    }
    void gridsAreBitForBitTheDirectOnes()
    {
        QFETCH(bool, elevation);
        QFETCH(bool, prepared);
        const std::vector<LineModelsClass> lines = generatedLines(3, 120);
        QCOMPARE(int(lines.size()), 3);
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 3);
        std::vector<lumora::GridInputs> inputs;
        for (const LineModelsClass& line : lines)
            inputs.push_back(lumora::interpGridInputs(line, 20.0, elevation));
        if (prepared) {
            cache.plan(wantsOf(lines, {0, 1, 2}, elevation));
            cache.waitIdle();
            QCOMPARE(cache.stats().ready, std::size_t(3));
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::optional<GridXYZ> direct = Grid2D_with_blinding(
                inputs[i].samples.x, inputs[i].samples.z, inputs[i].samples.res, lines[i].profile_coor,
                inputs[i].limits.lower, inputs[i].limits.upper, elevation);
            QVERIFY(direct);
            const std::shared_ptr<const GridXYZ> got = cache.get(inputs[i]);
            QVERIFY(got);
            QVERIFY2(sameGrid(*got, *direct), qPrintable(QString::number(i)));
            QCOMPARE(lumora::gridBytes(*got), lumora::expectedGridBytes(inputs[i]));
            QCOMPARE(cache.get(inputs[i]).get(), got.get());  // the kept grid itself
        }
        const auto s = cache.stats();
        QCOMPARE(s.made, prepared ? 0u : 3u);
        QCOMPARE(s.hits, prepared ? 6u : 3u);
        QCOMPARE(s.ready, std::size_t(3));
    }

    // Grids of more than a quarter of the budget each: a plan keeps, in the
    // order asked, those that fit; a grid drawn later pushes out the least
    // recently drawn; a grid larger than the whole budget is handed out but
    // never kept.
    void keptGridsStayWithinTheBudget()
    {
        const std::vector<LineModelsClass> lines = generatedLines(5, 40);
        QCOMPARE(int(lines.size()), 5);
        const std::vector<lumora::GridInputs> inputs = depthInputs(lines);
        std::vector<std::size_t> bytes;
        for (const lumora::GridInputs& in : inputs) {
            bytes.push_back(lumora::cachedBytes(in));
            QVERIFY(bytes.back() > 0);
        }
        const std::size_t budget = bytes[0] + bytes[1] + bytes[2] + std::min(bytes[3], bytes[4]) / 2;
        for (std::size_t b : bytes)
            QVERIFY2(b > budget / 4, qPrintable(QString::number(b) + QLatin1Char('/') + QString::number(budget)));
        lumora::SectionGridCache cache(budget, 2);
        cache.plan(wantsOf(lines, {0, 1, 2, 3, 4}, false));
        cache.waitIdle();
        auto s = cache.stats();
        QCOMPARE(s.entries, std::size_t(3));
        QCOMPARE(s.ready, std::size_t(3));
        QVERIFY(s.bytes <= budget);
        for (int i : {0, 1, 2})
            cache.get(inputs[std::size_t(i)]);
        QCOMPARE(cache.stats().made, 0u);

        // Line 3 is drawn: line 0, drawn longest ago, goes.
        cache.get(inputs[3]);
        QCOMPARE(cache.stats().made, 1u);
        s = cache.stats();
        QCOMPARE(s.entries, std::size_t(3));
        QVERIFY(s.bytes <= budget);
        cache.get(inputs[3]);
        cache.get(inputs[2]);
        QCOMPARE(cache.stats().made, 1u);
        cache.get(inputs[0]);
        QCOMPARE(cache.stats().made, 2u);

        // The same line on the other axis is another grid; a plan for the
        // new axis drops what belongs to the old one.
        const lumora::GridInputs onElevation = lumora::interpGridInputs(lines[4], 20.0, true);
        QVERIFY(!onElevation.sameAs(inputs[4]));
        cache.plan(wantsOf(lines, {4}, true));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(1));
        cache.get(onElevation);
        QCOMPARE(cache.stats().made, 2u);
        cache.clear();
        QCOMPARE(cache.stats().entries, std::size_t(0));
        QCOMPARE(cache.stats().bytes, std::size_t(0));

        // Larger than the whole budget: made at every drawing, kept never,
        // neither by a drawing nor by a plan.
        lumora::SectionGridCache small(bytes[0] - 1, 1);
        const std::shared_ptr<const GridXYZ> big = small.get(inputs[0]);
        QVERIFY(sameGrid(*big, lumora::makeSectionGrid(inputs[0])));
        QCOMPARE(small.stats().entries, std::size_t(0));
        small.get(inputs[0]);
        QCOMPARE(small.stats().made, 2u);
        small.plan(wantsOf(lines, {0}, false));
        small.waitIdle();
        QCOMPARE(small.stats().entries, std::size_t(0));
        QCOMPARE(small.stats().bytes, std::size_t(0));
    }

    // A grid still being made for a plan that a later plan replaced counts
    // against the budget until it ends, and is not kept then.
    void calledOffGridCountsUntilItEnds()
    {
        const std::vector<LineModelsClass> lines = generatedLines(3, 40);
        QCOMPARE(int(lines.size()), 3);
        const std::vector<lumora::GridInputs> inputs = depthInputs(lines);
        std::vector<std::size_t> bytes;
        for (const lumora::GridInputs& in : inputs)
            bytes.push_back(lumora::cachedBytes(in));
        lumora::SectionGridCache cache(bytes[0] + bytes[1] + bytes[2] - 1, 2);
        std::atomic<int> makes{0};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        cache.setTestHook([&](lumora::SectionGridCache::Step step) {
            if (step == lumora::SectionGridCache::Step::Make && makes++ == 0)
                released.wait_for(std::chrono::minutes(1));  // the first grid is held up
        });
        cache.plan(wantsOf(lines, {0}, false));
        QVERIFY(waitUntil([&] { return makes == 1; }));
        cache.plan(wantsOf(lines, {1, 2}, false));
        // The second plan has room for line 1 beside line 0 in flight, not for line 2.
        QVERIFY(waitUntil([&] { return makes == 2; }));
        auto s = cache.stats();
        QCOMPARE(s.entries, std::size_t(1));
        QCOMPARE(s.inFlight, bytes[0]);
        release.set_value();
        cache.waitIdle();
        s = cache.stats();
        QCOMPARE(s.inFlight, std::size_t(0));
        QCOMPARE(s.entries, std::size_t(1));
        QCOMPARE(s.ready, std::size_t(1));
        cache.get(inputs[1]);
        QCOMPARE(cache.stats().made, 0u);
        cache.get(inputs[0]);  // made for nobody, gone when it ended
        QCOMPARE(cache.stats().made, 1u);
    }

    // A worker short of memory: a plan that fails is dropped and the next
    // works; a grid whose making failed on a worker is made by the drawing
    // that asks for it.  Nothing ends the program.
    void workerFailuresEndNothing()
    {
        const std::vector<LineModelsClass> lines = generatedLines(2, 40);
        QCOMPARE(int(lines.size()), 2);
        const lumora::GridInputs first = lumora::interpGridInputs(lines[0], 20.0, false);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<lumora::SectionGridCache::Step> failing{lumora::SectionGridCache::Step::Plan};
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 1);
        cache.setTestHook([&](lumora::SectionGridCache::Step step) {
            if (step == failing && std::this_thread::get_id() != caller)
                throw std::bad_alloc();
        });
        cache.plan(wantsOf(lines, {0, 1}, false));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(0));

        failing = lumora::SectionGridCache::Step::Make;
        cache.plan(wantsOf(lines, {0}, false));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(1));
        QCOMPARE(cache.stats().ready, std::size_t(0));
        const std::shared_ptr<const GridXYZ> got = cache.get(first);
        QVERIFY(sameGrid(*got, lumora::makeSectionGrid(first)));
        QCOMPARE(cache.stats().made, 1u);
    }

    // A plan works out the inputs on a worker from copies of the lines,
    // keeps exactly the planned grids and leaves out a line that cannot be
    // drawn (a DOI that is no number).
    void planKeepsExactlyThePlannedGrids()
    {
        std::vector<LineModelsClass> lines = generatedLines(4, 60);
        QCOMPARE(int(lines.size()), 4);
        lines[3].doi[5] = std::numeric_limits<double>::quiet_NaN();
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 2);
        cache.plan(wantsOf(lines, {0, 1, 3}, false));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(2));
        QCOMPARE(cache.stats().ready, std::size_t(2));
        for (int i : {0, 1})
            QVERIFY(cache.get(lumora::interpGridInputs(lines[std::size_t(i)], 20.0, false)));
        QCOMPARE(cache.stats().made, 0u);

        // The next plan (another axis) drops what it does not name.
        cache.plan(wantsOf(lines, {1, 2}, true));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(2));
        const std::shared_ptr<const GridXYZ> got = cache.get(lumora::interpGridInputs(lines[2], 20.0, true));
        QCOMPARE(cache.stats().made, 0u);
        const lumora::GridInputs direct = lumora::interpGridInputs(lines[2], 20.0, true);
        QVERIFY(sameGrid(*got, lumora::makeSectionGrid(direct)));
        cache.get(lumora::interpGridInputs(lines[0], 20.0, false));
        QCOMPARE(cache.stats().made, 1u);

        // Without workers a plan does nothing.
        lumora::SectionGridCache none(lumora::kSectionGridBudget, 0);
        none.plan(wantsOf(lines, {0}, false));
        QCOMPARE(none.stats().entries, std::size_t(0));
    }

    // A plan that runs while get() has found (or made) the job of its grid
    // but not yet started on it calls that job off: get() then makes the
    // grid itself, or waits only for a worker that is making it.
    void getNeverWaitsForCalledOffWork()
    {
        const std::vector<LineModelsClass> lines = generatedLines(2, 40);
        QCOMPARE(int(lines.size()), 2);
        const lumora::GridInputs asked = lumora::interpGridInputs(lines[0], 20.0, false);
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 1);
        int lookups = 0;
        cache.setTestHook([&](lumora::SectionGridCache::Step step) {
            if (step != lumora::SectionGridCache::Step::Lookup || lookups++ > 0)
                return;
            // a plan for another line only, run at this very moment
            cache.plan({{std::make_shared<LineModelsClass>(lines[1]), 20.0, false}});
            cache.waitIdle();
        });
        std::shared_ptr<const GridXYZ> got;
        endsWithinMinutes("get() of a grid that a plan called off", [&] { got = cache.get(asked); });
        QCOMPARE(lookups, 1);
        QVERIFY(got);
        QVERIFY(sameGrid(*got, lumora::makeSectionGrid(asked)));
    }

    // Plans and drawings of other lines interleaved as they come: every
    // get() ends, with the grid made directly (the thread sanitizer build
    // watches the cache's state while they run).
    void plansAndDrawingsInterleaved()
    {
        std::vector<LineModelsClass> lines = generatedLines(3, 12);
        QCOMPARE(int(lines.size()), 3);
        for (LineModelsClass& line : lines) {  // a tenth of the depth: small grids, quick to make
            for (double& d : line.doi)
                d /= 10;
            for (std::vector<double>& t : line.thk)
                for (double& d : t)
                    d /= 10;
        }
        const std::vector<lumora::GridInputs> inputs = depthInputs(lines);
        std::vector<GridXYZ> direct;
        for (const lumora::GridInputs& in : inputs)
            direct.push_back(lumora::makeSectionGrid(in));
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 2);
        int wrong = 0;
        endsWithinMinutes("a loop of plans and drawings", [&] {
            for (int k = 0; k < 200; ++k) {
                // every other plan names the line drawn next
                if (k % 2)
                    cache.plan(wantsOf(lines, {k % 3, (k + 1) % 3}, false));
                else
                    cache.plan(wantsOf(lines, {k % 3}, false));
                const std::size_t next = std::size_t((k + 1) % 3);
                if (!sameGrid(*cache.get(inputs[next]), direct[next]))
                    ++wrong;
                if (k % 40 == 0)
                    cache.clear();
            }
            cache.waitIdle();
        });
        QCOMPARE(wrong, 0);
        QVERIFY(cache.stats().bytes <= cache.budget());
    }

    void withoutWorkersNothingIsPrepared()
    {
        const std::vector<LineModelsClass> lines = generatedLines(1, 30);
        QCOMPARE(int(lines.size()), 1);
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 0);
        cache.plan(wantsOf(lines, {0}, true));
        QCOMPARE(cache.stats().entries, std::size_t(0));
        QVERIFY(cache.get(lumora::interpGridInputs(lines[0], 20.0, true)));
        QCOMPARE(cache.stats().made, 1u);
    }

    // A grid that cannot be made (one sounding) fails where it is asked for,
    // prepared or not, and is not kept.
    void failedGridIsNotKept()
    {
        const std::vector<LineModelsClass> lines = generatedLines(1, 1);
        QCOMPARE(int(lines.size()), 1);
        const lumora::GridInputs one = lumora::interpGridInputs(lines[0], 20.0, false);
        lumora::SectionGridCache cache(lumora::kSectionGridBudget, 2);
        cache.plan(wantsOf(lines, {0}, false));
        cache.waitIdle();
        QVERIFY_THROWS_EXCEPTION(LumoraError, cache.get(one));
        QCOMPARE(cache.stats().entries, std::size_t(0));
        QVERIFY_THROWS_EXCEPTION(LumoraError, cache.get(one));
        QCOMPARE(cache.stats().entries, std::size_t(0));
    }

    // The cache may go while its workers are busy: queued work is dropped,
    // running work ends on its own copies (the sanitizer build checks).
    void destroyedWhileWorking()
    {
        std::vector<LineModelsClass> lines = generatedLines(6, 150);
        QCOMPARE(int(lines.size()), 6);
        auto cache = std::make_unique<lumora::SectionGridCache>(lumora::kSectionGridBudget, 2);
        cache->plan(wantsOf(lines, {0, 1, 2, 3, 4, 5}, false));
        lines.clear();
        cache.reset();
        QVERIFY(lines.empty());
    }
};

QTEST_GUILESS_MAIN(TestSectionGrids)
#include "test_sectiongrids.moc"
