// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "frame_stream.h"

#include <algorithm>

namespace kiru {

namespace {

// A time text converts only up to this length, so the "E" of a frame stands at most this
// far behind its "T".
constexpr std::size_t longestTextBytes = 255;

} // namespace

FrameStream::FrameStream() {
    m_frame.reserve(longestFrameBytes + 1);
    m_window.reserve(longestFrameBytes + 1);
    m_frames.reserve(16);
}

void FrameStream::reset() {
    m_inFrame = false;
    m_lastWasY = false;
    m_frame.clear();
}

void FrameStream::beginFrame() {
    m_frame.assign("YY", 2);
    m_inFrame = true;
    m_lastWasY = false; // "YYY" is one start: the third "Y" pairs only with a fourth
    m_timeMarker = 0;
    m_nulAfterTime = false;
}

void FrameStream::complete() {
    m_frames.push_back(parseFirstFrame(m_frame));
    m_inFrame = false;
    m_lastWasY = false;
}

void FrameStream::drop(std::size_t& dropped) {
    ++dropped;
    ++m_droppedTotal;
    m_inFrame = false;
}

// A NUL byte ends the digits of a number text, so parseFirstFrame accepts a time text like
// "4567<NUL>YY.." up to the first "E" behind the "T". Such a frame is read once more with
// the bytes that follow it in hand, as far as a time text can reach, and kept when
// plausible; the new frame is read as well.
bool FrameStream::cutOff(std::string_view bytes, std::size_t newPairEnd) {
    if (m_timeMarker == 0 || !m_nulAfterTime) {
        return false;
    }
    const std::size_t reach = m_timeMarker + 1 + longestTextBytes + 1;
    if (m_frame.size() >= reach) {
        return false; // its time text is already too long to convert
    }
    m_window.assign(m_frame); // ends with the first "Y" of the new pair
    const std::size_t more = std::min(bytes.size() - newPairEnd, reach - m_window.size());
    m_window.append(bytes.substr(newPairEnd, more));
    FrameReading reading = parseFirstFrame(m_window);
    if (!reading.accepted) {
        return false;
    }
    m_frames.push_back(std::move(reading));
    return true;
}

FrameBatch FrameStream::take(std::string_view bytes) {
    m_frames.clear();
    std::size_t dropped = 0;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (!m_inFrame) {
            if (c == 'Y' && m_lastWasY) {
                beginFrame();
            } else {
                m_lastWasY = c == 'Y';
            }
            continue;
        }
        if (c == 'Y' && m_lastWasY) {
            // A new frame begins at the "Y" before this one, which the old frame holds.
            if (!cutOff(bytes, i)) {
                drop(dropped);
            }
            beginFrame();
            continue;
        }
        m_frame.push_back(c);
        m_lastWasY = c == 'Y';
        if (m_timeMarker == 0) {
            if (c == 'T') {
                m_timeMarker = m_frame.size() - 1;
            }
        } else if (c == 'E') {
            complete();
            continue;
        } else if (c == '\0') {
            m_nulAfterTime = true;
        }
        if (m_frame.size() > longestFrameBytes) {
            drop(dropped);
        }
    }
    return {m_frames, dropped};
}

} // namespace kiru
