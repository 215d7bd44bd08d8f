// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Test entry: the station's application object (with its event guard), then GoogleTest.

#include "app/station_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    kiru::StationApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
