#pragma once
// A user action (a click, a menu entry) that fails ends where it failed,
// without a message, and leaves the window usable.

#include "MessageBoxes.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

namespace lumora {

template <typename F>
void runUserAction(F&& action) noexcept
{
    try {
        std::forward<F>(action)();
    } catch (const ProgramExit& end) {
        // a confirmed Critical message: the event loop ends with its status
        QCoreApplication::exit(end.status);
    } catch (const std::exception&) {
        // ends the action; nothing is shown and nothing is logged
    }
}

}  // namespace lumora
