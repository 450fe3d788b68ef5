// The two section views: drawing the selected line and stepping through lines.
#include "Lumora_Main.h"

#include "MplWidget.h"
#include "SectionDrawing.h"
#include "SectionGeometry.h"
#include "SectionGrids.h"
#include "TaskPool.h"
#include "UserAction.h"

#include <QTimer>

#include <algorithm>

namespace {

// The text form of an instrument type as the section drawing compares it:
// only a text can equal one of the instrument names.
QString instrumentText(const JsonValue& type)
{
    return type.isText() ? type.text : type.displayText();
}

// Index of the next / previous line with wrap-around at both ends.
int steppedIndex(int current, int count, int step)
{
    if (count <= 0)
        return current;  // an empty selector has nothing to step to
    return ((current + step) % count + count) % count;
}

}  // namespace

void MyApp::SectionSetup(MplWidget* PlotWidget)
{
    PlotWidget->axes->clear();
    PlotWidget->axes->set_xlabel(QStringLiteral("Profile Coordinate (m)"), 8);
    mpl::TickParams ticks;
    ticks.labelsize = 7;
    PlotWidget->axes->tick_params(ticks);
    PlotWidget->fig->subplots_adjust(0.04, 0.18, 0.97, 1.0);
}

// Draws one section: interpolated when asked for and the line has more than
// one sounding, as bars otherwise.  A selector index that names no loaded
// line (after an open that loaded none) ends the drawing after the set-up.
static void plotSection(MyApp& app, MplWidget* widget, QComboBox* selector, bool interp, bool xFlip)
{
    try {
        app.SectionSetup(widget);
        const int LineIdx = selector->currentIndex();
        if (!app.Proj || LineIdx < 0 || std::size_t(LineIdx) >= app.Proj->Lines.size())
            throw LumoraError(QStringLiteral("list index out of range"));
        LineModelsClass& line = app.Proj->Lines[std::size_t(LineIdx)];
        const RClickClass& RC = app.RC;
        const QString instument = instrumentText(app.Proj->InstrumetType);
        if (interp && line.profile_coor.size() > 1)
            line.PlotSecInterp(widget, RC.cmap_active, RC.cmin, RC.cmax, RC.BarWidth, RC.DOI_Line, RC.DatFit_Line,
                               RC.YaxesElev, xFlip, instument);
        else
            line.PlotSecBars(widget, RC.cmap_active, RC.cmin, RC.cmax, RC.BarWidth, RC.DOI_Line, RC.DatFit_Line,
                             RC.YaxesElev, xFlip, instument);
    } catch (...) {
        // The drawing stopped: no line at the selector's index, or a line
        // whose values are not numbers (which stops before it draws
        // anything).  The set-up has cleared the main axes, but the misfit
        // axes of the section drawn before, of another line or of the
        // project before, is still in the figure: it goes too, and the
        // canvas shows the cleared axes.  The action then ends with the
        // error.
        removeMisfitAxes(widget);
        widget->fig->canvas()->draw();
        throw;
    }
    widget->toolbar->update();
}

void MyApp::PlotSec1()
{
    plotSection(*this, PlotWidget1, Line_comboBox1, RC.Interp_sec1, RC.XaxisFlip_sec1);
    queueNeighbourGrids();
}

void MyApp::PlotSec2()
{
    plotSection(*this, PlotWidget2, Line_comboBox2, RC.Interp_sec2, RC.XaxisFlip_sec2);
    queueNeighbourGrids();
}

void MyApp::setBackgroundWork(bool on)
{
    // A few grid workers are enough for the four neighbours; the line files
    // are spread over the whole machine.
    m_sectionGrids = on ? std::make_shared<lumora::SectionGridCache>(
                              lumora::kSectionGridBudget, std::clamp(lumora::usefulThreads() - 1, 1u, 4u))
                        : nullptr;
    m_readThreads = on ? lumora::usefulThreads() : 1;
    shareSectionGrids(PlotWidget1, m_sectionGrids);
    shareSectionGrids(PlotWidget2, m_sectionGrids);
}

