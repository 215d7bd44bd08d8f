// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The save dialog as the station asks it: Qt's own file dialog, worked with keys as a user
// does, and what the station proposes in it and takes from it.
#include "tests/support/modal_dialog.h"
#include "tests/support/save_dialog.h"
#include "tests/support/wait.h"
#include "ui/file_dialog/name_only_icon_provider.h"
#include "ui/file_dialog/save_file_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace kiru {
namespace {

using test::answerSaveDialog;
using test::enterFileName;
using test::fileNameField;
using test::folderShown;

class SaveDialogTest : public ::testing::Test {
protected:
    SaveDialogTest() {
        // Qt's own dialog, as on a desktop without one of its own.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        for (const char* name : {"A", "B"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(name));
        QDir::setCurrent(m_root.path());
    }
    ~SaveDialogTest() override { QDir::setCurrent(m_before); }

    QString path(const QString& relative) const {
        return QDir::cleanPath(QDir(m_root.path()).filePath(relative));
    }
    void writeFile(const QString& relative, const QByteArray& bytes) const {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    QString m_before = QDir::currentPath();
    QTemporaryDir m_root;
};

// The data file's dialog as the station shows it, and the name typed coming back whole: the
// suffix added, any character kept.
TEST_F(SaveDialogTest, TheDataFileDialogProposesAndAddsTheSuffix) {
    SaveFileDialog dialog;
    QString title, suffix, proposedName, shownFolder;
    bool asksBeforeReplacing = false, detailView = false, namesOnly = false, resizable = false;
    const QString typed = QStringLiteral("Messung Größe 温度");
    answerSaveDialog([&](QFileDialog& d) {
        title = d.windowTitle();
        suffix = d.defaultSuffix();
        asksBeforeReplacing = !d.testOption(QFileDialog::DontConfirmOverwrite);
        detailView = d.viewMode() == QFileDialog::Detail;
        namesOnly = dynamic_cast<NameOnlyIconProvider*>(d.iconProvider()) != nullptr;
        resizable = d.isSizeGripEnabled();
        proposedName = fileNameField(d)->text();
        shownFolder = folderShown(d);
        enterFileName(d, typed);
    });
    const std::optional<QString> chosen = dialog.ask(nullptr);
    EXPECT_EQ(title, QStringLiteral("Save file as"));
    EXPECT_EQ(suffix, QStringLiteral("csv"));
    EXPECT_TRUE(asksBeforeReplacing);
    EXPECT_TRUE(detailView);
    EXPECT_TRUE(namesOnly);
    EXPECT_TRUE(resizable);
    EXPECT_EQ(proposedName, QStringLiteral("kiru_data.csv"));
    EXPECT_EQ(shownFolder, path(QStringLiteral("."))) << "started here, and it takes files";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, path(typed + QStringLiteral(".csv")));
    EXPECT_TRUE(QDir(path(QStringLiteral("."))).entryList(QDir::Files).isEmpty())
        << "asking writes nothing";
}

// Saved once as A/run.csv, the user goes to another folder: whatever way, the file chosen
// lies in the folder shown, and an existing file is replaced only after the question.
TEST_F(SaveDialogTest, AnExistingFileIsReplacedOnlyAfterTheQuestion) {
    writeFile(QStringLiteral("A/run.csv"), "first measurement\r\n");
    writeFile(QStringLiteral("B/run.csv"), "other data\r\n");
    SaveFileDialog dialog;
    dialog.remember(path(QStringLiteral("A/run.csv")));

    test::SeenBox first, second;
    QString afterNo, shownAfterFolder;
    answerSaveDialog([&](QFileDialog& d) {
        enterFileName(d, path(QStringLiteral("B"))); // a folder: it opens, nothing is chosen
        shownAfterFolder = folderShown(d);
        test::answerNextBox(first, QMessageBox::No);
        enterFileName(d, QStringLiteral("run"));
        afterNo = folderShown(d);
        test::answerNextBox(second, QMessageBox::Yes);
        enterFileName(d, QStringLiteral("run.csv"));
    });
    const std::optional<QString> chosen = dialog.ask(nullptr);
    EXPECT_EQ(shownAfterFolder, path(QStringLiteral("B")));
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(first.text, QStringLiteral("run.csv already exists.\nDo you want to replace it?"));
    EXPECT_EQ(afterNo, path(QStringLiteral("B"))) << "No keeps the dialog open";
    EXPECT_TRUE(second.shown);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, path(QStringLiteral("B/run.csv")));

    // Back from another folder returns to B, where the last save went: its file
    // is not replaced without the question either.
    test::SeenBox back;
    QString shownAfterBack;
    answerSaveDialog([&](QFileDialog& d) {
        enterFileName(d, path(QStringLiteral("A")));
        QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("backButton")), Qt::LeftButton);
        shownAfterBack = folderShown(d);
        test::answerNextBox(back, QMessageBox::No);
        enterFileName(d, QStringLiteral("run.csv"));
        d.reject();
    });
    EXPECT_FALSE(dialog.ask(nullptr));
    EXPECT_EQ(shownAfterBack, path(QStringLiteral("B"))) << shownAfterBack.toStdString();
    EXPECT_TRUE(back.shown);
}

