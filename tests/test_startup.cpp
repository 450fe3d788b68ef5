// Start-up and main window: title, settings file, base-map selector, the
// proj.db check, dock, toolbars and the state before a project is opened.
#include "Lumora_Main.h"

#include "MessageBoxes.h"
#include "MplWidget.h"
#include "ProgramMain.h"
#include "Resources.h"
#include "StartupChecks.h"
#include "WindowTestMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

#include <cstdio>
#include <memory>

namespace {

// As first argument it makes this test executable act as the program itself. runCopyIn passes it
// and main looks for it.
const char* const kChildFlag = "--build-main-window";

// Whether anything is connected to a signal of `o` (QObject keeps the test protected).
struct SignalPeek : QObject {
    // Naming the protected member through the derived class is allowed, and the resulting pointer
    // belongs to QObject. It can therefore be applied to an object that is not a SignalPeek.
    static bool connected(const QObject* o, const QMetaMethod& signal)
    {
        return (o->*(&SignalPeek::isSignalConnected))(signal);
    }
};

QString settingsFilePath()
{
    return QDir::homePath() + QStringLiteral("/AppData/Local/LumoraViewer/settings.json");
}

// A failed check in here leaves only this helper; the test is marked as failed but its caller goes
// on. The file is closed on return, so the text is on disk before the window that reads it is
// built.
void writeSettings(const QByteArray& text)
{
    const QString path = settingsFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Reports every main window that is shown.
class ShowWatch : public QObject {
protected:
    // Installed on the application, so it sees the events of all its objects and picks out main
    // windows by type. False lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MyApp*>(watched)) {
            std::printf("SHOWN:%s\n", qPrintable(static_cast<QWidget*>(watched)->windowTitle()));
            // The output goes to a pipe and would otherwise stay in a buffer, lost if the process
            // ended abruptly.
            std::fflush(stdout);
        }
        return false;
    }
};

// The child: the program's own start-up path, with a driver that answers any
// message box as a user would, printing what it showed, and closes the main
// window once it is up.
int runChild()
{
    // The function given to runProgram uses qApp, so it has to be called once the application
    // exists, and before a message box opens if that box is to be answered.
    return lumora::runProgram([] {
        qApp->installEventFilter(new ShowWatch);
        auto* driver = new QTimer(qApp);
        QObject::connect(driver, &QTimer::timeout, [] {
            // A modal box runs its own event loop, in which the timer still fires. The box is
            // therefore answered from inside the call that is waiting for it.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::printf("TITLE:%s\nTEXT:%s\nEND_TEXT\n", qPrintable(box->windowTitle()),
                            qPrintable(box->text()));
                std::fflush(stdout);
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
                // The main window is left for a later tick, after the box has gone.
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<MyApp*>(w) && w->isVisible())
                    w->close();
        });
        // The timer repeats because it is not known when a box or the window will appear.
        driver->start(50);
    });
}

}  // namespace

// Most slots build the main window in this process. The last two need the program's real start and
// end, so they run a copy of this executable and judge it by its output and exit code.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void projDbCheck();
    void missingMessageText();
    void windowTitle();
    void noSettingsFile();
    void threeProviders();
    void oldVersionIgnoresProviders();
    void dockHeight();
    void toolbars();
    void stateBeforeProject();
    void mapAxesStyled();
    void missingProjDbEndsProgram();
    void folderNamedProjDbPasses();

private:
    struct ChildResult {
        // The starting values describe a failed run, so a copy that could not be made or did not
        // finish in time fails the callers' checks.
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString out;
    };
    ChildResult runCopyIn(const QString& folder);
};

void TestStartup::cleanup()
{
    // Runs after every test function, so a settings file written by one does not reach the next.
    // Removing a file that is not there does no harm.
    QFile::remove(settingsFilePath());
}

