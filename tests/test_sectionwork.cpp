// The window's work off the event loop: line files read side by side, the
// grids of interpolated sections made on workers and prepared ahead for the
// lines the arrows show next.  Everything the user sees (messages, their
// order, the pictures) is compared with a window that does all of it on one
// thread.

#include "Lumora_Main.h"

#include "ModalDriver.h"
#include "MplWidget.h"
#include "ProjectGenerator.h"
#include "SectionGrids.h"
#include "WindowTestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>

using lumora::testing::ModalDriver;
using lumora::testing::click;

namespace {

// Lets the window start its background work and waits for that work.
void lookAtIt(MyApp& w)
{
    QTest::qWait(3 * MyApp::kNeighbourGridsDelayMs);
    if (w.m_sectionGrids)
        w.m_sectionGrids->waitIdle();
}

// What a section shows: its picture and where it stands.
struct Shown {
    QImage image;
    mpl::Extent extent;
    std::pair<double, double> xlim, ylim;
    bool operator==(const Shown&) const = default;
};

Shown shown(MplWidget* p)
{
    Shown s;
    if (!p->axes->images().empty()) {
        s.image = p->axes->images().front()->image();
        s.extent = p->axes->images().front()->get_extent();
    }
    s.xlim = p->axes->get_xlim();
    s.ylim = p->axes->get_ylim();
    return s;
}

}  // namespace

class TestSectionWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void stepsShowWhatOneThreadShows();
    void preparedStepMakesNoGrid();
    void axisChangeDropsTheOtherAxisGrids();
    void warningsInSearchOrder();
    void reopenAndCloseWhileWorking();

private:
    std::unique_ptr<MyApp> window(bool background);
    void open(MyApp& w, const QString& folder);

    QTemporaryDir m_dir;
    QString m_project, m_other;
    std::unique_ptr<ModalDriver> m_driver;
};

void TestSectionWork::initTestCase()
{
    QVERIFY(m_dir.isValid());
    lumora::testing::GeneratedProject p;
    p.lines = 6;
    p.soundingsPerLine = 120;
    p.layers = 16;
    m_project = m_dir.filePath(QStringLiteral("Survey"));
    QVERIFY(lumora::testing::writeGeneratedProject(m_project, p));
    p.seed += 7;
    p.lines = 4;
    m_other = m_dir.filePath(QStringLiteral("Other"));
    QVERIFY(lumora::testing::writeGeneratedProject(m_other, p));
    m_driver = std::make_unique<ModalDriver>();
    m_driver->okAllMessages();
}

void TestSectionWork::cleanup()
{
    QVERIFY2(m_driver->unanswered().isEmpty(), qPrintable(m_driver->unanswered().join(", ")));
    m_driver->clearBoxes();
}

