// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The session journal: the data file's layout written as readings come, what a kill leaves,
// and a failing disk that never reaches the caller.
#include "core/data_file.h"
#include "core/journal/session_journal.h"
#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kiru {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const TimeOfDay programStart{9, 5, 3, 7};
const TimeOfDay sessionEnd{9, 17, 41, 52};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SampleStore storeOf(const std::vector<std::pair<std::int32_t, std::int32_t>>& rows) {
    SampleStore store(static_cast<std::int32_t>(rows.size() + 1));
    for (const auto& [time, distance] : rows) {
        store.store(time, distance);
        store.advance();
    }
    return store;
}

// Reading i of a made-up measurement.
std::int32_t timeOf(int i) {
    return 120 + i * 330;
}
std::int32_t distanceOf(int i) {
    return 100 + (i * 37) % 900 - (i % 7 == 0 ? 500 : 0);
}

class SessionJournalTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("kiru_journal_test_" + std::to_string(getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = folder / "2026-12-17_09-05-03.csv";
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    fs::path path;
};

TEST_F(SessionJournalTest, AnEndedSessionHoldsTheDataFileOfItsReadings) {
    const std::vector<std::pair<std::int32_t, std::int32_t>> rows = {
        {830, 148}, {1160, -151}, {2147483647, 6}, {1490, 149}};
    {
        SessionJournal journal;
        journal.beginSession(path, programStart);
        for (const auto& [time, distance] : rows) {
            journal.append(time, distance);
        }
        journal.endSession(sessionEnd);
        ASSERT_TRUE(journal.flush(10s));
        EXPECT_EQ(journal.flushedRows(), rows.size());
        EXPECT_FALSE(journal.takeError());
    }
    EXPECT_EQ(readFile(path), formatDataFile(storeOf(rows), programStart, sessionEnd));
    EXPECT_TRUE(journalEndedCleanly(path));

    const auto content = readJournal(path);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->end->minutes, 17);
    EXPECT_EQ(content->programStart.hundredths, 7);
    ASSERT_EQ(content->sensorTimes.size(), rows.size());
    EXPECT_EQ(content->distances[1], -151);
}

TEST_F(SessionJournalTest, AnOpenSessionHasABlankEndLineAndEveryFlushedRow) {
    SessionJournal journal(1h); // only explicit flushes
    journal.beginSession(path, programStart);
    for (int i = 0; i < 5000; ++i) {
        journal.append(timeOf(i), distanceOf(i));
    }
    ASSERT_TRUE(journal.flush(10s));

    const std::string text = readFile(path);
    EXPECT_NE(text.find("\r\nEnd time:           \r\nLP"), std::string::npos);
    EXPECT_FALSE(journalEndedCleanly(path));
    const auto content = readJournal(path);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->end);
    ASSERT_EQ(content->sensorTimes.size(), 5000u);
    EXPECT_EQ(content->sensorTimes[4999], timeOf(4999));
    EXPECT_EQ(content->distances[4999], distanceOf(4999));
}

TEST_F(SessionJournalTest, EachSessionGetsItsOwnFileAndABusyNameIsNotOverwritten) {
    const fs::path second = folder / "second.csv";
    const fs::path taken = folder / "taken.csv";
    std::ofstream(taken) << "the user's own file";
    SessionJournal journal;
    journal.beginSession(path, programStart);
    journal.append(500, 10);
    journal.endSession(sessionEnd);
    journal.beginSession(second, programStart);
    journal.append(600, 20);
    journal.append(700, 30);
    journal.endSession(sessionEnd);
    journal.beginSession(taken, programStart);
    journal.append(800, 40);
    journal.endSession(sessionEnd);
    ASSERT_TRUE(journal.flush(10s));

    EXPECT_EQ(readJournal(path)->sensorTimes, std::vector<std::int32_t>{500});
    EXPECT_EQ(readJournal(second)->sensorTimes, (std::vector<std::int32_t>{600, 700}));
    EXPECT_EQ(readFile(taken), "the user's own file");
    // The taken name's session went to the next free name, and says so.
    const fs::path free = folder / "taken_2.csv";
    EXPECT_EQ(journal.createdPath(), free);
    EXPECT_EQ(readJournal(free)->sensorTimes, std::vector<std::int32_t>{800});
    EXPECT_FALSE(journal.takeError());
}

