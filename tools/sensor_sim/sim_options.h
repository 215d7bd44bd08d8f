// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// Command line of the sensor simulator.

#include "serial/sensor_simulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiru {

struct SimOptions {
    SimulatorConfig config;
    std::string chunksFile;  // replay these chunks instead of generating frames
    std::string linkPath;    // a symbolic link to the pseudo-terminal
    std::string devicePath;  // write to this device instead of a pseudo-terminal
    std::int64_t count = -1; // frames to send; -1 = no limit
    double durationS = -1.0; // seconds to stream; negative = no limit
    bool help = false;
    bool version = false;
};

struct SimOptionsResult {
    SimOptions options;
    std::string error; // empty when the command line is valid
};

// Parses the arguments after the program name. Accepts "--name value" and "--name=value".
SimOptionsResult parseSimOptions(const std::vector<std::string>& args);

// The text --help prints, also shown after a bad option.
std::string simUsage(const std::string& program);

// The line --version prints.
std::string simVersion(const std::string& program);

} // namespace kiru
