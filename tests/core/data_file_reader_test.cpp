// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Reading data files back: what the writer produces comes back exactly; anything else is
// refused with the line and the reason, or accepted with a note where nothing is lost.
#include "core/data_file.h"
#include "core/data_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
        GoodCase{"ExtremeValues", head + "1; -2147483648;2147483647\r\n2; 0;-5\r\n",
                 {-2147483647 - 1, 0}, {2147483647, -5}, 0},
        GoodCase{"BareLineFeeds",
                 "Start time:09:05:03:7\nEnd time:09:17:41:52\n"
                 "LP       ;      czas w ms        ;      odleglosc\n1; 830;148\n",
                 {830}, {148}, 0},
        GoodCase{"NoLineEndAfterTheLastRow", head + "1; 830;148\r\n2; 1160;151", {830, 1160},
                 {148, 151}, 1},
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
        BadCase{"OtherHeader", "Start time:1:2:3:4\r\nEnd time:1:2:3:5\r\nLP;time;distance\r\n",
                3, "expected the column header"},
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
                "an empty line among the rows"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_TRUE(std::equal(content.distances.begin(), content.distances.end(),
                           store.distances().begin()));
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

} // namespace
} // namespace kiru
