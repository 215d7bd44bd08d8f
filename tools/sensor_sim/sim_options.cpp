// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#include "sim_options.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace kiru {

namespace {

// from_chars must consume the whole text, so leading blanks, a '+' sign and trailing characters
// are refused, and unsigned types refuse '-'. For doubles it also accepts "inf" and "nan", which
// callers reject with isfinite.
template <typename Number> std::optional<Number> parseNumber(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Matches case-sensitively and exactly; anything else gives nullopt.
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

// applyValue checks these bounds, while the help text and the error messages spell them out as
// numbers, so a change here must be made there too.
constexpr double maxFrameRate = 100000.0;
constexpr double minFrameRate = 0.000001;

// The options with a value, in the order --help lists them.
struct SimOption {
    const char* name;
    const char* valueName;
    const char* description;
};

// Built once on first use. The order fixes the --help listing and also the order in which
// parseSimOptions checks values, so with two bad values the one listed first here is reported.
const std::vector<SimOption>& simOptionTable() {
    static const std::vector<SimOption> table{
        {"rate", "N", "frames (or chunks) per second (default 100, from 0.000001 up to 100000)"},
        {"pattern", "P", "target movement: sine (default), steps or constant"},
        {"faults", "PERCENT",
         "damage this share of frames as a bad cable would: split frames, garbage bytes, "
         "missing markers (default 0)"},
        {"seed", "N", "seed of the noise and the faults (default 1)"},
        {"count", "N", "stop after N frames (or chunks)"},
        {"duration", "S", "stop after S seconds of streaming"},
        {"chunks", "FILE", "replay byte chunks from FILE instead (see below)"},
        {"link", "PATH", "also make PATH a symbolic link to the pseudo-terminal"},
        {"device", "PATH", "write to this existing device instead of a pseudo-terminal"},
    };
    return table;
}

// Compacted short options read "-hv" as "-h -v". Every table entry is given a value name, so each
// of them takes a value.
void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the distance sensor: creates a pseudo-terminal, prints its path as the\n"
        "first line and, once a reader opens it, streams frames \"YY<distance>T<ms>E\\r\\n\"."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const SimOption& option : simOptionTable()) {
        parser.addOption(QCommandLineOption(QLatin1String(option.name),
                                            QLatin1String(option.description),
                                            QLatin1String(option.valueName)));
    }
}

// Matches only the exact long form "--name"; the caller cuts a form with "=value" to its name
// first.
bool isKnownValued(const std::string& name) {
    for (const SimOption& option : simOptionTable()) {
        if (name == std::string("--") + option.name) {
            return true;
        }
    }
    return false;
}

