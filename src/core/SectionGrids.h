#pragma once
// The grids of interpolated sections: what one is made from, and a small
// cache that keeps the grids of the lines on screen and prepares those of
// the lines the arrows would show next on worker threads.
//
// A grid depends only on its inputs, so the cache keys by the inputs
// themselves (compared in full, after a hash): a grid handed out is exactly
// the one Grid2D_with_blinding makes of them now, whatever thread made it.
// Work on the workers only ever reads copies (of the inputs, of the lines
// planned for), so nothing of the caller's (a project that was replaced, a
// window that closed) is touched by work still running.  The cache itself
// may be used from any thread.
//
// Memory: the grids kept and their inputs stay within a budget in bytes;
// grids still being made for a plan that a later one replaced count against
// it until they end, so quick plans do not pile up work in flight.

#include "Grid2D.h"
#include "LineModel.h"
#include "SectionGeometry.h"
#include "TaskPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora {

// What an interpolated section's grid is made from.
struct GridInputs {
    SamplePoints samples;
    BlankingLimits limits;
    std::vector<double> coor;
    bool elevation = false;

    // The same values bit for bit (a NaN equals the same NaN).
    bool sameAs(const GridInputs& o) const;
    std::size_t bytes() const;
};

// The inputs of `line`'s interpolated section with the margin `doiBuffer`
// below the DOI, on an elevation or a depth axis.
GridInputs interpGridInputs(const LineModelsClass& line, double doiBuffer, bool elevation);

// Grid2D_with_blinding of the inputs; throws LumoraError where it gives none
// (fewer than two soundings).
GridXYZ makeSectionGrid(const GridInputs& in);

std::size_t gridBytes(const GridXYZ& g);
// The bytes of the grid that makeSectionGrid(in) makes, known before it is
// made (0 where it fails).
std::size_t expectedGridBytes(const GridInputs& in);
// What the cache counts for the grid of `in`: the inputs and the grid.
std::size_t cachedBytes(const GridInputs& in);

// Lets the memory of large blocks (grids above all) go back to the system
// as soon as they are freed.  Otherwise the C library keeps a freed grid in
// the pool of the thread that freed it, and a process whose workers have
// each made a few grids holds several times what the cache keeps.  Called
// once at start, before any thread is started.
void returnLargeBlocksWhenFreed();

// What the window's cache keeps at most: grids and their inputs.
inline constexpr std::size_t kSectionGridBudget = std::size_t(256) << 20;

class SectionGridCache {
public:
    // Keeps grids and their inputs of at most `budgetBytes` (the least
    // recently drawn go first); `threads` workers prepare grids in the
    // background (none: plan() does nothing and every grid is made when it
    // is asked for).  Workers that cannot be started leave the work to the
    // threads that ask.
    SectionGridCache(std::size_t budgetBytes, unsigned threads);
    ~SectionGridCache();
    SectionGridCache(const SectionGridCache&) = delete;
    SectionGridCache& operator=(const SectionGridCache&) = delete;

    // The grid of `in`: a kept one at once; one a worker is making at this
    // moment is waited for; any other is made on the calling thread.  A grid
    // larger than the whole budget is made and handed out but not kept.
    // Throws what the computation threw.
    std::shared_ptr<const GridXYZ> get(const GridInputs& in);
    // Drops every grid; work under way ends unseen.
    void clear();

    // One grid wanted ahead: a line (a copy the cache keeps until the plan
    // is done) with the margin below its DOI and the axis it is drawn on.
    struct Want {
        std::shared_ptr<const LineModelsClass> line;
        double doiBuffer = 0.0;
        bool elevation = false;
    };
    // On a worker: works out the inputs of every wanted grid, then keeps,
    // in the order given, those that fit into the budget, drops every other
    // and prepares the ones missing.  A later plan replaces one that has not
    // run yet.  Lines whose inputs cannot be worked out are left out; a plan
    // that fails (memory) is dropped.
    void plan(std::vector<Want> wants);
    // Waits until the workers have nothing left to do.
    void waitIdle();

    struct Stats {
        std::size_t entries = 0;
        std::size_t ready = 0;       // grids made and kept
        std::size_t bytes = 0;       // inputs and grids kept
        std::size_t inFlight = 0;    // bytes of grids being made that are no longer wanted
        std::uint64_t hits = 0;      // get() answered by a kept or prepared grid
        std::uint64_t made = 0;      // get() that made its grid itself
    };
    Stats stats() const;
    unsigned threads() const { return m_pool ? m_pool->threads() : 0; }
    std::size_t budget() const { return m_budget; }

    // For tests: called at these moments, on the thread they happen on.
    // Set before the cache is used.
    enum class Step {
        Lookup,  // get() has found or made the job of its grid, before it makes or waits for it
        Plan,    // a plan starts on a worker
        Make,    // a grid is about to be made
    };
    void setTestHook(std::function<void(Step)> hook) { m_hook = std::move(hook); }

private:
    struct Job;
    struct Entry {
        std::size_t hash = 0;
        std::shared_ptr<Job> job;
        std::uint64_t used = 0;
    };
    Entry* find(const GridInputs& in, std::size_t hash);
    std::size_t keptBytesLocked() const;
    // Takes the entry out; a grid being made goes on counting as in flight.
    void dropLocked(std::vector<Entry>::iterator e);
    // Drops the least recently used entries but `keep` while over budget.
    void fitLocked(const Job* keep);
    // Makes the grid unless somebody has taken the job; true when this
    // call made it.
    bool run(const std::shared_ptr<Job>& job);
    // Makes the grid of a job this thread has taken.
    void make(Job& job);
    void runPlan(std::uint64_t number, const std::vector<Want>& wants);
    void hook(Step step) const
    {
        if (m_hook)
            m_hook(step);
    }

    mutable std::mutex m_mutex;  // everything below but the pool and the hook
    const std::size_t m_budget;
    std::vector<Entry> m_entries;
    std::size_t m_inFlight = 0;
    std::uint64_t m_clock = 0;
    std::uint64_t m_hits = 0;
    std::uint64_t m_made = 0;
    std::atomic<std::uint64_t> m_lastPlan{0};
    std::function<void(Step)> m_hook;
    std::unique_ptr<TaskPool> m_pool;  // last member: its threads stop first
};

}  // namespace lumora
