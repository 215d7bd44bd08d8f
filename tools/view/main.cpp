// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-view: shows data files written by the station or kiru-record in a chart window, or
// writes that chart to a picture file (--export).
// Exit code 0 when every file was shown, 1 when a file could not be, 2 for a bad command line.

#include "core/command_line.h"
#include "core/file_system.h"
#include "tools/view/picture_export.h"
#include "tools/view/view_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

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

// The help text as the other tools give it: the program's name alone in the usage line and
// a closing paragraph.
QString usage(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text.replace(0, text.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: kiru-view [options] [FILE...]"));
    return text + QStringLiteral(
                      "\n"
                      "Files can also be opened with File > Open (Ctrl+O) or File > Open Recent, "
                      "or\n"
                      "dropped on the window; F5 reads every file again. Only regular files are "
                      "read.\n"
                      "Over the chart, A and B put the cursors, Left/Right move them, Delete "
                      "removes\n"
                      "them, and Ctrl+Shift+C copies their figures as tab-separated text; V "
                      "shows\n"
                      "the speed of each file under the distances.\n"
                      "With --export OUT the chart of the files is written to OUT and no window "
                      "opens.\n"
                      "The exit status is 0 when every file was shown, 1 when a file could not "
                      "be\n"
                      "shown or read again, and 2 for a bad command line.\n");
}

// A wrong command line, as the station's other tools answer it: the reason, the usage, status 2.
int usageError(const QCommandLineParser& parser, const QString& message) {
    std::fprintf(stderr, "kiru-view: %s\n\n%s", qPrintable(message), qPrintable(usage(parser)));
    return 2;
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
                                 QStringLiteral("Data files to show; more can be opened from "
                                                "the File menu or dropped on the window."),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser, parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usage(parser)), stdout);
        return 0;
    }
    if (parser.isSet(version))
        parser.showVersion();
    parser.process(*app); // --help-all ends here
    const kiru::XAxis axis =
        parser.isSet(sensorTime) ? kiru::XAxis::SensorTime : kiru::XAxis::Index;

    if (parser.isSet(exportTo)) {
        kiru::PictureExport request;
        request.output = parser.value(exportTo);
        request.files = parser.positionalArguments();
        request.axis = axis;
        // Refused before any file is read (the save itself refuses it too).
        if (const std::string refusal =
                kiru::file_system::deviceNameRefusal(request.output.toStdString());
            !refusal.empty()) {
            return usageError(parser,
                              QStringLiteral("--export: %1").arg(QString::fromStdString(refusal)));
        }
        if (!kiru::isPictureFileName(request.output)) {
            return usageError(parser,
                              QStringLiteral("--export: \"%1\" does not end in .png, .svg or .pdf")
                                  .arg(request.output));
        }
        if (parser.isSet(size)) {
            const std::optional<QSize> asked = kiru::parsePictureSize(parser.value(size));
            if (!asked) {
                return usageError(parser, QStringLiteral("--size: \"%1\" is not WIDTHxHEIGHT "
                                                         "with each side 16 to 16384 pixels")
                                              .arg(parser.value(size)));
            }
            request.size = *asked;
        }
        if (request.files.isEmpty())
            return usageError(parser, QStringLiteral("--export needs at least one FILE"));
        return kiru::exportPicture(request, stderr);
    }
    if (parser.isSet(size))
        return usageError(parser, QStringLiteral("--size is for --export"));

    kiru::ViewWindow window;
    window.setXAxis(axis);
    // The files are read while the window appears.
    window.openFiles(parser.positionalArguments());
    window.showMaximized();
    const int status = QApplication::exec();
    return status != 0 ? status : window.problems().isEmpty() ? 0 : 1;
}
