// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The real save dialog: its settings, the suffix it adds and the path it proposes again.
#include "tests/support/full_disk.h"
#include "tests/support/window_driver.h"
#include "ui/file_dialog/save_file_dialog.h"
#include "ui/main/main_window.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace kiru {
namespace {

struct SeenDialog {
    QString title;
    QString suffix;
    bool confirmsOverwrite = true;
    QStringList proposed;
};

// Answers the next file dialog by typing `name` into its name field (or cancelling).
void answerFileDialog(SeenDialog& seen, const QString& name, bool confirm) {
    test::answerModal([&seen, name, confirm](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr || dialog->windowTitle() != QStringLiteral("Save file as")) {
            return false;
        }
        seen.title = dialog->windowTitle();
        seen.suffix = dialog->property("defaultSuffix").toString();
        seen.confirmsOverwrite = !dialog->property("dontConfirmOverwrite").toBool();
        seen.proposed = dialog->property("selectedFiles").toStringList();
        if (!confirm) {
            dialog->reject();
            return true;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        dialog->accept(); // the file dialog's own accept
        return true;
    });
}

TEST(SaveFileDialogTest, ProposesTheDefaultNameThenTheLastChosenPath) {
    QTemporaryDir dir;
    const QString typed = dir.filePath(QStringLiteral("run1"));
    SaveFileDialog dialog;
    SeenDialog seen;

    answerFileDialog(seen, typed, true);
    const std::optional<QString> first = dialog.ask(nullptr);
    EXPECT_EQ(seen.title, QStringLiteral("Save file as"));
    EXPECT_EQ(seen.suffix, QStringLiteral("csv"));
    EXPECT_FALSE(seen.confirmsOverwrite);
    ASSERT_EQ(seen.proposed.size(), 1);
    EXPECT_EQ(QFileInfo(seen.proposed.front()).fileName(), QStringLiteral("kiru_data.csv"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, typed + QStringLiteral(".csv")); // typed without a suffix
    dialog.remember(*first); // as the main window does once the file is written

    answerFileDialog(seen, QString(), false);
    EXPECT_FALSE(dialog.ask(nullptr).has_value());
    EXPECT_EQ(seen.proposed, QStringList({typed + QStringLiteral(".csv")}));
    EXPECT_EQ(dialog.proposedPath(), typed + QStringLiteral(".csv")); // a cancel keeps it
}

// Where QSettings writes, moved into a folder of the test's own while it lives.
class SettingsFolder {
public:
    SettingsFolder() {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, m_folder.path());
        }
    }
    ~SettingsFolder() {
        const QString standard =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, standard);
        }
    }
    QStringList files() const {
        return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_folder;
};

TEST(SaveFileDialogTest, KeepsNoSettings) {
    const SettingsFolder settings;
    QTemporaryDir dir;
    {
        SaveFileDialog dialog;
        SeenDialog seen;
        answerFileDialog(seen, dir.filePath(QStringLiteral("run.csv")), true);
        ASSERT_TRUE(dialog.ask(nullptr).has_value());
    }
    EXPECT_EQ(settings.files(), QStringList());
}

// Listing a folder reads no file: a read of some special files blocks for good (as root,
// the kernel's message log in /proc), and that would hang the station. The type shown for a
// file therefore comes from its name, never from its bytes.
TEST(SaveFileDialogTest, ListsAFolderWithoutReadingItsFiles) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("snapshot"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }
    QString type;
    const QDeadlineTimer deadline(10'000);
    test::answerModal([&](QWidget* modal) {
        auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
        if (model == nullptr) {
            return false;
        }
        const QModelIndex name = model->index(picture);
        type = name.isValid() ? name.siblingAtColumn(2).data().toString() : QString();
        if (type.isEmpty() && !deadline.hasExpired()) {
            return false; // not listed yet
        }
        qobject_cast<QDialog*>(modal)->reject();
        return true;
    });
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path()); // where the proposed "kiru_data.csv" lies
    SaveFileDialog dialog;
    EXPECT_FALSE(dialog.ask(nullptr).has_value());
    QDir::setCurrent(before);
    EXPECT_FALSE(type.isEmpty()) << "the file was never listed";
    EXPECT_FALSE(type.contains(QStringLiteral("PNG"))) << type.toStdString();
}

// The path proposed again is the last one saved to, not one whose save failed.
TEST(SaveFileDialogTest, ProposesOnlyAPathThatWasSavedTo) {
    QTemporaryDir dir;
    MainWindow window;
    QPushButton* save = test::child<QPushButton>(window, "saveButton");
    SeenDialog seen;
    auto answerErrorBox = [] {
        test::answerModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                return false;
            }
            box->button(QMessageBox::Ok)->click();
            return true;
        });
    };

    {
        const test::FullDisk full(16); // the header does not fit: the save fails
        answerFileDialog(seen, dir.filePath(QStringLiteral("full.csv")), true);
        answerErrorBox();
        save->click();
    }
    answerFileDialog(seen, QString(), false);
    save->click();
    ASSERT_EQ(seen.proposed.size(), 1);
    EXPECT_EQ(QFileInfo(seen.proposed.front()).fileName(), QStringLiteral("kiru_data.csv"));

    const QString saved = dir.filePath(QStringLiteral("data.csv"));
    answerFileDialog(seen, saved, true);
    save->click();
    ASSERT_TRUE(QFile::exists(saved));
    answerFileDialog(seen, QString(), false);
    save->click();
    EXPECT_EQ(seen.proposed, QStringList({saved}));
}

} // namespace
} // namespace kiru
