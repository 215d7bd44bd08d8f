// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The bytes of the data file, and failures that leave old files intact.
#include "core/data_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiru {
namespace {

namespace fs = std::filesystem;

const std::string header = "LP       ;      czas w ms        ;      odleglosc\r\n";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> listFolder(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void fill(SampleStore& store, std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows) {
    for (const auto& [time, distance] : rows) {
        ASSERT_TRUE(store.store(time, distance));
        store.advance();
    }
}

class DataFileTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 (std::string("kiru_core_test_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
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

TEST_F(DataFileTest, EmptyStoreGivesThreeLines) {
    const fs::path path = folder / "kiru_data.csv";
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path), "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header);
    EXPECT_EQ(header.size(), 49u + 2u);
}

TEST_F(DataFileTest, StampHundredthsAreUnpadded) {
    const fs::path path = folder / "stamps.csv";
    writeDataFile(path.string(), store, TimeOfDay{0, 0, 0, 0}, TimeOfDay{0, 0, 0, 5});
    EXPECT_EQ(readFile(path), "Start time:00:00:00:0\r\nEnd time:00:00:00:5\r\n" + header);
    writeDataFile(path.string(), store, TimeOfDay{10, 59, 9, 50}, TimeOfDay{1, 2, 3, 10});
    EXPECT_EQ(readFile(path), "Start time:10:59:09:50\r\nEnd time:01:02:03:10\r\n" + header);
    // Out-of-range values as they stand; the hundredths from their low 8 bits.
    writeDataFile(path.string(), store, TimeOfDay{100, 7, 65535, 300}, TimeOfDay{});
    EXPECT_EQ(readFile(path), "Start time:100:07:65535:44\r\nEnd time:00:00:00:0\r\n" + header);
}

TEST_F(DataFileTest, RowsIncludingNegativeValues) {
    fill(store, {{830, 148}, {-830, -148}, {2147483647, -2147483647 - 1}, {0, 0}});
    const fs::path path = folder / "rows.csv";
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path), "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header +
                                  "1; 830;148\r\n"
                                  "2; -830;-148\r\n"
                                  "3; 2147483647;-2147483648\r\n"
                                  "4; 0;0\r\n");
}

TEST_F(DataFileTest, OnlyReadingsSinceTheReset) {
    fill(store, {{1000, 10}, {2000, 20}, {3000, 30}});
    store.reset();
    fill(store, {{4000, 40}});
    const fs::path path = folder / "reset.csv";
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 4000;40\r\n");
}

TEST_F(DataFileTest, ManyRowsAcrossBlocks) {
    SampleStore big(120'000);
    std::string expected = "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header;
    for (std::int32_t i = 1; i <= big.capacity(); ++i) {
        const std::int32_t time = i * 997 - 50'000'000;
        const std::int32_t distance = (i * 7919) % 20000 - 1000;
        ASSERT_TRUE(big.store(time, distance));
        big.advance();
        expected += std::to_string(i) + "; " + std::to_string(time) + ";" +
                    std::to_string(distance) + "\r\n";
    }
    const fs::path path = folder / "many.csv";
    writeDataFile(path.string(), big, start, end);
    EXPECT_EQ(readFile(path), expected);
}

// Every digit count and sign, powers of ten and their neighbours, and a spread of values
// across the whole 32-bit range, against std::to_string.
TEST(DataFileFormat, NumbersAcrossTheRange) {
    std::vector<std::int32_t> values{0, 1, -1, 9, -9, 2147483647, -2147483647 - 1};
    for (std::int64_t power = 10; power <= 1'000'000'000; power *= 10) {
        for (std::int64_t v : {power - 1, power, power + 1}) {
            values.push_back(static_cast<std::int32_t>(v));
            values.push_back(static_cast<std::int32_t>(-v));
        }
    }
    std::uint32_t random = 7;
    while (values.size() < 300'000) {
        random = random * 1664525u + 1013904223u;
        values.push_back(static_cast<std::int32_t>(random >> (random % 31)));
        values.push_back(static_cast<std::int32_t>(random));
    }
    SampleStore store(static_cast<std::int32_t>(values.size()));
    std::string expected = "Start time:00:00:00:0\r\nEnd time:00:00:00:0\r\n" + header;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t time = values[i];
        const std::int32_t distance = values[values.size() - 1 - i];
        ASSERT_TRUE(store.store(time, distance));
        store.advance();
        expected += std::to_string(i + 1) + "; " + std::to_string(time) + ";" +
                    std::to_string(distance) + "\r\n";
    }
    EXPECT_TRUE(formatDataFile(store, {}, {}) == expected);
}

TEST_F(DataFileTest, OverwritingALongerFileLeavesOnlyTheNewContent) {
    const fs::path path = folder / "old.csv";
    writeFile(path, std::string(100'000, 'x'));
    fill(store, {{830, 148}});
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"old.csv"}));
}

TEST_F(DataFileTest, PermissionBitsAreKept) {
    const fs::path path = folder / "kept.csv";
    writeFile(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readFile(path).substr(0, 11), "Start time:");
}