void MyApp::prepareSectionGrids(bool neighbours)
{
    if (!m_sectionGrids || !Proj || Proj->Lines.empty())
        return;
    const int n = int(Proj->Lines.size());
    const double buffer = lumora::interpDoiBuffer(instrumentText(Proj->InstrumetType));
    std::vector<int> lines;
    const auto want = [&](int index) {
        if (index >= 0 && index < n && Proj->Lines[std::size_t(index)].profile_coor.size() > 1  // else bars
            && std::find(lines.begin(), lines.end(), index) == lines.end())
            lines.push_back(index);
    };
    const struct {
        QComboBox* selector;
        bool interp;
    } sections[] = {{Line_comboBox1, RC.Interp_sec1}, {Line_comboBox2, RC.Interp_sec2}};
    // The lines on screen first, then those the arrows show next.
    for (const auto& s : sections)
        if (s.interp)
            want(s.selector->currentIndex());
    if (neighbours)
        for (const auto& s : sections)
            if (s.interp) {
                const int c = s.selector->currentIndex();
                want(steppedIndex(c, n, +1));
                want(steppedIndex(c, n, -1));
            }
    // The workers get copies of what the grids are made from: the project
    // may be replaced while they work.
    std::vector<lumora::SectionGridCache::Want> wants;
    for (int index : lines) {
        const LineModelsClass& line = Proj->Lines[std::size_t(index)];
        auto copy = std::make_shared<LineModelsClass>();
        copy->profile_coor = line.profile_coor;
        copy->doi = line.doi;
        copy->topo = line.topo;
        copy->res = line.res;
        copy->thk = line.thk;
        wants.push_back({std::move(copy), buffer, RC.YaxesElev});
    }
    m_sectionGrids->plan(std::move(wants));
}

void MyApp::queueNeighbourGrids()
{
    if (!m_sectionGrids)
        return;
    // Once the step is on screen and the user pauses: a timer that every
    // drawing starts again, so that quick steps do not start work each.
    if (!m_neighbourGridsTimer) {
        m_neighbourGridsTimer = new QTimer(this);
        m_neighbourGridsTimer->setSingleShot(true);
        m_neighbourGridsTimer->setInterval(kNeighbourGridsDelayMs);
        connect(m_neighbourGridsTimer, &QTimer::timeout, this,
                [this] { lumora::runUserAction([this] { prepareSectionGrids(true); }); });
    }
    m_neighbourGridsTimer->start();
}

void MyApp::LineIndexChanged_1()
{
    RC.XaxisFlip_sec1 = false;
    PlotSec1();
    LineDotsToMap();
}

void MyApp::LineIndexChanged_2()
{
    RC.XaxisFlip_sec2 = false;
    PlotSec2();
    LineDotsToMap();
}

// The arrows: a change of index runs the selector's line-change slot at once,
// inside setCurrentIndex; three of the four then draw their section again.
void MyApp::Sec1Next()
{
    Line_comboBox1->setCurrentIndex(steppedIndex(Line_comboBox1->currentIndex(), Line_comboBox1->count(), +1));
}

void MyApp::Sec1Prev()
{
    Line_comboBox1->setCurrentIndex(steppedIndex(Line_comboBox1->currentIndex(), Line_comboBox1->count(), -1));
    PlotSec1();
}

void MyApp::Sec2Next()
{
    Line_comboBox2->setCurrentIndex(steppedIndex(Line_comboBox2->currentIndex(), Line_comboBox2->count(), +1));
    PlotSec2();
}

void MyApp::Sec2Prev()
{
    Line_comboBox2->setCurrentIndex(steppedIndex(Line_comboBox2->currentIndex(), Line_comboBox2->count(), -1));
    PlotSec2();
}
