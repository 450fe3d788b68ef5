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

}  // namespace

class TestSectionGrids : public QObject {
    Q_OBJECT
private slots:
    // Whether a grid was made on a worker, on the caller, or taken from the
    // cache, it is the one Grid2D_with_blinding makes of the same inputs.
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
        lumora::SectionGridCache cache(8, 3);
        std::vector<lumora::GridInputs> inputs;
        for (const LineModelsClass& line : lines)
            inputs.push_back(lumora::interpGridInputs(line, 20.0, elevation));
        if (prepared) {
            for (const lumora::GridInputs& in : inputs)
                cache.prepare(in);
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
            QCOMPARE(cache.get(inputs[i]).get(), got.get());  // the kept grid itself
        }
        const auto s = cache.stats();
        QCOMPARE(s.made, prepared ? 0u : 3u);
        QCOMPARE(s.hits, prepared ? 6u : 3u);
        QCOMPARE(s.ready, std::size_t(3));
    }

    void onlyWantedAndAtMostCapacityKept()
    {
        const std::vector<LineModelsClass> lines = generatedLines(5, 40);
        QCOMPARE(int(lines.size()), 5);
        std::vector<lumora::GridInputs> inputs;
        for (const LineModelsClass& line : lines)
            inputs.push_back(lumora::interpGridInputs(line, 40.0, false));
        lumora::SectionGridCache cache(3, 2);
        for (const lumora::GridInputs& in : inputs)
            cache.prepare(in);
        QCOMPARE(cache.stats().entries, std::size_t(3));  // the two oldest went
        cache.waitIdle();
        QCOMPARE(cache.stats().ready, std::size_t(3));
        cache.get(inputs[4]);
        QCOMPARE(cache.stats().made, 0u);
        cache.get(inputs[0]);  // dropped earlier: made again
        QCOMPARE(cache.stats().made, 1u);

        // The same line on the other axis is another grid; a change of axis
        // drops what belongs to the old one.
        const lumora::GridInputs onElevation = lumora::interpGridInputs(lines[4], 40.0, true);
        QVERIFY(!onElevation.sameAs(inputs[4]));
        cache.keepOnly({onElevation});
        QCOMPARE(cache.stats().entries, std::size_t(0));
        cache.prepare(onElevation);
        cache.keepOnly({onElevation, inputs[1]});
        QCOMPARE(cache.stats().entries, std::size_t(1));
        cache.clear();
        QCOMPARE(cache.stats().entries, std::size_t(0));
        QCOMPARE(cache.stats().bytes, std::size_t(0));
    }

    // A plan works out the inputs on a worker from copies of the lines,
    // keeps exactly the planned grids and leaves out a line that cannot be
    // drawn (a DOI that is no number).
    void planKeepsExactlyThePlannedGrids()
    {
        std::vector<LineModelsClass> lines = generatedLines(4, 60);
        QCOMPARE(int(lines.size()), 4);
        lines[3].doi[5] = std::numeric_limits<double>::quiet_NaN();
        const auto wantsOf = [&](std::initializer_list<int> which, bool elevation) {
            std::vector<lumora::SectionGridCache::Want> wants;
            for (int i : which)
                wants.push_back({std::make_shared<LineModelsClass>(lines[std::size_t(i)]), 20.0, elevation});
            return wants;
        };
        lumora::SectionGridCache cache(6, 2);
        cache.plan(wantsOf({0, 1, 3}, false));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(2));
        QCOMPARE(cache.stats().ready, std::size_t(2));
        for (int i : {0, 1})
            QVERIFY(cache.get(lumora::interpGridInputs(lines[std::size_t(i)], 20.0, false)));
        QCOMPARE(cache.stats().made, 0u);

        // The next plan (another axis) drops what it does not name.
        cache.plan(wantsOf({1, 2}, true));
        cache.waitIdle();
        QCOMPARE(cache.stats().entries, std::size_t(2));
        const std::shared_ptr<const GridXYZ> got = cache.get(lumora::interpGridInputs(lines[2], 20.0, true));
        QCOMPARE(cache.stats().made, 0u);
        const lumora::GridInputs direct = lumora::interpGridInputs(lines[2], 20.0, true);
        QVERIFY(sameGrid(*got, lumora::makeSectionGrid(direct)));
        cache.get(lumora::interpGridInputs(lines[0], 20.0, false));
        QCOMPARE(cache.stats().made, 1u);

        // Without workers a plan does nothing.
        lumora::SectionGridCache none(6, 0);
        none.plan(wantsOf({0}, false));
        QCOMPARE(none.stats().entries, std::size_t(0));
    }

    void withoutWorkersNothingIsPrepared()
    {
        const std::vector<LineModelsClass> lines = generatedLines(1, 30);
        QCOMPARE(int(lines.size()), 1);
        lumora::SectionGridCache cache(4, 0);
        const lumora::GridInputs in = lumora::interpGridInputs(lines[0], 20.0, true);
        cache.prepare(in);
        QCOMPARE(cache.stats().entries, std::size_t(0));
        QVERIFY(cache.get(in));
        QCOMPARE(cache.stats().made, 1u);
    }

    // A grid that cannot be made fails where it is asked for, and is not kept.
    void failedGridIsNotKept()
    {
        lumora::GridInputs one;
        one.samples = {{5, 5}, {1, 2}, {10, 20}};
        one.limits.upper = {30};
        one.coor = {5};
        lumora::SectionGridCache cache(4, 2);
        cache.prepare(one);
        QVERIFY_THROWS_EXCEPTION(LumoraError, cache.get(one));
        QCOMPARE(cache.stats().entries, std::size_t(0));
        QVERIFY_THROWS_EXCEPTION(LumoraError, cache.get(one));
    }

    // The cache may go while its workers are busy: queued work is dropped,
    // running work ends on its own copies (the sanitizer build checks).
    void destroyedWhileWorking()
    {
        std::vector<LineModelsClass> lines = generatedLines(6, 150);
        QCOMPARE(int(lines.size()), 6);
        auto cache = std::make_unique<lumora::SectionGridCache>(8, 2);
        for (const LineModelsClass& line : lines)
            cache->prepare(lumora::interpGridInputs(line, 20.0, false));
        lines.clear();
        cache.reset();
        QVERIFY(lines.empty());
    }
};

QTEST_GUILESS_MAIN(TestSectionGrids)
#include "test_sectiongrids.moc"
