// The section plots' context menus and the view toggles they run.
#include "Lumora_Main.h"

#include "UserAction.h"
#include "MplWidget.h"

#include <QAction>
#include <QDockWidget>
#include <QInputDialog>
#include <QMenu>
#include <cmath>

namespace {

// Builds the seven-entry menu of one section plot, made anew at each request
// with the main window as parent, and runs it modally at the clicked point.
// `flipInterp` and `flipX` are the entries that act on this section only.
void runSectionMenu(MyApp* app, MplWidget* widget, const QPoint& pos, void (MyApp::*flipInterp)(),
                    void (MyApp::*flipX)())
{
    // The click position is relative to the plot widget, while the menu and the bar width dialog
    // are placed in screen coordinates.
    const QPoint global_pos = widget->mapToGlobal(pos);
    QMenu menu(app);
    auto add = [&](const QString& text, auto slot) {
        QAction* a = menu.addAction(text);
        // The slot is captured by value because add has returned long before an entry is
        // triggered. Running it through runUserAction gives menu entries the same handling as the
        // window's buttons.
        QObject::connect(a, &QAction::triggered, app, [app, slot] { lumora::runUserAction([&] { slot(app); }); });
    };
    add(QStringLiteral("Undock/Re-dock"), [](MyApp* w) { w->redock_sec(); });
    menu.addSeparator();
    add(QStringLiteral("Interpolated/Bars - Toggle"), [flipInterp](MyApp* w) { (w->*flipInterp)(); });
    add(QStringLiteral("Model Bar Width..."), [global_pos](MyApp* w) { w->BarWidthDialog(global_pos); });
    menu.addSeparator();
    add(QStringLiteral("Flip X-axsis"), [flipX](MyApp* w) { (w->*flipX)(); });
    add(QStringLiteral("Depth/Elevation - Toggle"), [](MyApp* w) { w->Toggle_Depth_Elev(); });
    menu.addSeparator();
    add(QStringLiteral("DOI Line On/Off - Toggle"), [](MyApp* w) { w->ToggleDOI(); });
    add(QStringLiteral("Data Misfit On/Off - Toggle"), [](MyApp* w) { w->ToggleDateFit(); });
    menu.exec(global_pos);
}

// The line shown by a selector; fails when it names no loaded line.
LineModelsClass& selectedLine(MyApp& app, const QComboBox* selector)
{
    // An empty selector gives -1. The sign is tested before the cast, which would turn -1 into a
    // huge index; with three lines, 0 to 2 pass.
    const int idx = selector->currentIndex();
    if (!app.Proj || idx < 0 || std::size_t(idx) >= app.Proj->Lines.size())
        throw LumoraError(QStringLiteral("list index out of range"));
    return app.Proj->Lines[std::size_t(idx)];
}

// Reverses the x axis of a plot's main axes in place and redraws it.
void flipShownXAxis(MplWidget* widget)
{
    // Only the direction of the existing axes changes and nothing is computed again, so the caller
    // must flip its RC flag too, or the next full drawing would lose the direction.
    widget->fig->axes()[0]->invert_xaxis();
    widget->fig->draw();
}

}  // namespace

void MyApp::RC_menu_Section1(const QPoint& pos)
{
    runSectionMenu(this, PlotWidget1, pos, &MyApp::Flip_Bar_Interp_sec1, &MyApp::FlipXaxis_sec1);
}

void MyApp::RC_menu_Section2(const QPoint& pos)
{
    runSectionMenu(this, PlotWidget2, pos, &MyApp::Flip_Bar_Interp_sec2, &MyApp::FlipXaxis_sec2);
}

// Switches between docked at the bottom and floating, judged by the dock's present state.
void MyApp::redock_sec()
{
    if (dockWidget_Sec->isFloating()) {
        addDockWidget(Qt::BottomDockWidgetArea, dockWidget_Sec);
        dockWidget_Sec->setFloating(false);
        return;
    }
    dockWidget_Sec->setFloating(true);
    const QSize size = dockWidget_Sec->size();
    // Enlarges the floating window by 5% in width and 10% in height: 1000 x 400 becomes 1050 x
    // 440. The move below shifts it right and up, as y grows downwards.
    dockWidget_Sec->resize(int(std::floor(size.width() * 1.05)), int(std::floor(size.height() * 1.1)));
    const QPoint at = dockWidget_Sec->pos();
    dockWidget_Sec->move(at.x() + 100, at.y() - 100);
}

void MyApp::Flip_Bar_Interp_sec1()
{
    // The flag is a wish: plotSection still draws bars for a line with a single sounding.
    RC.Interp_sec1 = !RC.Interp_sec1;
    PlotSec1();
}

void MyApp::Flip_Bar_Interp_sec2()
{
    RC.Interp_sec2 = !RC.Interp_sec2;
    PlotSec2();
}

void MyApp::BarWidthDialog(const QPoint& pos)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Model Bar Width"));
    dialog.setLabelText(QStringLiteral("Max. Model Bar Width (m):"));
    dialog.setInputMode(QInputDialog::IntInput);
    // Set before the value, since the spin box's own default maximum of 99 would cut down a width
    // such as 150.
    dialog.setIntRange(1, 1000);
    dialog.setIntStep(2);
    dialog.setIntValue(RC.BarWidth);
    dialog.move(pos);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // One width serves both sections, so both are drawn again; a cancelled dialog leaves it
    // unchanged.
    RC.BarWidth = dialog.intValue();
    PlotSec1();
    PlotSec2();
}

void MyApp::FlipXaxis_sec1()
{
    // Holds until another line is selected, when LineIndexChanged_1 sets it back to false.
    RC.XaxisFlip_sec1 = !RC.XaxisFlip_sec1;
    flipShownXAxis(PlotWidget1);
}

void MyApp::FlipXaxis_sec2()
{
    RC.XaxisFlip_sec2 = !RC.XaxisFlip_sec2;
    flipShownXAxis(PlotWidget2);
}

void MyApp::Toggle_Depth_Elev()
{
    // Needs full drawings, not an edit in place, because the section grids themselves are made for
    // either depth or elevation.
    RC.YaxesElev = !RC.YaxesElev;
    PlotSec1();
    PlotSec2();
}

void MyApp::ToggleDOI()
{
    RC.DOI_Line = !RC.DOI_Line;
    // Adds or removes just this line on the plots as they stand, without drawing the sections
    // again. RC.YaxesElev is passed so that it matches the vertical axis shown.
    selectedLine(*this, Line_comboBox1).Add_Remove_DOI_Line(PlotWidget1, RC.YaxesElev, RC.DOI_Line);
    selectedLine(*this, Line_comboBox2).Add_Remove_DOI_Line(PlotWidget2, RC.YaxesElev, RC.DOI_Line);
}

void MyApp::ToggleDateFit()
{
    // Shared by both sections and read again by plotSection, so the choice carries over to the
    // next line drawn.
    RC.DatFit_Line = !RC.DatFit_Line;
    selectedLine(*this, Line_comboBox1).Add_Remove_DataFit(PlotWidget1, RC.DatFit_Line);
    selectedLine(*this, Line_comboBox2).Add_Remove_DataFit(PlotWidget2, RC.DatFit_Line);
}
