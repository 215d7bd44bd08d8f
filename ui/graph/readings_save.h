// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Saving readings of the chart as a data file in the station's layout: the readings in
// view, or those from cursor A to cursor B, of one series. The rows are renumbered from 1;
// their sensor times and distances are the readings' own. The file is written as the
// station writes its data file (a temporary file renamed over the old one when complete).

#include "core/time_stamp.h"
#include "ui/file_dialog/save_file_dialog.h"
#include "ui/graph/model/reading_difference.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace kiru {

class ReadingsSave {
public:
    // The Start and End lines of a file saved from a series.
    using Stamps = std::function<std::pair<TimeOfDay, TimeOfDay>(std::size_t series)>;

    ReadingsSave();

    // Without stamps, both lines hold the time of the save.
    void setStamps(Stamps stamps) { m_stamps = std::move(stamps); }
    std::pair<TimeOfDay, TimeOfDay> stampsFor(std::size_t series) const;

    // Writes the rows [first, last] of rows to path; an empty string, or the message.
    QString save(const QString& path, const ReadingRows& rows, std::size_t first, std::size_t last,
                 std::size_t series) const;
    // What is saved: the dialog's title and the name it proposes at first differ, and each
    // proposes the last file it wrote.
    enum class What { InView, BetweenCursors };
    // Asks for the name; none when the user cancelled.
    std::optional<QString> ask(QWidget* parent, What what);
    // Saves at path, which ask gave, and tells of a failure in a message box; true when the
    // file was written (the dialog proposes it from then on). The rows are read only now:
    // while the dialog was open, a file may have been read again.
    bool saveAsked(QWidget* parent, What what, const QString& path, const ReadingRows& rows,
                   std::size_t first, std::size_t last, std::size_t series);

private:
    Stamps m_stamps;
    SaveFileDialog m_inViewDialog;
    SaveFileDialog m_betweenDialog;
};

} // namespace kiru
