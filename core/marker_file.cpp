// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "marker_file.h"

#include "data_file.h"
#include "file_system.h"
#include "utf8_path.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace kiru {

namespace {

// The first line of every marker file; parseMarkerFile passes over it only as the very first line,
// and a first line that is anything else is reported as damaged.
constexpr std::string_view headerLine = "reading;sensor time ms;note";

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isUtf8(std::string_view text) {
    // Walks one sequence at a time: the lead byte gives the length (2, 3 or 4) and its payload
    // bits, and each continuation byte adds six more. A stray continuation byte or a lead byte
    // from F8 up falls to the last branch and fails.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails instead of reading past it.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code each length may carry, indexed by length; a smaller one is an overlong
        // form. For example, C0 80 decodes to 0, below 0x80, and fails.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Makes the note fit on one line so that readQuotedNote gives it back byte for byte. Other bytes,
// semicolons included, are copied unchanged. For example, a"b followed by a line feed becomes
// "a""b\n" with the outer quotes.
void appendQuotedNote(std::string& out, std::string_view note) {
    out += '"';
    for (const char c : note) {
        switch (c) {
        case '"':
            out += "\"\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

// The note of a quoted field that makes up the rest of the line; an error text when it is none.
std::string readQuotedNote(std::string_view field, std::string& note) {
    // The field is the rest of the line, so text after a closing quote shows up below as an
    // undoubled quote. The shortest field, "", is an empty note.
    if (field.size() < 2 || field.front() != '"' || field.back() != '"')
        return "the note is not in double quotes";
    const std::string_view inner = field.substr(1, field.size() - 2);
    note.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '"') {
            if (i + 1 >= inner.size() || inner[i + 1] != '"')
                return "a double quote in the note is not doubled";
            note += '"';
            ++i;
        } else if (c == '\\') {
            // A backslash as the last inner character sees '\0' as its next one and so fails as an
            // unknown escape.
            const char next = i + 1 < inner.size() ? inner[i + 1] : '\0';
            if (next == '\\')
                note += '\\';
            else if (next == 'n')
                note += '\n';
            else if (next == 'r')
                note += '\r';
            else
                return "a backslash in the note is not \\\\, \\n or \\r";
            ++i;
        } else {
            note += c;
        }
    }
    // Checked on the note after unescaping; the escapes themselves yield only ASCII.
    if (!isUtf8(note))
        return "the note is not UTF-8 text";
    return {};
}

// The whole text must be used, so "12 " and "+12" fail. A value too large for Number gives
// result_out_of_range and fails. With the unsigned reading, "-1" fails too.
template <typename Number> bool readNumber(std::string_view text, Number& value) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// One marker line; an error text when it is damaged.
std::string readLine(std::string_view line, Marker& marker) {
    // Only the first two semicolons split the line; the note may hold more.
    const std::size_t first = line.find(';');
    const std::size_t second = first == std::string_view::npos ? first : line.find(';', first + 1);
    if (second == std::string_view::npos)
        return "expected reading;sensor time ms;\"note\"";
    // Zero is rejected because readings are counted from 1.
    if (!readNumber(line.substr(0, first), marker.reading) || marker.reading == 0)
        return "the reading is not a number from 1 on";
    if (!readNumber(line.substr(first + 1, second - first - 1), marker.sensorTimeMs))
        return "the sensor time is not a whole number";
    return readQuotedNote(line.substr(second + 1), marker.note);
}

} // namespace

// A marker at an existing reading keeps that index. Otherwise lower_bound finds the first larger
// reading, so the list stays ascending. For example, with readings 3 and 9, putting 5 inserts it
// at index 1.
std::size_t MarkerList::put(Marker marker) {
    if (const auto at = find(marker.reading)) {
        m_markers[*at] = std::move(marker);
        return *at;
    }
    const auto place = std::lower_bound(
        m_markers.begin(), m_markers.end(), marker.reading,
        [](const Marker& m, std::uint64_t reading) { return m.reading < reading; });
    return static_cast<std::size_t>(m_markers.insert(place, std::move(marker)) - m_markers.begin());
}

// A linear scan, so it finds a reading whatever the order.
std::optional<std::size_t> MarkerList::find(std::uint64_t reading) const {
    const auto at = std::find_if(m_markers.begin(), m_markers.end(),
                                 [reading](const Marker& m) { return m.reading == reading; });
    if (at == m_markers.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - m_markers.begin());
}

void MarkerList::setNote(std::size_t index, std::string note) {
    if (index < m_markers.size())
        m_markers[index].note = std::move(note);
}

// Copies the marker before remove erases it. at throws std::out_of_range for a bad index, where
// setNote and remove ignore one. put then replaces any marker already at the target reading, and
// the index it returns counts after the removal.
std::size_t MarkerList::move(std::size_t index, std::uint64_t reading, std::int64_t sensorTimeMs) {
    Marker marker = m_markers.at(index);
    remove(index);
    marker.reading = reading;
    marker.sensorTimeMs = sensorTimeMs;
    return put(std::move(marker));
}

void MarkerList::remove(std::size_t index) {
    if (index < m_markers.size())
        m_markers.erase(m_markers.begin() + static_cast<std::ptrdiff_t>(index));
}

// Going through put sorts markers given in any order, and of two with the same reading the later
// one wins.
void MarkerList::assign(std::vector<Marker> markers) {
    m_markers.clear();
    for (Marker& marker : markers)
        put(std::move(marker));
}

// Only a dot after the last separator counts, and not one that starts the name. So "dir.v2/run"
// becomes "dir.v2/run.markers.csv", and ".hidden" becomes ".hidden.markers.csv".
std::string markerFileNameFor(const std::string& dataFilePath) {
    const std::size_t slash = dataFilePath.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = dataFilePath.rfind('.');
    const bool hasSuffix = dot != std::string::npos && dot > nameStart;
    return (hasSuffix ? dataFilePath.substr(0, dot) : dataFilePath) + ".markers.csv";
}

// Only the last extension is replaced: "a.b.csv" gives "a.b.markers".
std::filesystem::path journalMarkerFileFor(const std::filesystem::path& journal) {
    std::filesystem::path markers = journal;
    markers.replace_extension(".markers");
    return markers;
}

std::string formatMarkerFile(const std::vector<Marker>& markers) {
    std::string out;
    out += headerLine;
    out += "\r\n";
    for (const Marker& marker : markers) {
        out += std::to_string(marker.reading);
        out += ';';
        out += std::to_string(marker.sensorTimeMs);
        out += ';';
        appendQuotedNote(out, marker.note);
        out += "\r\n";
    }
    return out;
}

// Splits on LF and drops one CR before it, so LF-only files read too. Blank lines are skipped
// wherever they are. Only the first damaged line is recorded, while good lines after it still
// become markers. Empty input is sound and holds no markers.
MarkerFileContent parseMarkerFile(std::string_view bytes) {
    MarkerFileContent content;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3); // a byte order mark an editor may have put there
    std::size_t lineNumber = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (lineNumber == 1 && line == headerLine)
            continue;
        if (line.empty())
            continue; // a blank line (an editor's last line end, say) holds no marker
        Marker marker;
        std::string damage =
            lineNumber == 1 ? std::string("the header line is missing") : readLine(line, marker);
        if (!damage.empty()) {
            if (!content.isDamaged()) {
                content.damagedLine = lineNumber;
                content.damage = std::move(damage);
            }
            continue;
        }
        content.markers.push_back(std::move(marker));
    }
    return content;
}

