#pragma once
// The line-model object: one survey line as read from its line-model file.
// Its reader lives in the program's core; its section drawings are
// implemented in the widgets library.

#include "JsonValue.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class MplWidget;
namespace lumora { class ColorMap; }
namespace mpl { class Line2D; class AxesImage; }

// One survey line: the inverted layered-earth models of its soundings.
//
// ReadLineModJson takes every value of the file first, then validates them,
// converts the positions, and only then fills the fields.  A read that fails
// therefore leaves the fields as they were (empty on a new object); the caller
// drops such an object anyway.
class LineModelsClass {
public:
    LineModelsClass() = default;

    // Fills the fields from one line-model file and returns the mean latitude.
    // Throws LumoraError.
    double ReadLineModJson(const QString& jsonFile);

    // Section drawings; implemented in the widgets library.
    void PlotSecBars(MplWidget* PlotWidget, const lumora::ColorMap& cmap, double cmin, double cmax,
                     double BarWidth = 20, bool DOIline = true, bool DataFitLine = true,
                     bool YaxesElev = false, bool xFlip = false,
                     const QString& instument = QStringLiteral("Tiroa"));
    mpl::AxesImage* PlotSecInterp(MplWidget* PlotWidget, const lumora::ColorMap& cmap, double cmin,
                                  double cmax, double BarWidth = 20, bool DOIline = true,
                                  bool DataFitLine = true, bool YaxesElev = false, bool xFlip = false,
                                  const QString& instument = QStringLiteral("Tiroa"));
    // Overlays: each takes its curve off or draws it, then redraws the canvas.
    void Add_Remove_DataFit(MplWidget* PlotWidget, bool add = false);
    void Add_Remove_DOI_Line(MplWidget* PlotWidget, bool YaxesElev = true, bool add = true);

    // Fields, in declaration order.
    std::vector<double> profile_coor;
    std::vector<double> station_number;
    std::vector<double> doi;
    std::vector<double> data_fit;
    std::optional<JsonValue> line_number;  // empty until a read gets that far
    std::vector<double> utmX;
    std::vector<double> utmY;
    std::vector<double> topo;
    std::vector<std::vector<double>> res;
    std::vector<std::vector<double>> thk;
    std::vector<double> bar_width;

    // The misfit curve last drawn; guarded, since clearing its axes destroys it.
    QPointer<mpl::Line2D> DataFit_Handle;
};
