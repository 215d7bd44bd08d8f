// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-station-drive: works the station's windows the way a user does and saves pictures of
// them; scripts/test-windows runs it under Wine, once for each display scaling.
//   kiru-station-drive <picture folder> <data file>
// Steps: the main window shows; the setup dialog lists the ports, is pictured on the screen by
// the script (the control panel must not cover it) and is answered with the simulated sensor;
// readings arrive; the graph window shows; measuring stops, Save writes <data file> (the name
// is given instead of asked), then Save shows the save dialog, in which the script picks
// <data file> again and answers the question about replacing it; a Save into a folder that
// does not exist brings the error report's box, pictured on the screen by the script, and
// after its OK the main window has the keyboard again; with KIRU_DRIVE_CHART_KEYS=1 the
// script puts cursors A and B on the chart with its keys, the difference box shows, key M
// puts a marker with a note and key S opens the spectrum window, clear of the panel (the
// drive says what it waits for in <data file>.step, one word and the chart's points in the
// display's pixels, and the script answers with keys and pictures of the screen); the help
// window shows, fits the screen, and its button opens the system's device list (on Windows:
// cmd.exe /k devmgmt.msc), or, where the Device Manager is missing, the error report says
// so. Each window is pictured as <name>_<dpi>dpi.png, dpi being what the
// program sees (96 times the device pixel ratio), and no text in it may be cut off. One line
// per step on stdout, "FAILED" on the lines of the steps that failed; exit code 0 when none
// did.
#include "serial/serial_settings.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "tests/support/window_driver.h"
#include "ui/file_dialog/on_top_windows.h"
#include "ui/file_dialog/save_file_dialog.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/graph/spectrum_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <qcustomplot.h>
#include <thread>

using namespace kiru;

namespace {

int failures = 0;

void report(bool ok, const QString& what) {
    std::printf("%s %s\n", ok ? "ok" : "FAILED", qPrintable(what));
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

bool shown(const QWidget& window) {
    return window.isVisible() && window.windowHandle() != nullptr &&
           window.windowHandle()->isExposed();
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The display's scaling as the program sees it: "96", "120", "144".
QString dpiName = QStringLiteral("96");

QString pictureName(const char* name) {
    return QStringLiteral("%1_%2dpi.png").arg(QString::fromLatin1(name), dpiName);
}

void picture(QWidget& window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(pictureName(name));
    report(window.grab().save(path), QStringLiteral("picture %1").arg(path));
}

// The width a control's text takes and the width it has; a text wider than its room is cut
// off on the screen.
struct TextRoom {
    QString text;
    int needed = 0;
    int available = 0;
};

std::optional<TextRoom> textRoom(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty() || label->wordWrap()) {
            return std::nullopt;
        }
        return TextRoom{label->text(), metrics.horizontalAdvance(label->text()),
                        label->contentsRect().width() - 2 * label->margin()};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        // The frame and margins the style draws around the label.
        const QRect inside =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return TextRoom{button->text(), metrics.horizontalAdvance(button->text()), inside.width()};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        // The 2 pixels each side that a line edit keeps free of text.
        return TextRoom{edit->text(), metrics.horizontalAdvance(edit->text()),
                        edit->contentsRect().width() - 4};
    }
    return std::nullopt;
}

// Every visible text of the window fits its control.
void checkTexts(const QWidget& window, const QString& what) {
    QStringList cut;
    const auto widgets = window.findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (!widget->isVisibleTo(&window)) {
            continue;
        }
        if (const auto room = textRoom(*widget); room && room->needed > room->available) {
            cut << QStringLiteral("%1 \"%2\" (%3 of %4 px)")
                       .arg(widget->objectName(), room->text)
                       .arg(room->needed)
                       .arg(room->available);
        }
    }
    report(cut.isEmpty(), QStringLiteral("%1: every text fits%2")
                              .arg(what, cut.isEmpty() ? QString()
                                                       : QStringLiteral(": cut off ") +
                                                             cut.join(QStringLiteral(", "))));
}

// The window, frame included, lies on the screen's free area: none of it is out of reach.
void checkOnScreen(const QWidget& window, const QString& what) {
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    report(available.contains(frame), QStringLiteral("%1 on the screen: frame %2, screen %3")
                                          .arg(what, describe(frame), describe(available)));
}

// Waits for a picture that scripts/test-windows takes of the screen while a window is up.
bool screenPictured(const QDir& folder, const char* name) {
    const QString path = folder.filePath(pictureName(name));
    const bool taken =
        test::waitFor([&] { return QFileInfo::exists(path); }, std::chrono::seconds(60));
    report(taken, QStringLiteral("pictured on the screen: %1").arg(path));
    return taken;
}

