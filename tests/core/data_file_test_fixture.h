// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// What the data file tests share: a fresh folder per test, a store, reading files back.
#include "core/data_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace kiru::test {

namespace fs = std::filesystem;

// Column header line that every written data file carries after its two stamp lines; its fixed
// widths and CRLF ending are compared byte for byte.
inline const std::string header = "LP       ;      czas w ms        ;      odleglosc\r\n";

// Binary mode keeps the CRLF line ends as written; a file that cannot be opened reads back as an
// empty string.
inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A set gives the names sorted and without duplicates, so a test can compare the whole folder and
// catch a leftover temporary file.
inline std::set<std::string> listFolder(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// ASSERT_TRUE in a helper returns only from fill: a refused store skips the remaining rows, and
// the calling test goes on.
inline void fill(SampleStore& store,
                 std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows) {
    for (const auto& [time, distance] : rows) {
        ASSERT_TRUE(store.store(time, distance));
        store.advance();
    }
}

class DataFileTest : public testing::Test {
protected:
    // The test name plus a steady-clock count gives each run its own folder; remove_all clears any
    // leftover of the same name before it is created.
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        folder = fs::temp_directory_path() /
                 (std::string("kiru_core_test_") + info->name() + "_" + std::to_string(now));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // Owner permissions are restored first so that a folder a test left unwritable can still be
    // removed; the error code keeps teardown from throwing.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    // The DataFileError message of a save, or "" when it succeeds.
    std::string saveError(const fs::path& path) {
        try {
            writeDataFile(path.string(), store, start, end);
        } catch (const DataFileError& error) {
            return error.what();
        }
        return {};
    }

    fs::path folder;
    SampleStore store{1000};
    TimeOfDay start{9, 5, 3, 7};
    TimeOfDay end{23, 59, 59, 99};
};

} // namespace kiru::test
