// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/model/point_series.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace kiru {

void PointSeries::add(double x, double y) {
    if (m_count == 0) {
        m_runStarts.push_back(0);
        m_bounds = SeriesBounds{false, x, x, y, y};
    } else {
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
    if ((m_count & kChunkMask) == 0 && (m_count >> kChunkBits) == m_chunks.size()) {
        m_chunks.emplace_back();
        if (m_chunks.size() > 1)
            m_chunks.back().reserve(kChunkSize);
    }
    m_chunks.back().push_back(SeriesPoint{x, y});
    m_lastX = x;
    m_pyramid.append(y);
    ++m_count;
}

PointSeries& PointSeries::operator=(PointSeries&& other) noexcept {
    if (this == &other)
        return *this;
    const std::uint64_t generation = std::max(m_generation, other.m_generation) + 1;
    m_chunks = std::move(other.m_chunks);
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
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_runStarts.clear();
    m_runStarts.shrink_to_fit();
    m_pyramid.clear();
    m_bounds = SeriesBounds{};
    m_count = 0;
    ++m_generation;
}

void PointSeries::assign(std::size_t count, const PointsFill& fill, unsigned threads) {
    clear();
    if (count == 0)
        return;
    static_assert(kChunkSize % MinMaxPyramid::kBuildBlock == 0,
                  "a chunk holds whole blocks of the pyramid's building");
    const std::size_t chunks = (count + kChunkMask) >> kChunkBits;
    m_chunks.resize(chunks);
    m_pyramid.startBuild(count);
    // What each chunk finds about its own points; joined in order afterwards.
    struct ChunkFacts {
        SeriesBounds bounds;                // the first chunk's as add() starts them
        std::vector<std::size_t> runStarts; // inside the chunk
    };
    std::vector<ChunkFacts> facts(chunks);
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
                const std::size_t first = c << kChunkBits;
                const std::size_t size = std::min(kChunkSize, count - first);
                std::vector<SeriesPoint>& points = m_chunks[c];
                points.reserve(count <= kChunkSize ? size : kChunkSize);
                points.resize(size);
                fill(first, points);
                ChunkFacts& found = facts[c];
                SeriesBounds& b = found.bounds;
                constexpr double infinity = std::numeric_limits<double>::infinity();
                b = c == 0 ? SeriesBounds{false, points[0].x, points[0].x, points[0].y, points[0].y}
                           : SeriesBounds{false, infinity, -infinity, infinity, -infinity};
                for (std::size_t i = 0; i < size; ++i) {
                    const SeriesPoint& p = points[i];
                    if (i > 0 && p.x < points[i - 1].x)
                        found.runStarts.push_back(first + i);
                    b.minX = p.x < b.minX ? p.x : b.minX;
                    b.maxX = p.x > b.maxX ? p.x : b.maxX;
                    b.minY = p.y < b.minY ? p.y : b.minY;
                    b.maxY = p.y > b.maxY ? p.y : b.maxY;
                }
                for (std::size_t block = 0; block < size; block += MinMaxPyramid::kBuildBlock)
                    m_pyramid.buildBlock(first + block,
                                         [&](std::size_t i) { return points[i - first].y; });
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            next = chunks;
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            for (unsigned t = 1; t < threads && t < chunks; ++t)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one do the rest.
        }
        work();
    }
    if (failure) {
        clear();
        std::rethrow_exception(failure);
    }
    m_bounds = facts[0].bounds;
    m_runStarts.push_back(0);
    for (std::size_t c = 0; c < chunks; ++c) {
        if (c > 0) {
            const std::size_t first = c << kChunkBits;
            if (m_chunks[c].front().x < m_chunks[c - 1].back().x)
                m_runStarts.push_back(first);
            const SeriesBounds& b = facts[c].bounds;
            m_bounds.minX = b.minX < m_bounds.minX ? b.minX : m_bounds.minX;
            m_bounds.maxX = b.maxX > m_bounds.maxX ? b.maxX : m_bounds.maxX;
            m_bounds.minY = b.minY < m_bounds.minY ? b.minY : m_bounds.minY;
            m_bounds.maxY = b.maxY > m_bounds.maxY ? b.maxY : m_bounds.maxY;
        }
        m_runStarts.insert(m_runStarts.end(), facts[c].runStarts.begin(), facts[c].runStarts.end());
    }
    m_count = count;
    m_lastX = at(count - 1).x;
    m_pyramid.finishBuild([this](std::size_t i) { return at(i).y; });
}

void PointSeries::prefetchAround(std::size_t index) const {
    if (index >= m_count)
        return;
    // The block of values a range boundary inside it reads one by one: two cache lines.
    const std::size_t block = index & ~(MinMaxPyramid::kFanout - 1);
    const std::size_t blockEnd = std::min(block + MinMaxPyramid::kFanout, m_count) - 1;
    prefetchCacheLine(&at(block));
    prefetchCacheLine(&at(blockEnd));
    m_pyramid.prefetchSpansAround(index);
}

std::size_t PointSeries::memoryBytes() const {
    std::size_t bytes = m_chunks.capacity() * sizeof(std::vector<SeriesPoint>);
    for (const std::vector<SeriesPoint>& chunk : m_chunks)
        bytes += chunk.capacity() * sizeof(SeriesPoint);
    bytes += m_runStarts.capacity() * sizeof(std::size_t);
    return bytes + m_pyramid.memoryBytes();
}

} // namespace kiru
