#pragma once
// Keeps exceptions out of Qt's event loop. Qt cannot unwind through its own frames, so an exception that leaves
// an event handler, slot or timer callback ends the program. Wrap the body of every such handler:
//     connect(btnOk, &QPushButton::clicked, this, [this] { Guard::run("btnOk_Action", [this] { btnOk_Action(); }); });
// or connect(..., Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
// A failure is reported (qWarning, and the extra reporter the application installs, such as the debug log) and
// goes no further.
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace Guard {

// Receives the report of a caught failure: where it was caught and what it was.
using Reporter = std::function<void(const QString& where, const QString& what)>;
// Installs an extra reporter beside qWarning (nullptr removes it). Safe from any thread.
void setReporter(Reporter reporter);

// Reports the exception currently being handled. Never throws.
void reportCurrentException(const char* where) noexcept;

// Runs f; true when it completed, false when it raised (the failure reported, never rethrown).
template <class F>
bool run(const char* where, F&& f) noexcept
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        reportCurrentException(where);
        return false;
    }
}

// f called with the arguments when it takes them all, else without any, under run(where, …). A function
// template of its own, so the branch not taken is never compiled (clang checks a call inside a lambda nested in
// a generic lambda as soon as the outer template is instantiated).
template <class F, class... Args>
void runWithOrWithoutArguments(const char* where, F& f, Args&&... args) noexcept
{
    if constexpr (std::is_invocable_v<F&, Args...>)
        run(where, [&] { f(std::forward<Args>(args)...); });
    else
        run(where, [&] { f(); });
}

// A callable that runs f under run(where, …), for connecting straight to a signal. The signal's arguments are
// passed on when f takes them all, else f is called without any. where must outlive the callable (a literal).
template <class F>
auto wrap(const char* where, F f)
{
    return [where, f = std::move(f)](auto&&... args) mutable noexcept {
        runWithOrWithoutArguments(where, f, std::forward<decltype(args)>(args)...);
    };
}

}
