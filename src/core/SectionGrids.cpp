#include "SectionGrids.h"

#include "LumoraError.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <future>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

std::size_t cachedBytes(const GridInputs& in)
{
    return in.bytes() + expectedGridBytes(in);
}

void returnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // Blocks from 16 MiB up (the arrays of a tall grid) are mapped on their
    // own and unmapped when freed.  The threshold is fixed: glibc would
    // otherwise raise it to 32 MiB as it sees large blocks freed, which puts
    // those arrays back in the pools.  Smaller blocks (a drawing's buffers)
    // stay in the pools, where they are quicker to have again.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    // Fixing that threshold also freezes the trim threshold at 128 KiB, so
    // every free at the top of a pool would give the pages back and the next
    // step's drawing buffers (a few MiB) would be faulted in anew: about 5%
    // of a step.  8 MiB at each pool's top may stay.
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

std::size_t expectedGridBytes(const GridInputs& in)
{
    if (in.coor.size() < 2)
        return 0;
    try {
        const grid::RowBand band = grid::rowBand(in.limits.lower, in.limits.upper, in.elevation);
        return band.rows * grid::kColumns * 3 * sizeof(double);  // X, Y and the values
    } catch (const LumoraError&) {
        return 0;
    }
}

// One grid's making, shared by the cache entry, the worker that makes it
// and every get() that waits for it.  Whoever takes it first (a worker, or
// the thread that needs the grid before a worker has started on it) makes
// it; the state changes under the cache's mutex, so a job that get() has
// found is taken before anybody can call it off.
struct SectionGridCache::Job {
    enum State { Waiting, Taken, Done, CalledOff };

    Job(GridInputs in, std::size_t b) : inputs(std::move(in)), bytes(b), future(promise.get_future().share()) {}

    const GridInputs inputs;
    const std::size_t bytes;  // the inputs and the grid they give
    State state = Waiting;
    bool inFlight = false;    // dropped while being made: counted in m_inFlight
    std::promise<std::shared_ptr<const GridXYZ>> promise;
    std::shared_future<std::shared_ptr<const GridXYZ>> future;
};

SectionGridCache::SectionGridCache(std::size_t budgetBytes, unsigned threads)
    : m_budget(budgetBytes), m_pool(threads ? std::make_unique<TaskPool>(threads) : nullptr)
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
        if (e.hash == hash && e.job->inputs.sameAs(in))
            return &e;
    return nullptr;
}

std::size_t SectionGridCache::keptBytesLocked() const
{
    std::size_t sum = 0;
    for (const Entry& e : m_entries)
        sum += e.job->bytes;
    return sum;
}

void SectionGridCache::dropLocked(std::vector<Entry>::iterator e)
{
    Job& job = *e->job;
    if (job.state == Job::Waiting) {
        job.state = Job::CalledOff;
    } else if (job.state == Job::Taken) {
        job.inFlight = true;
        m_inFlight += job.bytes;
    }
    m_entries.erase(e);
}

void SectionGridCache::fitLocked(const Job* keep)
{
    while (keptBytesLocked() > m_budget) {
        auto oldest = m_entries.end();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e)
            if (e->job.get() != keep && (oldest == m_entries.end() || e->used < oldest->used))
                oldest = e;
        if (oldest == m_entries.end())
            return;
        dropLocked(oldest);
    }
}

bool SectionGridCache::run(const std::shared_ptr<Job>& job)
{
    {
        std::lock_guard lock(m_mutex);
        if (job->state != Job::Waiting)
            return false;
        job->state = Job::Taken;
    }
    make(*job);
    return true;
}

void SectionGridCache::make(Job& job)
{
    try {
        hook(Step::Make);
        job.promise.set_value(std::make_shared<const GridXYZ>(makeSectionGrid(job.inputs)));
    } catch (...) {
        job.promise.set_exception(std::current_exception());
    }
    std::lock_guard lock(m_mutex);
    job.state = Job::Done;
    if (job.inFlight) {
        job.inFlight = false;
        m_inFlight -= job.bytes;
    }
}

std::shared_ptr<const GridXYZ> SectionGridCache::get(const GridInputs& in)
{
    const std::size_t hash = hashOf(in);
    const std::size_t bytes = cachedBytes(in);
    std::shared_ptr<Job> job;
    bool mine = false;
    {
        std::lock_guard lock(m_mutex);
        if (Entry* e = find(in, hash)) {
            e->used = ++m_clock;
            job = e->job;
        } else {
            job = std::make_shared<Job>(in, bytes);
            if (bytes <= m_budget) {  // else made for this drawing only
                m_entries.push_back({hash, job, ++m_clock});
                fitLocked(job.get());
            }
        }
        // Not started yet: taken here, so no plan can call it off any more.
        mine = job->state == Job::Waiting;
        if (mine)
            job->state = Job::Taken;
    }
    hook(Step::Lookup);
    if (mine)
        make(*job);
    std::shared_ptr<const GridXYZ> grid;
    try {
        grid = job->future.get();
    } catch (...) {
        // A failed making is not kept.  One that failed elsewhere (a worker
        // short of memory) is tried again here, as one thread would have.
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_entries, [&](const Entry& x) { return x.job == job; });
        }
        if (mine)
            throw;
        mine = true;
        grid = std::make_shared<const GridXYZ>(makeSectionGrid(in));
    }
    std::lock_guard lock(m_mutex);
    ++(mine ? m_made : m_hits);
    return grid;
}

