// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/save_file_dialog.h"

#include "ui/file_dialog/name_only_icon_provider.h"
#include "ui/file_dialog/path_completer.h"
#include "ui/file_dialog/save_file_ask.h"
#include "ui_save_file_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <filesystem>
#include <system_error>

namespace kiru {

namespace {

QString& lastSavedFolder() {
    static QString folder;
    return folder;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A name pattern for files with `suffix` in any case ("*.[pP][nN][gG]").
QString anyCaseSuffixPattern(const QString& suffix) {
    QString pattern = QStringLiteral("*.");
    for (const QChar c : suffix) {
        if (c.isLetter())
            pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool isTab(const QKeyEvent* key) {
    return key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
}

} // namespace

SaveFileKind SaveFileKind::dataFile() {
    return {QStringLiteral("Save file as"),
            {{QStringLiteral("csv"), QString()}},
            QStringLiteral("kiru_data.csv")};
}

SaveFileDialog::SaveFileDialog(SaveFileKind kind)
    : m_kind(std::move(kind)), m_optionChoices(m_kind.options.size(), false) {}

QString SaveFileDialog::proposedPath() const {
    return m_lastPath.isEmpty() ? m_kind.defaultFileName : m_lastPath;
}

void SaveFileDialog::remember(const QString& path) {
    m_lastPath = path;
    lastSavedFolder() = QFileInfo(path).absolutePath();
}

bool SaveFileDialog::optionChecked(int index) const {
    return index >= 0 && index < m_optionChoices.size() && m_optionChoices[index];
}

QString SaveFileDialog::lastFolder() {
    return lastSavedFolder();
}

std::optional<QString> SaveFileDialog::ask(QWidget* parent) {
    std::optional<SaveFileAnswer> answer =
        askForSaveFile(parent, m_kind, proposedPath(), m_optionChoices);
    if (!answer || answer->path.isEmpty())
        return std::nullopt;
    m_optionChoices = answer->optionChoices;
    m_optionChoices.resize(m_kind.options.size(), false);
    return answer->path;
}

SaveFileNameProvider makeSaveFileDialogProvider() {
    auto dialog = std::make_shared<SaveFileDialog>();
    return SaveFileNameProvider([dialog](QWidget* parent) { return dialog->ask(parent); },
                                [dialog](const QString& path) { dialog->remember(path); });
}

SaveFileWindow::SaveFileWindow(const QString& proposed, SaveFileKind kind, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SaveFileWindow>()), m_kind(std::move(kind)),
      m_icons(std::make_unique<NameOnlyIconProvider>()), m_model(new QFileSystemModel(this)),
      m_folderModel(new QFileSystemModel(this)), m_nameCompleter(new PathCompleter(
                                                     m_model, [this] { return m_folder; }, this)),
      m_folderCompleter(new PathCompleter(
          m_folderModel, [this] { return m_folder; }, this)) {
    m_ui->setupUi(this);
    setWindowTitle(m_kind.title);
    for (const SaveFileType& type : m_kind.types)
        m_ui->typeCombo->addItem(QStringLiteral("%1 (*.%2)").arg(type.description, type.suffix));
    m_ui->typeLabel->setVisible(m_kind.types.size() > 1);
    m_ui->typeCombo->setVisible(m_kind.types.size() > 1);
    QPushButton* save = m_ui->buttonBox->button(QDialogButtonBox::Save);
    save->setDefault(true);
    m_ui->newFolderButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_ui->messageLabel->hide();
    m_ui->newFolderBox->hide();

    QWidget* before = m_ui->typeCombo;
    for (qsizetype i = 0; i < m_kind.options.size(); ++i) {
        auto* box = new QCheckBox(m_kind.options[i], m_ui->optionsBox);
        box->setObjectName(QStringLiteral("option%1").arg(i));
        m_ui->optionsLayout->addWidget(box);
        setTabOrder(before, box);
        before = box;
        m_optionBoxes << box;
    }
    m_ui->optionsBox->setVisible(!m_optionBoxes.isEmpty());

    // The models own no provider: this one outlives them (see the destructor).
    m_model->setIconProvider(m_icons.get());
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    m_model->setNameFilterDisables(false); // files of other types are hidden, not greyed
    m_model->setReadOnly(true);
    m_ui->treeView->setModel(m_model);

    // The name field completes what the list shows; "Look in" completes folders only, from a
    // model of its own that lists nothing else.
    m_folderModel->setIconProvider(m_icons.get());
    m_folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folderModel->setReadOnly(true);
    m_ui->fileNameEdit->setCompleter(m_nameCompleter);
    m_ui->folderEdit->setCompleter(m_folderCompleter);
    // Seen before the completer's own handling of the popup's keys (the filter installed last
    // sees an event first).
    connect(m_ui->fileNameEdit, &QLineEdit::textEdited, m_nameCompleter, &PathCompleter::typed);
    connect(m_ui->folderEdit, &QLineEdit::textEdited, m_folderCompleter, &PathCompleter::typed);
    m_nameCompleter->popup()->installEventFilter(this);
    m_folderCompleter->popup()->installEventFilter(this);
    // A completion the user takes is a name the user picked.
    connect(m_nameCompleter, qOverload<const QString&>(&QCompleter::activated), this,
            &SaveFileWindow::nameTyped);
    connect(m_nameCompleter, qOverload<const QString&>(&QCompleter::highlighted), this,
            &SaveFileWindow::nameTyped);
    m_ui->treeView->sortByColumn(0, Qt::AscendingOrder);
    QHeaderView* header = m_ui->treeView->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < m_model->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_ui->splitter->setStretchFactor(1, 1);
    m_ui->splitter->setSizes({140, 600});
    fillPlaces();

    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &SaveFileWindow::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->upButton, &QToolButton::clicked, this, &SaveFileWindow::openParentFolder);
    connect(m_ui->backButton, &QToolButton::clicked, this, [this] { goThroughHistory(-1); });
    connect(m_ui->forwardButton, &QToolButton::clicked, this, [this] { goThroughHistory(1); });
    connect(m_ui->newFolderButton, &QToolButton::clicked, this, &SaveFileWindow::askForNewFolder);
    connect(m_ui->createFolderButton, &QPushButton::clicked, this, &SaveFileWindow::createFolder);
    connect(m_ui->newFolderEdit, &QLineEdit::textChanged, this, [this](const QString& name) {
        m_ui->createFolderButton->setEnabled(!name.trimmed().isEmpty());
    });
    m_ui->newFolderEdit->installEventFilter(this);
    m_ui->folderEdit->installEventFilter(this);
    m_ui->fileNameEdit->installEventFilter(this);
    m_ui->treeView->installEventFilter(this);
    auto* lookIn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(lookIn, &QShortcut::activated, this, [this] {
        m_ui->folderEdit->setFocus(Qt::ShortcutFocusReason);
        m_ui->folderEdit->selectAll();
    });
    connect(m_ui->placesList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openFolder(item->data(Qt::UserRole).toString()); });
    connect(m_ui->placesList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openFolder(item->data(Qt::UserRole).toString()); });
    connect(m_ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                for (const QModelIndex& index : selected.indexes()) {
                    if (index.column() == 0 && !m_model->isDir(index))
                        setProposedName(m_model->fileName(index), m_folder);
                }
            });
    connect(m_ui->treeView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_model->isDir(index)) {
            openFolder(m_model->filePath(index));
        } else {
            setProposedName(m_model->fileName(index), m_folder);
            accept();
        }
    });
    connect(m_ui->fileNameEdit, &QLineEdit::textEdited, this, &SaveFileWindow::nameTyped);
    connect(m_ui->fileNameEdit, &QLineEdit::textChanged, this,
            [save](const QString& name) { save->setEnabled(!name.isEmpty()); });

    const QFileInfo start(proposed);
    const bool proposedFolderExists = QFileInfo(start.absolutePath()).isDir();
    openFolder(proposedFolderExists ? start.absolutePath() : QDir::currentPath());
    m_proposedName = start.fileName();
    setProposedName(m_proposedName, proposedFolderExists ? m_folder : QString());
    // The type of the proposed name is the one chosen; choosing another renames it.
    for (qsizetype i = 0; i < m_kind.types.size(); ++i) {
        if (start.suffix().compare(m_kind.types[i].suffix, Qt::CaseInsensitive) == 0)
            m_ui->typeCombo->setCurrentIndex(static_cast<int>(i));
    }
    typeChosen(-1);
    connect(m_ui->typeCombo, &QComboBox::currentIndexChanged, this, &SaveFileWindow::typeChosen);
    m_ui->fileNameEdit->setFocus();
    m_ui->fileNameEdit->setSelection(0, static_cast<int>(start.completeBaseName().size()));
}

