// The program's main road on the real main window, driven as a user drives
// it: the "Open Project" button, the folder dialog, the message boxes, the
// arrow buttons, the line selectors and the right-click menus.  Projects are
// written by the tests from small tables; the base map comes from a tile
// server on 127.0.0.1.
//
// `test_openproject --show <seconds> [toggled]` opens the sample project in a
// maximised window and keeps it up for a look (with "toggled": after a few
// menu entries).

#include "Lumora_Main.h"

#include "ModalDriver.h"
#include "MplWidget.h"
#include "Resources.h"
#include "SettingsFile.h"
#include "SectionProbes.h"
#include "TileServer.h"
#include "Tiles.h"
#include "WindowTestMain.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

using lumora::testing::ModalDriver;
using lumora::testing::doiLines;
using lumora::testing::drawnAsBars;
using lumora::testing::drawnInterpolated;
using lumora::testing::hasMisfitAxes;
using lumora::testing::click;
using lumora::testing::rightClick;

namespace {

// ------------------------------------------------------------ fixtures

// One sounding line: `n` soundings 40 m apart heading north-east from
// (lat0, lon0), four layers over a half-space.  `lineNumber` is the JSON text
// of "LineNumber" as the file gives it.
QByteArray lineFile(const QString& lineNumber, int n, double lat0 = 56.15, double lon0 = 9.55)
{
    // The values grow with k so that soundings can be told apart. For k = 2 the profile coordinate
    // is 80, the station 1002, the DOI 51, the data fit 1 and the second resistivity 40.
    QStringList soundings;
    for (int k = 0; k < n; ++k) {
        // One step is about 28 m north and, at this latitude, about 25 m east, so roughly 37 m on
        // the ground, close to the 40 m of the profile coordinate.
        const double lat = lat0 + k * 0.00025;
        const double lon = lon0 + k * 0.0004;
        const double r = 20.0 + 10.0 * k;
        // The line number goes in without added quotes, so the caller chooses between 101, 101.0
        // and a quoted text. Positions get seven decimals, as the short default form would round
        // the small steps away. Keep the spelling and spacing of the keys and lists:
        // lineFileWithoutColumnWidth and the "error" row of selectorSignalsBlockedOnlyWhileOpening
        // search this text for exact pieces.
        soundings << QStringLiteral(
                         "{\"ProfileCoordinate\": %1, \"StationNumber\": %2, \"DOI\": %3, \"DataFit\": %4, "
                         "\"LineNumber\": %5, \"LocationXYZ\": [%6, %7, %8], "
                         "\"Resistivity\": [150, %9, 8, 60, 90], \"Thickness\": [5, 10, 20, 30], "
                         "\"ColumnWidth\": 40}")
                         .arg(40.0 * k)
                         .arg(1000 + k)
                         .arg(45.0 + 3.0 * k)
                         .arg(0.8 + 0.1 * k)
                         .arg(lineNumber)
                         .arg(lat, 0, 'f', 7)
                         .arg(lon, 0, 'f', 7)
                         .arg(30.0 + k)
                         .arg(r);
    }
    return QStringLiteral("{\"Models\": [%1]}").arg(soundings.join(QStringLiteral(",\n"))).toUtf8();
}

// A line file whose second sounding lacks "ColumnWidth".
QByteArray lineFileWithoutColumnWidth(const QString& lineNumber)
{
    QByteArray text = lineFile(lineNumber, 3);
    // The coordinates are 0, 40 and 80, so this finds the second sounding, and the search for the
    // key starts from there and leaves the first one whole.
    const int second = text.indexOf("\"ProfileCoordinate\": 40");
    // The comma before the key is cut as well, so the text stays valid JSON and reading fails on
    // the missing key, not on the syntax.
    const int at = text.indexOf(", \"ColumnWidth\": 40", second);
    return text.remove(at, int(qstrlen(", \"ColumnWidth\": 40")));
}

// `instrument`: the JSON text of "InstrumentType"; empty: no such key.
QByteArray settingsFile(const QString& name, const QString& instrument = QStringLiteral("\"Tiroa\""))
{
    QString resources = QStringLiteral("\"project\": \"%1\", \"protocol\": \"Protocol 7\"").arg(name);
    // The instrument is put in as raw JSON, which lets a test write null or a number where a name
    // is expected.
    if (!instrument.isEmpty())
        resources += QStringLiteral(", \"InstrumentType\": ") + instrument;
    return QStringLiteral("{\"ProjectResources\": {%1}}").arg(resources).toUtf8();
}

// A project folder of the test's own, written file by file.
class Project {
public:
    Project()
    {
        QVERIFY2(m_dir.isValid(), "temporary folder");
    }
    // Canonical, because the tests compare it with folders taken from dialogs, settings and
    // messages. A temporary folder reached through a link would otherwise have two different
    // names.
    QString path() const { return QDir(m_dir.path()).canonicalPath(); }
    QString file(const QString& relative) const { return path() + QLatin1Char('/') + relative; }

    // Missing sub-folders are made and an existing file is replaced, which
    // settingsFileWrittenWithTheChosenFolder uses to spoil a good settings file. A file that
    // cannot be opened ends the whole test program, since later checks would mean nothing. The
    // returned reference lets calls be chained.
    Project& write(const QString& relative, const QByteArray& content)
    {
        const QString full = file(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(full));
        f.write(content);
        return *this;
    }
    Project& settings(const QString& name, const QString& instrument = QStringLiteral("\"Tiroa\""),
                      const QString& relative = QStringLiteral("ControllerSettings.json"))
    {
        return write(relative, settingsFile(name, instrument));
    }
    Project& line(const QString& number, int soundings = 4, const QString& relative = {})
    {
        const QString rel = relative.isEmpty() ? QStringLiteral("Models/ModelsLine%1.json").arg(number) : relative;
        return write(rel, lineFile(number, soundings, 56.15 + 0.002 * m_lines++));
    }
    QDir dir() const { return QDir(path()); }

private:
    QTemporaryDir m_dir;
    int m_lines = 0;
};

// A project of `lines` lines 101, 102, ... with `soundings` soundings each.
std::unique_ptr<Project> plainProject(int lines, const QString& instrument = QStringLiteral("\"Tiroa\""),
                                      int soundings = 4)
{
    // The folder on disk is removed together with the Project, so the caller must hold the pointer
    // for as long as the window may read from it.
    auto p = std::make_unique<Project>();
    p->settings(QStringLiteral("Plain"), instrument);
    for (int i = 0; i < lines; ++i)
        p->line(QString::number(101 + i), soundings);
    return p;
}

QString native(const QString& path)
{
    // The expected box texts need the separators of the platform, which are backslashes on
    // Windows.
    return QDir::toNativeSeparators(path);
}

QString sampleProject()
{
    // LUMORA_SOURCE_DIR has to be a string literal given at build time, because it is joined to
    // the rest of the path by the compiler. The sample is thus read from the source tree.
    return QStringLiteral(LUMORA_SOURCE_DIR "/sample/Lumora_Sample_Survey");
}

// ------------------------------------------------------------ the window

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

bool nothingDrawn(MplWidget* plot)
{
    return plot->axes->artists().empty();
}

// Something drawn on the section now; gone when the section is drawn anew.
QPointer<mpl::Artist> firstArtist(MplWidget* plot)
{
    // A QPointer turns null when its object is deleted. Tests take one before an action: null
    // afterwards means the section was drawn anew, still set means the old drawing was kept. It is
    // null from the start on an empty plot.
    const auto all = plot->axes->artists();
    return all.empty() ? nullptr : all.front();
}

mpl::Artist* mapArtist(MyApp& w, const QString& label)
{
    // The first artist with the label is taken. Callers must be ready for null, which is the
    // answer when no label matches.
    for (mpl::Artist* a : w.Map_PlotWiget->axes->artists())
        if (a->label() == label)
            return a;
    return nullptr;
}

// Seven entries and three separators, the latter written as "-". The driver picks entries by these
// same texts, so they must match the menu letter for letter, "X-axsis" included.
const QStringList kSectionMenu = {
    QStringLiteral("Undock/Re-dock"),
    QStringLiteral("-"),
    QStringLiteral("Interpolated/Bars - Toggle"),
    QStringLiteral("Model Bar Width..."),
    QStringLiteral("-"),
    QStringLiteral("Flip X-axsis"),
    QStringLiteral("Depth/Elevation - Toggle"),
    QStringLiteral("-"),
    QStringLiteral("DOI Line On/Off - Toggle"),
    QStringLiteral("Data Misfit On/Off - Toggle"),
};

}  // namespace

