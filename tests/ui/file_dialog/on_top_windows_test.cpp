// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Dialogs and the always-on-top panel: whichever way a dialog is opened, the panel steps back
// while a modal one is up and is on top again afterwards, a modeless one is put beside the
// panel, and the window that opened a dialog has the keyboard back when it closes.
#include "tests/support/modal_dialog.h"
#include "tests/support/wait.h"
#include "ui/error/error_report.h"
#include "ui/file_dialog/on_top_windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace kiru {
namespace {

bool onTop(const QWidget& window) {
    return window.windowHandle() != nullptr &&
           window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

class OnTopWindowsTest : public ::testing::Test {
protected:
    OnTopWindowsTest() : field(&chart) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        panel.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        panel.setGeometry(
            QRect(QPoint(0, 0), QSize(300, 200)).translated(area.center() - QPoint(150, 100)));
        panel.show();
        chart.setGeometry(area.adjusted(0, 0, -area.width() / 2, -area.height() / 2));
        chart.show();
        qApp->installEventFilter(&dialogs);
    }
    ~OnTopWindowsTest() override { qApp->removeEventFilter(&dialogs); }

    // The chart window has the keyboard, in its field.
    bool chartHasKeyboard() const { return chart.isActiveWindow() && field.hasFocus(); }
    void giveChartTheKeyboard() {
        chart.activateWindow();
        field.setFocus();
        ASSERT_TRUE(test::waitFor([&] { return chartHasKeyboard(); }));
    }

    DialogsAboveOnTopWindows dialogs;
    QWidget panel;
    QWidget chart;
    QLineEdit field;
};

// Each way the program opens a modal window: the panel is not on top while it is up (the
// dialog itself may be: the error report's box), and afterwards it is, with the keyboard back
// in the chart's field.
TEST_F(OnTopWindowsTest, ModalDialogsOpenAboveThePanelAndGiveTheKeyboardBack) {
    const struct {
        const char* way;
        std::function<void(QWidget& opener)> open;
    } ways[] = {
        {"a warning without a parent",
         [](QWidget&) {
             QMessageBox::warning(nullptr, QStringLiteral("KIRU"), QStringLiteral("x"));
         }},
        {"a question of the chart",
         [](QWidget& opener) {
             QMessageBox::question(&opener, QStringLiteral("KIRU"), QStringLiteral("x?"));
         }},
        {"the error report's box", [](QWidget&) { ErrorReport::report(QStringLiteral("x")); }},
        {"a dialog run with exec()",
         [](QWidget& opener) {
             QDialog dialog(&opener);
             dialog.exec();
         }},
        {"a window-modal dialog opened with open()",
         [](QWidget& opener) {
             auto* dialog = new QDialog(&opener);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             test::waitFor([dialog = QPointer<QDialog>(dialog)] { return dialog.isNull(); });
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        giveChartTheKeyboard();
        bool panelOnTopMeanwhile = true;
        bool dialogOnTopAsAsked = true;
        const auto answered = test::answerModal([&](QWidget* modal) {
            panelOnTopMeanwhile = onTop(panel);
            dialogOnTopAsAsked =
                modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop(*modal);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                (ok != nullptr ? ok : box->button(QMessageBox::No))->click();
            } else {
                qobject_cast<QDialog*>(modal)->reject();
            }
            return true;
        });
        way.open(chart);
        ASSERT_TRUE(test::waitFor([&] { return *answered; }));
        EXPECT_FALSE(panelOnTopMeanwhile);
        EXPECT_TRUE(dialogOnTopAsAsked);
        EXPECT_TRUE(onTop(panel));
        EXPECT_TRUE(test::waitFor([&] { return chartHasKeyboard(); }));
    }
}

// A question asked from inside a dialog: when it closes the dialog has the keyboard and the
// panel stays back; only when the dialog closes too is the panel on top and the chart's field
// focused again.
TEST_F(OnTopWindowsTest, ANestedQuestionGivesTheKeyboardToItsDialog) {
    giveChartTheKeyboard();
    QDialog dialog(&chart);
    QLineEdit dialogField(&dialog);
    bool dialogHadKeyboard = false;
    bool panelOnTopBetween = true;
    const auto inner = test::answerModal([&](QWidget* modal) {
        if (modal != &dialog)
            return false;
        dialogField.setFocus();
        QMetaObject::invokeMethod(
            &dialog,
            [&] {
                QMessageBox::question(&dialog, QStringLiteral("KIRU"), QStringLiteral("x?"));
                dialogHadKeyboard = test::waitFor(
                    [&] { return dialog.isActiveWindow() && dialogField.hasFocus(); });
                panelOnTopBetween = onTop(panel);
                dialog.reject();
            },
            Qt::QueuedConnection);
        return true;
    });
    test::SeenBox seen;
    const auto question = test::answerNextBox(seen, QMessageBox::No);
    dialog.exec();
    EXPECT_TRUE(*inner);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(dialogHadKeyboard);
    EXPECT_FALSE(panelOnTopBetween);
    EXPECT_TRUE(onTop(panel));
    EXPECT_TRUE(test::waitFor([&] { return chartHasKeyboard(); }));
}

// Two dialogs that close in another order than they opened (a save dialog's own lowering
// around one the application looks after): the panel comes back with the last.
TEST_F(OnTopWindowsTest, ThePanelComesBackWithTheLastHolder) {
    auto first = std::make_unique<OnTopWindowsLowered>(&chart);
    auto second = std::make_unique<OnTopWindowsLowered>(&chart);
    EXPECT_FALSE(onTop(panel));
    first.reset();
    EXPECT_FALSE(onTop(panel));
    second.reset();
    EXPECT_TRUE(onTop(panel));
}

// A modeless box the panel opens (the journal's error) comes up beside the panel, which stays
// on top; closing it gives the keyboard back to where it was.
TEST_F(OnTopWindowsTest, AModelessBoxIsPutBesideThePanel) {
    giveChartTheKeyboard();
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("KIRU"),
                        QStringLiteral("The journal cannot be written."), QMessageBox::Ok, &chart);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->move(panel.frameGeometry().topLeft());
    box->show();
    ASSERT_TRUE(test::waitFor([&] { return box->isVisible(); }));
    EXPECT_FALSE(box->frameGeometry().intersects(panel.frameGeometry()))
        << box->frameGeometry().x() << "," << box->frameGeometry().y();
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().contains(box->frameGeometry()));
    EXPECT_TRUE(onTop(panel));
    box->activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return box->isActiveWindow(); }));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(test::waitFor([&] { return chartHasKeyboard(); }));
}