void SectionGridCache::clear()
{
    ++m_lastPlan;  // a plan not yet run belongs to what is cleared
    std::lock_guard lock(m_mutex);
    while (!m_entries.empty())
        dropLocked(m_entries.end() - 1);
}

void SectionGridCache::plan(std::vector<Want> wants)
{
    if (!m_pool || m_pool->threads() == 0)
        return;
    const std::uint64_t number = ++m_lastPlan;
    try {
        m_pool->submit([this, number, wants = std::move(wants)] { runPlan(number, wants); });
    } catch (...) {
        // no memory for the plan: nothing is prepared, grids are made when asked for
    }
}

void SectionGridCache::runPlan(std::uint64_t number, const std::vector<Want>& wants)
{
    try {
        hook(Step::Plan);
        if (number != m_lastPlan)
            return;  // a later plan (or a clear) came meanwhile
        std::vector<GridInputs> inputs;
        for (const Want& w : wants) {
            try {
                sectionYLimits(w.line->doi, w.line->topo, w.doiBuffer, w.elevation);  // can it be drawn at all?
                GridInputs in = interpGridInputs(*w.line, w.doiBuffer, w.elevation);
                if (std::none_of(inputs.begin(), inputs.end(), [&](const GridInputs& x) { return x.sameAs(in); }))
                    inputs.push_back(std::move(in));
            } catch (const LumoraError&) {
                // its drawing fails where it is asked for
            }
        }
        std::vector<std::size_t> hashes, bytes;
        for (const GridInputs& in : inputs) {
            hashes.push_back(hashOf(in));
            bytes.push_back(cachedBytes(in));
        }
        std::vector<std::shared_ptr<Job>> fresh;
        std::vector<Entry> kept;
        {
            std::lock_guard lock(m_mutex);
            if (number != m_lastPlan)
                return;
            const auto named = [&](const Entry& e, std::size_t i) {
                return e.hash == hashes[i] && e.job->inputs.sameAs(inputs[i]);
            };
            // What this plan does not name goes first; grids of it still
            // being made count as in flight.
            for (std::size_t k = m_entries.size(); k-- > 0;) {
                bool wanted = false;
                for (std::size_t i = 0; i < inputs.size() && !wanted; ++i)
                    wanted = named(m_entries[k], i);
                if (!wanted)
                    dropLocked(m_entries.begin() + std::ptrdiff_t(k));
            }
            // Room to put back what was taken out, should making a job fail.
            m_entries.reserve(m_entries.size() + inputs.size());
            kept.reserve(inputs.size());
            fresh.reserve(inputs.size());
            // In the order wanted, what fits beside the grids in flight.
            std::size_t room = m_budget > m_inFlight ? m_budget - m_inFlight : 0;
            try {
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    auto e = std::find_if(m_entries.begin(), m_entries.end(),
                                          [&](const Entry& x) { return named(x, i); });
                    if (bytes[i] > room) {
                        if (e != m_entries.end())
                            dropLocked(e);
                        continue;
                    }
                    room -= bytes[i];
                    if (e != m_entries.end()) {
                        kept.push_back(std::move(*e));
                        m_entries.erase(e);
                    } else {
                        kept.push_back({hashes[i], std::make_shared<Job>(std::move(inputs[i]), bytes[i]), 0});
                        fresh.push_back(kept.back().job);
                    }
                }
            } catch (...) {
                for (Entry& e : kept)  // the new jobs go; nothing knows them yet
                    if (std::find(fresh.begin(), fresh.end(), e.job) == fresh.end())
                        m_entries.push_back(std::move(e));
                throw;
            }
            while (!m_entries.empty())
                dropLocked(m_entries.end() - 1);
            m_entries = std::move(kept);
        }
        // This worker makes the first itself; the others go to the pool.
        for (std::size_t i = 1; i < fresh.size(); ++i)
            m_pool->submit([this, j = fresh[i]] { run(j); });
        if (!fresh.empty())
            run(fresh.front());
    } catch (...) {
        // The plan is dropped.  What it has put in place stays: a grid it
        // has not started is made by the get() that asks for it.
    }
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
    s.inFlight = m_inFlight;
    s.hits = m_hits;
    s.made = m_made;
    for (const Entry& e : m_entries) {
        s.bytes += e.job->inputs.bytes();
        if (e.job->state == Job::Done) {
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
