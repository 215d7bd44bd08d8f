// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The bytes of the data file, and failures that leave old files intact: what holds on every
// system.
#include "data_file_test_fixture.h"

#include "core/data_file_reader.h"
#include "core/journal/session_journal.h"
#include "core/utf8_path.h"

#include <cerrno>
#include <chrono>
#include <vector>

namespace kiru {
namespace {

using namespace test;

TEST_F(DataFileTest, EmptyStoreGivesThreeLines) {
    const fs::path path = folder / "kiru_data.csv";
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path), "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header);
    EXPECT_EQ(header.size(), 49u + 2u);
}

TEST_F(DataFileTest, StampHundredthsAreUnpadded) {
    const fs::path path = folder / "stamps.csv";
    writeDataFile(path.string(), store, TimeOfDay{0, 0, 0, 0}, TimeOfDay{0, 0, 0, 5});
    EXPECT_EQ(readFile(path), "Start time:00:00:00:0\r\nEnd time:00:00:00:5\r\n" + header);
    writeDataFile(path.string(), store, TimeOfDay{10, 59, 9, 50}, TimeOfDay{1, 2, 3, 10});
    EXPECT_EQ(readFile(path), "Start time:10:59:09:50\r\nEnd time:01:02:03:10\r\n" + header);
    // Out-of-range values as they stand; the hundredths from their low 8 bits.
    writeDataFile(path.string(), store, TimeOfDay{100, 7, 65535, 300}, TimeOfDay{});
    EXPECT_EQ(readFile(path), "Start time:100:07:65535:44\r\nEnd time:00:00:00:0\r\n" + header);
}

TEST_F(DataFileTest, RowsIncludingNegativeValues) {
    fill(store, {{830, 148}, {-830, -148}, {2147483647, -2147483647 - 1}, {0, 0}});
    const fs::path path = folder / "rows.csv";
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path), "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header +
                                  "1; 830;148\r\n"
                                  "2; -830;-148\r\n"
                                  "3; 2147483647;-2147483648\r\n"
                                  "4; 0;0\r\n");
}

TEST_F(DataFileTest, OnlyReadingsSinceTheReset) {
    fill(store, {{1000, 10}, {2000, 20}, {3000, 30}});
    store.reset();
    fill(store, {{4000, 40}});
    const fs::path path = folder / "reset.csv";
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 4000;40\r\n");
}

TEST_F(DataFileTest, ManyRowsAcrossBlocks) {
    SampleStore big(120'000);
    std::string expected = "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header;
    for (std::int32_t i = 1; i <= big.capacity(); ++i) {
        const std::int32_t time = i * 997 - 50'000'000;
        const std::int32_t distance = (i * 7919) % 20000 - 1000;
        ASSERT_TRUE(big.store(time, distance));
        big.advance();
        expected += std::to_string(i) + "; " + std::to_string(time) + ";" +
                    std::to_string(distance) + "\r\n";
    }
    const fs::path path = folder / "many.csv";
    writeDataFile(path.string(), big, start, end);
    EXPECT_EQ(readFile(path), expected);
}

// Every digit count and sign, powers of ten and their neighbours, and a spread of values
// across the whole 32-bit range, against std::to_string.
TEST(DataFileFormat, NumbersAcrossTheRange) {
    std::vector<std::int32_t> values{0, 1, -1, 9, -9, 2147483647, -2147483647 - 1};
    for (std::int64_t power = 10; power <= 1'000'000'000; power *= 10) {
        for (std::int64_t v : {power - 1, power, power + 1}) {
            values.push_back(static_cast<std::int32_t>(v));
            values.push_back(static_cast<std::int32_t>(-v));
        }
    }
    std::uint32_t random = 7;
    while (values.size() < 300'000) {
        random = random * 1664525u + 1013904223u;
        values.push_back(static_cast<std::int32_t>(random >> (random % 31)));
        values.push_back(static_cast<std::int32_t>(random));
    }
    SampleStore store(static_cast<std::int32_t>(values.size()));
    std::string expected = "Start time:00:00:00:0\r\nEnd time:00:00:00:0\r\n" + header;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t time = values[i];
        const std::int32_t distance = values[values.size() - 1 - i];
        ASSERT_TRUE(store.store(time, distance));
        store.advance();
        expected += std::to_string(i + 1) + "; " + std::to_string(time) + ";" +
                    std::to_string(distance) + "\r\n";
    }
    EXPECT_TRUE(formatDataFile(store, {}, {}) == expected);
}

