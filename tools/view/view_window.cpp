// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tools/view/view_window.h"
#include "resources/kiru_resources.h"

#include "core/data_file.h"
#include "core/marker_file.h"
#include "core/utf8_path.h"
#include "tools/view/open_files_dialog.h"
#include "ui/graph/chart_style.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/model/x_range_mapping.h"
#include "ui/graph/series_plottable.h"
#include "ui_view_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QToolTip>
#include <QUrl>
#include <qcustomplot.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace kiru {

namespace {

QStringList localFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

QString readingsText(std::size_t count) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(count)) +
           (count == 1 ? QStringLiteral(" reading") : QStringLiteral(" readings"));
}

} // namespace

struct Recording {
    std::uint64_t id = 0; // names the recording to a reload that is under way
    QString path;         // as opened; empty when added as content
    QString name;
    std::shared_ptr<const DataFileContent> content; // shared with the series; never null
    SeriesPlottable* plottable = nullptr;
    // Its marker file could not be read: kept aside before markers are written over it.
    bool markersDamaged = false;
};

// A file as the loader hands it over: its rows and the series already built from them.
struct LoadedFile {
    std::shared_ptr<const DataFileContent> content;
    PointSeries series;
    XAxis axis;
};

// What a regular file is not, for the message; empty for a regular file, a folder or a
// name that leads nowhere (the reader names those itself).
std::string notARegularFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    switch (fs::status(fs::path(std::u8string(path.begin(), path.end())), error).type()) {
    case fs::file_type::fifo:
        return "this is a named pipe (FIFO), not a regular file";
    case fs::file_type::character:
    case fs::file_type::block:
        return "this is a device, not a regular file";
    case fs::file_type::socket:
        return "this is a socket, not a regular file";
    case fs::file_type::unknown:
        return "this is not a regular file";
    default:
        return {};
    }
}

// Reads files on a thread of its own, one after the other, and hands each result to the
// window on its own thread. The thread is never waited for: when the window goes, the
// loader tells it to stop and leaves it; what it still reads is dropped. So a file whose
// reading blocks (a FIFO put in place of a file after it was checked, a dead network
// share) cannot hold the window or the program.
class FileLoader {
public:
    // reloadOf: the recording a reload is for, 0 for a file newly opened.
    using Result = std::function<void(const QString& path, std::uint64_t reloadOf,
                                      std::shared_ptr<LoadedFile>, const QString& error)>;
    // How far the reading of a file has come, in percent; only for files that take longer
    // than half a second.
    using Progress = std::function<void(const QString& path, int percent)>;

    // read: how a file is read; empty for the data file reader, which also tells progress.
    FileLoader(QObject* receiver, Result result, Progress progress, ViewWindow::ReadRecording read)
        : m_shared(std::make_shared<Shared>()) {
        m_shared->receiver = receiver;
        m_shared->result = std::move(result);
        m_shared->progress = std::move(progress);
        m_shared->read = std::move(read);
    }
    ~FileLoader() {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->pending.clear();
    }
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    void add(const QString& path, std::uint64_t reloadOf, XAxis axis) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pending.push_back({path, path.toStdString(), reloadOf, axis});
        if (m_shared->running)
            return;
        try {
            std::thread([shared = m_shared] { work(*shared); }).detach();
        } catch (...) {
            m_shared->pending.clear(); // no thread, so nothing will answer them
            throw;
        }
        m_shared->running = true;
    }

