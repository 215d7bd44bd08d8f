// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "field_display.h"

#include <QLineEdit>

#include <algorithm>

namespace kiru {

namespace {

// At short recording periods the tick writes every field about a thousand times a second,
// mostly with the text it already shows (hours, minutes, often the distance). Setting the
// same text again still repaints the field, so only a changed text is set. Returns whether
// it changed.
bool show(QLineEdit* field, const std::string& bytes) {
    const QString text = bytesToFieldText(bytes);
    if (field->text() == text) {
        return false;
    }
    field->setText(text);
    return true;
}

} // namespace

QString bytesToFieldText(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

FieldDisplay::FieldDisplay(const ReadingFields& fields)
    : m_edits{fields.rawChunk, fields.distance, fields.milliseconds, fields.seconds,
              fields.minutes,  fields.hours,    fields.timeText} {
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_frameTimer, &QTimer::timeout, [this] { flush(); });
}

// The raw chunk comes first in every tick that read something: it decides for the whole
// tick whether its texts are written now or at the end of the frame.
void FieldDisplay::setRawChunkText(const std::string& text) {
    m_deferring = m_frameTimer.isActive() ||
                  (m_sinceWrite.isValid() && m_sinceWrite.elapsed() < frameIntervalMs);
    if (m_deferring && !m_frameTimer.isActive()) {
        m_frameTimer.start(
            static_cast<int>(std::max<qint64>(0, frameIntervalMs - m_sinceWrite.elapsed())));
    }
    if (!m_deferring) {
        m_sinceWrite.start();
    }
    set(Raw, text);
}

void FieldDisplay::set(Field field, const std::string& text) {
    if (m_deferring) {
        m_pending[field] = text; // no allocation for texts as short as a reading's
        m_dirty[field] = true;
    } else {
        write(field, text);
    }
}

void FieldDisplay::write(Field field, const std::string& text) {
    // The frame that counts is at the chunk's start; a new text would otherwise leave the
    // field scrolled to its end.
    if (show(m_edits[field], text) && field == Raw) {
        m_edits[field]->setCursorPosition(0);
    }
}

void FieldDisplay::flush() {
    m_frameTimer.stop();
    m_deferring = false;
    m_sinceWrite.start();
    for (int field = 0; field < fieldCount; ++field) {
        if (m_dirty[field]) {
            m_dirty[field] = false;
            write(static_cast<Field>(field), m_pending[field]);
        }
    }
}

void FieldDisplay::setDistanceText(const std::string& text) {
    set(Distance, text);
}

void FieldDisplay::setMillisecondsText(const std::string& text) {
    set(Milliseconds, text);
}

void FieldDisplay::setSecondsText(const std::string& text) {
    set(Seconds, text);
}

void FieldDisplay::setMinutesText(const std::string& text) {
    set(Minutes, text);
}

void FieldDisplay::setHoursText(const std::string& text) {
    set(Hours, text);
}

void FieldDisplay::setTimeText(const std::string& text) {
    set(Time, text);
}

} // namespace kiru
