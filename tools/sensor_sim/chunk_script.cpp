// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "chunk_script.h"

#include <charconv>

namespace kiru {

namespace {

// Gives the value of one hex digit in either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Unescapes `text` into `out`; an error message when an escape is not valid.
std::string unescape(std::string_view text, std::string& out) {
    // On error, `out` may hold the bytes unescaped so far; the caller then discards the chunk.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // Steps past the backslash to the escape letter, and fails when the backslash is the last
        // character.
        if (++i >= text.size()) {
            return "a '\\' ends the line";
        }
        switch (text[i]) {
        case 'r':
            out.push_back('\r');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case '0':
            out.push_back('\0');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case 'x': {
            // Each digit is checked to exist before it is read, so "\x4" at the end of a line is
            // an error and not a read past the text.
            const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return "'\\x' wants two hex digits";
            }
            // Example: "\x41" gives 4 * 16 + 1 = 65. The two digits are skipped here and by the
            // loop's increment.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            break;
        }
        default:
            return std::string("unknown escape '\\") + text[i] + "'";
        }
    }
    return {};
}

} // namespace

ChunkScript parseChunkScript(std::string_view text, std::int64_t defaultPauseNs) {
    ChunkScript script;
    // Counts every line, skipped ones too, so error messages name the line as it stands in the
    // file.
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A text ending in '\n' stops here without a further empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Drops the CR of a CRLF line end, so files with either line end give the same chunks. A
        // chunk that must end in CR writes it as \r.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Any error empties the chunks, so a script holds either all its chunks or only its error.
        auto fail = [&](const std::string& message) {
            script.chunks.clear();
            script.error = "line " + std::to_string(lineNumber) + ": " + message;
            return script;
        };
        TimedChunk chunk{defaultPauseNs, {}};
        if (line.front() == '@') {
            // The pause ends at the first blank, and the rest of the line, blanks included, is the
            // chunk. Example: "@250 a b" waits 250 ms before the bytes "a b", and "@250" alone
            // gives an empty chunk.
            const std::size_t blank = line.find(' ');
            const std::string_view pauseText =
                line.substr(1, blank == line.npos ? line.npos : blank - 1);
            std::int64_t pauseMs = -1;
            const auto [ptr, ec] =
                std::from_chars(pauseText.data(), pauseText.data() + pauseText.size(), pauseMs);
            // from_chars must use up the whole pause text, so "@", "@ x", "@+5" and "@5ms" are
            // refused. The cap of one day keeps the pause in nanoseconds well inside int64.
            if (ec != std::errc() || ptr != pauseText.data() + pauseText.size() || pauseMs < 0 ||
                pauseMs > 86'400'000) {
                return fail("'@' wants a pause in ms, not '" + std::string(pauseText) + "'");
            }
            chunk.pauseNs = pauseMs * 1'000'000;
            line = blank == line.npos ? std::string_view{} : line.substr(blank + 1);
        }
        if (const std::string error = unescape(line, chunk.bytes); !error.empty()) {
            return fail(error);
        }
        script.chunks.push_back(std::move(chunk));
    }
    return script;
}

} // namespace kiru