private:
    struct Pending {
        QString path;
        std::string encodedPath;
        std::uint64_t reloadOf = 0;
        XAxis axis = XAxis::Index;
    };

    // What the thread uses: it shares these with the loader and keeps them alive itself.
    struct Shared {
        std::mutex mutex;
        std::deque<Pending> pending;
        bool running = false;
        bool stopping = false;
        QObject* receiver = nullptr; // touched only while not stopping
        Result result;
        Progress progress;
        ViewWindow::ReadRecording read;
    };

    static void work(Shared& shared) {
        while (true) {
            Pending next;
            {
                std::lock_guard lock(shared.mutex);
                if (shared.stopping || shared.pending.empty()) {
                    shared.running = false;
                    return;
                }
                next = std::move(shared.pending.front());
                shared.pending.pop_front();
            }
            std::shared_ptr<LoadedFile> loaded;
            std::string error = notARegularFile(next.encodedPath);
            if (error.empty()) {
                const auto started = std::chrono::steady_clock::now();
                int shownPercent = -1;
                const auto progress = [&](std::uint64_t done, std::uint64_t total) {
                    const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
                    if (percent == shownPercent ||
                        std::chrono::steady_clock::now() - started < std::chrono::milliseconds(500))
                        return;
                    shownPercent = percent;
                    std::lock_guard lock(shared.mutex);
                    if (shared.stopping)
                        return;
                    QMetaObject::invokeMethod(
                        shared.receiver,
                        [progress = shared.progress, path = next.path, percent] {
                            progress(path, percent);
                        },
                        Qt::QueuedConnection);
                };
                try {
                    LoadedRecording recording =
                        shared.read ? shared.read(next.encodedPath, next.axis)
                                    : loadRecording(next.encodedPath, next.axis, progress);
                    if (!recording.content)
                        recording.content = std::make_shared<const DataFileContent>();
                    loaded = std::make_shared<LoadedFile>(LoadedFile{
                        std::move(recording.content), std::move(recording.series), next.axis});
                } catch (const DataFileReadError& e) {
                    error = e.what();
                } catch (const std::bad_alloc&) {
                    error = "not enough memory to hold it";
                }
            }
            std::lock_guard lock(shared.mutex);
            if (shared.stopping) {
                shared.running = false;
                return;
            }
            QMetaObject::invokeMethod(
                shared.receiver,
                [result = shared.result, path = next.path, reloadOf = next.reloadOf, loaded,
                 error = std::move(error)] {
                    result(path, reloadOf, loaded, QString::fromStdString(error));
                },
                Qt::QueuedConnection);
        }
    }

    std::shared_ptr<Shared> m_shared;
};

// The files opened last, newest first, kept between runs.
class RecentFiles {
public:
    static constexpr qsizetype kKept = 10;

    static QStringList list() { return settings().value(key()).toStringList(); }
    static void add(const QString& path) {
        QStringList paths = list();
        const QString absolute = QFileInfo(path).absoluteFilePath();
        paths.removeAll(absolute);
        paths.prepend(absolute);
        store(paths.mid(0, kKept));
    }
    static void remove(const QString& path) {
        QStringList paths = list();
        if (paths.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
            store(paths);
    }
    static void clear() { store({}); }

private:
    static QSettings settings() {
        return QSettings(QStringLiteral("kiru"), QStringLiteral("kiru-view"));
    }
    static QString key() { return QStringLiteral("recentFiles"); }
    static void store(const QStringList& paths) {
        QSettings kept = settings();
        if (paths.isEmpty())
            kept.remove(key());
        else
            kept.setValue(key(), paths);
    }
};

struct ViewWindow::Private {
    Private(ViewWindow* window, ReadRecording read);

    void fileRead(const QString& path, std::uint64_t reloadOf, std::shared_ptr<LoadedFile> loaded,
                  const QString& error);
    void showProgress(const QString& path, int percent);
    void add(const QString& path, const QString& name,
             std::shared_ptr<const DataFileContent> content, PointSeries* series);
    void reload(const Recording& recording);
    void replace(Recording& recording, LoadedFile& loaded);
    void reportProblem(const QString& problem);
    void showProblems();
    void updateStatus();
    void updateTitle();
    void labelAxes();
    void fillRecentMenu();
    QColor freeColor() const;
    // The index of the recording with this id, or -1 when it is gone.
    int indexOf(std::uint64_t id) const;
    // The recording whose name in the legend lies at position, or -1.
    int legendEntryAt(QPoint position) const;
    void showLegendMenu(int index, QPoint globalPosition);
    // The legend's entry of a series: greyed and struck through while hidden, bold while the
    // cursors belong to it.
    void styleLegendEntry(int index);
    // The rows of a recording, for the cursors and the saves (point i is row i + 1).
    void giveRows(std::size_t index, const Recording& recording);
    void readMarkers(std::size_t index);
    void writeMarkers(std::size_t index);

