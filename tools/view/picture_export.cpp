// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tools/view/picture_export.h"

#include "tools/view/view_window.h"
#include "ui/graph/chart_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kiru {

std::optional<QSize> parsePictureSize(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    constexpr int smallest = 16;
    constexpr int largest = 16384;
    if (width < smallest || height < smallest || width > largest || height > largest)
        return std::nullopt;
    return QSize(width, height);
}

bool isPictureFileName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("svg") ||
           suffix == QLatin1String("pdf");
}

int exportPicture(const PictureExport& request, std::FILE* errors) {
    ViewWindow window; // never shown: the chart is drawn straight into the file
    window.setXAxis(request.axis);
    bool allRead = true;
    for (const QString& path : request.files) {
        const QString shown = QDir::toNativeSeparators(path);
        try {
            DataFileContent content = readDataFile(path.toStdString());
            for (const std::string& note : content.notes)
                std::fprintf(errors, "kiru-view: %s: %s\n", qPrintable(shown), note.c_str());
            window.addRecording(QFileInfo(path).fileName(), std::move(content));
        } catch (const DataFileReadError& e) {
            std::fprintf(errors, "kiru-view: %s: %s\n", qPrintable(shown),
                         qPrintable(QString::fromUtf8(e.what())));
            allRead = false;
        } catch (const std::bad_alloc&) {
            std::fprintf(errors, "kiru-view: %s: not enough memory to hold it\n",
                         qPrintable(shown));
            allRead = false;
        }
    }
    if (!allRead) {
        std::fprintf(errors, "kiru-view: no picture written\n");
        return 1;
    }
    const QString error = window.tools().saveImage(request.output, request.size);
    if (!error.isEmpty()) {
        std::fprintf(errors, "kiru-view: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace kiru
