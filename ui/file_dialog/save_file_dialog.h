// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Asking for the name of a file to save: the data file, a picture of the chart.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemModel;
class QModelIndex;
class QWidget;

namespace Ui {
class SaveFileWindow;
}

namespace kiru {

// ask: the chosen path, or nothing when the user cancelled. saved: told the path once the
// file has been written there, so that it can be proposed again.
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

// A kind of file the dialog offers, as its suffix ("csv") and its name ("PNG image").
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

    // The station's data file: "Save file as", suffix "csv", "kiru_data.csv".
    static SaveFileKind dataFile();
};

// The save dialog: the chosen type's suffix added to a name typed without one, the default
// name proposed at first, the last path saved to proposed afterwards, and an existing file
// replaced without a question. It writes no settings of its own, and it lists folders
// without reading any file in them (a read of some special files, such as those in /proc,
// never returns).
class SaveFileDialog {
public:
    explicit SaveFileDialog(SaveFileKind kind = SaveFileKind::dataFile());

    std::optional<QString> ask(QWidget* parent);
    // The path proposed at the next ask.
    QString proposedPath() const;
    // A file was written at path: propose it from now on.
    void remember(const QString& path) { m_lastPath = path; }

private:
    SaveFileKind m_kind;
    QString m_lastPath;
};

// A provider backed by one SaveFileDialog that lives as long as the provider.
SaveFileNameProvider makeSaveFileDialogProvider();

// The dialog window itself: a folder list in detail view, the file name field and, when
// there is more than one type to choose from, the type.
class SaveFileWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString defaultSuffix READ defaultSuffix CONSTANT)
    Q_PROPERTY(bool dontConfirmOverwrite READ dontConfirmOverwrite CONSTANT)
    Q_PROPERTY(QStringList selectedFiles READ selectedFiles)
public:
    // proposed: the path whose folder is listed and whose name fills the name field.
    SaveFileWindow(const QString& proposed, SaveFileKind kind = SaveFileKind::dataFile(),
                   QWidget* parent = nullptr);
    ~SaveFileWindow() override;

    QString defaultSuffix() const;
    bool dontConfirmOverwrite() const { return true; }
    // The path the name field stands for (with the suffix added once accepted).
    QStringList selectedFiles() const;

public slots:
    // A folder's name opens that folder; any other name ends the dialog with that file.
    void accept() override;

private:
    void openFolder(const QString& folder);
    void typeChosen(int index);
    QString typedPath() const;

    std::unique_ptr<Ui::SaveFileWindow> m_ui;
    SaveFileKind m_kind;
    QFileSystemModel* m_model;
    QString m_folder;
    QString m_chosen;
};

} // namespace kiru