    ViewWindow* window;
    QCustomPlot* chart;
    ChartTools* tools;
    QCPItemText* hint;
    std::vector<std::unique_ptr<Recording>> recordings;
    std::uint64_t lastId = 0;
    XAxis axis = XAxis::Index;
    int waiting = 0;             // files asked for and not yet answered
    QString progress;            // of the file being read, when it takes a while
    QStringList problems;        // all so far
    QStringList unshownProblems; // since the last message box
    QPointer<QMessageBox> problemBox;
    int legendPress = -1; // the legend entry a mouse press went to, until its release
    Qt::MouseButton legendButton = Qt::NoButton;
    QMenu* legendMenu = nullptr;
    FileLoader loader;
};

ViewWindow::Private::Private(ViewWindow* owner, ReadRecording read)
    : window(owner), chart(new QCustomPlot(owner)),
      loader(
          owner,
          [this](const QString& path, std::uint64_t reloadOf, std::shared_ptr<LoadedFile> loaded,
                 const QString& error) { fileRead(path, reloadOf, std::move(loaded), error); },
          [this](const QString& path, int percent) { showProgress(path, percent); },
          std::move(read)) {
    chart->setObjectName(QStringLiteral("chart"));
    applyChartStyle(chart, ChartAxes::Labelled); // the station's look
    // The station's gestures and tools: zoom, pan, wheel, readout, follow, export, statistics;
    // the automatic range is the tools' own, over every series shown.
    tools = new ChartTools(chart);
    // A file saved from a recording's rows carries the recording's own Start and End lines.
    tools->setSaveStamps([this](std::size_t series) {
        return savedStamps(*recordings.at(series)->content, currentTimeOfDay());
    });
    // Markers changed here go back to the file beside the recording at once.
    QObject::connect(tools, &ChartTools::markersChanged, owner,
                     [this](std::size_t series) { writeMarkers(series); });
    hint = new QCPItemText(chart);
    hint->setClipToAxisRect(false);
    hint->position->setType(QCPItemPosition::ptAxisRectRatio);
    hint->position->setCoords(0.5, 0.5);
    hint->setText(QStringLiteral("Open data files (Ctrl+O) or drop them here"));
    hint->setColor(Qt::darkGray);
    labelAxes();
}

void ViewWindow::Private::labelAxes() {
    chart->xAxis->setLabel(axis == XAxis::Index ? QStringLiteral("reading")
                                                : QStringLiteral("sensor time [s]"));
    chart->yAxis->setLabel(QStringLiteral("distance"));
    tools->setAxisNames(axis == XAxis::Index ? QStringLiteral("reading") : QStringLiteral("time"),
                        QStringLiteral("distance"), axis == XAxis::SensorTime);
}

int ViewWindow::Private::indexOf(std::uint64_t id) const {
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (recordings[i]->id == id)
            return static_cast<int>(i);
    }
    return -1;
}

void ViewWindow::Private::showProgress(const QString& path, int percent) {
    progress = QStringLiteral("reading %1: %2 %").arg(QFileInfo(path).fileName()).arg(percent);
    updateStatus();
}

void ViewWindow::Private::fileRead(const QString& path, std::uint64_t reloadOf,
                                   std::shared_ptr<LoadedFile> loaded, const QString& error) {
    --waiting;
    progress.clear();
    if (reloadOf != 0) {
        const int index = indexOf(reloadOf);
        if (index < 0) {
            // Removed while it was read again: nothing to do.
        } else if (loaded) {
            replace(*recordings[static_cast<std::size_t>(index)], *loaded);
        } else {
            reportProblem(QDir::toNativeSeparators(path) + QStringLiteral(": ") + error +
                          QStringLiteral(" (the chart keeps it as it was read before)"));
        }
    } else if (loaded) {
        // Built for the axis asked for when the file was; rebuilt if that changed since.
        add(path, QFileInfo(path).fileName(), std::move(loaded->content),
            loaded->axis == axis ? &loaded->series : nullptr);
        for (const std::string& note : recordings.back()->content->notes)
            fprintf(stderr, "kiru-view: %s: %s\n", qPrintable(QDir::toNativeSeparators(path)),
                    note.c_str());
        RecentFiles::add(path);
        fillRecentMenu();
    } else {
        reportProblem(QDir::toNativeSeparators(path) + QStringLiteral(": ") + error);
        RecentFiles::remove(path);
        fillRecentMenu();
    }
    updateStatus();
    if (waiting > 0)
        return;
    showProblems();
    emit window->finishedLoading();
}

