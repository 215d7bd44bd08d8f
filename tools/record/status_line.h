// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The recorder's progress report and the pure rules behind its timing.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace kiru {

struct RecordStatus {
    qint64 elapsedMs = 0;
    qint64 readings = 0;                      // accepted and stored
    qint64 rejected = 0;                      // chunks that gave no plausible reading
    std::optional<std::string> distanceText;  // of the last reading, as the station shows it
    std::optional<std::int32_t> sensorTimeMs; // of the last reading
    bool deviceGone = false;                  // the device went away; the port is reopened
    qint64 gaps = 0;                          // times the device went away
    // While the journal cannot be written: the readings waiting in memory for the disk.
    std::optional<std::uint64_t> journalWaiting = std::nullopt;
};

// "elapsed 0:01:05  readings 196  rejected 2  distance 123  sensor time 0:00:04.567";
// distance and sensor time read "-" before the first reading. Then, only when there is
// something to say: "  device gone, reconnecting", "  gaps 2".
QString formatStatusLine(const RecordStatus& status);

// The same line for a console `columns` characters wide, in fewer than that many characters
// (a character in the last column makes some consoles wrap): where the whole line does not
// fit, the sensor time goes first, then the rejected count, the gaps and the distance; what
// still does not fit is cut. Control characters (a NUL or tab in a distance text) show as
// "?".
QString formatStatusLine(const RecordStatus& status, int columns);

// Text cut to fewer than `columns` characters: its middle gives way to "..." (the end of a
// line of progress, its percentage, stays).
QString fitToColumns(const QString& text, int columns);

// One line of a console rewritten in place with a carriage return and blanks only: blanks
// cover what the line showed before wherever the new text is shorter.
class InPlaceLine {
public:
    // The text that replaces the line shown (if any) by `line`.
    QString show(const QString& line);
    // The text that blanks the line shown and puts the cursor at its start, for a message.
    QString clear();
    // The line stays as it is; what comes next starts on a line of its own ("\n").
    QString keep();
    bool shown() const { return m_shown; }

private:
    qsizetype m_length = 0;
    bool m_shown = false;
};

// H:MM:SS with hours unbounded, and with ".mmm" when withMilliseconds.
QString formatDuration(qint64 ms, bool withMilliseconds);

// When to rewrite the data file: at every whole multiple of the interval since the start.
// A checkpoint that is late or fails does not shift the grid; the next one is due at the
// next multiple after the moment it was attempted.
class CheckpointSchedule {
public:
    explicit CheckpointSchedule(qint64 intervalMs)
        : m_intervalMs(intervalMs), m_nextMs(intervalMs) {}

    bool enabled() const { return m_intervalMs > 0; }
    bool isDue(qint64 elapsedMs) const { return enabled() && elapsedMs >= m_nextMs; }
    // Called after each attempt, whatever its outcome.
    void attempted(qint64 elapsedMs);
    qint64 nextMs() const { return m_nextMs; }

private:
    qint64 m_intervalMs;
    qint64 m_nextMs;
};

} // namespace kiru
