// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Working Qt's own save dialog (QFileDialog without the desktop's dialog, as offscreen) the
// way a user does: a name pasted into its name field and Enter, its type list, its buttons.

#include <QString>
#include <functional>

class QFileDialog;
class QLineEdit;

namespace kiru::test {

// Arms act for the next QFileDialog: it gets the dialog once it is up, from the dialog's own
// event loop, so that a message box the act opens (the question before a file is replaced)
// can be answered by answerNextBox armed inside the act.
void answerSaveDialog(std::function<void(QFileDialog&)> act);

QLineEdit* fileNameField(QFileDialog& dialog);

// Puts text into the name field in place of what it holds, as pasted (Ctrl+A, Ctrl+V), and
// presses Enter. Pasted, not typed key by key: Qt's dialog completes and follows each key,
// which has no place in a test of what the station does with the answer.
void enterFileName(QFileDialog& dialog, const QString& text);

// The folder the dialog lists, without a trailing separator.
QString folderShown(const QFileDialog& dialog);

} // namespace kiru::test
