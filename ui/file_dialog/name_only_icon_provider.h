// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Icons and type names for a folder listing from what the listing already knows (kind and
// name), never from a file's bytes: the standard provider sniffs contents, and reading some
// special files blocks for good (the kernel's message log in /proc as root, a FIFO), which
// would hang the listing and the dialog with it.

#include <QAbstractFileIconProvider>
#include <QIcon>

namespace kiru {

// Called on the listing's own thread, so the icons are made beforehand (on the GUI thread,
// where the provider is made).
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    NameOnlyIconProvider();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};

} // namespace kiru
