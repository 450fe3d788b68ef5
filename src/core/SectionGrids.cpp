#include "SectionGrids.h"

#include "LumoraError.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <future>

namespace lumora {
namespace {

std::size_t bytesOf(const std::vector<double>& v)
{
    return v.size() * sizeof(double);
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), bytesOf(a)) == 0);
}

void mix(std::size_t& h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

// A quick hash: the sizes and a few values spread over each sequence.  Only
// a first sieve; equal hashes are compared in full.
std::size_t hashOf(const GridInputs& in)
{
    std::size_t h = in.elevation ? 1 : 2;
    for (const std::vector<double>* v : {&in.samples.x, &in.samples.z, &in.samples.res, &in.limits.lower,
                                         &in.limits.upper, &in.coor}) {
        mix(h, v->size());
        const std::size_t n = v->size();
        const std::size_t step = std::max<std::size_t>(1, n / 61);
        for (std::size_t i = 0; i < n; i += step) {
            std::uint64_t bits;
            std::memcpy(&bits, &(*v)[i], sizeof bits);
            mix(h, bits);
        }
        if (n) {
            std::uint64_t bits;
            std::memcpy(&bits, &v->back(), sizeof bits);
            mix(h, bits);
        }
    }
    return h;
}

}  // namespace

bool GridInputs::sameAs(const GridInputs& o) const
{
    return elevation == o.elevation && sameBits(samples.x, o.samples.x) && sameBits(samples.z, o.samples.z)
           && sameBits(samples.res, o.samples.res) && sameBits(limits.lower, o.limits.lower)
           && sameBits(limits.upper, o.limits.upper) && sameBits(coor, o.coor);
}

std::size_t GridInputs::bytes() const
{
    return bytesOf(samples.x) + bytesOf(samples.z) + bytesOf(samples.res) + bytesOf(limits.lower)
           + bytesOf(limits.upper) + bytesOf(coor);
}

GridInputs interpGridInputs(const LineModelsClass& line, double doiBuffer, bool elevation)
{
    return {sectionSamples(line, doiBuffer, elevation), interpBlankingLimits(line, doiBuffer, elevation),
            line.profile_coor, elevation};
}

GridXYZ makeSectionGrid(const GridInputs& in)
{
    std::optional<GridXYZ> grid = Grid2D_with_blinding(in.samples.x, in.samples.z, in.samples.res, in.coor,
                                                       in.limits.lower, in.limits.upper, in.elevation);
    if (!grid)
        throw LumoraError(QStringLiteral("An interpolated section needs at least two soundings"));
    return std::move(*grid);
}

std::size_t gridBytes(const GridXYZ& g)
{
    return bytesOf(g.X) + bytesOf(g.Y) + bytesOf(g.Z_masked);
}

// One grid's making, shared by the cache entry and the worker that makes
// it.  Whoever takes it first (a worker, or the thread that needs the grid
// before a worker has started on it) makes it; the other finds it taken.
struct SectionGridCache::Job {
    enum State { Waiting, Taken, CalledOff };

    explicit Job(GridInputs in) : inputs(std::move(in)), future(promise.get_future().share()) {}

    // Makes the grid unless somebody else has taken the job; true when this
    // call made it.
    bool run()
    {
        int expected = Waiting;
        if (!state.compare_exchange_strong(expected, Taken))
            return false;
        try {
            promise.set_value(std::make_shared<const GridXYZ>(makeSectionGrid(inputs)));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        return true;
    }
    void callOff()
    {
        int expected = Waiting;
        state.compare_exchange_strong(expected, CalledOff);
    }
    bool ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    const GridInputs inputs;
    std::atomic<int> state{Waiting};
    std::promise<std::shared_ptr<const GridXYZ>> promise;
    std::shared_future<std::shared_ptr<const GridXYZ>> future;
};

SectionGridCache::SectionGridCache(std::size_t capacity, unsigned threads)
    : m_capacity(std::max<std::size_t>(1, capacity)), m_pool(threads ? std::make_unique<TaskPool>(threads) : nullptr)
{
}

SectionGridCache::~SectionGridCache()
{
    // The workers first: queued work is dropped, running work ends (a plan
    // that is running still uses the entries and the pool).
    if (m_pool)
        m_pool->stop();
}

SectionGridCache::Entry* SectionGridCache::find(const GridInputs& in, std::size_t hash)
{
    for (Entry& e : m_entries)
        if (e.hash == hash && e.job->inputs.sameAs(in)) {
            e.used = ++m_clock;
            return &e;
        }
    return nullptr;
}

SectionGridCache::Entry& SectionGridCache::insert(GridInputs in, std::size_t hash)
{
    m_entries.push_back({hash, std::make_shared<Job>(std::move(in)), ++m_clock});
    evict();
    return m_entries.back();
}

void SectionGridCache::evict()
{
    while (m_entries.size() > m_capacity) {
        // never the newest, which is the one just asked for
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end() - 1,
                                             [](const Entry& a, const Entry& b) { return a.used < b.used; });
        oldest->job->callOff();
        m_entries.erase(oldest);
    }
}

