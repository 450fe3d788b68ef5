#pragma once
// The program's modal message boxes, usable without a main window.

#include <QString>

namespace lumora {

// Exit status of the process after a confirmed "Critical" message.
inline constexpr int kCriticalExitStatus = 1;

// Thrown to end the program: it unwinds whatever is being built or run (the
// main window's constructor included) up to runProgram(), which returns
// `status`, or, inside a user action, ends the event loop with it.  Not a
// std::exception, so that no handler of ordinary failures swallows it.
struct ProgramExit {
    int status = kCriticalExitStatus;
};

// Shows a modal box with the single button OK, titled with type and with the
// icon that type names ("Critical", "Warning"; anything else: information).
// Returns true when the program must end: the type was exactly "Critical".
// Esc and the window's close button answer as OK does.
bool popUpMessageOK(const QString& text, const QString& type = QStringLiteral("Information"));

// popUpMessageOK, then ends the program with kCriticalExitStatus (throws
// ProgramExit) when it returned true; otherwise returns to the caller.
void showMessageOK(const QString& text, const QString& type = QStringLiteral("Information"));

// Shows a modal box titled "Messages" with the information icon and the
// buttons OK and Cancel; returns the button pressed (a QMessageBox::StandardButton).
int popUpMessageOKCancel(const QString& text);

}  // namespace lumora