void ViewWindow::Private::reportProblem(const QString& problem) {
    problems << problem;
    unshownProblems << problem;
    fprintf(stderr, "kiru-view: %s\n", qPrintable(problem));
}

void ViewWindow::Private::showProblems() {
    if (unshownProblems.isEmpty())
        return;
    if (problemBox)
        problemBox->close();
    problemBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("kiru-view"),
                                 unshownProblems.size() == 1
                                     ? QStringLiteral("This file could not be read:")
                                     : QStringLiteral("These files could not be read:"),
                                 QMessageBox::Ok, window);
    problemBox->setObjectName(QStringLiteral("problemBox"));
    problemBox->setInformativeText(unshownProblems.join(QLatin1Char('\n')));
    problemBox->setAttribute(Qt::WA_DeleteOnClose);
    problemBox->open();
    unshownProblems.clear();
}

void ViewWindow::Private::updateStatus() {
    QStringList parts;
    for (const auto& recording : recordings) {
        const DataFileContent& content = *recording->content;
        const QString start = QString::fromStdString(content.startTime);
        // A journal of a session that was cut off has no end time.
        parts << recording->name + QStringLiteral(": ") + readingsText(content.rowCount()) +
                     (content.endTime.empty()
                          ? QStringLiteral(" from ") + start + QStringLiteral(", not ended")
                          : QStringLiteral(", ") + start + QStringLiteral(" to ") +
                                QString::fromStdString(content.endTime));
    }
    if (!progress.isEmpty())
        parts << progress;
    if (waiting > 0)
        parts << (waiting == 1 ? QStringLiteral("reading 1 more file...")
                               : QStringLiteral("reading %1 more files...").arg(waiting));
    window->statusBar()->showMessage(parts.join(QStringLiteral("    ")));
    window->m_ui->reloadAction->setEnabled(!recordings.empty());
}

void ViewWindow::Private::updateTitle() {
    QStringList names;
    for (const auto& r : recordings)
        names << r->name;
    window->setWindowTitle(names.isEmpty()
                               ? QStringLiteral("kiru-view")
                               : QStringLiteral("kiru-view - ") + names.join(QStringLiteral(", ")));
}

QColor ViewWindow::Private::freeColor() const {
    // The first colour no shown file has, so that a file opened after a removal does not
    // take the colour of one still there.
    for (int i = 0; i == 0 || recordingColor(i) != recordingColor(0); ++i) {
        const QColor color = recordingColor(i);
        if (std::none_of(recordings.begin(), recordings.end(),
                         [&](const auto& r) { return r->plottable->pen().color() == color; }))
            return color;
    }
    return recordingColor(static_cast<int>(recordings.size()));
}

void ViewWindow::Private::fillRecentMenu() {
    QMenu* menu = window->m_ui->recentMenu;
    menu->clear();
    const QStringList paths = RecentFiles::list();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString text = QDir::toNativeSeparators(paths[i]);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (i < 9)
            text = QStringLiteral("&%1 ").arg(i + 1) + text;
        QAction* action = menu->addAction(text);
        action->setObjectName(QStringLiteral("recentFileAction"));
        action->setData(paths[i]);
        QObject::connect(action, &QAction::triggered, window,
                         [this, path = paths[i]] { window->openFiles({path}); });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("&Clear the list"));
    clear->setObjectName(QStringLiteral("clearRecentAction"));
    clear->setEnabled(!paths.isEmpty());
    QObject::connect(clear, &QAction::triggered, window, [this] {
        RecentFiles::clear();
        fillRecentMenu();
    });
}