// status follows symbolic links. A missing file gives not_found without an error and so nullopt;
// any other failure gives type none with its system reason.
std::optional<MarkerFileContent> readMarkerFile(const std::string& path) {
    const std::filesystem::path name = utf8Path(path);
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    MarkerFileContent unreadable;
    unreadable.damagedLine = 1;
    if (status.type() != std::filesystem::file_type::regular) {
        unreadable.damage = error ? file_system::errorMessage(error.value()) : "not a file";
        return unreadable;
    }
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A stream that failed without reaching the end of file, such as one that could not open,
    // counts as unreadable.
    if (!in && !in.eof()) {
        unreadable.damage = "cannot be read";
        return unreadable;
    }
    return parseMarkerFile(bytes.str());
}

void writeMarkerFile(const std::string& path, const std::vector<Marker>& markers) {
    // symlink_status checks the name itself, so a symbolic link or folder at that name stays. A
    // failed removal is ignored.
    if (markers.empty()) {
        std::error_code ignored;
        const std::filesystem::path name = utf8Path(path);
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ignored)))
            file_system::removeQuietly(name);
        return;
    }
    writeFileLikeDataFile(path, formatMarkerFile(markers));
}

// Names only the file, not its folder, followed by the first damaged line.
std::string markerFileDamageText(const std::string& path, const MarkerFileContent& content) {
    const std::string name = utf8Name(utf8Path(path).filename());
    return name + ", line " + std::to_string(content.damagedLine) + ": " + content.damage;
}

} // namespace kiru
