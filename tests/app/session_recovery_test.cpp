// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// At start-up, a measurement that was cut off is offered back: Save… writes what a manual
// save would have, Later keeps it, Discard removes it; old clean sessions are pruned.
#include "app/session_recovery.h"
#include "app/sibling_program.h"
#include "app/unsaved_sessions_dialog.h"
#include "core/data_file.h"
#include "core/marker_file.h"
#include "core/journal/session_journal.h"
#include "core/utf8_path.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/window_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace kiru {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const TimeOfDay programStart{7, 45, 12, 3};

fs::path local(const QString& path) {
    return utf8Path(path.toStdString());
}

QByteArrayList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().split('\n');
}

class SessionRecoveryTest : public ::testing::Test {
protected:
    // A journal as a kill leaves it: flushed rows, the session not ended. The store holds
    // the same readings, as the station's did.
    QString cutOffJournal(const QString& name, int readings) {
        const QString path = QDir(folder.path()).filePath(name);
        SessionJournal journal(1h);
        journal.beginSession(local(path), programStart);
        for (int i = 0; i < readings; ++i) {
            const std::int32_t time = 200 + 330 * i;
            const std::int32_t distance = 150 + (i * 7) % 40;
            journal.append(time, distance);
            store.store(time, distance);
            store.advance();
        }
        EXPECT_TRUE(journal.flush(10s));
        return path; // the destructor leaves the session open
    }

    std::vector<QString> asked;
    RecoveryQuestion answer(RecoveryChoice choice) {
        return [this, choice](QWidget*, const QString& text) {
            asked.push_back(text);
            return choice;
        };
    }
    std::vector<QString> confirmations;
    DiscardConfirmation confirm(bool yes) {
        return [this, yes](QWidget*, const QString& text) {
            confirmations.push_back(text);
            return yes;
        };
    }

    QTemporaryDir folder;
    QTemporaryDir saved;
    SampleStore store{1000};
};

TEST_F(SessionRecoveryTest, SaveWritesTheRowsAManualSaveWouldHave) {
    const QString journal = cutOffJournal(QStringLiteral("2026-12-17_07-45-12.csv"), 250);
    const QString manual = saved.filePath(QStringLiteral("manual.csv"));
    writeDataFile(manual.toStdString(), store, programStart, currentTimeOfDay());

    const QString recovered = saved.filePath(QStringLiteral("recovered.csv"));
    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Save),
        [&](QWidget*) { return std::optional<QString>(recovered); }, confirm(false));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("The last measurement (250 readings, started ")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral(") was not saved. Save it now?")));
    const QByteArrayList manualLines = linesOf(manual);
    const QByteArrayList recoveredLines = linesOf(recovered);
    ASSERT_EQ(recoveredLines.size(), 3 + 250 + 1);
    EXPECT_EQ(recoveredLines[0], manualLines[0]) << "the program's start";
    EXPECT_EQ(recoveredLines.mid(2), manualLines.mid(2)) << "header and rows";

    // Saved: the journal is a clean session now, not offered again.
    EXPECT_TRUE(journalEndedCleanly(local(journal)));
    asked.clear();
    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Save),
        [](QWidget*) { return std::optional<QString>(); }, confirm(false));
    EXPECT_TRUE(asked.empty());
}

// The markers kept beside the journal come back beside the recovered data file; discarding
// a measurement removes them with it.
TEST_F(SessionRecoveryTest, TheMarkersComeBackWithTheReadings) {
    const QString journal = cutOffJournal(QStringLiteral("2026-12-17_07-45-12.csv"), 20);
    const std::vector<Marker> markers = {{4, 1190, "Ventil \"B\" auf; 温度"}, {20, 6470, "end"}};
    writeMarkerFile(utf8Name(journalMarkerFileFor(local(journal))), markers);
    // An earlier recording's markers at the name chosen are replaced.
    const QString recovered = saved.filePath(QStringLiteral("recovered.csv"));
    writeMarkerFile(markerFileNameFor(recovered.toStdString()), {{1, 1, "old"}});

    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Save),
        [&](QWidget*) { return std::optional<QString>(recovered); }, confirm(false));
    const auto beside = readMarkerFile(markerFileNameFor(recovered.toStdString()));
    ASSERT_TRUE(beside.has_value());
    EXPECT_FALSE(beside->isDamaged());
    EXPECT_EQ(beside->markers, markers);

    const QString other = cutOffJournal(QStringLiteral("2026-12-17_09-00-00.csv"), 5);
    writeMarkerFile(utf8Name(journalMarkerFileFor(local(other))), {{1, 200, "x"}});
    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Discard),
        [](QWidget*) { return std::optional<QString>(); }, confirm(true));
    EXPECT_FALSE(fs::exists(local(other)));
    EXPECT_FALSE(fs::exists(journalMarkerFileFor(local(other))));
}

