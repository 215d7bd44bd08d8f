// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The data file and the session journal on Windows: system error codes, files other programs
// hold, read-only files, replacing an existing file.
#include "core/journal/session_journal.h"
#include "core/utf8_path.h"
#include "data_file_test_fixture.h"

#include <windows.h>

namespace kiru {
namespace {

using namespace test;

TEST(DataFileErrorMessage, WindowsMapping) {
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found"},
        {ERROR_PATH_NOT_FOUND, "Invalid filename"},
        {ERROR_INVALID_NAME, "Invalid filename"},
        {ERROR_FILENAME_EXCED_RANGE, "Invalid filename"},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
        {ERROR_ACCESS_DENIED, "Access denied"},
        {ERROR_SHARING_VIOLATION, "Access denied"},
        {ERROR_FILE_EXISTS, "Access denied"},
        {ERROR_DIR_NOT_EMPTY, "Access denied"},
        {ERROR_ALREADY_EXISTS, "Access denied"},
        {ERROR_INVALID_HANDLE, "Invalid file handle"},
        {ERROR_INVALID_DRIVE, "Invalid drive specified"},
        {ERROR_HANDLE_DISK_FULL, "Disk Full"},
        {ERROR_DISK_FULL, "Disk Full"},
        {ERROR_WRITE_PROTECT, "Unknown Run-Time error : 150"},
        {ERROR_GEN_FAILURE, "Unknown Run-Time error : 162"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataFileErrorMessage(c.code), c.message) << c.code;
    }
    const std::string other = dataFileErrorMessage(ERROR_NOT_SUPPORTED);
    EXPECT_EQ(other.rfind("Cannot write the data file: ", 0), 0u) << other;
    EXPECT_NE(other.find("(system error 50)"), std::string::npos) << other;
}

// A failed save names the path (with Windows' separators) and the true reason.
TEST_F(DataFileTest, AFailedSaveNamesThePathAndWhy) {
    const auto described = [&](const std::string& path) {
        try {
            writeDataFile(path, store, start, end);
        } catch (const DataFileError& error) {
            return describeFailedSave(path, error);
        }
        return std::string("saved");
    };
    const std::string shownFolder = utf8Name(fs::path(folder).make_preferred());
    const std::string longName(300, 'x');
    EXPECT_EQ(described(utf8Name(folder) + "/" + longName + ".csv"),
              "Invalid filename.\nCould not save \"" + shownFolder + "\\" + longName +
                  ".csv\": the name is too long (304 characters; a name has at most 255).");
    EXPECT_EQ(described(utf8Name(folder) + "/missing/run.csv"),
              "Invalid filename.\nCould not save \"" + shownFolder +
                  "\\missing\\run.csv\": the folder \"" + shownFolder +
                  "\\missing\" does not exist.");
}

// The journal's file is created by the system, so that a taken name is told apart from other
// failures: the journal takes the next free name and the user's file is left as it is.
TEST_F(DataFileTest, JournalAtATakenNameGoesToAFreeOneAndLeavesTheFile) {
    const fs::path taken = folder / "taken.csv";
    writeFile(taken, "the user's own file");
    SessionJournal journal;
    journal.beginSession(taken, start);
    journal.append(830, 148);
    journal.endSession(end);
    ASSERT_TRUE(journal.flush(std::chrono::seconds(10)));
    EXPECT_FALSE(journal.takeError());
    EXPECT_EQ(journal.createdPath(), folder / "taken_2.csv");
    EXPECT_EQ(readFile(taken), "the user's own file");
    EXPECT_EQ(readFile(folder / "taken_2.csv").substr(0, 11), "Start time:");
}

// Replacing an existing file leaves exactly the new content and no temporary file.
TEST_F(DataFileTest, ExistingFileIsReplaced) {
    const fs::path path = folder / "data.csv";
    writeFile(path, std::string(100'000, 'x'));
    fill(store, {{830, 148}});
    writeDataFile(path.string(), store, start, end);
    writeDataFile(path.string(), store, start, end);
    EXPECT_EQ(readFile(path),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

// A file another program holds open without sharing it is "Access denied" and unchanged.
TEST_F(DataFileTest, FileHeldWithoutSharingIsAccessDenied) {
    const fs::path path = folder / "held.csv";
    writeFile(path, "old content");
    const HANDLE held =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(saveError(path), "Access denied");
    CloseHandle(held);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"held.csv"}));
}

TEST_F(DataFileTest, ReadOnlyFileIsAccessDenied) {
    const fs::path path = folder / "locked.csv";
    writeFile(path, "old content");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(saveError(path), "Access denied");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"locked.csv"}));
}

// A name that is not UTF-8 names no file on Windows.
TEST_F(DataFileTest, NameThatIsNotUtf8IsInvalid) {
    try {
        writeDataFile(folder.string() + "\\caf\xe9.csv", store, start, end);
        ADD_FAILURE() << "saved";
    } catch (const DataFileError& error) {
        EXPECT_STREQ(error.what(), "Invalid filename");
    }
    EXPECT_TRUE(listFolder(folder).empty());
}

// A name that Windows takes for a device keeps nothing: the bytes would go to the null device
// or the port. Every save refuses it before anything is created, naming it, and the readings
// can be saved again under another name.
TEST_F(DataFileTest, DeviceNamesAreRefusedBeforeAnythingIsWritten) {
    fill(store, {{830, 148}});
    struct Case {
        std::string path;
        std::string quoted;
    };
    const std::string inFolder = folder.string() + "\\";
    const Case cases[] = {
        {"NUL", "NUL"},
        {inFolder + "COM7.csv", "COM7.csv"},
        {inFolder + "aux.txt", "aux.txt"},
        {inFolder + "nul .csv", "nul .csv"},
        {folder.generic_string() + "/Lpt1.tar.gz", "Lpt1.tar.gz"},
        {"\\\\.\\NUL", "\\\\.\\NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string refusal =
            "\"" + c.quoted +
            "\" is a device name on Windows, not a file name; choose another name";
        EXPECT_EQ(saveError(c.path), refusal);
        try {
            checkDataFileTarget(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const DataFileError& error) {
            EXPECT_EQ(error.what(), refusal);
        }
    }
    EXPECT_TRUE(listFolder(folder).empty());
    writeDataFile((folder / "COM10.csv").string(), store, start, end); // an ordinary name
    EXPECT_EQ(readFile(folder / "COM10.csv"),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
}

} // namespace
} // namespace kiru
