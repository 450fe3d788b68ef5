#include "TaskPool.h"

#include <algorithm>
#include <atomic>

namespace lumora {

TaskPool::TaskPool(unsigned threads)
{
    m_workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_workers.emplace_back([this] { work(); });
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
    for (std::thread& t : m_workers)
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
}

void TaskPool::submit(std::function<void()> job)
{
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
        job();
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
    std::vector<std::thread> team;
    team.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
        team.emplace_back(take);
    take();
    for (std::thread& t : team)
        t.join();
}

unsigned usefulThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace lumora