// Two writers (two stations, two recorders) asking for one name in the same second each get
// a file of their own, and each holds its file locked while its session is open.
TEST_F(SessionJournalTest, WritersOfOneNameGetFilesOfTheirOwnAndHoldThemLocked) {
    SessionJournal first(1h);
    SessionJournal second(1h);
    first.beginSession(path, programStart);
    first.append(500, 10);
    ASSERT_TRUE(first.flush(10s));
    second.beginSession(path, programStart);
    second.append(600, 20);
    ASSERT_TRUE(second.flush(10s));

    ASSERT_EQ(first.createdPath(), path);
    ASSERT_NE(second.createdPath(), path);
    EXPECT_TRUE(journalInUse(first.createdPath()));
    EXPECT_TRUE(journalInUse(second.createdPath()));
    EXPECT_EQ(readJournal(path)->sensorTimes, std::vector<std::int32_t>{500});
    EXPECT_EQ(readJournal(second.createdPath())->sensorTimes, std::vector<std::int32_t>{600});

    first.endSession(sessionEnd);
    ASSERT_TRUE(first.flush(10s));
    EXPECT_FALSE(journalInUse(path)) << "closed: free for recovery and pruning";
    EXPECT_TRUE(journalInUse(second.createdPath()));
}

// The journal's disk error names what is wrong, not a save dialog's "Invalid filename".
TEST_F(SessionJournalTest, AFailureNamesItsTrueReason) {
    std::ofstream(folder / "plain") << "a file where a folder should be";
    // Named with the system's separators, also where the path came with "/" (as the
    // toolkit spells every path, "C:/Users/..." on Windows).
    const auto shown = [](fs::path path) { return path.make_preferred().string(); };
    const struct {
        fs::path journal;
        std::string reason;
    } cases[] = {
        {folder / "plain" / "sessions" / "j.csv",
         shown(folder / "plain") + " is a file, not a folder"},
        {folder / "gone" / "sessions" / "j.csv",
         "the folder " + shown(folder / "gone") + " does not exist"},
        {fs::path((folder / "gone" / "sessions" / "j.csv").generic_string()),
         "the folder " + shown(folder / "gone") + " does not exist"},
    };
    for (const auto& c : cases) {
        SessionJournal journal(1h);
        journal.beginSession(c.journal, programStart);
        journal.append(500, 10);
        ASSERT_TRUE(journal.flush(10s));
        const auto error = journal.takeError();
        ASSERT_TRUE(error) << c.journal;
        EXPECT_EQ(*error,
                  "Could not write the session journal " + shown(c.journal) + ": " + c.reason);
        EXPECT_TRUE(journal.createdPath().empty());
    }
}

