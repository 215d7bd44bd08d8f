// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The headless recording session: opens the port, runs the station's acquisition tick at the
// chosen period, rewrites the data file at every checkpoint and saves it when the recording
// ends, whatever ends it.

#include "core/file_system.h"
#include "core/sample_store.h"
#include "record_options.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace kiru {

enum RecordExit : int {
    ExitOk = 0,           // recorded and saved
    ExitFailure = 1,      // could not start, or stopped by an error (saved all the same)
    ExitUsage = 2,        // bad command line
    ExitSaveFailed = 3,   // the data file could not be written; see the fallback file
    ExitReadingsLost = 4, // neither the data file nor any fallback file could be written
};

struct OutputCheck {
    OutputCheck(QString why = {}, bool isStream = false)
        : problem(std::move(why)), stream(isStream) {}
    QString problem;                    // why the recording must not start, or empty
    bool badName = false;               // the name itself is no file's name: a usage error
    bool stream = false;                // a FIFO or a device: written once, at the end
    file_system::FileIdentity identity; // of the stream
};

// Whether the final save could write the output as things stand: refuses an existing file
// without --overwrite, and every name the save would fail on; first of all a name that the
// system takes for a device (on Windows "NUL", "COM7.csv"), which no save can write.
OutputCheck checkOutput(const RecordOptions& options);

class Recorder {
public:
    // Messages and the status line go to messages; interactive means a terminal, where the
    // status line is redrawn in place.
    Recorder(const RecordOptions& options, std::FILE* messages, bool interactive,
             std::int32_t storeCapacity = SampleStore::defaultCapacity);
    ~Recorder();

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Records until a limit, a signal, a full store or an error; needs a QCoreApplication.
    // Returns a RecordExit value.
    int run();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiru
