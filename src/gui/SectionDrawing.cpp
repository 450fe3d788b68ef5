// The two section drawings of a line and their overlays.  The numbers come
// from SectionGeometry and Grid2D_with_blinding; this file only hands them to
// the plot.

#include "SectionDrawing.h"

#include "Lumora_Functions.h"
#include "MplWidget.h"
#include "SectionGeometry.h"
#include "SectionGrids.h"
#include "gui/mpl.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kElevationLabel = QStringLiteral("Elevation (m)");
const QString kDepthLabel = QStringLiteral("Depth (m)");
constexpr double kAxisLabelSize = 8.0;
constexpr double kTickLabelSize = 7.0;

// The logarithmic colour normalisation needs 0 < cmin <= cmax.
lumora::LogNorm colourNorm(double cmin, double cmax)
{
    if (!(cmin > 0.0) || !(cmin <= cmax))
        throw LumoraError(QStringLiteral("Invalid colour range: minimum %1, maximum %2")
                              .arg(cmin)
                              .arg(cmax));
    return {cmin, cmax};
}

void setYAxis(mpl::Axes* ax, const lumora::AxisRange& y, bool elevation)
{
    ax->set_ylabel(elevation ? kElevationLabel : kDepthLabel, kAxisLabelSize);
    ax->set_ylim(y.lower, y.upper);
}

void setXAxis(MplWidget* w, const lumora::AxisRange& x, bool xFlip)
{
    w->axes->set_xlim(x.lower, x.upper);
    if (xFlip)
        w->fig->axes().front()->invert_xaxis();
}

// The grid cache a section widget draws from, kept as a child of the widget
// (and gone with it): the one shared with it, or one of its own that keeps
// the grids it drew last (within half the window's budget: there are two
// sections), so that drawing the same section again (the second drawing
// of an arrow step, another colour map, a toggled overlay or axis) takes the
// grid from there instead of triangulating the same points again.
class GridSource : public QObject {
public:
    static GridSource* of(MplWidget* w)
    {
        for (QObject* c : w->children())
            if (auto* g = dynamic_cast<GridSource*>(c))
                return g;
        return new GridSource(w);
    }
    void share(std::shared_ptr<lumora::SectionGridCache> cache)
    {
        m_cache = cache ? std::move(cache)
                        : std::make_shared<lumora::SectionGridCache>(lumora::kSectionGridBudget / 2, 0);
    }
    lumora::SectionGridCache& cache() { return *m_cache; }

private:
    explicit GridSource(QObject* parent) : QObject(parent) { share(nullptr); }
    std::shared_ptr<lumora::SectionGridCache> m_cache;
};

}  // namespace

void LineModelsClass::PlotSecBars(MplWidget* PlotWidget, const lumora::ColorMap& cmap, double cmin,
                                  double cmax, double BarWidth, bool DOIline, bool DataFitLine,
                                  bool YaxesElev, bool xFlip, const QString& instument)
{
    // Everything that can fail is worked out before the first change to the
    // axes: a line whose y range is no finite number (a DOI or elevation
    // that is NaN or infinite) stops here with nothing drawn.
    const double doiBuffer = lumora::barDoiBuffer(instument);
    const lumora::BarEdges edges = lumora::barEdges(profile_coor, BarWidth);
    const lumora::LogNorm norm = colourNorm(cmin, cmax);
    const std::vector<lumora::SectionRect> rects =
        lumora::barRectangles(*this, BarWidth, doiBuffer, YaxesElev);
    const lumora::AxisRange y = lumora::sectionYLimits(doi, topo, doiBuffer, YaxesElev);

    setXAxis(PlotWidget, lumora::barXRange(profile_coor, edges), xFlip);

    std::vector<mpl::RectPatch> patches;
    patches.reserve(rects.size());
    for (const lumora::SectionRect& r : rects) {
        const QColor c = lumora::colorForValue(cmap, norm, r.resistivity);
        patches.push_back({r.x, r.y, r.width, r.height, c, c, mpl::kUnset});
    }
    PlotWidget->axes->add_rectangles(std::move(patches));

    setYAxis(PlotWidget->axes, y, YaxesElev);
    Add_Remove_DataFit(PlotWidget, DataFitLine);
    Add_Remove_DOI_Line(PlotWidget, YaxesElev, DOIline);
}

