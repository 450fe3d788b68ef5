// The two sections of the window at its start size, as a user sees them on
// the screen and as a saved picture shows them: the x-axis label whole inside
// the canvas, under the tick labels, where the standard layout puts it; the
// data-misfit axis's label right of its tick labels, reading upward.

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

#include <algorithm>
#include <memory>
#include <vector>

using lumora::testing::click;
using lumora::testing::ModalDriver;
using lumora::testing::rightClick;

namespace {

// Ink: a pixel at least half covered by black or pure-coloured (the misfit
// axis's red) text or lines on the white face.
bool ink(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return std::min({qRed(c), qGreen(c), qBlue(c)}) < 128;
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

// The picture turned about its main diagonal: its columns become rows, so
// that inkBands finds runs of columns.
QImage transposed(const QImage& img)
{
    QImage out(img.height(), img.width(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.setPixel(y, x, img.pixel(x, y));
    return out;
}

// The ink of `area` of `img`, as a picture of black and white pixels.
QImage inkMask(const QImage& img, const QRect& area)
{
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            out.setPixel(x, y, ink(img, area.left() + x, area.top() + y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return out;
}

// `text` in `font` on a white picture of its own, turned by `degrees` (-90:
// reading upward, +90: downward), as the mask of its ink.
QImage turnedText(const QString& text, const QFont& font, int degrees)
{
    QImage img(80, 600, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.translate(40, degrees < 0 ? 560 : 40);
        p.rotate(degrees);
        p.drawText(QPointF(0, 0), text);
    }
    const std::vector<Band> columns = inkBands(transposed(img), 0, 0, img.height());
    if (columns.size() != 1)
        return {};
    const Band& b = columns.front();
    return inkMask(img, QRect(QPoint(b.top, b.left), QPoint(b.bottom, b.right)));
}

// The pixels in which two masks differ; where one is larger, its pixels
// outside the other count as differing.
int differing(const QImage& a, const QImage& b)
{
    int n = 0;
    const int w = std::max(a.width(), b.width()), h = std::max(a.height(), b.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inA = a.valid(x, y), inB = b.valid(x, y);
            n += !inA || !inB || a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    return n;
}

}  // namespace

class TestSectionLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void xLabelWholeInsideTheCanvas_data();
    void xLabelWholeInsideTheCanvas();
    void misfitLabelReadsUpward_data();
    void misfitLabelReadsUpward();

private:
    QImage picture(MplWidget* plot, bool saved, const QString& name);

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

    const QImage picture = this->picture(plot, saved, QStringLiteral("section%1.png").arg(section));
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

// The plot's canvas as the window shows it, or as a picture saved as `name`.
QImage TestSectionLayout::picture(MplWidget* plot, bool saved, const QString& name)
{
    if (saved) {
        const QString file = m_pictures.filePath(name);
        return plot->fig->savefig(file) ? QImage(file) : QImage();
    }
    const QImage window = m_window->grab().toImage();
    return window.copy(QRect(plot->figCanvas->mapTo(m_window.get(), QPoint(0, 0)), plot->figCanvas->size()));
}

void TestSectionLayout::misfitLabelReadsUpward_data()
{
    xLabelWholeInsideTheCanvas_data();
}

// With the misfit curve turned on from the section's menu, right of the
// axes come the misfit axis's tick marks, its tick labels and its label,
// each a run of columns with ink and white columns between.  The last run is
// the label: the text turned to read upward, as the left label reads (its
// "D" at the bottom), not downward as it used to; the label padding of 4 pt
// (5.6 px) right of the tick labels' ink, centred beside the axes, whole
// inside the canvas.
void TestSectionLayout::misfitLabelReadsUpward()
{
    QFETCH(int, section);
    QFETCH(bool, saved);
    MplWidget* plot = section == 1 ? m_window->PlotWidget1 : m_window->PlotWidget2;
    if (!m_window->RC.DatFit_Line) {
        m_driver->pickMenuEntry({QStringLiteral("Data Misfit On/Off - Toggle")});
        rightClick(plot);
        QTest::qWait(50);  // the redraw asked for has run
    }
    QVERIFY(m_window->RC.DatFit_Line);
    QVERIFY(lumora::testing::hasMisfitAxes(plot));
    const QCPAxis* y2 = plot->axY2->yaxis();
    QCOMPARE(y2->label(), QStringLiteral("Data Misfit (normalized)"));

    const QImage picture = this->picture(plot, saved, QStringLiteral("misfit%1.png").arg(section));
    QCOMPARE(picture.size(), plot->figCanvas->size());
    const QRect box = plot->axes->axisRect()->rect();
    // Columns right of the axes' right edge, with ink beside the axes.
    const std::vector<Band> columns = inkBands(transposed(picture), box.right() + 2, box.top(), box.bottom() + 1);
    QVERIFY2(columns.size() >= 3, "no ticks, tick labels and label right of the axes");
    const Band& digits = columns[columns.size() - 2];  // the tick labels' last digits
    const Band& label = columns.back();
    const QRect area(QPoint(label.top, label.left), QPoint(label.bottom, label.right));
    const QImage seenInk = inkMask(picture, area);
    const QImage upward = turnedText(y2->label(), y2->labelFont(), -90);
    const QImage downward = turnedText(y2->label(), y2->labelFont(), 90);
    QVERIFY(!upward.isNull() && !downward.isNull());
    const int offUp = differing(seenInk, upward), offDown = differing(seenInk, downward);
    const QString seen = QStringLiteral("tick labels end in columns %1..%2, label in columns %3..%4 and rows %5..%6 "
                                        "of %7 x %8, axes rows %9..%10; upward %11 x %12, %13 pixels off it, "
                                        "%14 off the text read downward")
                             .arg(digits.top).arg(digits.bottom).arg(label.top).arg(label.bottom)
                             .arg(label.left).arg(label.right).arg(picture.width()).arg(picture.height())
                             .arg(box.top()).arg(box.bottom()).arg(upward.width()).arg(upward.height())
                             .arg(offUp).arg(offDown);
    QVERIFY2(offUp * 4 < offDown, qPrintable(seen));
    QVERIFY2(seenInk.size() == upward.size(), qPrintable(seen));
    QVERIFY2(offUp * 20 <= upward.width() * upward.height(), qPrintable(seen));  // at most 5 % off
    // Centred beside the axes, within the 2 px by which the font's measure of
    // the text's ink (whole pixels, a little wider) and the pen's whole-pixel
    // position may shift it.
    QVERIFY2(qAbs(label.left + label.right - box.top() - box.bottom()) <= 4, qPrintable(seen));
    QVERIFY2(label.bottom <= picture.width() - 2, qPrintable(seen));                             // white after it
    // The label padding, give or take the pixel that the digits' ink covers
    // less than half (it was 8 px).
    const int gap = label.top - digits.bottom - 1;
    QVERIFY2(gap >= 5 && gap <= 7, qPrintable(seen));
}

int main(int argc, char** argv)
{
    return lumora::testing::runWindowTest<TestSectionLayout>(argc, argv);
}

#include "test_sectionlayout.moc"
