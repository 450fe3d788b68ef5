#include "TaskPool.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace lumora {

namespace detail {

std::atomic<int> threadStartsLeft{-1};

std::thread startThread(std::function<void()> run)
{
    for (int left = threadStartsLeft.load(); left >= 0;) {
        if (left == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread start failed (test)");
        if (threadStartsLeft.compare_exchange_weak(left, left - 1))
            break;
    }
    return std::thread(std::move(run));
}

}  // namespace detail

TaskPool::TaskPool(unsigned threads)
{
    // With the room reserved, keeping a started thread cannot throw, so no
    // started thread is ever left unjoined.  Starting stops at the first
    // failure: the system is out of threads (or memory) for now.
    try {
        m_workers.reserve(threads);
        for (unsigned i = 0; i < threads; ++i)
            m_workers.push_back(detail::startThread([this] { work(); }));
    } catch (const std::exception&) {
    }
}

TaskPool::~TaskPool()
{
    stop();
}

void TaskPool::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    // A waitIdle() that waited for the dropped jobs: with no job running
    // (the woken workers only end), nobody else would tell it.
    m_idle.notify_all();
    for (std::thread& t : m_workers)
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
}

void TaskPool::submit(std::function<void()> job)
{
    if (m_workers.empty())
        return;  // nobody would run it
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void TaskPool::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

void TaskPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        std::function<void()> job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // a job keeps its own failures; one that escapes ends the job, not the worker
        }
        job = nullptr;
        lock.lock();
        --m_running;
        if (m_running == 0 && m_queue.empty())
            m_idle.notify_all();
    }
}

void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body)
{
    const std::size_t helpers = std::min<std::size_t>(count, std::max(1u, threads)) - (count > 0 ? 1 : 0);
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            body(i);
    };
    // Every item is taken from `next`, so the items of a helper that could
    // not be started go to the threads that run; as in the pool, keeping a
    // started thread cannot throw once the room is reserved.
    std::vector<std::thread> team;
    try {
        team.reserve(helpers);
        for (std::size_t t = 0; t < helpers; ++t)
            team.push_back(detail::startThread(take));
    } catch (const std::exception&) {
    }
    take();
    for (std::thread& t : team)
        t.join();
}

void parallelForWithin(const std::vector<std::uint64_t>& weights, std::uint64_t limit, unsigned threads,
                       const std::function<void(std::size_t)>& body)
{
    std::size_t begin = 0;
    for (const std::size_t end : runsWithin(weights, limit)) {
        parallelFor(end - begin, threads, [&](std::size_t i) { body(begin + i); });
        begin = end;
    }
}

std::vector<std::size_t> runsWithin(const std::vector<std::uint64_t>& weights, std::uint64_t limit)
{
    std::vector<std::size_t> ends;
    std::uint64_t run = 0;  // the weight of the run so far
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (i > 0 && (weights[i] > limit || run > limit - weights[i])) {
            ends.push_back(i);
            run = 0;
        }
        run += weights[i];
    }
    if (!weights.empty())
        ends.push_back(weights.size());
    return ends;
}

unsigned usefulThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace lumora
