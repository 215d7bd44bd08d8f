// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Asking for the name of a file to save: the data file, a picture of the chart.

#include <QList>
#include <QString>
#include <concepts>
#include <functional>
#include <optional>

class QWidget;

namespace kiru {

// ask: the chosen path, or nothing when the user cancelled. saved: told the path once the
// file has been written there.
struct SaveFileNameProvider {
    std::function<std::optional<QString>(QWidget* parent)> ask;
    std::function<void(const QString& path)> saved;

    SaveFileNameProvider() = default;
    template <class Ask>
    requires std::invocable<Ask&, QWidget*> SaveFileNameProvider(Ask askForName)
        : ask(std::move(askForName)) {}
    SaveFileNameProvider(std::function<std::optional<QString>(QWidget*)> askForName,
                         std::function<void(const QString&)> savedTo)
        : ask(std::move(askForName)), saved(std::move(savedTo)) {}
};

// A kind of file the dialog offers, as its suffix ("csv") and its name ("PNG image"). A type
// without a name only gives the suffix added to a name typed without one: the list then shows
// every file.
struct SaveFileType {
    QString suffix;
    QString description;
};

// What a save dialog asks for: its title, the types it offers (the first is chosen at
// first) and the name it proposes before anything was saved.
struct SaveFileKind {
    QString title;
    QList<SaveFileType> types;
    QString defaultFileName;

    // The station's data file: "Save file as", suffix "csv", "kiru_data.csv", no filter.
    static SaveFileKind dataFile();
};

// The save dialog: Qt's QFileDialog, which shows the desktop's own dialog where the platform
// has one (Windows) and Qt's own otherwise, in detail view. The chosen type's suffix is added
// to a name typed without one; replacing an existing file asks first ("... already exists. Do
// you want to replace it?"). Qt's own dialog lists folders without reading any file in them
// (a read of some special files, such as those in /proc, never returns).
//
// It proposes the path last asked for (saved to, or tried and failed: it can be tried again as
// typed), else the kind's default name in proposedSaveFolder(). While it is up, the station's
// windows that stay on top of all others step back (OnTopWindowsLowered), and when it closes
// the window that opened it has the keyboard again.
class SaveFileDialog {
public:
    explicit SaveFileDialog(SaveFileKind kind = SaveFileKind::dataFile());

    std::optional<QString> ask(QWidget* parent);
    // The path proposed at the next ask.
    QString proposedPath() const;
    // A file was written at path: its folder is proposed to every dialog from now on.
    void remember(const QString& path);

    // The folder that any save dialog of this run last wrote to (empty before the first
    // save). Kept in memory only.
    static QString lastFolder();

private:
    SaveFileKind m_kind;
    QString m_lastPath;
};

// Where a save dialog looks first: the folder last saved to in this run; else the folder the
// program was started from, if a file can be made there and it is not the program's own
// folder (a Start-menu shortcut starts it in its install folder, which users may not write);
// else the user's documents folder (the home folder where there is none).
QString proposedSaveFolder();

// A provider backed by one SaveFileDialog that lives as long as the provider.
SaveFileNameProvider makeSaveFileDialogProvider();

} // namespace kiru