mpl::AxesImage* LineModelsClass::PlotSecInterp(MplWidget* PlotWidget, const lumora::ColorMap& cmap,
                                               double cmin, double cmax, double BarWidth, bool DOIline,
                                               bool DataFitLine, bool YaxesElev, bool xFlip,
                                               const QString& instument)
{
    const double doiBuffer = lumora::interpDoiBuffer(instument);
    const lumora::LogNorm norm = colourNorm(cmin, cmax);
    const lumora::AxisRange y = lumora::sectionYLimits(doi, topo, doiBuffer, YaxesElev);
    const std::shared_ptr<const GridXYZ> grid =
        GridSource::of(PlotWidget)->cache().get(lumora::interpGridInputs(*this, doiBuffer, YaxesElev));

    // The image spans the grid's node positions; row 0 (the smallest y) at
    // the bottom.
    mpl::Extent extent;
    if (!grid->X.empty()) {
        const auto [xlo, xhi] = std::minmax_element(grid->X.begin(), grid->X.end());
        const auto [ylo, yhi] = std::minmax_element(grid->Y.begin(), grid->Y.end());
        extent = {*xlo, *xhi, *ylo, *yhi};
    }
    mpl::AxesImage* image = PlotWidget->axes->imshow(
        grid->Z_masked, int(grid->rows), int(grid->cols), cmap, norm, extent, mpl::Origin::Lower,
        QStringLiteral("Interp_section"));

    setXAxis(PlotWidget, lumora::interpXLimits(profile_coor, BarWidth), xFlip);
    setYAxis(PlotWidget->axes, y, YaxesElev);
    Add_Remove_DataFit(PlotWidget, DataFitLine);
    Add_Remove_DOI_Line(PlotWidget, YaxesElev, DOIline);
    return image;
}

// The twin axes shares the main axes' x axis, so it follows an x flip by
// itself.
void LineModelsClass::Add_Remove_DataFit(MplWidget* PlotWidget, bool add)
{
    removeMisfitAxes(PlotWidget);

    if (add) {
        const std::vector<double> values = lumora::misfitCurveValues(data_fit);
        mpl::Axes* ax2 = PlotWidget->axes->twinx();
        PlotWidget->axY2 = ax2;
        const QColor red = mpl::color(QStringLiteral("r"));
        ax2->set_ylabel(QStringLiteral("Data Misfit (normalized)"), kAxisLabelSize, red);
        ax2->set_ylim(lumora::kMisfitAxisRange.lower, lumora::kMisfitAxisRange.upper);
        mpl::TickParams ticks;
        ticks.axis = mpl::TickParams::Which::Y;
        ticks.labelsize = kTickLabelSize;
        ticks.color = red;
        ticks.labelcolor = red;
        ax2->tick_params(ticks);
        mpl::LineProps p;
        p.linestyle = QStringLiteral("-");
        p.linewidth = 0.8;
        p.marker = QStringLiteral(".");
        p.markersize = 4;
        p.color = QStringLiteral("red");
        p.label = QStringLiteral("Data Misfit");
        DataFit_Handle = ax2->plot(profile_coor, values, p);
    }
    PlotWidget->fig->canvas()->draw();
}

void LineModelsClass::Add_Remove_DOI_Line(MplWidget* PlotWidget, bool YaxesElev, bool add)
{
    if (add) {
        mpl::LineProps p;
        p.linestyle = QStringLiteral("--");
        p.linewidth = 1.6;
        p.marker = QString();
        p.markersize = 2;
        p.color = QStringLiteral("#c021ffff");
        p.label = QStringLiteral("DOI");
        PlotWidget->axes->plot(profile_coor, lumora::doiLineValues(doi, topo, YaxesElev), p);
    } else {
        // Every curve of the main axes goes: on a section these are the DOI
        // lines (bars and image are not curves, the misfit curve lives on
        // the twin axes).
        try {
            for (mpl::Line2D* l : PlotWidget->axes->lines())
                l->remove();
        } catch (...) {
        }
    }
    PlotWidget->fig->canvas()->draw();
}

void removeMisfitAxes(MplWidget* widget)
{
    // The widget keeps the misfit axes in a guarded pointer, so an axes
    // already gone (or none yet) is simply skipped; the curve's handle on
    // the line lets go of it with it.
    if (mpl::Axes* old = widget->axY2.data()) {
        old->clear();
        old->remove();
    }
}

void shareSectionGrids(MplWidget* widget, std::shared_ptr<lumora::SectionGridCache> cache)
{
    GridSource::of(widget)->share(std::move(cache));
}
