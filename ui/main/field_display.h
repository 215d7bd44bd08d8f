// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The main window's reading fields, written by the acquisition tick.

#include "core/acquisition.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <array>
#include <string>

class QLineEdit;

namespace kiru {

struct ReadingFields {
    QLineEdit* rawChunk = nullptr;
    QLineEdit* distance = nullptr;
    QLineEdit* milliseconds = nullptr;
    QLineEdit* seconds = nullptr;
    QLineEdit* minutes = nullptr;
    QLineEdit* hours = nullptr;
    QLineEdit* timeText = nullptr;
};

// Received bytes as a field text, one character per byte, so that no byte is dropped or
// merged with its neighbour whatever the sensor sends.
QString bytesToFieldText(const std::string& bytes);

// Shows the tick's texts in the fields. Ticks that come faster than the screen can show
// them are coalesced: when the fields were written less than a display frame ago, the texts
// are kept and written once, when the frame is over, the newest of each field. So a 1 ms
// period repaints the panel at the display's rate, not at every reading.
class FieldDisplay : public DisplaySink {
public:
    static constexpr int frameIntervalMs = 16;

    explicit FieldDisplay(const ReadingFields& fields);

    void setRawChunkText(const std::string& text) override;
    void setDistanceText(const std::string& text) override;
    void setMillisecondsText(const std::string& text) override;
    void setSecondsText(const std::string& text) override;
    void setMinutesText(const std::string& text) override;
    void setHoursText(const std::string& text) override;
    void setTimeText(const std::string& text) override;

    // Writes the texts kept for the end of the frame now.
    void flush();
    // Texts are kept for the end of the frame.
    bool textsWaiting() const { return m_frameTimer.isActive(); }

private:
    enum Field { Raw, Distance, Milliseconds, Seconds, Minutes, Hours, Time, fieldCount };
    void set(Field field, const std::string& text);
    void write(Field field, const std::string& text);

    std::array<QLineEdit*, fieldCount> m_edits{};
    std::array<std::string, fieldCount> m_pending;
    std::array<bool, fieldCount> m_dirty{};
    bool m_deferring = false; // the texts of this tick wait for the end of the frame
    QElapsedTimer m_sinceWrite;
    QTimer m_frameTimer;
};

} // namespace kiru
