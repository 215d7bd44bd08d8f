// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// kiru-sensor-sim: a simulated distance sensor behind a pseudo-terminal.

#include "byte_output.h"
#include "chunk_script.h"
#include "frame_streamer.h"
#include "sim_options.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void requestStop(int) {
    stopSignal = 1;
}

bool stopRequested() {
    return stopSignal != 0;
}

// After the last byte the pseudo-terminal stays up until the reader closes it or a second
// has passed: closing it at once would hang up a reader that has not read the tail yet.
void lingerForReader(const kiru::ByteOutput& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (output.readerPresent() && !stopRequested() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = "kiru-sensor-sim";
    const kiru::SimOptionsResult parsed =
        kiru::parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << program << ": " << parsed.error << "\n\n" << kiru::simUsage(program);
        return 2;
    }
    const kiru::SimOptions& options = parsed.options;
    if (options.help) {
        std::cout << kiru::simUsage(program);
        return 0;
    }
    if (options.version) {
        std::cout << kiru::simVersion(program);
        return 0;
    }

    kiru::ChunkScript script;
    if (!options.chunksFile.empty()) {
        std::ifstream file(options.chunksFile, std::ios::binary);
        if (!file) {
            std::cerr << program << ": cannot read " << options.chunksFile << "\n";
            return 2;
        }
        std::ostringstream text;
        text << file.rdbuf();
        script = kiru::parseChunkScript(text.str(), std::llround(1e9 / options.config.frameRate));
        if (!script.error.empty()) {
            std::cerr << program << ": " << options.chunksFile << ", " << script.error << "\n";
            return 2;
        }
    }

    std::string error;
    std::unique_ptr<kiru::ByteOutput> output =
        options.devicePath.empty() ? kiru::ByteOutput::createPseudoTerminal(error)
                                   : kiru::ByteOutput::openDevice(options.devicePath, error);
    if (!output) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    std::unique_ptr<kiru::SymbolicLink> link;
    if (!options.linkPath.empty()) {
        link = kiru::SymbolicLink::create(options.linkPath, output->path(), error);
        if (!link) {
            std::cerr << program << ": " << error << "\n";
            return 1;
        }
    }

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGHUP, requestStop);

    std::cout << output->path() << std::endl;

    // The sensor powers on when the first reader opens the port; a short grace lets a reader
    // that discards old input at open do so before the first frame.
    if (!output->waitForReader(stopRequested)) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const kiru::StreamReport report =
        options.chunksFile.empty()
            ? kiru::streamFrames(*output, options.config, {options.count, options.durationS},
                                 stopRequested)
            : kiru::streamChunks(*output, script.chunks, {options.count, options.durationS},
                                 stopRequested);
    if (!report.failed) {
        lingerForReader(*output);
    }
    std::cerr << program << ": " << report.framesSent
              << (options.chunksFile.empty() ? " frames" : " chunks") << " sent, "
              << report.bytesWritten << " bytes delivered, " << report.bytesDropped
              << " bytes lost without a reader\n";
    return report.failed ? 1 : 0;
}
