// The worker pool and the parallel loops: every item runs exactly once,
// jobs run on the pool's threads, threads that cannot be started leave the
// work to those that did, and a loop over weighed items never has more than
// the limit's weight running at once.
#include "TaskPool.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Makes every thread start after the first `n` fail, for the guard's life.
class ThreadStartsFailAfter {
public:
    explicit ThreadStartsFailAfter(int n) { lumora::detail::threadStartsLeft = n; }
    ~ThreadStartsFailAfter() { lumora::detail::threadStartsLeft = -1; }
    ThreadStartsFailAfter(const ThreadStartsFailAfter&) = delete;
    ThreadStartsFailAfter& operator=(const ThreadStartsFailAfter&) = delete;
};

// Ends the test program when what it guards has not returned within a
// minute, so that a wait that never ends fails instead of hanging.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::minutes(1), [this] { return m_returned; }))
                  qFatal("%s did not return", what);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_returned = false;
    std::thread m_thread;  // last: started when the rest is there
};

// The threads a piece of work ran on.
class ThreadsSeen {
public:
    void add()
    {
        std::lock_guard lock(m_mutex);
        m_ids.insert(std::this_thread::get_id());
    }
    std::set<std::thread::id> ids()
    {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }

private:
    std::mutex m_mutex;
    std::set<std::thread::id> m_ids;
};

}  // namespace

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

    // A job that throws ends there; its worker (the only one) goes on.
    void throwingJobEndsNothing()
    {
        lumora::TaskPool pool(1);
        std::atomic<int> done{0};
        pool.submit([] { throw std::bad_alloc(); });
        pool.submit([&] { ++done; });
        pool.waitIdle();
        QCOMPARE(done.load(), 1);
        QCOMPARE(pool.threads(), 1u);
    }

    // Helpers that cannot be started leave their items to the caller and
    // the helpers that did start; with none, the caller runs every item in
    // order, as with one thread.
    void parallelForWhenThreadsFailToStart_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("starts");  // helper starts that succeed
        QTest::newRow("no helper starts") << 200 << 4 << 0;
        QTest::newRow("one helper of three") << 200 << 4 << 1;
        QTest::newRow("all helpers but the last") << 200 << 8 << 6;
    }
    void parallelForWhenThreadsFailToStart()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        QFETCH(int, starts);
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
        std::vector<std::size_t> order;  // used only when the caller runs alone
        ThreadsSeen ran;
        {
            const ThreadStartsFailAfter failing(starts);
            lumora::parallelFor(std::size_t(count), unsigned(threads), [&](std::size_t i) {
                ++seen[i];
                ran.add();
                if (starts == 0)
                    order.push_back(i);
            });
            QCOMPARE(lumora::detail::threadStartsLeft.load(), 0);  // so a later start was refused
        }
        for (int i = 0; i < count; ++i)
            QCOMPARE(seen[std::size_t(i)].load(), 1);
        const std::set<std::thread::id> ids = ran.ids();
        QVERIFY(ids.count(std::this_thread::get_id()) == 1 || starts > 0);
        QVERIFY(int(ids.size()) <= starts + 1);
        if (starts == 0) {
            QCOMPARE(order.size(), std::size_t(count));
            for (std::size_t i = 0; i < order.size(); ++i)
                QCOMPARE(order[i], i);
        }
    }

    // A pool runs with the threads it could start; with none, what is
    // submitted is dropped and waitIdle() returns.
    void poolWhenThreadsFailToStart_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("starts");
        QTest::newRow("none started") << 3 << 0;
        QTest::newRow("one of three") << 3 << 1;
        QTest::newRow("two of three") << 3 << 2;
    }
    void poolWhenThreadsFailToStart()
    {
        QFETCH(int, threads);
        QFETCH(int, starts);
        std::unique_ptr<lumora::TaskPool> pool;
        {
            const ThreadStartsFailAfter failing(starts);
            pool = std::make_unique<lumora::TaskPool>(unsigned(threads));
            QCOMPARE(lumora::detail::threadStartsLeft.load(), 0);
        }
        QCOMPARE(pool->threads(), unsigned(starts));
        std::atomic<int> done{0};
        ThreadsSeen ran;
        for (int i = 0; i < 50; ++i)
            pool->submit([&] {
                // a job that submits another, as the grid plans do
                pool->submit([&] { ran.add(); });
                ran.add();
                ++done;
            });
        {
            const Watchdog watchdog("waitIdle()");
            pool->waitIdle();
        }
        QCOMPARE(done.load(), starts > 0 ? 50 : 0);
        const std::set<std::thread::id> ids = ran.ids();
        QVERIFY(int(ids.size()) <= starts);
        QCOMPARE(ids.count(std::this_thread::get_id()), std::size_t(0));
        {
            const Watchdog watchdog("stop()");
            pool.reset();
        }
    }

    // stop() drops a job that no worker has taken yet while another thread
    // waits for the pool to be idle: that wait ends too.  The waiter comes in
    // between the submit and the stop, before the woken worker takes the
    // job, in many of the rounds; before the fix such a round hung.
    void waitIdleEndsWhenStopDropsTheQueue()
    {
        const Watchdog watchdog("waitIdle() beside stop()");
        for (int round = 0; round < 2000; ++round) {
            lumora::TaskPool pool(1);
            QCOMPARE(pool.threads(), 1u);
            std::atomic<bool> go{false};
            std::thread waiter([&] {
                while (!go.load())
                    std::this_thread::yield();
                pool.waitIdle();
            });
            pool.submit([] {});
            go = true;
            pool.stop();
            waiter.join();
        }
    }

    // Which items are run together: consecutive runs of at most the limit's
    // weight, an item heavier than the limit alone.
    void runsWithin_data()
    {
        QTest::addColumn<QList<qulonglong>>("weights");
        QTest::addColumn<qulonglong>("limit");
        QTest::addColumn<QList<qulonglong>>("ends");
        using L = QList<qulonglong>;
        QTest::newRow("none") << L{} << 100ull << L{};
        QTest::newRow("all small") << L{10, 20, 30} << 100ull << L{3};
        QTest::newRow("runs that reach the limit exactly") << L{50, 50, 50, 50} << 100ull << L{2, 4};
        QTest::newRow("one larger than the limit alone") << L{10, 300, 10} << 100ull << L{1, 2, 3};
        QTest::newRow("larger than the limit first") << L{300, 10, 10} << 100ull << L{1, 3};
        QTest::newRow("only one, larger than the limit") << L{300} << 100ull << L{1};
        QTest::newRow("mixed") << L{40, 40, 30, 100, 5, 200, 60, 60, 0, 30} << 100ull << L{2, 3, 4, 5, 6, 7, 10};
        QTest::newRow("empty files") << L{0, 0, 0} << 100ull << L{3};
        QTest::newRow("near the largest weight")
            << L{~0ull - 1, 1, 1, ~0ull} << ~0ull - 1 << L{1, 3, 4};  // no overflow
    }
    void runsWithin()
    {
        QFETCH(QList<qulonglong>, weights);
        QFETCH(qulonglong, limit);
        QFETCH(QList<qulonglong>, ends);
        const std::vector<std::uint64_t> w(weights.begin(), weights.end());
        const std::vector<std::size_t> got = lumora::runsWithin(w, limit);
        QCOMPARE(QList<qulonglong>(got.begin(), got.end()), ends);
    }

    // While the items run, those running at once weigh at most the limit
    // together (or are one item), and every item runs exactly once.
    void parallelForWithinKeepsTheWeightInFlight_data()
    {
        QTest::addColumn<QList<qulonglong>>("weights");
        QTest::addColumn<qulonglong>("limit");
        QTest::addColumn<int>("threads");
        using L = QList<qulonglong>;
        QTest::newRow("small ones, five at a time") << L(40, 20) << 100ull << 8;
        QTest::newRow("each alone") << L(8, 60) << 100ull << 4;
        QTest::newRow("one larger than the limit") << L{10, 10, 500, 10, 10} << 100ull << 4;
        QTest::newRow("mixed") << L{40, 40, 30, 100, 5, 200, 60, 60, 20, 20, 20, 20, 20} << 100ull << 8;
    }
    void parallelForWithinKeepsTheWeightInFlight()
    {
        QFETCH(QList<qulonglong>, weights);
        QFETCH(qulonglong, limit);
        QFETCH(int, threads);
        const std::vector<std::uint64_t> w(weights.begin(), weights.end());
        std::vector<std::atomic<int>> seen(w.size());
        std::mutex mutex;
        std::uint64_t weightNow = 0, heaviestTogether = 0;
        int itemsNow = 0;
        lumora::parallelForWithin(w, limit, unsigned(threads), [&](std::size_t i) {
            {
                std::lock_guard lock(mutex);
                weightNow += w[i];
                if (++itemsNow > 1)
                    heaviestTogether = std::max(heaviestTogether, weightNow);
            }
            // Stay a while (until every thread has an item, at most), so
            // that items that should not run together would.
            for (int k = 0; k < 2000; ++k) {
                {
                    std::lock_guard lock(mutex);
                    if (itemsNow >= threads)
                        break;
                }
                std::this_thread::yield();
            }
            {
                std::lock_guard lock(mutex);
                weightNow -= w[i];
                --itemsNow;
            }
            ++seen[i];
        });
        QVERIFY2(heaviestTogether <= limit, qPrintable(QString::number(heaviestTogether)));
        for (std::size_t i = 0; i < w.size(); ++i)
            QCOMPARE(seen[i].load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTaskPool)
#include "test_taskpool.moc"
