// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "field_display.h"

#include <QLineEdit>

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

void FieldDisplay::setRawChunkText(const std::string& text) {
    // The frame that counts is at the chunk's start; a new text would otherwise leave the
    // field scrolled to its end.
    if (show(m_fields.rawChunk, text)) {
        m_fields.rawChunk->setCursorPosition(0);
    }
}

void FieldDisplay::setDistanceText(const std::string& text) {
    show(m_fields.distance, text);
}

void FieldDisplay::setMillisecondsText(const std::string& text) {
    show(m_fields.milliseconds, text);
}

void FieldDisplay::setSecondsText(const std::string& text) {
    show(m_fields.seconds, text);
}

void FieldDisplay::setMinutesText(const std::string& text) {
    show(m_fields.minutes, text);
}

void FieldDisplay::setHoursText(const std::string& text) {
    show(m_fields.hours, text);
}

void FieldDisplay::setTimeText(const std::string& text) {
    show(m_fields.timeText, text);
}

} // namespace kiru
