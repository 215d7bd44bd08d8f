// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Saving the data file through the real save dialog (Qt's own, offscreen), with keys as a
// user does: the question before an existing file is replaced, and a failed save that names
// the path and why and proposes it again.
#include "tests/support/modal_dialog.h"
#include "tests/support/save_dialog.h"
#include "tests/support/window_driver.h"
#include "ui/main/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace kiru {
namespace {

using test::answerSaveDialog;
using test::enterFileName;
using test::fileNameField;
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SavingThroughTheDialog : public ::testing::Test {
protected:
    SavingThroughTheDialog() {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        QDir::setCurrent(folder.path()); // the station was started here
    }
    ~SavingThroughTheDialog() override { QDir::setCurrent(before); }

    QString before = QDir::currentPath();
    QTemporaryDir folder;
    MainWindow window;
    QPushButton* save = test::child<QPushButton>(window, "saveButton");
};

TEST_F(SavingThroughTheDialog, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const QString run = folder.filePath(QStringLiteral("run.csv"));
    answerSaveDialog([](QFileDialog& d) { enterFileName(d, QStringLiteral("run")); });
    save->click();
    ASSERT_TRUE(readFile(run).startsWith("Start time:"));

    QFile::resize(run, 0); // tell the next write from this one
    test::SeenBox question;
    answerSaveDialog([&](QFileDialog& d) {
        test::answerNextBox(question, QMessageBox::No);
        QTest::keyClick(fileNameField(d), Qt::Key_Return); // the proposal: the same file
        d.reject();
    });
    save->click();
    EXPECT_TRUE(question.shown);
    EXPECT_EQ(question.text, QStringLiteral("run.csv already exists.\nDo you want to replace it?"));
    EXPECT_EQ(readFile(run), QByteArray()) << "No and Cancel keep the file";

    answerSaveDialog([&](QFileDialog& d) {
        test::answerNextBox(question, QMessageBox::Yes);
        QTest::keyClick(fileNameField(d), Qt::Key_Return);
    });
    save->click();
    EXPECT_TRUE(readFile(run).startsWith("Start time:"));
}

// "Invalid filename" alone said neither which file nor why; the name typed is offered again.
TEST_F(SavingThroughTheDialog, AFailedSaveNamesThePathAndIsProposedAgain) {
    test::SeenBox box;
    answerSaveDialog([&](QFileDialog& d) {
        test::answerNextBox(box, QMessageBox::Ok);
        enterFileName(d, QStringLiteral("/proc/run.csv"));
    });
    save->click();
    ASSERT_TRUE(box.shown);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral(
        "Invalid filename.\nCould not save \"/proc/run.csv\": the folder \"/proc\" is not a place "
        "for files: the system makes no new file there.\n\n")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("Press Abort to kill the program.")));

    QString proposedFolder, proposedName;
    answerSaveDialog([&](QFileDialog& d) {
        proposedFolder = d.directory().absolutePath();
        proposedName = fileNameField(d)->text();
        d.reject();
    });
    save->click();
    EXPECT_EQ(proposedFolder, QStringLiteral("/proc"));
    EXPECT_EQ(proposedName, QStringLiteral("run.csv"));
}

} // namespace
} // namespace kiru
