// The colour scale beside the sections and its context menu: colour range,
// colour map and its reversal.
#include "Lumora_Main.h"

#include "ColorMapPreview.h"
#include "ColorScaleTicks.h"
#include "MplWidget.h"
#include "UserAction.h"

#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

lumora::ColorMap colorMapNamed(const QString& name)
{
    auto cmap = lumora::ColorMap::byName(name);
    if (!cmap)
        throw std::invalid_argument("unknown colour map: " + name.toStdString());
    return *cmap;
}

// One row of the "ColorMap" submenu: a release of any mouse button over it
// (its labels included) runs `onRelease`.
class ColorMapRow : public QWidget {
public:
    explicit ColorMapRow(std::function<void()> onRelease)
        : m_onRelease(std::move(onRelease))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onRelease)
            m_onRelease();
        event->accept();
    }

private:
    std::function<void()> m_onRelease;
};

// The name at position `id` of the offered colour maps.
QString listedName(const QStringList& names, int id)
{
    if (id < 0 || id >= names.size())
        throw std::out_of_range("no colour map at position " + std::to_string(id));
    return names.at(id);
}

}  // namespace

void MyApp::add_ColorScaleFig()
{
    figure = new mpl::Figure(3, 6, 100, this);
    ax = figure->add_subplot();
    figure->subplots_adjust(0.34, std::nullopt, 0.5, std::nullopt);
    update_ColorScale();
}

void MyApp::update_ColorScale()
{
    namespace cs = lumora::colorscale;

    mpl::ColorbarSpec bar;
    bar.cmap = RC.cmap_active;
    bar.vmin = RC.cmin;
    bar.vmax = RC.cmax;
    bar.logarithmic = true;
    bar.ticks = cs::validTicks(RC.cmin, RC.cmax);
    bar.ticklabels = cs::tickLabels(bar.ticks, RC.cmin, RC.cmax);
    bar.minorticks = cs::minorTicks(RC.cmin, RC.cmax);
    bar.label = QStringLiteral("Resistivity (\u03A9m)");
    bar.labelsize = 7;
    bar.ticklabelsize = 8;
    bar.labelOnLeft = true;
    ax->colorbar(bar);

    // The figure has one canvas widget; it is taken out of the frame with
    // whatever else the layout holds and put back, so that the frame always
    // holds exactly the one canvas that shows the figure.
    canvas = figure->canvas();
    QLayout* layout = ColorScale_frame->layout();
    if (!layout)
        layout = new QVBoxLayout(ColorScale_frame);
    for (int i = layout->count() - 1; i >= 0; --i) {
        if (QWidget* w = layout->itemAt(i)->widget())
            w->setParent(nullptr);
    }
    layout->addWidget(canvas);
    figure->draw_idle();
}

void MyApp::RC_menu_ColorScale(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    QList<QAction*> actions;

    auto* minMax = new QAction(QStringLiteral("Set Min/Max..."), this);
    connect(minMax, &QAction::triggered, this, [this] { lumora::runUserAction([this] { MinMax_cmap(); }); });
    menu->addAction(minMax);
    actions << minMax;

    menu->addSeparator();

    QMenu* sub = menu->addMenu(QStringLiteral("ColorMap"));
    QPointer<QMenu> outer(menu);
    QPointer<QMenu> inner(sub);
    for (int index = 0; index < RC.cmap_list.size(); ++index) {
        const QString cmap_name = RC.cmap_list.at(index);
        auto* row = new ColorMapRow([this, index, outer, inner] {
            lumora::runUserAction([this, index] { set_colormap(index); });
            // the whole menu closes, the submenu with it
            if (inner)
                inner->close();
            if (outer)
                outer->close();
        });
        auto* rowLayout = new QHBoxLayout;
        rowLayout->setContentsMargins(5, 3, 5, 3);
        const QPixmap preview = generate_colormap_icon(cmap_name, 120, 15);
        auto* previewLabel = new QLabel;
        previewLabel->setPixmap(preview);
        previewLabel->setFixedSize(preview.size());
        auto* nameLabel = new QLabel(cmap_name);
        rowLayout->addWidget(previewLabel);
        rowLayout->addWidget(nameLabel);
        row->setLayout(rowLayout);

        auto* rowAction = new QWidgetAction(this);
        rowAction->setDefaultWidget(row);
        sub->addAction(rowAction);
        actions << rowAction;
    }

    auto* flip = new QAction(QStringLiteral("Flip ColorMap"), this);
    connect(flip, &QAction::triggered, this, [this] { lumora::runUserAction([this] { FlipColorMap(); }); });
    menu->addAction(flip);
    actions << flip;

    menu->exec(ColorScale_frame->mapToGlobal(pos));

    // Nothing of the menu is used again.
    for (QAction* a : actions)
        a->deleteLater();
    menu->deleteLater();
}

QPixmap MyApp::generate_colormap_icon(const QString& cmap_name, int width, int height)
{
    const std::vector<std::uint8_t> row = lumora::colormapPreviewRow(colorMapNamed(cmap_name), width);
    // two identical rows of 3 * width bytes, one directly after the other
    std::vector<std::uint8_t> pixels(row);
    pixels.insert(pixels.end(), row.begin(), row.end());
    const QImage image =
        QImage(pixels.data(), width, 2, 3 * width, QImage::Format_RGB888).copy();  // copy: owns its bytes
    return QPixmap::fromImage(image).scaled(width, height);
}

void MyApp::FlipColorMap()
{
    RC.Flip_cmap = !RC.Flip_cmap;
    const QString name = listedName(RC.cmap_list, RC.cmap_active_id);
    RC.cmap_active = colorMapNamed(RC.Flip_cmap ? name + QStringLiteral("_r") : name);
    update_ColorScale();
    PlotSec1();
    PlotSec2();
}

void MyApp::set_colormap(int id)
{
    // A reversal stays in force: with Flip_cmap set the chosen map is
    // installed reversed, so the flag always tells whether the active map is
    // the reversed form of the map at cmap_active_id.
    const QString name = listedName(RC.cmap_list, id);
    RC.cmap_active = colorMapNamed(RC.Flip_cmap ? name + QStringLiteral("_r") : name);
    RC.cmap_active_id = id;
    update_ColorScale();
    PlotSec1();
    PlotSec2();
}

void MyApp::MinMax_cmap()
{
    bool ok = false;
    const double minimum = QInputDialog::getDouble(this, QStringLiteral("Color Scale Minimum"),
                                                   QStringLiteral("Minimum:"), RC.cmin, 0.1, 5000, 1, &ok,
                                                   Qt::WindowFlags(), 10);
    if (!ok)
        return;
    const double maximum = QInputDialog::getDouble(this, QStringLiteral("Color Scale Maximum"),
                                                   QStringLiteral("Maximum:"), RC.cmax, 0.1, 5000, 1, &ok,
                                                   Qt::WindowFlags(), 10);
    if (!ok)
        return;
    const auto [cmin, cmax] = lumora::colorscale::enteredRange(minimum, maximum);
    RC.cmin = cmin;
    RC.cmax = cmax;
    update_ColorScale();
    PlotSec1();
    PlotSec2();
}
