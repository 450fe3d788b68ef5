// The two section views: drawing the selected line and stepping through lines.
#include "Lumora_Main.h"

#include "MplWidget.h"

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
    app.SectionSetup(widget);
    const int LineIdx = selector->currentIndex();
    if (!app.Proj || LineIdx < 0 || std::size_t(LineIdx) >= app.Proj->Lines.size())
        throw LumoraError(QStringLiteral("list index out of range"));
    LineModelsClass& line = app.Proj->Lines[std::size_t(LineIdx)];
    const RClickClass& RC = app.RC;
    const QString instument = instrumentText(app.Proj->InstrumetType);
    try {
        if (interp && line.profile_coor.size() > 1)
            line.PlotSecInterp(widget, RC.cmap_active, RC.cmin, RC.cmax, RC.BarWidth, RC.DOI_Line, RC.DatFit_Line,
                               RC.YaxesElev, xFlip, instument);
        else
            line.PlotSecBars(widget, RC.cmap_active, RC.cmin, RC.cmax, RC.BarWidth, RC.DOI_Line, RC.DatFit_Line,
                             RC.YaxesElev, xFlip, instument);
    } catch (...) {
        // The drawing stopped (a line with values that are not numbers
        // stops before it draws anything).  The set-up has cleared the main
        // axes, but the misfit axes of the section drawn before is still in
        // the figure: it goes too, so that the canvas shows the cleared axes
        // and nothing of another line.  The action then ends with the error.
        line.Add_Remove_DataFit(widget, false);
        throw;
    }
    widget->toolbar->update();
}

void MyApp::PlotSec1()
{
    plotSection(*this, PlotWidget1, Line_comboBox1, RC.Interp_sec1, RC.XaxisFlip_sec1);
}

void MyApp::PlotSec2()
{
    plotSection(*this, PlotWidget2, Line_comboBox2, RC.Interp_sec2, RC.XaxisFlip_sec2);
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