// The chart's pictures: one filter a type, the suffix following the type chosen.
TEST_F(SaveDialogTest, APictureTakesTheSuffixOfTheTypeChosen) {
    SaveFileDialog dialog({QStringLiteral("Save the chart as an image"),
                           {{QStringLiteral("png"), QStringLiteral("PNG image")},
                            {QStringLiteral("svg"), QStringLiteral("SVG image")}},
                           QStringLiteral("chart.png")});
    QStringList filters;
    answerSaveDialog([&](QFileDialog& d) {
        filters = d.nameFilters();
        auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down); // the SVG type
        enterFileName(d, QStringLiteral("chart"));
    });
    const std::optional<QString> chosen = dialog.ask(nullptr);
    EXPECT_EQ(filters, QStringList({QStringLiteral("PNG image (*.png)"),
                                    QStringLiteral("SVG image (*.svg)")}));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, path(QStringLiteral("chart.svg")));
}

// Where the dialog looks first: the folder last saved to; else the start folder where files
// can be made there and it is not the program's own; else the documents (or home) folder.
TEST_F(SaveDialogTest, ProposesAFolderTheUserMayWrite) {
    const QString documents = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileInfo(folder).isDir() ? folder : QDir::homePath();
    }();
    EXPECT_EQ(proposedSaveFolder(), path(QStringLiteral(".")));
    QDir::setCurrent(QCoreApplication::applicationDirPath()); // started from a shortcut
    EXPECT_EQ(proposedSaveFolder(), documents);
    QDir::setCurrent(QStringLiteral("/proc")); // no file can be made there, even by root
    EXPECT_EQ(proposedSaveFolder(), documents);
    EXPECT_EQ(SaveFileDialog().proposedPath(), QDir(documents).filePath("kiru_data.csv"));

    SaveFileDialog().remember(path(QStringLiteral("B/first.csv")));
    EXPECT_EQ(proposedSaveFolder(), path(QStringLiteral("B")));
    EXPECT_EQ(SaveFileDialog().proposedPath(), path(QStringLiteral("B/kiru_data.csv")));
}

// A name whose save then failed is proposed again as it was typed, to try again.
TEST_F(SaveDialogTest, ProposesTheNameAskedForAgain) {
    SaveFileDialog dialog;
    answerSaveDialog([&](QFileDialog& d) { enterFileName(d, QStringLiteral("/proc/run.csv")); });
    ASSERT_EQ(dialog.ask(nullptr), std::optional<QString>(QStringLiteral("/proc/run.csv")));
    QString proposedFolder, proposedName;
    answerSaveDialog([&](QFileDialog& d) {
        proposedFolder = folderShown(d);
        proposedName = fileNameField(d)->text();
        d.reject();
    });
    EXPECT_FALSE(dialog.ask(nullptr));
    EXPECT_EQ(proposedFolder, QStringLiteral("/proc"));
    EXPECT_EQ(proposedName, QStringLiteral("run.csv"));
}

// Listing a folder reads no file: a read of some special files blocks for good (as root,
// the kernel's message log in /proc/kmsg), and the type shown comes from the name alone.
TEST_F(SaveDialogTest, ListsAFolderWithoutReadingItsFiles) {
    writeFile(QStringLiteral("A/snapshot"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    SaveFileDialog dialog;
    for (const QString& folder : {path(QStringLiteral("A")), QStringLiteral("/proc")}) {
        dialog.remember(QDir(folder).filePath(QStringLiteral("kiru_data.csv")));
        const QString probe = folder == QStringLiteral("/proc")
                                  ? QStringLiteral("/proc/kmsg")
                                  : path(QStringLiteral("A/snapshot"));
        QString type;
        answerSaveDialog([&](QFileDialog& d) {
            auto* model = qobject_cast<QFileSystemModel*>(
                d.findChild<QTreeView*>(QStringLiteral("treeView"))->model());
            ASSERT_NE(model, nullptr);
            EXPECT_TRUE(test::waitFor([&] {
                type = model->index(probe).siblingAtColumn(2).data().toString();
                return !type.isEmpty();
            })) << "never listed: "
                << probe.toStdString();
            d.reject();
        });
        EXPECT_FALSE(dialog.ask(nullptr));
        EXPECT_FALSE(type.contains(QStringLiteral("PNG"))) << type.toStdString();
    }
}

// While the dialog is up the always-on-top panel steps back, so that it covers no part of
// it; afterwards it is on top again and the window that asked has the keyboard.
TEST_F(SaveDialogTest, ThePanelStepsBackAndTheKeyboardReturns) {
    QWidget panel;
    panel.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    panel.show();
    QWidget chart;
    QLineEdit field(&chart);
    chart.show();
    chart.activateWindow();
    field.setFocus();
    ASSERT_TRUE(test::waitFor([&] { return chart.isActiveWindow(); }));

    bool panelOnTopMeanwhile = true;
    answerSaveDialog([&](QFileDialog& d) {
        panelOnTopMeanwhile = panel.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        d.reject();
    });
    SaveFileDialog dialog;
    EXPECT_FALSE(dialog.ask(&chart));
    EXPECT_FALSE(panelOnTopMeanwhile);
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(test::waitFor([&] { return chart.isActiveWindow() && field.hasFocus(); }));
}

} // namespace
} // namespace kiru