// Qt Test runs initTestCase once, and init and cleanup around every test function and every data
// row. The tile servers and their catalogue are therefore shared by the whole run, while the home
// folder and the driver are new for each row. A test arms the driver first and then clicks,
// because the dialogs block the click until they are answered.
class TestOpenProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusalsShowTheirWarning_data();
    void refusalsShowTheirWarning();
    void oneFailingLineOfThree();
    void allLinesFailing();
    void projectLayoutsAccepted_data();
    void projectLayoutsAccepted();
    void unreadableSettingsFileKeepsTheDefaults();
    void instrumentPresets_data();
    void instrumentPresets();
    void oneLineProject();
    void arrowsWrapBothWays();
    void lineChangeClearsOnlyItsOwnFlip();
    void threeOpensConnectOnce();
    void cancelAfterAnOpenKeepsTheSelectorsWorking();
    void selectorSignalsBlockedOnlyWhileOpening_data();
    void selectorSignalsBlockedOnlyWhileOpening();
    void settingsFileWrittenWithTheChosenFolder();
    void lineSelectorTexts_data();
    void lineSelectorTexts();
    void sectionMenusHoldSevenEntries();
    void undockAndRedock();
    void barWidthDialog();
    void flipXAxisActsOnItsSectionOnly();
    void depthElevationToggleKeepsTheFlip();
    void doiAndMisfitToggles();
    void interpolatedBarsToggle();
    void wholeRoadOnTheSample();

private:
    std::unique_ptr<MyApp> newWindow();
    // Presses "Open Project" and chooses `folder` (empty: Cancel).
    void open(MyApp& w, const QString& folder);
    // Right-clicks `target` and picks `entry` of the menu that opens.
    void menu(QWidget* target, const QStringList& entry);

    std::unique_ptr<TileServer> m_tiles;
    std::unique_ptr<TileServer> m_missing;  // answers every tile with 404
    // A member, so the catalogue file stays on disk for every window the tests make.
    QTemporaryDir m_catalogueDir;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ModalDriver> m_driver;
};

void TestOpenProject::initTestCase()
{
    m_tiles = std::make_unique<TileServer>();
    m_missing = std::make_unique<TileServer>();
    // The servers have to run before the catalogue is put together below, because their addresses
    // are written into it.
    QVERIFY(m_tiles->start());
    QVERIFY(m_missing->start());
    // Every tile from this server fails, which gives threeOpensConnectOnce a provider that is
    // known to bring up a message.
    m_missing->setDefaultAnswer(TileServer::Answer::NotFound);
    // The providers the window offers, all on the local servers.
    const QJsonObject catalogue{
        {"OpenStreetMap",
         QJsonObject{{"Mapnik", QJsonObject{{"url", m_tiles->baseUrl() + "/{z}/{x}/{y}.png"}, {"max_zoom", 19}}}}},
        {"Test", QJsonObject{{"Missing", QJsonObject{{"url", m_missing->baseUrl() + "/{z}/{x}/{y}.png"}}}}},
    };
    QVERIFY(useTileCatalogue(m_catalogueDir.filePath("catalogue.json"), catalogue));
}

void TestOpenProject::init()
{
    // A home of each test's own: no settings file to begin with.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before a test makes its window, because the settings file is looked for below this
    // folder. The user's own settings are neither read nor changed.
    qputenv("HOME", m_home->path().toLocal8Bit());
    m_driver = std::make_unique<ModalDriver>();
    // Message boxes are confirmed without being announced by the test and can be read afterwards
    // from boxes(). Folder dialogs, menus and input dialogs still need an answer of their own.
    m_driver->okAllMessages();
    m_tiles->clearLog();
    m_missing->clearLog();
}

void TestOpenProject::cleanup()
{
    // A test must prepare exactly the dialogs it causes. One that nobody answered fails here, and
    // so does a prepared answer that was never used, because its dialog did not come. Both are
    // read before the driver is dropped.
    QVERIFY2(m_driver->unanswered().isEmpty(), qPrintable(m_driver->unanswered().join(", ")));
    QCOMPARE(m_driver->pending(), 0);
    m_driver.reset();
}

