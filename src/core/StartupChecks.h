#pragma once
// The one start-up check: the coordinate database beside the program.

#include <QString>

namespace lumora::startup {

// True when anything (file or folder) named "proj.db" exists in `folder`.
bool projDbPresent(const QString& folder);

// The Critical message shown when it is missing; the folder is written as
// native path text.
QString missingProjDbMessage(const QString& folder);

}  // namespace lumora::startup
