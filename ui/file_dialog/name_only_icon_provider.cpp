// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/file_dialog/name_only_icon_provider.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace kiru {

NameOnlyIconProvider::NameOnlyIconProvider()
    : m_folderIcon(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      m_fileIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {
    setOptions(DontUseCustomDirectoryIcons);
}

QIcon NameOnlyIconProvider::icon(IconType type) const {
    return type == Folder || type == Drive ? m_folderIcon : m_fileIcon;
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    return info.isDir() ? m_folderIcon : m_fileIcon;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    if (info.isDir())
        return QStringLiteral("Folder");
    if (!info.isFile())
        return QStringLiteral("Special file");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" file");
}

} // namespace kiru
