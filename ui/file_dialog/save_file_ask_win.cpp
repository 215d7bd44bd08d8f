// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Windows: the system's own save dialog (places, search, new folder, as a Windows user knows
// it). It takes no check boxes of ours, so when the kind has options a small window asks
// for them once the name is chosen; cancelling it cancels the save.
#include "ui/file_dialog/save_file_ask.h"

#include "ui_save_file_options.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace kiru {

namespace {

// A type with a name filters the list; one without only gives the suffix.
QString nameFilter(const SaveFileType& type) {
    return type.description.isEmpty()
               ? QStringLiteral("All files (*)")
               : QStringLiteral("%1 (*.%2)").arg(type.description, type.suffix);
}

std::optional<QList<bool>> askForOptions(QWidget* parent, const SaveFileKind& kind,
                                         const QString& path, QList<bool> checked) {
    QDialog window(parent);
    Ui::SaveFileOptionsWindow ui;
    ui.setupUi(&window);
    window.setWindowTitle(kind.title);
    ui.fileLabel->setText(QFileInfo(path).fileName());
    QList<QCheckBox*> boxes;
    for (qsizetype i = 0; i < kind.options.size(); ++i) {
        auto* box = new QCheckBox(kind.options[i], &window);
        box->setObjectName(QStringLiteral("option%1").arg(i));
        box->setChecked(i < checked.size() && checked[i]);
        ui.optionsLayout->addWidget(box);
        boxes << box;
    }
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    checked.clear();
    for (const QCheckBox* box : boxes)
        checked << box->isChecked();
    return checked;
}

} // namespace

std::optional<SaveFileAnswer> askForSaveFile(QWidget* parent, const SaveFileKind& kind,
                                             const QString& proposedPath,
                                             const QList<bool>& optionChoices) {
    QFileDialog dialog(parent, kind.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // a name chosen is replaced
    QStringList filters;
    for (const SaveFileType& type : kind.types)
        filters << nameFilter(type);
    dialog.setNameFilters(filters);
    const QFileInfo proposed(proposedPath);
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    qsizetype chosenType = 0;
    for (qsizetype i = 0; i < kind.types.size(); ++i) {
        if (proposed.suffix().compare(kind.types[i].suffix, Qt::CaseInsensitive) == 0)
            chosenType = i;
    }
    if (chosenType < kind.types.size()) {
        dialog.selectNameFilter(filters[chosenType]);
        dialog.setDefaultSuffix(kind.types[chosenType].suffix);
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &filters, &kind](const QString& filter) {
                         const qsizetype i = filters.indexOf(filter);
                         if (i >= 0)
                             dialog.setDefaultSuffix(kind.types[i].suffix);
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString path = dialog.selectedFiles().front();
    if (path.isEmpty())
        return std::nullopt;
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')) && !dialog.defaultSuffix().isEmpty())
        path += QLatin1Char('.') + dialog.defaultSuffix();

    QList<bool> checked = optionChoices;
    if (!kind.options.isEmpty()) {
        std::optional<QList<bool>> options = askForOptions(parent, kind, path, checked);
        if (!options)
            return std::nullopt;
        checked = *options;
    }
    return SaveFileAnswer{path, checked};
}

} // namespace kiru