TEST_F(DataFileTest, OverwritingALongerFileLeavesOnlyTheNewContent) {
    const fs::path path = folder / "old.csv";
    writeFile(path, std::string(100'000, 'x'));
    fill(store, {{830, 148}});
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"old.csv"}));
}

TEST_F(DataFileTest, MissingFolderIsInvalidFilename) {
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    EXPECT_EQ(saveError(folder / "missing" / "data.csv"), "Invalid filename");
    EXPECT_EQ(saveError(path / "data.csv"), "Invalid filename"); // a file as a folder
    EXPECT_EQ(saveError(folder / std::string(300, 'n')), "Invalid filename");
    EXPECT_EQ(saveError(""), "Invalid filename");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

TEST_F(DataFileTest, FolderAsTargetIsAccessDenied) {
    const fs::path target = folder / "data.csv";
    fs::create_directory(target);
    writeFile(target / "inside.txt", "old content");
    EXPECT_EQ(saveError(target), "Access denied");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(readFile(target / "inside.txt"), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
    EXPECT_EQ(listFolder(target), (std::set<std::string>{"inside.txt"}));
}

// A name in UTF-8 is saved under exactly that name.
TEST_F(DataFileTest, NonAsciiNameIsKept) {
    const std::u8string name = u8"Z\u00fcrich-\u6e2c\u5b9a.csv";
    const std::u8string path = (folder / fs::path(name)).u8string();
    writeDataFile(std::string(path.begin(), path.end()), store, start, end);
    // Compared as bytes (this GoogleTest cannot print UTF-8 strings).
    const auto bytes = [](const std::u8string& text) {
        return std::string(text.begin(), text.end());
    };
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(bytes(entry.path().filename().u8string()));
    }
    EXPECT_EQ(names, std::set<std::string>{bytes(name)});
}

// Names given as UTF-8 text, as the windows and kiru-record pass them, round-trip through every
// way a file reaches the core: the save, the reader, the session journal and its listing.
TEST_F(DataFileTest, Utf8NamesRoundTripThroughSaveReaderAndJournal) {
    const std::string dataName = "Messung_Gr\xc3\xb6\xc3\x9f"
                                 "e_\xe6\xb8\xa9\xe5\xba\xa6.csv";
    const std::string journalName = "Journal_\xc3\xa9t\xc3\xa9_\xe6\xb8\xac\xe5\xae\x9a.csv";
    const std::string folderText = utf8Name(folder);
    EXPECT_EQ(utf8Path(folderText), folder);

    fill(store, {{120, 7}, {250, 9}});
    writeDataFile(folderText + "/" + dataName, store, start, end);
    EXPECT_EQ(readDataFile(folderText + "/" + dataName).rowCount(), 2u);

    {
        SessionJournal journal;
        journal.beginSession(utf8Path(folderText + "/" + journalName), start);
        journal.append(330, 11);
        journal.endSession(end);
    }
    std::set<std::string> names;
    for (const fs::path& path : listJournals(folder)) {
        names.insert(utf8Name(path.filename()));
    }
    EXPECT_EQ(names, (std::set<std::string>{dataName, journalName}));
    const auto content = readJournal(utf8Path(folderText + "/" + journalName));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->distances, std::vector<std::int32_t>{11});
}

// Temporary files left by a save that never finished: only this user's, only those older
// than the process, only names a save makes.
TEST_F(DataFileTest, LeftoverTemporaryFilesAreRemovedByTheNextSave) {
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Leftover {
        const char* name;
        bool old;
        bool removed;
    };
    const Leftover leftovers[] = {
        {".kiru-0123456789abcdef.tmp", true, true},
        {".kiru-fedcba9876543210.tmp", false, false}, // a save running right now
        {".kiru-notes.tmp", true, false},
        {"kiru-0123456789abcdef.tmp", true, false},
        {".kiru-00000000DEADBEEF.tmp", true, false}, // on Windows, names ignore case
    };
    for (const Leftover& leftover : leftovers) {
        writeFile(folder / leftover.name, "half a file");
        if (leftover.old) {
            fs::last_write_time(folder / leftover.name, longAgo);
        }
    }
    writeDataFile((folder / "data.csv").string(), store, start, end);
    for (const Leftover& leftover : leftovers) {
        EXPECT_EQ(fs::exists(folder / leftover.name), !leftover.removed) << leftover.name;
    }
    EXPECT_TRUE(fs::exists(folder / "data.csv"));
}

