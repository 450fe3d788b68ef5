// The user's settings file, read once at start-up and written whenever a
// project folder is chosen. Errors are silent by design.
#include "Lumora_Main.h"
#include "SettingsFile.h"

#include <QDir>

void MyApp::Load_Settings()
{
    const lumora::settings::LoadResult r =
        lumora::settings::loadSettingsFile(lumora::settings::settingsFilePath(QDir::homePath()));
    if (r.dataPath)
        DefaultPath = *r.dataPath;
    if (r.providers)
        Init.BaseMap = *r.providers;
}

void MyApp::Save_Settings()
{
    lumora::settings::saveSettingsFile(QDir::homePath(), DefaultPath, Init.BaseMap);
}
