#pragma once
// A generated survey of realistic size and shape for the tests and the
// benchmarks: parallel lines of soundings heading 30 degrees east of north
// near Aarhus, layered models of a buried valley under a resistive cover,
// smooth along each line with a little noise, as a real inversion gives.
// The same parameters and seed write the same files.

#include <QByteArray>
#include <QString>

#include <random>
#include <vector>

namespace lumora::testing {

struct GeneratedProject {
    int lines = 40;
    int soundingsPerLine = 1500;
    int layers = 30;  // resistivities per sounding; one thickness fewer
    QString instrumentType = QStringLiteral("Tiroa");
    QString projectName = QStringLiteral("Large Survey");
    int firstLineNumber = 101;  // the lines are numbered on from here
    unsigned seed = 20261220;
};

// Thicknesses of `layers` - 1 layers growing geometrically from 2 m to about
// 300 m in all (cm precision).
std::vector<double> layerThicknesses(int layers);

// The text of the line file of line `index` (0 = first) of the project;
// `rnd` gives its noise.
QByteArray generatedLineFile(const GeneratedProject& project, int index, std::mt19937& rnd);

// The text of the project's ControllerSettings.json.
QByteArray generatedSettingsFile(const GeneratedProject& project);

// Writes `folder`/ControllerSettings.json and `folder`/Models/ModelsLine<n>.json
// for every line, the folders made as needed.  False when a file cannot be
// written.
bool writeGeneratedProject(const QString& folder, const GeneratedProject& project);

}  // namespace lumora::testing
