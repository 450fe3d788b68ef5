/*
 * Tests a given folder for proj.db and builds the fatal message naming that folder; showing it and
 * ending the program are the caller's part.
 */
#include "StartupChecks.h"

#include <QDir>
#include <QFileInfo>

namespace lumora::startup {

bool projDbPresent(const QString& folder)
{
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("proj.db")));
}

QString missingProjDbMessage(const QString& folder)
{
    return QStringLiteral("Fatal Error - The proj.db file is missing in program directory:\n ")
           + QDir::toNativeSeparators(folder) + QStringLiteral("\\...\n\n End Program");
}

}  // namespace lumora::startup
