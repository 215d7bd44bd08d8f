// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "ui/graph/readings_save.h"

#include "core/data_file.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace kiru {

namespace {

SaveFileKind readingsFile(const QString& title, const QString& name) {
    SaveFileKind kind = SaveFileKind::dataFile();
    kind.title = title;
    kind.defaultFileName = name;
    return kind;
}

QString titleOf(ReadingsSave::What what) {
    return what == ReadingsSave::What::InView ? QStringLiteral("Save readings in view")
                                              : QStringLiteral("Save readings A–B");
}

// The rows [first, last] of a recording, handed to the data file's writer one by one.
class RowsBetween : public DataFileRows {
public:
    RowsBetween(const ReadingRows& rows, std::size_t first, std::size_t last)
        : m_rows(rows), m_first(first), m_end(last + 1), m_next(first) {}
    void rewind() override { m_next = m_first; }
    bool next(std::int32_t& sensorTimeMs, std::int32_t& distance) override {
        if (m_next >= m_end)
            return false;
        sensorTimeMs = m_rows.sensorTimes[m_next];
        distance = m_rows.distances[m_next];
        ++m_next;
        return true;
    }

private:
    ReadingRows m_rows;
    std::size_t m_first;
    std::size_t m_end;
    std::size_t m_next;
};

} // namespace

ReadingsSave::ReadingsSave()
    : m_inViewDialog(readingsFile(titleOf(What::InView), QStringLiteral("kiru_view_readings.csv"))),
      m_betweenDialog(readingsFile(titleOf(What::BetweenCursors), QStringLiteral("kiru_a_b.csv"))) {
}

std::pair<TimeOfDay, TimeOfDay> ReadingsSave::stampsFor(std::size_t series) const {
    if (m_stamps)
        return m_stamps(series);
    const TimeOfDay now = currentTimeOfDay();
    return {now, now};
}

QString ReadingsSave::save(const QString& path, const ReadingRows& rows, std::size_t first,
                           std::size_t last, std::size_t series) const {
    if (first > last || last >= rows.size())
        return QStringLiteral("There are no readings to save.");
    const auto [start, end] = stampsFor(series);
    RowsBetween between(rows, first, last);
    try {
        writeDataFile(path.toStdString(), between, start, end);
    } catch (const DataFileError& error) {
        return QStringLiteral("Could not save the readings to \"%1\": %2.")
            .arg(path, QString::fromStdString(error.what()));
    }
    return {};
}

std::optional<QString> ReadingsSave::ask(QWidget* parent, What what) {
    return (what == What::InView ? m_inViewDialog : m_betweenDialog).ask(parent);
}

bool ReadingsSave::saveAsked(QWidget* parent, What what, const QString& path,
                             const ReadingRows& rows, std::size_t first, std::size_t last,
                             std::size_t series) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor); // a long recording takes a while
    const QString error = save(path, rows, first, last, series);
    QGuiApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        QMessageBox::warning(parent, titleOf(what), error);
        return false;
    }
    // Proposed again only once it was written.
    (what == What::InView ? m_inViewDialog : m_betweenDialog).remember(path);
    return true;
}

} // namespace kiru
