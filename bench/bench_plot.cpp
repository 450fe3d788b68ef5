// Redraw times of the plotting layer: a bar section with an image, beside a
// bare QPainter fill of the same rectangles, and 60,000 map dots.
#include "MplWidget.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// sectionRects() divides this by its 20 layers, so keep it a multiple of 20: 35,000 / 20 gives the
// 1,750 soundings.
constexpr int kRects = 35000;

std::vector<mpl::RectPatch> sectionRects()
{
    // 1,750 soundings of 20 layers each, along 35 km, down to 300 m.
    const auto cmap = *lumora::ColorMap::byName("turbo");
    // A fixed seed gives both section benchmarks the same colours in the same order.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> res(1, 1000);
    std::vector<mpl::RectPatch> r;
    r.reserve(kRects);
    for (int s = 0; s < kRects / 20; ++s)
        for (int l = 0; l < 20; ++l) {
            const QColor c = lumora::colorForValue(cmap, {3, 300}, res(rng));
            // The last sounding spans x from 34,980 to 35,000 and its last layer y from 285 to
            // 300.
            r.push_back({s * 20.0, l * 15.0, 20.0, 15.0, c, c});
        }
    return r;
}

std::vector<double> imageValues(int rows, int cols)
{
    std::vector<double> v(std::size_t(rows) * std::size_t(cols));
    // The values run from 3 to 999 and then repeat. As 997 does not divide the 1,000 columns, each
    // row starts 3 steps further on than the one above, so neighbouring rows differ.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 3.0 + double(i % 997);
    return v;
}

void BM_SectionRedraw(benchmark::State& state)
{
    MplWidget w;
    w.figCanvas->resize(1600, 260);
    w.fig->subplots_adjust(0.04, 0.18, 0.97, 1.0);
    w.axes->add_rectangles(sectionRects());
    const auto jet = *lumora::ColorMap::byName("jet");
    w.axes->imshow(imageValues(500, 1000), 500, 1000, jet, {3, 300}, {0, 35000, -300, 0});
    w.axes->set_xlim(-2, 35002);
    w.axes->set_ylim(320, -5);
    // The first drawing happens here, outside the timing. The loop then replots an unchanged
    // figure, and each replot is done before the call returns.
    w.fig->draw();
    for (auto _ : state)
        w.figCanvas->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_SectionRedraw)->Unit(benchmark::kMillisecond);

void BM_BareQPainterRects(benchmark::State& state)
{
    // The same rectangles mapped to the same box and filled into an image.
    const auto rects = sectionRects();
    QImage img(1600, 260, QImage::Format_ARGB32_Premultiplied);
    // The axes box of BM_SectionRedraw in pixels: 0.04 and 0.97 of 1,600 give 64 and 1,552, and
    // 0.82 of 260 gives about 213.
    const double x0 = 64, w = 1552 - 64, y0 = 0, h = 213;
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::NoPen);
        for (const auto& r : rects) {
            // 35,004 is the x range from -2 to 35,002 and 325 the y range from -5 to 320. A bar 20
            // wide covers only about 0.85 pixel, hence the fractional edges.
            const double sx = x0 + (r.x + 2) / 35004 * w, ex = x0 + (r.x + r.width + 2) / 35004 * w;
            const double sy = y0 + (r.y + 5) / 325 * h, ey = y0 + (r.y + r.height + 5) / 325 * h;
            p.fillRect(QRectF(QPointF(sx, sy), QPointF(ex, ey)), r.face);
        }
        // Painting has to end before the image's bits are read.
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_BareQPainterRects)->Unit(benchmark::kMillisecond);

void BM_MapDotsRedraw(benchmark::State& state)
{
    MplWidget w;
    w.figCanvas->resize(1000, 800);
    w.fig->subplots_adjust(0, 0, 1, 1);
    w.axes->set_aspect("equal");
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ux(0, 50000), uy(0, 40000);
    std::vector<double> x(60000), y(60000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = ux(rng);
        y[i] = uy(rng);
    }
    w.axes->set_xlim(-1000, 51000);
    w.axes->set_ylim(-1000, 41000);
    // The empty line style leaves 60,000 separate markers with no line joining them.
    w.axes->plot(x, y, {.linestyle = "", .marker = "o", .markersize = 2, .color = "Black", .label = "ProjectPositions"});
    w.fig->draw();
    for (auto _ : state)
        w.figCanvas->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_MapDotsRedraw)->Unit(benchmark::kMillisecond);

void BM_MapScatterRedraw(benchmark::State& state)
{
    MplWidget w;
    w.figCanvas->resize(1000, 800);
    w.fig->subplots_adjust(0, 0, 1, 1);
    // Same seed and same order of draws as in BM_MapDotsRedraw, so the dots lie at the same
    // positions.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ux(0, 50000), uy(0, 40000);
    std::vector<double> x(60000), y(60000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = ux(rng);
        y[i] = uy(rng);
    }
    w.axes->set_xlim(-1000, 51000);
    w.axes->set_ylim(-1000, 41000);
    w.axes->scatter(x, y, {.s = 4, .color = "Black"});
    w.fig->draw();
    for (auto _ : state)
        w.figCanvas->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_MapScatterRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is built, so this comes first. A value set
    // by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
