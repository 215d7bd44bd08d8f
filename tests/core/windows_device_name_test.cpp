// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// Which names Windows takes for a device: the reserved names in every spelling Windows
// accepts for them, the device namespace, and the many names next to them that are files.
// Pure text, so it runs on every system.
#include "core/windows_device_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kiru {
namespace {

struct NameCase {
    const char* path;
    // The part the refusal quotes; nullptr for a file's name.
    const char* device;
};

void PrintTo(const NameCase& row, std::ostream* os) {
    *os << '"' << row.path << '"';
}

// The test's name: the path with every character other than a letter or a digit written as
// "_" and its hex code ("nul.csv" gives nul_2Ecsv), so that each row has a name of its own.
std::string rowName(const testing::TestParamInfo<NameCase>& info) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : std::string(info.param.path)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else {
            name += '_';
            name += hex[byte >> 4];
            name += hex[byte & 0xF];
        }
    }
    return name.empty() ? "empty" : name;
}

class WindowsDeviceNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsDeviceNameTable, TellsDevicesFromFiles) {
    const NameCase& row = GetParam();
    const std::optional<std::string_view> device = windowsDeviceNameIn(row.path);
    if (row.device == nullptr) {
        EXPECT_FALSE(device.has_value()) << "taken for the device \"" << *device << '"';
        EXPECT_FALSE(isWindowsDeviceName(row.path));
        EXPECT_EQ(windowsDeviceNameRefusal(row.path), "");
    } else {
        ASSERT_TRUE(device.has_value()) << "taken for a file";
        EXPECT_EQ(*device, row.device);
        EXPECT_TRUE(isWindowsDeviceName(row.path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReservedNames, WindowsDeviceNameTable,
    testing::Values(
        // Every reserved name, bare.
        NameCase{"CON", "CON"}, NameCase{"PRN", "PRN"}, NameCase{"AUX", "AUX"},
        NameCase{"NUL", "NUL"}, NameCase{"COM1", "COM1"}, NameCase{"COM9", "COM9"},
        NameCase{"LPT1", "LPT1"}, NameCase{"LPT9", "LPT9"},
        // The superscript digits Windows counts as port numbers (UTF-8).
        NameCase{"COM\xC2\xB9", "COM\xC2\xB9"}, NameCase{"com\xC2\xB2.csv", "com\xC2\xB2.csv"},
        NameCase{"LPT\xC2\xB3.txt", "LPT\xC2\xB3.txt"},
        // Any case, any extension, several extensions.
        NameCase{"nul", "nul"}, NameCase{"Com7", "Com7"}, NameCase{"nul.csv", "nul.csv"},
        NameCase{"COM7.csv", "COM7.csv"}, NameCase{"aux.txt", "aux.txt"},
        NameCase{"COM7.tar.gz", "COM7.tar.gz"}, NameCase{"lpt3.png", "lpt3.png"},
        NameCase{"NUL.", "NUL."},
        // Trailing dots and spaces, spaces before the extension, a colon after the name.
        NameCase{"NUL. ", "NUL. "}, NameCase{"con .", "con ."}, NameCase{"nul .csv", "nul .csv"},
        NameCase{"COM7 ", "COM7 "}, NameCase{"COM7:", "COM7:"}, NameCase{"prn:x", "prn:x"},
        // The console's own names.
        NameCase{"CONOUT$", "CONOUT$"}, NameCase{"conin$", "conin$"},
        // In a folder, with either separator, after a drive, on a share.
        NameCase{"C:\\Users\\kiru\\COM7.csv", "COM7.csv"},
        NameCase{"C:/Users/kiru/nul.csv", "nul.csv"}, NameCase{"data\\aux.txt", "aux.txt"},
        NameCase{"./NUL", "NUL"}, NameCase{"C:nul", "nul"}, NameCase{"C:\\data\\COM7\\", "COM7"},
        NameCase{"\\\\server\\share\\LPT1.txt", "LPT1.txt"},
        NameCase{"/home/kiru/nul.csv", "nul.csv"}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    DeviceNamespace, WindowsDeviceNameTable,
    testing::Values(
        // Devices as a whole.
        NameCase{"\\\\.\\COM7", "\\\\.\\COM7"}, NameCase{"\\\\.\\NUL", "\\\\.\\NUL"},
        NameCase{"//./COM10", "//./COM10"}, NameCase{"\\\\?\\COM7", "\\\\?\\COM7"},
        NameCase{"\\??\\NUL", "\\??\\NUL"},
        NameCase{"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive0"},
        NameCase{"\\\\.\\C:", "\\\\.\\C:"},
        NameCase{"\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\GLOBALROOT\\Device\\Null"},
        NameCase{"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\run1.csv",
                 "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\run1.csv"},
        NameCase{"\\\\?\\Volume{0d1e2f3a-0000-0000-0000-100000000000}",
                 "\\\\?\\Volume{0d1e2f3a-0000-0000-0000-100000000000}"},
        NameCase{"\\\\.\\", "\\\\.\\"},
        // Ways into the file system, checked like any other name.
        NameCase{"\\\\?\\C:\\data\\COM7.csv", "COM7.csv"}, NameCase{"\\\\.\\C:\\data\\nul", "nul"},
        NameCase{"\\\\?\\UNC\\server\\share\\aux.txt", "aux.txt"},
        NameCase{"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\NUL.csv", "NUL.csv"}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    FileNames, WindowsDeviceNameTable,
    testing::Values(
        // Next to a reserved name but not one.
        NameCase{"CONSOLE.csv", nullptr}, NameCase{"COM10.csv", nullptr},
        NameCase{"COM10", nullptr}, NameCase{"nul_data.csv", nullptr},
        NameCase{"com0.csv", nullptr}, NameCase{"LPT0", nullptr}, NameCase{"COM", nullptr},
        NameCase{"COM7a.csv", nullptr}, NameCase{"NULL", nullptr},
        NameCase{"auxiliary.txt", nullptr}, NameCase{"my nul.csv", nullptr},
        NameCase{" nul", nullptr}, NameCase{"_COM7.csv", nullptr}, NameCase{"data.nul", nullptr},
        NameCase{"data.COM7", nullptr},
        NameCase{"COM\xC2\xB9"
                 "0",
                 nullptr},
        NameCase{"COM\xC2\xB4", nullptr}, NameCase{"COM\xEF\xBC\x97", nullptr},
        NameCase{"CONOUT$.csv", nullptr},
        // A reserved name as a folder: only the last part counts.
        NameCase{"C:\\NUL\\data.csv", nullptr}, NameCase{"com7/run1.csv", nullptr},
        // Ordinary files, the device namespace's ways into the file system, a named pipe.
        NameCase{"run1.csv", nullptr}, NameCase{"C:\\Users\\kiru\\kiru_data.csv", nullptr},
        NameCase{"\\\\?\\C:\\data\\run1.csv", nullptr}, NameCase{"\\\\.\\D:\\run1.csv", nullptr},
        NameCase{"\\\\?\\UNC\\server\\share\\run1.csv", nullptr},
        NameCase{"\\\\?\\UNC\\server\\share", nullptr},
        NameCase{"\\\\?\\Volume{0d1e2f3a-0000-0000-0000-100000000000}\\run1.csv", nullptr},
        NameCase{"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\run1.csv", nullptr},
        NameCase{"\\\\.\\pipe\\kiru", nullptr}, NameCase{"", nullptr}, NameCase{".", nullptr},
        NameCase{"..", nullptr}, NameCase{"C:", nullptr}, NameCase{"/", nullptr}),
    rowName);

// The message names the part that is the device, as the user wrote it, and says what to do.
TEST(WindowsDeviceNameRefusal, NamesTheFileAndSaysWhy) {
    EXPECT_EQ(windowsDeviceNameRefusal("C:\\data\\COM7.csv"),
              "\"COM7.csv\" is a device name on Windows, not a file name; choose another name");
    EXPECT_EQ(windowsDeviceNameRefusal("\\\\.\\COM7"),
              "\"\\\\.\\COM7\" is a device name on Windows, not a file name; choose another name");
}

} // namespace
} // namespace kiru
