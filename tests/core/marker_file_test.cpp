// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "core/marker_file.h"

#include "data_file_test_fixture.h"

#include <gtest/gtest.h>

namespace kiru::test {
namespace {

using MarkerFileTest = DataFileTest;

// markerFileNameFor drops the data file's extension and appends ".markers.csv". A dot inside a
// folder name, as in "/data.d/run", is not taken for an extension, and backslashes count as folder
// separators too, so "C:\data.d\run.txt" loses only ".txt".
TEST(MarkerFile, NameBesideTheDataFile) {
    EXPECT_EQ(markerFileNameFor("run.csv"), "run.markers.csv");
    EXPECT_EQ(markerFileNameFor("/data/run 1.csv"), "/data/run 1.markers.csv");
    EXPECT_EQ(markerFileNameFor("/data.d/run"), "/data.d/run.markers.csv");
    EXPECT_EQ(markerFileNameFor("C:\\data.d\\run.txt"), "C:\\data.d\\run.markers.csv");
}

// The notes cover an empty note, semicolons, quotes, non-ASCII UTF-8, both kinds of line ending
// and a literal backslash. The sensor times include a negative value and the largest 32-bit value.
// All of them must parse back equal.
TEST(MarkerFile, AnyNoteRoundTrips) {
    const std::vector<Marker> markers = {
        {1, -5, ""},
        {12, 4711, "pump on; valve \"B\" open"},
        {13, 4800, "Größe 温度 → 5 µm"},
        {40, 2147483647, "two\nlines\r\nand a \\ backslash \\n"},
    };
    const std::string bytes = formatMarkerFile(markers);
    // The header and its CRLF are 29 bytes, so searching for CRLF from offset 30 skips the
    // header's line end and finds the end of the first marker row. An empty note is still written
    // as two quotes.
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n", 30) + 2),
              "reading;sensor time ms;note\r\n1;-5;\"\"\r\n");
    // Quotes inside a note are doubled, and the note's semicolon stays inside the quoted field.
    EXPECT_NE(bytes.find("12;4711;\"pump on; valve \"\"B\"\" open\"\r\n"), std::string::npos);
    // The last note holds two raw line feeds. A total of five means only the header and the four
    // rows end in one, so line breaks inside notes are written escaped.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5); // one line per marker
    const MarkerFileContent content = parseMarkerFile(bytes);
    EXPECT_FALSE(content.isDamaged()) << content.damage;
    EXPECT_EQ(content.markers, markers);
}

TEST(MarkerFile, DamagedLineIsNamed) {
    struct Case {
        std::string body;
        std::size_t line;
    } const cases[] = {
        {"1;2;\"a\"\r\nx;2;\"b\"\r\n", 3},  // reading not a number
        {"0;2;\"a\"\r\n", 2},               // no reading 0
        {"1;2.5;\"a\"\r\n", 2},             // sensor time not whole
        {"1;2;a\r\n", 2},                   // note not quoted
        {"1;2;\"a\"b\"\r\n", 2},            // quote not doubled
        {"1;2;\"a\\x\"\r\n", 2},            // unknown escape
        {"1;2;\"\xC3\x28\"\r\n", 2},        // not UTF-8
        {"1;2\r\n", 2},                     // a field missing
        {"1;2;\"a\"\r\n\r\n5;6;\"open", 4}, // cut off in its last line
    };
    for (const Case& c : cases) {
        const MarkerFileContent content =
            parseMarkerFile("reading;sensor time ms;note\r\n" + c.body);
        EXPECT_EQ(content.damagedLine, c.line) << c.body;
        EXPECT_FALSE(content.damage.empty()) << c.body;
    }
    const MarkerFileContent noHeader = parseMarkerFile("1;2;\"a\"\r\n");
    EXPECT_EQ(noHeader.damagedLine, 1u);
    EXPECT_EQ(markerFileDamageText("/d/run.markers.csv", noHeader),
              "run.markers.csv, line 1: the header line is missing");
}

// A leading UTF-8 byte order mark and bare LF line ends are accepted as well as CRLF.
TEST(MarkerFile, LineFeedsAloneAndAByteOrderMarkAreRead) {
    const MarkerFileContent content =
        parseMarkerFile("\xEF\xBB\xBFreading;sensor time ms;note\n3;30;\"x\"\n");
    EXPECT_FALSE(content.isDamaged()) << content.damage;
    ASSERT_EQ(content.markers.size(), 1u);
    EXPECT_EQ(content.markers[0], (Marker{3, 30, "x"}));
}

TEST_F(MarkerFileTest, WrittenReadBackMissingAndRemoved) {
    const std::string path = (folder / "run.markers.csv").string();
    // A file that does not exist gives an empty result, not a damaged one.
    EXPECT_FALSE(readMarkerFile(path).has_value());

    const std::vector<Marker> markers = {{2, 20, "first"}, {9, 90, "Ölstand"}};
    writeMarkerFile(path, markers);
    auto content = readMarkerFile(path);
    ASSERT_TRUE(content.has_value());
    EXPECT_FALSE(content->isDamaged());
    EXPECT_EQ(content->markers, markers);

    // A new list replaces the old file whole, and no temporary file is left.
    writeMarkerFile(path, {{5, 50, "only"}});
    EXPECT_EQ(readMarkerFile(path)->markers, (std::vector<Marker>{{5, 50, "only"}}));
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"run.markers.csv"}));

    // No markers, no file.
    writeMarkerFile(path, {});
    EXPECT_FALSE(fs::exists(folder / "run.markers.csv"));
}

// Writing the marker file next to a data file must not change the data file's bytes or add any
// other file.
TEST_F(MarkerFileTest, TheDataFileIsLeftAsItWas) {
    SampleStore store;
    fill(store, {{10, 100}, {20, 200}});
    const std::string dataPath = (folder / "run.csv").string();
    writeDataFile(dataPath, store, {1, 2, 3, 4}, {1, 2, 5, 6});
    const std::string before = readFile(dataPath);
    writeMarkerFile(markerFileNameFor(dataPath), {{1, 10, "start"}});
    EXPECT_EQ(readFile(dataPath), before);
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"run.csv", "run.markers.csv"}));
}

// A folder at the marker path gives a damaged result instead of none, and writing to it throws
// DataFileError.
TEST_F(MarkerFileTest, AFolderInItsPlaceIsReportedNotRead) {
    fs::create_directories(folder / "run.markers.csv");
    const auto content = readMarkerFile((folder / "run.markers.csv").string());
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->isDamaged());
    EXPECT_THROW(writeMarkerFile((folder / "run.markers.csv").string(), {{1, 1, "a"}}),
                 DataFileError);
}

// Putting 9 and then 2 keeps [2, 9]. Putting reading 9 again replaces its note in place and
// returns its index, 1. move(1, 1, 10) turns that marker into reading 1 at time 10, which sorts it
// to index 0, so find(2) then gives 1.
TEST(MarkerList, KeptInReadingOrderOneMarkerPerReading) {
    MarkerList list;
    list.put({9, 90, "late"});
    list.put({2, 20, "early"});
    EXPECT_EQ(list.put({9, 90, "late, again"}), 1u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.markers()[1].note, "late, again");
    EXPECT_EQ(list.move(1, 1, 10), 0u);
    EXPECT_EQ(list.markers()[0], (Marker{1, 10, "late, again"}));
    EXPECT_EQ(list.find(2), 1u);
    list.remove(0);
    EXPECT_EQ(list.markers(), (std::vector<Marker>{{2, 20, "early"}}));
}

} // namespace
} // namespace kiru::test