SaveFileWindow::~SaveFileWindow() {
    // The listings' threads ask the icon provider for names and icons: they end, with their
    // models, before the provider goes (a member, destroyed after this body; the models as
    // the dialog's children would go only later).
    delete m_nameCompleter;
    delete m_folderCompleter;
    delete m_model;
    delete m_folderModel;
}

QString SaveFileWindow::defaultSuffix() const {
    const int chosen = m_ui->typeCombo->currentIndex();
    return chosen >= 0 && chosen < m_kind.types.size() ? m_kind.types[chosen].suffix : QString();
}

QList<bool> SaveFileWindow::optionChoices() const {
    QList<bool> checked;
    for (const QCheckBox* box : m_optionBoxes)
        checked << box->isChecked();
    return checked;
}

void SaveFileWindow::setOptionChoices(const QList<bool>& checked) {
    for (qsizetype i = 0; i < m_optionBoxes.size(); ++i)
        m_optionBoxes[i]->setChecked(i < checked.size() && checked[i]);
}

void SaveFileWindow::fillPlaces() {
    const auto add = [this](const QString& name, const QString& path, QStyle::StandardPixmap icon) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        for (int row = 0; row < m_ui->placesList->count(); ++row) {
            if (m_ui->placesList->item(row)->data(Qt::UserRole).toString() == folder)
                return;
        }
        auto* item = new QListWidgetItem(style()->standardIcon(icon), name, m_ui->placesList);
        item->setData(Qt::UserRole, folder);
        item->setToolTip(shown(folder));
    };
    add(tr("Home"), QDir::homePath(), QStyle::SP_DirHomeIcon);
    add(tr("Desktop"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
        QStyle::SP_DesktopIcon);
    add(tr("Documents"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStyle::SP_DirIcon);
    add(tr("Last used"), SaveFileDialog::lastFolder(), QStyle::SP_DirOpenIcon);
    add(tr("File system"), QDir::rootPath(), QStyle::SP_DriveHDIcon);
}

void SaveFileWindow::typeChosen(int index) {
    const int chosen = m_ui->typeCombo->currentIndex();
    // Only a type with a name filters the list; folders always show.
    QStringList filters;
    if (chosen >= 0 && chosen < m_kind.types.size() && !m_kind.types[chosen].description.isEmpty())
        filters << anyCaseSuffixPattern(m_kind.types[chosen].suffix);
    m_model->setNameFilters(filters);
    if (index < 0 || index >= m_kind.types.size())
        return;
    // A name that ends in one of the offered suffixes gets the chosen one instead. The new
    // name is the dialog's, not picked by the user.
    const QString name = m_ui->fileNameEdit->text();
    const QString suffix = QFileInfo(name).suffix();
    for (const SaveFileType& type : m_kind.types) {
        if (!suffix.isEmpty() && suffix.compare(type.suffix, Qt::CaseInsensitive) == 0) {
            const QString renamed =
                name.left(name.size() - suffix.size()) + m_kind.types[index].suffix;
            if (renamed != name)
                setProposedName(renamed, QString());
            return;
        }
    }
}

void SaveFileWindow::nameTyped() {
    m_dialogName.clear(); // whatever the field holds now, the user typed it
    showMessage({});
}

void SaveFileWindow::setProposedName(const QString& name, const QString& pickedIn) {
    m_dialogName = name;
    m_dialogNamePickedIn = pickedIn;
    m_ui->fileNameEdit->setText(name);
    showMessage({});
}

bool SaveFileWindow::namePicked() const {
    if (m_ui->fileNameEdit->text() != m_dialogName)
        return true; // typed
    return !m_dialogNamePickedIn.isEmpty() && m_dialogNamePickedIn == m_folder;
}

void SaveFileWindow::showMessage(const QString& text) {
    m_ui->messageLabel->setText(text);
    m_ui->messageLabel->setVisible(!text.isEmpty());
}

QString SaveFileWindow::typedPath() const {
    const QString name = m_ui->fileNameEdit->text();
    return name.isEmpty()
               ? QString()
               : QDir::cleanPath(QDir(m_folder).absoluteFilePath(withHomeExpanded(name)));
}

QStringList SaveFileWindow::selectedFiles() const {
    const QString path = m_chosen.isEmpty() ? typedPath() : m_chosen;
    return path.isEmpty() ? QStringList() : QStringList(path);
}

void SaveFileWindow::openFolder(const QString& folder) {
    showFolder(folder);
    if (m_historyAt < 0 || m_history[m_historyAt] != m_folder) {
        m_history.resize(m_historyAt + 1); // the folders Back left are no longer ahead
        m_history << m_folder;
        m_historyAt = m_history.size() - 1;
    }
    updateHistoryButtons();
}

void SaveFileWindow::goThroughHistory(int step) {
    // A folder removed since it was shown is left out, and the next one taken.
    for (qsizetype at = m_historyAt + step; at >= 0 && at < m_history.size();) {
        if (QFileInfo(m_history[at]).isDir()) {
            m_historyAt = at;
            showFolder(m_history[at]);
            break;
        }
        m_history.removeAt(at);
        if (step < 0) {
            --m_historyAt;
            --at;
        }
    }
    updateHistoryButtons();
}

void SaveFileWindow::updateHistoryButtons() {
    m_ui->backButton->setEnabled(m_historyAt > 0);
    m_ui->forwardButton->setEnabled(m_historyAt + 1 < m_history.size());
}

void SaveFileWindow::showFolder(const QString& folder) {
    m_folder = QDir::cleanPath(folder);
    m_ui->folderEdit->setText(shown(m_folder));
    m_ui->treeView->selectionModel()->clear(); // a selection in the folder left behind
    m_ui->treeView->setRootIndex(m_model->setRootPath(m_folder));
    m_folderModel->setRootPath(m_folder); // a model lists nothing before it has a root
    // Completions of what led here would only get in the way.
    m_nameCompleter->dismiss();
    m_folderCompleter->dismiss();
    m_ui->upButton->setEnabled(!QDir(m_folder).isRoot());
    m_ui->placesList->setCurrentItem(nullptr);
    for (int row = 0; row < m_ui->placesList->count(); ++row) {
        if (m_ui->placesList->item(row)->data(Qt::UserRole).toString() == m_folder)
            m_ui->placesList->setCurrentRow(row);
    }
    showMessage({});
}

void SaveFileWindow::openTypedFolder() {
    const QString typed = m_ui->folderEdit->text();
    const QFileInfo info(QDir(m_folder).absoluteFilePath(withHomeExpanded(typed)));
    if (info.isDir()) {
        openFolder(info.absoluteFilePath());
        return;
    }
    showMessage(info.exists() ? tr("“%1” is a file, not a folder.").arg(typed)
                              : tr("There is no folder “%1”.").arg(typed));
    m_ui->folderEdit->selectAll();
}

void SaveFileWindow::openParentFolder() {
    QDir folder(m_folder);
    if (folder.cdUp())
        openFolder(folder.absolutePath());
}

void SaveFileWindow::askForNewFolder() {
    const QDir here(m_folder);
    QString name = tr("New Folder");
    for (int n = 2; QFileInfo::exists(here.filePath(name)); ++n)
        name = tr("New Folder %1").arg(n);
    m_ui->newFolderEdit->setText(name);
    m_ui->newFolderBox->show();
    m_ui->newFolderEdit->setFocus();
    m_ui->newFolderEdit->selectAll();
}

void SaveFileWindow::createFolder() {
    // The folder is made with its final name and opened, as one step: a folder made first and
    // renamed in the list afterwards races with the list's own watch of the folder (the list
    // can drop the renamed entry).
    const QString name = m_ui->newFolderEdit->text().trimmed();
    if (name.isEmpty())
        return;
    if (name.contains(QLatin1Char('/')) || name.contains(QDir::separator()) ||
        name == QLatin1String(".") || name == QLatin1String("..")) {
        showMessage(tr("“%1” cannot be the name of a folder.").arg(name));
        return;
    }
    const QString path = QDir(m_folder).filePath(name);
    if (QFileInfo::exists(path)) {
        showMessage(tr("“%1” already exists here.").arg(name));
        return;
    }
    std::error_code error;
    std::filesystem::create_directory(std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        showMessage(tr("Could not create the folder “%1” in “%2”: %3.")
                        .arg(name, shown(m_folder), QString::fromStdString(error.message())));
        return;
    }
    m_ui->newFolderBox->hide();
    openFolder(path);
    m_ui->fileNameEdit->setFocus();
}

bool SaveFileWindow::completeByTab(QLineEdit* field, PathCompleter* completer) {
    QAbstractItemView* popup = completer->popup();
    const PathCompleter::Completion completion =
        popup->isVisible() && popup->currentIndex().isValid()
            ? completer->entry(popup->currentIndex().row())
            : completer->tabCompletion(field->text());
    if (completion.text.isEmpty() || completion.text == field->text())
        return false; // nothing to add: Tab moves on
    field->setText(completion.text);
    if (field == m_ui->fileNameEdit)
        nameTyped();
    // What is left to choose from (a folder's entries), or nothing after a whole file name.
    completer->setCompletionPrefix(completion.text);
    if (completion.ended) {
        popup->hide();
    } else {
        completer->typed();
        completer->complete();
    }
    return true;
}

bool SaveFileWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        // A popup that offers only what is typed already has nothing to add, and would take
        // the Enter meant for the field.
        for (PathCompleter* completer : {m_nameCompleter, m_folderCompleter}) {
            if (watched == completer->popup() && completer->offersOnlyWhatIsTyped()) {
                QMetaObject::invokeMethod(
                    completer,
                    [completer] {
                        if (completer->offersOnlyWhatIsTyped()) // typing may have gone on
                            completer->popup()->hide();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab completes in both fields, with the popup open (it has the keys then) or not.
    if (isTab(key)) {
        if ((watched == m_ui->fileNameEdit || watched == m_nameCompleter->popup()) &&
            completeByTab(m_ui->fileNameEdit, m_nameCompleter))
            return true;
        if ((watched == m_ui->folderEdit || watched == m_folderCompleter->popup()) &&
            completeByTab(m_ui->folderEdit, m_folderCompleter))
            return true;
    }
    // Enter in the popups: the completer takes the highlighted completion and nothing more
    // (the name field's Enter never saves from there). With none highlighted, "Look in" opens
    // the folder typed, as its Enter does without the popup; the name field does what its
    // Enter does only where that saves nothing (a folder typed) or where the popup offers
    // nothing but the name typed (a popup about to go), else the popup just closes.
    if (isEnter(key)) {
        QAbstractItemView* folders = m_folderCompleter->popup();
        QAbstractItemView* names = m_nameCompleter->popup();
        if (watched == folders && !m_folderCompleter->hasHighlight()) {
            folders->hide();
            openTypedFolder();
            return true;
        }
        if (watched == names && !m_nameCompleter->hasHighlight()) {
            const bool asTheField =
                m_nameCompleter->offersOnlyWhatIsTyped() || QFileInfo(typedPath()).isDir();
            names->hide();
            if (asTheField)
                accept();
            return true;
        }
    }
    if (watched == m_nameCompleter->popup() || watched == m_folderCompleter->popup())
        return QDialog::eventFilter(watched, event);
    if (watched == m_ui->folderEdit && isEnter(key)) {
        openTypedFolder(); // and nothing more: Save is not pressed
        return true;
    }
    if (watched == m_ui->newFolderEdit && isEnter(key)) {
        createFolder();
        return true;
    }
    if (watched == m_ui->newFolderEdit && key->key() == Qt::Key_Escape) {
        m_ui->newFolderBox->hide(); // and the dialog stays
        m_ui->fileNameEdit->setFocus();
        return true;
    }
    if (watched == m_ui->treeView) {
        QTreeView* view = m_ui->treeView;
        if (isEnter(key)) {
            // Enter opens the folder under the cursor, or saves as the file selected there.
            const QModelIndex current = view->currentIndex();
            if (current.isValid() && m_model->isDir(current)) {
                openFolder(m_model->filePath(current));
            } else if (current.isValid() && view->selectionModel()->isSelected(current)) {
                setProposedName(m_model->fileName(current), m_folder);
                accept();
            }
            return true;
        }
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            openParentFolder();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SaveFileWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses Save only from the fields that belong to the save: the name, the type
    // and the options. Elsewhere (the places, the tool buttons) it never saves.
    if (isEnter(event)) {
        QWidget* focus = focusWidget();
        const bool saves = focus == m_ui->fileNameEdit || focus == m_ui->typeCombo ||
                           m_optionBoxes.contains(qobject_cast<QCheckBox*>(focus));
        if (!saves) {
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void SaveFileWindow::accept() {
    const QString name = m_ui->fileNameEdit->text();
    const QString path = typedPath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const bool namesFolder = name.endsWith(QLatin1Char('/')) || name.endsWith(QDir::separator());
    if (info.isDir()) {
        // A folder's name goes there; the name field gets the proposed name back.
        openFolder(info.absoluteFilePath());
        setProposedName(m_proposedName, QString());
        m_ui->fileNameEdit->setFocus();
        m_ui->fileNameEdit->setSelection(
            0, static_cast<int>(QFileInfo(m_proposedName).completeBaseName().size()));
        return;
    }
    const QFileInfo folder(namesFolder ? path : info.absolutePath());
    if (!folder.isDir()) {
        showMessage(folder.exists()
                        ? tr("“%1” is a file, not a folder.").arg(shown(folder.absoluteFilePath()))
                        : tr("There is no folder “%1”.").arg(shown(folder.absoluteFilePath())));
        return;
    }
    // A name without a dot gets the suffix.
    const QString chosen = info.fileName().contains(QLatin1Char('.'))
                               ? path
                               : path + QLatin1Char('.') + defaultSuffix();
    const QFileInfo target(chosen);
    if (target.isDir()) {
        showMessage(tr("“%1” is a folder.").arg(target.fileName()));
        return;
    }
    // An existing file is replaced without a question, but only when the user picked it.
    if (target.exists() && !namePicked()) {
        showMessage(tr("“%1” already exists here. To replace it, type its name or click it "
                       "in the list.")
                        .arg(target.fileName()));
        m_ui->fileNameEdit->setFocus();
        m_ui->fileNameEdit->setSelection(0, static_cast<int>(target.completeBaseName().size()));
        return;
    }
    m_chosen = chosen;
    QDialog::accept();
}

} // namespace kiru
