#pragma once
// The main window of Lumora Viewer and the records it keeps.
//
// The names of the window, its records, fields and operations (misspellings
// such as InstrumetType and Map_PlotWiget included) are the form's and the
// program's established interface: keep them exactly as they are.  New code
// follows the lumora:: style (namespaced, camelCase) of src/core and src/app.

#include "ColorMaps.h"
#include "JsonValue.h"
#include "Lumora_Functions.h"
#include "ui_Lumora.h"
#include "gui/mpl_figure.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QTimer;
class QWidget;
namespace mpl { class Figure; class Axes; class Artist; }
namespace lumora { class SectionGridCache; }

// Built-in defaults and instrument presets (held as MyApp::Init).
class DefaultClass {
public:
    DefaultClass() = default;
    QString MarkerColorSec1 = QStringLiteral("C3");
    QString MarkerColorSec2 = QStringLiteral("C1");
    QStringList InstTypeList = {QStringLiteral("Moska"), QStringLiteral("Moskap"), QStringLiteral("Tiroa"),
                                QStringLiteral("PelVi")};
    std::vector<int> BarWidthList = {40, 15, 15, 15};
    std::vector<double> MarkerSizeList = {8, 2.5, 2.5, 2.5};
    QStringList BaseMap = {QStringLiteral("OpenStreetMap.Mapnik")};
};

// The open project (held as MyApp::Proj).
class ProjectClass {
public:
    ProjectClass() = default;
    std::vector<LineModelsClass> Lines;
    JsonValue ProjectName = JsonValue::fromText(QStringLiteral("ProjName"));
    JsonValue Protocol = JsonValue::fromText(QStringLiteral("ProtocolName"));
    JsonValue InstrumetType = JsonValue::fromText(QStringLiteral("Tiroa"));
    std::vector<double> utmX;
    std::vector<double> utmY;
    double ScaleBarFactor = 1.0;
    double MarkerSizeSec = 3;
    double MarkerSize = 3;
    QString MarkerColor = QStringLiteral("Black");
};

// View settings changed by the context menus and toggles (held as MyApp::RC).
class RClickClass {
public:
    RClickClass();
    double cmin = 3.0;
    double cmax = 300.0;
    int cmap_active_id = 0;
    QStringList cmap_list = {QStringLiteral("turbo"), QStringLiteral("jet"), QStringLiteral("gist_ncar")};
    lumora::ColorMap cmap_active;
    bool Flip_cmap = false;
    bool DOI_Line = true;
    bool DatFit_Line = false;
    int BarWidth = 15;
    bool YaxesElev = true;
    bool XaxisFlip_sec1 = false;
    bool XaxisFlip_sec2 = false;
    bool Interp_sec1 = true;
    bool Interp_sec2 = true;
};

class MyApp : public QMainWindow, public Ui_MainWindow {
    Q_OBJECT
public:
    MyApp();
    ~MyApp() override;

    // --- start-up and settings (app/Startup.cpp, app/Settings.cpp)
    void Load_Settings();
    void Save_Settings();

    // --- project opening (app/Project.cpp)
    void OpenProject();
    void SetValue_by_instType();
    void Clear_all_Plots();
    void AddProject2List(const QString& ProjName);

    // --- sections (app/Sections.cpp)
    void PlotSec1();
    void PlotSec2();
    void SectionSetup(MplWidget* PlotWidget);
    void LineIndexChanged_1();
    void LineIndexChanged_2();
    void Sec1Next();
    void Sec1Prev();
    void Sec2Next();
    void Sec2Prev();

    // --- colour scale and colour-scale menu (app/ColorScale.cpp)
    void add_ColorScaleFig();
    void update_ColorScale();
    void RC_menu_ColorScale(const QPoint& pos);
    QPixmap generate_colormap_icon(const QString& cmap_name, int width = 100, int height = 15);
    void FlipColorMap();
    void set_colormap(int id);
    void MinMax_cmap();

    // --- section menus and toggles (app/SectionMenus.cpp)
    void RC_menu_Section1(const QPoint& pos);
    void RC_menu_Section2(const QPoint& pos);
    void ToggleDOI();
    void ToggleDateFit();
    void Toggle_Depth_Elev();
    void FlipXaxis_sec1();
    void FlipXaxis_sec2();
    void Flip_Bar_Interp_sec1();
    void Flip_Bar_Interp_sec2();
    void redock_sec();
    void BarWidthDialog(const QPoint& pos);

    // --- map (app/Map.cpp)
    void Map_initial();
    void addBaseMap();
    void LineDotsToMap();
    double GetAngle(std::pair<double, double> point1, std::pair<double, double> point2);

    // --- work off the event loop (app/Sections.cpp)
    // On (the default): the line files of a project are read in parallel,
    // and the grids of interpolated sections are made on worker threads,
    // shared by both sections and prepared ahead for the lines the arrows
    // show next.  Off: everything on the event loop's thread, each section
    // keeping only the grid it drew last.
    void setBackgroundWork(bool on);
    // Starts making the grids of the lines both interpolated sections show,
    // with `neighbours` also those of the next and previous line of each
    // selector; every other grid is dropped.
    void prepareSectionGrids(bool neighbours);
    // prepareSectionGrids(true) once the drawing is on screen and no other
    // drawing has followed for kNeighbourGridsDelayMs.
    void queueNeighbourGrids();
    static constexpr int kNeighbourGridsDelayMs = 40;

    // --- message boxes (app/Messages.cpp)
    void PopUpMessagesOK(const QString& Mtext, const QString& Mtype = QStringLiteral("Information"));
    void PopUpMessagesOK_Cancel(const QString& Mtext);

    // Fields.
    QString AppVersion;
    QString DefaultPath;
    DefaultClass Init;
    RClickClass RC;
    bool RC_connected = false;
    std::unique_ptr<ProjectClass> Proj;  // absent until the first project opens
    bool m_baseMapSelectorConnected = false;  // set at the first successful open
    std::shared_ptr<lumora::SectionGridCache> m_sectionGrids;  // none without background work
    unsigned m_readThreads = 1;                                // threads reading line files
    QTimer* m_neighbourGridsTimer = nullptr;

    // colour scale
    mpl::Figure* figure = nullptr;
    mpl::Axes* ax = nullptr;
    QWidget* canvas = nullptr;

    // map markers of the two selected lines
    // (guarded: clearing the map axes destroys them)
    QPointer<mpl::Line2D> sec1Dots;
    QPointer<mpl::Line2D> sec2Dots;
    QPointer<mpl::PathCollection> LineDot1_1;
    QPointer<mpl::PathCollection> LineDot1_2;
};
