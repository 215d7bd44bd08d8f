// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "tests/support/save_dialog.h"

#include "tests/support/modal_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>

namespace kiru::test {

namespace {

// A key pressed and released over widget (without QtTest, which the Windows build lacks).
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &up);
}

} // namespace

void answerSaveDialog(std::function<void(QFileDialog&)> act) {
    answerModal([act = std::move(act)](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr)
            return false;
        // Not from inside the polling timer: a message box opened there would get no answer,
        // the timers waiting until the timer's own handler returns.
        QMetaObject::invokeMethod(
            dialog, [act, dialog] { act(*dialog); }, Qt::QueuedConnection);
        return true;
    });
}

QLineEdit* fileNameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void enterFileName(QFileDialog& dialog, const QString& text) {
    QLineEdit* field = fileNameField(dialog);
    field->setFocus();
    QApplication::clipboard()->setText(text);
    press(field, Qt::Key_A, Qt::ControlModifier);
    press(field, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // The completion popup, while it is open, takes the key and hands it on to the field.
    QWidget* popup = QApplication::activePopupWidget();
    press(popup != nullptr ? popup : field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

QString folderShown(const QFileDialog& dialog) {
    return QDir::cleanPath(dialog.directory().absolutePath());
}

} // namespace kiru::test
