// Figures: axes, margins, layout, redraws and export.
#include "mpl_canvas.h"
#include "mpl_detail.h"
#include "mpl_style.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace mpl {

// --------------------------------------------------------------- Figure

Figure::Figure(double width, double height, double dpi, QObject* parent)
    : QObject(parent), m_widthIn(width), m_heightIn(height), m_dpi(dpi)
{
    // Face colour, darkness and margins are copied from the style now; this figure does not look
    // them up again when the current style changes.
    const Style& st = currentStyle();
    m_face = st.figureFace;
    m_dark = st.isDark();
    m_params = {st.subplotLeft, st.subplotBottom, st.subplotRight, st.subplotTop};
    // Inches times dpi, rounded: 5 x 3 at 100 dpi gives a canvas of 500 x 300 pixels.
    m_canvas = new FigureCanvas(this, QSize(int(std::lround(width * dpi)), int(std::lround(height * dpi))));
    // A canvas destroyed first takes every drawn item with it: from then on
    // the figure and its axes have nothing to take off.
    connect(m_canvas, &FigureCanvas::destroying, this, [this] { m_canvas = nullptr; });
    // Removes the axis rectangle that QCustomPlot creates by default, leaving cell (0, 0) free for
    // add_subplot.
    m_canvas->plotLayout()->clear();
    m_canvas->setBackground(QBrush(m_face));
    m_canvas->setAutoAddPlottableToLegend(false);
    m_canvas->setNoAntialiasingOnDrag(false);
    QPalette pal = m_canvas->palette();
    pal.setColor(QPalette::Window, m_face);
    m_canvas->setPalette(pal);
}

Figure::~Figure()
{
    // Twins first, while the axes rectangle they share still stands; then
    // the main axes.  Both kinds are sorted out before anything is deleted.
    std::vector<Axes*> twins, mains;
    for (Axes* a : m_axes)
        (a->m_parentAxes ? twins : mains).push_back(a);
    // Emptied before the deletions, so the figure never lists an axes that is already gone.
    m_axes.clear();
    for (Axes* a : twins)
        delete a;
    for (Axes* a : mains)
        delete a;
    // A canvas with a parent belongs to that widget. The pointer is null if the canvas went first.
    if (m_canvas && !m_canvas->parent())
        delete m_canvas.data();
}

FigureCanvas* Figure::canvas() const
{
    return m_canvas.data();
}

Axes* Figure::add_subplot()
{
    // Twins share the main axes' cell and are skipped; only an axes without a parent counts as the
    // subplot.
    for (Axes* a : m_axes)
        if (!a->m_parentAxes)
            return a;
    auto* rect = new detail::AxisRect(m_canvas, this);
    m_canvas->plotLayout()->addElement(0, 0, rect);
    auto* ax = new Axes(this, rect, rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft), nullptr);
    m_axes.push_back(ax);
    return ax;
}

Axes* Figure::makeTwin(Axes* parent)
{
    QCPAxis* y = parent->m_rect->addAxis(QCPAxis::atRight, new detail::Axis(parent->m_rect, QCPAxis::atRight));
    if (QCPAxis* spine = parent->m_rect->axis(QCPAxis::atRight, 0); spine && spine != y)
        spine->setVisible(false);
    auto* ax = new Axes(this, parent->m_rect, parent->m_x, y, parent);
    parent->m_twins.push_back(ax);
    ax->m_wantX = parent->m_wantX;
    m_axes.push_back(ax);
    return ax;
}

// Does nothing for a main axes or one not in this figure. The list is searched before ax is
// dereferenced, so a pointer that is not listed is never followed.
void Figure::delaxes(Axes* ax)
{
    const auto it = std::find(m_axes.begin(), m_axes.end(), ax);
    if (it == m_axes.end() || !ax->m_parentAxes)
        return;
    m_axes.erase(it);
    auto& tw = ax->m_parentAxes->m_twins;
    tw.erase(std::remove(tw.begin(), tw.end(), QPointer<Axes>(ax)), tw.end());
    // Sent after both lists have dropped the axes but before it is deleted, so receivers can still
    // use the pointer.
    emit axesRemoved(ax);
    delete ax;
}

// Stores the values as given, without checking their order, and does not redraw; the caller
// follows with draw().
void Figure::subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                             std::optional<double> top)
{
    if (left)
        m_params.left = *left;
    if (bottom)
        m_params.bottom = *bottom;
    if (right)
        m_params.right = *right;
    if (top)
        m_params.top = *top;
    m_tight = false;
}

// Only sets the flag. The manual margins stay in m_params, and subplots_adjust brings them back
// into force.
void Figure::tight_layout()
{
    m_tight = true;
}

void Figure::draw()
{
    if (m_canvas)
        m_canvas->draw();
}

void Figure::draw_idle()
{
    if (m_canvas)
        m_canvas->draw_idle();
}

QSizeF Figure::get_size_inches() const
{
    // A widget neither shown nor resized reports a default size from Qt, so the size given to the
    // constructor is used until then.
    if (m_canvas && (m_canvas->isVisible() || m_canvas->testAttribute(Qt::WA_Resized)))
        return QSizeF(m_canvas->width() / m_dpi, m_canvas->height() / m_dpi);
    return {m_widthIn, m_heightIn};
}

QSize Figure::exportSize() const
{
    const QSizeF s = get_size_inches();
    // Rounds because dividing by the dpi and multiplying again can land just below a whole pixel
    // count, which a plain cast would cut by one.
    return {int(std::lround(s.width() * m_dpi)), int(std::lround(s.height() * m_dpi))};
}

bool Figure::savefig(const QString& path)
{
    if (!m_canvas)
        return false;
    const QSize s = exportSize();
    const QString ext = QFileInfo(path).suffix().toLower();
    bool ok = false;
    if (ext == QLatin1String("png"))
        ok = m_canvas->savePng(path, s.width(), s.height(), 1.0, -1, int(m_dpi), QCP::ruDotsPerInch);
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        ok = m_canvas->saveJpg(path, s.width(), s.height(), 1.0, 95, int(m_dpi), QCP::ruDotsPerInch);
    else if (ext == QLatin1String("bmp"))
        ok = m_canvas->saveBmp(path, s.width(), s.height(), 1.0, int(m_dpi), QCP::ruDotsPerInch);
    else if (ext == QLatin1String("pdf"))
        ok = m_canvas->savePdf(path, s.width(), s.height(), QCP::epAllowCosmetic, QStringLiteral("Lumora Viewer"));
    // The export draws the plot at the export size; this queues a redraw for the screen.
    m_canvas->draw_idle();
    return ok;
}

QImage Figure::renderImage(QSize size)
{
    if (!m_canvas)
        return {};
    // The default QSize is -1 x -1 and so not valid; a size with a zero side is also replaced.
    if (!size.isValid() || size.isEmpty())
        size = exportSize();
    const QImage img = m_canvas->toPixmap(size.width(), size.height(), 1.0).toImage();
    m_canvas->draw_idle();
    return img;
}

}  // namespace mpl
