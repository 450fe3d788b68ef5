#pragma once
// The program's modal message boxes, usable without a main window.

#include <QString>

namespace lumora {

// Exit status of the process after a confirmed "Critical" message.
inline constexpr int kCriticalExitStatus = 1;

// Shows a modal box with the single button OK, titled with type and with the
// icon that type names ("Critical", "Warning"; anything else: information).
// Returns true when the program must end: the type was exactly "Critical".
// Esc and the window's close button answer as OK does.
bool popUpMessageOK(const QString& text, const QString& type = QStringLiteral("Information"));

// popUpMessageOK, then ends the process with kCriticalExitStatus when it
// returned true; otherwise returns to the caller.
void showMessageOK(const QString& text, const QString& type = QStringLiteral("Information"));

// Shows a modal box titled "Messages" with the information icon and the
// buttons OK and Cancel; returns the button pressed (a QMessageBox::StandardButton).
int popUpMessageOKCancel(const QString& text);

}  // namespace lumora
