// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-sibling-probe: put where the station is installed, prints on two lines which kiru-view
// the station there would start (empty when none) and where that one belongs, as the
// station's "Open in kiru-view" looks for it.
#include "app/sibling_program.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    const kiru::SiblingProgram program =
        kiru::findSiblingProgram(QStringLiteral("kiru-view"), {QStringLiteral("../tools/view")});
    std::printf("%s\n%s\n", qPrintable(program.path), qPrintable(program.expected));
    return 0;
}