std::pair<std::shared_ptr<SectionGridCache::Job>, bool> SectionGridCache::jobFor(GridInputs in, std::size_t hash)
{
    if (Entry* e = find(in, hash))
        return {e->job, false};
    return {insert(std::move(in), hash).job, true};
}

std::shared_ptr<const GridXYZ> SectionGridCache::get(const GridInputs& in)
{
    const std::size_t hash = hashOf(in);
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(in, hash);
        job = e ? e->job : insert(in, hash).job;
    }
    // Unknown, or its preparation not started yet: made here rather than
    // waited for.
    const bool madeHere = job->run();
    {
        std::lock_guard lock(m_mutex);
        ++(madeHere ? m_made : m_hits);
    }
    try {
        return job->future.get();
    } catch (...) {
        // a failed making is not kept: the next drawing tries again
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const Entry& x) { return x.job == job; });
        throw;
    }
}

void SectionGridCache::prepare(const GridInputs& in)
{
    if (!m_pool)
        return;
    const std::size_t hash = hashOf(in);
    std::pair<std::shared_ptr<Job>, bool> job;
    {
        std::lock_guard lock(m_mutex);
        job = jobFor(in, hash);
    }
    if (job.second)
        m_pool->submit([j = job.first] { j->run(); });
}

void SectionGridCache::keepOnlyLocked(const std::vector<const GridInputs*>& wanted,
                                      const std::vector<std::size_t>& hashes)
{
    std::erase_if(m_entries, [&](const Entry& e) {
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (hashes[i] == e.hash && wanted[i]->sameAs(e.job->inputs))
                return false;
        e.job->callOff();
        return true;
    });
}

void SectionGridCache::keepOnly(const std::vector<GridInputs>& wanted)
{
    std::vector<const GridInputs*> kept;
    std::vector<std::size_t> hashes;
    for (const GridInputs& w : wanted) {
        kept.push_back(&w);
        hashes.push_back(hashOf(w));
    }
    std::lock_guard lock(m_mutex);
    keepOnlyLocked(kept, hashes);
}

void SectionGridCache::clear()
{
    ++m_lastPlan;  // a plan not yet run belongs to what is cleared
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries)
        e.job->callOff();
    m_entries.clear();
}

void SectionGridCache::plan(std::vector<Want> wants)
{
    if (!m_pool)
        return;
    const std::uint64_t number = ++m_lastPlan;
    m_pool->submit([this, number, wants = std::move(wants)] { runPlan(number, wants); });
}

void SectionGridCache::runPlan(std::uint64_t number, const std::vector<Want>& wants)
{
    if (number != m_lastPlan)
        return;  // a later plan (or a clear) came meanwhile
    std::vector<GridInputs> inputs;
    for (const Want& w : wants) {
        try {
            sectionYLimits(w.line->doi, w.line->topo, w.doiBuffer, w.elevation);  // can it be drawn at all?
            GridInputs in = interpGridInputs(*w.line, w.doiBuffer, w.elevation);
            if (std::none_of(inputs.begin(), inputs.end(), [&](const GridInputs& x) { return x.sameAs(in); }))
                inputs.push_back(std::move(in));
        } catch (const std::exception&) {
            // its drawing fails where it is asked for
        }
    }
    std::vector<const GridInputs*> wanted;
    std::vector<std::size_t> hashes;
    for (const GridInputs& in : inputs) {
        wanted.push_back(&in);
        hashes.push_back(hashOf(in));
    }
    std::vector<std::shared_ptr<Job>> fresh;
    {
        std::lock_guard lock(m_mutex);
        if (number != m_lastPlan)
            return;
        keepOnlyLocked(wanted, hashes);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            auto [job, isNew] = jobFor(std::move(inputs[i]), hashes[i]);
            if (isNew)
                fresh.push_back(std::move(job));
        }
    }
    // This worker makes the first itself; the others go to the pool.
    for (std::size_t i = 1; i < fresh.size(); ++i)
        m_pool->submit([j = fresh[i]] { j->run(); });
    if (!fresh.empty())
        fresh.front()->run();
}

void SectionGridCache::waitIdle()
{
    if (m_pool)
        m_pool->waitIdle();
}

SectionGridCache::Stats SectionGridCache::stats() const
{
    std::lock_guard lock(m_mutex);
    Stats s;
    s.entries = m_entries.size();
    s.hits = m_hits;
    s.made = m_made;
    for (const Entry& e : m_entries) {
        s.bytes += e.job->inputs.bytes();
        if (e.job->ready()) {
            try {
                const std::shared_ptr<const GridXYZ> g = e.job->future.get();
                ++s.ready;
                s.bytes += gridBytes(*g);
            } catch (...) {
            }
        }
    }
    return s;
}

}  // namespace lumora