void ViewWindow::Private::add(const QString& path, const QString& name,
                              std::shared_ptr<const DataFileContent> content, PointSeries* series) {
    auto recording = std::make_unique<Recording>();
    recording->id = ++lastId;
    recording->path = path;
    recording->name = name;
    recording->content = std::move(content);
    recording->plottable = new SeriesPlottable(chart->xAxis, chart->yAxis, freeColor());
    recording->plottable->setName(name);
    if (series != nullptr)
        recording->plottable->points() = std::move(*series);
    else
        fillSeries(recording->plottable->points(), recording->content, axis);
    // Point i is row i + 1 of the file, whatever the X axis shows; a reload replaces the
    // rows in the same place.
    const std::shared_ptr<const DataFileContent> rows = recording->content;
    tools->addSeries(recording->plottable, name, [rows](std::size_t point) {
        return point < rows->sensorTimes.size() ? static_cast<double>(rows->sensorTimes[point])
                                                : std::numeric_limits<double>::quiet_NaN();
    });
    giveRows(recordings.size(), *recording);
    recordings.push_back(std::move(recording));
    readMarkers(recordings.size() - 1);
    hint->setVisible(false);
    chart->legend->setVisible(true);
    updateTitle();
    updateStatus();
    window->showAll();
}

// The markers of NAME.markers.csv beside the recording. A damaged file is named with its
// line and ignored; the recording opens all the same.
void ViewWindow::Private::readMarkers(std::size_t index) {
    Recording& recording = *recordings[index];
    if (recording.path.isEmpty())
        return;
    const std::string markerFile = markerFileNameFor(recording.path.toStdString());
    const std::optional<MarkerFileContent> content = readMarkerFile(markerFile);
    if (!content)
        return;
    if (content->isDamaged()) {
        recording.markersDamaged = true;
        reportProblem(QString::fromStdString(markerFileDamageText(markerFile, *content)) +
                      QStringLiteral(" (its markers are ignored; the readings are shown)"));
        return;
    }
    tools->setMarkers(index, content->markers);
}

// Writes the recording's markers back beside it, as safely as a data file is written; a
// damaged marker file is first kept aside as NAME.markers.csv.damaged.
void ViewWindow::Private::writeMarkers(std::size_t index) {
    if (index >= recordings.size() || recordings[index]->path.isEmpty())
        return;
    Recording& recording = *recordings[index];
    const std::string markerFile = markerFileNameFor(recording.path.toStdString());
    try {
        if (recording.markersDamaged) {
            const std::filesystem::path damaged = utf8Path(markerFile);
            std::error_code error;
            std::filesystem::rename(damaged, std::filesystem::path(damaged).concat(".damaged"),
                                    error);
            if (error && std::filesystem::exists(damaged))
                throw DataFileError("the damaged marker file could not be kept aside: " +
                                        error.message(),
                                    error.value());
            recording.markersDamaged = false;
        }
        writeMarkerFile(markerFile, tools->markers(index).markers());
    } catch (const DataFileError& error) {
        QMessageBox::warning(
            window, QStringLiteral("kiru-view"),
            QStringLiteral("The markers could not be written to %1: %2.")
                .arg(QString::fromStdString(markerFile), QString::fromUtf8(error.what())));
    }
}

void ViewWindow::Private::reload(const Recording& recording) {
    ++waiting;
    loader.add(recording.path, recording.id, axis);
}

void ViewWindow::Private::replace(Recording& recording, LoadedFile& loaded) {
    recording.content = std::move(loaded.content);
    if (loaded.axis == axis)
        recording.plottable->points() = std::move(loaded.series);
    else
        fillSeries(recording.plottable->points(), recording.content, axis);
    // New rows: the tools forget what they worked out from the old.
    const std::shared_ptr<const DataFileContent> rows = recording.content;
    tools->setSensorTimes(
        static_cast<std::size_t>(indexOf(recording.id)), [rows](std::size_t point) {
            return point < rows->sensorTimes.size() ? static_cast<double>(rows->sensorTimes[point])
                                                    : std::numeric_limits<double>::quiet_NaN();
        });
    giveRows(static_cast<std::size_t>(indexOf(recording.id)), recording);
    tools->seriesRefilled(static_cast<std::size_t>(indexOf(recording.id)));
    for (const std::string& note : recording.content->notes)
        fprintf(stderr, "kiru-view: %s: %s\n", qPrintable(QDir::toNativeSeparators(recording.path)),
                note.c_str());
    tools->requestReplot(); // a zoomed view stays, an automatic one follows
}

