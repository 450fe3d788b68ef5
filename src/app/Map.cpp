// The map view of the main window: soundings, the markers of the two
// selected lines, the base map and the scale bar.  The drawing itself is in
// MapView; these operations hand it the window's records and widgets.

#include "Lumora_Main.h"

#include "MapView.h"
#include "MplWidget.h"
#include "Tiles.h"

#include <QScopeGuard>

void MyApp::Map_initial()
{
    if (!Proj)
        throw LumoraError(QStringLiteral("No project is open"));
    lumora::mapview::drawProjectPositions(Map_PlotWiget, Proj->utmX, Proj->utmY, Proj->MarkerColor, Proj->MarkerSize);
    LineDotsToMap();
    addBaseMap();
    if (Map_PlotWiget->toolbar)
        Map_PlotWiget->toolbar->update();
}

void MyApp::addBaseMap()
{
    if (!Proj)
        return;  // nothing is mapped before the first project
    lumora::mapview::addBaseMap(Map_PlotWiget, comboBox_Map->currentText(), Proj->ScaleBarFactor,
                                [this](const QString& text) { PopUpMessagesOK(text, QStringLiteral("Infomation")); });
}

void MyApp::LineDotsToMap()
{
    const int index1 = Line_comboBox1->currentIndex();
    const int index2 = Line_comboBox2->currentIndex();
    if (!Proj)
        throw LumoraError(QStringLiteral("No project is open"));
    lumora::mapview::LineMarkers sec1{sec1Dots, LineDot1_1};
    lumora::mapview::LineMarkers sec2{sec2Dots, LineDot1_2};
    // What was drawn stays named, also when a later step fails.
    const auto keep = qScopeGuard([&] {
        sec1Dots = sec1.dots;
        LineDot1_1 = sec1.start;
        sec2Dots = sec2.dots;
        LineDot1_2 = sec2.start;
    });
    lumora::mapview::lineDotsToMap(Map_PlotWiget, Proj->Lines, index1, index2, Init.MarkerColorSec1,
                                   Init.MarkerColorSec2, Proj->MarkerSizeSec, sec1, sec2);
}

double MyApp::GetAngle(std::pair<double, double> point1, std::pair<double, double> point2)
{
    return lumora::tiles::angleBetween(point1.first, point1.second, point2.first, point2.second);
}
