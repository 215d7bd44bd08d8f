// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Completion of the file and folder names typed into the save dialog's fields.

#include <QCompleter>
#include <QString>
#include <QStringList>
#include <functional>

class QFileSystemModel;
class QModelIndex;

namespace kiru {

// "~" and "~/..." stand for the home folder, as in a shell; anything else is returned as it is.
QString withHomeExpanded(const QString& typed);

// Completes the last name of what is typed into a field among the entries of a file system
// model: a relative path counts from the folder the dialog shows, "~" is the home folder.
// What it puts into the field keeps what was typed in front of the last name as it was typed
// ("~/B/ot" becomes "~/B/other.csv", "ot" becomes "other.csv"), so that the field never
// turns into an absolute path the user did not type. The model lists folders without reading
// any file, and loads a folder the first time a path reaches into it.
class PathCompleter : public QCompleter {
public:
    // folder: the folder a relative path counts from.
    PathCompleter(QFileSystemModel* model, std::function<QString()> folder, QObject* parent);

    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;

    struct Completion {
        QString text;
        bool ended = false; // a whole file name: nothing more to complete after it
    };
    // What Tab makes of `typed`: the one name that matches in full (a folder's with "/" after
    // it, to go on inside it), else as much as all matching names have in common; `typed`
    // itself when that adds nothing.
    Completion tabCompletion(const QString& typed);
    // Something was typed into the field: when the folder it reaches into is not listed yet,
    // the completions are offered once it is.
    void typed();
    // What was typed is done with (the folder it named is shown): no popup, now or later.
    void dismiss();

    // Whether the user highlighted a completion in the popup that is open, and the field still
    // shows it. A listing that ends meanwhile rebuilds the completions, and the popup loses
    // its current row; the highlight the user chose stays.
    bool hasHighlight() const;

    // Whether the one completion of the prefix is the prefix itself.
    bool offersOnlyWhatIsTyped() const;
    // The entry at `row` of the completion model (the popup's row), with "/" after a folder.
    Completion entry(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folder the last name of `typed` is completed in, as an absolute path.
    QString absoluteFolderOf(const QString& typed) const;

    // The popup's row that shows `completion`, or -1.
    int rowOf(const QString& completion) const;

    QFileSystemModel* m_model;
    std::function<QString()> m_folder;
    bool m_awaitingListing = false;
    QString m_highlighted; // the completion highlighted in the popup open now, if any
};

} // namespace kiru
