// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The names of the line settings' choices, one table per setting: the text the setup dialog
// lists (in its order) and the word kiru-record's options take for the same value.

#include <QSerialPort>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace kiru {

template <typename Value> struct SerialChoiceName {
    const char* shown; // the setup dialog's entry
    const char* word;  // the command line's word, lower case
    Value value;
};

inline constexpr std::array<SerialChoiceName<QSerialPort::DataBits>, 4> dataBitsNames{{
    {"8", "8", QSerialPort::Data8},
    {"7", "7", QSerialPort::Data7},
    {"6", "6", QSerialPort::Data6},
    {"5", "5", QSerialPort::Data5},
}};

inline constexpr std::array<SerialChoiceName<QSerialPort::StopBits>, 3> stopBitsNames{{
    {"1", "1", QSerialPort::OneStop},
    {"1.5", "1.5", QSerialPort::OneAndHalfStop},
    {"2", "2", QSerialPort::TwoStop},
}};

inline constexpr std::array<SerialChoiceName<QSerialPort::Parity>, 5> parityNames{{
    {"None", "none", QSerialPort::NoParity},
    {"Odd", "odd", QSerialPort::OddParity},
    {"Even", "even", QSerialPort::EvenParity},
    {"Mark", "mark", QSerialPort::MarkParity},
    {"Space", "space", QSerialPort::SpaceParity},
}};

inline constexpr std::array<SerialChoiceName<QSerialPort::FlowControl>, 3> flowControlNames{{
    {"None", "none", QSerialPort::NoFlowControl},
    {"Software", "software", QSerialPort::SoftwareControl},
    {"HardWare", "hardware", QSerialPort::HardwareControl},
}};

// Words the command line takes besides the table's, for those who know the lines' names.
inline constexpr std::array<SerialChoiceName<QSerialPort::FlowControl>, 2> flowControlAliases{{
    {nullptr, "xonxoff", QSerialPort::SoftwareControl},
    {nullptr, "rtscts", QSerialPort::HardwareControl},
}};

// The value whose word is `text` in any letter case; nullopt when there is none.
template <typename Value, std::size_t N>
std::optional<Value> valueForWord(const std::array<SerialChoiceName<Value>, N>& names,
                                  const QString& text) {
    const QString lower = text.toLower();
    for (const SerialChoiceName<Value>& name : names) {
        if (lower == QLatin1String(name.word)) {
            return name.value;
        }
    }
    return std::nullopt;
}

// The words in the table's order, as a sentence lists them: "none, odd or even".
template <typename Value, std::size_t N>
QString wordList(const std::array<SerialChoiceName<Value>, N>& names) {
    QString list;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            list += i + 1 == N ? QStringLiteral(" or ") : QStringLiteral(", ");
        }
        list += QLatin1String(names[i].word);
    }
    return list;
}

} // namespace kiru
