#pragma once
// The whole program as main() runs it, in the widgets library so that tests
// can run the program's own start-up path.

#include <functional>

namespace lumora {

// Makes the application object (with no arguments: the program takes no
// options), builds and shows the main window and runs the event loop; returns
// the event loop's result.  A confirmed Critical message while the window is
// built ends the program here with its exit status, the window never shown.
// `applicationReady`, when given, runs once the application object exists,
// before the window is built (tests answer the program's boxes from there).
int runProgram(const std::function<void()>& applicationReady = {});

}  // namespace lumora