int ViewWindow::Private::legendEntryAt(QPoint position) const {
    if (!chart->legend->visible())
        return -1;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const QCPPlottableLegendItem* item =
            chart->legend->itemWithPlottable(recordings[i]->plottable);
        if (item != nullptr && item->outerRect().contains(position))
            return static_cast<int>(i);
    }
    return -1;
}

void ViewWindow::Private::showLegendMenu(int index, QPoint globalPosition) {
    if (legendMenu == nullptr) {
        legendMenu = new QMenu(chart);
        legendMenu->setObjectName(QStringLiteral("legendMenu"));
    }
    legendMenu->clear();
    const Recording& recording = *recordings.at(static_cast<std::size_t>(index));
    const bool shown = recording.plottable->visible();
    // By the recording's id: the index may change, the recording may go before the menu
    // is used.
    const std::uint64_t id = recording.id;
    QAction* showFile =
        legendMenu->addAction(shown ? QStringLiteral("&Hide") : QStringLiteral("&Show"));
    showFile->setObjectName(QStringLiteral("showFileAction"));
    QObject::connect(showFile, &QAction::triggered, window, [this, id, shown] {
        if (const int now = indexOf(id); now >= 0)
            window->setSeriesShown(now, !shown);
    });
    QAction* reloadFile = legendMenu->addAction(QStringLiteral("&Reload this file"));
    reloadFile->setObjectName(QStringLiteral("reloadFileAction"));
    reloadFile->setEnabled(!recording.path.isEmpty());
    QObject::connect(reloadFile, &QAction::triggered, window, [this, id] {
        if (const int now = indexOf(id); now >= 0) {
            reload(*recordings[static_cast<std::size_t>(now)]);
            updateStatus();
        }
    });
    QAction* cursorsOnFile = legendMenu->addAction(QStringLiteral("&Cursors on this file"));
    cursorsOnFile->setObjectName(QStringLiteral("cursorsOnFileAction"));
    cursorsOnFile->setToolTip(
        QStringLiteral("Cursors A and B measure this file, whichever file is nearest the pointer"));
    cursorsOnFile->setCheckable(true);
    cursorsOnFile->setChecked(tools->chosenCursorSeries() == static_cast<std::size_t>(index));
    QObject::connect(cursorsOnFile, &QAction::toggled, window, [this, id](bool on) {
        const int now = indexOf(id);
        if (now < 0)
            return;
        const std::optional<std::size_t> before = tools->chosenCursorSeries();
        tools->chooseCursorSeries(on ? std::optional<std::size_t>(now) : std::nullopt);
        if (before)
            styleLegendEntry(static_cast<int>(*before));
        styleLegendEntry(now);
        tools->requestReplot();
    });
    legendMenu->addSeparator();
    QAction* removeFile = legendMenu->addAction(QStringLiteral("Re&move from the chart"));
    removeFile->setObjectName(QStringLiteral("removeFileAction"));
    QObject::connect(removeFile, &QAction::triggered, window, [this, id] {
        if (const int now = indexOf(id); now >= 0)
            window->removeSeries(now);
    });
    legendMenu->popup(globalPosition);
}

void ViewWindow::Private::styleLegendEntry(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= recordings.size())
        return;
    SeriesPlottable* plottable = recordings[static_cast<std::size_t>(index)]->plottable;
    QCPPlottableLegendItem* item = chart->legend->itemWithPlottable(plottable);
    if (item == nullptr)
        return;
    const bool shown = plottable->visible();
    QFont font = item->font();
    font.setStrikeOut(!shown);
    font.setBold(tools->chosenCursorSeries() == static_cast<std::size_t>(index));
    item->setFont(font);
    item->setTextColor(shown ? Qt::black : Qt::gray);
}

void ViewWindow::Private::giveRows(std::size_t index, const Recording& recording) {
    const std::shared_ptr<const DataFileContent> rows = recording.content;
    tools->setRows(index, [rows] { return ReadingRows{rows->sensorTimes, rows->distances}; });
}

