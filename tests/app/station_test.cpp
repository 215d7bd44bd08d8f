// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Start-up: which windows exist and show, the icon, and how the program ends.

#include "app/station.h"
#include "ui/graph/graph_window.h"
#include "ui/help/help_window.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace kiru {
namespace {

template <class T> QList<T*> topLevels() {
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget)) {
            found.append(window);
        }
    }
    return found;
}

TEST(Station, CreatesTheThreeWindowsAndShowsOnlyTheMainWindow) {
    Station station;
    station.show();
    ASSERT_EQ(topLevels<MainWindow>().size(), 1);
    ASSERT_EQ(topLevels<GraphWindow>().size(), 1);
    ASSERT_EQ(topLevels<HelpWindow>().size(), 1);
    EXPECT_TRUE(topLevels<MainWindow>().first()->isVisible());
    EXPECT_FALSE(topLevels<GraphWindow>().first()->isVisible());
    EXPECT_FALSE(topLevels<HelpWindow>().first()->isVisible());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible() && window != topLevels<MainWindow>().first())
            << window->metaObject()->className() << " is visible";
    }
}

TEST(Station, EveryWindowUsesTheApplicationIcon) {
    Station station;
    for (QWidget* window : {static_cast<QWidget*>(topLevels<MainWindow>().first()),
                            static_cast<QWidget*>(topLevels<GraphWindow>().first()),
                            static_cast<QWidget*>(topLevels<HelpWindow>().first())}) {
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull()) << window->metaObject()->className();
        EXPECT_TRUE(icon.availableSizes().contains(QSize(128, 128)));
    }
}

TEST(Station, DestroyingItRemovesEveryWindow) {
    { Station station; }
    EXPECT_TRUE(topLevels<MainWindow>().isEmpty());
    EXPECT_TRUE(topLevels<GraphWindow>().isEmpty());
    EXPECT_TRUE(topLevels<HelpWindow>().isEmpty());
}

struct OpenWindowsCase {
    const char* name;
    bool graphShown;
    bool helpShown;
};

class StationEnd : public ::testing::TestWithParam<OpenWindowsCase> {};

// The graph and help windows only hide when closed; closing the main window ends the event
// loop with exit code 0 whatever else is open.
TEST_P(StationEnd, ClosingTheMainWindowEndsTheEventLoopWithZero) {
    Station station;
    station.show();
    if (GetParam().graphShown) {
        topLevels<GraphWindow>().first()->showGraph();
    }
    if (GetParam().helpShown) {
        topLevels<HelpWindow>().first()->show();
    }
    MainWindow* main = topLevels<MainWindow>().first();
    QTimer::singleShot(0, main, [main] { main->close(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    deadline.start(10000);

    EXPECT_EQ(QApplication::exec(), 0);
}

INSTANTIATE_TEST_SUITE_P(OpenWindows, StationEnd,
                         ::testing::Values(OpenWindowsCase{"MainOnly", false, false},
                                           OpenWindowsCase{"GraphOpen", true, false},
                                           OpenWindowsCase{"GraphAndHelpOpen", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kiru
