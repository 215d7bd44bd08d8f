// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The GoogleTest entry of every test that needs Qt: the station's own application object
// (with its event guard), on the offscreen platform unless another one is asked for, since
// test discovery runs without a display. Standard C++ tests use GoogleTest's own entry.

#include "ui/error/station_application.h"

#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Each test program gets settings of its own: Qt's dialogs remember things (the file
    // dialog its last folder) in the user's configuration, which would make one run depend
    // on the one before, or on whatever the user browsed last.
    const QTemporaryDir configHome;
    if (configHome.isValid()) {
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    }
    kiru::StationApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
