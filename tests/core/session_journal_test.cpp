// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The session journal: the data file's layout written as readings come, what a kill leaves,
// and a failing disk that never reaches the caller.
#include "core/data_file.h"
#include "core/session_journal.h"
#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kiru {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stamps are fixed in hours, minutes, seconds and hundredths, so the expected file bytes are
// the same on every run.
const TimeOfDay programStart{9, 5, 3, 7};
const TimeOfDay sessionEnd{9, 17, 41, 52};

// Binary mode keeps CRLF line ends intact. A missing file yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the sample store that formatDataFile would write for these rows, in the given order, so
// its output can be compared with the journal's bytes.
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
// Every seventh reading, starting with i = 0, is lowered by 500, so negative distances appear. For
// example, i = 0 gives -400, and i = 7 gives 100 + 259 - 500 = -141.
std::int32_t distanceOf(int i) {
    return 100 + (i * 37) % 900 - (i % 7 == 0 ? 500 : 0);
}

class SessionJournalTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, and any leftover folder is
        // removed first. This way tests and parallel runs never see each other's files.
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

// The rows are not in time order and include the largest 32-bit time and a negative distance; the
// journal must write them as appended. The inner scope destroys the journal before the file is
// read.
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
    // An hour-long interval means no timed flush happens during the test.
    SessionJournal journal(1h); // only explicit flushes
    journal.beginSession(path, programStart);
    for (int i = 0; i < 5000; ++i) {
        journal.append(timeOf(i), distanceOf(i));
    }
    ASSERT_TRUE(journal.flush(10s));

    const std::string text = readFile(path);
    // An open session leaves the end-time line with only spaces after its label, followed by the
    // header line. Both journalEndedCleanly and readJournal take that as not ended.
    EXPECT_NE(text.find("\r\nEnd time:           \r\nLP"), std::string::npos);
    EXPECT_FALSE(journalEndedCleanly(path));
    const auto content = readJournal(path);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->end);
    ASSERT_EQ(content->sensorTimes.size(), 5000u);
    EXPECT_EQ(content->sensorTimes[4999], timeOf(4999));
    EXPECT_EQ(content->distances[4999], distanceOf(4999));
}

// Three sessions in a row each get their own file. The third name already holds a user file, which
// stays untouched and is reported through takeError.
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
    const auto error = journal.takeError();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Could not write the session journal " + taken.string() + ": Access denied");
}

TEST_F(SessionJournalTest, ReadingStopsAtATornOrAlteredRow) {
    // The head is the start line, a blank end line and the header line. Rows follow as "n;
    // time;distance", with a space after the first semicolon.
    const std::string head = formatDataFileStampLine("Start time:", programStart) +
                             "End time:           \r\n" + dataFileHeaderLine();
    // Each case gives how many leading rows readJournal keeps. Reading stops at the first row that
    // is cut, lacks its CRLF, skips a number or breaks the layout, and a head with no rows gives
    // zero.
    const struct {
        const char* rows;
        std::size_t kept;
    } cases[] = {
        {"1; 830;148\r\n2; 1160;151\r\n3; 14", 2}, // cut inside a row
        {"1; 830;148\r\n2; 1160;151", 1},          // cut before the line end
        {"1; 830;148\r\n3; 1160;151\r\n", 1},      // a row number skipped
        {"1; 830;148\r\n2;1160;151\r\n", 1},       // not the row layout
        {"", 0},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << head << c.rows;
        const auto content = readJournal(path);
        ASSERT_TRUE(content) << c.rows;
        EXPECT_EQ(content->sensorTimes.size(), c.kept) << c.rows;
    }
    // Rows without the head, or no file at all, give no content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "1; 830;148\r\n";
    EXPECT_FALSE(readJournal(path));
    EXPECT_FALSE(readJournal(folder / "missing.csv"));
}

// A kill leaves exactly the rows of the last flush: the ones appended after it are gone,
// nothing is torn and nothing of the head is missing.
TEST_F(SessionJournalTest, AKillLeavesTheRowsOfTheLastFlush) {
    // The child writes one byte into the pipe after its flush has returned and 500 more rows are
    // appended, then it waits. The parent kills it with SIGKILL, which cannot be caught, so no
    // destructor or later flush can add to the file.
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
    // The answer is checked only after waitpid, so a failed flush in the child never leaves the
    // child running.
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

TEST_F(SessionJournalTest, AFailingDiskIsReportedOnceAndNeverReachesTheCaller) {
    SessionJournal journal(1h);
    {
        // Inside this scope, writes past 8 KiB fail. requestFlush every 1000 readings asks for
        // flushes while appending goes on, so the failure happens during the session.
        test::FullDisk full(8192); // writes past 8 KiB fail
        journal.beginSession(path, programStart);
        for (int i = 0; i < 20000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
            if (i % 1000 == 0) {
                journal.requestFlush();
            }
        }
        // flush still returns true, because the disk error goes to takeError, not to the caller.
        ASSERT_TRUE(journal.flush(10s));
        const auto error = journal.takeError();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("Could not write the session journal " + path.string()),
                  std::string::npos)
            << *error;
        for (int i = 0; i < 1000; ++i) {
            journal.append(timeOf(i), distanceOf(i));
        }
        journal.endSession(sessionEnd);
        ASSERT_TRUE(journal.flush(10s));
        // Once the error has been taken, more rows and the session end add no second report.
        EXPECT_FALSE(journal.takeError());
    }
    // What reached the file before the failure is still readable.
    const auto content = readJournal(path);
    ASSERT_TRUE(content);
    EXPECT_GT(content->sensorTimes.size(), 0u);
    EXPECT_LT(content->sensorTimes.size(), 20000u);

    // With room again, the next session is journaled in full.
    const fs::path next = folder / "next.csv";
    // The FullDisk scope has ended, so the same journal object writes the next session in full.
    journal.beginSession(next, programStart);
    journal.append(830, 148);
    journal.endSession(sessionEnd);
    ASSERT_TRUE(journal.flush(10s));
    EXPECT_FALSE(journal.takeError());
    EXPECT_EQ(readJournal(next)->sensorTimes.size(), 1u);
}

} // namespace
} // namespace kiru