std::unique_ptr<MyApp> TestOpenProject::newWindow()
{
    auto w = std::make_unique<MyApp>();
    // A fixed size gives the sections enough room for the click positions used in the tests, such
    // as (60, 40).
    w->resize(1400, 900);
    w->show();
    // Simulated mouse clicks need a window that is really on the screen. If it does not get there
    // in time, only a warning is printed and the test goes on.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

void TestOpenProject::open(MyApp& w, const QString& folder)
{
    // The answer is set up before the click, which returns only after the folder dialog and any
    // message boxes are done. The caller can check the result of the whole open straight away.
    m_driver->chooseFolder(folder);
    click(w.OpenProj_pushButton);
}

void TestOpenProject::menu(QWidget* target, const QStringList& entry)
{
    // Same order as in open, since the menu blocks the right-click. An empty entry closes the menu
    // without a choice, which is how tests only look at what it offers.
    m_driver->pickMenuEntry(entry);
    rightClick(target);
}

// ------------------------------------------------------------ refusals

void TestOpenProject::refusalsShowTheirWarning_data()
{
    // Each row lists the files to write and the two halves of the warning. The folder is known
    // only at run time, so the test puts it between them.
    QTest::addColumn<QStringList>("settingsFiles");
    QTest::addColumn<QStringList>("lineFiles");
    QTest::addColumn<QString>("before");  // the text before the folder
    QTest::addColumn<QString>("after");   // the text after it

    const QString multiple = QStringLiteral("Multiple TEM-Projects detected in folder:\n");
    const QString multipleEnd = QStringLiteral("\n\n Please Open a TEM-project folder");
    const QString noSettings = QStringLiteral("TEM-Project (ControllerSettings.json file) not detected in folder:\n");
    const QString noSettingsEnd = QStringLiteral("\n\nPlease Open a TEM-project folder");
    const QString noModels = QStringLiteral("TEM-models not detected for this Project:\n");
    const QString noModelsEnd = QStringLiteral(
        "\n\nPlease Open a TEM-Project containing 'ModelsLine###.json' files in the Project sub-folder '\\Models'");

    QTest::newRow("two projects")
        << QStringList{"A/ControllerSettings.json", "B/ControllerSettings.json"}
        << QStringList{"A/Models/ModelsLine1.json", "B/Models/ModelsLine2.json"} << multiple << multipleEnd;
    // The second settings file lies two folders down and is written in lower case, yet it counts:
    // the search covers all sub-folders and ignores letter case.
    QTest::newRow("two projects, one in the folder itself")
        << QStringList{"ControllerSettings.json", "old/deep/controllersettings.json"}
        << QStringList{"Models/ModelsLine1.json"} << multiple << multipleEnd;
    QTest::newRow("no settings file") << QStringList{} << QStringList{"Models/ModelsLine1.json"} << noSettings
                                      << noSettingsEnd;
    QTest::newRow("no model files") << QStringList{"ControllerSettings.json"} << QStringList{} << noModels
                                    << noModelsEnd;
    // One name lacks the "s" of "Models" and the other ends in ".json5", so neither is taken as a
    // model file although both hold valid lines.
    QTest::newRow("model files misnamed")
        << QStringList{"ControllerSettings.json"} << QStringList{"Models/ModelLine1.json", "Models/ModelsLine1.json5"}
        << noModels << noModelsEnd;
    // Both conditions for a refusal hold here. The settings file is checked first, and the open
    // stops after that one warning.
    QTest::newRow("neither: only the settings-file message") << QStringList{} << QStringList{} << noSettings
                                                              << noSettingsEnd;
}

void TestOpenProject::refusalsShowTheirWarning()
{
    QFETCH(QStringList, settingsFiles);
    QFETCH(QStringList, lineFiles);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Project p;
    // The settings files all have the same valid content, so a refusal can come only from their
    // number and places.
    for (const QString& s : settingsFiles)
        p.write(s, settingsFile("P"));
    for (const QString& l : lineFiles)
        p.write(l, lineFile("7", 3));

    auto w = newWindow();
    open(*w, p.path());

    QCOMPARE(m_driver->dialogCaptions(), QStringList{"Select Project Folder"});
    // Exactly one box: a refused open must not go on to the later checks and warn a second time.
    QCOMPARE(m_driver->boxes().size(), 1);
    const lumora::testing::SeenBox box = m_driver->boxes().front();
    QCOMPARE(box.text, before + native(p.path()) + after);
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    // Nothing of a project is there, nothing can run that needs one.
    QVERIFY(!w->Proj);
    QVERIFY(!w->ArrowButtonRight1->isEnabled());
    QVERIFY(!w->RC_connected);
    // Opening blocks the signals of both selectors, and the refusal has to release them again,
    // otherwise later choices would have no effect.
    QVERIFY(!w->Line_comboBox1->signalsBlocked());
    QVERIFY(!w->Line_comboBox2->signalsBlocked());
    // The next dialog starts in the refused folder.
    const auto saved = lumora::settings::loadSettingsFile(lumora::settings::settingsFilePath(m_home->path()));
    // The chosen folder is saved before it is checked, which is why even a refused one is found
    // here. dataPath is optional and must be tested before it is read on the next line.
    QVERIFY(saved.dataPath);
    QCOMPARE(QDir(*saved.dataPath).canonicalPath(), p.path());
    QCOMPARE(w->DefaultPath, p.path());
}

// ------------------------------------------------------------ reading failures

void TestOpenProject::oneFailingLineOfThree()
{
    Project p;
    p.settings("Three").line("101").line("103");
    p.write("Models/ModelsLine102.json", lineFileWithoutColumnWidth("102"));

    auto w = newWindow();
    open(*w, p.path());

    // One box for the one bad file, with its path and the missing key in quotes. The good lines
    // cause no message.
    QCOMPARE(m_driver->boxTexts(),
             QStringList{QStringLiteral("Erro reading Line-model file:\n") + native(p.file("Models/ModelsLine102.json"))
                         + QStringLiteral("\n ('ColumnWidth')\n\n This line cannot be displayed")});
    QCOMPARE(m_driver->boxes().front().title, QStringLiteral("Warning"));
    QCOMPARE(w->Proj->Lines.size(), std::size_t(2));
    QStringList shown = items(w->Line_comboBox1);
    QCOMPARE(items(w->Line_comboBox2), shown);
    // Sorted before comparing, because the order in which the files are found is not part of the
    // check. That both selectors share one order was checked above.
    shown.sort();
    QCOMPARE(shown, (QStringList{"101", "103"}));
    QCOMPARE(w->Line_comboBox1->currentIndex(), 0);
    // Section 2 starts on the second line when there is one. oneLineProject covers the case where
    // both start at index 0.
    QCOMPARE(w->Line_comboBox2->currentIndex(), 1);
    QCOMPARE(w->Project_listWidget->count(), 1);
    QCOMPARE(w->Project_listWidget->item(0)->text(), QStringLiteral("Three"));
    QVERIFY(drawnInterpolated(w->PlotWidget1));
    QVERIFY(drawnInterpolated(w->PlotWidget2));
    QVERIFY(w->ArrowButtonLeft2->isEnabled() && w->RefreshBaseMapButton->isEnabled());
}

void TestOpenProject::allLinesFailing()
{
    // A good project is opened first, so that the checks after the failed open can tell what was
    // left standing from what was replaced.
    auto first = plainProject(3);
    Project broken;
    broken.settings("Broken");
    broken.write("Models/ModelsLine201.json", lineFileWithoutColumnWidth("201"));
    // Valid JSON without a single sounding. It fails with a different reason than the missing key,
    // as the expected texts below show.
    broken.write("Models/ModelsLine202.json", "{\"Models\": []}");

    auto w = newWindow();
    open(*w, first->path());
    QVERIFY(m_driver->boxes().isEmpty());
    // Moved away from index 0, where an open puts it. Finding 2 again later proves that the failed
    // open did not touch the selector.
    w->Line_comboBox1->setCurrentIndex(2);
    const QStringList earlierLines = items(w->Line_comboBox1);
    QCOMPARE(earlierLines.size(), 3);

    open(*w, broken.path());
    const QStringList texts = m_driver->boxTexts();
    QCOMPARE(texts.size(), 3);
    // The two reading errors may come in either order, so they are sorted. The message that no
    // models were loaded must be the last of the three.
    QStringList reading = texts.mid(0, 2);
    reading.sort();
    QCOMPARE(reading,
             (QStringList{QStringLiteral("Erro reading Line-model file:\n") + native(broken.file("Models/ModelsLine201.json"))
                              + QStringLiteral("\n ('ColumnWidth')\n\n This line cannot be displayed"),
                          QStringLiteral("Erro reading Line-model file:\n") + native(broken.file("Models/ModelsLine202.json"))
                              + QStringLiteral("\n (list index out of range)\n\n This line cannot be displayed")}));
    QCOMPARE(texts.back(), QStringLiteral("No models loaded for this Project:\n") + native(broken.path())
                               + QStringLiteral("\n\nPlease Open a TEM-Project with valid 'ModelsLine###.json' files "
                                                "in the Project sub-folder '\\Models'"));
    for (const auto& box : m_driver->boxes())
        QCOMPARE(box.icon, QMessageBox::Warning);

    // The record is the new, empty one; the selectors and the list still
    // show the earlier project.
    QVERIFY(w->Proj && w->Proj->Lines.empty());
    QCOMPARE(items(w->Line_comboBox1), earlierLines);
    QCOMPARE(w->Line_comboBox1->currentIndex(), 2);
    QCOMPARE(w->Project_listWidget->item(0)->text(), QStringLiteral("Plain"));
    QVERIFY(!w->Line_comboBox1->signalsBlocked());

    // A line change now draws nothing and shows nothing; the window goes on.
    m_driver->clearBoxes();
    // Going from 2 to 0 is a real change, so the selector sends its signal, although the project
    // record now has no line for any index. The handlers have to cope with that, as they do for
    // the arrow and the menu that follow.
    w->Line_comboBox1->setCurrentIndex(0);
    click(w->ArrowButtonRight2);
    QVERIFY(nothingDrawn(w->PlotWidget1));
    QVERIFY(nothingDrawn(w->PlotWidget2));
    menu(w->PlotWidget1, {"DOI Line On/Off - Toggle"});
    QVERIFY(m_driver->boxes().isEmpty());

    // The next good open puts everything right.
    open(*w, first->path());
    QCOMPARE(w->Proj->Lines.size(), std::size_t(3));
    QVERIFY(drawnInterpolated(w->PlotWidget1));
    QVERIFY(drawnInterpolated(w->PlotWidget2));
}

void TestOpenProject::projectLayoutsAccepted_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("lineFiles");

    // The settings file need not lie in the chosen folder itself. A single one further down is
    // enough.
    QTest::newRow("settings file in a sub-folder")
        << "Survey/ControllerSettings.json" << QStringList{"Survey/Models/ModelsLine1.json", "Survey/Models/ModelsLine2.json"};
    QTest::newRow("model files in the folder itself")
        << "ControllerSettings.json" << QStringList{"ModelsLine1.json", "ModelsLine2.json"};
    QTest::newRow("model files elsewhere below")
        << "ControllerSettings.json" << QStringList{"Data/2024/ModelsLine1.json", "Inversion/ModelsLine2.json"};
    // Nothing has to stand between "ModelsLine" and ".json", and letter case does not matter in
    // the folder or in the ending.
    QTest::newRow("other letter case")
        << "CONTROLLERSETTINGS.JSON" << QStringList{"Models/modelsline1.JSON", "Models/MODELSLINE.json"};
}

void TestOpenProject::projectLayoutsAccepted()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, lineFiles);
    Project p;
    p.write(settings, settingsFile("Layout"));
    int n = 0;
    // Numbers 1, 2, ... come from the counter and go into the content, so they are independent of
    // the file names under test.
    for (const QString& f : lineFiles)
        p.write(f, lineFile(QString::number(++n), 3));

    auto w = newWindow();
    open(*w, p.path());

    QVERIFY2(m_driver->boxes().isEmpty(), qPrintable(m_driver->boxTexts().join("|")));
    QCOMPARE(w->Proj->Lines.size(), std::size_t(lineFiles.size()));
    QCOMPARE(w->Project_listWidget->item(0)->text(), QStringLiteral("Layout"));
    QCOMPARE(w->Line_comboBox1->count(), lineFiles.size());
    QVERIFY(drawnInterpolated(w->PlotWidget1));
}

