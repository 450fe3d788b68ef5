#pragma once
// A user action (a click, a menu entry) that fails ends where it failed,
// without a message, and leaves the window usable.

#include <exception>
#include <utility>

namespace lumora {

template <typename F>
void runUserAction(F&& action) noexcept
{
    try {
        std::forward<F>(action)();
    } catch (const std::exception&) {
        // ends the action; nothing is shown and nothing is logged
    }
}

}  // namespace lumora
