// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
// The serial link's poll and read against the bare system calls on the same pseudo-terminal,
// and the simulated sensor's sustained frame rate over a pseudo-terminal against the rate
// the pseudo-terminal takes at full speed. Prints the ratios after the usual table.
#include "byte_output.h"
#include "frame_streamer.h"
#include "serial/serial_link.h"

#include <QCoreApplication>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// A full receive queue: a Linux tty holds 4095 bytes before it holds back the rest.
constexpr std::size_t backlogSize = 4095;

// A raw pseudo-terminal with a non-reading watcher on its device end.
struct Terminal {
    Terminal() {
        int device = -1;
        std::array<char, 256> name{};
        if (::openpty(&controller, &device, name.data(), nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        termios raw{};
        ::tcgetattr(device, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(device, TCSANOW, &raw);
        path = name.data();
        watcher = device;
    }
    ~Terminal() {
        ::close(watcher);
        ::close(controller);
    }
    int waiting() const {
        int count = 0;
        ::ioctl(watcher, FIONREAD, &count);
        return count;
    }
    // Writes `bytes` and waits until all of them wait at the device end.
    void fill(const std::string& bytes) const {
        const int before = waiting();
        if (::write(controller, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("short write");
        }
        while (waiting() < before + static_cast<int>(bytes.size())) {
            std::this_thread::yield();
        }
    }

    int controller = -1;
    int watcher = -1; // the device end; the baselines read through it
    std::string path;
};

std::string backlog(std::size_t size = backlogSize) {
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i) {
        bytes += kiru::formatFrame(150 + i % 500, 1000 + 10 * i);
    }
    bytes.resize(size);
    return bytes;
}

kiru::SerialSettings settingsFor(const std::string& path) {
    kiru::SerialSettings settings;
    settings.device = QString::fromStdString(path);
    return settings;
}

void BM_PollBaseline(benchmark::State& state) {
    Terminal terminal;
    for (auto _ : state) {
        pollfd entry{terminal.watcher, POLLIN, 0};
        benchmark::DoNotOptimize(::poll(&entry, 1, 0));
    }
}
BENCHMARK(BM_PollBaseline);

void BM_DataAvailableEmpty(benchmark::State& state) {
    Terminal terminal;
    kiru::SerialLink link;
    link.setSettings(settingsFor(terminal.path));
    link.open();
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.dataAvailable());
    }
}
BENCHMARK(BM_DataAvailableEmpty);

void BM_DataAvailableBacklog(benchmark::State& state) {
    Terminal terminal;
    kiru::SerialLink link;
    link.setSettings(settingsFor(terminal.path));
    link.open();
    terminal.fill(backlog());
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.dataAvailable());
    }
}
BENCHMARK(BM_DataAvailableBacklog);