// The always-on-top panel steps back while a modal window of the station is up.
void checkPanelBack(const QWidget& panel, const QString& what) {
    const bool onTop = panel.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    report(!onTop, QStringLiteral("the control panel is not on top while %1 is up").arg(what));
}

// Tells the script what the drive waits for now: a word and the chart's points.
void askScript(const QString& stepFile, const QString& step, const QList<QPoint>& points = {}) {
    QStringList words{step};
    for (const QPoint& point : points)
        words << QString::number(point.x()) << QString::number(point.y());
    QFile file(stepFile + QStringLiteral(".new"));
    if (file.open(QIODevice::WriteOnly))
        file.write((words.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
    file.close();
    QFile::remove(stepFile);
    QFile::rename(file.fileName(), stepFile);
}

// Whether part of a picture shows something drawn (more than one colour), not bare ground.
bool drawnIn(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    QSet<QRgb> colours;
    for (int y = inside.top(); y <= inside.bottom(); y += 2)
        for (int x = inside.left(); x <= inside.right(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 8;
}

// The keys pressed in a window, for the report.
class KeyLog : public QObject {
public:
    using QObject::QObject;

    QString describe() const {
        return m_keys.isEmpty()
                   ? QString()
                   : QStringLiteral("; keys it received: ") + m_keys.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            m_keys << QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString();
        }
        return false;
    }

private:
    QStringList m_keys;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As kiru-station's main: no dialog under the panel, the keyboard back afterwards.
    DialogsAboveOnTopWindows dialogs;
    app.installEventFilter(&dialogs);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kiru-station-drive <picture folder> <data file>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString dataFile = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    // Whatever blocks, the run ends, a call that never returns included: the watch is a
    // thread of its own, not a timer of the event loop.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(300));
        report(false, QStringLiteral("the run ended within 300 s (the step after the last line "
                                     "above did not finish)"));
        std::_Exit(1);
    }).detach();

    // The first Save writes the data file under the name given; the second asks the station's
    // save dialog, in which scripts/test-windows picks that file again and answers the
    // question about replacing it.
    SaveFileNameProvider saveDialog = makeSaveFileDialogProvider();
    bool askTheDialog = false;
    std::optional<QString> givenName; // instead of the data file
    MainWindow window(SaveFileNameProvider(
        [&](QWidget* parent) {
            if (givenName)
                return givenName;
            return askTheDialog ? saveDialog.ask(parent) : std::optional<QString>(dataFile);
        },
        [](const QString&) {}));
    GraphWindow graph;
    HelpWindow help;
    graph.setAttribute(Qt::WA_QuitOnClose, false);
    help.setAttribute(Qt::WA_QuitOnClose, false);
    window.attachWindows(&graph, &help);
    window.show();

    report(test::waitFor([&] { return shown(window); }, std::chrono::seconds(30)),
           QStringLiteral("main window shown"));
    dpiName = QString::number(qRound(96 * window.devicePixelRatioF()));
    report(true, QStringLiteral("display: %1 dpi (device pixel ratio %2, screen %3 dpi)")
                     .arg(dpiName)
                     .arg(window.devicePixelRatioF())
                     .arg(window.screen()->logicalDotsPerInch()));
    report(window.windowTitle() == QLatin1String("KIRU "),
           QStringLiteral("main window title \"%1\"").arg(window.windowTitle()));
    // The panel keeps its designed size; the menu bar above it takes what the style needs.
    const QSize panel = test::child<QWidget>(window, "panel")->size();
    report(panel == QSize(365, 288),
           QStringLiteral("main window panel %1x%2 (designed 365x288); frame %3, client %4")
               .arg(panel.width())
               .arg(panel.height())
               .arg(describe(window.frameGeometry()), describe(window.geometry())));

    // The setup dialog: pictured, then answered with the simulated sensor.
    bool answered = false;
    test::answerModal(
        [&](QWidget* modal) {
            auto* port = modal->findChild<QComboBox*>(QStringLiteral("portCombo"));
            if (port == nullptr || !shown(*modal)) {
                return false;
            }
            QStringList ports;
            for (int i = 0; i < port->count(); ++i) {
                ports << port->itemText(i);
            }
            report(ports.contains(QString::fromLatin1(simulatedPortName)),
                   QStringLiteral("setup dialog lists the ports: %1").arg(ports.join(", ")));
            port->setEditText(QString::fromLatin1(simulatedPortName));
            checkTexts(*modal, QStringLiteral("setup dialog"));
            checkOnScreen(*modal, QStringLiteral("setup dialog"));
            picture(*modal, folder, "setup_dialog");
            checkPanelBack(window, QStringLiteral("the setup dialog"));
            screenPictured(folder, "setup_dialog_screen");
            // How the dialog ends: a key reaching it after OK (one held down on the display)
            // would end it once more, with Cancel.
            auto* keys = new KeyLog(modal);
            modal->installEventFilter(keys);
            QObject::connect(
                qobject_cast<QDialog*>(modal), &QDialog::finished, modal, [keys, port](int result) {
                    const bool ok =
                        result == QDialog::Accepted && port->currentText() == QLatin1String("SIM");
                    report(ok, QStringLiteral("setup dialog ended with %1, port %2%3")
                                   .arg(result == QDialog::Accepted ? QStringLiteral("OK")
                                                                    : QStringLiteral("Cancel"),
                                        port->currentText(), keys->describe()));
                });
            modal->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            answered = true;
            return true;
        },
        std::chrono::seconds(90));
    test::child<QSlider>(window, "periodSlider")->setValue(20);
    test::child<QPushButton>(window, "portSetupButton")->click();
    report(answered, QStringLiteral("setup dialog answered with SIM"));

    // Readings arrive: the distance field changes.
    auto* distance = test::child<QLineEdit>(window, "distanceEdit");
    QSet<QString> distances;
    const bool arrived = test::waitFor(
        [&] {
            distances.insert(distance->text());
            return distances.size() >= 6;
        },
        std::chrono::seconds(30));
    report(arrived, QStringLiteral("readings arrive (%1 distances seen)").arg(distances.size()));
    checkTexts(window, QStringLiteral("main window"));
    checkOnScreen(window, QStringLiteral("main window"));
    picture(window, folder, "main_window");

    test::child<QPushButton>(window, "showGraphButton")->click();
    report(test::waitFor([&] { return shown(graph); }, std::chrono::seconds(30)),
           QStringLiteral("graph window shown"));
    // A few more points drawn.
    int replots = 0;
    QObject::connect(graph.chart(), &QCustomPlot::afterReplot, &graph, [&replots] { ++replots; });
    test::waitFor([&replots] { return replots >= 3; }, std::chrono::seconds(30));
    checkTexts(graph, QStringLiteral("graph window"));
    picture(graph, folder, "graph_window");

    // Stop; Save with the name given.
    test::child<QPushButton>(window, "startStopButton")->click();
    QFile::remove(dataFile);
    test::child<QPushButton>(window, "saveButton")->click();
    report(test::waitFor([&] { return QFileInfo(dataFile).size() > 0; }, std::chrono::seconds(30)),
           QStringLiteral("Save wrote %1").arg(dataFile));

    // Started in the program's own folder, as the Start menu's shortcut starts it, the dialog
    // proposes a folder the user may write, not the installation folder.
    const QString proposed = proposedSaveFolder();
    report(!proposed.isEmpty() && QDir(proposed) != QDir(QCoreApplication::applicationDirPath()) &&
               QFileInfo(proposed).isDir(),
           QStringLiteral("the save dialog proposes %1 (started in %2, the program's folder %3)")
               .arg(QDir::toNativeSeparators(proposed),
                    QDir::toNativeSeparators(QDir::currentPath()),
                    QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));

    // Save again through Windows' own dialog: scripts/test-windows pictures it, types the data
    // file's path and answers Windows' question about replacing it with Yes.
    QFile::resize(dataFile, 0);
    // The button is pressed as a user presses it: in the panel, which then has the keyboard.
    window.activateWindow();
    test::waitFor([&] { return window.isActiveWindow(); }, std::chrono::seconds(10));
    askTheDialog = true;
    test::child<QPushButton>(window, "saveButton")->click(); // returns once the dialog closed
    askTheDialog = false;
    report(QFileInfo(dataFile).size() > 0,
           QStringLiteral("the save dialog replaced %1 after the question").arg(dataFile));
    // The keyboard is back with the window that opened the dialog.
    report(test::waitFor([&] { return QApplication::activeWindow() == &window; },
                         std::chrono::seconds(10)),
           QStringLiteral("the main window has the keyboard after the dialog (active: %1)")
               .arg(QApplication::activeWindow() != nullptr
                        ? QApplication::activeWindow()->windowTitle()
                        : QStringLiteral("none")));

    // A Save into a folder that does not exist: the error report's box comes up in the middle
    // of the screen, where the panel is. The script pictures the screen; then OK, and the
    // keyboard is back with the main window.
    const QString missingFolder = QDir(QFileInfo(dataFile).absolutePath())
                                      .filePath(QStringLiteral("no such folder/kiru_data.csv"));
    givenName = missingFolder;
    bool boxSeen = false;
    test::answerModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr || !shown(*box))
                return false;
            boxSeen = true;
            report(box->text().contains(QStringLiteral("no such folder")),
                   QStringLiteral("the error report names the failed save: \"%1\"")
                       .arg(box->text().section(QLatin1Char('\n'), 0, 0)));
            checkOnScreen(*box, QStringLiteral("error box"));
            picture(*box, folder, "message_box");
            checkPanelBack(window, QStringLiteral("the error report's box"));
            screenPictured(folder, "message_box_screen");
            box->button(QMessageBox::Ok)->click();
            return true;
        },
        std::chrono::seconds(90));
    test::child<QPushButton>(window, "saveButton")->click(); // returns once the box closed
    givenName.reset();
    report(boxSeen, QStringLiteral("the error report's box came for a Save into %1")
                        .arg(QDir::toNativeSeparators(missingFolder)));
    report(test::waitFor([&] { return QApplication::activeWindow() == &window; },
                         std::chrono::seconds(10)) &&
               window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint),
           QStringLiteral("the main window is on top with the keyboard after the box (active: %1)")
               .arg(QApplication::activeWindow() != nullptr
                        ? QApplication::activeWindow()->windowTitle()
                        : QStringLiteral("none")));

    if (qEnvironmentVariable("KIRU_DRIVE_CHART_KEYS") == QLatin1String("1")) {
        // The chart's keys as a user presses them, with the pointer over the chart: the script
        // moves the pointer to the points named and presses A, B, M (and types a note), S.
        const QString steps = dataFile + QStringLiteral(".step");
        ChartTools& tools = graph.tools();
        QCustomPlot* chart = graph.chart();
        graph.show();
        graph.raise();
        graph.activateWindow();
        test::waitFor([&] { return graph.isActiveWindow(); }, std::chrono::seconds(10));
        const QRect plot = chart->axisRect()->rect();
        const auto onDisplay = [&](double share) {
            const QPoint at = chart->mapToGlobal(
                QPoint(plot.left() + qRound(share * plot.width()), plot.center().y()));
            return QPoint(qRound(at.x() * graph.devicePixelRatioF()),
                          qRound(at.y() * graph.devicePixelRatioF()));
        };
        askScript(steps, QStringLiteral("cursors"), {onDisplay(0.3), onDisplay(0.7)});
        const bool cursors = test::waitFor(
            [&] {
                return tools.cursorPoint(ChartTools::Cursor::A) &&
                       tools.cursorPoint(ChartTools::Cursor::B) && tools.isDifferenceShown();
            },
            std::chrono::seconds(90));
        report(cursors && tools.cursorPoint(ChartTools::Cursor::A) <
                              tools.cursorPoint(ChartTools::Cursor::B),
               QStringLiteral("keys A and B put the cursors (points %1 and %2 of the chart)")
                   .arg(tools.cursorPoint(ChartTools::Cursor::A).value_or(0) + 1)
                   .arg(tools.cursorPoint(ChartTools::Cursor::B).value_or(0) + 1));
        const QString difference = tools.differenceText();
        report(difference.contains(QStringLiteral("ΔN ")) &&
                   difference.contains(QStringLiteral("mean speed")),
               QStringLiteral("the difference box: %1")
                   .arg(difference.section(QLatin1Char('\n'), 0, 3)
                            .replace(QLatin1Char('\n'), QStringLiteral(" | "))));
        if (const auto* box = chart->findChild<QLabel*>(QStringLiteral("differenceBox"))) {
            const QImage image = graph.grab().toImage();
            const QRect boxInWindow(box->mapTo(&graph, QPoint(0, 0)), box->size());
            const double ratio = graph.devicePixelRatioF();
            const QRect boxPixels(qRound(boxInWindow.x() * ratio), qRound(boxInWindow.y() * ratio),
                                  qRound(boxInWindow.width() * ratio),
                                  qRound(boxInWindow.height() * ratio));
            report(box->isVisible() && drawnIn(image, boxPixels),
                   QStringLiteral("the difference box is drawn in the chart's picture at %1")
                       .arg(describe(boxPixels)));
            report(image.save(folder.filePath(pictureName("chart_cursors"))),
                   QStringLiteral("picture %1").arg(pictureName("chart_cursors")));
        } else {
            report(false, QStringLiteral("the chart has a difference box"));
        }
        askScript(steps, QStringLiteral("cursors-shown"));
        screenPictured(folder, "chart_cursors_screen");

        askScript(steps, QStringLiteral("marker"), {onDisplay(0.5)});
        report(test::waitFor([&] { return tools.isMarkerNoteOpen(); }, std::chrono::seconds(60)),
               QStringLiteral("key M opens the marker's note field"));
        askScript(steps, QStringLiteral("note"));
        const auto noted = [&] {
            const auto& markers = tools.markers(0).markers();
            return !tools.isMarkerNoteOpen() && markers.size() == 1 && markers[0].note == "peak";
        };
        report(test::waitFor(noted, std::chrono::seconds(60)),
               QStringLiteral("a marker with the note \"peak\" at reading %1")
                   .arg(tools.markers(0).empty() ? 0 : tools.markers(0).markers()[0].reading));
        picture(graph, folder, "chart_marker");

        askScript(steps, QStringLiteral("spectrum"), {onDisplay(0.5)});
        SpectrumWindow* spectrum = nullptr;
        const bool computed = test::waitFor(
            [&] {
                spectrum = graph.findChild<SpectrumWindow*>(QStringLiteral("spectrumWindow"));
                return spectrum != nullptr && shown(*spectrum) && !spectrum->isComputing();
            },
            std::chrono::seconds(90));
        // A few readings in view make no spectrum; the window then says why.
        report(computed, QStringLiteral("key S opens the spectrum window (%1)")
                             .arg(spectrum != nullptr && spectrum->hasSpectrum()
                                      ? QStringLiteral("a spectrum")
                                      : QStringLiteral("too few readings for a spectrum")));
        if (spectrum != nullptr) {
            const QRect frame = spectrum->frameGeometry();
            // Where no side of the screen takes it, it is kept above the panel instead.
            const bool above = spectrum->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            report(!frame.intersects(window.frameGeometry()) || above,
                   QStringLiteral("the spectrum window %1 lies clear of the control panel %2%3")
                       .arg(describe(frame), describe(window.frameGeometry()),
                            above ? QStringLiteral(", or above it") : QString()));
            checkOnScreen(*spectrum, QStringLiteral("spectrum window"));
            picture(*spectrum, folder, "spectrum_window");
            askScript(steps, QStringLiteral("spectrum-shown"));
            screenPictured(folder, "spectrum_window_screen");
            spectrum->close();
        }
        askScript(steps, QStringLiteral("done"));
    }

    test::child<QAction>(window, "portHelpAction")->trigger();
    report(test::waitFor([&] { return shown(help); }, std::chrono::seconds(30)),
           QStringLiteral("help window shown"));
    checkTexts(help, QStringLiteral("help window"));
    checkOnScreen(help, QStringLiteral("help window"));
    picture(help, folder, "help_window");
    // scripts/test-windows checks the window as the display shows it, frame included, and
    // pictures the screen (help_window_screen_<dpi>dpi.png); the window stays until then.
    const QString screenPicture = folder.filePath(pictureName("help_window_screen"));
    report(
        test::waitFor([&] { return QFileInfo::exists(screenPicture); }, std::chrono::seconds(60)),
        QStringLiteral("help window pictured on the screen: %1").arg(screenPicture));

    // The device list button. Where the Device Manager is missing (KIRU_DRIVE_DEVICE_MANAGER
    // "missing", as in a bare Wine prefix) the error report says why and nothing starts;
    // else it starts cmd.exe /k devmgmt.msc, which scripts/test-windows looks for.
    const bool deviceManagerMissing =
        qEnvironmentVariable("KIRU_DRIVE_DEVICE_MANAGER") == QLatin1String("missing");
    test::SeenBox seenBox;
    const auto boxAnswered =
        test::answerNextBox(seenBox, QMessageBox::Ok, std::chrono::seconds(30));
    test::child<QPushButton>(help, "openDeviceManagerButton")->click();
    if (deviceManagerMissing) {
        report(
            *boxAnswered &&
                seenBox.text.startsWith(QStringLiteral("The Device Manager cannot be opened: ")) &&
                seenBox.text.contains(QStringLiteral("devmgmt.msc")),
            QStringLiteral("a missing Device Manager is reported: \"%1\"").arg(seenBox.text));
    } else {
        report(!*boxAnswered,
               QStringLiteral("device list button clicked%1")
                   .arg(*boxAnswered ? QStringLiteral(": error box \"%1\"").arg(seenBox.text)
                                     : QString()));
    }

    window.close();
    return failures == 0 ? 0 : 1;
}
