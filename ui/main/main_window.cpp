// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "main_window.h"

#include "core/data_file.h"
#include "core/marker_file.h"
#include "field_display.h"
#include "graph_commands.h"
#include "measurement/measurement_controller.h"
#include "serial/serial_link.h"
#include "ui/error/error_report.h"
#include "ui/graph/chart_tools.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/setup/serial_setup_dialog.h"
#include "ui_main_window.h"

#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QToolTip>

namespace kiru {

namespace {

constexpr QSize panelSize{365, 288};
const QColor panelGrey{128, 128, 128};
// The panel's texts were laid out for a narrow desktop face; the wide default faces of a
// Linux desktop cut "Distance", "Recording period [ms]" and the slider labels, so the
// window asks for a narrow sans face first (at the usual 12 pixels where no height is set).
constexpr int defaultPixelHeight = 12;
const QStringList narrowFaces{
    QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
    QStringLiteral("Arial Narrow"), QStringLiteral("DejaVu Sans Condensed")};

QFont pixelFont(const QFont& base, int pixelHeight) {
    QFont font = base;
    font.setPixelSize(pixelHeight);
    return font;
}

void paintBase(QWidget* field, const QColor& colour) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

// How often the panel's live state is brought up to date.
constexpr int liveStateIntervalMs = 250;
const QColor mutedText{150, 150, 150};

// A count and its noun, singular for one: "1 reading", "2 readings".
QString counted(const QLocale& locale, qint64 count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(locale.toString(count), count == 1 ? one : many);
}

// The tooltip's lines broken at blanks (or, for a word too long, anywhere) so that none is
// wider than width in the tooltip's font: the tooltip stays inside the panel.
QString wrapToWidth(const QStringList& lines, int width) {
    const QFontMetrics metrics(QToolTip::font());
    QStringList wrapped;
    for (const QString& line : lines) {
        QString current;
        for (QString word : line.split(QLatin1Char(' '))) {
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(joined) <= width) {
                current = joined;
                continue;
            }
            if (!current.isEmpty()) {
                wrapped << current;
            }
            // A word wider than the line (a long device path) is cut where it must be.
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                qsizetype fits = 1;
                while (fits < word.size() &&
                       metrics.horizontalAdvance(word.left(fits + 1)) <= width) {
                    ++fits;
                }
                wrapped << word.left(fits);
                word = word.mid(fits);
            }
            current = word;
        }
        wrapped << current;
    }
    return wrapped.join(QLatin1Char('\n'));
}

// The room for a tooltip line: the panel's width less the tooltip's frame and margins.
constexpr int tooltipTextWidth = panelSize.width() - 24;

