#pragma once
// The user's settings file: <home>/AppData/Local/LumoraViewer/settings.json,
// JSON5 framed by comment lines. It keeps the last project folder chosen and
// the base-map providers offered in the base-map selector.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumora::settings {

// <home>/AppData/Local/LumoraViewer
QString settingsFolder(const QString& homeFolder);
// <home>/AppData/Local/LumoraViewer/settings.json
QString settingsFilePath(const QString& homeFolder);

// A folder path in Windows form: backslash separators, no trailing separator
// except after a drive root ("C:\"); forward slashes count as separators.
QString windowsFolderText(const QString& folder);
// A folder path in the platform's native form (Windows form on Windows,
// slashes elsewhere), no trailing separator except for a root.
QString nativeFolderText(const QString& folder);

// A text value in double quotes, escaped as the settings file writes it.
QString quoted(const QString& text);

// The whole file text (UTF-8, CR LF line ends, no line end after the last line).
// dataPath is written exactly as given.
QByteArray settingsText(const QString& dataPath, const QStringList& providers);

// What a read of the file yields. Each field is set when that step succeeded;
// the steps run in order and stop at the first failure, so a later field is
// only set when the earlier ones are.
struct LoadResult {
    bool fileFound = false;
    std::optional<QString> dataPath;       // folder path made from DataPath
    std::optional<double> version;         // Version as a number
    std::optional<QStringList> providers;  // BaseMap_Providers, when Version > 1.0
    QString error;                         // why the read stopped early (empty if it did not)
};

// Reads file content (bytes as stored).
LoadResult readSettings(const QByteArray& content);
// Reads the file at path; a missing file gives fileFound false and nothing else.
LoadResult loadSettingsFile(const QString& path);

// Creates the folder and writes the file atomically: the earlier file stays
// whole when any step fails, and a replaced file keeps its owner where the
// process may give it (as root).  Where the folder allows no new file but the
// file may be written, the file is written in place instead.  Returns false on
// failure (with a reason in *error).
bool saveSettingsFile(const QString& homeFolder, const QString& defaultPath, const QStringList& providers,
                      QString* error = nullptr);

}  // namespace lumora::settings
