// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The frames of a byte stream that arrives in reads of any size: a frame split over two
// reads is joined into one, an incomplete frame is carried to the next read. Each complete
// frame is cut and tested by parseFirstFrame, which stays a function of one piece of bytes.

#include "frame_parser.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiru {

// What one read completed.
struct FrameBatch {
    // Every frame completed by this read, in arrival order (plausible or not); valid until
    // the next take or reset. Marker positions count from the frame's first byte.
    std::span<const FrameReading> frames;
    // Frames begun but dropped by this read: cut off by the "YY" of a new frame, or grown
    // longer than any frame that can give a reading.
    std::size_t droppedFragments = 0;
};

class FrameStream {
public:
    // The longest piece that can still give a plausible reading: a stray "Y" before the
    // "YY", two number texts of the longest length that converts, "T" and "E". A frame
    // begun and grown past this is dropped.
    static constexpr std::size_t longestFrameBytes = 1 + 2 + 255 + 1 + 255 + 1;

    FrameStream();

    // Takes the bytes of one read. A frame begins at each "YY" (a new "YY" ends a frame
    // still incomplete, so a carried fragment never spoils the next whole frame) and is
    // complete at the first "E" behind its first "T". Bytes outside frames are ignored.
    FrameBatch take(std::string_view bytes);

    // Forgets the frame begun (a new measurement must not finish an old frame).
    void reset();

    // Bytes of the incomplete frame carried to the next read.
    std::size_t carriedBytes() const { return m_inFrame ? m_frame.size() : 0; }
    // Fragments dropped since construction.
    std::uint64_t droppedFragments() const { return m_droppedTotal; }

private:
    void beginFrame();
    void complete();
    // The frame is cut off by a new "YY" that begins at bytes[newPairEnd - 1] (or at the
    // last carried byte when newPairEnd is 0).
    bool cutOff(std::string_view bytes, std::size_t newPairEnd);
    void drop(std::size_t& dropped);

    std::string m_frame; // the frame begun, from its "YY"
    bool m_inFrame = false;
    bool m_lastWasY = false;      // the last byte was a "Y" that can begin a "YY"
    std::size_t m_timeMarker = 0; // index of the frame's first "T"; 0 = not yet
    bool m_nulAfterTime = false;  // a NUL byte came behind the "T"
    std::vector<FrameReading> m_frames;
    std::string m_window; // scratch for a frame whose time text a NUL byte ends
    std::uint64_t m_droppedTotal = 0;
};

} // namespace kiru