TEST_F(SessionRecoveryTest, LaterKeepsItAndACancelledSaveToo) {
    const QString journal = cutOffJournal(QStringLiteral("2026-12-17_07-45-12.csv"), 3);
    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Later),
        [](QWidget*) { return std::optional<QString>(); }, confirm(false));
    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Save),
        [](QWidget*) { return std::optional<QString>(); }, confirm(false));
    EXPECT_EQ(asked.size(), 2u) << "offered again at the next start";
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_FALSE(journalEndedCleanly(local(journal)));
}

// Discard asks once more, naming what is lost; only a confirmed discard removes it.
TEST_F(SessionRecoveryTest, DiscardRemovesItOnlyOnceConfirmed) {
    for (const bool confirmed : {false, true}) {
        const QString journal = cutOffJournal(QStringLiteral("2026-12-17_07-45-12.csv"), 3);
        confirmations.clear();
        offerUnsavedSessions(
            folder.path(), nullptr, answer(RecoveryChoice::Discard),
            [](QWidget*) { return std::optional<QString>(); }, confirm(confirmed));
        ASSERT_EQ(confirmations.size(), 1u);
        EXPECT_TRUE(confirmations[0].startsWith(
            QStringLiteral("Discard the 3 readings of the measurement started ")))
            << confirmations[0].toStdString();
        EXPECT_EQ(QFileInfo::exists(journal), !confirmed);
        QFile::remove(journal);
    }
}

// A journal that another station is writing right now is neither offered nor removed.
TEST_F(SessionRecoveryTest, ARunningStationsJournalIsLeftAlone) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("2026-12-17_07-45-12.csv"));
    SessionJournal live(1h);
    live.beginSession(local(path), programStart);
    live.append(500, 20);
    ASSERT_TRUE(live.flush(10s));
    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Discard),
        [](QWidget*) { return std::optional<QString>(); }, confirm(true));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(findUnsavedSessions(folder.path(), nullptr).empty());
}

TEST_F(SessionRecoveryTest, EveryCutOffMeasurementIsOfferedNewestFirstAndOnlyThose) {
    cutOffJournal(QStringLiteral("2026-12-16_10-00-00.csv"), 2);
    cutOffJournal(QStringLiteral("2026-12-17_07-45-12.csv"), 5);
    cutOffJournal(QStringLiteral("2026-12-17_08-00-00.csv"), 0); // killed before a flush
    {
        SessionJournal clean;
        clean.beginSession(
            local(QDir(folder.path()).filePath(QStringLiteral("2026-12-17_09-00-00.csv"))),
            programStart);
        clean.append(500, 20);
        clean.endSession(programStart);
    }
    QFile notOurs(QDir(folder.path()).filePath(QStringLiteral("notes.csv")));
    ASSERT_TRUE(notOurs.open(QIODevice::WriteOnly));
    notOurs.write("the user's own notes\n");
    notOurs.close();

    offerUnsavedSessions(
        folder.path(), nullptr, answer(RecoveryChoice::Later),
        [](QWidget*) { return std::optional<QString>(); }, confirm(false));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Measurement 1 of 2 (5 readings, started ")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("Measurement 2 of 2 (2 readings, started ")))
        << asked[1].toStdString();
    EXPECT_FALSE(
        QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("2026-12-17_08-00-00.csv"))))
        << "nothing in it to save";
    EXPECT_TRUE(notOurs.exists());
}