TEST_F(DataFileTest, SymbolicLinkIsFollowed) {
    fs::create_directory(folder / "real");
    const fs::path target = folder / "real" / "data.csv";
    writeFile(target, "old content");
    const fs::path link = folder / "link.csv";
    fs::create_symlink(fs::path("real") / "data.csv", link);
    fill(store, {{830, 148}});
    writeDataFile(link.string(), store, start, end);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "data.csv");
    EXPECT_EQ(readFile(target),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
    EXPECT_EQ(listFolder(folder / "real"), (std::set<std::string>{"data.csv"}));
}

TEST_F(DataFileTest, DanglingLinkCreatesItsTarget) {
    const fs::path link = folder / "dangling.csv";
    fs::create_symlink("new.csv", link);
    writeDataFile(link.string(), store, start, end);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readFile(folder / "new.csv").substr(0, 11), "Start time:");
}

TEST_F(DataFileTest, DevFullIsDiskFull) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    EXPECT_EQ(saveError("/dev/full"), "Disk Full");
    // Through a link to the device: written in place, the link stays.
    const fs::path link = folder / "full.csv";
    fs::create_symlink("/dev/full", link);
    EXPECT_EQ(saveError(link), "Disk Full");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv", "full.csv"}));
}

TEST_F(DataFileTest, MissingFolderIsInvalidFilename) {
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    EXPECT_EQ(saveError(folder / "missing" / "data.csv"), "Invalid filename");
    EXPECT_EQ(saveError(path / "data.csv"), "Invalid filename"); // a file as a folder
    EXPECT_EQ(saveError(folder / std::string(300, 'n')), "Invalid filename");
    EXPECT_EQ(saveError(""), "Invalid filename");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

TEST_F(DataFileTest, FolderAsTargetIsAccessDenied) {
    const fs::path target = folder / "data.csv";
    fs::create_directory(target);
    writeFile(target / "inside.txt", "old content");
    EXPECT_EQ(saveError(target), "Access denied");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(readFile(target / "inside.txt"), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
    EXPECT_EQ(listFolder(target), (std::set<std::string>{"inside.txt"}));
}

TEST_F(DataFileTest, ReadOnlyFileIsAccessDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_EQ(saveError(path), "Access denied");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

TEST_F(DataFileTest, ReadOnlyFolderIsAccessDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any folder";
    }
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(saveError(path), "Access denied");
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

TEST_F(DataFileTest, FifoIsWrittenInPlace) {
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fill(store, {{830, 148}});
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    writeDataFile(fifo.string(), store, start, end);
    reader.join();
    EXPECT_EQ(received,
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"pipe"}));
}

// A write that fails halfway (the file-size limit stands in for a full disk): the old file
// keeps its content and no temporary file is left. Runs in a child process, whose limit
// does not reach the test runner.
TEST_F(DataFileTest, FailedWriteKeepsTheOldFile) {
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    SampleStore big(200'000);
    for (std::int32_t i = 1; i <= big.capacity(); ++i) {
        big.store(i * 100, 1234);
        big.advance();
    }
    const auto saveUnderSizeLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 1'500'000;
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            writeDataFile(path.string(), big, start, end);
        } catch (const DataFileError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::exit(error.systemCode() == EFBIG ? 0 : 2);
        }
        std::exit(1);
    };
    EXPECT_EXIT(saveUnderSizeLimit(), testing::ExitedWithCode(0),
                "File too large \\(system error 27\\)");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

TEST(DataFileErrorMessage, PosixMapping) {
    EXPECT_EQ(dataFileErrorMessage(ENOSPC), "Disk Full");
    EXPECT_EQ(dataFileErrorMessage(EDQUOT), "Disk Full");
    for (int code : {ENOENT, ENOTDIR, ENAMETOOLONG}) {
        EXPECT_EQ(dataFileErrorMessage(code), "Invalid filename") << code;
    }
    for (int code : {EACCES, EPERM, EISDIR, EEXIST, ETXTBSY}) {
        EXPECT_EQ(dataFileErrorMessage(code), "Access denied") << code;
    }
    EXPECT_EQ(dataFileErrorMessage(EMFILE), "Too many open files");
    EXPECT_EQ(dataFileErrorMessage(ENFILE), "Too many open files");
    EXPECT_EQ(dataFileErrorMessage(EBADF), "Invalid file handle");
    EXPECT_EQ(dataFileErrorMessage(EROFS), "Unknown Run-Time error : 150");
    EXPECT_EQ(dataFileErrorMessage(EIO), "Unknown Run-Time error : 162");
    const std::string other = dataFileErrorMessage(EFBIG);
    EXPECT_NE(other.find("File too large"), std::string::npos) << other;
    EXPECT_NE(other.find(std::to_string(EFBIG)), std::string::npos) << other;
}

TEST(DataFileErrorType, CarriesCodeAndMessage) {
    const DataFileError error("Disk Full", ENOSPC);
    EXPECT_STREQ(error.what(), "Disk Full");
    EXPECT_EQ(error.systemCode(), ENOSPC);
}

} // namespace
} // namespace kiru
