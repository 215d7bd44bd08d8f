// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The error box: its text, its look, OK and Escape, and the guards that lead to it.

#include "tests/support/modal_dialog.h"
#include "ui/error/error_report.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kiru {
namespace {

using test::answerNextBox;
using test::SeenBox;
using test::waitFor;

// Every expected box text below ends with these two lines, so any change to the closing wording
// that ErrorReport::boxText produces must be made here as well.
const QString tail = QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                    "Press Abort to kill the program.");

struct BoxTextCase {
    const char* name;
    QString message;
    QString expected;
};

class BoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(BoxTextTest, AppendsFullStopOnceAndTheTwoLines) {
    EXPECT_EQ(ErrorReport::boxText(GetParam().message), GetParam().expected);
}

// The cases pin down the full-stop rule: a stop is added unless the message already ends with one.
// So "Port busy?" becomes "Port busy?." and an empty message becomes "." followed by the two
// lines.
INSTANTIATE_TEST_SUITE_P(
    Messages, BoxTextTest,
    ::testing::Values(BoxTextCase{"PlainMessage", "Access denied", "Access denied." + tail},
                      BoxTextCase{"EndsWithFullStop", "Access denied.", "Access denied." + tail},
                      BoxTextCase{"EndsWithOtherPunctuation", "Port busy?", "Port busy?." + tail},
                      BoxTextCase{"Empty", "", "." + tail},
                      BoxTextCase{"NonAscii", QString::fromUtf8("Brak dostępu"),
                                  QString::fromUtf8("Brak dostępu.") + tail}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorReportBox, ShowsTheMessageInACriticalOkAbortBoxAndReturnsOnOk) {
    SeenBox seen;
    // The answerer is set up before report(), which returns only once the box has been closed. The
    // answerer records the box's properties into seen.
    auto answered = answerNextBox(seen, QMessageBox::Ok);
    ErrorReport::report(QStringLiteral("Access denied"));

    ASSERT_TRUE(*answered);
    // The title is the executable's file name without its last suffix; for example, "station.exe"
    // gives "station".
    EXPECT_EQ(seen.title, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    EXPECT_EQ(seen.text, ErrorReport::boxText(QStringLiteral("Access denied")));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Abort);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Ok);
    EXPECT_EQ(seen.escapeButton, QMessageBox::Ok);
    EXPECT_TRUE(seen.applicationModal);
    // Shown after the always-on-top main window and on top itself, so it comes in front.
    EXPECT_TRUE(seen.staysOnTop);
    // No modal widget is left after OK, so the box has really closed rather than merely been
    // answered.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ErrorReportBox, EscapeCountsAsOkAndTheReportWorksAgainAfterwards) {
    // The callback is given the shown box and returns true once it has handled it. The Escape
    // press goes straight to the box through sendEvent, bypassing the focus chain.
    auto escaped = test::answerModal([](QWidget* box) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        return true;
    });
    ErrorReport::report(QStringLiteral("First"));
    ASSERT_TRUE(*escaped);

    // The report is idle again: a later error gets a box of its own.
    SeenBox seen;
    auto answered = answerNextBox(seen, QMessageBox::Ok);
    ErrorReport::report(QStringLiteral("Second"));
    ASSERT_TRUE(*answered);
    // Comparing the text shows that this box belongs to the second report and is not the first one
    // reappearing.
    EXPECT_EQ(seen.text, ErrorReport::boxText(QStringLiteral("Second")));
}

TEST(ErrorReportGuard, ReportsWhatLeavesTheHandlerAndEndsTheHandlerThere) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        QString message;
    };
    // A std::exception is reported with its what() text. Anything else thrown, here an int, is
    // reported as "Unknown error".
    const Case cases[] = {
        {"StandardException", [] { throw std::runtime_error("Cannot open COM7"); },
         QStringLiteral("Cannot open COM7")},
        {"OtherException", [] { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        auto answered = answerNextBox(seen, QMessageBox::Ok);
        bool reachedEnd = false;
        // guard returns normally once the box has been answered with OK. reachedEnd stays false
        // because the throw skipped the rest of the lambda.
        ErrorReport::guard([&] {
            c.thrower();
            reachedEnd = true;
        });
        ASSERT_TRUE(*answered);
        EXPECT_EQ(seen.text, ErrorReport::boxText(c.message));
        EXPECT_FALSE(reachedEnd);
    }
}

TEST(ErrorReportGuard, GuardedHandlerPassesTheSignalArguments) {
    int seenValue = 0;
    QObject source;
    // guarded keeps the handler's parameter list, so the wrapper can be connected to a signal that
    // carries a QString. The sender and context live in one thread, so the call is direct and
    // seenValue is 17 as soon as setObjectName returns.
    QObject::connect(&source, &QObject::objectNameChanged, &source,
                     guarded([&](const QString& name) { seenValue = name.toInt(); }));
    source.setObjectName(QStringLiteral("17"));
    EXPECT_EQ(seenValue, 17);
}

// An object whose event handler fails: the application object's guard must stop the error.
class FailingReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        // Only QEvent::User throws; every other event goes to the base class, so the object stays
        // usable.
        if (event->type() == QEvent::User) {
            throw std::runtime_error("Handler failed");
        }
        return QObject::event(event);
    }
};

TEST(ErrorReportGuard, ApplicationObjectReportsAnErrorThatEscapesAnEventHandler) {
    FailingReceiver receiver;
    SeenBox seen;
    auto answered = answerNextBox(seen, QMessageBox::Ok);
    // The event is posted, not sent, so it is delivered while waitFor runs the event loop. The
    // exception therefore leaves the handler with no try block of the test's own around it.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));

    ASSERT_TRUE(waitFor([&] { return seen.shown; }));
    EXPECT_EQ(seen.text, ErrorReport::boxText(QStringLiteral("Handler failed")));
    // OK: the program runs on and delivers later events.
    bool delivered = false;
    // A zero-delay timer firing proves that the loop still dispatches after the failed delivery
    // and the OK answer.
    QTimer::singleShot(0, [&] { delivered = true; });
    EXPECT_TRUE(waitFor([&] { return delivered; }));
}

} // namespace
} // namespace kiru