void TestOpenProject::unreadableSettingsFileKeepsTheDefaults()
{
    Project p;
    // "protocol" is missing while the project name is there. The name is not used all the same:
    // the list shows "ProjName", so a settings file that fails is dropped as a whole.
    p.write("ControllerSettings.json", "{\"ProjectResources\": {\"project\": \"No protocol\"}}");
    p.line("101").line("102");
    auto w = newWindow();
    // Without this the check for 15 below could pass on a width that nobody had set.
    w->RC.BarWidth = 40;  // as a Moska project leaves it
    open(*w, p.path());

    // The path of the settings file is expected with forward slashes as it stands, unlike the
    // paths of model files, which are shown with native separators.
    QCOMPARE(m_driver->boxTexts(),
             QStringList{QStringLiteral("Error in reading Project Controller Settings file:\n")
                         + p.file("ControllerSettings.json")
                         + QStringLiteral("\n Project Name and Instrumet Type not detected\n\n ('protocol')")});
    QCOMPARE(m_driver->boxes().front().icon, QMessageBox::Warning);
    QCOMPARE(w->Project_listWidget->item(0)->text(), QStringLiteral("ProjName"));
    // The presets of "Tiroa".
    QCOMPARE(w->RC.BarWidth, 15);
    QCOMPARE(w->Proj->MarkerSize, 2.5);
    QVERIFY(drawnInterpolated(w->PlotWidget1) && drawnInterpolated(w->PlotWidget2));
}

// ------------------------------------------------------------ presets

void TestOpenProject::instrumentPresets_data()
{
    QTest::addColumn<QString>("instrument");  // JSON text; empty: key absent
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<double>("markerSize");
    QTest::addColumn<bool>("bars");

    // The one row drawn as bars: width 40 and markers of 8, where the other known types share 15
    // and 2.5.
    QTest::newRow("Moska") << "\"Moska\"" << 40 << 8.0 << true;
    QTest::newRow("Moskap") << "\"Moskap\"" << 15 << 2.5 << false;
    QTest::newRow("Tiroa") << "\"Tiroa\"" << 15 << 2.5 << false;
    QTest::newRow("PelVi") << "\"PelVi\"" << 15 << 2.5 << false;
    // A missing key counts as Tiroa, while a key with null, further down, counts as a type outside
    // the list.
    QTest::newRow("no type: Tiroa") << "" << 15 << 2.5 << false;
    // Outside the list: the bar width stays as it was (77 here).
    QTest::newRow("Pelvi") << "\"Pelvi\"" << 77 << 3.0 << false;
    // Names are compared with their letter case, so "moska" gets none of the Moska values and
    // falls back to markers of 3.
    QTest::newRow("moska") << "\"moska\"" << 77 << 3.0 << false;
    QTest::newRow("null") << "null" << 77 << 3.0 << false;
    QTest::newRow("number") << "4" << 77 << 3.0 << false;
}

void TestOpenProject::instrumentPresets()
{
    QFETCH(QString, instrument);
    QFETCH(int, barWidth);
    QFETCH(double, markerSize);
    QFETCH(bool, bars);
    auto p = plainProject(3, instrument);
    auto w = newWindow();
    // 77 is not the width of any preset, so finding it after the open shows that the width was
    // left alone.
    w->RC.BarWidth = 77;
    open(*w, p->path());

    QVERIFY2(m_driver->boxes().isEmpty(), qPrintable(m_driver->boxTexts().join("|")));
    QCOMPARE(w->RC.BarWidth, barWidth);
    QCOMPARE(w->Proj->MarkerSize, markerSize);
    QCOMPARE(w->Proj->MarkerSizeSec, markerSize);
    // The flags in RC and the picture itself are checked separately, since a flag could change
    // without the section being drawn to match.
    QCOMPARE(w->RC.Interp_sec1, !bars);
    QCOMPARE(w->RC.Interp_sec2, !bars);
    QCOMPARE(drawnAsBars(w->PlotWidget1), bars);
    QCOMPARE(drawnAsBars(w->PlotWidget2), bars);
    QCOMPARE(drawnInterpolated(w->PlotWidget1), !bars);
    QCOMPARE(drawnInterpolated(w->PlotWidget2), !bars);
    // The map from the first drawing on: all soundings and both lines.
    auto* all = qobject_cast<mpl::Line2D*>(mapArtist(*w, "ProjectPositions"));
    // Null if the label is not on the map or belongs to another kind of artist, so this has to
    // come before the marker size is read.
    QVERIFY(all);
    QCOMPARE(all->markersize(), markerSize);
    // With three lines the sections start on different ones, so each has markers of its own.
    QVERIFY(w->sec1Dots && w->sec2Dots);
    QCOMPARE(w->sec1Dots->markersize(), markerSize);
    QCOMPARE(w->sec2Dots->markersize(), markerSize);
    QCOMPARE(w->Map_PlotWiget->axes->images().size(), std::size_t(1));  // the base map
}

void TestOpenProject::oneLineProject()
{
    auto p = plainProject(1, "\"Moska\"");
    auto w = newWindow();
    open(*w, p->path());

    QCOMPARE(items(w->Line_comboBox1), QStringList{"101"});
    QCOMPARE(items(w->Line_comboBox2), QStringList{"101"});
    QCOMPARE(w->Line_comboBox2->currentIndex(), 0);
    QVERIFY(drawnAsBars(w->PlotWidget1));
    // With a single line the bars of the Moska preset are expected in section 1 only, and section
    // 2 stays interpolated.
    QVERIFY(drawnInterpolated(w->PlotWidget2));

    // Section 1 flipped: its right arrow changes nothing at all, its left
    // arrow draws it again, still flipped.
    menu(w->PlotWidget1, {"Flip X-axsis"});
    menu(w->PlotWidget2, {"Flip X-axsis"});
    QVERIFY(w->PlotWidget1->axes->xaxis_inverted());
    QPointer<mpl::Artist> drawn1 = firstArtist(w->PlotWidget1);
    click(w->ArrowButtonRight1);
    // Still set, so the old drawing was kept: with one line the right arrow of section 1 has
    // nowhere to go.
    QVERIFY(drawn1);
    QVERIFY(w->RC.XaxisFlip_sec1);
    click(w->ArrowButtonLeft1);
    QVERIFY(!drawn1);
    QVERIFY(drawnAsBars(w->PlotWidget1));
    QVERIFY(w->RC.XaxisFlip_sec1);
    QVERIFY(w->PlotWidget1->axes->xaxis_inverted());

    // The casts give the list one common element type. Unlike the right arrow of section 1, both
    // arrows of section 2 draw their section anew, and the flip stays because the index does not
    // change.
    for (QAbstractButton* arrow : {static_cast<QAbstractButton*>(w->ArrowButtonRight2), static_cast<QAbstractButton*>(w->ArrowButtonLeft2)}) {
        QPointer<mpl::Artist> drawn2 = firstArtist(w->PlotWidget2);
        click(arrow);
        QVERIFY(!drawn2);
        QVERIFY(drawnInterpolated(w->PlotWidget2));
        QVERIFY(w->RC.XaxisFlip_sec2);
        QVERIFY(w->PlotWidget2->axes->xaxis_inverted());
    }
    QCOMPARE(w->Line_comboBox1->currentIndex(), 0);
    QCOMPARE(w->Line_comboBox2->currentIndex(), 0);
}

// ------------------------------------------------------------ stepping

