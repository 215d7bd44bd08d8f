// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The markers of a recording and the small text file beside its data file that keeps them:
// NAME.markers.csv next to NAME.csv, UTF-8, CR LF line ends, a header line, then one line per
// marker:
//
//   reading;sensor time ms;note
//   12;4711;"pump on"
//
// The reading is the row number of the data file (1 for the first reading), the sensor time
// its time in milliseconds, the note always in double quotes: a quote inside is doubled, a
// backslash, a line feed and a carriage return are written as \\, \n and \r, so that any note
// fits on its line and reads back as it was. The data file itself is never touched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiru {

struct Marker {
    std::uint64_t reading = 0; // 1 for the first reading
    std::int64_t sensorTimeMs = 0;
    std::string note; // UTF-8

    friend bool operator==(const Marker&, const Marker&) = default;
};

// The markers of one recording, kept in the order of their readings (a marker added at a
// reading that has one replaces it).
class MarkerList {
public:
    const std::vector<Marker>& markers() const { return m_markers; }
    bool empty() const { return m_markers.empty(); }
    std::size_t size() const { return m_markers.size(); }

    // Puts a marker at its reading (replacing the note of one there); returns its index.
    std::size_t put(Marker marker);
    // The index of the marker at a reading.
    std::optional<std::size_t> find(std::uint64_t reading) const;
    void setNote(std::size_t index, std::string note);
    // Moves a marker to another reading (one there is replaced); returns its new index.
    std::size_t move(std::size_t index, std::uint64_t reading, std::int64_t sensorTimeMs);
    void remove(std::size_t index);
    void clear() { m_markers.clear(); }
    void assign(std::vector<Marker> markers);

private:
    std::vector<Marker> m_markers;
};

// The name of the marker file of a data file: "run.csv" -> "run.markers.csv", "run" ->
// "run.markers.csv" (the last suffix, if any, gives way).
std::string markerFileNameFor(const std::string& dataFilePath);

// Where a session journal keeps the markers of its readings, numbered as its rows:
// "2026-12-18_01-00-00.csv" -> "2026-12-18_01-00-00.markers" (not a ".csv", so that it is
// never taken for a journal). Recovery saves them beside the data file it writes.
std::filesystem::path journalMarkerFileFor(const std::filesystem::path& journal);

// The bytes of a marker file.
std::string formatMarkerFile(const std::vector<Marker>& markers);

// What was read from a marker file. A damaged file keeps the markers of its good lines, but
// names its first damaged line; callers ignore such a file and say so.
struct MarkerFileContent {
    std::vector<Marker> markers;
    std::size_t damagedLine = 0; // 1 for the first line; 0 when the file is sound
    std::string damage;          // what is wrong with that line
    bool isDamaged() const { return damagedLine != 0; }
};

MarkerFileContent parseMarkerFile(std::string_view bytes);

// Reads the marker file at path (UTF-8 name). nullopt where there is none; a file that cannot
// be read comes back damaged at its first line, with the system's reason.
std::optional<MarkerFileContent> readMarkerFile(const std::string& path);

// Writes the marker file at path as safely as a data file is written (writeDataFile's rules:
// a complete new file renamed over the old one). An empty list removes the file instead, so
// that a recording without markers has none. Throws DataFileError.
void writeMarkerFile(const std::string& path, const std::vector<Marker>& markers);

// The user's text for a damaged marker file: "run.markers.csv, line 3: no note".
std::string markerFileDamageText(const std::string& path, const MarkerFileContent& content);

} // namespace kiru
