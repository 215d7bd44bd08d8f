// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The main window's reading fields, written by the acquisition tick.

#include "core/acquisition.h"

#include <QString>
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

class FieldDisplay : public DisplaySink {
public:
    explicit FieldDisplay(const ReadingFields& fields) : m_fields(fields) {}

    void setRawChunkText(const std::string& text) override;
    void setDistanceText(const std::string& text) override;
    void setMillisecondsText(const std::string& text) override;
    void setSecondsText(const std::string& text) override;
    void setMinutesText(const std::string& text) override;
    void setHoursText(const std::string& text) override;
    void setTimeText(const std::string& text) override;

private:
    ReadingFields m_fields;
};

} // namespace kiru
