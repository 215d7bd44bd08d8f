// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The real save dialog: its settings, the suffix it adds and the path it proposes again.
#include "tests/support/window_driver.h"
#include "ui/main/save_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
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
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            return false;
        }
        seen.title = dialog->windowTitle();
        seen.suffix = dialog->defaultSuffix();
        seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        seen.proposed = dialog->selectedFiles();
        if (!confirm) {
            dialog->reject();
            return true;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept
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

    answerFileDialog(seen, QString(), false);
    EXPECT_FALSE(dialog.ask(nullptr).has_value());
    EXPECT_EQ(seen.proposed, QStringList({typed + QStringLiteral(".csv")}));
    EXPECT_EQ(dialog.proposedPath(), typed + QStringLiteral(".csv")); // a cancel keeps it
}

} // namespace
} // namespace kiru