// Baselines on the bare device end: one read; and a read followed by the poll that makes
// sure nothing else waits, which is what every byte "waiting at the moment of the call" takes.
void readBaseline(benchmark::State& state, bool thenPoll) {
    Terminal terminal;
    const std::string bytes = backlog(static_cast<std::size_t>(state.range(0)));
    std::string buffer(65536, '\0');
    ::fcntl(terminal.watcher, F_SETFL, O_NONBLOCK);
    for (auto _ : state) {
        terminal.fill(bytes);
        const auto start = Clock::now();
        const ssize_t got = ::read(terminal.watcher, buffer.data(), buffer.size());
        if (thenPoll) {
            pollfd entry{terminal.watcher, POLLIN, 0};
            benchmark::DoNotOptimize(::poll(&entry, 1, 0));
        }
        const auto end = Clock::now();
        if (got != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("short read");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_ReadBaseline(benchmark::State& state) {
    readBaseline(state, false);
}
BENCHMARK(BM_ReadBaseline)->Arg(1024)->Arg(backlogSize)->UseManualTime();

void BM_ReadPollBaseline(benchmark::State& state) {
    readBaseline(state, true);
}
BENCHMARK(BM_ReadPollBaseline)->Arg(1024)->Arg(backlogSize)->UseManualTime();

void BM_ReadData(benchmark::State& state) {
    Terminal terminal;
    kiru::SerialLink link;
    link.setSettings(settingsFor(terminal.path));
    link.open();
    const std::string bytes = backlog(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        terminal.fill(bytes);
        const auto start = Clock::now();
        const std::string chunk = link.readData();
        const auto end = Clock::now();
        if (chunk != bytes) {
            state.SkipWithError("the chunk differs from the backlog");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ReadData)->Arg(1024)->Arg(backlogSize)->UseManualTime();

// Counts the frames a reader receives on the device end until `stop`.
std::int64_t countFrames(const std::string& path, const std::atomic<bool>& stop) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    std::int64_t frames = 0;
    std::array<char, 65536> buffer{};
    while (!stop) {
        pollfd entry{fd, POLLIN, 20};
        if (::poll(&entry, 1, 20) > 0) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            for (ssize_t i = 0; i < got; ++i) {
                frames += buffer[static_cast<std::size_t>(i)] == '\n' ? 1 : 0;
            }
        }
    }
    ::close(fd);
    return frames;
}

// The simulator paced at the given rate for one second.
void BM_SimulatorRate(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state) {
        std::string error;
        auto output = kiru::ByteOutput::createPseudoTerminal(error);
        std::atomic<bool> stop{false};
        std::int64_t received = 0;
        std::thread reader([&] { received = countFrames(output->path(), stop); });
        output->waitForReader([] { return false; });
        const auto start = Clock::now();
        const kiru::StreamReport report = kiru::streamFrames(
            *output, {rate, kiru::SimPattern::Sine, 1, 0.0}, {-1, 1.0}, [] { return false; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        reader.join();
        state.SetIterationTime(seconds);
        state.counters["sent_per_s"] = static_cast<double>(report.framesSent) / seconds;
        state.counters["received_per_s"] = static_cast<double>(received) / seconds;
        state.counters["lost"] = static_cast<double>(report.framesSent - received);
    }
}
BENCHMARK(BM_SimulatorRate)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Baseline: ready-made frames written as fast as the pseudo-terminal takes them.
void BM_PtyFullSpeed(benchmark::State& state) {
    std::string frames;
    for (int i = 0; i < 1000; ++i) {
        frames += kiru::formatFrame(400, 100000 + i);
    }
    for (auto _ : state) {
        std::string error;
        auto output = kiru::ByteOutput::createPseudoTerminal(error);
        std::atomic<bool> stop{false};
        std::int64_t received = 0;
        std::thread reader([&] { received = countFrames(output->path(), stop); });
        output->waitForReader([] { return false; });
        const auto start = Clock::now();
        std::int64_t sent = 0;
        while (Clock::now() - start < std::chrono::milliseconds(500)) {
            output->write(frames, [] { return false; });
            sent += 1000;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        reader.join();
        state.SetIterationTime(seconds);
        state.counters["received_per_s"] = static_cast<double>(received) / seconds;
    }
}
BENCHMARK(BM_PtyFullSpeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each run's time and counters for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime() /
                                              benchmark::GetTimeUnitMultiplier(run.time_unit) *
                                              1e6; // µs
                for (const auto& [name, counter] : run.counters) {
                    counters[run.benchmark_name() + "." + name] = counter.value;
                }
            }
        }
    }

    std::map<std::string, double> times;
    std::map<std::string, double> counters;
};

void printRatio(const char* what, double value, double baseline, const char* unit) {
    std::printf("%-46s %9.3f %s  (%.2f x baseline %.3f %s)\n", what, value, unit,
                baseline > 0 ? value / baseline : 0.0, baseline, unit);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.times;
    auto& c = reporter.counters;
    std::printf("\nSerial link against the bare system calls on the same pseudo-terminal:\n");
    printRatio("dataAvailable, nothing waiting (vs poll)", t["BM_DataAvailableEmpty"],
               t["BM_PollBaseline"], "us");
    printRatio("dataAvailable, 4095 bytes waiting (vs poll)", t["BM_DataAvailableBacklog"],
               t["BM_PollBaseline"], "us");
    for (const char* size : {"1024", "4095"}) {
        const std::string suffix = std::string("/") + size + "/manual_time";
        printRatio(("readData, " + std::string(size) + " bytes (vs read)").c_str(),
                   t["BM_ReadData" + suffix], t["BM_ReadBaseline" + suffix], "us");
        printRatio(("readData, " + std::string(size) + " bytes (vs read + poll)").c_str(),
                   t["BM_ReadData" + suffix], t["BM_ReadPollBaseline" + suffix], "us");
    }
    const double fullSpeed = c["BM_PtyFullSpeed/iterations:1/manual_time.received_per_s"];
    std::printf("\nSimulator over a pseudo-terminal (baseline: %.0f frames/s at full speed):\n",
                fullSpeed);
    for (const char* rate : {"1000", "10000"}) {
        const std::string name =
            std::string("BM_SimulatorRate/") + rate + "/iterations:1/manual_time";
        const double target = std::stod(rate);
        const double received = c[name + ".received_per_s"];
        std::printf("%6s frames/s asked: %9.0f received/s = %.3f of the rate, %.4f of full "
                    "speed, %.0f lost\n",
                    rate, received, received / target, fullSpeed > 0 ? received / fullSpeed : 0.0,
                    c[name + ".lost"]);
    }
    return 0;
}
