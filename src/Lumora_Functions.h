#pragma once
// Line-model objects, the project settings reader, the folder walk, gridding
// and the drawing of one line's resistivity section.

#include "Grid2D.h"
#include "JsonValue.h"
#include "LineModel.h"
#include "LumoraError.h"

#include <QString>
#include <QStringList>

// The three values of a project settings file, of whatever JSON kind.
struct ControllerSettingsValues {
    JsonValue project;
    JsonValue protocol;
    JsonValue instrumentType;  // "Tiroa" when the key is absent; Null when it is null
};

// Throws LumoraError with the "Error in reading Project Controller Settings file:" message.
ControllerSettingsValues Read_ControllerSettings_json(const QString& File_json);

// Depth-first walk collecting files named "*.<extention>", one path per file name.
QStringList files_by_extention(const QString& folder_path, const QString& extention, int max_depth = 2);

