// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Byte chunks to replay with pauses, read from a small text format.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiru {

struct TimedChunk {
    std::int64_t pauseNs = 0; // waited before the chunk is written
    std::string bytes;

    friend bool operator==(const TimedChunk&, const TimedChunk&) = default;
};

struct ChunkScript {
    std::vector<TimedChunk> chunks;
    std::string error; // "line N: ..." when the text is not valid
};

// One chunk per line, its bytes written with the escapes \r \n \t \0 \\ \xHH; the line end
// is not part of the chunk. A line "@<ms> <bytes>" waits that many ms before its chunk,
// any other line waits `defaultPauseNs`. Empty lines and lines starting with '#' are
// skipped (write a leading '#' or '@' of a chunk as \x23 or \x40).
ChunkScript parseChunkScript(std::string_view text, std::int64_t defaultPauseNs);

} // namespace kiru
