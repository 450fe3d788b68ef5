#pragma once
// Finding a TEM project's files below a chosen folder.

#include <QString>
#include <QStringList>

namespace lumora {

struct ProjectFiles {
    QStringList lineModelFiles;  // every entry named ModelsLine*.json
    QStringList settingsFiles;   // every entry named ControllerSettings.json
};

// Names are matched without regard to letter case; "*" stands for any run of
// characters, an empty one included.
bool isLineModelFileName(const QString& name);
bool isProjectSettingsFileName(const QString& name);

// Searches `folder` and every folder below it (depth first, listing order,
// links to folders not followed, unreadable folders passed over).
ProjectFiles findProjectFiles(const QString& folder);

}  // namespace lumora
