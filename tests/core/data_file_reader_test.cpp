// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Reading data files back: what the writer produces comes back exactly; anything else is
// refused with the line and the reason, or accepted with a note where nothing is lost.
#include "core/data_file.h"
#include "core/data_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kiru {
namespace {

namespace fs = std::filesystem;

const std::string head = "Start time:09:05:03:7\r\n"
                         "End time:09:17:41:52\r\n"
                         "LP       ;      czas w ms        ;      odleglosc\r\n";

struct GoodCase {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> distances;
    std::size_t notes;
};

void PrintTo(const GoodCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadableFile : public testing::TestWithParam<GoodCase> {};

TEST_P(ReadableFile, GivesEveryRow) {
    const GoodCase& c = GetParam();
    const DataFileContent content = parseDataFile(c.bytes);
    EXPECT_EQ(content.startTime, "09:05:03:7");
    EXPECT_EQ(content.endTime, "09:17:41:52");
    EXPECT_EQ(content.sensorTimes, c.times);
    EXPECT_EQ(content.distances, c.distances);
    EXPECT_EQ(content.notes.size(), c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadableFile,
    testing::Values(
        GoodCase{"NoRows", head, {}, {}, 0},
        GoodCase{"Rows", head + "1; 830;148\r\n2; 1160;151\r\n", {830, 1160}, {148, 151}, 0},
        GoodCase{"ExtremeValues",
                 head + "1; -2147483648;2147483647\r\n2; 0;-5\r\n",
                 {-2147483647 - 1, 0},
                 {2147483647, -5},
                 0},
        GoodCase{"BareLineFeeds",
                 "Start time:09:05:03:7\nEnd time:09:17:41:52\n"
                 "LP       ;      czas w ms        ;      odleglosc\n1; 830;148\n",
                 {830},
                 {148},
                 0},
        GoodCase{"NoLineEndAfterTheLastRow",
                 head + "1; 830;148\r\n2; 1160;151",
                 {830, 1160},
                 {148, 151},
                 1},
        GoodCase{"EmptyLinesAtTheEnd", head + "1; 830;148\r\n\r\n\r\n", {830}, {148}, 1},
        GoodCase{"ByteOrderMark", "\xEF\xBB\xBF" + head + "1; 830;148\r\n", {830}, {148}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string bytes;
    std::size_t line;
    const char* reason; // a part of the message
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableFile : public testing::TestWithParam<BadCase> {};

TEST_P(UnreadableFile, NamesTheLineAndTheReason) {
    const BadCase& c = GetParam();
    try {
        parseDataFile(c.bytes);
        FAIL() << "accepted";
    } catch (const DataFileReadError& error) {
        EXPECT_EQ(error.line(), c.line) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        if (c.line != 0) {
            EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.line) + ": ", 0),
                      0u)
                << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    testing::Values(
        BadCase{"Empty", "", 0, "the file is empty"},
        BadCase{"ForeignText", "name,value\r\nx,1\r\n", 1,
                "not a data file: the line should begin with \"Start time:\" but is "
                "\"name,value\""},
        BadCase{"ForeignBinary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), 1, "\"\\x89PNG\""},
        BadCase{"BadStartTime", "Start time:9h05\r\n", 1,
                "the start time \"9h05\" is not hours:minutes:seconds:hundredths"},
        BadCase{"CutInTheStartLine", "Start time:09:0", 1, "it looks cut off"},
        BadCase{"CutBeforeTheEndLine", "Start time:09:05:03:7\r\n", 2,
                "the file ends before the \"End time:\" line"},
        BadCase{"CutBeforeTheHeader", "Start time:09:05:03:7\r\nEnd time:09:17:41:52\r\n", 3,
                "the file ends before the column header"},
        BadCase{"OtherHeader", "Start time:1:2:3:4\r\nEnd time:1:2:3:5\r\nLP;time;distance\r\n", 3,
                "expected the column header"},
        BadCase{"CutInARow", head + "1; 830;148\r\n2; 1160;", 5,
                "the distance is not a whole number of 32 bits (the file ends in this line"},
        BadCase{"RowMissing", head + "1; 830;148\r\n3; 1160;151\r\n", 5,
                "row number 3 where 2 was expected"},
        BadCase{"NotANumber", head + "1; 8x0;148\r\n", 4, "expected \";\" after the sensor time"},
        BadCase{"TooLarge", head + "1; 830;2147483648\r\n", 4,
                "the distance is not a whole number of 32 bits"},
        BadCase{"TextAfterTheRow", head + "1; 830;148;7\r\n", 4,
                "unexpected text after the distance: \";7\""},
        BadCase{"ForeignRow", head + "hello\r\n", 4, "expected a row"},
        BadCase{"EmptyLineAmongRows", head + "1; 830;148\r\n\r\n2; 1160;151\r\n", 5,
                "an empty line among the rows"},
        // 2^64 + 2 would be 2 again in 64 bits.
        BadCase{"RowNumberBeyond64Bits", head + "1; 830;148\r\n18446744073709551618; 1160;151\r\n",
                5, "row number 18446744073709551618 where 2 was expected"},
        BadCase{"RowNumberWithLeadingZerosBeyond64Bits",
                head + "000000000000000000001; 830;148\r\n", 4,
                "row number 000000000000000000001 where 1 was expected"},
        BadCase{"EndTimeNotAStamp", "Start time:09:05:03:7\r\nEnd time:9h17  \r\n", 2,
                "the end time \"9h17\""},
        BadCase{"SpacesInsideTheEndTime", "Start time:09:05:03:7\r\nEnd time:09:17 :41:52\r\n", 2,
                "is not hours:minutes:seconds:hundredths"}),
    [](const auto& info) { return std::string(info.param.name); });

// A session journal leaves its end line blank (as wide as the longest stamp) until the
// session ends, and pads a shorter stamp with spaces: both are read, with a note.
TEST(JournalEndLine, BlankOrPaddedIsReadWithANote) {
    const struct {
        const char* endLine;
        const char* endTime;
        const char* note;
    } cases[] = {
        {"End time:           ", "", "line 2: the end time is blank: the recording was not ended"},
        {"End time:", "", "line 2: the end time is blank"},
        {"End time:09:17:41:5  ", "09:17:41:5", "line 2: spaces after the end time, ignored"},
    };
    for (const auto& c : cases) {
        const DataFileContent content = parseDataFile(
            std::string("Start time:09:05:03:7\r\n") + c.endLine +
            "\r\nLP       ;      czas w ms        ;      odleglosc\r\n1; 830;148\r\n");
        EXPECT_EQ(content.endTime, c.endTime) << c.endLine;
        EXPECT_EQ(content.distances, std::vector<std::int32_t>{148}) << c.endLine;
        ASSERT_EQ(content.notes.size(), 1u) << c.endLine;
        EXPECT_EQ(content.notes[0].rfind(c.note, 0), 0u) << content.notes[0];
    }
}

class DataFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("kiru_reader_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

// Several read blocks' worth of rows, so lines are cut at block ends, come back as written.
TEST_F(DataFileOnDisk, WhatTheWriterWroteComesBackExactly) {
    constexpr std::int32_t rows = 600'000;
    SampleStore store(rows);
    std::mt19937 random(7);
    for (std::int32_t i = 0; i < rows; ++i) {
        store.store(static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()));
        store.advance();
    }
    const fs::path file = m_folder / "run.csv";
    writeDataFile(file.string(), store, TimeOfDay{9, 5, 3, 7}, TimeOfDay{23, 59, 59, 99});

    const DataFileContent content = readDataFile(file.string());
    EXPECT_EQ(content.startTime, "09:05:03:7");
    EXPECT_EQ(content.endTime, "23:59:59:99");
    ASSERT_EQ(content.rowCount(), static_cast<std::size_t>(rows));
    EXPECT_TRUE(std::equal(content.sensorTimes.begin(), content.sensorTimes.end(),
                           store.sensorTimes().begin()));
    EXPECT_TRUE(
        std::equal(content.distances.begin(), content.distances.end(), store.distances().begin()));
    EXPECT_TRUE(content.notes.empty());
}

TEST_F(DataFileOnDisk, FilesThatCannotBeReadSaySo) {
    const struct {
        fs::path path;
        const char* message;
    } cases[] = {
        {m_folder / "absent.csv", "no such file"},
        {m_folder, "this is a folder, not a data file"},
    };
    for (const auto& c : cases) {
        try {
            readDataFile(c.path.string());
            ADD_FAILURE() << c.path << " accepted";
        } catch (const DataFileReadError& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.line(), 0u);
        }
    }
}

// A foreign file with no line end in its first block is refused by its first line, not
// read to its end.
TEST_F(DataFileOnDisk, LongForeignLineIsRefusedByItsStart) {
    const fs::path file = m_folder / "blob.bin";
    std::ofstream(file, std::ios::binary) << std::string(9 << 20, 'A');
    try {
        readDataFile(file.string());
        FAIL() << "accepted";
    } catch (const DataFileReadError& error) {
        EXPECT_EQ(error.line(), 1u);
        EXPECT_NE(std::string(error.what()).find("should begin with \"Start time:\""),
                  std::string::npos)
            << error.what();
    }
}

// What the line-by-line parse makes of `bytes`: their content, or the message it refuses
// them with (empty when it reads them).
struct LineByLine {
    DataFileContent content;
    std::string error;
};

LineByLine parseLineByLine(const std::string& bytes) {
    LineByLine parsed;
    try {
        parsed.content = parseDataFile(bytes);
    } catch (const DataFileReadError& error) {
        parsed.error = error.what();
    }
    return parsed;
}

// A file large enough to be parsed on all cores gives what the line-by-line parse of the
// same bytes gives: the rows and notes, or the same line and message. Each case changes
// the file, one place at a time, where a split among two or three cores falls.
TEST_F(DataFileOnDisk, ReadOnAllCoresAsLineByLine) {
    constexpr std::int32_t rows = 60'000; // about 1.4 MB
    std::string text = head;
    std::vector<std::size_t> lineStarts; // of the rows
    {
        std::mt19937 random(11);
        for (std::int32_t i = 1; i <= rows; ++i) {
            lineStarts.push_back(text.size());
            text += std::to_string(i) + "; " + std::to_string(static_cast<std::int32_t>(random())) +
                    ";" + std::to_string(static_cast<std::int32_t>(random() % 20000) - 100) +
                    "\r\n";
        }
    }
    // The row whose line holds the byte at fraction k/n of the rows, and the next.
    const auto rowsNear = [&](std::size_t k, std::size_t n) {
        const std::size_t offset = lineStarts[0] + (text.size() - lineStarts[0]) * k / n;
        const auto row = static_cast<std::size_t>(
            std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin());
        std::vector<std::size_t> near;
        for (std::size_t r = row - 1; r <= row && r < lineStarts.size(); ++r)
            near.push_back(r); // the line at the split and the one after it
        return near;
    };
    // Changes row r (0-based) of the text in place of its line (without the CR LF); nothing
    // takes the line out with its line end.
    using Change =
        std::function<std::optional<std::string>(std::size_t r, const std::string& line)>;
    const struct {
        const char* name;
        Change change;
        std::vector<std::size_t> where; // rows; empty: near every split
    } cases[] = {
        {"unchanged", nullptr, {}},
        {"rows with spaces",
         [](std::size_t r, const std::string&) { return std::to_string(r + 1) + ";  830;  148  "; },
         {}},
        {"a row number missing",
         [](std::size_t r, const std::string&) { return std::to_string(r + 2) + "; 830;148"; },
         {}},
        {"a row left out",
         [](std::size_t, const std::string&) { return std::optional<std::string>(); },
         {}},
        {"a foreign line",
         [](std::size_t, const std::string&) { return std::string("hello"); },
         {}},
        {"an empty line", [](std::size_t, const std::string& line) { return "\r\n" + line; }, {}},
        {"a bare line feed",
         [](std::size_t, const std::string& line) {
             return line + "\n"; // the row ends in LF, and an empty line follows
         },
         {}},
        {"a huge row number",
         [](std::size_t, const std::string&) { return std::string(5000, '7') + "; 830;148"; },
         {}},
        {"a value too large",
         [](std::size_t r, const std::string&) {
             return std::to_string(r + 1) + "; 830;99999999999";
         },
         {}},
        {"the first row wrong",
         [](std::size_t, const std::string&) { return std::string("0; 830;148"); },
         {0}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> where = c.where;
        if (where.empty() && c.change) {
            for (std::size_t n = 2; n <= 3; ++n)
                for (std::size_t k = 1; k < n; ++k)
                    for (std::size_t r : rowsNear(k, n))
                        where.push_back(r);
        }
        std::sort(where.begin(), where.end());
        where.erase(std::unique(where.begin(), where.end()), where.end());
        // Each place on its own file, so that a fault is not hidden by an earlier one.
        const std::vector<std::size_t> places =
            where.empty() ? std::vector<std::size_t>{rows} : where;
        for (std::size_t place : places) {
            std::string bytes = text;
            if (place < lineStarts.size() && c.change) {
                const std::size_t start = lineStarts[place];
                const std::size_t end = bytes.find("\r\n", start);
                const std::optional<std::string> line =
                    c.change(place, bytes.substr(start, end - start));
                if (line)
                    bytes.replace(start, end - start, *line);
                else
                    bytes.erase(start, end + 2 - start);
            }
            const fs::path file = m_folder / "big.csv";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            const std::string what = std::string(c.name) + " at row " + std::to_string(place + 1);
            const LineByLine expected = parseLineByLine(bytes);
            try {
                const DataFileContent content = readDataFile(file.string());
                ASSERT_EQ(expected.error, "") << what << ": accepted";
                ASSERT_EQ(content.rowCount(), expected.content.rowCount()) << what;
                EXPECT_TRUE(content.sensorTimes == expected.content.sensorTimes) << what;
                EXPECT_TRUE(content.distances == expected.content.distances) << what;
                EXPECT_EQ(content.notes, expected.content.notes) << what;
            } catch (const DataFileReadError& error) {
                ASSERT_EQ(error.what(), expected.error) << what;
            }
        }
    }
    // A file cut anywhere near its end: in a row, after a row, and after the CR alone.
    for (std::size_t cut :
         {text.size() - 1, text.size() - 2, text.size() - 9, text.size() / 2 + 3}) {
        const std::string bytes = text.substr(0, cut);
        const fs::path file = m_folder / "cut.csv";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const LineByLine expected = parseLineByLine(bytes);
        try {
            const DataFileContent content = readDataFile(file.string());
            ASSERT_EQ(expected.error, "") << "cut at " << cut;
            EXPECT_EQ(content.rowCount(), expected.content.rowCount()) << "cut at " << cut;
            EXPECT_EQ(content.notes, expected.content.notes) << "cut at " << cut;
        } catch (const DataFileReadError& error) {
            EXPECT_EQ(error.what(), expected.error) << "cut at " << cut;
        }
    }
}

// The progress goes up to the file's size.
TEST_F(DataFileOnDisk, ProgressReachesTheEnd) {
    SampleStore store(300'000);
    while (!store.isFull()) {
        store.store(830, 148);
        store.advance();
    }
    const fs::path file = m_folder / "run.csv";
    writeDataFile(file.string(), store, TimeOfDay{9, 5, 3, 7}, TimeOfDay{23, 59, 59, 99});
    std::uint64_t last = 0;
    std::uint64_t total = 0;
    readDataFile(file.string(), [&](std::uint64_t done, std::uint64_t size) {
        EXPECT_LE(done, size);
        last = std::max(last, done);
        total = size;
    });
    EXPECT_EQ(total, fs::file_size(file));
    EXPECT_EQ(last, total);
}

} // namespace
} // namespace kiru
