// The two sections of the window at its start size, as a user sees them on
// the screen and as a saved picture shows them: the x-axis label whole inside
// the canvas, under the tick labels, where the standard layout puts it.

#include "Lumora_Main.h"

#include "ModalDriver.h"
#include "MplWidget.h"
#include "ProjectGenerator.h"
#include "SectionProbes.h"
#include "WindowTestMain.h"

#include <qcustomplot.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using lumora::testing::click;
using lumora::testing::ModalDriver;

namespace {

// Ink: a pixel at least half covered by dark text or lines on the white face.
bool ink(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}

struct Band {
    int top = -1, bottom = -1;    // rows, inclusive
    int left = -1, right = -1;    // columns with ink in those rows, inclusive
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

// The runs of rows from `firstRow` down that have ink between columns `x0`
// and `x1` (exclusive), each with the columns its ink spans.
std::vector<Band> inkBands(const QImage& img, int firstRow, int x0, int x1)
{
    std::vector<Band> bands;
    bool inside = false;
    for (int y = firstRow; y < img.height(); ++y) {
        bool any = false;
        for (int x = x0; x < x1 && !any; ++x)
            any = ink(img, x, y);
        if (any && !inside)
            bands.push_back({y, y, img.width(), -1});
        if (any)
            bands.back().bottom = y;
        inside = any;
    }
    for (Band& b : bands)
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (ink(img, x, y)) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                }
    return bands;
}

// `text` in `font`, whole, on a white picture of its own: its ink.
Band wholeText(const QString& text, const QFont& font)
{
    QImage img(600, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(20, 50), text);
    }
    const std::vector<Band> bands = inkBands(img, 0, 0, img.width());
    return bands.size() == 1 ? bands.front() : Band{};
}

}  // namespace

class TestSectionLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void xLabelWholeInsideTheCanvas_data();
    void xLabelWholeInsideTheCanvas();

private:
    QTemporaryDir m_project;
    QTemporaryDir m_pictures;
    std::unique_ptr<ModalDriver> m_driver;
    std::unique_ptr<MyApp> m_window;
};

// A small generated project, opened in the window at its start size as a
// user opens it.
void TestSectionLayout::initTestCase()
{
    lumora::testing::GeneratedProject p;
    p.lines = 2;
    p.soundingsPerLine = 40;
    p.layers = 6;
    QVERIFY(lumora::testing::writeGeneratedProject(m_project.path(), p));
    m_driver = std::make_unique<ModalDriver>();
    m_driver->okAllMessages();
    m_window = std::make_unique<MyApp>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), QSize(1656, 1044));
    m_driver->chooseFolder(QDir(m_project.path()).canonicalPath());
    click(m_window->OpenProj_pushButton);
    QTest::qWait(50);  // every redraw asked for has run
    for (MplWidget* plot : {m_window->PlotWidget1, m_window->PlotWidget2})
        QVERIFY(lumora::testing::drawnInterpolated(plot));
}

void TestSectionLayout::cleanupTestCase()
{
    m_window.reset();
    m_driver.reset();
}

void TestSectionLayout::xLabelWholeInsideTheCanvas_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("saved");
    QTest::newRow("section 1 on the screen") << 1 << false;
    QTest::newRow("section 1 saved") << 1 << true;
    QTest::newRow("section 2 on the screen") << 2 << false;
    QTest::newRow("section 2 saved") << 2 << true;
}

// Under the spine come the tick marks, the tick labels and then the label,
// each a run of rows with ink and white rows between.  The last run is the
// label: as tall and as wide as the text drawn whole, centred, ending a pixel
// or two above the canvas's bottom edge (the standard layout ends its box
// 0.7 px above the edge of a canvas 200 px tall), as far under the tick
// labels as there.  It used to stand 3 px lower, cut at the canvas's edge
// to the top 5 or 6 rows of its letters.
void TestSectionLayout::xLabelWholeInsideTheCanvas()
{
    QFETCH(int, section);
    QFETCH(bool, saved);
    MplWidget* plot = section == 1 ? m_window->PlotWidget1 : m_window->PlotWidget2;
    QCOMPARE(plot->axes->get_xlabel(), QStringLiteral("Profile Coordinate (m)"));
    const int height = plot->figCanvas->height();  // about 200 px at the start size
    QVERIFY2(height >= 190 && height <= 210, qPrintable(QString::number(height)));

    QImage picture;
    if (saved) {
        const QString file = m_pictures.filePath(QStringLiteral("section%1.png").arg(section));
        QVERIFY(plot->fig->savefig(file));
        picture = QImage(file);
    } else {
        const QImage window = m_window->grab().toImage();
        picture = window.copy(QRect(plot->figCanvas->mapTo(m_window.get(), QPoint(0, 0)), plot->figCanvas->size()));
    }
    QCOMPARE(picture.size(), plot->figCanvas->size());

    const QCPAxis* x = plot->axes->xaxis();
    const Band whole = wholeText(x->label(), x->labelFont());
    QVERIFY(whole.height() >= 9);  // 8 pt letters at 100 dpi, descenders included
    const QRect box = x->axisRect()->rect();
    const int centre = box.center().x();
    const std::vector<Band> bands = inkBands(picture, box.bottom() + 2, box.left(), box.right() + 1);
    QVERIFY2(bands.size() >= 2, "no tick labels and label under the axes");
    const Band& ticks = bands[bands.size() - 2];
    const Band& label = bands.back();
    const QString seen = QStringLiteral("tick labels in rows %1..%2, label in rows %3..%4 and columns %5..%6 "
                                        "of %7 x %8; whole: %9 x %10")
                             .arg(ticks.top).arg(ticks.bottom).arg(label.top).arg(label.bottom)
                             .arg(label.left).arg(label.right).arg(picture.width()).arg(picture.height())
                             .arg(whole.width()).arg(whole.height());
    QVERIFY2(label.height() == whole.height(), qPrintable(seen));
    QVERIFY2(qAbs(label.width() - whole.width()) <= 2, qPrintable(seen));
    QVERIFY2(qAbs(label.left + label.right - 2 * centre) <= 3, qPrintable(seen));  // centred under the axes
    QVERIFY2(label.bottom <= picture.height() - 2, qPrintable(seen));             // white under it
    QVERIFY2(label.bottom >= picture.height() - 4, qPrintable(seen));
    // Between the digits and the letters: the room under the tick labels'
    // baseline (about 2 px) and the label padding of 4 pt (5.6 px).
    const int gap = label.top - ticks.bottom - 1;
    QVERIFY2(gap >= 6 && gap <= 8, qPrintable(seen));
}

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestSectionLayout>(argc, argv);
}

#include "test_sectionlayout.moc"
