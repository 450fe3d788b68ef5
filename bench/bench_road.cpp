// The main road on a large project: 40 lines of 1,500 soundings with 30
// layers each, opened in the real main window (1,600 x 1,000, offscreen).
// The folder dialog and the message boxes are answered at once from the
// event loops they run; the time they stay open is not counted.
//
// Every timed step includes what the event loop does right after it (queued
// redraws, painting).  Timed: the open itself, one step of each of the four
// arrows (the interpolated section and the map markers redrawn), and a
// change of colour map; the open and the arrows both on one thread, as the
// window once did everything, and with the work off the event loop.
//
// Tiles are kept out: the base-map selector offers one provider whose URL is
// a closed port on 127.0.0.1, so the attempt is refused at once, and the
// "Infomation" box it shows is not counted.  Nothing reaches the internet.

#include "Lumora_Main.h"
#include "MplWidget.h"
#include "ProjectGenerator.h"
#include "SectionGrids.h"
#include "SettingsFile.h"
#include "Tiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kProvider = QStringLiteral("Bench.Closed");

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// What the event loop does after a user action: queued redraws and the
// painting of the changed widgets.  Part of every timed step.
void settle()
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// Answers the folder dialog and every message box as soon as it shows, and
// notes how long they were open.
class Answerer : public QObject {
public:
    Answerer() { m_clock.start(); }

    void setFolder(const QString& folder) { m_folder = folder; }

    qint64 modalNs() const { return m_modalNs; }
    int boxes() const { return m_boxes; }
    void reset()
    {
        m_modalNs = 0;
        m_boxes = 0;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        if (auto* dlg = qobject_cast<QFileDialog*>(o)) {
            const qint64 shown = m_clock.nsecsElapsed();
            QTimer::singleShot(0, dlg, [this, dlg, shown] {
                dlg->setDirectory(m_folder);
                dlg->selectFile(m_folder);
                static_cast<QDialog*>(dlg)->accept();  // as the Choose button does
                m_modalNs += m_clock.nsecsElapsed() - shown;
            });
        } else if (auto* box = qobject_cast<QMessageBox*>(o)) {
            const qint64 shown = m_clock.nsecsElapsed();
            ++m_boxes;
            QTimer::singleShot(0, box, [this, box, shown] {
                box->button(QMessageBox::Ok)->click();
                m_modalNs += m_clock.nsecsElapsed() - shown;
            });
        }
        return false;
    }

private:
    QString m_folder;
    QElapsedTimer m_clock;
    qint64 m_modalNs = 0;
    int m_boxes = 0;
};

// Two generated projects of the same size (different noise), the home
// folder, the tile catalogue and the window.  The opens take the two projects
// in turn, so that none draws the very sections the window already shows.
struct Road {
    QTemporaryDir dir;
    QString projects[2];
    QString project;  // the one open
    int opens = 0;
    std::unique_ptr<Answerer> answerer;
    std::unique_ptr<MyApp> app;

    Road()
    {
        const QString home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());

        // A closed port: a listener is opened and closed again so that the
        // port is known to be free.
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        const QString catalogue = dir.filePath(QStringLiteral("catalogue.json"));
        writeFile(catalogue, QStringLiteral("{\"Bench\":{\"Closed\":{\"url\":\"http://127.0.0.1:%1/{z}/{x}/{y}.png\","
                                            "\"max_zoom\":19,\"name\":\"Bench.Closed\"}}}")
                                 .arg(port)
                                 .toUtf8());
        qputenv(lumora::tiles::CatalogueVariable, catalogue.toUtf8());
        lumora::settings::saveSettingsFile(home, dir.path(), {kProvider});

        for (int p = 0; p < 2; ++p) {
            projects[p] = dir.filePath(QStringLiteral("Large_Survey_%1").arg(p + 1));
            lumora::testing::GeneratedProject large;  // 40 lines x 1,500 soundings x 30 layers
            large.seed += unsigned(p);
            if (!lumora::testing::writeGeneratedProject(projects[p], large))
                qFatal("cannot write %s", qPrintable(projects[p]));
        }

        answerer = std::make_unique<Answerer>();
        qApp->installEventFilter(answerer.get());
        app = std::make_unique<MyApp>();
        app->resize(1600, 1000);
        app->show();
        QApplication::processEvents();
    }

    ~Road()
    {
        app.reset();
        qApp->removeEventFilter(answerer.get());
    }

    // One open; the time the dialog and the boxes stayed open is left out.
    double open()
    {
        project = projects[opens++ % 2];
        answerer->setFolder(project);
        answerer->reset();
        QElapsedTimer t;
        t.start();
        app->OpenProject();
        settle();
        const qint64 total = t.nsecsElapsed();
        return double(total - answerer->modalNs()) * 1e-9;
    }
};

// Made at its first use, gone before the application object (main ends
// it), so that its folder of generated projects goes too.
std::unique_ptr<Road> g_road;

Road& road()
{
    if (!g_road) {
        g_road = std::make_unique<Road>();
        g_road->open();
    }
    return *g_road;
}

void report(benchmark::State& state, Road& r)
{
    state.counters["lines"] = double(r.app->Proj ? r.app->Proj->Lines.size() : 0);
    state.counters["boxes"] = r.answerer->boxes();
}

