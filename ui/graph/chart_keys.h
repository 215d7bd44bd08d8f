// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The chart's keys: a table of key, modifiers and what it does, filled by the parts of the
// chart's tools. The keys work while the chart has the keyboard focus and also while
// another window of the program has it, as long as the pointer is over the chart; a dialog
// or a menu that is open keeps its keys.

#include <QObject>
#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace kiru {

class ChartKeys : public QObject {
public:
    // `pointerOverChart` says whether the keys of the other windows are the chart's now.
    explicit ChartKeys(std::function<bool()> pointerOverChart);
    ~ChartKeys() override;

    // `key` with exactly `modifiers` (the keypad's aside) does `act`.
    void add(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> act);
    // The same, and while `away()` says so also from another window of the program with the
    // pointer off the chart (a text field with the focus keeps its keys all the same).
    void add(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> act,
             std::function<bool()> away);
    // A text field of the chart that keeps every key while it has the focus.
    void keepKeysIn(QWidget* field);
    // `key` with exactly `modifiers` does `act` only while `when()` holds (else the key is
    // left to whoever else takes it).
    void addWhile(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> act,
                  std::function<bool()> when);
    // Does what the key of a key press to the chart is for; false when it is none of them.
    bool keyPress(const QKeyEvent& event);

protected:
    // Sees the keys of every window of the program.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> act;
        std::function<bool()> away;
        std::function<bool()> when;
    };
    const Binding* bindingOf(const QKeyEvent& event) const;

    std::function<bool()> m_pointerOverChart;
    std::vector<Binding> m_bindings;
    std::vector<QWidget*> m_ownFields;
};

} // namespace kiru
