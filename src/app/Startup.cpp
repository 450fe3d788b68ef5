// The main window's construction: form, title, settings, base-map selector,
// the proj.db check, dock, toolbars, connections, map styling and colour scale.
#include "Lumora_Main.h"

#include "MplWidget.h"
#include "StartupChecks.h"
#include "UserAction.h"

#include <QCoreApplication>

MyApp::MyApp()
    : QMainWindow(nullptr)
{
    setupUi(this);

    AppVersion = QStringLiteral("1.0.3");
    setWindowTitle(QStringLiteral("Lumora Viewer - by Brenvik - Version ") + AppVersion);

    // The root of drive C on Windows; elsewhere the folder dialog gets the
    // same text and starts where the toolkit puts a folder that does not exist.
    DefaultPath = QStringLiteral("c://");

    Init = DefaultClass();
    Load_Settings();

    comboBox_Map->clear();
    comboBox_Map->addItems(Init.BaseMap);

    // The executable's real folder: argument 0 has no folder part when the
    // program is started through PATH.
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!lumora::startup::projDbPresent(programFolder))
        PopUpMessagesOK(lumora::startup::missingProjDbMessage(programFolder), QStringLiteral("Critical"));

    Project_listWidget->clear();

    resizeDocks({dockWidget_Sec}, {520}, Qt::Vertical);

    Map_PlotWiget->addVerticalToolbar();
    PlotWidget1->addVerticalToolbar();
    PlotWidget2->addVerticalToolbar();
    setBackgroundWork(true);

    // The value a signal carries (a button's checked flag, a selector's new
    // index) is never passed on.
    const auto action = [this](void (MyApp::*op)()) {
        return [this, op] { lumora::runUserAction([this, op] { (this->*op)(); }); };
    };
    connect(OpenProj_pushButton, &QPushButton::clicked, this, action(&MyApp::OpenProject));
    connect(ArrowButtonRight1, &QToolButton::clicked, this, action(&MyApp::Sec1Next));
    connect(ArrowButtonLeft1, &QToolButton::clicked, this, action(&MyApp::Sec1Prev));
    connect(ArrowButtonRight2, &QToolButton::clicked, this, action(&MyApp::Sec2Next));
    connect(ArrowButtonLeft2, &QToolButton::clicked, this, action(&MyApp::Sec2Prev));
    connect(RefreshBaseMapButton, &QPushButton::clicked, this, action(&MyApp::addBaseMap));

    RC_connected = false;

    connect(Line_comboBox1, &QComboBox::currentIndexChanged, this, action(&MyApp::LineIndexChanged_1));
    connect(Line_comboBox2, &QComboBox::currentIndexChanged, this, action(&MyApp::LineIndexChanged_2));

    // The map: equal aspect kept by widening the shown x or y range about its
    // centre (not by shrinking the box); no ticks and no tick labels.
    mpl::Axes* mapAxes = Map_PlotWiget->axes;
    mapAxes->set_aspect(QStringLiteral("equal"));
    for (bool minor : {false, true}) {
        mpl::TickParams p;
        p.axis = mpl::TickParams::Which::Both;
        p.minor = minor;
        p.length = 0.0;
        mapAxes->tick_params(p);
    }
    mpl::TickParams noLabels;
    noLabels.axis = mpl::TickParams::Which::Both;
    noLabels.labels = false;
    mapAxes->tick_params(noLabels);

    RC = RClickClass();
    add_ColorScaleFig();

    // Enabled by the first successful project open.
    RefreshBaseMapButton->setEnabled(false);
    ArrowButtonRight1->setEnabled(false);
    ArrowButtonLeft1->setEnabled(false);
    ArrowButtonRight2->setEnabled(false);
    ArrowButtonLeft2->setEnabled(false);
}

MyApp::~MyApp()
{
    // The colour-scale figure before the form's widgets (its canvas among them).
    delete figure;
}