// "Unsaved measurements…": every unsaved measurement with its start, readings, duration and
// size; Save…, Open in kiru-view and Discard act on the chosen one.
TEST_F(SessionRecoveryTest, TheListSavesOpensAndDiscards) {
    cutOffJournal(QStringLiteral("2026-12-16_10-00-00.csv"), 2);
    const QString middle = cutOffJournal(QStringLiteral("2026-12-17_07-45-12.csv"), 10);
    const QString newest = cutOffJournal(QStringLiteral("2026-12-17_08-00-00.csv"), 4);
    QStringList viewed;
    bool discard = false;
    const QString target = saved.filePath(QStringLiteral("from-list.csv"));
    UnsavedSessionsDialog dialog(
        folder.path(), [&](QWidget*) { return std::optional<QString>(target); },
        [&](QWidget*, const QString&) { return discard; },
        [&](const QString& journal) {
            viewed << journal;
            return QString();
        });
    dialog.reload();
    auto* table = test::child<QTableWidget>(dialog, "sessionTable");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("4"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("10"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("0:00:02")) << "330 ms apart";
    EXPECT_FALSE(table->item(1, 3)->text().isEmpty());

    table->selectRow(0);
    test::child<QPushButton>(dialog, "openButton")->click();
    EXPECT_EQ(viewed, QStringList{newest});

    test::child<QPushButton>(dialog, "discardButton")->click();
    EXPECT_EQ(table->rowCount(), 3) << "not confirmed";
    discard = true;
    test::child<QPushButton>(dialog, "discardButton")->click();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(newest));

    table->selectRow(0);
    test::child<QPushButton>(dialog, "saveButton")->click();
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(linesOf(target).size(), 3 + 10 + 1);
    EXPECT_TRUE(journalEndedCleanly(local(middle)));
}

// A program that cannot be started is named with where it belongs; the journal's path stands
// on a line of its own, whole: a box as narrow as the screen allows breaks the text around
// it, never the path (a plain text broke it after the drive's "C:").
TEST_F(SessionRecoveryTest, AViewerThatCannotStartIsNamedAndTheJournalPathIsNotBroken) {
    const QString journal = cutOffJournal(
        QStringLiteral("2026-12-17_07-45-12_a_rather_long_journal_name_for_a_narrow_box.csv"), 3);
    const QString reason =
        QStringLiteral("C:\\Program Files\\KIRU station\\kiru-view.exe is missing");
    UnsavedSessionsDialog dialog(
        folder.path(), [](QWidget*) { return std::optional<QString>(); },
        [](QWidget*, const QString&) { return false; }, [&](const QString&) { return reason; });
    dialog.reload();
    ASSERT_EQ(test::child<QTableWidget>(dialog, "sessionTable")->rowCount(), 1);

    QString shown;
    QStringList brokenLines;
    auto answered = test::answerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        auto* label = box ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
        if (label == nullptr) {
            return false;
        }
        // The label's text laid out as the label lays it out, at the label's width.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            document.setHtml(label->text());
        } else {
            document.setPlainText(label->text());
        }
        document.setTextWidth(label->contentsRect().width());
        document.size(); // lays the whole text out
        shown = document.toPlainText();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.text().contains(QStringLiteral("\\")) ||
                block.text().contains(QDir::toNativeSeparators(folder.path()))) {
                const QTextLayout& layout = *block.layout();
                if (layout.lineCount() != 1 ||
                    layout.lineAt(0).naturalTextWidth() > document.textWidth()) {
                    brokenLines << QStringLiteral("%1 (%2 lines, %3 px wide in %4)")
                                       .arg(block.text())
                                       .arg(layout.lineCount())
                                       .arg(layout.boundingRect().width())
                                       .arg(document.textWidth());
                }
            }
        }
        box->accept();
        return true;
    });
    test::child<QPushButton>(dialog, "openButton")->click();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(shown, QStringLiteral("kiru-view could not be started:\n%1.\nThe measurement's "
                                    "journal is\n%2")
                         .arg(reason, QDir::toNativeSeparators(journal)));
    EXPECT_TRUE(brokenLines.isEmpty()) << brokenLines.join(QLatin1Char('|')).toStdString();
}

