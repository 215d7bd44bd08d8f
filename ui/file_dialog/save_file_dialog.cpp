// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/save_file_dialog.h"

#include "ui/file_dialog/name_only_icon_provider.h"
#include "ui_save_file_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>

namespace kiru {

SaveFileKind SaveFileKind::dataFile() {
    return {QStringLiteral("Save file as"),
            {{QStringLiteral("csv"), QString()}},
            QStringLiteral("kiru_data.csv")};
}

SaveFileDialog::SaveFileDialog(SaveFileKind kind) : m_kind(std::move(kind)) {}

QString SaveFileDialog::proposedPath() const {
    return m_lastPath.isEmpty() ? m_kind.defaultFileName : m_lastPath;
}

std::optional<QString> SaveFileDialog::ask(QWidget* parent) {
    SaveFileWindow dialog(proposedPath(), m_kind, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

SaveFileNameProvider makeSaveFileDialogProvider() {
    auto dialog = std::make_shared<SaveFileDialog>();
    return SaveFileNameProvider([dialog](QWidget* parent) { return dialog->ask(parent); },
                                [dialog](const QString& path) { dialog->remember(path); });
}

SaveFileWindow::SaveFileWindow(const QString& proposed, SaveFileKind kind, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SaveFileWindow>()), m_kind(std::move(kind)),
      m_model(new QFileSystemModel(this)) {
    m_ui->setupUi(this);
    setWindowTitle(m_kind.title);
    for (const SaveFileType& type : m_kind.types)
        m_ui->typeCombo->addItem(QStringLiteral("%1 (*.%2)").arg(type.description, type.suffix));
    m_ui->typeLabel->setVisible(m_kind.types.size() > 1);
    m_ui->typeCombo->setVisible(m_kind.types.size() > 1);
    m_ui->buttonBox->button(QDialogButtonBox::Save)->setDefault(true);

    // The model owns no provider: this one lives as long as the dialog.
    auto* icons = new NameOnlyIconProvider;
    connect(this, &QObject::destroyed, [icons] { delete icons; });
    m_model->setIconProvider(icons);
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    m_model->setReadOnly(true);
    m_ui->treeView->setModel(m_model);
    m_ui->treeView->sortByColumn(0, Qt::AscendingOrder);
    m_ui->treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->treeView->header()->setStretchLastSection(false);

    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &SaveFileWindow::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->upButton, &QToolButton::clicked, this, [this] {
        QDir folder(m_folder);
        if (folder.cdUp())
            openFolder(folder.absolutePath());
    });
    connect(m_ui->folderEdit, &QLineEdit::returnPressed, this, [this] {
        const QFileInfo typed(QDir(m_folder).absoluteFilePath(m_ui->folderEdit->text()));
        if (typed.isDir())
            openFolder(typed.absoluteFilePath());
        else
            m_ui->folderEdit->setText(QDir::toNativeSeparators(m_folder));
    });
    connect(m_ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_model->isDir(current))
                    m_ui->fileNameEdit->setText(m_model->fileName(current));
            });
    connect(m_ui->treeView, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (m_model->isDir(index)) {
            openFolder(m_model->filePath(index));
        } else {
            m_ui->fileNameEdit->setText(m_model->fileName(index));
            accept();
        }
    });

    const QFileInfo start(proposed);
    const QString folder = start.absolutePath();
    openFolder(QFileInfo(folder).isDir() ? folder : QDir::currentPath());
    m_ui->fileNameEdit->setText(start.fileName());
    // The type of the proposed name is the one chosen; choosing another renames it.
    for (qsizetype i = 0; i < m_kind.types.size(); ++i) {
        if (start.suffix().compare(m_kind.types[i].suffix, Qt::CaseInsensitive) == 0)
            m_ui->typeCombo->setCurrentIndex(static_cast<int>(i));
    }
    connect(m_ui->typeCombo, &QComboBox::currentIndexChanged, this, &SaveFileWindow::typeChosen);
    m_ui->fileNameEdit->setFocus();
    m_ui->fileNameEdit->setSelection(0, static_cast<int>(start.completeBaseName().size()));
}

SaveFileWindow::~SaveFileWindow() = default;

QString SaveFileWindow::defaultSuffix() const {
    const int chosen = m_ui->typeCombo->currentIndex();
    return chosen >= 0 && chosen < m_kind.types.size() ? m_kind.types[chosen].suffix : QString();
}

void SaveFileWindow::typeChosen(int index) {
    if (index < 0 || index >= m_kind.types.size())
        return;
    // A name that ends in one of the offered suffixes gets the chosen one instead.
    const QString name = m_ui->fileNameEdit->text();
    const QString suffix = QFileInfo(name).suffix();
    for (const SaveFileType& type : m_kind.types) {
        if (!suffix.isEmpty() && suffix.compare(type.suffix, Qt::CaseInsensitive) == 0) {
            m_ui->fileNameEdit->setText(name.left(name.size() - suffix.size()) +
                                        m_kind.types[index].suffix);
            return;
        }
    }
}

QString SaveFileWindow::typedPath() const {
    const QString name = m_ui->fileNameEdit->text();
    return name.isEmpty() ? QString() : QDir(m_folder).absoluteFilePath(name);
}

QStringList SaveFileWindow::selectedFiles() const {
    const QString path = m_chosen.isEmpty() ? typedPath() : m_chosen;
    return path.isEmpty() ? QStringList() : QStringList(path);
}

void SaveFileWindow::openFolder(const QString& folder) {
    m_folder = QDir::cleanPath(folder);
    m_ui->folderEdit->setText(QDir::toNativeSeparators(m_folder));
    m_ui->treeView->setRootIndex(m_model->setRootPath(m_folder));
    m_ui->upButton->setEnabled(!QDir(m_folder).isRoot());
}

void SaveFileWindow::accept() {
    const QString path = typedPath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir()) {
        openFolder(info.absoluteFilePath());
        m_ui->fileNameEdit->clear();
        return;
    }
    // A name without a dot gets the suffix; an existing file is replaced without a question.
    m_chosen = info.fileName().contains(QLatin1Char('.'))
                   ? path
                   : path + QLatin1Char('.') + defaultSuffix();
    QDialog::accept();
}

} // namespace kiru
