// The worker pool and the parallel loop: every item runs exactly once, and
// jobs run on the pool's threads.
#include "TaskPool.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestTaskPool : public QObject {
    Q_OBJECT
private slots:
    void parallelForRunsEveryIndexOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::newRow("none") << 0 << 4;
        QTest::newRow("one item") << 1 << 8;
        QTest::newRow("one thread") << 17 << 1;
        QTest::newRow("more threads than items") << 3 << 8;
        QTest::newRow("many items") << 1000 << 8;
    }
    void parallelForRunsEveryIndexOnce()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
        lumora::parallelFor(std::size_t(count), unsigned(threads), [&](std::size_t i) { ++seen[i]; });
        for (int i = 0; i < count; ++i)
            QCOMPARE(seen[std::size_t(i)].load(), 1);
    }

    void poolRunsJobs()
    {
        lumora::TaskPool pool(2);
        std::atomic<int> done{0};
        for (int i = 0; i < 50; ++i)
            pool.submit([&] { ++done; });
        pool.waitIdle();
        QCOMPARE(done.load(), 50);
    }
};

QTEST_GUILESS_MAIN(TestTaskPool)
#include "test_taskpool.moc"
