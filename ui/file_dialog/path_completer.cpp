// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/path_completer.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kiru {

namespace {

// "~", "." and ".." name a folder as they stand: what completes after them is inside it.
QString withFolderEnd(const QString& typed) {
    const QString last = typed.section(QLatin1Char('/'), -1);
    if (typed == QLatin1String("~") || last == QLatin1String(".") || last == QLatin1String(".."))
        return typed + QLatin1Char('/');
    return typed;
}

// What is typed in front of the last name, as typed ("~/B/" of "~/B/ot").
QString typedFolderPart(const QString& typed) {
    const QString text = withFolderEnd(typed);
    return text.left(text.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString withHomeExpanded(const QString& typed) {
    if (typed == QLatin1String("~"))
        return QDir::homePath();
    if (typed.startsWith(QLatin1String("~/")) || typed.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + typed.mid(1);
    return typed;
}

PathCompleter::PathCompleter(QFileSystemModel* model, std::function<QString()> folder,
                             QObject* parent)
    : QCompleter(parent), m_model(model), m_folder(std::move(folder)) {
    setModel(model);
    setCompletionMode(QCompleter::PopupCompletion);
    setCaseSensitivity(Qt::CaseSensitive); // as the file system's names are
    // A folder is listed a moment after a path first reaches into it, and completing again
    // then is left to this: the completer's own retry compares the folder listed with what is
    // typed, which here is mostly a relative path.
    connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& listed) {
        const auto* field = qobject_cast<const QLineEdit*>(widget());
        if (!m_awaitingListing || field == nullptr || !field->hasFocus() || popup()->isVisible() ||
            field->text() != completionPrefix())
            return;
        const QString folder = absoluteFolderOf(completionPrefix());
        const QString inside =
            listed.endsWith(QLatin1Char('/')) ? listed : listed + QLatin1Char('/');
        if (folder == listed || folder.startsWith(inside))
            complete();
    });
    // Once something was offered or taken, a listing coming later brings nothing back.
    const auto answered = [this] { m_awaitingListing = false; };
    connect(this, qOverload<const QString&>(&QCompleter::activated), this, answered);
    connect(this, qOverload<const QString&>(&QCompleter::highlighted), this, answered);
    connect(this, qOverload<const QModelIndex&>(&QCompleter::highlighted), this,
            [this](const QModelIndex& index) {
                const auto* matches = qobject_cast<const QAbstractProxyModel*>(completionModel());
                const QModelIndex entry =
                    matches && index.model() == matches ? matches->mapToSource(index) : index;
                m_highlighted = entry.isValid() ? pathFromIndex(entry) : QString();
            });
    // A listing that ends while the popup is open rebuilds the completions, which takes the
    // popup's current row; the row the user highlighted is put back. (The popup is made
    // first, so that it has reset itself when this runs.)
    QAbstractItemView* shown = popup();
    connect(completionModel(), &QAbstractItemModel::modelReset, this, [this, shown] {
        if (m_highlighted.isEmpty() || !shown->isVisible() || shown->currentIndex().isValid())
            return;
        const int row = rowOf(m_highlighted);
        if (row >= 0)
            shown->setCurrentIndex(completionModel()->index(row, completionColumn()));
    });
}

void PathCompleter::typed() {
    m_awaitingListing = true;
    m_highlighted.clear();
}

bool PathCompleter::hasHighlight() const {
    const auto* field = qobject_cast<const QLineEdit*>(widget());
    return popup()->isVisible() &&
           (popup()->currentIndex().isValid() ||
            (!m_highlighted.isEmpty() && field != nullptr && field->text() == m_highlighted));
}

int PathCompleter::rowOf(const QString& completion) const {
    const auto* matches = qobject_cast<const QAbstractProxyModel*>(completionModel());
    for (int row = 0; matches != nullptr && row < matches->rowCount(); ++row) {
        if (pathFromIndex(matches->mapToSource(matches->index(row, completionColumn()))) ==
            completion)
            return row;
    }
    return -1;
}

void PathCompleter::dismiss() {
    m_awaitingListing = false;
    m_highlighted.clear();
    // The completer's own retry after a listing looks for the folder in the prefix.
    setCompletionPrefix(QString());
    if (QAbstractItemView* shown = popup())
        shown->hide();
}

bool PathCompleter::eventFilter(QObject* watched, QEvent* event) {
    // It watches the field and the popup; an event of the popup means there is one (asking
    // for it otherwise would make one, while the field's events go on).
    if (event->type() == QEvent::Show && watched != widget())
        m_awaitingListing = false;
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched != widget())
        m_highlighted.clear(); // a popup opened or closed has nothing highlighted
    return QCompleter::eventFilter(watched, event);
}

QString PathCompleter::absoluteFolderOf(const QString& typed) const {
    QStringList parts = splitPath(typed);
    parts.removeLast();
    if (parts.isEmpty())
        return {};
    if (parts.first() == QLatin1String("/"))
        return QLatin1Char('/') + parts.mid(1).join(QLatin1Char('/'));
    return parts.join(QLatin1Char('/'));
}

QStringList PathCompleter::splitPath(const QString& path) const {
    const QString text = withFolderEnd(path);
    QString absolute = QDir::cleanPath(QDir(m_folder()).absoluteFilePath(withHomeExpanded(text)));
    if (text.endsWith(QLatin1Char('/')) && !absolute.endsWith(QLatin1Char('/')))
        absolute += QLatin1Char('/'); // complete among the entries of that folder
    QStringList parts = absolute.split(QLatin1Char('/'));
    if (absolute.startsWith(QLatin1Char('/')))
        parts[0] = QStringLiteral("/"); // the model's root entry
    return parts;
}

QString PathCompleter::pathFromIndex(const QModelIndex& index) const {
    return typedFolderPart(completionPrefix()) + m_model->fileName(index);
}

PathCompleter::Completion PathCompleter::entry(int row) const {
    const auto* matches = qobject_cast<const QAbstractProxyModel*>(completionModel());
    if (!matches || row < 0 || row >= matches->rowCount())
        return {};
    const QModelIndex index = matches->mapToSource(matches->index(row, completionColumn()));
    if (m_model->isDir(index))
        return {pathFromIndex(index) + QLatin1Char('/'), false};
    return {pathFromIndex(index), true};
}

bool PathCompleter::offersOnlyWhatIsTyped() const {
    const auto* matches = qobject_cast<const QAbstractProxyModel*>(completionModel());
    return matches && matches->rowCount() == 1 &&
           pathFromIndex(matches->mapToSource(matches->index(0, completionColumn()))) ==
               completionPrefix();
}

PathCompleter::Completion PathCompleter::tabCompletion(const QString& typed) {
    setCompletionPrefix(typed);
    const int count = completionModel()->rowCount();
    if (count == 0)
        return {typed, false};
    if (count == 1)
        return entry(0);
    // As far as the matching names agree.
    QString common = entry(0).text;
    for (int row = 1; row < count && !common.isEmpty(); ++row) {
        const QString text = entry(row).text;
        const auto differ = std::mismatch(common.begin(), common.end(), text.begin(), text.end());
        common.truncate(differ.first - common.begin());
    }
    return {common.size() > typed.size() ? common : typed, false};
}

} // namespace kiru