ViewWindow::ViewWindow(QWidget* parent, ReadRecording read)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::ViewWindow>()) {
    m_ui->setupUi(this);
    // The station's icon in the title bar and the task bar: Windows takes a window's icon from
    // the program's file only where the toolkit is told nothing.
    setWindowIcon(applicationIcon());
    d = std::make_unique<Private>(this, std::move(read));
    // Installed after the chart tools' filter, so it sees the legend's clicks first.
    d->chart->installEventFilter(this);
    m_ui->chartLayout->addWidget(d->chart);
    connect(m_ui->openAction, &QAction::triggered, this, [this] {
        const QStringList recent = RecentFiles::list();
        const QString folder =
            recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.front()).absolutePath();
        openFiles(askForDataFiles(this, folder));
    });
    connect(m_ui->fileMenu, &QMenu::aboutToShow, this, [this] { d->fillRecentMenu(); });
    connect(m_ui->reloadAction, &QAction::triggered, this, [this] { reloadFiles(); });
    connect(m_ui->closeAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->showAllAction, &QAction::triggered, this, [this] { showAll(); });
    connect(m_ui->statisticsAction, &QAction::toggled, this,
            [this](bool on) { d->tools->setStatisticsShown(on); });
    connect(m_ui->spectrumAction, &QAction::triggered, this, [this] { d->tools->openSpectrum(); });
    connect(m_ui->speedAction, &QAction::triggered, this,
            [this](bool on) { d->tools->setSpeedShown(on); });
    // The chart's context menu and keys switch the statistics and the speed too.
    connect(m_ui->viewMenu, &QMenu::aboutToShow, this, [this] {
        m_ui->statisticsAction->setChecked(d->tools->isStatisticsShown());
        m_ui->speedAction->setChecked(d->tools->isSpeedShown());
    });
    connect(m_ui->saveImageAction, &QAction::triggered, this,
            [this] { d->tools->saveImageInteractively(); });
    connect(m_ui->copyImageAction, &QAction::triggered, this, [this] { d->tools->copyImage(); });
    connect(m_ui->saveReadingsInViewAction, &QAction::triggered, this,
            [this] { d->tools->saveReadingsInViewInteractively(); });
    connect(m_ui->saveReadingsBetweenCursorsAction, &QAction::triggered, this,
            [this] { d->tools->saveReadingsBetweenCursorsInteractively(); });
    connect(m_ui->copyTextAction, &QAction::triggered, this, [this] { d->tools->copyAsText(); });
    connect(m_ui->copyReadingsAction, &QAction::triggered, this,
            [this] { d->tools->copyReadingsBetweenCursors(); });
    // What needs the cursors is offered while both are set.
    connect(m_ui->fileMenu, &QMenu::aboutToShow, this, [this] {
        const bool both = d->tools->readingsBetweenCursors().has_value();
        m_ui->saveReadingsBetweenCursorsAction->setEnabled(both);
        m_ui->copyReadingsAction->setEnabled(both);
        m_ui->saveReadingsInViewAction->setEnabled(d->tools->readingsInView().has_value());
    });
    connect(m_ui->sensorTimeAction, &QAction::toggled, this,
            [this](bool on) { setXAxis(on ? XAxis::SensorTime : XAxis::Index); });
    d->fillRecentMenu();
    d->updateStatus();
}

ViewWindow::~ViewWindow() {
    // The chart's events must not reach the window's filter while the window goes.
    d->chart->removeEventFilter(this);
}

void ViewWindow::openFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    d->waiting += static_cast<int>(paths.size());
    d->updateStatus();
    for (const QString& path : paths)
        d->loader.add(path, 0, d->axis);
}

void ViewWindow::reloadFiles() {
    for (const auto& recording : d->recordings) {
        if (!recording->path.isEmpty())
            d->reload(*recording);
    }
    d->updateStatus();
}

bool ViewWindow::isLoading() const {
    return d->waiting > 0;
}

QStringList ViewWindow::problems() const {
    return d->problems;
}

void ViewWindow::addRecording(const QString& name, DataFileContent content) {
    d->add(QString(), name, std::make_shared<const DataFileContent>(std::move(content)), nullptr);
}

