// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tools/view/view_window.h"

#include "ui/graph/chart_tools.h"
#include "ui/graph/series_plottable.h"
#include "ui_view_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <qcustomplot.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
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
    QString name;
    DataFileContent content;
    SeriesPlottable* plottable = nullptr;
};

// A file as the loader hands it over: its rows and the series already built from them.
struct LoadedFile {
    DataFileContent content;
    PointSeries series;
    XAxis axis;
};

// Reads files on a thread of its own, one after the other, and hands each result to the
// window on its own thread.
class FileLoader {
public:
    using Result =
        std::function<void(const QString& path, std::shared_ptr<LoadedFile>, const QString& error)>;

    // axis: what the series it builds take as x.
    FileLoader(QObject* receiver, Result result, std::function<XAxis()> axis)
        : m_receiver(receiver), m_result(std::move(result)), m_axis(std::move(axis)) {}
    ~FileLoader() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_pending.clear();
        }
        if (m_worker.joinable())
            m_worker.join();
    }

    void add(const QStringList& paths) {
        std::lock_guard lock(m_mutex);
        for (const QString& path : paths)
            m_pending.push_back({path, m_axis()});
        if (m_running || m_pending.empty())
            return;
        if (m_worker.joinable())
            m_worker.join(); // finished, only not joined yet
        m_running = true;
        m_worker = std::thread([this] { work(); });
    }

private:
    void work() {
        while (true) {
            Pending next;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping || m_pending.empty()) {
                    m_running = false;
                    return;
                }
                next = m_pending.front();
                m_pending.pop_front();
            }
            std::shared_ptr<LoadedFile> loaded;
            QString error;
            try {
                LoadedRecording recording = loadRecording(next.path.toStdString(), next.axis);
                loaded = std::make_shared<LoadedFile>(LoadedFile{
                    std::move(recording.content), std::move(recording.series), next.axis});
            } catch (const DataFileReadError& e) {
                loaded.reset();
                error = QString::fromUtf8(e.what());
            } catch (const std::bad_alloc&) {
                loaded.reset();
                error = QStringLiteral("not enough memory to hold it");
            }
            QMetaObject::invokeMethod(
                m_receiver,
                [result = m_result, path = next.path, loaded, error] {
                    result(path, loaded, error);
                },
                Qt::QueuedConnection);
        }
    }

    struct Pending {
        QString path;
        XAxis axis = XAxis::Index;
    };

    QObject* m_receiver;
    Result m_result;
    std::function<XAxis()> m_axis;
    std::mutex m_mutex;
    std::deque<Pending> m_pending;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_worker;
};

struct ViewWindow::Private {
    explicit Private(ViewWindow* window);

    void fileRead(const QString& path, std::shared_ptr<LoadedFile> loaded, const QString& error);
    void add(const QString& name, DataFileContent content, PointSeries* series);
    void updateStatus();
    void labelAxes();

    ViewWindow* window;
    QCustomPlot* chart;
    ChartTools* tools;
    QCPItemText* hint;
    std::vector<std::unique_ptr<Recording>> recordings;
    XAxis axis = XAxis::Index;
    int waiting = 0;             // files asked for and not yet answered
    QStringList problems;        // all so far
    QStringList unshownProblems; // since the last message box
    QPointer<QMessageBox> problemBox;
    FileLoader loader;
};

ViewWindow::Private::Private(ViewWindow* owner)
    : window(owner), chart(new QCustomPlot(owner)),
      loader(
          owner,
          [this](const QString& path, std::shared_ptr<LoadedFile> loaded, const QString& error) {
              fileRead(path, std::move(loaded), error);
          },
          [this] { return axis; }) {
    chart->setObjectName(QStringLiteral("chart"));
    // As in the station's chart: axes and grid under the series, the axis lines standing
    // off the plot area by its inner margin, so that no point lies under them.
    chart->moveLayer(chart->layer(QStringLiteral("axes")), chart->layer(QStringLiteral("main")),
                     QCustomPlot::limBelow);
    chart->xAxis->setOffset(kPlotInnerMargin + 1);
    chart->yAxis->setOffset(kPlotInnerMargin + 1);
    chart->setNoAntialiasingOnDrag(false);
    chart->setAntialiasedElements(QCP::aeNone);
    chart->legend->setVisible(false);
    // The legend bottom right: the note takes the top right corner, the statistics the top left.
    chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    // The station's gestures and tools: zoom, pan, wheel, readout, follow, export, statistics;
    // the automatic range is the tools' own, over every series added to them.
    tools = new ChartTools(chart);
    hint = new QCPItemText(chart);
    hint->setClipToAxisRect(false);
    hint->position->setType(QCPItemPosition::ptAxisRectRatio);
    hint->position->setCoords(0.5, 0.5);
    hint->setText(QStringLiteral("Drop data files here, or start kiru-view FILE..."));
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

void ViewWindow::Private::fileRead(const QString& path, std::shared_ptr<LoadedFile> loaded,
                                   const QString& error) {
    --waiting;
    if (loaded) {
        // Built for the axis asked for when the file was; rebuilt if that changed since.
        add(QFileInfo(path).fileName(), std::move(loaded->content),
            loaded->axis == axis ? &loaded->series : nullptr);
        for (const std::string& note : recordings.back()->content.notes)
            fprintf(stderr, "kiru-view: %s: %s\n", qPrintable(path), note.c_str());
    } else {
        const QString problem = path + QStringLiteral(": ") + error;
        problems << problem;
        unshownProblems << problem;
        fprintf(stderr, "kiru-view: %s\n", qPrintable(problem));
    }
    updateStatus();
    if (waiting > 0)
        return;
    if (!unshownProblems.isEmpty()) {
        if (problemBox)
            problemBox->close();
        problemBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("kiru-view"),
                                     unshownProblems.size() == 1
                                         ? QStringLiteral("This file is not shown:")
                                         : QStringLiteral("These files are not shown:"),
                                     QMessageBox::Ok, window);
        problemBox->setObjectName(QStringLiteral("problemBox"));
        problemBox->setInformativeText(unshownProblems.join(QLatin1Char('\n')));
        problemBox->setAttribute(Qt::WA_DeleteOnClose);
        problemBox->open();
        unshownProblems.clear();
    }
    emit window->finishedLoading();
}