// Rows carry their numbers: after a damaged row the reader takes up the next row that fits,
// leaves out what it could not read and counts those bytes.
TEST_F(SessionJournalTest, DamagedRowsAreLeftOutAndTheRestIsRead) {
    const std::string head = formatDataFileStampLine("Start time:", programStart) +
                             "End time:           \r\n" + dataFileHeaderLine();
    const struct {
        const char* name;
        std::string rows;
        std::vector<std::int32_t> times;
        std::uint64_t unreadable;
    } cases[] = {
        {"cut inside a row", "1; 830;148\r\n2; 1160;151\r\n3; 14", {830, 1160}, 5},
        {"cut before the line end", "1; 830;148\r\n2; 1160;151", {830}, 11},
        {"garbage in a row", "1; 830;148\r\n2; 11x0;151\r\n3; 1490;149\r\n", {830, 1490}, 13},
        {"not the row layout", "1; 830;148\r\n2;1160;151\r\n3; 1490;149\r\n", {830, 1490}, 12},
        {"zeros over two rows",
         "1; 830;148\r\n" + std::string(20, '\0') + "\r\n4; 1820;150\r\n",
         {830, 1820},
         22},
        {"a number far beyond the damage",
         "1; 830;148\r\n2; 11x0;151\r\n900; 1490;149\r\n3; 1820;150\r\n",
         {830, 1820},
         28},
        {"a number skipped without damage", "1; 830;148\r\n3; 1160;151\r\n", {830}, 13},
        {"a row number that overflows",
         "1; 830;148\r\n99999999999999999999; 1160;151\r\n2; 1490;149\r\n",
         {830, 1490},
         32},
        {"no rows", "", {}, 0},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << head << c.rows;
        const auto content = readJournal(path);
        ASSERT_TRUE(content) << c.name;
        EXPECT_EQ(content->sensorTimes, c.times) << c.name;
        EXPECT_EQ(content->unreadableBytes, c.unreadable) << c.name;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "1; 830;148\r\n";
    EXPECT_FALSE(readJournal(path));
    EXPECT_FALSE(readJournal(folder / "missing.csv"));
}

// Row 10 of 1,000 damaged: the other 999 are saved, numbered 1 to 999, as a data file.
TEST_F(SessionJournalTest, AJournalWithADamagedRowIsSavedWithEveryOtherRow) {
    {
        SessionJournal journal(1h);
        journal.beginSession(path, programStart);
        for (int i = 0; i < 1000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        ASSERT_TRUE(journal.flush(10s));
    }
    std::string text = readFile(path);
    std::string row10;
    appendDataFileRow(row10, 10, timeOf(9), distanceOf(9));
    const std::size_t at = text.find("\r\n" + row10) + 2;
    text[at + 4] = '#';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    const fs::path output = folder / "recovered.csv";
    const JournalSaved saved = saveJournalAsDataFile(path, output.string(), sessionEnd);
    EXPECT_EQ(saved.readings, 999u);
    EXPECT_EQ(saved.unreadableBytes, row10.size());
    std::vector<std::pair<std::int32_t, std::int32_t>> kept;
    for (int i = 0; i < 1000; ++i) {
        if (i != 9) {
            kept.emplace_back(timeOf(i), distanceOf(i));
        }
    }
    EXPECT_EQ(readFile(output), formatDataFile(storeOf(kept), programStart, sessionEnd));
}

// A file that is not a journal is refused from its head alone; a long read reports progress
// and stops when asked to.
TEST_F(SessionJournalTest, AReadIsRefusedFromTheHeadAndCanBeStopped) {
    int calls = 0;
    const JournalProgress count = [&](std::uintmax_t, std::uintmax_t) {
        ++calls;
        return true;
    };
    std::ofstream(path, std::ios::binary) << std::string(3 << 20, 'x');
    EXPECT_FALSE(summarizeJournal(path, count));
    EXPECT_EQ(calls, 0) << "nothing read beyond the head";

    {
        SessionJournal journal(1h);
        fs::remove(path);
        journal.beginSession(path, programStart);
        for (int i = 0; i < 200'000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        ASSERT_TRUE(journal.flush(10s));
    }
    std::uintmax_t lastDone = 0;
    std::uintmax_t total = 0;
    const auto summary = summarizeJournal(path, [&](std::uintmax_t done, std::uintmax_t size) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        total = size;
        return true;
    });
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->readings, 200'000u);
    EXPECT_EQ(summary->firstSensorTimeMs, timeOf(0));
    EXPECT_EQ(summary->lastSensorTimeMs, timeOf(199'999));
    EXPECT_EQ(total, fs::file_size(path));
    EXPECT_EQ(lastDone, total);
    EXPECT_THROW(summarizeJournal(path, [](std::uintmax_t, std::uintmax_t) { return false; }),
                 JournalReadCancelled);
}

// A kill leaves exactly the rows of the last flush: the ones appended after it are gone,
// nothing is torn and nothing of the head is missing.
TEST_F(SessionJournalTest, AKillLeavesTheRowsOfTheLastFlush) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SessionJournal journal(1h);
        journal.beginSession(path, programStart);
        for (int i = 0; i < 1000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        const bool flushed = journal.flush(10s);
        for (int i = 1000; i < 1500; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        const char answer = flushed ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(answer, 'y');

    const auto content = readJournal(path);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->end);
    ASSERT_EQ(content->sensorTimes.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(content->sensorTimes[i], timeOf(i)) << i;
        ASSERT_EQ(content->distances[i], distanceOf(i)) << i;
    }
}

// Whether content holds readings first to first + count of the made-up measurement, in order.
void expectReadings(const JournalContent& content, int first, int count) {
    ASSERT_EQ(content.sensorTimes.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(content.sensorTimes[i], timeOf(first + i)) << i;
        ASSERT_EQ(content.distances[i], distanceOf(first + i)) << i;
    }
    EXPECT_EQ(content.unreadableBytes, 0u);
}

// A disk that fails for a while never reaches the caller and is said once. The rows wait in
// memory; once the disk takes writes again the journal goes on from its last row on the disk,
// in the same file: every row, in order, none twice, also of a session ended meanwhile.
TEST_F(SessionJournalTest, AFailingDiskIsSaidOnceAndTheJournalResumesWithEveryRow) {
    SessionJournal journal(1h);
    const fs::path next = folder / "next.csv";
    {
        test::FullDisk full(8192); // writes past 8 KiB fail
        journal.beginSession(path, programStart);
        for (int i = 0; i < 20000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
            if (i % 1000 == 0) {
                journal.requestFlush();
            }
        }
        ASSERT_TRUE(journal.flush(10s));
        const auto error = journal.takeError();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("Could not write the session journal " + path.string()),
                  std::string::npos)
            << *error;
        SessionJournal::Health health = journal.health();
        EXPECT_TRUE(health.failing);
        EXPECT_EQ(health.failure, *error);
        EXPECT_GT(health.waitingRows, 0u);
        // What reached the file so far is readable on its own (a kill now loses the rest).
        const auto partial = readJournal(path);
        ASSERT_TRUE(partial);
        EXPECT_GT(partial->sensorTimes.size(), 0u);
        EXPECT_LT(partial->sensorTimes.size(), 20000u);

        for (int i = 20000; i < 21000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        journal.endSession(sessionEnd);
        journal.beginSession(next, programStart);
        for (int i = 0; i < 1000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        ASSERT_TRUE(journal.flush(10s));
        EXPECT_FALSE(journal.takeError()) << "said once while it lasts";
        health = journal.health();
        EXPECT_TRUE(health.failing);
        EXPECT_EQ(health.resumptions, 0u);
    }
    // Room again: the next attempt catches up.
    ASSERT_TRUE(journal.flush(10s));
    const SessionJournal::Health health = journal.health();
    EXPECT_FALSE(health.failing);
    EXPECT_EQ(health.waitingRows, 0u);
    EXPECT_EQ(health.resumptions, 1u);
    EXPECT_FALSE(journal.takeError());

    const auto ended = readJournal(path);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(ended->end);
    EXPECT_EQ(ended->end->minutes, sessionEnd.minutes);
    expectReadings(*ended, 0, 21000);
    journal.endSession(sessionEnd);
    ASSERT_TRUE(journal.flush(10s));
    const auto second = readJournal(next);
    ASSERT_TRUE(second);
    expectReadings(*second, 0, 1000);
    EXPECT_EQ(journal.flushedRows(), 22000u);
}

// A program about to end with rows the disk did not take keeps them where it can: in the
// journal where the disk takes it again, else in a complete data file in the fallback folder;
// where neither can be written, it says why.
TEST_F(SessionJournalTest, RowsWaitingAtTheEndAreKeptWhereTheyCanBe) {
    const fs::path fallback = folder / "fallback";
    fs::create_directories(fallback);
    const fs::path missing = folder / "gone" / "sessions" / "2026-12-17_09-05-03.csv";
    {
        // The journal's folder is not there: nothing reaches the disk, all 500 rows wait.
        SessionJournal journal(1h);
        journal.beginSession(missing, programStart);
        for (int i = 0; i < 500; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        ASSERT_TRUE(journal.flush(10s));
        ASSERT_TRUE(journal.health().failing);
        const auto kept = journal.keepWaitingRows(fallback, sessionEnd, 10s);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].path, fallback / missing.filename());
        EXPECT_FALSE(kept[0].inJournal);
        EXPECT_EQ(kept[0].rows, 500u);
        EXPECT_EQ(kept[0].waitingRows, 500u);
        const auto content = readJournal(kept[0].path);
        ASSERT_TRUE(content);
        EXPECT_TRUE(content->end) << "a complete data file";
        expectReadings(*content, 0, 500);
    }
    {
        // Neither the journal's folder nor the fallback is there.
        SessionJournal journal(1h);
        journal.beginSession(missing, programStart);
        journal.append(timeOf(0), distanceOf(0));
        ASSERT_TRUE(journal.flush(10s));
        const auto kept = journal.keepWaitingRows(folder / "nowhere", sessionEnd, 10s);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0].path.empty());
        EXPECT_EQ(kept[0].waitingRows, 1u);
        EXPECT_NE(kept[0].failure.find("does not exist"), std::string::npos) << kept[0].failure;
    }
    {
        // A disk full for a while and room again at the end: the journal itself takes them,
        // after the rows it holds.
        SessionJournal journal(1h);
        std::optional<test::FullDisk> full(std::in_place, 4096);
        journal.beginSession(path, programStart);
        for (int i = 0; i < 1000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        ASSERT_TRUE(journal.flush(10s));
        ASSERT_TRUE(journal.health().failing);
        full.reset();
        const auto kept = journal.keepWaitingRows(fallback, sessionEnd, 10s);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].path, path);
        EXPECT_TRUE(kept[0].inJournal);
        const auto content = readJournal(path);
        ASSERT_TRUE(content);
        EXPECT_FALSE(content->end) << "not saved: offered back at the next start";
        expectReadings(*content, 0, 1000);
    }
}

} // namespace
} // namespace kiru
