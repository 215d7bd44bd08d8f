// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Recovery without a window: the unsaved journals found, saved and discarded as the
// start-up question and "Unsaved measurements…" do it.

#include "core/data_file_reader.h"
#include "core/file_system.h"
#include "core/marker_file.h"
#include "core/utf8_path.h"
#include "measurement/unsaved_sessions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace kiru {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class UnsavedSessions : public ::testing::Test {
protected:
    fs::path path(const char* name) const { return utf8Path(folder.filePath(name).toStdString()); }

    // A journal as a kill leaves it (readings on the disk, the session not ended), or as a
    // saved session leaves it (ended).
    fs::path journal(const char* name, int readings, bool ended = false) {
        SessionJournal writer(1h);
        writer.beginSession(path(name), TimeOfDay{7, 45, 12, 3});
        for (int i = 0; i < readings; ++i) {
            writer.append(200 + 330 * i, 150 + i);
        }
        if (ended) {
            writer.endSession(TimeOfDay{8, 0, 0, 0});
        }
        EXPECT_TRUE(writer.flush(10s));
        return path(name);
    }

    QTemporaryDir folder;
};

TEST_F(UnsavedSessions, OnlyCutOffJournalsOfOursThatNoStationHoldsAreFoundNewestFirst) {
    journal("2026-12-17_07-45-12.csv", 3);
    journal("2026-12-18_09-00-00.csv", 2);
    journal("2026-12-18_10-00-00.csv", 4, true);                  // saved
    const fs::path empty = journal("2026-12-18_11-00-00.csv", 0); // cut before its first row
    journal("renamed by hand.csv", 1);
    QFile other(folder.filePath("notes.csv"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a journal\r\n");
    other.close();
    SessionJournal running(1h); // another station's, still being written
    running.beginSession(path("2026-12-18_12-00-00.csv"), TimeOfDay{12, 0, 0, 0});
    running.append(1, 2);
    ASSERT_TRUE(running.flush(10s));

    const std::vector<UnsavedSession> found = listUnsavedSessions(folder.path());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].journal.filename(), "renamed by hand.csv");
    EXPECT_EQ(found[1].journal.filename(), "2026-12-18_09-00-00.csv");
    EXPECT_EQ(found[1].summary.readings, 2u);
    EXPECT_EQ(found[1].started, QDateTime(QDate(2026, 12, 18), QTime(9, 0, 0)));
    EXPECT_EQ(found[2].summary.readings, 3u);
    EXPECT_TRUE(found[0].started.isValid()) << "a name without its start: the file's time";
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_TRUE(QFile::exists(folder.filePath("notes.csv")));

    // A runner stopped by the user ends the search.
    EXPECT_TRUE(listUnsavedSessions(folder.path(), [](const QString&, const JournalWork&) {
                    return false;
                }).empty());
}

TEST_F(UnsavedSessions, SaveWritesTheReadingsAndTheirMarkersAndEndsTheJournal) {
    const fs::path cut = journal("2026-12-17_07-45-12.csv", 3);
    writeMarkerFile(utf8Name(journalMarkerFileFor(cut)), {{2, 530, "peak"}});
    const std::vector<UnsavedSession> found = listUnsavedSessions(folder.path());
    ASSERT_EQ(found.size(), 1u);

    const std::string output = folder.filePath("saved.csv").toStdString();
    bool savedSaid = false;
    const SessionSave save =
        saveSessionAsDataFile(found[0], output, runJournalWork, [&] { savedSaid = true; });
    EXPECT_EQ(save.outcome, SessionSave::Outcome::Saved);
    EXPECT_TRUE(save.markerProblem.isEmpty()) << save.markerProblem.toStdString();
    EXPECT_TRUE(savedSaid);
    const DataFileContent content = readDataFile(output);
    EXPECT_EQ(content.sensorTimes, (std::vector<std::int32_t>{200, 530, 860}));
    EXPECT_TRUE(journalEndedCleanly(cut));
    const auto markers = readMarkerFile(markerFileNameFor(output));
    ASSERT_TRUE(markers);
    EXPECT_EQ(markers->markers, (std::vector<Marker>{{2, 530, "peak"}}));
    EXPECT_TRUE(listUnsavedSessions(folder.path()).empty());

    EXPECT_THROW(saveSessionAsDataFile(found[0], folder.filePath("missing/x.csv").toStdString()),
                 DataFileError);
}

TEST_F(UnsavedSessions, ASessionInUseIsNeitherSavedNorRemoved) {
    const fs::path cut = journal("2026-12-17_07-45-12.csv", 3);
    const std::vector<UnsavedSession> found = listUnsavedSessions(folder.path());
    ASSERT_EQ(found.size(), 1u);
    {
        file_system::FileLock other;
        ASSERT_EQ(other.tryLock(cut), 0);
        EXPECT_EQ(saveSessionAsDataFile(found[0], folder.filePath("x.csv").toStdString()).outcome,
                  SessionSave::Outcome::Busy);
        EXPECT_FALSE(removeUnsavedSession(found[0]));
        EXPECT_TRUE(fs::exists(cut));
    }
    writeMarkerFile(utf8Name(journalMarkerFileFor(cut)), {{1, 200, "start"}});
    EXPECT_TRUE(removeUnsavedSession(found[0]));
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_FALSE(fs::exists(journalMarkerFileFor(cut)));
}

} // namespace
} // namespace kiru
