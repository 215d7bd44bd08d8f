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

class QCheckBox;
class QFileSystemModel;
class QLineEdit;
class QModelIndex;
class QWidget;

namespace Ui {
class SaveFileWindow;
}

namespace kiru {

class NameOnlyIconProvider;
class PathCompleter;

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

// A kind of file the dialog offers, as its suffix ("csv") and its name ("PNG image"). A type
// without a name only gives the suffix added to a name typed without one: the list then shows
// every file.
struct SaveFileType {
    QString suffix;
    QString description;
};

// What a save dialog asks for: its title, the types it offers (the first is chosen at
// first), the name it proposes before anything was saved, and the labels of check boxes
// shown below the name (unchecked at first).
struct SaveFileKind {
    QString title;
    QList<SaveFileType> types;
    QString defaultFileName;
    QStringList options = {};

    // The station's data file: "Save file as", suffix "csv", "kiru_data.csv".
    static SaveFileKind dataFile();
};

// The save dialog: the chosen type's suffix added to a name typed without one, the default
// name proposed at first, the last path saved to proposed afterwards, and an existing file
// chosen by name replaced without a question. The option check boxes keep the user's choice
// from one accepted ask to the next. It writes no settings of its own, and it lists folders
// without reading any file in them (a read of some special files, such as those in /proc,
// never returns). On Linux it is the station's own SaveFileWindow, on Windows the system's
// dialog (save_file_ask.h).
class SaveFileDialog {
public:
    explicit SaveFileDialog(SaveFileKind kind = SaveFileKind::dataFile());

    std::optional<QString> ask(QWidget* parent);
    // The path proposed at the next ask.
    QString proposedPath() const;
    // A file was written at path: propose it from now on.
    void remember(const QString& path);
    // Whether the option check box `index` was checked in the last accepted ask (false before
    // any, and for an index the kind does not have).
    bool optionChecked(int index) const;

    // The folder that any save dialog of this run last wrote to (empty before the first
    // save); offered among the places. Kept in memory only.
    static QString lastFolder();

private:
    SaveFileKind m_kind;
    QString m_lastPath;
    QList<bool> m_optionChoices;
};

// A provider backed by one SaveFileDialog that lives as long as the provider.
SaveFileNameProvider makeSaveFileDialogProvider();

// The station's own dialog window: places, the folder ("Look in"), its list in detail view,
// the file name, the type when there is more than one to choose from, and the option check
// boxes.
//
// What Save does with the name: a folder's name (or a path to one) opens that folder; a
// name in a folder that does not exist gets a message; any other name ends the dialog with
// that file. Enter presses Save only in the name field (and where nothing else takes it: the
// type, the options); in "Look in", the list and the places it opens a folder and nothing
// more. `~` and `~/...` stand for the home folder in both fields. New Folder asks for the
// name, then creates the folder and opens it.
//
// Both fields complete what is typed: the name field the names listed (files of the chosen
// type and folders), "Look in" the folders. Tab takes the completion highlighted in the
// popup, else completes as far as the matching names agree (a folder with "/" after it, to go
// on inside), and moves on as usual when there is nothing to add. Enter in the popup takes the
// highlighted completion and nothing more: it never saves. With none highlighted it closes the
// popup and opens a folder typed; in the name field it saves only when the popup offered
// nothing but the name typed. Back and Forward (Alt+Left, Alt+Right) go through the folders
// shown in this dialog.
//
// When an existing file is replaced: only when the user picked it by name. A name counts as
// picked when the user typed it (anything in the name field that the dialog did not put
// there), clicked the file in the list of the folder shown, or when it is the proposed path
// itself, in the folder it was proposed for (the last file saved to, saved to again). A name
// the dialog put there stops counting once another folder is shown, and a suffix the type
// changed is not picked either: such a save is refused with a message, and typing the name
// or clicking the file makes it count. No question is ever asked.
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
    // The folder listed.
    QString folder() const { return m_folder; }
    // The states of the option check boxes, in the order of the kind's options.
    QList<bool> optionChoices() const;
    void setOptionChoices(const QList<bool>& checked);

public slots:
    // Save: see the class comment.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the folder and makes it the newest of the folders gone through.
    void openFolder(const QString& folder);
    void showFolder(const QString& folder);
    void goThroughHistory(int step);
    void updateHistoryButtons();
    bool completeByTab(QLineEdit* field, PathCompleter* completer);
    void nameTyped();
    void openTypedFolder();
    void openParentFolder();
    void askForNewFolder();
    void createFolder();
    void typeChosen(int index);
    void fillPlaces();
    void setProposedName(const QString& name, const QString& pickedIn);
    void showMessage(const QString& text);
    bool namePicked() const;
    QString typedPath() const;

    std::unique_ptr<Ui::SaveFileWindow> m_ui;
    SaveFileKind m_kind;
    std::unique_ptr<NameOnlyIconProvider> m_icons;
    QFileSystemModel* m_model;       // the list's, which the name field completes from
    QFileSystemModel* m_folderModel; // folders only, which "Look in" completes from
    PathCompleter* m_nameCompleter;
    PathCompleter* m_folderCompleter;
    QList<QCheckBox*> m_optionBoxes;
    // The folders shown, oldest first, and the one shown now among them.
    QStringList m_history;
    qsizetype m_historyAt = -1;
    QString m_folder;
    QString m_proposedName;
    // The name the dialog itself last put into the name field, and the folder in which that
    // name counts as picked (empty: in none).
    QString m_dialogName;
    QString m_dialogNamePickedIn;
    QString m_chosen;
};

} // namespace kiru