// Checks one option's value and stores it; the fault in words otherwise.
std::string applyValue(const std::string& name, const std::string& value, SimOptions& options,
                       bool& generatorOptions) {
    // The checks run in order: not a number, not finite, not above zero, above the maximum, and
    // finally below the minimum with its own message.
    if (name == "--rate") {
        const auto rate = parseNumber<double>(value);
        if (!rate || !std::isfinite(*rate) || *rate <= 0.0 || *rate > maxFrameRate) {
            return "--rate wants frames per second above 0 and up to 100000, not '" + value + "'";
        }
        if (*rate < minFrameRate) {
            // The time of each frame is counted in nanoseconds: slower rates overflow it.
            return "--rate " + value +
                   " is slower than the simulator can keep time for: the lowest is 0.000001 "
                   "frames per second (one frame every 11.6 days)";
        }
        options.config.frameRate = *rate;
    } else if (name == "--pattern") {
        const auto pattern = parsePattern(value);
        if (!pattern) {
            return "--pattern wants sine, steps or constant, not '" + value + "'";
        }
        options.config.pattern = *pattern;
        // Marks an option that only the generator uses, for the --chunks conflict check after all
        // values are in.
        generatorOptions = true;
    } else if (name == "--faults") {
        const auto percent = parseNumber<double>(value);
        if (!percent || !std::isfinite(*percent) || *percent < 0.0 || *percent > 100.0) {
            return "--faults wants a percentage from 0 to 100, not '" + value + "'";
        }
        options.config.faultPercent = *percent;
        generatorOptions = true;
    } else if (name == "--seed") {
        // parseNumber refuses a sign, so a negative seed fails here rather than wrapping.
        const auto seed = parseNumber<std::uint64_t>(value);
        if (!seed) {
            return "--seed wants a non-negative integer, not '" + value + "'";
        }
        options.config.seed = *seed;
        generatorOptions = true;
    } else if (name == "--count") {
        const auto count = parseNumber<std::int64_t>(value);
        // Zero and negative counts are refused, which keeps -1 free to mean no limit.
        if (!count || *count <= 0) {
            return "--count wants a positive number of frames, not '" + value + "'";
        }
        options.count = *count;
    } else if (name == "--duration") {
        const auto duration = parseNumber<double>(value);
        if (!duration || !std::isfinite(*duration) || *duration <= 0.0) {
            return "--duration wants a positive number of seconds, not '" + value + "'";
        }
        options.durationS = *duration;
    } else if (value.empty()) {
        return "option '" + name + "' needs a non-empty value";
    } else if (name == "--chunks") {
        options.chunksFile = value;
    } else if (name == "--link") {
        options.linkPath = value;
    } else {
        // Only --device is left at this point.
        options.devicePath = value;
    }
    return {};
}

} // namespace

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
    SimOptionsResult result;
    SimOptions& options = result.options;
    bool generatorOptions = false;
    // Returns a copy of the result with the error set. Values already stored stay in options, so
    // callers look at error first.
    auto fail = [&result](const std::string& message) {
        result.error = message;
        return result;
    };

    // First what the parser would word differently: unknown names, a value missing at the end.
    static const std::vector<std::string> flags{"-h",         "-?", "--help",
                                                "--help-all", "-v", "--version"};
    // QCommandLineParser takes the first element as the program name, so it goes in before the
    // arguments.
    QStringList arguments{QStringLiteral("kiru-sensor-sim")};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        arguments.append(QString::fromLocal8Bit(args[i]));
        // "--name=value" carries its value in the same argument, so only the name before '=' is
        // checked.
        if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
            name.resize(name.find('='));
        } else if (isKnownValued(name)) {
            if (i + 1 >= args.size()) {
                return fail("option '" + name + "' needs a value");
            }
            arguments.append(QString::fromLocal8Bit(args[++i]));
            continue;
        }
        // Anything that is neither a known flag nor a valued option is refused, plain words
        // included, so positional arguments are not accepted.
        if (std::find(flags.begin(), flags.end(), name) == flags.end() && !isKnownValued(name)) {
            return fail("unknown option '" + name + "'");
        }
    }

    QCommandLineParser parser;
    describeOptions(parser);
    // Errors the pre-scan lets through are reported in the parser's own words.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText().toStdString());
    }
    // --help-all counts as --help.
    options.help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    options.version = parser.isSet(QStringLiteral("version"));
    // Values are checked in table order, not command-line order, and the first bad one ends the
    // parse.
    for (const SimOption& option : simOptionTable()) {
        if (parser.isSet(QLatin1String(option.name))) {
            const std::string error =
                applyValue(std::string("--") + option.name,
                           parser.value(QLatin1String(option.name)).toLocal8Bit().toStdString(),
                           options, generatorOptions);
            if (!error.empty()) {
                return fail(error);
            }
        }
    }
    // Checked after all values are in, so the order of the options on the command line does not
    // matter.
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
    QCommandLineParser parser;
    describeOptions(parser);
    QString text = parser.helpText();
    // Replaces the parser's first line, up to but not including its newline, with a usage line
    // that names the given program.
    text.replace(0, text.indexOf(QLatin1Char('\n')),
                 QStringLiteral("Usage: %1 [options]").arg(QString::fromStdString(program)));
    return text.toStdString() +
           "\n"
           "A --chunks file holds one chunk per line, with the escapes \\r \\n \\t \\0 \\\\ "
           "\\xHH;\n"
           "each chunk follows the one before after 1/rate s, and \"@<ms> <bytes>\" gives\n"
           "a chunk its own pause. Empty lines and lines starting with # are skipped.\n";
}

std::string simVersion(const std::string& program) {
    // KIRU_VERSION must expand to a string literal, because it is joined to the neighbouring
    // literals at compile time.
    return program + " " KIRU_VERSION "\n";
}

} // namespace kiru