// How a timed step runs: on today's one thread (no background work), or
// with background work and the step's grid prepared while the user looked
// at the section before, or with background work but nothing prepared (the
// step makes its grid itself, as when the user steps faster than the
// workers).
enum Mode { OneThread = 0, Prepared = 1, Unprepared = 2 };

void setMode(Road& r, int mode)
{
    r.app->setBackgroundWork(mode != OneThread);
    settle();
}

const char* modeName(int mode)
{
    return mode == OneThread ? "one thread" : mode == Prepared ? "prepared" : "unprepared";
}

// The user looking at what was drawn: the event loop runs for a while (the
// window starts its background work then), and that work ends.
void lookAtIt(Road& r)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3 * MyApp::kNeighbourGridsDelayMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (r.app->m_sectionGrids)
        r.app->m_sectionGrids->waitIdle();
}

void BM_OpenProject(benchmark::State& state)
{
    Road& r = road();
    setMode(r, int(state.range(0)));
    for (auto _ : state) {
        lookAtIt(r);  // the previous open's neighbours
        state.SetIterationTime(r.open());
    }
    report(state, r);
    state.counters["soundings"] = double(r.app->Proj->utmX.size());
    state.SetLabel(modeName(int(state.range(0))));
}
BENCHMARK(BM_OpenProject)->Arg(OneThread)->Arg(Prepared)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// For reference, the part of the open that reads the 40 line files (JSON
// and the conversion to UTM), one after the other.
void BM_ReadLineFiles(benchmark::State& state)
{
    Road& r = road();
    const QStringList files = QDir(r.project + QStringLiteral("/Models")).entryList({QStringLiteral("*.json")});
    for (auto _ : state) {
        for (const QString& f : files) {
            LineModelsClass line;
            benchmark::DoNotOptimize(line.ReadLineModJson(r.project + QStringLiteral("/Models/") + f));
        }
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_ReadLineFiles)->Unit(benchmark::kMillisecond);

// One arrow step, timed with the event loop's work after it.  Before each
// step (not timed) the user looks at the section for a moment, and the
// workers finish what that gave them; in the unprepared mode the kept grids
// are dropped then.
void arrowSteps(benchmark::State& state, void (MyApp::*arrow)())
{
    Road& r = road();
    const int mode = int(state.range(0));
    setMode(r, mode);
    r.app->RC.Interp_sec1 = true;
    r.app->RC.Interp_sec2 = true;
    for (auto _ : state) {
        lookAtIt(r);
        if (mode == Unprepared && r.app->m_sectionGrids)
            r.app->m_sectionGrids->clear();
        QElapsedTimer t;
        t.start();
        (r.app.get()->*arrow)();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed()) * 1e-9);
    }
    report(state, r);
    if (r.app->m_sectionGrids) {
        const auto s = r.app->m_sectionGrids->stats();
        state.counters["kept grids"] = double(s.ready);
        state.counters["cache MB"] = double(s.bytes) / (1024.0 * 1024.0);
    }
    state.SetLabel(modeName(mode));
}

// The upper right arrow: the line change draws the interpolated section
// and the two lines' markers on the map.
void BM_Sec1Next(benchmark::State& state) { arrowSteps(state, &MyApp::Sec1Next); }
// The other three arrows draw their section once more after the line change.
void BM_Sec1Prev(benchmark::State& state) { arrowSteps(state, &MyApp::Sec1Prev); }
void BM_Sec2Next(benchmark::State& state) { arrowSteps(state, &MyApp::Sec2Next); }
void BM_Sec2Prev(benchmark::State& state) { arrowSteps(state, &MyApp::Sec2Prev); }
BENCHMARK(BM_Sec1Next)->Arg(OneThread)->Arg(Prepared)->Arg(Unprepared)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sec1Prev)->Arg(OneThread)->Arg(Prepared)->Arg(Unprepared)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sec2Next)->Arg(OneThread)->Arg(Prepared)->Arg(Unprepared)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sec2Prev)->Arg(OneThread)->Arg(Prepared)->Arg(Unprepared)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

// A colour map chosen from the colour-scale menu: the scale and both
// sections drawn again.
void BM_SetColormap(benchmark::State& state)
{
    Road& r = road();
    settle();
    int id = 0;
    for (auto _ : state) {
        id = (id + 1) % int(r.app->RC.cmap_list.size());
        r.app->set_colormap(id);
        settle();
    }
    report(state, r);
}
BENCHMARK(BM_SetColormap)->Unit(benchmark::kMillisecond);

// The base-map step alone with its refused fetch, for reference: what the
// open's figure leaves out besides the box.
void BM_AddBaseMapRefused(benchmark::State& state)
{
    Road& r = road();
    settle();
    for (auto _ : state) {
        r.answerer->reset();
        QElapsedTimer t;
        t.start();
        r.app->addBaseMap();
        settle();
        state.SetIterationTime(double(t.nsecsElapsed() - r.answerer->modalNs()) * 1e-9);
    }
    report(state, r);
}
BENCHMARK(BM_AddBaseMapRefused)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says so for every window it shows.
void quietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (msg.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

int main(int argc, char** argv)
{
    lumora::returnLargeBlocksWhenFreed();  // as the program does at start
    g_previousHandler = qInstallMessageHandler(quietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_road.reset();
    return 0;
}
