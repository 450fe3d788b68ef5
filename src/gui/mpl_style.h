#pragma once
// Process-wide plot style and colours by name.
//
// The style in force when a figure or an axes is made gives it its colours,
// font size, line widths and tick lengths.  "default" is in force until
// "dark_background" is selected; nothing switches back afterwards except an
// explicit use("default") (only tests do that).

#include <QColor>
#include <QString>
#include <array>

namespace mpl {

struct Style {
    QString name = QStringLiteral("default");
    QColor figureFace, axesFace, axesEdge, axesLabel, text, xtick, ytick, grid, lines, patchEdge;
    QColor saveFace;
    std::array<QColor, 10> cycle;  // "C0" .. "C9"
    double lineWidth = 1.5;        // pt
    double patchLineWidth = 1.0;   // pt
    double fontSize = 10.0;        // pt
    double majorTickSize = 3.5;    // pt
    double minorTickSize = 2.0;    // pt
    double markerSize = 6.0;       // pt
    double subplotLeft = 0.125, subplotRight = 0.9, subplotBottom = 0.11, subplotTop = 0.88;

    bool isDark() const { return name == QLatin1String("dark_background"); }
};

// Selects the style for everything made from now on: "default" or
// "dark_background".  Unknown names throw std::invalid_argument.
void useStyle(const QString& name);
const Style& currentStyle();

// A colour from its name: single letters (b g r c m y k w), the plain names
// ("red", "Black", "white", ... any letter case, CSS names), "#rrggbb",
// "#rrggbbaa" and "C0".."C9" from the cycle of the style in force, "none"
// for transparent.  Unknown names throw std::invalid_argument.
QColor color(const QString& name);

}  // namespace mpl
