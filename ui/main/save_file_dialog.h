// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Asking for the name of the data file.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kiru {

// The chosen path, or nothing when the user cancelled.
using SaveFileNameProvider = std::function<std::optional<QString>(QWidget* parent)>;

// The save dialog: title "Save file as", suffix "csv" added to a name typed without one,
// "kiru_data.csv" proposed at first, the last chosen path proposed again afterwards, and
// an existing file replaced without a question.
class SaveFileDialog {
public:
    static constexpr const char* title = "Save file as";
    static constexpr const char* defaultSuffix = "csv";
    static constexpr const char* defaultFileName = "kiru_data.csv";

    std::optional<QString> ask(QWidget* parent);
    // The path proposed at the next ask.
    QString proposedPath() const;

private:
    QString m_lastPath;
};

// A provider backed by one SaveFileDialog that lives as long as the provider.
SaveFileNameProvider makeSaveFileDialogProvider();

} // namespace kiru