std::unique_ptr<MyApp> TestSectionWork::window(bool background)
{
    auto w = std::make_unique<MyApp>();
    w->setBackgroundWork(background);
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

void TestSectionWork::open(MyApp& w, const QString& folder)
{
    m_driver->chooseFolder(folder);
    click(w.OpenProj_pushButton);
}

// The same user actions in a window with background work and in one
// without: after each, both sections show the very same picture.
void TestSectionWork::stepsShowWhatOneThreadShows()
{
    auto a = window(true);
    auto b = window(false);
    open(*a, m_project);
    open(*b, m_project);
    QVERIFY(a->m_sectionGrids && !b->m_sectionGrids);
    const struct {
        const char* name;
        void (MyApp::*action)();
    } steps[] = {
        {"opened", nullptr},
        {"Sec1Next", &MyApp::Sec1Next},   {"Sec1Next", &MyApp::Sec1Next},
        {"Sec2Prev", &MyApp::Sec2Prev},   {"Sec2Prev", &MyApp::Sec2Prev},
        {"Sec2Prev", &MyApp::Sec2Prev},   {"Toggle_Depth_Elev", &MyApp::Toggle_Depth_Elev},
        {"Sec1Prev", &MyApp::Sec1Prev},   {"Sec2Next", &MyApp::Sec2Next},
        {"Sec1Next", &MyApp::Sec1Next},   {"Toggle_Depth_Elev", &MyApp::Toggle_Depth_Elev},
        {"Sec1Prev", &MyApp::Sec1Prev},
    };
    for (const auto& step : steps) {
        if (step.action) {
            (a.get()->*step.action)();
            (b.get()->*step.action)();
        }
        QCOMPARE(a->Line_comboBox1->currentIndex(), b->Line_comboBox1->currentIndex());
        QCOMPARE(a->Line_comboBox2->currentIndex(), b->Line_comboBox2->currentIndex());
        QVERIFY2(!a->PlotWidget1->axes->images().empty(), step.name);
        QVERIFY2(shown(a->PlotWidget1) == shown(b->PlotWidget1), step.name);
        QVERIFY2(shown(a->PlotWidget2) == shown(b->PlotWidget2), step.name);
        lookAtIt(*a);
    }
    QVERIFY(a->m_sectionGrids->stats().hits > 0);
}

void TestSectionWork::preparedStepMakesNoGrid()
{
    auto a = window(true);
    open(*a, m_project);
    lookAtIt(*a);
    const auto before = a->m_sectionGrids->stats();
    // the lines on screen and the next and previous line of both selectors
    const int n = int(a->Proj->Lines.size());
    std::set<int> lines;
    for (int c : {a->Line_comboBox1->currentIndex(), a->Line_comboBox2->currentIndex()})
        for (int d : {0, 1, -1})
            lines.insert(((c + d) % n + n) % n);
    QCOMPARE(before.ready, lines.size());
    QCOMPARE(before.entries, lines.size());
    for (auto arrow : {&MyApp::Sec1Next, &MyApp::Sec2Prev, &MyApp::Sec1Prev, &MyApp::Sec2Next}) {
        (a.get()->*arrow)();
        QCOMPARE(a->m_sectionGrids->stats().made, before.made);
        lookAtIt(*a);
    }
    QVERIFY(a->m_sectionGrids->stats().hits > before.hits);
    QVERIFY(a->m_sectionGrids->stats().bytes <= a->m_sectionGrids->budget());
}

void TestSectionWork::axisChangeDropsTheOtherAxisGrids()
{
    auto a = window(true);
    open(*a, m_project);
    lookAtIt(*a);
    const LineModelsClass& next = a->Proj->Lines[std::size_t(a->Line_comboBox1->currentIndex() + 1)];
    const bool before = a->RC.YaxesElev;
    a->Toggle_Depth_Elev();
    lookAtIt(*a);
    QCOMPARE(a->RC.YaxesElev, !before);
    const std::uint64_t made = a->m_sectionGrids->stats().made;
    // the neighbour on the new axis is there, the one on the old axis gone
    a->m_sectionGrids->get(lumora::interpGridInputs(next, 20.0, !before));
    QCOMPARE(a->m_sectionGrids->stats().made, made);
    a->m_sectionGrids->get(lumora::interpGridInputs(next, 20.0, before));
    QCOMPARE(a->m_sectionGrids->stats().made, made + 1);
}

// Files that fail are reported in the order the search found them, one
// message each, however the reading was spread.
void TestSectionWork::warningsInSearchOrder()
{
    QTemporaryDir dir;
    lumora::testing::GeneratedProject p;
    p.lines = 9;
    p.soundingsPerLine = 20;
    p.layers = 5;
    QVERIFY(lumora::testing::writeGeneratedProject(dir.path(), p));
    const QStringList files = QDir(dir.filePath(QStringLiteral("Models"))).entryList(QDir::Files);
    QCOMPARE(files.size(), 9);
    for (int i : {1, 4, 5, 8}) {
        QFile f(dir.filePath(QStringLiteral("Models/") + files[i]));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(i == 5 ? "{\"Models\": []}" : "{\"Models\": [{\"DOI\": 1}]}");
    }
    QStringList seen[2];
    std::size_t loaded[2] = {};
    for (bool background : {false, true}) {
        auto w = window(background);
        m_driver->clearBoxes();
        open(*w, dir.path());
        for (const QString& text : m_driver->boxTexts())
            if (text.startsWith(QStringLiteral("Erro reading Line-model file:")))
                seen[background] << text;
        loaded[background] = w->Proj->Lines.size();
    }
    QCOMPARE(seen[1].size(), 4);
    QCOMPARE(seen[1], seen[0]);
    QCOMPARE(loaded[1], std::size_t(5));
    QCOMPARE(loaded[1], loaded[0]);
}

// Opening another project or closing the window while the workers are busy
// leaves nothing of the old project on screen and touches nothing freed
// (the sanitizer build checks).
void TestSectionWork::reopenAndCloseWhileWorking()
{
    auto a = window(true);
    open(*a, m_project);
    a->prepareSectionGrids(true);  // work under way
    open(*a, m_other);
    auto b = window(false);
    open(*b, m_other);
    QVERIFY(shown(a->PlotWidget1) == shown(b->PlotWidget1));
    QVERIFY(shown(a->PlotWidget2) == shown(b->PlotWidget2));
    a->Sec1Next();
    a->prepareSectionGrids(true);
    a.reset();  // closed while working
    QVERIFY(!a);
}

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestSectionWork>(argc, argv);
}

#include "test_sectionwork.moc"