void TestOpenProject::arrowsWrapBothWays()
{
    auto p = plainProject(3);
    auto w = newWindow();
    open(*w, p->path());

    struct Step {
        QAbstractButton* arrow;
        QComboBox* selector;
        int expected;
    };
    // Each step starts where the one before it ended. Section 1 begins at index 0 and goes 2, 1,
    // 2, 0, while section 2 begins at 1 and goes 2, 0, 2.
    const QList<Step> steps = {
        {w->ArrowButtonLeft1, w->Line_comboBox1, 2},   // first line: back to the last
        {w->ArrowButtonLeft1, w->Line_comboBox1, 1},
        {w->ArrowButtonRight1, w->Line_comboBox1, 2},
        {w->ArrowButtonRight1, w->Line_comboBox1, 0},  // last line: on to the first
        {w->ArrowButtonRight2, w->Line_comboBox2, 2},
        {w->ArrowButtonRight2, w->Line_comboBox2, 0},
        {w->ArrowButtonLeft2, w->Line_comboBox2, 2},
    };
    for (const Step& s : steps) {
        click(s.arrow);
        QCOMPARE(s.selector->currentIndex(), s.expected);
        // The map markers follow the selected lines.
        // (Both on one line: the map shows it as section 1's.)
        const int i1 = w->Line_comboBox1->currentIndex();
        const int i2 = w->Line_comboBox2->currentIndex();
        QVERIFY(w->sec1Dots);
        QCOMPARE(w->sec1Dots->get_xdata(), w->Proj->Lines[std::size_t(i1)].utmX);
        // Both sections stand on the same line twice during the steps, for instance after the
        // second click, when both are at index 1. sec2Dots must then be null.
        QCOMPARE(bool(w->sec2Dots), i1 != i2);
        if (i1 != i2)
            QCOMPARE(w->sec2Dots->get_xdata(), w->Proj->Lines[std::size_t(i2)].utmX);
    }
    // The section shows the selected line's profile.
    const auto& line = w->Proj->Lines[2];
    const auto [x0, x1] = w->PlotWidget2->axes->get_xlim();
    // The last step left section 2 on index 2. The axis may reach beyond the profile on both sides
    // but must not cut it off.
    QVERIFY(x0 <= line.profile_coor.front() && x1 >= line.profile_coor.back());
    QVERIFY(m_driver->boxes().isEmpty());
}

void TestOpenProject::lineChangeClearsOnlyItsOwnFlip()
{
    auto p = plainProject(3);
    auto w = newWindow();
    open(*w, p->path());
    menu(w->PlotWidget1, {"Flip X-axsis"});
    menu(w->PlotWidget2, {"Flip X-axsis"});
    QVERIFY(w->RC.XaxisFlip_sec1 && w->RC.XaxisFlip_sec2);

    w->Line_comboBox1->setCurrentIndex(2);  // as a choice in the selector
    QVERIFY(!w->RC.XaxisFlip_sec1);
    QVERIFY(!w->PlotWidget1->axes->xaxis_inverted());
    // Section 2 was flipped as well and must stay so, since only the line of section 1 was
    // changed.
    QVERIFY(w->RC.XaxisFlip_sec2);
    QVERIFY(w->PlotWidget2->axes->xaxis_inverted());

    click(w->ArrowButtonRight2);
    QVERIFY(!w->RC.XaxisFlip_sec2);
    QVERIFY(!w->PlotWidget2->axes->xaxis_inverted());

    // Another open keeps a flip: the selectors are refilled without a line change.
    menu(w->PlotWidget1, {"Flip X-axsis"});
    // Section 1 is flipped when the project is opened again, while the flip of section 2 was
    // already cleared by the arrow. The checks below therefore expect one inverted axis and one
    // normal one.
    open(*w, p->path());
    QVERIFY(w->RC.XaxisFlip_sec1);
    QVERIFY(w->PlotWidget1->axes->xaxis_inverted());
    QVERIFY(!w->PlotWidget2->axes->xaxis_inverted());
}

// ------------------------------------------------------------ repeated opens

void TestOpenProject::threeOpensConnectOnce()
{
    // The base-map selector offers a second provider, whose tiles all fail.
    QDir().mkpath(lumora::settings::settingsFolder(m_home->path()));
    QFile s(lumora::settings::settingsFilePath(m_home->path()));
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write(lumora::settings::settingsText(QDir::tempPath(), {"OpenStreetMap.Mapnik", "Test.Missing"}));
    // Closed so that the text is on disk before the window below reads it. The two entries of the
    // map selector confirm that it was read.
    s.close();

    auto a = plainProject(2);
    auto b = plainProject(3, "\"Moska\"");
    auto w = newWindow();
    QCOMPARE(w->comboBox_Map->count(), 2);
    // Handlers connected anew by each open would now be there three times, and one right-click
    // would bring up three menus in turn. The checks below count menus, messages and tile requests
    // to rule that out.
    for (const QString& folder : {a->path(), b->path(), a->path()})
        open(*w, folder);
    QVERIFY(m_driver->boxes().isEmpty());

    for (QWidget* target : {static_cast<QWidget*>(w->PlotWidget1), static_cast<QWidget*>(w->PlotWidget2),
                            static_cast<QWidget*>(w->ColorScale_frame)}) {
        const int before = m_driver->menus().size();
        // The empty entry closes the menu, so nothing is switched and the next target finds the
        // same state.
        menu(target, {});
        QTest::qWait(100);  // a second menu would open right after the first
        QCOMPARE(m_driver->menus().size(), before + 1);
    }
    QCOMPARE(m_driver->menus()[0].entries, kSectionMenu);
    QCOMPARE(m_driver->menus()[1].entries, kSectionMenu);
    QCOMPARE(m_driver->menus()[0].parent, static_cast<QWidget*>(w.get()));

    // One change of the base-map selector: one drawing, one failure message.
    const int fetchedBefore = m_tiles->log().size();
    // All tiles of this provider fail, yet a single message is expected for the whole drawing. A
    // doubled connection would show two.
    w->comboBox_Map->setCurrentIndex(1);
    QCOMPARE(m_driver->boxes().size(), 1);
    QCOMPARE(m_driver->boxes().front().title, QStringLiteral("Infomation"));
    QVERIFY(!m_missing->log().isEmpty());
    // Unchanged, so nothing was asked of the first server, neither by a second drawing nor by one
    // with the old provider.
    QCOMPARE(m_tiles->log().size(), fetchedBefore);
    // And back: drawn once more, without a message.
    w->comboBox_Map->setCurrentIndex(0);
    // The list of boxes was not cleared, so the count of 1 is still the earlier message.
    QCOMPARE(m_driver->boxes().size(), 1);
    QCOMPARE(w->Map_PlotWiget->axes->images().size(), std::size_t(1));
}

void TestOpenProject::cancelAfterAnOpenKeepsTheSelectorsWorking()
{
    auto p = plainProject(3);
    auto w = newWindow();
    open(*w, p->path());
    const QString savedPath = w->DefaultPath;
    // The first open wrote this file. It is removed so that a write during the cancelled open
    // would show.
    QFile::remove(lumora::settings::settingsFilePath(m_home->path()));

    open(*w, QString());
    QVERIFY(m_driver->boxes().isEmpty());
    QCOMPARE(w->DefaultPath, savedPath);
    QVERIFY(!QFile::exists(lumora::settings::settingsFilePath(m_home->path())));  // not written on Cancel
    // The plots were emptied; the project and the selectors stay.
    QVERIFY(nothingDrawn(w->PlotWidget1));
    QCOMPARE(w->Proj->Lines.size(), std::size_t(3));
    QCOMPARE(w->Line_comboBox1->count(), 3);

    // Section 1 stood at index 0, so this is a real change. It must fill the emptied plot from the
    // project kept in memory.
    w->Line_comboBox1->setCurrentIndex(2);
    QVERIFY(drawnInterpolated(w->PlotWidget1));
    QCOMPARE(w->sec1Dots->get_xdata(), w->Proj->Lines[2].utmX);
    // Section 2 was on index 1 after the open, so one step to the left leads to 0.
    click(w->ArrowButtonLeft2);
    QCOMPARE(w->Line_comboBox2->currentIndex(), 0);
    QVERIFY(drawnInterpolated(w->PlotWidget2));
}

void TestOpenProject::selectorSignalsBlockedOnlyWhileOpening_data()
{
    // One row for each way out of an open. All of them have to release the signals, whether the
    // open ends early or gets through.
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("refusal") << "refusal";
    QTest::newRow("no line loaded") << "noline";
    QTest::newRow("error while drawing") << "error";
    QTest::newRow("success") << "success";
}

