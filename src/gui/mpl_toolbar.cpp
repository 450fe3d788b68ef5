#include "mpl_toolbar.h"

#include "mpl_canvas.h"
#include "mpl_dialogs.h"
#include "mpl_figure.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace mpl {
namespace {

// Small line icons for the buttons the Qt style has none for (the style's
// "home" is a folder, which says nothing about a view).
QIcon drawnIcon(const QString& kind, const QColor& fg)
{
    // Coordinates below are on this 24 by 24 grid with y pointing down. A kind that matches no
    // branch gives a blank icon.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fg, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind == QLatin1String("home")) {
        p.drawPolyline(QPolygonF{{3, 12}, {12, 4}, {21, 12}});
        p.drawPolyline(QPolygonF{{6, 10}, {6, 20}, {18, 20}, {18, 10}});
        p.drawRect(QRectF(10, 14, 4, 6));
    } else if (kind == QLatin1String("pan")) {
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        // One arrowhead per row, as three points with the tip in the middle: up, down, left and
        // right.
        const QPointF tips[4][3] = {{{9, 6}, {12, 3}, {15, 6}}, {{9, 18}, {12, 21}, {15, 18}},
                                    {{6, 9}, {3, 12}, {6, 15}}, {{18, 9}, {21, 12}, {18, 15}}};
        for (const auto& t : tips)
            p.drawPolyline(t, 3);
    } else if (kind == QLatin1String("zoom")) {
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(fg, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    } else if (kind == QLatin1String("subplots")) {
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        p.setBrush(fg);
        p.drawRect(QRectF(7.5, 7.5, 9, 9));
    } else if (kind == QLatin1String("customize")) {
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        p.drawLine(QPointF(4, 20), QPointF(4, 3));
        p.drawPolyline(QPolygonF{{5, 17}, {9, 11}, {13, 14}, {20, 5}});
    }
    p.end();
    return QIcon(pm);
}

// The new limits `lim` of one axis for a zoom rectangle from pixel `p0` to
// pixel `p1` along it.  The rectangle is first clipped to the current
// limits, so a zoom never reaches beyond them.  Zooming in shows what the
// rectangle covers; zooming out shrinks the current view into the
// rectangle's pixels (in the axis's own scale: decades on a log axis).  A
// reversed axis stays reversed.  Nothing when no width is left after
// clipping (pressed on the edge, released beyond it).
std::optional<std::pair<double, double>> zoomedLimits(const QCPAxis* axis, std::pair<double, double> lim,
                                                      double p0, double p1, bool out)
{
    const double low = std::min(lim.first, lim.second), high = std::max(lim.first, lim.second);
    double a = std::clamp(axis->pixelToCoord(p0), low, high);
    double b = std::clamp(axis->pixelToCoord(p1), low, high);
    if (a > b)
        std::swap(a, b);
    if (!(a < b))
        return std::nullopt;
    if (out) {
        const bool log = axis->scaleType() == QCPAxis::stLogarithmic;
        const auto scaled = [log](double v) { return log ? std::log10(v) : v; };
        const auto unscaled = [log](double t) { return log ? std::pow(10.0, t) : t; };
        const double l0 = scaled(low), h0 = scaled(high), l = scaled(a), h = scaled(b);
        // The current span is `factor` times the rectangle's: the strips
        // between the rectangle and the axes' edges grow by as much.
        const double factor = (h0 - l0) / (h - l);
        a = unscaled(l0 - factor * (l - l0));
        b = unscaled(h0 + factor * (h0 - h));
    }
    return lim.first <= lim.second ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace

NavigationToolbar::NavigationToolbar(FigureCanvas* canvas, QWidget* parent, bool coordinates)
    : QToolBar(parent), m_canvas(canvas)
{
    setIconSize(QSize(24, 24));
    const QColor fg = palette().color(QPalette::ButtonText);
    QStyle* st = style();
    auto add = [&](const QString& name, const QIcon& icon, const QString& text, const QString& tip, auto slot,
                   bool checkable = false) {
        QAction* a = addAction(icon, text);
        a->setToolTip(tip);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        m_actions[name] = a;
    };
    add(QStringLiteral("home"), drawnIcon(QStringLiteral("home"), fg), tr("Home"), tr("Reset original view"),
        [this] { home(); });
    add(QStringLiteral("back"), st->standardIcon(QStyle::SP_ArrowBack), tr("Back"), tr("Back to previous view"),
        [this] { back(); });
    add(QStringLiteral("forward"), st->standardIcon(QStyle::SP_ArrowForward), tr("Forward"),
        tr("Forward to next view"), [this] { forward(); });
    addSeparator();
    add(QStringLiteral("pan"), drawnIcon(QStringLiteral("pan"), fg), tr("Pan"),
        tr("Left button pans, Right button zooms"), [this] { pan(); }, true);
    add(QStringLiteral("zoom"), drawnIcon(QStringLiteral("zoom"), fg), tr("Zoom"), tr("Zoom to rectangle"),
        [this] { zoom(); }, true);
    add(QStringLiteral("subplots"), drawnIcon(QStringLiteral("subplots"), fg), tr("Subplots"),
        tr("Configure subplots"), [this] { configure_subplots(); });
    add(QStringLiteral("customize"), drawnIcon(QStringLiteral("customize"), fg), tr("Customize"),
        tr("Edit axis, curve and image parameters"), [this] { edit_parameters(); });
    addSeparator();
    add(QStringLiteral("save"), st->standardIcon(QStyle::SP_DialogSaveButton), tr("Save"), tr("Save the figure"),
        [this] { save_figure(); });
    if (coordinates) {
        auto* spacer = new QWidget(this);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        addWidget(spacer);
        m_coords = new QLabel(this);
        m_coords->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_coords->setMinimumWidth(160);
        addWidget(m_coords);
    }
    if (m_canvas) {
        // The toolbar stops watching a canvas that goes first; after that
        // every action finds no canvas and does nothing.
        connect(m_canvas, &FigureCanvas::destroying, this, [this] {
            m_canvas->removeEventFilter(this);
            m_canvas = nullptr;
        });
        m_canvas->installEventFilter(this);
        m_canvas->setMouseTracking(true);
        // The zoom rectangle is taken from the exact points the mouse was
        // pressed and released at, not from the QRect the selection rect
        // reports: QRect counts whole pixels, so normalising a rectangle
        // dragged to the left or upwards moves both swapped edges in by one
        // pixel, and its width() is one more than the distance dragged.
        connect(m_canvas->selectionRect(), &QCPSelectionRect::started, this, [this](QMouseEvent* press) {
            if (m_mode != Mode::Zoom)
                return;
            // Only the left (in) and the right (out) button start a zoom,
            // and only inside an axes: any other press draws no rectangle.
            if (!startsZoom(press)) {
                m_canvas->selectionRect()->cancel();
                return;
            }
            m_zoomFrom = press->position();
            m_zoomOut = press->button() == Qt::RightButton;
        });
        connect(m_canvas->selectionRect(), &QCPSelectionRect::accepted, this,
                [this](const QRect&, QMouseEvent* release) {
                    if (m_mode == Mode::Zoom && m_canvas && release)
                        zoomToRect(release->position());
                });
    }
    updateButtons();
}

NavigationToolbar::~NavigationToolbar() = default;

// Gives null for a name that was never registered.
QAction* NavigationToolbar::namedAction(const QString& name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

// Takes a snapshot of the limits, keyed by the axes pointer; without a canvas it is empty.
NavigationToolbar::View NavigationToolbar::currentView() const
{
    View v;
    if (m_canvas)
        for (Axes* ax : m_canvas->figure()->axes())
            v[ax] = {ax->get_xlim(), ax->get_ylim()};
    return v;
}

void NavigationToolbar::applyView(const View& v)
{
    if (!m_canvas)
        return;
    // Walks the figure's present axes and looks them up in the view, never the other way round.
    // Pointers of axes removed since then are thus only compared, not followed, and axes added
    // later keep their limits.
    for (Axes* ax : m_canvas->figure()->axes()) {
        const auto it = v.find(ax);
        if (it != v.end())
            ax->setViewLimits(it->second.x, it->second.y);
    }
    m_canvas->draw();
}

// Adds the present view after the current position and drops whatever lay ahead, as a browser
// does. With four views and m_pos at 1, two are kept, the new one becomes the third and m_pos is
// 2.
void NavigationToolbar::push_current()
{
    if (m_pos + 1 < int(m_history.size()))
        m_history.resize(std::size_t(m_pos + 1));
    m_history.push_back(currentView());
    m_pos = int(m_history.size()) - 1;
    updateButtons();
}

// Forgets all views, so the next press in pan or zoom mode records a new home. The name hides
// QWidget::update(), and calling it here requests no repaint.
void NavigationToolbar::update()
{
    m_history.clear();
    m_pos = -1;
    updateButtons();
}

void NavigationToolbar::home()
{
    if (m_history.empty())
        return;
    // Only the position moves; the later views stay in the history and can still be reached with
    // forward.
    m_pos = 0;
    applyView(m_history.front());
    updateButtons();
}

void NavigationToolbar::back()
{
    // Covers both the first view (0) and an empty history (-1).
    if (m_pos <= 0)
        return;
    --m_pos;
    applyView(m_history[std::size_t(m_pos)]);
    updateButtons();
}

void NavigationToolbar::forward()
{
    // With an empty history m_pos is -1, so the comparison is 0 >= 0 and nothing is indexed.
    if (m_pos + 1 >= int(m_history.size()))
        return;
    ++m_pos;
    applyView(m_history[std::size_t(m_pos)]);
    updateButtons();
}

void NavigationToolbar::updateButtons()
{
    if (auto* b = namedAction(QStringLiteral("back")))
        b->setEnabled(true);
    if (auto* f = namedAction(QStringLiteral("forward")))
        f->setEnabled(true);
}

// Brings the buttons, QCustomPlot's interactions and the cursor in line with one mode, which makes
// pan and zoom exclude each other.
void NavigationToolbar::setMode(Mode m)
{
    m_mode = m;
    // A click has already toggled its own button, so both are set again from the mode.
    // setChecked() doesn't emit triggered, so this can't loop back into pan() or zoom().
    namedAction(QStringLiteral("pan"))->setChecked(m == Mode::Pan);
    namedAction(QStringLiteral("zoom"))->setChecked(m == Mode::Zoom);
    if (!m_canvas)
        return;
    m_canvas->setInteraction(QCP::iRangeDrag, m == Mode::Pan);
    // In custom mode QCustomPlot draws the rectangle and reports it through accepted, but leaves
    // the zooming to the handler connected in the constructor.
    m_canvas->setSelectionRectMode(m == Mode::Zoom ? QCP::srmCustom : QCP::srmNone);
    QList<QCPAxis*> horizontal, vertical;
    QCPAxisRect* rect = nullptr;
    for (Axes* ax : m_canvas->figure()->axes()) {
        rect = ax->axisRect();
        // An x axis used by several axes objects is listed only once.
        if (!horizontal.contains(ax->xaxis()))
            horizontal << ax->xaxis();
        vertical << ax->yaxis();
    }
    if (rect) {
        rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
        rect->setRangeDragAxes(horizontal, vertical);
    }
    m_canvas->setCursor(m == Mode::None ? Qt::ArrowCursor : (m == Mode::Pan ? Qt::OpenHandCursor : Qt::CrossCursor));
}

// Choosing the active mode again switches it off; zoom() works the same way.
void NavigationToolbar::pan()
{
    setMode(m_mode == Mode::Pan ? Mode::None : Mode::Pan);
}

void NavigationToolbar::zoom()
{
    setMode(m_mode == Mode::Zoom ? Mode::None : Mode::Zoom);
}

// Runs before a gesture changes any limits. Only the first call after an empty history stores
// something, and that view becomes home.
void NavigationToolbar::beginInteraction()
{
    if (m_history.empty())
        push_current();
}

// Twins are passed over, so a point inside an area they share yields the axes that own it. The
// result is null outside every axes area.
Axes* NavigationToolbar::axesAt(const QPoint& p) const
{
    if (!m_canvas)
        return nullptr;
    for (Axes* ax : m_canvas->figure()->axes())
        if (!ax->isTwin() && ax->axisRect()->rect().contains(p))
            return ax;
    return nullptr;
}

bool NavigationToolbar::startsZoom(const QMouseEvent* press) const
{
    return (press->button() == Qt::LeftButton || press->button() == Qt::RightButton) && axesAt(press->pos());
}

void NavigationToolbar::zoomToRect(QPointF to)
{
    // Less than 5 pixels either way (before clipping) is a click: no zoom.
    if (std::abs(to.x() - m_zoomFrom.x()) < 5 || std::abs(to.y() - m_zoomFrom.y()) < 5)
        return;
    // Every axes the press was in (the main axes and its twins); all new
    // limits are worked out from the view at the press before any is set.
    // A twin shares the main axes' x, which it leaves alone.
    std::vector<std::tuple<Axes*, std::pair<double, double>, std::pair<double, double>>> views;
    for (Axes* ax : m_canvas->figure()->axes()) {
        if (!ax->axisRect()->rect().contains(m_zoomFrom.toPoint()))
            continue;
        const auto x = zoomedLimits(ax->xaxis(), ax->get_xlim(), m_zoomFrom.x(), to.x(), m_zoomOut);
        const auto y = zoomedLimits(ax->yaxis(), ax->get_ylim(), m_zoomFrom.y(), to.y(), m_zoomOut);
        if (!x || !y)
            return;
        views.emplace_back(ax, *x, *y);
    }
    if (views.empty())
        return;
    for (const auto& [ax, x, y] : views)
        ax->setViewLimits(x, y);
    m_canvas->draw();
    push_current();
}

void NavigationToolbar::showCoordinates(QMouseEvent* e)
{
    if (!m_coords)
        return;
    Axes* ax = axesAt(e->pos());
    if (!ax) {
        m_coords->clear();
        return;
    }
    const double x = ax->xaxis()->pixelToCoord(e->pos().x());
    const double y = ax->yaxis()->pixelToCoord(e->pos().y());
    m_coords->setText(QStringLiteral("x=%1 y=%2").arg(x, 0, 'g', 6).arg(y, 0, 'g', 6));
}

bool NavigationToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_canvas || watched != static_cast<QObject*>(m_canvas.data()))
        return QToolBar::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_mode == Mode::None || !axesAt(e->pos()) || (m_mode == Mode::Zoom && !startsZoom(e)))
            break;
        beginInteraction();
        if (m_mode == Mode::Pan && e->button() == Qt::RightButton) {
            m_rightDrag = true;
            m_pressPos = e->pos();
            m_pressViews.clear();
            for (Axes* ax : m_canvas->figure()->axes())
                m_pressViews.push_back({ax, {ax->get_xlim(), ax->get_ylim()}});
            m_pressAxes = axesAt(e->pos());
            return true;
        }
        m_panning = m_mode == Mode::Pan && e->button() == Qt::LeftButton;
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        showCoordinates(e);
        if (m_rightDrag) {
            // Right-drag zooms about the press point: right/up zooms in.
            const QRect r = m_pressAxes ? m_pressAxes->axisRect()->rect() : QRect(0, 0, 100, 100);
            const double fx = std::pow(10.0, -double(e->pos().x() - m_pressPos.x()) / std::max(1, r.width()));
            const double fy = std::pow(10.0, double(e->pos().y() - m_pressPos.y()) / std::max(1, r.height()));
            for (auto& [ax, v] : m_pressViews) {
                if (!ax)
                    continue;
                ax->setViewLimits(v.x, v.y);
                const double cx = ax->xaxis()->pixelToCoord(m_pressPos.x());
                const double cy = ax->yaxis()->pixelToCoord(m_pressPos.y());
                auto scale = [](std::pair<double, double> p, double c, double f) {
                    return std::pair{c + (p.first - c) * f, c + (p.second - c) * f};
                };
                ax->setViewLimits(ax->isTwin() ? v.x : scale(v.x, cx, fx), scale(v.y, cy, fy));
            }
            m_canvas->draw();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_rightDrag && e->button() == Qt::RightButton) {
            m_rightDrag = false;
            push_current();
            return true;
        }
        if (m_panning && e->button() == Qt::LeftButton) {
            m_panning = false;
            // Let the library finish its drag first.
            QMetaObject::invokeMethod(this, [this] { push_current(); }, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::ContextMenu:
        // The menu of the plot's holder opens (on X11 with the right press)
        // and takes the release: a drag that press began ends here, with
        // the view as it is.
        if (m_canvas->selectionRect()->isActive())
            m_canvas->selectionRect()->cancel();
        if (m_rightDrag) {
            m_rightDrag = false;
            // Moved before the menu came (its key pressed mid-drag): that
            // view is kept, as at a release.
            const bool moved = std::any_of(m_pressViews.begin(), m_pressViews.end(), [](const auto& pv) {
                return pv.first && (pv.first->get_xlim() != pv.second.x || pv.first->get_ylim() != pv.second.y);
            });
            if (moved)
                push_current();
        }
        break;
    case QEvent::Leave:
        if (m_coords)
            m_coords->clear();
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

void NavigationToolbar::configure_subplots()
{
    if (m_canvas)
        showSubplotsDialog(m_canvas->figure(), this);
}

void NavigationToolbar::edit_parameters()
{
    if (m_canvas)
        showCustomizeDialog(m_canvas->figure(), this);
}

void NavigationToolbar::save_figure()
{
    if (!m_canvas)
        return;
    QString selected;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Choose a filename to save to"), QStringLiteral("image.png"),
        tr("Portable Network Graphics (*.png);;JPEG (*.jpg *.jpeg);;Windows Bitmap (*.bmp);;"
           "Portable Document Format (*.pdf)"),
        &selected);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (!m_canvas->figure()->savefig(path))
        QMessageBox::critical(this, tr("Error saving file"), tr("The figure could not be written to\n%1").arg(path));
}

}  // namespace mpl
