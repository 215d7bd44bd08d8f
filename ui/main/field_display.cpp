#include "field_display.h"

#include <QLineEdit>

namespace kiru {

QString bytesToFieldText(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void FieldDisplay::setRawChunkText(const std::string& text) {
    m_fields.rawChunk->setText(bytesToFieldText(text));
}

void FieldDisplay::setDistanceText(const std::string& text) {
    m_fields.distance->setText(bytesToFieldText(text));
}

void FieldDisplay::setMillisecondsText(const std::string& text) {
    m_fields.milliseconds->setText(bytesToFieldText(text));
}

void FieldDisplay::setSecondsText(const std::string& text) {
    m_fields.seconds->setText(bytesToFieldText(text));
}

void FieldDisplay::setMinutesText(const std::string& text) {
    m_fields.minutes->setText(bytesToFieldText(text));
}

void FieldDisplay::setHoursText(const std::string& text) {
    m_fields.hours->setText(bytesToFieldText(text));
}

void FieldDisplay::setTimeText(const std::string& text) {
    m_fields.timeText->setText(bytesToFieldText(text));
}

} // namespace kiru
