/*
 * Collects a project's files in one walk over the folder tree, sorting each entry into a list by
 * its name alone; file contents are not opened here.
 */
#include "ProjectSearch.h"

#include "FolderWalk.h"

namespace lumora {

bool isLineModelFileName(const QString& name)
{
    static const QString prefix = QStringLiteral("ModelsLine");
    static const QString suffix = QStringLiteral(".json");
    // The shortest match is ModelsLine.json, 15 characters, with nothing between prefix and
    // suffix; modelsline12.JSON matches too.
    return name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix, Qt::CaseInsensitive)
        && name.endsWith(suffix, Qt::CaseInsensitive);
}

bool isProjectSettingsFileName(const QString& name)
{
    return name.compare(QStringLiteral("ControllerSettings.json"), Qt::CaseInsensitive) == 0;
}

ProjectFiles findProjectFiles(const QString& folder)
{
    ProjectFiles found;
    walkFolders(folder, -1, [&](const QString&, int, const std::vector<FolderEntry>& entries) {
        for (const FolderEntry& e : entries) {
            if (isLineModelFileName(e.name))
                found.lineModelFiles.append(e.path);
            if (isProjectSettingsFileName(e.name))
                found.settingsFiles.append(e.path);
        }
    });
    return found;
}

}  // namespace lumora