void ViewWindow::setXAxis(XAxis axis) {
    if (axis == d->axis)
        return;
    // A zoomed or moved view keeps its readings: the range they take on the new axis.
    const ChartTools::ViewMode mode = d->tools->viewMode();
    std::optional<XRange> kept;
    if (mode != ChartTools::ViewMode::Automatic) {
        std::vector<std::span<const std::int32_t>> shown;
        for (const auto& recording : d->recordings) {
            if (recording->plottable->visible())
                shown.emplace_back(recording->content->sensorTimes);
        }
        const QCPRange view = d->chart->xAxis->range();
        kept = mapXRange(shown, {view.lower, view.upper}, d->axis);
    }
    d->axis = axis;
    m_ui->sensorTimeAction->setChecked(axis == XAxis::SensorTime);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (const auto& recording : d->recordings)
        fillSeries(recording->plottable->points(), recording->content, axis);
    QGuiApplication::restoreOverrideCursor();
    // The same rows on another axis: the cursors stay on their readings.
    for (std::size_t i = 0; i < d->recordings.size(); ++i)
        d->tools->seriesRefilled(i);
    d->labelAxes();
    if (!kept) {
        showAll();
        return;
    }
    d->chart->xAxis->setRange(kept->low, kept->high);
    if (mode == ChartTools::ViewMode::Following)
        d->tools->setFollowing(true); // as wide as the view is now, on the new axis
    d->tools->requestReplot();
}

XAxis ViewWindow::xAxis() const {
    return d->axis;
}

void ViewWindow::showAll() {
    d->tools->showAll();
}

ChartTools& ViewWindow::tools() const {
    return *d->tools;
}

int ViewWindow::seriesCount() const {
    return static_cast<int>(d->recordings.size());
}

const PointSeries& ViewWindow::seriesPoints(int index) const {
    return d->recordings.at(static_cast<std::size_t>(index))->plottable->points();
}

QString ViewWindow::seriesName(int index) const {
    return d->recordings.at(static_cast<std::size_t>(index))->name;
}

QColor ViewWindow::seriesColor(int index) const {
    return d->recordings.at(static_cast<std::size_t>(index))->plottable->pen().color();
}

QString ViewWindow::seriesPath(int index) const {
    return d->recordings.at(static_cast<std::size_t>(index))->path;
}

bool ViewWindow::isSeriesShown(int index) const {
    return d->recordings.at(static_cast<std::size_t>(index))->plottable->visible();
}

void ViewWindow::setSeriesShown(int index, bool shown) {
    SeriesPlottable* plottable = d->recordings.at(static_cast<std::size_t>(index))->plottable;
    plottable->setVisible(shown);
    d->styleLegendEntry(index);
    d->tools->requestReplot();
}

void ViewWindow::removeSeries(int index) {
    const auto at = d->recordings.begin() + index;
    SeriesPlottable* plottable = (*at)->plottable;
    d->tools->removeSeries(plottable);
    d->chart->removePlottable(plottable);
    d->recordings.erase(at);
    if (d->recordings.empty()) {
        d->hint->setVisible(true);
        d->chart->legend->setVisible(false);
    }
    d->updateTitle();
    d->updateStatus();
    d->tools->requestReplot();
}

QCustomPlot* ViewWindow::chart() const {
    return d->chart;
}

bool ViewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != d->chart)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (d->legendPress >= 0)
            return true; // a second button while the first is held on the legend
        const int entry = d->legendEntryAt(mouse->position().toPoint());
        if (entry < 0)
            return false;
        // The chart's gestures never see it: a click on the legend keeps the zoom.
        d->legendPress = entry;
        d->legendButton = mouse->button();
        if (mouse->button() == Qt::LeftButton)
            setSeriesShown(entry, !isSeriesShown(entry));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (d->legendPress < 0 || mouse->button() != d->legendButton)
            return false;
        const int entry = d->legendPress;
        d->legendPress = -1;
        if (mouse->button() == Qt::RightButton &&
            d->legendEntryAt(mouse->position().toPoint()) == entry)
            d->showLegendMenu(entry, mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int entry = d->legendEntryAt(help->pos());
        if (entry < 0)
            return false;
        const Recording& recording = *d->recordings[static_cast<std::size_t>(entry)];
        QToolTip::showText(
            help->globalPos(),
            (recording.path.isEmpty() ? recording.name : QDir::toNativeSeparators(recording.path)) +
                QStringLiteral("\nClick to hide or show, right click for more"),
            d->chart);
        return true;
    }
    default:
        return false;
    }
}

void ViewWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ViewWindow::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openFiles(files);
}

} // namespace kiru
