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

#include "Grid2D.h"
#include "LineModel.h"
#include "SectionGeometry.h"
#include "TaskPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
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

class SectionGridCache {
public:
    // At most `capacity` grids are kept (the least recently used go first);
    // `threads` workers prepare grids in the background (none: prepare()
    // does nothing and every grid is made when it is asked for).
    SectionGridCache(std::size_t capacity, unsigned threads);
    ~SectionGridCache();

    // The grid of `in`: a kept one at once; one being prepared is waited
    // for; one whose preparation has not started, or an unknown one, is made
    // on the calling thread.  Throws what the computation threw.
    std::shared_ptr<const GridXYZ> get(const GridInputs& in);
    // Starts making the grid of `in` on a worker, unless it is kept or on
    // its way.
    void prepare(const GridInputs& in);
    // Drops every grid whose inputs are not among `wanted`; preparations
    // not yet started are called off, running ones finish unseen.
    void keepOnly(const std::vector<GridInputs>& wanted);
    void clear();

    // One grid wanted ahead: a line (a copy the cache keeps until the plan
    // is done) with the margin below its DOI and the axis it is drawn on.
    struct Want {
        std::shared_ptr<const LineModelsClass> line;
        double doiBuffer = 0.0;
        bool elevation = false;
    };
    // On a worker: works out the inputs of every wanted grid, then keeps
    // exactly those grids and prepares the ones missing.  A later plan
    // replaces one that has not run yet.  Lines whose inputs cannot be
    // worked out are left out.
    void plan(std::vector<Want> wants);
    // Waits until the workers have nothing left to do.
    void waitIdle();

    struct Stats {
        std::size_t entries = 0;
        std::size_t ready = 0;     // grids made and kept
        std::size_t bytes = 0;     // inputs and grids kept
        std::uint64_t hits = 0;    // get() answered by a kept or prepared grid
        std::uint64_t made = 0;    // get() that made its grid itself
    };
    Stats stats() const;
    unsigned threads() const { return m_pool ? m_pool->threads() : 0; }
    std::size_t capacity() const { return m_capacity; }

private:
    struct Job;
    struct Entry {
        std::size_t hash = 0;
        std::shared_ptr<Job> job;
        std::uint64_t used = 0;
    };
    Entry* find(const GridInputs& in, std::size_t hash);
    Entry& insert(GridInputs in, std::size_t hash);
    void evict();
    void keepOnlyLocked(const std::vector<const GridInputs*>& wanted, const std::vector<std::size_t>& hashes);
    // The job of `in`: the kept one, or a new one (true when new).
    std::pair<std::shared_ptr<Job>, bool> jobFor(GridInputs in, std::size_t hash);
    void runPlan(std::uint64_t number, const std::vector<Want>& wants);

    mutable std::mutex m_mutex;  // everything below but the pool
    std::size_t m_capacity;
    std::vector<Entry> m_entries;
    std::uint64_t m_clock = 0;
    std::uint64_t m_hits = 0;
    std::uint64_t m_made = 0;
    std::atomic<std::uint64_t> m_lastPlan{0};
    std::unique_ptr<TaskPool> m_pool;  // last member: its threads stop first
};

}  // namespace lumora
