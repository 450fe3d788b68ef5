// Opening a project folder: the checks, the readers and the first drawing.
#include "Lumora_Main.h"

#include "UserAction.h"
#include "MplWidget.h"
#include "ProjectSearch.h"
#include "SectionGrids.h"
#include "SectionDrawing.h"
#include "TaskPool.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <numbers>
#include <numeric>
#include <optional>

namespace {

// The most bytes of line files read at the same time.
constexpr std::uint64_t kReadBytesAtOnce = std::uint64_t(512) << 20;

// Only message texts use this form; the readers get the path as the search found it.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

// The work runs in stages: checks of the chosen folder, which can return with the previous Proj
// still in place; reading the files into a new Proj; filling the selectors; then drawing, which
// needs both the records and the selected indexes. Errors in single files become warnings, while
// other exceptions leave the function.
void MyApp::OpenProject()
{
    // The selectors' signals stay blocked only while the open runs, however
    // it ends.
    Line_comboBox1->blockSignals(true);
    Line_comboBox2->blockSignals(true);
    const auto unblock = qScopeGuard([this] {
        Line_comboBox1->blockSignals(false);
        Line_comboBox2->blockSignals(false);
    });

    Clear_all_Plots();

    const QString folder = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Select Project Folder"),
                                                             DefaultPath, QFileDialog::ShowDirsOnly);
    // The dialog returns an empty path when it is cancelled; DefaultPath then keeps its value.
    if (folder.isEmpty())
        return;

    // Stored before the checks below, so a folder that they refuse is still where the next dialog
    // starts.
    DefaultPath = folder;
    Save_Settings();

    const lumora::ProjectFiles found = lumora::findProjectFiles(folder);
    const QStringList& jsonModFileList = found.lineModelFiles;
    const QStringList& jsonControleList = found.settingsFiles;
    const QString Warning = QStringLiteral("Warning");
    // After this test and the next one the list holds exactly one settings file, which makes
    // front() valid further down.
    if (jsonControleList.size() > 1) {
        PopUpMessagesOK(QStringLiteral("Multiple TEM-Projects detected in folder:\n") + native(folder)
                            + QStringLiteral("\n\n Please Open a TEM-project folder"),
                        Warning);
        return;
    }
    if (jsonControleList.isEmpty()) {
        PopUpMessagesOK(QStringLiteral("TEM-Project (ControllerSettings.json file) not detected in folder:\n")
                            + native(folder) + QStringLiteral("\n\nPlease Open a TEM-project folder"),
                        Warning);
        return;
    }
    if (jsonModFileList.isEmpty()) {
        PopUpMessagesOK(QStringLiteral("TEM-models not detected for this Project:\n") + native(folder)
                            + QStringLiteral("\n\nPlease Open a TEM-Project containing 'ModelsLine###.json' "
                                             "files in the Project sub-folder '\\Models'"),
                        Warning);
        return;
    }

    // From here on the previous project is gone.
    Proj = std::make_unique<ProjectClass>();
    // The three fields are assigned only after the whole file has been read. When the reader
    // fails, they keep the defaults of the new ProjectClass and the open goes on after the
    // warning.
    try {
        ControllerSettingsValues values = Read_ControllerSettings_json(jsonControleList.front());
        Proj->ProjectName = std::move(values.project);
        Proj->Protocol = std::move(values.protocol);
        Proj->InstrumetType = std::move(values.instrumentType);
    } catch (const LumoraError& e) {
        PopUpMessagesOK(e.message(), Warning);
    }

    if (m_sectionGrids)
        m_sectionGrids->clear();

