// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view: shows data files written by the station or kiru-record in a chart window, or
// writes that chart to a picture file (--export).

#include "core/command_line.h"
#include "tools/view/picture_export.h"
#include "tools/view/view_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Status of a wrong command line, as for the station's other tools.
constexpr int exitUsage = 2;

// The picture is drawn without a display: the offscreen platform, unless one was chosen.
bool asksForExport(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--export") == 0 || std::strncmp(argv[i], "--export=", 9) == 0)
            return true;
    }
    return false;
}

int usageError(const QString& message) {
    std::fprintf(stderr, "kiru-view: %s\nTry 'kiru-view --help' for more information.\n",
                 qPrintable(message));
    return exitUsage;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool exporting = asksForExport(argc, argv);
    if (exporting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // --help and --version need no display: a console application object answers them.
    const std::unique_ptr<QCoreApplication> app =
        kiru::asksForHelpOrVersion(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                                               : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kiru-view"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIRU_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows data files written by the KIRU station or kiru-record, each as a "
                       "series of its own, in the station's chart; or writes that chart to a "
                       "PNG, SVG or PDF file without a window."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption sensorTime(
        {QStringLiteral("t"), QStringLiteral("sensor-time")},
        QStringLiteral("Start with the sensor time on the X axis instead of the reading's "
                       "number (key T switches)."));
    const QCommandLineOption exportTo(
        QStringLiteral("export"),
        QStringLiteral("Write the chart of the files to OUT (PNG, SVG or PDF by its suffix) "
                       "instead of opening a window; needs no display."),
        QStringLiteral("OUT"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("The picture's size in pixels for --export (default %1x%2).")
            .arg(kiru::PictureExport::defaultSize().width())
            .arg(kiru::PictureExport::defaultSize().height()),
        QStringLiteral("WxH"));
    parser.addOptions({sensorTime, exportTo, size});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Data files to show; more can be dropped on the "
                                                "window."),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(EXIT_SUCCESS);
    if (parser.isSet(version))
        parser.showVersion();
    const kiru::XAxis axis =
        parser.isSet(sensorTime) ? kiru::XAxis::SensorTime : kiru::XAxis::Index;

    if (parser.isSet(exportTo)) {
        kiru::PictureExport request;
        request.output = parser.value(exportTo);
        request.files = parser.positionalArguments();
        request.axis = axis;
        if (!kiru::isPictureFileName(request.output)) {
            return usageError(QStringLiteral("--export: \"%1\" does not end in .png, .svg or .pdf")
                                  .arg(request.output));
        }
        if (parser.isSet(size)) {
            const std::optional<QSize> asked = kiru::parsePictureSize(parser.value(size));
            if (!asked) {
                return usageError(QStringLiteral("--size: \"%1\" is not WIDTHxHEIGHT with each "
                                                 "side 16 to 16384 pixels")
                                      .arg(parser.value(size)));
            }
            request.size = *asked;
        }
        if (request.files.isEmpty())
            return usageError(QStringLiteral("--export needs at least one FILE"));
        return kiru::exportPicture(request, stderr);
    }
    if (parser.isSet(size))
        return usageError(QStringLiteral("--size is for --export"));

    kiru::ViewWindow window;
    window.setXAxis(axis);
    // The files are read while the window appears.
    window.openFiles(parser.positionalArguments());
    window.showMaximized();
    const int status = QApplication::exec();
    return status != 0 ? status : window.problems().isEmpty() ? 0 : 1;
}
