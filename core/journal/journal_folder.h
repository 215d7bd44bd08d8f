// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The folder of journals and each journal as a file in it: listing, pruning, the lock that
// tells a running session's journal, its "End time" line, and the room it takes on a disk.

#include "core/time_stamp.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiru {

// The local date and time a session started, to the second.
struct JournalStart {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The name of a journal file: before, the session's start as "yyyy-MM-dd_HH-mm-ss" (so that
// names sort by time and tell it), after, and ".csv". The station's journals are
// "<start>.csv", "<start>_2.csv", ... (a second session within the same second);
// kiru-record's "<output's base name>.journal-<start>-<process id>.csv".
std::string journalFileName(std::string_view before, const JournalStart& start,
                            std::string_view after);
// The start a station journal's name begins with; nullopt for a name that does not (one
// changed by hand).
std::optional<JournalStart> journalStartOfName(std::string_view name);

// A save of readings that a journal of this process holds as well, on a disk that may lack
// the room for both: runs save(); where it fails for lack of space ("Disk Full") and
// freeJournalRoom() frees the journal's room (see journalRoomServes), runs save() once more.
// The failure that ends it is thrown on. True where the journal's room was taken.
bool saveUsingJournalRoom(const std::function<void()>& save,
                          const std::function<bool()>& freeJournalRoom);

// Whether removing the journal gives a save to output room: it is there, on the file system
// the output goes to (output taken as UTF-8, as writeDataFile takes it).
bool journalRoomServes(const std::filesystem::path& journal, const std::string& output);

// Whether another process holds the journal's lock: a running session's journal.
bool journalInUse(const std::filesystem::path& path);

// True when the journal's "End time" line is complete; reads only the head of the file.
bool journalEndedCleanly(const std::filesystem::path& path);

// Completes the blank "End time" line of a journal (after its readings were saved
// elsewhere); false when the file could not be changed.
bool markJournalEnded(const std::filesystem::path& path, const TimeOfDay& end);

// The journals in folder (its "*.csv" files), newest first: their names are their start times.
std::vector<std::filesystem::path> listJournals(const std::filesystem::path& folder);

// Removes cleanly ended journals beyond the newest keepCount, and older ones while all of them
// together take more than keepBytes. A journal that did not end cleanly is never removed here.
void pruneJournals(const std::filesystem::path& folder, std::size_t keepCount,
                   std::uintmax_t keepBytes);

} // namespace kiru
