// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The KIRU station developers
#pragma once
// The one place where errors reach the user: a modal box with OK (go on) and Abort (end).

#include <QString>
#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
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

    // Runs when the user chooses Abort, before the program ends: keeps what would be lost
    // and says where (shown in a last box and on the error stream; nothing where empty).
    // One at a time; an empty function removes it.
    static void setBeforeAbort(std::function<QString()> keep);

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

namespace detail {

template <class F, class Tuple, class Indices> struct InvocableWithLeading;
template <class F, class Tuple, std::size_t... I>
struct InvocableWithLeading<F, Tuple, std::index_sequence<I...>>
    : std::is_invocable<F&, std::tuple_element_t<I, Tuple>...> {};

// Calls handler with the longest leading part of args that it accepts, so a handler may
// ignore trailing signal arguments (and the private tag some signals carry).
template <std::size_t N, class F, class Tuple> void callWithLeading(F& handler, Tuple& args) {
    if constexpr (InvocableWithLeading<F, Tuple, std::make_index_sequence<N>>::value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            handler(std::get<I>(std::move(args))...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler accepts none of the signal's leading arguments");
        if constexpr (N > 0) {
            callWithLeading<N - 1>(handler, args);
        }
    }
}

} // namespace detail

// Wraps a handler for connect(): the handler runs through ErrorReport::guard and receives
// as many of the signal's leading arguments as it takes.
template <class F> auto guarded(F handler) {
    return [handler = std::move(handler)](auto&&... args) mutable {
        ErrorReport::guard([&] {
            auto forwarded = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
            detail::callWithLeading<sizeof...(args)>(handler, forwarded);
        });
    };
}

} // namespace kiru
