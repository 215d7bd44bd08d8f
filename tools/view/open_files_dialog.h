// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// kiru-view's question for the data files to open.

#include <QStringList>

class QWidget;

namespace kiru {

// Asks for one or more existing files, listing folder first; the chosen paths, or none when
// the user cancelled. The list shows data files (.csv, .txt) or, as chosen, every file, and
// reads none of them.
QStringList askForDataFiles(QWidget* parent, const QString& folder);

} // namespace kiru