void TestOpenProject::selectorSignalsBlockedOnlyWhileOpening()
{
    QFETCH(QString, how);
    Project p;
    if (how == "refusal") {
        // A model file without a settings file, which makes this folder a refusal.
        p.line("101");
    } else if (how == "noline") {
        p.settings("P");
        // The settings file is good, so the open gets as far as reading and ends with no line at
        // all.
        p.write("Models/ModelsLine1.json", "not JSON");
    } else if (how == "error") {
        // Soundings without layers: nothing to grid, the interpolated
        // drawing fails.
        p.settings("P");
        QByteArray text = lineFile("1", 2);
        // The second resistivity is 20 for the first sounding and 30 for the next, hence two
        // different lists to replace. The pieces must match the output of lineFile exactly, or
        // nothing is replaced and the row tests an ordinary project.
        text.replace("[150, 20, 8, 60, 90]", "[]").replace("[150, 30, 8, 60, 90]", "[]").replace("[5, 10, 20, 30]", "[]");
        p.write("Models/ModelsLine1.json", text);
    } else {
        p.settings("P").line("101").line("102");
    }
    auto w = newWindow();
    // Optional, so that a dialog that never opened is not mistaken for one that found the signals
    // unblocked.
    std::optional<bool> blockedWhileOpen;
    // The function runs while the folder dialog is open, the only moment at which the blocked
    // state can be seen from a test.
    m_driver->chooseFolder(how == "cancel" ? QString() : p.path(), [&] {
        blockedWhileOpen = w->Line_comboBox1->signalsBlocked() && w->Line_comboBox2->signalsBlocked();
    });
    click(w->OpenProj_pushButton);
    QVERIFY(blockedWhileOpen.has_value());
    QVERIFY(*blockedWhileOpen);
    QVERIFY(!w->Line_comboBox1->signalsBlocked());
    QVERIFY(!w->Line_comboBox2->signalsBlocked());
    // Only a success goes on to the buttons; an error ends without a message.
    QCOMPARE(w->ArrowButtonRight1->isEnabled(), how == "success");
    if (how == "error")
        QVERIFY(m_driver->boxes().isEmpty());
}

void TestOpenProject::settingsFileWrittenWithTheChosenFolder()
{
    auto p = plainProject(2);
    auto w = newWindow();
    const QString settingsPath = lumora::settings::settingsFilePath(m_home->path());
    QVERIFY(!QFile::exists(settingsPath));
    std::optional<bool> writtenBeforeAnyCheck;
    // The first message box of the open comes after the write: a settings
    // file without "ProjectResources" makes one at once.
    p->write("ControllerSettings.json", "{}");
    m_driver->chooseFolder(p->path());
    // This answer takes the message box in place of the automatic OK, so that the settings file
    // can be read at the moment the box is shown. Anything written after the box closes does not
    // count.
    m_driver->expect([&](QWidget* box) {
        const auto saved = lumora::settings::loadSettingsFile(settingsPath);
        writtenBeforeAnyCheck = saved.dataPath && QDir(*saved.dataPath).canonicalPath() == p->path();
        static_cast<QMessageBox*>(box)->accept();
    });
    click(w->OpenProj_pushButton);
    QVERIFY(writtenBeforeAnyCheck.value_or(false));
    const auto saved = lumora::settings::loadSettingsFile(settingsPath);
    // The file is written whole: next to the folder it holds the map provider in force, though the
    // test set none.
    QCOMPARE(saved.providers, std::optional<QStringList>(QStringList{"OpenStreetMap.Mapnik"}));

    // The next dialog starts there.
    QString startedIn;
    m_driver->expect([&](QWidget* dlg) {
        // Read before the dialog is rejected. Rejecting also keeps this second open from going on
        // and showing the settings error again.
        startedIn = static_cast<QFileDialog*>(dlg)->directory().canonicalPath();
        static_cast<QDialog*>(dlg)->reject();
    });
    click(w->OpenProj_pushButton);
    QCOMPARE(startedIn, p->path());
}

void TestOpenProject::lineSelectorTexts_data()
{
    // The selector keeps the kind of number the file uses: 101 stays whole and 101.0 keeps its
    // fraction. 1e3 counts as a number with a fraction and becomes 1000.0, while a quoted text is
    // shown unchanged, leading zeros included.
    QTest::addColumn<QString>("lineNumber");  // as the file writes it
    QTest::addColumn<QString>("text");
    QTest::newRow("whole number") << "101" << "101";
    QTest::newRow("with fraction") << "101.0" << "101.0";
    QTest::newRow("exponent") << "1e3" << "1000.0";
    QTest::newRow("fraction kept") << "12.25" << "12.25";
    QTest::newRow("negative") << "-3" << "-3";
    QTest::newRow("text") << "\"A7\"" << "A7";
    QTest::newRow("text of digits") << "\"007\"" << "007";
}

void TestOpenProject::lineSelectorTexts()
{
    QFETCH(QString, lineNumber);
    QFETCH(QString, text);
    Project p;
    p.settings("Texts");
    p.write("Models/ModelsLineX.json", lineFile(lineNumber, 3));
    // Same line number in another file and at another place. The file names carry no number, so
    // the texts can come only from the content.
    p.write("Models/ModelsLineY.json", lineFile(lineNumber, 3, 56.2));
    auto w = newWindow();
    open(*w, p.path());
    QVERIFY(m_driver->boxes().isEmpty());
    QCOMPARE(items(w->Line_comboBox1), (QStringList{text, text}));  // the same number twice: two items
    QCOMPARE(items(w->Line_comboBox2), (QStringList{text, text}));
}

// ------------------------------------------------------------ section menus

void TestOpenProject::sectionMenusHoldSevenEntries()
{
    auto p = plainProject(2);
    auto w = newWindow();
    // Before the first open a right-click does nothing.
    rightClick(w->PlotWidget1);
    // Gives a menu that opens late the time to appear before its absence is checked.
    QTest::qWait(50);
    QVERIFY(m_driver->menus().isEmpty());

    open(*w, p->path());
    for (MplWidget* plot : {w->PlotWidget1, w->PlotWidget2}) {
        const QPoint at(200, 70);
        menu(plot, {});
        const lumora::testing::SeenMenu& seen = m_driver->menus().back();
        QCOMPARE(seen.entries, kSectionMenu);
        QCOMPARE(seen.parent, static_cast<QWidget*>(w.get()));
        Q_UNUSED(at);
    }
    QCOMPARE(m_driver->menus().size(), 2);
}

