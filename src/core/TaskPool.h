#pragma once
// A small pool of worker threads for work the window does not wait for, and
// a parallel loop for work it does wait for.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

// Jobs run in the order they were submitted, each on one of the pool's
// threads; a job may submit further jobs.  A job must not throw (catch and
// keep the failure where its caller looks for it).  stop() (and the
// destructor) drops the jobs that have not started and waits for the
// running ones; what is submitted after that is dropped at once.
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
    std::vector<std::thread> m_workers;
};

// Runs body(0) .. body(count - 1), spread over at most `threads` threads
// (the caller's among them), and returns when all have run.  With one
// thread or one item everything runs on the caller's thread, in order.  The
// body must not throw.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

// The number of threads worth using for work spread over the machine.
unsigned usefulThreads();

}  // namespace lumora
