// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "sim_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace kiru {

namespace {

template <typename Number> std::optional<Number> parseNumber(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<SimPattern> parsePattern(const std::string& text) {
    if (text == "sine") {
        return SimPattern::Sine;
    }
    if (text == "steps") {
        return SimPattern::Steps;
    }
    if (text == "constant") {
        return SimPattern::Constant;
    }
    return std::nullopt;
}

constexpr double maxFrameRate = 100000.0;

} // namespace

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
    SimOptionsResult result;
    SimOptions& options = result.options;
    bool generatorOptions = false;
    auto fail = [&result](const std::string& message) {
        result.error = message;
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "-h" || name == "--help") {
            options.help = true;
            continue;
        }
        static const std::vector<std::string> known{"--rate",   "--pattern", "--chunks",
                                                    "--link",   "--count",   "--duration",
                                                    "--faults", "--seed",    "--device"};
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            return fail("unknown option '" + name + "'");
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return fail("option '" + name + "' needs a value");
            }
            value = args[++i];
        }
        if (name == "--rate") {
            const auto rate = parseNumber<double>(*value);
            if (!rate || !std::isfinite(*rate) || *rate <= 0.0 || *rate > maxFrameRate) {
                return fail("--rate wants frames per second above 0 and up to 100000, not '" +
                            *value + "'");
            }
            options.config.frameRate = *rate;
        } else if (name == "--pattern") {
            const auto pattern = parsePattern(*value);
            if (!pattern) {
                return fail("--pattern wants sine, steps or constant, not '" + *value + "'");
            }
            options.config.pattern = *pattern;
            generatorOptions = true;
        } else if (name == "--faults") {
            const auto percent = parseNumber<double>(*value);
            if (!percent || !std::isfinite(*percent) || *percent < 0.0 || *percent > 100.0) {
                return fail("--faults wants a percentage from 0 to 100, not '" + *value + "'");
            }
            options.config.faultPercent = *percent;
            generatorOptions = true;
        } else if (name == "--seed") {
            const auto seed = parseNumber<std::uint64_t>(*value);
            if (!seed) {
                return fail("--seed wants a non-negative integer, not '" + *value + "'");
            }
            options.config.seed = *seed;
            generatorOptions = true;
        } else if (name == "--count") {
            const auto count = parseNumber<std::int64_t>(*value);
            if (!count || *count <= 0) {
                return fail("--count wants a positive number of frames, not '" + *value + "'");
            }
            options.count = *count;
        } else if (name == "--duration") {
            const auto duration = parseNumber<double>(*value);
            if (!duration || !std::isfinite(*duration) || *duration <= 0.0) {
                return fail("--duration wants a positive number of seconds, not '" + *value + "'");
            }
            options.durationS = *duration;
        } else if (value->empty()) {
            return fail("option '" + name + "' needs a non-empty value");
        } else if (name == "--chunks") {
            options.chunksFile = *value;
        } else if (name == "--link") {
            options.linkPath = *value;
        } else {
            options.devicePath = *value;
        }
    }
    if (!options.chunksFile.empty() && generatorOptions) {
        return fail("--chunks replays a file: it does not combine with --pattern, --faults or "
                    "--seed");
    }
    if (!options.devicePath.empty() && !options.linkPath.empty()) {
        return fail("--link names a pseudo-terminal: it does not combine with --device");
    }
    return result;
}

std::string simUsage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "Simulates the distance sensor: creates a pseudo-terminal, prints its path as the\n"
           "first line and, once a reader opens it, streams frames \"YY<distance>T<ms>E\\r\\n\".\n"
           "\n"
           "  --rate N          frames (or chunks) per second (default 100, up to 100000)\n"
           "  --pattern P       target movement: sine (default), steps or constant\n"
           "  --faults PERCENT  damage this share of frames as a bad cable would: split\n"
           "                    frames, garbage bytes, missing markers (default 0)\n"
           "  --seed N          seed of the noise and the faults (default 1)\n"
           "  --count N         stop after N frames (or chunks)\n"
           "  --duration S      stop after S seconds of streaming\n"
           "  --chunks FILE     replay byte chunks from FILE instead, one chunk per line\n"
           "                    with escapes \\r \\n \\t \\0 \\\\ \\xHH, each 1/rate s after\n"
           "                    the one before; \"@<ms> <bytes>\" gives a chunk its own\n"
           "                    pause; empty lines and lines starting with # are skipped\n"
           "  --link PATH       also make PATH a symbolic link to the pseudo-terminal\n"
           "  --device PATH     write to this existing device instead of a pseudo-terminal\n"
           "  -h, --help        show this text\n";
}

} // namespace kiru