void TestOpenProject::undockAndRedock()
{
    auto p = plainProject(2);
    auto w = newWindow();
    open(*w, p->path());
    QDockWidget* dock = w->dockWidget_Sec;
    QVERIFY(!dock->isFloating());
    // The pane starts at the bottom, the place to which both re-dockings below must return it.
    QCOMPARE(w->dockWidgetArea(dock), Qt::BottomDockWidgetArea);

    // Floating keeps the docked size and place on the screen; then the pane
    // grows by 5 % and 10 % and moves 100 px right and up.
    const QSize docked = dock->size();
    const QPoint dockedAt = dock->mapToGlobal(QPoint(0, 0));
    menu(w->PlotWidget2, {"Undock/Re-dock"});
    QVERIFY(dock->isFloating());
    // Fractions are cut off, not rounded: a docked pane of 1000 by 301 becomes 1050 by 331.
    QCOMPARE(dock->size(), QSize(int(std::floor(docked.width() * 1.05)), int(std::floor(docked.height() * 1.1))));
    // Screen coordinates grow downwards, so the -100 moves the pane up.
    QCOMPARE(dock->geometry().topLeft(), dockedAt + QPoint(100, -100));

    // Again: back at the bottom.
    menu(w->PlotWidget1, {"Undock/Re-dock"});
    QVERIFY(!dock->isFloating());
    QCOMPARE(w->dockWidgetArea(dock), Qt::BottomDockWidgetArea);

    // A pane floated by hand is re-docked too.
    dock->setFloating(true);
    // The entry has to go by what the pane really is and not by what the menu did last, because
    // this time the menu did not float it.
    menu(w->PlotWidget1, {"Undock/Re-dock"});
    QVERIFY(!dock->isFloating());
    QCOMPARE(w->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
}

void TestOpenProject::barWidthDialog()
{
    auto p = plainProject(3, "\"Moska\"");
    auto w = newWindow();
    open(*w, p->path());
    const QPoint clickAt(60, 40);
    // The dialog is to open where the mouse was clicked, so the point inside the plot is turned
    // into a point on the screen.
    const QPoint expectedAt = w->PlotWidget1->mapToGlobal(clickAt);

    struct Seen {
        QString title, label;
        int min = 0, max = 0, step = 0, value = 0;
        QPoint at;
        QWidget* parent = nullptr;
        int clamped = 0;
    } seen;
    // Shared by the three dialogs below. All values are read first, and only then is the spin box
    // changed, so seen.value is what the dialog opened with.
    auto look = [&seen](QInputDialog* d) {
        seen.title = d->windowTitle();
        seen.label = d->labelText();
        seen.min = d->intMinimum();
        seen.max = d->intMaximum();
        seen.step = d->intStep();
        seen.value = d->intValue();
        seen.at = d->frameGeometry().topLeft();
        seen.parent = d->parentWidget();
        if (QSpinBox* box = d->findChild<QSpinBox*>()) {
            // A spin box forces a value into its range, so 5000 becomes 1000. In the first dialog
            // this also leaves a changed value for Cancel to discard.
            box->setValue(5000);  // cannot be entered
            seen.clamped = box->value();
            QCOMPARE(box->singleStep(), 2);
        }
    };

    // Cancel: nothing changes.
    QPointer<mpl::Artist> drawn = firstArtist(w->PlotWidget2);
    m_driver->pickMenuEntry({"Model Bar Width..."});
    m_driver->answerInputDialog([&](QInputDialog* d) {
        look(d);
        // false leaves the dialog with Cancel, true with OK.
        return false;
    });
    rightClick(w->PlotWidget1, clickAt);
    QCOMPARE(seen.title, QStringLiteral("Model Bar Width"));
    QCOMPARE(seen.label, QStringLiteral("Max. Model Bar Width (m):"));
    QCOMPARE(seen.min, 1);
    QCOMPARE(seen.max, 1000);
    QCOMPARE(seen.step, 2);
    QCOMPARE(seen.value, 40);  // the Moska preset
    QCOMPARE(seen.clamped, 1000);
    QCOMPARE(seen.at, expectedAt);
    QCOMPARE(seen.parent, static_cast<QWidget*>(w.get()));
    QCOMPARE(w->RC.BarWidth, 40);
    // The drawing from before the dialog still exists, so Cancel did not redraw the section.
    QVERIFY(drawn);

    // OK with 1000: both sections drawn with it.
    QPointer<mpl::Artist> drawn1 = firstArtist(w->PlotWidget1);
    m_driver->pickMenuEntry({"Model Bar Width..."});
    m_driver->answerInputDialog([&](QInputDialog* d) {
        look(d);
        d->setIntValue(1000);
        return true;
    });
    // Opened from section 2 this time. The width belongs to both sections, so the drawings of both
    // must be replaced whichever menu was used.
    rightClick(w->PlotWidget2, clickAt);
    QCOMPARE(seen.at, w->PlotWidget2->mapToGlobal(clickAt));
    QCOMPARE(w->RC.BarWidth, 1000);
    QVERIFY(!drawn && !drawn1);
    QVERIFY(drawnAsBars(w->PlotWidget1) && drawnAsBars(w->PlotWidget2));

    // The dialog shows the value now in force.
    m_driver->pickMenuEntry({"Model Bar Width..."});
    m_driver->answerInputDialog([&](QInputDialog* d) {
        look(d);
        return false;
    });
    rightClick(w->PlotWidget2, clickAt);
    QCOMPARE(seen.value, 1000);
}

void TestOpenProject::flipXAxisActsOnItsSectionOnly()
{
    auto p = plainProject(2);
    auto w = newWindow();
    open(*w, p->path());
    const auto x1 = w->PlotWidget1->axes->get_xlim();
    const auto x2 = w->PlotWidget2->axes->get_xlim();
    QPointer<mpl::Artist> drawn = firstArtist(w->PlotWidget1);

    menu(w->PlotWidget1, {"Flip X-axsis"});
    QVERIFY(w->RC.XaxisFlip_sec1);
    QVERIFY(!w->RC.XaxisFlip_sec2);
    // A flip is the same pair of limits in reverse order. Nothing is computed, so an exact
    // comparison is right.
    QCOMPARE(w->PlotWidget1->axes->get_xlim(), std::pair(x1.second, x1.first));
    QCOMPARE(w->PlotWidget2->axes->get_xlim(), x2);
    QVERIFY(drawn);  // turned in place, not drawn anew

    menu(w->PlotWidget2, {"Flip X-axsis"});
    QCOMPARE(w->PlotWidget2->axes->get_xlim(), std::pair(x2.second, x2.first));
    // A second flip must give back the first limits, and section 2 remains turned meanwhile.
    menu(w->PlotWidget1, {"Flip X-axsis"});
    QVERIFY(!w->RC.XaxisFlip_sec1);
    QCOMPARE(w->PlotWidget1->axes->get_xlim(), x1);
}

void TestOpenProject::depthElevationToggleKeepsTheFlip()
{
    auto p = plainProject(2);
    auto w = newWindow();
    open(*w, p->path());
    QVERIFY(w->RC.YaxesElev);
    // Kept to check at the end that toggling twice leads back to the same label and the same
    // limits.
    const QString elevationLabel = w->PlotWidget1->axes->get_ylabel();
    const auto elevation = w->PlotWidget1->axes->get_ylim();
    menu(w->PlotWidget1, {"Flip X-axsis"});

    // Chosen in section 2, but the axis kind is common to both, so section 1 has to change too and
    // still keep its flip.
    menu(w->PlotWidget2, {"Depth/Elevation - Toggle"});
    QVERIFY(!w->RC.YaxesElev);
    QVERIFY(w->PlotWidget1->axes->get_ylabel() != elevationLabel);
    QCOMPARE(w->PlotWidget2->axes->get_ylabel(), w->PlotWidget1->axes->get_ylabel());
    QVERIFY(w->PlotWidget1->axes->get_ylim() != elevation);
    QVERIFY(w->PlotWidget1->axes->xaxis_inverted());
    QVERIFY(!w->PlotWidget2->axes->xaxis_inverted());

    menu(w->PlotWidget1, {"Depth/Elevation - Toggle"});
    QVERIFY(w->RC.YaxesElev);
    QCOMPARE(w->PlotWidget1->axes->get_ylabel(), elevationLabel);
    QCOMPARE(w->PlotWidget1->axes->get_ylim(), elevation);
}

void TestOpenProject::doiAndMisfitToggles()
{
    auto p = plainProject(2);
    auto w = newWindow();
    open(*w, p->path());
    QCOMPARE(doiLines(w->PlotWidget1), 1);  // on at start
    QCOMPARE(doiLines(w->PlotWidget2), 1);
    QVERIFY(!hasMisfitAxes(w->PlotWidget1));

    menu(w->PlotWidget1, {"DOI Line On/Off - Toggle"});
    QVERIFY(!w->RC.DOI_Line);
    // Switched in section 1, gone from both: the overlay flags are shared, as the misfit flag
    // below is.
    QCOMPARE(doiLines(w->PlotWidget1), 0);
    QCOMPARE(doiLines(w->PlotWidget2), 0);

    // Both selectors on the same line: each plot once.
    w->Line_comboBox2->setCurrentIndex(0);
    menu(w->PlotWidget2, {"DOI Line On/Off - Toggle"});
    // Exactly one line in each plot. Adding it once per section by line number would put two on a
    // plot here.
    QCOMPARE(doiLines(w->PlotWidget1), 1);
    QCOMPARE(doiLines(w->PlotWidget2), 1);

    menu(w->PlotWidget2, {"Data Misfit On/Off - Toggle"});
    QVERIFY(w->RC.DatFit_Line);
    QVERIFY(hasMisfitAxes(w->PlotWidget1));
    QVERIFY(hasMisfitAxes(w->PlotWidget2));
    // A redraw keeps both overlays as switched.
    click(w->ArrowButtonRight1);
    // The arrow moved section 1 to another line, so the plot was drawn from the start and had to
    // take the flags from RC.
    QVERIFY(hasMisfitAxes(w->PlotWidget1));
    QCOMPARE(doiLines(w->PlotWidget1), 1);

    menu(w->PlotWidget1, {"Data Misfit On/Off - Toggle"});
    QVERIFY(!hasMisfitAxes(w->PlotWidget1));
    QVERIFY(!hasMisfitAxes(w->PlotWidget2));
}

void TestOpenProject::interpolatedBarsToggle()
{
    Project p;
    p.settings("Mixed");
    p.write("Models/ModelsLine1.json", lineFile("1", 4));
    p.write("Models/ModelsLine2.json", lineFile("2", 4, 56.2));
    // One sounding gives no width to interpolate over, which the last part of this test needs.
    p.write("Models/ModelsLineSingle.json", lineFile("9", 1, 56.3));
    auto w = newWindow();
    open(*w, p.path());
    QVERIFY(drawnInterpolated(w->PlotWidget1) && drawnInterpolated(w->PlotWidget2));

    menu(w->PlotWidget1, {"Interpolated/Bars - Toggle"});
    // Unlike the overlays, this switch belongs to the section whose menu was used.
    QVERIFY(!w->RC.Interp_sec1 && w->RC.Interp_sec2);
    QVERIFY(drawnAsBars(w->PlotWidget1));
    QVERIFY(drawnInterpolated(w->PlotWidget2));

    menu(w->PlotWidget2, {"Interpolated/Bars - Toggle"});
    QVERIFY(drawnAsBars(w->PlotWidget2));
    menu(w->PlotWidget2, {"Interpolated/Bars - Toggle"});
    QVERIFY(drawnInterpolated(w->PlotWidget2));

    // A line with one sounding is drawn as bars, interpolation on or not;
    // the next line of two or more soundings is interpolated again.
    const int single = items(w->Line_comboBox2).indexOf("9");
    QVERIFY(single >= 0);
    w->Line_comboBox2->setCurrentIndex(single);
    QVERIFY(w->RC.Interp_sec2);
    QVERIFY(drawnAsBars(w->PlotWidget2));
    // Wherever the single line stands, the next one, wrapping at the end if need be, has four
    // soundings.
    click(w->ArrowButtonRight2);
    QVERIFY(drawnInterpolated(w->PlotWidget2));
}

// ------------------------------------------------------------ the whole road

void TestOpenProject::wholeRoadOnTheSample()
{
    auto w = newWindow();
    open(*w, sampleProject());
    QVERIFY2(m_driver->boxes().isEmpty(), qPrintable(m_driver->boxTexts().join("|")));
    QCOMPARE(w->Project_listWidget->item(0)->text(), QStringLiteral("Lumora Sample Survey"));
    const int n = w->Line_comboBox1->count();
    QCOMPARE(n, 4);
    QVERIFY(drawnInterpolated(w->PlotWidget1) && drawnInterpolated(w->PlotWidget2));
    QCOMPARE(w->Map_PlotWiget->axes->images().size(), std::size_t(1));

    // Through all lines with every arrow, once round.
    auto roundTrip = [&] {
        struct Arrow {
            QAbstractButton* button;
            QComboBox* selector;
            int step;
        };
        for (const Arrow& a : {Arrow{w->ArrowButtonRight1, w->Line_comboBox1, 1}, Arrow{w->ArrowButtonLeft1, w->Line_comboBox1, -1},
                               Arrow{w->ArrowButtonRight2, w->Line_comboBox2, 1}, Arrow{w->ArrowButtonLeft2, w->Line_comboBox2, -1}}) {
            const int start = a.selector->currentIndex();
            // n clicks in one direction lead back to the start, so each arrow begins with the
            // lines the one before it began with.
            for (int i = 1; i <= n; ++i) {
                click(a.button);
                // In C++ the remainder of a negative number is negative, hence the added n. With n
                // = 4, start 0 and one step left, -1 % 4 is -1, plus 4 is 3, the last line.
                QCOMPARE(a.selector->currentIndex(), ((start + a.step * i) % n + n) % n);
                QVERIFY(!nothingDrawn(w->PlotWidget1) && !nothingDrawn(w->PlotWidget2));
            }
        }
    };
    roundTrip();

    // Every entry of both section menus.
    for (MplWidget* plot : {w->PlotWidget1, w->PlotWidget2}) {
        for (const QString& entry : kSectionMenu) {
            if (entry == QStringLiteral("-"))
                continue;
            m_driver->pickMenuEntry({entry});
            if (entry == QStringLiteral("Model Bar Width...")) {
                // Set up before the right-click like the menu choice, because the input dialog
                // opens while that click is still being handled.
                m_driver->answerInputDialog([](QInputDialog* d) {
                    d->setIntValue(25);
                    return true;
                });
            }
            rightClick(plot);
        }
    }
    QVERIFY(!w->dockWidget_Sec->isFloating());  // undocked by the first menu, re-docked by the second
    QCOMPARE(w->RC.BarWidth, 25);
    // Each menu flipped its own section once. This has to be checked before the next round trip,
    // whose line changes clear both flips.
    QVERIFY(w->RC.XaxisFlip_sec1 && w->RC.XaxisFlip_sec2);
    QVERIFY(w->RC.YaxesElev);  // toggled twice
    roundTrip();

    // Every entry of the colour-scale menu.
    m_driver->pickMenuEntry({"Set Min/Max..."});
    // Two answers are queued for one menu entry and used in order: the first dialog asks for the
    // minimum, the second for the maximum.
    m_driver->answerInputDialog([](QInputDialog* d) {
        d->setDoubleValue(5);
        return true;
    });
    m_driver->answerInputDialog([](QInputDialog* d) {
        d->setDoubleValue(500);
        return true;
    });
    rightClick(w->ColorScale_frame, QPoint(10, 30));
    QCOMPARE(w->RC.cmin, 5.0);
    QCOMPARE(w->RC.cmax, 500.0);
    for (const QString cmap : {"turbo", "jet", "gist_ncar"}) {
        m_driver->pickMenuEntry({"ColorMap", cmap});
        rightClick(w->ColorScale_frame, QPoint(10, 30));
        // The name is checked after each choice, as the last one alone would not show that the
        // first two took effect.
        QCOMPARE(w->RC.cmap_active.name(), cmap);
    }
    m_driver->pickMenuEntry({"Flip ColorMap"});
    rightClick(w->ColorScale_frame, QPoint(10, 30));
    QVERIFY(w->RC.Flip_cmap);
    // The flip works on the map chosen last in the loop, whose reversed form carries the ending
    // "_r".
    QCOMPARE(w->RC.cmap_active.name(), QStringLiteral("gist_ncar_r"));

    // The base map drawn again, the map markers still there.
    click(w->RefreshBaseMapButton);
    // Still one image: the refresh replaces the base map and does not lay a second one over it.
    QCOMPARE(w->Map_PlotWiget->axes->images().size(), std::size_t(1));
    QVERIFY(w->sec1Dots && w->sec2Dots);
    roundTrip();
    QVERIFY2(m_driver->boxes().isEmpty(), qPrintable(m_driver->boxTexts().join("|")));
    // No request went to the second server, so only the default provider was used on the whole
    // road.
    QVERIFY(m_missing->log().isEmpty());
}

// ------------------------------------------------------------ a look at it

static int showWindow(int seconds, bool toggled)
{
    // The server and the folder are declared before the window and so outlive it, which keeps
    // tiles available until the window is gone.
    TileServer server;
    QTemporaryDir dir;
    if (!server.start() || !dir.isValid())
        return 1;
    if (!useTileCatalogue(dir.filePath("catalogue.json"),
                          QJsonObject{{"OpenStreetMap",
                                       QJsonObject{{"Mapnik", QJsonObject{{"url", server.baseUrl() + "/{z}/{x}/{y}.png"},
                                                                          {"max_zoom", 19}}}}}}))
        return 1;

    ModalDriver driver;
    driver.okAllMessages();
    MyApp w;
    w.showMaximized();
    // Lets the window reach its full size before the project is drawn in it.
    QTest::qWait(300);
    driver.chooseFolder(sampleProject());
    QTest::mouseClick(w.OpenProj_pushButton, Qt::LeftButton);
    if (toggled) {
        for (const QStringList& entry : {QStringList{"Flip X-axsis"}, QStringList{"Data Misfit On/Off - Toggle"},
                                         QStringList{"Interpolated/Bars - Toggle"}}) {
            driver.pickMenuEntry(entry);
            rightClick(w.PlotWidget1);
        }
        driver.pickMenuEntry({"Depth/Elevation - Toggle"});
        rightClick(w.PlotWidget2);
        driver.pickMenuEntry({"ColorMap", "jet"});
        rightClick(w.ColorScale_frame, QPoint(10, 30));
        QTest::mouseClick(w.ArrowButtonRight2, Qt::LeftButton);
    }
    // The boxes are confirmed by the driver at once, so their texts are printed for whoever is
    // watching.
    for (const auto& box : driver.boxes())
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
    std::fprintf(stderr, "tiles served: %d\n", int(server.log().size()));
    // qWait keeps the event loop running, so the window can be used by hand until the time is up.
    QTest::qWait(seconds * 1000);
    return 0;
}

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestOpenProject>(argc, argv, [](int n, char** args) {
        // args[2] holds the seconds and is read without a look at n, so this function may be
        // called only when that argument is there. A text that is not a number gives 0, and the
        // window closes straight away.
        return showWindow(QByteArray(args[2]).toInt(), n > 3 && qstrcmp(args[3], "toggled") == 0);
    });
}

#include "test_openproject.moc"