QString storeFullMessage() {
    return QStringLiteral("The memory for readings is full and the measurement has stopped.\n"
                          "Please save the data to a file.");
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(makeSaveFileDialogProvider(), parent) {}

MainWindow::MainWindow(SaveFileNameProvider askFileName, QWidget* parent)
    : MainWindow(std::make_unique<MeasurementController>(), nullptr, std::move(askFileName),
                 parent) {}

MainWindow::MainWindow(MeasurementController& measurement, SaveFileNameProvider askFileName,
                       QWidget* parent)
    : MainWindow(nullptr, &measurement, std::move(askFileName), parent) {}

MainWindow::MainWindow(std::unique_ptr<MeasurementController> own,
                       MeasurementController* measurement, SaveFileNameProvider askFileName,
                       QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_ownMeasurement(std::move(own)),
      m_measurement(m_ownMeasurement ? m_ownMeasurement.get() : measurement),
      m_graph(std::make_unique<GraphCommands>()), m_askFileName(std::move(askFileName)) {
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    applyFieldLook();

    m_display = std::make_unique<FieldDisplay>(
        ReadingFields{m_ui->rawChunkEdit, m_ui->distanceEdit, m_ui->millisecondsEdit,
                      m_ui->secondsEdit, m_ui->minutesEdit, m_ui->hoursEdit, m_ui->timeTextEdit});
    if (m_ownMeasurement) {
        m_ownMeasurement->setParent(this);
    }
    m_measurement->setDisplay(m_display.get());
    m_measurement->setChart(m_graph.get());
    m_measurement->setHandlerGuard(
        [](const std::function<void()>& tick) { ErrorReport::guard(tick); });

    // Connected only now, so that building the window runs none of the slider handlers.
    connectCommands();

    resize(panelSize.width(), panelSize.height() + menuBar()->sizeHint().height());

    m_distanceTextColour = m_ui->distanceEdit->palette().color(QPalette::Text);
    m_liveStateTimer = new QTimer(this);
    m_liveStateTimer->setObjectName(QStringLiteral("liveStateTimer"));
    m_liveStateTimer->setInterval(liveStateIntervalMs);
    connect(m_liveStateTimer, &QTimer::timeout, this, guarded([this] { showLiveState(); }));
    m_liveStateTimer->start();
    showLiveState();

    // Abort in an error box ends the program: readings that only memory holds (the journal
    // failing on a full disk) are written where they can be first, and named.
    ErrorReport::setBeforeAbort([this] {
        m_measurement->stop();
        return m_measurement->keepReadingsOnlyInMemory();
    });
}

const TimeOfDay& MainWindow::startStamp() const {
    return m_measurement->programStart();
}

void MainWindow::setSessionFolder(const QString& folder) {
    m_measurement->enableJournal(folder);
}

MainWindow::~MainWindow() {
    ErrorReport::setBeforeAbort({});
    // The measurement refers to the fields and the graph: its own goes first, another one
    // shows and plots nowhere from now on.
    if (m_ownMeasurement) {
        m_ownMeasurement.reset();
    } else {
        m_measurement->setDisplay(nullptr);
        m_measurement->setChart(nullptr);
        m_measurement->setHandlerGuard({});
    }
}

void MainWindow::attachWindows(GraphWindow* graph, HelpWindow* help) {
    m_graph->attach(graph);
    m_help = help;
    if (!graph)
        return;
    // The chart's readout, statistics and cursors read the store's sensor times, and its
    // distances where the chart plots running averages.
    graph->setSensorTimes([this] { return m_measurement->store().sensorTimes(); });
    graph->setStoredReadings([this] { return m_measurement->store().distances(); },
                             [this] { return int{m_measurement->store().smoothingLevel()}; });
    graph->setStoredRows([this] {
        const SampleStore& store = m_measurement->store();
        return ReadingRows{store.sensorTimes(), store.distances()};
    });
    // A file of readings saved from the chart carries the start line of the data file
    // and the time of its save, as "Save data to file" writes them.
    graph->tools().setSaveStamps([this](std::size_t) {
        return std::pair{m_measurement->programStart(), currentTimeOfDay()};
    });
    // The journal keeps the markers too, so that recovery brings them back.
    connect(&graph->tools(), &ChartTools::markersChanged, this, guarded([this](std::size_t) {
        try {
            m_measurement->journalMarkers(m_graph->markers());
        } catch (const DataFileError& error) {
            throw DataFileError("The session journal could not keep the markers: " +
                                    std::string(error.what()),
                                error.systemCode());
        }
    }));
}

void MainWindow::applyFieldLook() {
    QFont windowFont = font();
    windowFont.setFamilies(narrowFaces);
    windowFont.setPixelSize(defaultPixelHeight);
    setFont(windowFont);

    QPalette panelPalette = m_ui->panel->palette();
    panelPalette.setColor(QPalette::Window, panelGrey);
    m_ui->panel->setPalette(panelPalette);

    const struct {
        QWidget* widget;
        int pixelHeight;
    } ownFonts[] = {
        {m_ui->timeLabel, 19},     {m_ui->millisecondsEdit, 11}, {m_ui->secondsEdit, 13},
        {m_ui->distanceLabel, 19}, {m_ui->minutesEdit, 13},      {m_ui->hoursEdit, 13},
        {m_ui->distanceEdit, 21},  {m_ui->portSetupButton, 11},  {m_ui->rawChunkEdit, 11},
        {m_ui->periodEdit, 16},    {m_ui->timeTextEdit, 11},     {m_ui->yScaleEdit, 11},
    };
    for (const auto& own : ownFonts) {
        own.widget->setFont(pixelFont(own.widget->font(), own.pixelHeight));
    }
    for (QWidget* field :
         {static_cast<QWidget*>(m_ui->millisecondsEdit), static_cast<QWidget*>(m_ui->secondsEdit),
          static_cast<QWidget*>(m_ui->minutesEdit), static_cast<QWidget*>(m_ui->hoursEdit),
          static_cast<QWidget*>(m_ui->timeTextEdit)}) {
        paintBase(field, panelGrey);
    }
}

void MainWindow::connectCommands() {
    Ui::MainWindow& ui = *m_ui;
    connect(ui.portSetupButton, &QPushButton::clicked, this,
            guarded([this](bool) { setUpPortAndStart(); }));
    connect(ui.saveButton, &QPushButton::clicked, this, guarded([this](bool) { saveData(); }));
    connect(ui.startStopButton, &QPushButton::clicked, this,
            guarded([this](bool) { toggleMeasurement(); }));
    connect(ui.showGraphButton, &QPushButton::clicked, this,
            guarded([this](bool) { showGraph(); }));
    connect(ui.clearGraphButton, &QPushButton::clicked, this,
            guarded([this](bool) { clearGraph(); }));

    // Each menu item clicks the button of the same command.
    const struct {
        QAction* action;
        QPushButton* button;
    } clicks[] = {
        {ui.portSetupAction, ui.portSetupButton},   {ui.showGraphAction, ui.showGraphButton},
        {ui.clearGraphAction, ui.clearGraphButton}, {ui.startAction, ui.startStopButton},
        {ui.stopAction, ui.startStopButton},        {ui.saveAction, ui.saveButton},
    };
    for (const auto& item : clicks) {
        QPushButton* button = item.button;
        connect(item.action, &QAction::triggered, this,
                guarded([button](bool) { button->click(); }));
    }
    connect(ui.portHelpAction, &QAction::triggered, this,
            guarded([this](bool) { showPortHelp(); }));
    connect(ui.unsavedMeasurementsAction, &QAction::triggered, this,
            [this](bool) { emit unsavedMeasurementsRequested(); });
    connect(ui.keepEveryFrameAction, &QAction::toggled, this,
            guarded([this](bool keep) { m_measurement->setKeepEveryFrame(keep); }));

    connect(ui.periodSlider, &QSlider::valueChanged, this,
            guarded([this](int ms) { setRecordingPeriod(ms); }));
    connect(ui.yScaleSlider, &QSlider::valueChanged, this,
            guarded([this](int value) { setYScaleValue(value); }));
    connect(ui.smoothingSlider, &QSlider::valueChanged, this,
            guarded([this](int level) { setSmoothingLevel(level); }));

    connect(m_measurement, &MeasurementController::storeFull, this,
            guarded([this](auto&&...) { reportStoreFull(); }));
}

void MainWindow::placeAtScreenCentre() {
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize outer = frameGeometry().size(); // the frame, once the system knows it
        move(area.x() + (area.width() - outer.width()) / 2,
             area.y() + (area.height() - outer.height()) / 2);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    // Centred once, when first shown, with the size the window really has by then.
    if (!m_placed) {
        m_placed = true;
        placeAtScreenCentre();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the panel's free area counts, not a control or the menu bar.
    if (childAt(event->position().toPoint()) == m_ui->panel) {
        ErrorReport::guard([this] { toggleRawChunkField(); });
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void MainWindow::setUpPortAndStart() {
    m_measurement->reconnect(SerialSetupDialog::ask(m_measurement->link()->settings(), this));
}

void MainWindow::saveData() {
    const std::optional<QString> path = m_askFileName.ask(this);
    if (!path) {
        return;
    }
    const std::string output = path->toStdString();
    m_measurement->save(output);
    if (m_askFileName.saved) {
        m_askFileName.saved(*path); // proposed again only once a file was written there
    }
    MeasurementController::saveMarkersBeside(output, m_graph->markers());
}

void MainWindow::toggleMeasurement() {
    if (m_measurement->isRunning()) {
        m_measurement->stop();
        m_ui->startStopButton->setText(QStringLiteral("Start"));
    } else {
        m_measurement->start();
        m_ui->startStopButton->setText(QStringLiteral("Stop"));
    }
}

void MainWindow::showGraph() {
    m_graph->show();
}

void MainWindow::clearGraph() {
    m_measurement->clear(m_ui->yScaleSlider->value());
    m_display->flush(); // a reading still waiting for its frame is older than the Clear
    m_ui->distanceEdit->setText(QStringLiteral("0"));
}

void MainWindow::showPortHelp() {
    if (m_help) {
        m_help->setWindowState(m_help->windowState() & ~Qt::WindowMinimized);
        m_help->show();
        m_help->raise();
        m_help->activateWindow();
    }
}

void MainWindow::toggleRawChunkField() {
    const bool show = m_ui->rawChunkEdit->isHidden();
    for (QWidget* widget :
         {static_cast<QWidget*>(m_ui->rawChunkEdit), static_cast<QWidget*>(m_ui->periodEdit),
          static_cast<QWidget*>(m_ui->periodSlider), static_cast<QWidget*>(m_ui->periodLabel)}) {
        widget->setVisible(show);
    }
}

void MainWindow::setRecordingPeriod(int ms) {
    m_measurement->setPeriodMs(ms);
    m_ui->periodEdit->setText(QString::number(ms));
}

void MainWindow::setYScaleValue(int value) {
    m_ui->yScaleEdit->setText(QString::number(value));
}

void MainWindow::setSmoothingLevel(int level) {
    m_measurement->setSmoothingLevel(level);
}

void MainWindow::showLiveState() {
    // Shown once in a run, without stopping anything: the readings are still in the store.
    // A journal that cannot be written fails again at every Start for the same reason.
    if (const auto error = m_measurement->takeJournalError(); error && !m_journalErrorShown) {
        m_journalErrorShown = true;
        auto* box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            *error + QStringLiteral("\nThe measurement goes on. Until the disk takes the "
                                    "journal again, the readings from here on are only in "
                                    "memory; it is tried again every second."),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("journalErrorBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }

    const QLocale locale;
    const SampleStore& store = m_measurement->store();
    const SerialLink& link = *m_measurement->link();
    const QString port = link.portPath();
    const qint64 silentMs = m_measurement->msSinceLastReading();
    const bool running = m_measurement->isRunning();
    const bool gone = link.deviceGone();
    const bool silent = running && silentMs > 2 * m_measurement->periodMs() + 1000;

    QStringList lines;
    if (port.isEmpty()) {
        lines << QStringLiteral("No port is open.");
    } else if (gone) {
        lines << QStringLiteral("Port %1: the device is gone; waiting for it to come back.")
                     .arg(port);
    } else {
        lines << QStringLiteral("Port %1 is open.").arg(port);
    }
    // A line error, or another device at the path while the right one is gone.
    if (const QString error = link.lastError();
        !port.isEmpty() && !error.isEmpty() &&
        !error.startsWith(QStringLiteral("The device is gone"))) {
        lines << error;
    }
    if (!running) {
        lines << QStringLiteral("The measurement is stopped.");
    } else if (silent) {
        lines << QStringLiteral("No reading for %1 s.").arg(silentMs / 1000);
    } else if (store.pointCount() > 0) {
        lines << QStringLiteral("Readings are arriving.");
    } else {
        lines << QStringLiteral("Waiting for the first reading.");
    }
    const double full = 100.0 * static_cast<double>(store.storedCount()) / store.capacity();
    lines << QStringLiteral("%1 of %2 readings stored (%3 % full).")
                 .arg(locale.toString(static_cast<qlonglong>(store.storedCount())),
                      locale.toString(store.capacity()), locale.toString(full, 'f', 1));
    if (m_measurement->rejectedCount() > 0) {
        lines << counted(locale, m_measurement->rejectedCount(), QStringLiteral("reading"),
                         QStringLiteral("readings")) +
                     QStringLiteral(" rejected.");
    }
    if (const qint64 unsaved = m_measurement->unsavedEarlierReadings(); unsaved > 0) {
        lines << counted(locale, unsaved, QStringLiteral("reading"), QStringLiteral("readings")) +
                     QStringLiteral(" not saved (in Unsaved measurements…)");
    }
    if (const auto journal = m_measurement->journalState(); journal.failing) {
        lines << QStringLiteral("The session journal cannot be written: %1 waiting in memory, "
                                "tried again every second.")
                     .arg(counted(locale, journal.waitingReadings, QStringLiteral("reading"),
                                  QStringLiteral("readings")));
    } else if (journal.resumed) {
        lines << QStringLiteral("The session journal is written again.");
    }
    const QString tip = wrapToWidth(lines, tooltipTextWidth);
    if (m_ui->panel->toolTip() != tip) {
        m_ui->panel->setToolTip(tip);
        m_ui->distanceEdit->setToolTip(tip);
    }

    // A distance that is no longer fresh is shown muted.
    const bool muted = running && (gone || silent);
    if (muted != m_distanceMuted) {
        m_distanceMuted = muted;
        QPalette palette = m_ui->distanceEdit->palette();
        palette.setColor(QPalette::Text, muted ? mutedText : m_distanceTextColour);
        m_ui->distanceEdit->setPalette(palette);
    }
}

void MainWindow::reportStoreFull() {
    m_ui->startStopButton->setText(QStringLiteral("Start"));
    QMessageBox::warning(this, windowTitle(), storeFullMessage());
}

} // namespace kiru