void ViewWindow::Private::updateStatus() {
    QStringList parts;
    for (const auto& recording : recordings) {
        parts << recording->name + QStringLiteral(": ") +
                     readingsText(recording->content.rowCount()) + QStringLiteral(", ") +
                     QString::fromStdString(recording->content.startTime) + QStringLiteral(" to ") +
                     QString::fromStdString(recording->content.endTime);
    }
    if (waiting > 0)
        parts << QStringLiteral("reading %1 more file(s)...").arg(waiting);
    window->statusBar()->showMessage(parts.join(QStringLiteral("    ")));
}

ViewWindow::ViewWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::ViewWindow>()) {
    m_ui->setupUi(this);
    d = std::make_unique<Private>(this);
    m_ui->chartLayout->addWidget(d->chart);
    connect(m_ui->closeAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->showAllAction, &QAction::triggered, this, [this] { showAll(); });
    connect(m_ui->statisticsAction, &QAction::toggled, this,
            [this](bool on) { d->tools->setStatisticsShown(on); });
    // The chart's context menu switches the statistics too.
    connect(m_ui->viewMenu, &QMenu::aboutToShow, this,
            [this] { m_ui->statisticsAction->setChecked(d->tools->isStatisticsShown()); });
    connect(m_ui->saveImageAction, &QAction::triggered, this,
            [this] { d->tools->saveImageInteractively(); });
    connect(m_ui->copyImageAction, &QAction::triggered, this, [this] { d->tools->copyImage(); });
    connect(m_ui->sensorTimeAction, &QAction::toggled, this,
            [this](bool on) { setXAxis(on ? XAxis::SensorTime : XAxis::Index); });
}

ViewWindow::~ViewWindow() = default;

void ViewWindow::openFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    d->waiting += static_cast<int>(paths.size());
    d->updateStatus();
    d->loader.add(paths);
}

bool ViewWindow::isLoading() const {
    return d->waiting > 0;
}

QStringList ViewWindow::problems() const {
    return d->problems;
}

void ViewWindow::addRecording(const QString& name, DataFileContent content) {
    d->add(name, std::move(content), nullptr);
}

void ViewWindow::Private::add(const QString& name, DataFileContent content, PointSeries* series) {
    auto recording = std::make_unique<Recording>();
    recording->name = name;
    recording->content = std::move(content);
    recording->plottable = new SeriesPlottable(chart->xAxis, chart->yAxis,
                                               recordingColor(static_cast<int>(recordings.size())));
    recording->plottable->setName(name);
    if (series != nullptr)
        recording->plottable->points() = std::move(*series);
    else
        fillSeries(recording->plottable->points(), recording->content, axis);
    // Point i is row i + 1 of the file, whatever the X axis shows.
    const DataFileContent* rows = &recording->content;
    tools->addSeries(recording->plottable, name, [rows](std::size_t point) {
        return point < rows->sensorTimes.size() ? static_cast<double>(rows->sensorTimes[point])
                                                : std::numeric_limits<double>::quiet_NaN();
    });
    recordings.push_back(std::move(recording));
    hint->setVisible(false);
    chart->legend->setVisible(true);
    QStringList names;
    for (const auto& r : recordings)
        names << r->name;
    window->setWindowTitle(QStringLiteral("kiru-view - ") + names.join(QStringLiteral(", ")));
    updateStatus();
    window->showAll();
}

void ViewWindow::setXAxis(XAxis axis) {
    if (axis == d->axis)
        return;
    d->axis = axis;
    m_ui->sensorTimeAction->setChecked(axis == XAxis::SensorTime);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (const auto& recording : d->recordings)
        fillSeries(recording->plottable->points(), recording->content, axis);
    QGuiApplication::restoreOverrideCursor();
    d->labelAxes();
    showAll();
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

QCustomPlot* ViewWindow::chart() const {
    return d->chart;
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
