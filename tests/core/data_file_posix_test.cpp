// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The data file on POSIX systems: links, permission bits, owners, hard links, FIFOs and
// devices, and saves by other users.
#include "data_file_test_fixture.h"
#include "tests/support/full_disk.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kiru {
namespace {

using namespace test;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// Runs action in a child process as the user nobody; true when it returned true there.
bool asNobody(const std::function<bool()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 &&
                        ::setuid(nobody) == 0 && action();
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Meant for the child of a death test: saves 200,000 readings (about 4 MB) to path while
// writes past 1.5 MB fail as on a full disk. Exits 0 when the save failed with EFBIG (its
// message on stderr), 2 when it failed otherwise, 1 when it succeeded.
[[noreturn]] void saveOnAFullDisk(const fs::path& path, const TimeOfDay& start,
                                  const TimeOfDay& end) {
    SampleStore big(200'000);
    for (std::int32_t i = 1; i <= big.capacity(); ++i) {
        big.store(i * 100, 1234);
        big.advance();
    }
    const FullDisk full(1'500'000);
    try {
        writeDataFile(path.string(), big, start, end);
    } catch (const DataFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(error.systemCode() == EFBIG ? 0 : 2);
    }
    std::exit(1);
}

#define REQUIRE_ROOT()                                                                             \
    if (::geteuid() != 0) {                                                                        \
        GTEST_SKIP() << "needs root to act as another user";                                       \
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

// The names Windows keeps for its devices are ordinary file names here, written as any other.
TEST_F(DataFileTest, WindowsDeviceNamesAreOrdinaryFiles) {
    fill(store, {{830, 148}});
    const std::set<std::string> names = {"NUL", "COM7.csv", "aux.txt", "nul .csv", "CON"};
    for (const std::string& name : names) {
        EXPECT_EQ(checkDataFileTarget((folder / name).string()), DataFileTarget::NewFile) << name;
        writeDataFile((folder / name).string(), store, start, end);
        EXPECT_EQ(readFile(folder / name),
                  "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n")
            << name;
    }
    EXPECT_EQ(listFolder(folder), names);
}

// Root may write any file: then the save runs as nobody, in a folder nobody may write.
TEST_F(DataFileTest, ReadOnlyFileIsAccessDenied) {
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
    if (::geteuid() == 0) {
        fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
        ASSERT_EQ(::chown(path.c_str(), nobody, nogroup), 0);
        EXPECT_TRUE(asNobody([&] { return saveError(path) == "Access denied"; }));
    } else {
        EXPECT_EQ(saveError(path), "Access denied");
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

// A FIFO is written to while a program reads it, and refused at once, never waited for,
// while none does.
TEST_F(DataFileTest, FifoIsWrittenInPlaceOnlyWhileSomeoneReads) {
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fill(store, {{830, 148}});
    EXPECT_EQ(saveError(fifo), dataFileErrorMessage(ENXIO));
    EXPECT_NE(saveError(fifo).find("no program is reading"), std::string::npos);

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    writeDataFile(fifo.string(), store, start, end);
    std::string received(4096, '\0');
    const ssize_t count = ::read(reader, received.data(), received.size());
    ::close(reader);
    ASSERT_GT(count, 0);
    received.resize(static_cast<std::size_t>(count));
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
    EXPECT_EXIT(saveOnAFullDisk(path, start, end), testing::ExitedWithCode(0),
                "File too large \\(system error 27\\)");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv"}));
}

// A link in a shared folder is followed only where the system would follow it for this
// process: a link planted by another user in a sticky, world-writable folder is refused and
// its target is left alone.
struct SharedFolderLink {
    const char* name;
    fs::perms folderMode;
    bool plantedByNobody;
    bool followed;
};

void PrintTo(const SharedFolderLink& c, std::ostream* out) {
    *out << c.name;
}

class LinkInSharedFolder : public DataFileTest,
                           public testing::WithParamInterface<SharedFolderLink> {};

TEST_P(LinkInSharedFolder, IsFollowedOnlyWhereTheSystemWould) {
    REQUIRE_ROOT();
    const fs::path target = folder / "secret.csv";
    writeFile(target, "secret");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, GetParam().folderMode, fs::perm_options::replace);
    const fs::path link = shared / "data.csv";
    const auto plant = [&] { return ::symlink(target.c_str(), link.c_str()) == 0; };
    ASSERT_TRUE(GetParam().plantedByNobody ? asNobody(plant) : plant());

    fill(store, {{830, 148}});
    if (GetParam().followed) {
        EXPECT_EQ(saveError(link), "");
        EXPECT_EQ(readFile(target).substr(0, 11), "Start time:");
    } else {
        EXPECT_EQ(saveError(link), "Access denied");
        EXPECT_EQ(readFile(target), "secret");
        EXPECT_THROW(checkDataFileTarget(link.string()), DataFileError);
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

constexpr fs::perms sharedTmp = fs::perms::all | fs::perms::sticky_bit;

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkInSharedFolder,
    testing::Values(SharedFolderLink{"OtherUsersLinkInStickyFolder", sharedTmp, true, false},
                    SharedFolderLink{"OwnLinkInStickyFolder", sharedTmp, false, true},
                    SharedFolderLink{"OtherUsersLinkInPlainFolder", fs::perms::all, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What another user put at the name in a sticky, world-writable folder (a FIFO to read the
// readings, a file open to all to keep them) is refused as the system refuses such a link,
// and left as it is; this user's own file there, or another user's in a plain folder, is
// written.
struct PlantedEntry {
    const char* name;
    bool fifo;
    fs::perms folderMode;
    bool plantedByNobody;
    bool written;
};

void PrintTo(const PlantedEntry& c, std::ostream* out) {
    *out << c.name;
}

class PlantedInSharedFolder : public DataFileTest,
                              public testing::WithParamInterface<PlantedEntry> {};

TEST_P(PlantedInSharedFolder, IsWrittenOnlyWhereTheSystemWouldOpenIt) {
    REQUIRE_ROOT();
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    fs::permissions(folder, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    fs::permissions(shared, GetParam().folderMode, fs::perm_options::replace);
    const fs::path planted = shared / "data.csv";
    const auto plant = [&] {
        if (GetParam().fifo) {
            return ::mkfifo(planted.c_str(), 0666) == 0 && ::chmod(planted.c_str(), 0666) == 0;
        }
        std::ofstream(planted) << "planted";
        return ::chmod(planted.c_str(), 0666) == 0;
    };
    ASSERT_TRUE(GetParam().plantedByNobody ? asNobody(plant) : plant());
    // A reader, so that a FIFO that is wrongly written does not fail for want of one.
    int reader = -1;
    if (GetParam().fifo) {
        reader = ::open(planted.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }

    fill(store, {{830, 148}});
    const std::string error = saveError(planted);
    std::string received;
    if (reader >= 0) {
        char buffer[256];
        const ssize_t count = ::read(reader, buffer, sizeof buffer);
        received.assign(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
        ::close(reader);
    }
    if (GetParam().written) {
        EXPECT_EQ(error, "");
        EXPECT_EQ((GetParam().fifo ? received : readFile(planted)).substr(0, 11), "Start time:");
    } else {
        EXPECT_EQ(error, "Access denied");
        EXPECT_EQ(received, "");
        if (!GetParam().fifo) {
            EXPECT_EQ(readFile(planted), "planted");
        }
        EXPECT_THROW(checkDataFileTarget(planted.string()), DataFileError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedInSharedFolder,
    testing::Values(PlantedEntry{"OtherUsersFifoInStickyFolder", true, sharedTmp, true, false},
                    PlantedEntry{"OtherUsersFileInStickyFolder", false, sharedTmp, true, false},
                    PlantedEntry{"OwnFileInStickyFolder", false, sharedTmp, false, true},
                    PlantedEntry{"OwnFifoInStickyFolder", true, sharedTmp, false, true},
                    PlantedEntry{"OtherUsersFileInPlainFolder", false, fs::perms::all, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A block device is never written, named directly or through a link. The device number
// belongs to no driver, so that a fault cannot reach a real disk.
TEST_F(DataFileTest, BlockDeviceIsRefused) {
    REQUIRE_ROOT();
    const fs::path device = folder / "disk";
    ASSERT_EQ(::mknod(device.c_str(), S_IFBLK | 0600, makedev(4000, 4000)), 0);
    const fs::path link = folder / "disk.csv";
    fs::create_symlink(device, link);
    EXPECT_EQ(saveError(device), "Access denied");
    EXPECT_EQ(saveError(link), "Access denied");
    EXPECT_TRUE(fs::is_block_file(device));
}

// The readings of a file only its owner may read are never readable by others, not even
// while the new content is being written.
TEST_F(DataFileTest, TemporaryFileIsPrivateWhileItFills) {
    const fs::path path = folder / "private.csv";
    writeFile(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    SampleStore big(400'000);
    for (std::int32_t i = 1; i <= big.capacity(); ++i) {
        big.store(i * 100, 1234);
        big.advance();
    }
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    std::atomic<bool> done = false;
    std::vector<std::pair<std::string, fs::perms>> seen;
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        const ssize_t count = ::read(watch, buffer, sizeof buffer);
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            std::error_code ignored;
            if (event->len > 0) {
                seen.emplace_back(event->name,
                                  fs::symlink_status(folder / event->name, ignored).permissions());
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        done = true;
    });
    writeDataFile(path.string(), big, start, end);
    watcher.join();
    ::close(watch);
    ASSERT_TRUE(done);
    ASSERT_FALSE(seen.empty());
    for (const auto& [name, mode] : seen) {
        EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << name;
    }
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A new file gets the permission bits any new file gets, widened from the private
// temporary file once it is written.
TEST_F(DataFileTest, NewFileGetsTheUsualPermissionBits) {
    const mode_t old = ::umask(027);
    writeDataFile((folder / "new.csv").string(), store, start, end);
    ::umask(old);
    EXPECT_EQ(fs::status(folder / "new.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DataFileTest, OwnerAndGroupAreKept) {
    REQUIRE_ROOT();
    const fs::path path = folder / "theirs.csv";
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), nobody, nogroup), 0);
    ::chmod(path.c_str(), 0640);
    writeDataFile(path.string(), store, start, end);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nogroup);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path).substr(0, 11), "Start time:");
}

// A file with two names is written in place: both names keep showing one file.
TEST_F(DataFileTest, HardLinkedFileIsWrittenInPlace) {
    const fs::path path = folder / "data.csv";
    const fs::path other = folder / "other-name.csv";
    writeFile(path, std::string(100'000, 'x'));
    fs::create_hard_link(path, other);
    fill(store, {{830, 148}});
    writeDataFile(path.string(), store, start, end);
    const std::string expected =
        "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n";
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(readFile(other), expected);
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_TRUE(fs::equivalent(path, other));
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"data.csv", "other-name.csv"}));
}

// A file the user may write, in a folder the user may not change (or may change only for
// their own files, as /tmp), is written in place; a new file there is refused.
struct FolderCase {
    const char* name;
    fs::perms folderMode;
    uid_t fileOwner;
    mode_t fileMode;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderNotWritable : public DataFileTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderNotWritable, WritableFileIsWrittenInPlace) {
    REQUIRE_ROOT();
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, GetParam().folderMode, fs::perm_options::replace);
    const fs::path path = locked / "data.csv";
    writeFile(path, "old content");
    ASSERT_EQ(::chown(path.c_str(), GetParam().fileOwner, nogroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), GetParam().fileMode), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);

    fill(store, {{830, 148}});
    EXPECT_TRUE(asNobody([&] { return saveError(path).empty(); }));
    if ((GetParam().folderMode & fs::perms::others_write) == fs::perms::none) {
        EXPECT_TRUE(asNobody([&] { return saveError(locked / "new.csv") == "Access denied"; }));
    }
    EXPECT_EQ(readFile(path),
              "Start time:09:05:03:7\r\nEnd time:23:59:59:99\r\n" + header + "1; 830;148\r\n");
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, GetParam().fileOwner);
    EXPECT_EQ(listFolder(locked), (std::set<std::string>{"data.csv"})) << "no temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderNotWritable,
    testing::Values(FolderCase{"ReadOnlyFolder",
                               fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec,
                               nobody, 0644},
                    FolderCase{"OtherUsersFileInStickyFolder", sharedTmp, 0, 0666}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that is not valid UTF-8 is saved under its own bytes.
TEST_F(DataFileTest, NameBytesAreKept) {
    const std::string name = "caf\xe9-\xff\xfe.csv";
    writeDataFile((folder / name).string(), store, start, end);
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{name}));
}

// A file written in place claims its space first: a disk too small (the file-size limit
// stands in for it) leaves the old content.
TEST_F(DataFileTest, FailedInPlaceWriteKeepsTheOldContent) {
    const fs::path path = folder / "data.csv";
    writeFile(path, "old content");
    fs::create_hard_link(path, folder / "other-name.csv");
    EXPECT_EXIT(saveOnAFullDisk(path, start, end), testing::ExitedWithCode(0), "File too large");
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(readFile(folder / "other-name.csv"), "old content");
}

TEST_F(DataFileTest, CheckNamesWhatASaveWouldWrite) {
    writeFile(folder / "old.csv", "old content");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    EXPECT_EQ(checkDataFileTarget((folder / "new.csv").string()), DataFileTarget::NewFile);
    EXPECT_EQ(checkDataFileTarget((folder / "old.csv").string()), DataFileTarget::ExistingFile);
    EXPECT_EQ(checkDataFileTarget((folder / "pipe").string()), DataFileTarget::Stream);
    const auto checkError = [](const fs::path& path) {
        try {
            checkDataFileTarget(path.string());
        } catch (const DataFileError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(checkError(folder / std::string(256, 'n')), "Invalid filename");
    EXPECT_EQ(checkError(folder / "loop-a"), dataFileErrorMessage(ELOOP));
    EXPECT_EQ(saveError(folder / "loop-a"), dataFileErrorMessage(ELOOP));
    EXPECT_EQ(readFile(folder / "old.csv"), "old content");
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"old.csv", "pipe", "loop-a", "loop-b"}));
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
    // Plain reasons where the table has no message of its own.
    EXPECT_EQ(dataFileErrorMessage(EROFS),
              "Cannot write the data file: Read-only file system (system error 30)");
    EXPECT_EQ(dataFileErrorMessage(EIO),
              "Cannot write the data file: Input/output error (system error 5)");
    const std::string other = dataFileErrorMessage(EFBIG);
    EXPECT_NE(other.find("File too large"), std::string::npos) << other;
    EXPECT_NE(other.find(std::to_string(EFBIG)), std::string::npos) << other;
}

// A failed save names the path and the true reason behind the short message: the same
// "Invalid filename" stands for a name too long and for a folder that takes no files.
TEST_F(DataFileTest, AFailedSaveNamesThePathAndWhy) {
    const auto described = [&](const fs::path& path) {
        try {
            writeDataFile(path.string(), store, start, end);
        } catch (const DataFileError& error) {
            return describeFailedSave(path.string(), error);
        }
        return std::string("saved");
    };
    const std::string longName(300, 'x');
    const struct {
        const char* what;
        fs::path path;
        std::string expected;
    } cases[] = {
        {"a name too long", folder / (longName + ".csv"),
         "Invalid filename.\nCould not save \"" + (folder / (longName + ".csv")).string() +
             "\": the name is too long (304 bytes; a name in this folder has at most 255)."},
        {"a folder that takes no files", "/proc/kiru_data.csv",
         "Invalid filename.\nCould not save \"/proc/kiru_data.csv\": the folder \"/proc\" is not "
         "a place for files: the system makes no new file there."},
        {"a folder that does not exist", folder / "missing" / "run.csv",
         "Invalid filename.\nCould not save \"" + (folder / "missing" / "run.csv").string() +
             "\": the folder \"" + (folder / "missing").string() + "\" does not exist."},
        {"a full disk", "/dev/full", "Disk Full.\nCould not save \"/dev/full\": the disk is full."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(described(c.path), c.expected) << c.what;
    }
}

TEST_F(DataFileTest, AFolderWithoutPermissionIsNamed) {
    REQUIRE_ROOT();
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    const fs::path path = locked / "run.csv";
    EXPECT_TRUE(asNobody([&] {
        try {
            writeDataFile(path.string(), store, start, end);
        } catch (const DataFileError& error) {
            return describeFailedSave(path.string(), error) ==
                   "Access denied.\nCould not save \"" + path.string() +
                       "\": no permission to write in the folder \"" + locked.string() + "\".";
        }
        return false;
    }));
}

} // namespace
} // namespace kiru
