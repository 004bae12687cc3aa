#pragma once
// Slot bodies run through guarded() so that no exception ever reaches Qt's
// event loop: anything thrown is shown in the standard error box instead.

#include "core/errors.h"

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace talvera::widgets {

// Shows a failure of the database layer in the standard error box, after
// `lead` ("Não foi possível gravar o laudo:\n"). A fault of the place gives
// its sentence, the engine's text under "Detalhes"; a connection the server
// closed is made again first, and the box says whether it came back.
void showDatabaseFailure(const QString& lead, const QString& message, db::DatabaseError::Kind kind,
                         const QString& details);

namespace detail {
// Shows the exception through messages().error; never throws.
void reportException(std::exception_ptr error) noexcept;
// A handler is an operator's operation; the outermost one's end ends the
// connections' transactions (see db::OperationScope). Both never throw.
bool enterOperation() noexcept;
bool leaveOperation(bool outermost) noexcept;
} // namespace detail

// Runs f; returns false if it threw (the error was already shown).
template <class F>
bool guarded(F&& f) noexcept
{
    const bool outermost = detail::enterOperation();
    bool ok = true;
    try {
        std::invoke(std::forward<F>(f));
    } catch (...) {
        detail::reportException(std::current_exception());
        ok = false;
    }
    return detail::leaveOperation(outermost) && ok;
}

// Wraps f for connect(): the slot receives the signal's arguments if f takes
// them, or none if f takes none, and runs guarded.
template <class F>
auto guardedSlot(F f)
{
    return [f = std::move(f)]<class... Args>(Args&&... args) mutable
        requires std::invocable<F&, Args...> || std::invocable<F&>
    {
        guarded([&] {
            if constexpr (std::invocable<F&, Args...>)
                std::invoke(f, std::forward<Args>(args)...);
            else
                std::invoke(f);
        });
    };
}

} // namespace talvera::widgets