// Where a window goes: beside the panel on the nearest side with room; nowhere when it is
// clear already or the screen has no room for it beside the panel.
TEST_F(OnTopWindowsTest, AWindowIsPlacedClearOfThePanelWhereTheScreenHasRoom) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect covered = panel.frameGeometry();
    const struct {
        const char* where;
        QRect before;
        bool moves;
    } cases[] = {
        {"over the panel's right edge",
         QRect(QPoint(covered.right() - 30, covered.top() + 20), QSize(120, 80)), true},
        {"clear of it above", QRect(area.topLeft(), QSize(120, 80)), false},
    };
    // Too large for any side of the panel: made smaller into the largest free side, whole on
    // the screen and clear of the panel; a window whose minimum does not fit there stays.
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "made smaller" : "its minimum too large");
        const QSize large(area.width() - 60, area.height() - 60);
        QWidget window;
        window.setMinimumSize(fits ? QSize(100, 100) : large);
        window.setGeometry(QRect(covered.topLeft(), large));
        EXPECT_FALSE(placeClearOfOnTopWindows(&window));
        const QRect after(window.pos(), window.size());
        if (fits) {
            EXPECT_FALSE(after.intersects(covered));
            EXPECT_TRUE(area.contains(after));
            EXPECT_LT(after.width() * after.height(), large.width() * large.height());
        } else {
            EXPECT_EQ(after, QRect(covered.topLeft(), large));
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget window;
        window.setGeometry(c.before);
        EXPECT_TRUE(placeClearOfOnTopWindows(&window));
        const QRect after(window.pos(), c.before.size());
        if (c.moves) {
            EXPECT_FALSE(after.intersects(covered));
            EXPECT_TRUE(area.contains(after));
            // To the nearest side: right of the panel, at the height it had (a window's
            // position is its frame's, framed as the panel is).
            EXPECT_EQ(after.top(),
                      c.before.top() - (panel.geometry().top() - panel.frameGeometry().top()));
            EXPECT_GT(after.left(), covered.right());
        } else {
            EXPECT_EQ(after.topLeft(), c.before.topLeft());
        }
    }
}

} // namespace
} // namespace kiru