// kiru-view is looked for under its file name on each system: beside the station where both
// are installed (Program Files, /usr/bin), else in the build tree; a missing one is named
// where it belongs.
TEST(SiblingProgram, IsFoundByItsFileNameOnEachSystem) {
    struct Case {
        const char* what;
        QString folder;
        QString suffix;
        QStringList files;
        QString found;
        QString expected;
    };
    const QString programFiles = QStringLiteral("C:/Program Files/KIRU station");
    const std::vector<Case> cases = {
        {"installed on Windows",
         programFiles,
         QStringLiteral(".exe"),
         {programFiles + QStringLiteral("/kiru-view.exe")},
         programFiles + QStringLiteral("/kiru-view.exe"),
         programFiles + QStringLiteral("/kiru-view.exe")},
        {"a file without the suffix is no program on Windows",
         programFiles,
         QStringLiteral(".exe"),
         {programFiles + QStringLiteral("/kiru-view")},
         QString(),
         programFiles + QStringLiteral("/kiru-view.exe")},
        {"installed on Linux",
         QStringLiteral("/usr/bin"),
         QString(),
         {QStringLiteral("/usr/bin/kiru-view")},
         QStringLiteral("/usr/bin/kiru-view"),
         QStringLiteral("/usr/bin/kiru-view")},
        {"a build tree",
         QStringLiteral("/src/build/app"),
         QString(),
         {QStringLiteral("/src/build/tools/view/kiru-view")},
         QStringLiteral("/src/build/tools/view/kiru-view"),
         QStringLiteral("/src/build/app/kiru-view")},
        {"a Windows build tree",
         QStringLiteral("C:/build/app"),
         QStringLiteral(".exe"),
         {QStringLiteral("C:/build/tools/view/kiru-view.exe")},
         QStringLiteral("C:/build/tools/view/kiru-view.exe"),
         QStringLiteral("C:/build/app/kiru-view.exe")},
        {"installed beats the build tree",
         QStringLiteral("/src/build/app"),
         QString(),
         {QStringLiteral("/src/build/app/kiru-view"),
          QStringLiteral("/src/build/tools/view/kiru-view")},
         QStringLiteral("/src/build/app/kiru-view"),
         QStringLiteral("/src/build/app/kiru-view")},
        {"missing",
         programFiles,
         QStringLiteral(".exe"),
         {},
         QString(),
         programFiles + QStringLiteral("/kiru-view.exe")},
    };
    for (const Case& c : cases) {
        const QSet<QString> files(c.files.begin(), c.files.end());
        const SiblingProgram program = findSiblingProgram(
            QStringLiteral("kiru-view"), c.folder, c.suffix, {QStringLiteral("../tools/view")},
            [&](const QString& path) { return files.contains(path); });
        EXPECT_EQ(program.path, c.found) << c.what;
        EXPECT_EQ(program.expected, c.expected) << c.what;
    }
}

TEST(SessionPruning, KeepsTheNewestCleanSessionsAndEveryUnsavedOne) {
    QTemporaryDir folder;
    const TimeOfDay stamp{12, 0, 0, 0};
    auto journalAt = [&](int day, bool ended) {
        const QString path =
            QDir(folder.path())
                .filePath(
                    QStringLiteral("2026-11-%1_12-00-00.csv").arg(day, 2, 10, QLatin1Char('0')));
        SessionJournal journal;
        journal.beginSession(local(path), stamp);
        journal.append(1000, day);
        if (ended) {
            journal.endSession(stamp);
        }
        EXPECT_TRUE(journal.flush(10s));
        return path;
    };
    std::vector<QString> paths;
    for (int day = 1; day <= 6; ++day) {
        paths.push_back(journalAt(day, day != 2));
    }
    pruneJournals(local(folder.path()), 3, std::uintmax_t{1} << 30);
    const std::vector<bool> kept = {false, true, false, true, true, true};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(QFileInfo::exists(paths[i]), kept[i]) << paths[i].toStdString();
    }

    // The size limit: only what fits, newest first.
    const auto oneSize = fs::file_size(local(paths[5]));
    pruneJournals(local(folder.path()), 50, oneSize * 2);
    EXPECT_TRUE(QFileInfo::exists(paths[5]));
    EXPECT_TRUE(QFileInfo::exists(paths[4]));
    EXPECT_FALSE(QFileInfo::exists(paths[3]));
    EXPECT_TRUE(QFileInfo::exists(paths[1])) << "never saved: kept";
}

} // namespace
} // namespace kiru
