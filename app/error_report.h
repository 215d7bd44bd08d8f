#pragma once
// The one place where errors reach the user: a modal box with OK (go on) and Abort (end).

#include <QString>
#include <exception>
#include <utility>

namespace kiru {

class ErrorReport {
public:
    // The box text: the message with a full stop appended unless it ends with one, an empty
    // line, "Press OK to ignore and risk data corruption." and "Press Abort to kill the program."
    static QString boxText(const QString& message);

    // Shows the box modally, titled with the executable's name. Returns after OK; Abort ends
    // the program with exit code 0 once the event loop unwinds. An error that arrives while a
    // box is open ends the program at once.
    static void report(const QString& message);

    // Runs f; any exception that leaves it is reported instead of crossing the event loop.
    template <class F> static void guard(F&& f) noexcept {
        try {
            std::forward<F>(f)();
        } catch (const std::exception& error) {
            report(QString::fromUtf8(error.what()));
        } catch (...) {
            report(QStringLiteral("Unknown error"));
        }
    }
};

// Wraps a handler for connect(): the handler runs through ErrorReport::guard.
template <class F> auto guarded(F handler) {
    return [handler = std::move(handler)](auto&&... args) mutable {
        ErrorReport::guard([&] { handler(std::forward<decltype(args)>(args)...); });
    };
}

} // namespace kiru
