// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Helpers for driving windows in offscreen tests, benchmarks and the screenshot tool: finding
// their parts by name, answering their dialogs, printing Qt values in failure messages.

#include "tests/support/modal_dialog.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <ostream>
#include <stdexcept>
#include <string>

namespace kiru::test {

// The named child; throws when there is none, so the test stops with a clear message.
template <class T> T* child(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("no child named ") + name);
    }
    return found;
}

} // namespace kiru::test

// Readable values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QPointF& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}
