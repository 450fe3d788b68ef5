#pragma once
// Running a user action: an error inside it ends the action without a
// message and leaves the window usable (nothing may escape into the event
// loop).

#include <exception>
#include <utility>

namespace lumora {

template <class F>
void runAction(F&& action) noexcept
{
    try {
        std::forward<F>(action)();
    } catch (...) {
        // The action ends here; what it set before the error stays.
    }
}

}  // namespace lumora
