#pragma once
// Line-model objects, the project settings reader, the folder walk, gridding
// and the drawing of one line's resistivity section.

#include "JsonValue.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <vector>

class MplWidget;
namespace lumora { class ColorMap; }
namespace mpl { class Line2D; class AxesImage; }

// The one error type the readers raise; what() is the message in UTF-8.
class LumoraError : public std::exception {
public:
    explicit LumoraError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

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

// A regular grid of one line's section, row-major: row 0 the smallest y,
// column 0 the left end; NaN where a cell has no value.
struct GridXYZ {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Z_masked;
};

// Interpolates the scattered samples (x, y, resistivity) onto a 500-column
// grid, linearly in log10 of the resistivity over their Delaunay
// triangulation, and blanks every node outside the band between the limits
// (y_blind_min read only when Elevation).  Absent for fewer than two
// soundings; throws LumoraError when there is nothing to triangulate or a
// limit sequence does not match x_coor.
std::optional<GridXYZ> Grid2D_with_blinding(std::span<const double> x_data,
                                            std::span<const double> y_data,
                                            std::span<const double> res_data,
                                            std::span<const double> x_coor,
                                            std::span<const double> y_blind_min,
                                            std::span<const double> y_blind_max,
                                            bool Elevation = false);