void TestStartup::projDbCheck()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!lumora::startup::projDbPresent(dir.path()));
    // A folder of that name is enough: the check is about the name being there, not about what it
    // is or holds. The empty file below passes too.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("proj.db")));
    QVERIFY(lumora::startup::projDbPresent(dir.path()));

    QTemporaryDir other;
    QFile f(other.filePath(QStringLiteral("proj.db")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(lumora::startup::projDbPresent(other.path()));

    // Only that exact name counts.
    QTemporaryDir lookalikes;
    for (const char* name : {"PROJ.DB", "proj.db.bak", "proj.dbx"}) {
        QFile g(lookalikes.filePath(QString::fromLatin1(name)));
        QVERIFY(g.open(QIODevice::WriteOnly));
    }
    QVERIFY(!lumora::startup::projDbPresent(lookalikes.path()));
}

void TestStartup::missingMessageText()
{
    const QString folder = QStringLiteral("/opt/lumora/bin");
    // The folder takes the platform's separators, but the ending is a fixed backslash and three
    // dots. On Linux the line reads /opt/lumora/bin\... after one leading space.
    QCOMPARE(lumora::startup::missingProjDbMessage(folder),
             QStringLiteral("Fatal Error - The proj.db file is missing in program directory:\n ")
                 + QDir::toNativeSeparators(folder) + QStringLiteral("\\...\n\n End Program"));
}

void TestStartup::windowTitle()
{
    MyApp w;
    // The version stands in the title and in AppVersion, and again in the output expected by
    // folderNamedProjDbPasses; a new version has to change all three.
    QCOMPARE(w.windowTitle(), QStringLiteral("Lumora Viewer - by Brenvik - Version 1.0.3"));
    QCOMPARE(w.AppVersion, QStringLiteral("1.0.3"));
}

void TestStartup::noSettingsFile()
{
    // The defaults below mean something only if no file is there, so that is checked before the
    // window is built.
    QVERIFY(!QFile::exists(settingsFilePath()));
    MyApp w;
    QCOMPARE(w.comboBox_Map->count(), 1);
    QCOMPARE(w.comboBox_Map->itemText(0), QStringLiteral("OpenStreetMap.Mapnik"));
    QCOMPARE(w.DefaultPath, QStringLiteral("c://"));
}

void TestStartup::threeProviders()
{
    writeSettings("//Settings file for Lumora Viewer\r\n\r\n\r\n{\r\n    Version: \"1.1\",\r\n"
                  "    DataPath: \"C:\\\\Survey\",\r\n    BaseMap_Providers: [\r\n"
                  "        \"Esri.WorldImagery\",\r\n        \"Esri.WorldGrayCanvas\",\r\n"
                  "        \"OpenStreetMap.Mapnik\",\r\n    ],\r\n}\r\n");
    MyApp w;
    // The list from the file replaces the built-in entry and is not added to it: three items, not
    // four, in the order of the file and with the first one selected.
    QCOMPARE(w.comboBox_Map->count(), 3);
    QCOMPARE(w.comboBox_Map->itemText(0), QStringLiteral("Esri.WorldImagery"));
    QCOMPARE(w.comboBox_Map->itemText(1), QStringLiteral("Esri.WorldGrayCanvas"));
    QCOMPARE(w.comboBox_Map->itemText(2), QStringLiteral("OpenStreetMap.Mapnik"));
    QCOMPARE(w.comboBox_Map->currentIndex(), 0);
}

void TestStartup::oldVersionIgnoresProviders()
{
    writeSettings("{ Version: \"1.0\", DataPath: \"C:\\\\Survey\", BaseMap_Providers: [\"Esri.WorldImagery\"] }");
    MyApp w;
    // Version 1.0 is not greater than 1, so the listed provider is dropped and the single default
    // stays.
    QCOMPARE(w.comboBox_Map->count(), 1);
    QCOMPARE(w.comboBox_Map->itemText(0), QStringLiteral("OpenStreetMap.Mapnik"));
}

void TestStartup::dockHeight()
{
    MyApp w;
    w.show();
    // The dock gets its final height from the layout of the shown window, so measuring has to wait
    // until the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.dockWidget_Sec->height(), 520);
}

void TestStartup::toolbars()
{
    MyApp w;
    for (MplWidget* plot : {w.Map_PlotWiget, w.PlotWidget1, w.PlotWidget2}) {
        // Comes first because the checks below use the pointer.
        QVERIFY2(plot->toolbar, qPrintable(plot->objectName()));
        QVERIFY(qobject_cast<VerticalToolbar*>(plot->toolbar));
        QCOMPARE(plot->toolbar->orientation(), Qt::Vertical);
        QCOMPARE(plot->toolbar->parentWidget(), static_cast<QWidget*>(plot));
        // The search covers everything beneath the plot, so a second toolbar left behind beside
        // the vertical one would be found.
        QCOMPARE(plot->findChildren<mpl::NavigationToolbar*>().size(), 1);
    }
}

void TestStartup::stateBeforeProject()
{
    MyApp w;
    QCOMPARE(w.Project_listWidget->count(), 0);
    QVERIFY(!w.RC_connected);
    QVERIFY(!w.Proj);
    // The element type is written out because the widgets may be of different classes, from which
    // the list type could not be deduced.
    for (QWidget* b : std::initializer_list<QWidget*>{w.RefreshBaseMapButton, w.ArrowButtonRight1,
                                                      w.ArrowButtonLeft1, w.ArrowButtonRight2,
                                                      w.ArrowButtonLeft2})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(w.OpenProj_pushButton->isEnabled());
    // no context menu is connected yet
    for (QWidget* p : std::initializer_list<QWidget*>{w.PlotWidget1, w.PlotWidget2, w.ColorScale_frame})
        QVERIFY(!SignalPeek::connected(p, QMetaMethod::fromSignal(&QWidget::customContextMenuRequested)));
    // Choosing a base map has no effect yet, while the two line selectors are already connected
    // when the window has been built.
    QVERIFY(!SignalPeek::connected(w.comboBox_Map, QMetaMethod::fromSignal(&QComboBox::currentIndexChanged)));
    QVERIFY(SignalPeek::connected(w.Line_comboBox1, QMetaMethod::fromSignal(&QComboBox::currentIndexChanged)));
    QVERIFY(SignalPeek::connected(w.Line_comboBox2, QMetaMethod::fromSignal(&QComboBox::currentIndexChanged)));
    // the default colour scale
    QCOMPARE(w.RC.cmin, 3.0);
    QCOMPARE(w.RC.cmax, 300.0);
    QCOMPARE(w.RC.cmap_active.name(), QStringLiteral("turbo"));
}

void TestStartup::mapAxesStyled()
{
    MyApp w;
    mpl::Axes* a = w.Map_PlotWiget->axes;
    QCOMPARE(a->get_aspect(), QStringLiteral("equal"));
    for (QCPAxis* axis : {a->xaxis(), a->yaxis()}) {
        // The inner and outer lengths are added so that one comparison covers both directions;
        // ticks and labels are hidden on the map.
        QCOMPARE(axis->tickLengthIn() + axis->tickLengthOut(), 0);
        QCOMPARE(axis->subTickLengthIn() + axis->subTickLengthOut(), 0);
        QVERIFY(!axis->tickLabels());
    }
}

// Copying the executable changes the folder it runs from, and so where proj.db is looked for,
// without touching the real program folder. The caller prepares that folder first.
TestStartup::ChildResult TestStartup::runCopyIn(const QString& folder)
{
    ChildResult r;
    const QString copy = QDir(folder).filePath(QStringLiteral("lumora_child"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return r;
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the same home as this process, and the offscreen platform lets it open
    // windows without a display.
    env.insert(QStringLiteral("HOME"), QDir::homePath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QCoreApplication::applicationDirPath());  // proj.db is here, not beside the copy
    p.start(copy, {QString::fromLatin1(kChildFlag)});
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to end before the QProcess object is destroyed. The result
        // returned is still the failed one.
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

void TestStartup::missingProjDbEndsProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The program reports its folder with symbolic links resolved, so the path is resolved here
    // too; otherwise a linked temporary folder would not match the message.
    const QString folder = QDir(dir.path()).canonicalPath();
    const ChildResult r = runCopyIn(folder);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.out.contains(QStringLiteral("TITLE:Critical\n")), qPrintable(r.out));
    // The marks at both ends pin the whole text: nothing may come before "Fatal Error" or after
    // "End Program".
    const QString expected = QStringLiteral("TEXT:Fatal Error - The proj.db file is missing in program directory:\n ")
                             + QDir::toNativeSeparators(folder) + QStringLiteral("\\...\n\n End Program\nEND_TEXT");
    QVERIFY2(r.out.contains(expected), qPrintable(r.out));
    QVERIFY2(!r.out.contains(QStringLiteral("SHOWN")), qPrintable(r.out));
    // A normal exit with this code shows that the program ended itself on purpose and did not
    // crash.
    QCOMPARE(r.exitCode, lumora::kCriticalExitStatus);
}

void TestStartup::folderNamedProjDbPasses()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("proj.db")));
    const ChildResult r = runCopyIn(dir.path());
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
    // No title line means that no message box was answered on the way to the main window.
    QVERIFY2(!r.out.contains(QStringLiteral("TITLE:")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("SHOWN:Lumora Viewer - by Brenvik - Version 1.0.3")),
             qPrintable(r.out));
}

int main(int argc, char** argv)
{
    // Decided before the test framework is started, so the child runs only the program's own
    // start-up and no tests.
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runChild();
    return lumora::testing::runWindowTest<TestStartup>(argc, argv);
}

#include "test_startup.moc"