    // The files are read side by side, at most kReadBytesAtOnce of them at a
    // time (a larger file alone), so that reading never needs much more
    // memory than reading one file after the other; their results, failures
    // and messages are then taken in the order the search found them.
    struct LineRead {
        LineModelsClass line;
        double meanLat = 0.0;
        std::optional<QString> error;        // the reader's message
        std::exception_ptr otherFailure;     // ends the open, as it would have there
    };
    // Sized in full before the workers start and not resized afterwards: each call writes only its
    // own element, so no lock is needed. Message boxes and Proj are left to the loop after it, on
    // the calling thread.
    std::vector<LineRead> reads(std::size_t(jsonModFileList.size()));
    std::vector<std::uint64_t> fileSizes;
    fileSizes.reserve(reads.size());
    for (const QString& file : jsonModFileList)
        fileSizes.push_back(std::uint64_t(std::max<qint64>(0, QFileInfo(file).size())));
    // For example, files of 300 and 200 MiB fit together under the 512 MiB limit, but a third of
    // 100 MiB would bring the sum to 600 and has to wait.
    lumora::parallelForWithin(fileSizes, kReadBytesAtOnce, m_readThreads, [&](std::size_t i) {
        try {
            reads[i].meanLat = reads[i].line.ReadLineModJson(jsonModFileList[qsizetype(i)]);
        } catch (const LumoraError& e) {
            reads[i].error = e.message();
        } catch (...) {
            reads[i].otherFailure = std::current_exception();
        }
    });
    std::vector<double> tmp_MeanLat;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        LineRead& read = reads[i];
        // Taken in file order: if file 0 has a reader's message and file 2 another failure, the
        // warning for file 0 is shown first, then the exception ends the open and later results
        // are dropped.
        if (read.otherFailure)
            std::rethrow_exception(read.otherFailure);
        if (read.error) {
            PopUpMessagesOK(QStringLiteral("Erro reading Line-model file:\n") + native(jsonModFileList[qsizetype(i)])
                                + QStringLiteral("\n (") + *read.error
                                + QStringLiteral(")\n\n This line cannot be displayed"),
                            Warning);
            // Skips both appends below, so a line that failed counts neither in the list nor in
            // the mean latitude.
            continue;
        }
        tmp_MeanLat.push_back(read.meanLat);
        Proj->Lines.push_back(std::move(read.line));
    }
    // Past this point at least one line exists, which the division by the number of latitudes and
    // the selection of index 0 rely on.
    if (Proj->Lines.empty()) {
        PopUpMessagesOK(QStringLiteral("No models loaded for this Project:\n") + native(folder)
                            + QStringLiteral("\n\nPlease Open a TEM-Project with valid 'ModelsLine###.json' files "
                                             "in the Project sub-folder '\\Models'"),
                        Warning);
        return;
    }

    // A mean of the lines' means, in degrees: each line weighs the same, however many soundings it
    // has. Lines at 59 and 61 give 60, and a factor of cos(60°) = 0.5.
    const double meanLat = std::accumulate(tmp_MeanLat.begin(), tmp_MeanLat.end(), 0.0) / double(tmp_MeanLat.size());
    Proj->ScaleBarFactor = std::cos(meanLat * std::numbers::pi / 180.0);

    AddProject2List(Proj->ProjectName.displayText());

    // Connected once for the life of the window; a second connection at the next open would run
    // addBaseMap twice for one change.
    if (!m_baseMapSelectorConnected) {
        connect(comboBox_Map, &QComboBox::currentIndexChanged, this, [this] { lumora::runUserAction([this] { addBaseMap(); }); });
        m_baseMapSelectorConnected = true;
    }

    Line_comboBox1->clear();
    Line_comboBox2->clear();
    for (const LineModelsClass& line : Proj->Lines) {
        // A line without a number still gets an entry, an empty one, because a selector's index is
        // used directly as the index into Proj->Lines.
        const QString item = line.line_number ? line.line_number->displayText() : QString();
        Line_comboBox1->addItem(item);
        Line_comboBox2->addItem(item);
    }
    Line_comboBox1->setCurrentIndex(0);
    Line_comboBox2->setCurrentIndex(Proj->Lines.size() > 1 ? 1 : 0);

    for (const LineModelsClass& line : Proj->Lines) {
        Proj->utmX.insert(Proj->utmX.end(), line.utmX.begin(), line.utmX.end());
        Proj->utmY.insert(Proj->utmY.end(), line.utmY.begin(), line.utmY.end());
    }

    // Has to come before the drawing: Map_initial reads the marker sizes set here.
    SetValue_by_instType();
    // Both sections' grids are made on workers while the map is drawn.
    prepareSectionGrids(false);
    Map_initial();
    PlotSec1();
    PlotSec2();

    // The guard does this again on return, without effect: blockSignals sets a flag and does not
    // count calls.
    Line_comboBox1->blockSignals(false);
    Line_comboBox2->blockSignals(false);

    RefreshBaseMapButton->setEnabled(true);
    ArrowButtonRight1->setEnabled(true);
    ArrowButtonLeft1->setEnabled(true);
    ArrowButtonRight2->setEnabled(true);
    ArrowButtonLeft2->setEnabled(true);

    if (!RC_connected) {
        connect(PlotWidget1, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { lumora::runUserAction([&] { RC_menu_Section1(pos); }); });
        connect(PlotWidget2, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { lumora::runUserAction([&] { RC_menu_Section2(pos); }); });
        connect(ColorScale_frame, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { lumora::runUserAction([&] { RC_menu_ColorScale(pos); }); });
        RC_connected = true;
    }
}

// With a type that is not text or not listed, the bar width and marker sizes stay as they were;
// the interpolation flags are set in any case.
void MyApp::SetValue_by_instType()
{
    const JsonValue& type = Proj->InstrumetType;
    const qsizetype i = type.isText() ? Init.InstTypeList.indexOf(type.text) : -1;
    if (i >= 0) {
        // The position in InstTypeList also indexes the width and size lists without a bounds
        // check, so these need an entry for every listed type, in the same order.
        RC.BarWidth = Init.BarWidthList[std::size_t(i)];
        Proj->MarkerSize = Init.MarkerSizeList[std::size_t(i)];
        Proj->MarkerSizeSec = Init.MarkerSizeList[std::size_t(i)];
    }
    const bool bars = type.isText() && type.text == QStringLiteral("Moska");
    RC.Interp_sec1 = !bars;
    RC.Interp_sec2 = !bars;
    // Overrides the choice by type. A single line is selected in both sections, so the first shows
    // it without interpolation and the second with it.
    if (Proj->Lines.size() == 1) {
        RC.Interp_sec1 = false;
        RC.Interp_sec2 = true;
    }
}

void MyApp::Clear_all_Plots()
{
    // The sections' misfit axes go with their main axes: a canvas redrawn
    // before the next section drawing (a flip of its x axis) shows the
    // cleared section, not the curve of a line that may be gone.
    PlotWidget1->axes->clear();
    removeMisfitAxes(PlotWidget1);
    PlotWidget2->axes->clear();
    removeMisfitAxes(PlotWidget2);
    Map_PlotWiget->axes->clear();
}

void MyApp::AddProject2List(const QString& ProjName)
{
    // Cleared first, so the list names just the project opened last.
    Project_listWidget->clear();
    Project_listWidget->addItem(ProjName);
}
