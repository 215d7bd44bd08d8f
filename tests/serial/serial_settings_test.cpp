// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The rule that turns a port name into a device path, on both systems.
#include "serial/serial_settings.h"

#include <gtest/gtest.h>

namespace kiru {
namespace {

struct PathCase {
    const char* name;
    const char* device;
    const char* windowsPath;
    const char* posixPath;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class DevicePath : public testing::TestWithParam<PathCase> {};

TEST_P(DevicePath, MapsTheNameOnEachSystem) {
    const PathCase& c = GetParam();
    const QString device = QString::fromUtf8(c.device);
    EXPECT_EQ(devicePathFor(device, PathStyle::Windows), QString::fromUtf8(c.windowsPath));
    EXPECT_EQ(devicePathFor(device, PathStyle::Posix), QString::fromUtf8(c.posixPath));
}

INSTANTIATE_TEST_SUITE_P(
    Names, DevicePath,
    testing::Values(
        PathCase{"Default", "COM1", R"(\\.\COM1)", "/dev/ttyS0"},
        PathCase{"TwoDigits", "COM12", R"(\\.\COM12)", "/dev/ttyS11"},
        PathCase{"LowerCase", "com3", R"(\\.\COM3)", "/dev/ttyS2"},
        PathCase{"MixedCase", "cOm3", R"(\\.\COM3)", "/dev/ttyS2"},
        PathCase{"LeadingZeros", "COM007", R"(\\.\COM7)", "/dev/ttyS6"},
        PathCase{"Zero", "COM0", "COM0", "/dev/COM0"},
        PathCase{"ZerosOnly", "COM000", "COM000", "/dev/COM000"},
        PathCase{"NoNumber", "COM", "COM", "/dev/COM"},
        PathCase{"Sign", "COM+1", "COM+1", "/dev/COM+1"},
        PathCase{"Blank", "COM 1", "COM 1", "/dev/COM 1"},
        PathCase{"TrailingLetter", "COM1a", "COM1a", "/dev/COM1a"},
        PathCase{"LargestNumber", "COM2147483647", R"(\\.\COM2147483647)", "/dev/ttyS2147483646"},
        PathCase{"NumberTooLarge", "COM2147483648", "COM2147483648", "/dev/COM2147483648"},
        PathCase{"OtherName", "ttyUSB0", "ttyUSB0", "/dev/ttyUSB0"},
        PathCase{"NameWithSlash", "/tmp/sensor", "/tmp/sensor", "/tmp/sensor"},
        PathCase{"RelativeWithSlash", "serial/by-id", "serial/by-id", "serial/by-id"},
        PathCase{"WindowsDevicePath", R"(\\.\COM5)", R"(\\.\COM5)", R"(/dev/\\.\COM5)"},
        PathCase{"DevicePathLowerCase", R"(\\.\com10)", R"(\\.\COM10)", R"(/dev/\\.\com10)"},
        PathCase{"DevicePathLeadingZero", R"(\\.\COM010)", R"(\\.\COM10)", R"(/dev/\\.\COM010)"},
        PathCase{"DevicePathZero", R"(\\.\COM0)", R"(\\.\COM0)", R"(/dev/\\.\COM0)"},
        PathCase{"DevicePathOtherName", R"(\\.\CNCA0)", R"(\\.\CNCA0)", R"(/dev/\\.\CNCA0)"},
        PathCase{"DevicePathTwice", R"(\\.\\\.\COM3)", R"(\\.\\\.\COM3)", R"(/dev/\\.\\\.\COM3)"},
        PathCase{"Empty", "", "", ""}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kiru
