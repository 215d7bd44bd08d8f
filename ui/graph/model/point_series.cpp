// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/point_series.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kiru {

namespace {

// Points worked on by one thread at a time when building a series at once.
constexpr std::size_t kSliceBits = 14;
// One slice is 1 << 14 = 16384 points, so a count of 40000 makes three slices and the last one
// holds 40000 - 32768 = 7232 points.
constexpr std::size_t kSliceSize = std::size_t{1} << kSliceBits;

// Calls work(slice) for the slices [0, slices) on `threads` threads (this one among
// them); the first exception stops the rest and is thrown here.
template <class Work> void onThreads(std::size_t slices, unsigned threads, Work&& work) {
    // Each thread claims the next unclaimed slice with fetch_add, so every slice index below
    // slices is handed out exactly once.
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    // Guarded by failureMutex; only the first exception thrown by any thread is kept and rethrown.
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            for (std::size_t s; (s = next.fetch_add(1)) < slices;)
                work(s);
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            // Raising next to slices makes every later fetch_add return at least slices, so the
            // other threads stop after the slice they are working on.
            next = slices;
        }
    };
    {
        // The jthreads join when helpers leaves scope at the closing brace, so failure is read
        // only after every thread has finished.
        std::vector<std::jthread> helpers;
        try {
            // At most threads - 1 helpers, and fewer than slices: with threads 4 and slices 2 one
            // helper starts, and this thread takes the other slice; threads 0 or 1 starts none.
            for (unsigned t = 1; t < threads && t < slices; ++t)
                helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the rest.
        }
        // This thread works too, so the slices still all run when no helper could be started.
        run();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void PointSeries::add(double x, double y) {
    // The first point opens run 0 and is the whole bounding box, which is no longer empty.
    if (m_count == 0) {
        m_runStarts.push_back(0);
        m_bounds = SeriesBounds{false, x, x, y, y};
    } else {
        // A point whose x drops below the previous one starts a new run at its own index: x values
        // 1, 2, 0.5, 3 give runs starting at {0, 2}.
        if (x < m_lastX)
            m_runStarts.push_back(m_count);
        if (x < m_bounds.minX)
            m_bounds.minX = x;
        if (x > m_bounds.maxX)
            m_bounds.maxX = x;
        if (y < m_bounds.minY)
            m_bounds.minY = y;
        if (y > m_bounds.maxY)
            m_bounds.maxY = y;
    }
    m_x.push(x);
    m_y.push(y);
    m_lastX = x;
    // The pyramid takes each y in step with m_y, so its indices match the points'.
    m_pyramid.append(y);
    ++m_count;
}

PointSeries& PointSeries::operator=(PointSeries&& other) noexcept {
    if (this == &other)
        return *this;
    // Computed before clear() raises the other's generation, so the result is above both old
    // values and nothing keyed by either series' generation still matches.
    const std::uint64_t generation = std::max(m_generation, other.m_generation) + 1;
    m_x = std::move(other.m_x);
    m_y = std::move(other.m_y);
    m_runStarts = std::move(other.m_runStarts);
    m_pyramid = std::move(other.m_pyramid);
    m_bounds = other.m_bounds;
    m_lastX = other.m_lastX;
    m_count = other.m_count;
    m_generation = generation;
    other.clear();
    return *this;
}

void PointSeries::clear() {
    m_x.clear();
    m_y.clear();
    m_runStarts.clear();
    // clear() alone would keep the vector's capacity; shrink_to_fit lets it go.
    m_runStarts.shrink_to_fit();
    m_pyramid.clear();
    m_bounds = SeriesBounds{};
    m_count = 0;
    // Rises even when the series was already empty.
    ++m_generation;
}

void PointSeries::assign(std::size_t count, const PointsFill& fill, unsigned threads) {
    clear();
    if (count == 0)
        return;
    // Filled a batch of slices at a time on the threads, then taken in in order, so that
    // the points are held twice only for one batch.
    const std::size_t slices = (count + kSliceSize - 1) >> kSliceBits;
    // With threads 0 a batch is still one slice.
    const std::size_t batch = std::max(1u, threads);
    // One buffer per slice of a batch, never more than there are slices: 3 slices on 8 threads
    // make 3 buffers.
    std::vector<std::vector<SeriesPoint>> filled(std::min(batch, slices));
    try {
        fillInBatches(count, fill, threads, filled);
    } catch (...) {
        // A failing fill leaves points pushed by earlier batches in m_x and m_y; clearing drops
        // them so the series is empty rather than half filled.
        clear();
        throw;
    }
    // Set only once every point is pushed, since derive() reads m_count.
    m_count = count;
    derive(threads);
}

void PointSeries::fillInBatches(std::size_t count, const PointsFill& fill, unsigned threads,
                                std::vector<std::vector<SeriesPoint>>& filled) {
    const std::size_t slices = (count + kSliceSize - 1) >> kSliceBits;
    const std::size_t batch = filled.size();
    // Batches begin at slices 0, batch, 2 * batch, and so on; with 10 slices and batch 4 they hold
    // 4, 4 and 2 slices.
    for (std::size_t start = 0; start < slices; start += batch) {
        const std::size_t inBatch = std::min(batch, slices - start);
        onThreads(inBatch, threads, [&](std::size_t k) {
            // Buffers are reused from batch to batch; only the last slice is resized shorter, e.g.
            // 7232 points for slice 2 of 40000.
            const std::size_t first = (start + k) << kSliceBits;
            filled[k].resize(std::min(kSliceSize, count - first));
            fill(first, filled[k]);
        });
        // Points are pushed on this thread after onThreads returns, in slice order, so m_x and m_y
        // get them in index order whichever thread filled them.
        for (std::size_t k = 0; k < inBatch; ++k) {
            for (const SeriesPoint& p : filled[k]) {
                m_x.push(p.x);
                m_y.push(p.y);
            }
        }
    }
}

void PointSeries::share(const SharedReadings& readings, unsigned threads) {
    clear();
    // Thrown after clear(), so a mismatch leaves the series empty.
    if (!readings.xTimes.empty() && readings.xTimes.size() != readings.values.size())
        throw std::invalid_argument("PointSeries::share: as many times as values");
    m_y.share(readings.values, readings.yDivisor, readings.owner);
    if (readings.xTimes.empty())
        m_x.count(readings.values.size(), readings.firstX);
    else
        m_x.share(readings.xTimes, readings.xDivisor, readings.owner);
    m_count = readings.values.size();
    // derive() reads point 0 and point count - 1, so it needs at least one point.
    if (m_count > 0)
        derive(threads);
}

void PointSeries::derive(unsigned threads) {
    // Slice boundaries then fall on block boundaries, so each buildBlock call handles a block that
    // lies inside a single slice.
    static_assert(kSliceSize % MinMaxPyramid::kBuildBlock == 0,
                  "a slice holds whole blocks of the pyramid's building");
    const std::size_t count = m_count;
    const std::size_t slices = (count + kSliceSize - 1) >> kSliceBits;
    // startBuild is called before any thread builds a block.
    m_pyramid.startBuild(count);
    // What each slice finds about its own points; joined in order afterwards.
    struct SliceFacts {
        SeriesBounds bounds;
        std::vector<std::size_t> runStarts; // inside the slice
    };
    std::vector<SliceFacts> facts(slices);
    const auto yAt = [this](std::size_t i) { return m_y.at(i); };
    try {
        onThreads(slices, threads, [&](std::size_t s) {
            const std::size_t first = s << kSliceBits;
            const std::size_t last = std::min(first + kSliceSize, count);
            SliceFacts& found = facts[s];
            SeriesBounds& b = found.bounds;
            // Later slices seed their minima with +infinity and their maxima with -infinity, so
            // the slice's first point replaces each seed.
            constexpr double infinity = std::numeric_limits<double>::infinity();
            // The first slice starts as add() does, with its first point.
            b = s == 0 ? SeriesBounds{false, m_x.at(0), m_x.at(0), m_y.at(0), m_y.at(0)}
                       : SeriesBounds{false, infinity, -infinity, infinity, -infinity};
            // The i > first test skips the slice's first point, so a drop across a slice boundary
            // is not found here but in the join below.
            double previousX = m_x.at(first);
            for (std::size_t i = first; i < last; ++i) {
                const double x = m_x.at(i);
                const double y = m_y.at(i);
                if (i > first && x < previousX)
                    found.runStarts.push_back(i);
                previousX = x;
                b.minX = x < b.minX ? x : b.minX;
                b.maxX = x > b.maxX ? x : b.maxX;
                b.minY = y < b.minY ? y : b.minY;
                b.maxY = y > b.maxY ? y : b.maxY;
            }
            for (std::size_t block = first; block < last; block += MinMaxPyramid::kBuildBlock)
                m_pyramid.buildBlock(block, yAt);
        });
    } catch (...) {
        // A failure in a block or a point read leaves partial runs and bounds behind; clearing
        // makes the series empty.
        clear();
        throw;
    }
    // Slice 0's bounds are already marked not empty, and every later slice is merged into them.
    m_bounds = facts[0].bounds;
    m_runStarts.push_back(0);
    for (std::size_t s = 0; s < slices; ++s) {
        if (s > 0) {
            const std::size_t first = s << kSliceBits;
            // The drop between the last point of one slice and the first of the next, which the
            // slices skip.
            if (m_x.at(first) < m_x.at(first - 1))
                m_runStarts.push_back(first);
            const SeriesBounds& b = facts[s].bounds;
            m_bounds.minX = b.minX < m_bounds.minX ? b.minX : m_bounds.minX;
            m_bounds.maxX = b.maxX > m_bounds.maxX ? b.maxX : m_bounds.maxX;
            m_bounds.minY = b.minY < m_bounds.minY ? b.minY : m_bounds.minY;
            m_bounds.maxY = b.maxY > m_bounds.maxY ? b.maxY : m_bounds.maxY;
        }
        // Appending each slice's starts after its boundary check keeps m_runStarts ascending.
        m_runStarts.insert(m_runStarts.end(), facts[s].runStarts.begin(), facts[s].runStarts.end());
    }
    // Lets add() go on after assign() or share() and still spot a drop in x.
    m_lastX = m_x.at(count - 1);
    // Called once, after every block has been built.
    m_pyramid.finishBuild(yAt);
}

void PointSeries::prefetchAround(std::size_t index) const {
    if (index >= m_count)
        return;
    // The block of values a range boundary inside it reads one by one.
    const std::size_t block = index & ~(MinMaxPyramid::kFanout - 1);
    const std::size_t blockEnd = std::min(block + MinMaxPyramid::kFanout, m_count) - 1;
    for (const std::size_t i : {block, blockEnd}) {
        // Points whose address comes back null are not prefetched.
        if (const void* address = m_y.addressOf(i))
            prefetchCacheLine(address);
    }
    m_pyramid.prefetchSpansAround(index);
}

std::size_t PointSeries::memoryBytes() const {
    // Counts the run vector's capacity, not its size, since that is what it holds on the heap.
    return m_x.memoryBytes() + m_y.memoryBytes() + m_runStarts.capacity() * sizeof(std::size_t) +
           m_pyramid.memoryBytes();
}

} // namespace kiru