TEST(DataFileErrorType, CarriesCodeAndMessage) {
    const DataFileError error("Disk Full", ENOSPC);
    EXPECT_STREQ(error.what(), "Disk Full");
    EXPECT_EQ(error.systemCode(), ENOSPC);
}

} // namespace
} // namespace kiru

namespace kiru {
namespace {

using namespace test;

// A writer that keeps one file as its own over several saves (kiru-record's output) replaces
// only that file: another file put at the name since, or a file created there while the
// first save wrote, is refused and left as it is, unless others may be replaced.
TEST_F(DataFileTest, ASaveUnderAClaimReplacesOnlyItsOwnFile) {
    fill(store, {{830, 148}, {1160, 151}});
    const fs::path path = folder / "out.csv";
    const fs::path other = folder / "other.csv";
    const struct {
        const char* name;
        bool plantOther; // another file at the name before the next save
        bool replaceOthers;
        bool replaced;
    } cases[] = {
        {"own file", false, false, true},
        {"another file", true, false, false},
        {"another file, others may be replaced", true, true, true},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        SaveClaim claim;
        claim.replaceOthers = c.replaceOthers;
        claim.own = writeDataFile(path.string(), store, start, end, claim);
        ASSERT_TRUE(claim.own.known()) << c.name;
        if (c.plantOther) {
            writeFile(other, "someone else's");
            fs::rename(other, path);
        }
        const std::string before = readFile(path);
        bool refused = false;
        try {
            claim.own = writeDataFile(path.string(), store, start, end, claim);
        } catch (const DataFileError& error) {
            refused = true;
            EXPECT_EQ(std::string(error.what()),
                      "another file has taken its name since the last save; it is left as it is");
        }
        EXPECT_EQ(refused, !c.replaced) << c.name;
        EXPECT_EQ(readFile(path) == before, !c.replaced || !c.plantOther) << c.name;
    }

    // Nothing there at the start, a file there by the first save: not replaced either.
    fs::remove(path);
    writeFile(path, "created meanwhile");
    SaveClaim first;
    first.replaceOthers = false;
    EXPECT_THROW(writeDataFile(path.string(), store, start, end, first), DataFileError);
    EXPECT_EQ(readFile(path), "created meanwhile");
}

// A finished file in the data file's layout becomes the data file by a rename: no second copy,
// and an existing file of the writer's own is replaced.
TEST_F(DataFileTest, AFinishedFileIsRenamedIntoPlace) {
    fill(store, {{830, 148}});
    const fs::path finished = folder / "journal.csv";
    const fs::path path = folder / "out.csv";
    const std::string content = formatDataFile(store, start, end);
    writeFile(finished, content);
    SaveClaim claim;
    claim.replaceOthers = false;
    claim.own = writeDataFile(path.string(), store, start, start, claim); // a checkpoint
    const auto renamed = renameIntoDataFile(finished.string(), path.string(), claim);
    ASSERT_TRUE(renamed);
    EXPECT_FALSE(fs::exists(finished));
    EXPECT_EQ(readFile(path), content);
    EXPECT_NE(*renamed, claim.own) << "the journal's own file, not a copy in the old one";

    // Someone else's file at the name: refused, both left as they are.
    writeFile(finished, content);
    writeFile(folder / "other.csv", "someone else's");
    fs::rename(folder / "other.csv", path);
    claim.own = *renamed;
    EXPECT_THROW(renameIntoDataFile(finished.string(), path.string(), claim), DataFileError);
    EXPECT_EQ(readFile(path), "someone else's");
    EXPECT_EQ(readFile(finished), content);
}

} // namespace
} // namespace kiru
