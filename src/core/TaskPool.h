#pragma once
// A small pool of worker threads for work the window does not wait for, and
// parallel loops for work it does wait for.
//
// A thread that cannot be started (the system has none left to give) never
// ends the program: the pool runs with the threads it got, and a loop leaves
// the work to the threads that did start, the caller's among them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

// Jobs run in the order they were submitted, each on one of the pool's
// threads; a job may submit further jobs.  A job keeps its failures where
// its caller looks for them; one that throws all the same ends there, and
// its worker goes on with the next.  stop() (and the
// destructor) drops the jobs that have not started and waits for the
// running ones; what is submitted after that is dropped at once.
//
// The pool runs with the threads it could start, which may be fewer than
// asked for (threads() tells).  With none, every job is dropped when it is
// submitted, so waitIdle() returns at once: jobs are work that may be left
// undone, and whoever submits one must cope with a job that never runs.
class TaskPool {
public:
    explicit TaskPool(unsigned threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    unsigned threads() const { return unsigned(m_workers.size()); }
    void submit(std::function<void()> job);
    void stop();
    // Waits until no job is queued or running.
    void waitIdle();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;  // set once, in the constructor
};

// Runs body(0) .. body(count - 1), spread over at most `threads` threads
// (the caller's among them), and returns when all have run.  With one
// thread or one item everything runs on the caller's thread, in order.  The
// body must not throw.  If helper threads cannot be started, the caller and
// the helpers that did start run every item all the same.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

// Like parallelFor, for items of a known weight (the bytes of a file to be
// read, say): the items run in consecutive runs, one run after the other
// (see runsWithin), so that the items running at any moment weigh at most
// `limit` together, or are a single item.
void parallelForWithin(const std::vector<std::uint64_t>& weights, std::uint64_t limit, unsigned threads,
                       const std::function<void(std::size_t)>& body);

// Splits the items 0 .. weights.size() - 1 into consecutive runs whose
// weights add up to at most `limit`; an item heavier than the limit is a
// run of its own.  Returns the end (one past the last item) of each run.
std::vector<std::size_t> runsWithin(const std::vector<std::uint64_t>& weights, std::uint64_t limit);

// The number of threads worth using for work spread over the machine.
unsigned usefulThreads();

namespace detail {

// Test seam.  Every thread of the pool and of parallelFor is started by
// startThread, which throws what std::thread throws (std::system_error when
// the system has no thread to give).  Tests set threadStartsLeft to n >= 0:
// the next n starts succeed and every later one throws std::system_error,
// until the test sets it back to -1 (the default: no start is made to fail).
extern std::atomic<int> threadStartsLeft;
std::thread startThread(std::function<void()> run);

}  // namespace detail

}  // namespace lumora
