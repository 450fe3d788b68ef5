// Axes: limits, scales, labels, ticks, aspect, the drawing calls and twins.
#include "mpl_canvas.h"
#include "mpl_detail.h"
#include "mpl_style.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mpl {
namespace {

// Artists are drawn by z-order, the twin axes' ones over the main axes'.
// Each (axes slot, z-order) gets a layer of its own between the grid and
// the axis lines; equal z-orders keep the order of adding.
QString layerName(int slot, double z)
{
    // Twelve significant digits go into the name, so z-orders that agree that far share one layer.
    // Slot 1 with z 2.5 gives "mpl:1:2.5", which parseLayer must be able to read back.
    return QStringLiteral("mpl:%1:%2").arg(slot).arg(z, 0, 'g', 12);
}

// Reads slot and z-order back out of a name built by layerName. For a layer with another name it
// returns false and leaves slot and z unset, so the caller must test the result before using them.
bool parseLayer(const QString& name, int& slot, double& z)
{
    if (!name.startsWith(QLatin1String("mpl:")))
        return false;
    const QStringList parts = name.split(QLatin1Char(':'));
    slot = parts.value(1).toInt();
    z = parts.value(2).toDouble();
    return true;
}

// Finds the layer by its exact name or creates it at its sorted place, so the managed layers stay
// ordered by slot first and z-order second. With 0:1, 0:3 and 1:0 present, a request for 0:2 goes
// in just below 0:3, while 1:5 finds nothing above it and goes just below the axis lines.
QCPLayer* layerFor(QCustomPlot* plot, int slot, double z)
{
    const QString name = layerName(slot, z);
    if (QCPLayer* l = plot->layer(name))
        return l;
    // Insert below the first managed layer that sorts after this one,
    // otherwise just below the axis lines.
    QCPLayer* before = plot->layer(QStringLiteral("axes"));
    for (int i = 0; i < plot->layerCount(); ++i) {
        int s;
        double lz;
        // The order of the tests matters: s and lz hold values only once parseLayer has returned
        // true.
        if (parseLayer(plot->layer(i)->name(), s, lz) && (s > slot || (s == slot && lz > z))) {
            before = plot->layer(i);
            break;
        }
    }
    plot->addLayer(name, before, QCustomPlot::limBelow);
    return plot->layer(name);
}

int pixels(double px)
{
    // Rounds to the nearest whole pixel, since the axis lengths and paddings are integers;
    // negative input becomes 0.
    return std::max(0, int(std::lround(px)));
}

// Fonts are given in points of the figure (pt * dpi / 72 pixels); Qt draws
// point sizes at 96 pixels per inch on the canvas and in raster exports.
constexpr double kQtDpi = 96.0;

QFont fontPx(const QFont& base, double px)
{
    QFont f = base;
    // At 96 pixels per inch, 16 px become 12 pt. The floor of 0.5 is there because Qt accepts only
    // point sizes above zero.
    f.setPointSizeF(std::max(0.5, px * 72.0 / kQtDpi));
    return f;
}

double fontPt(const QFont& f, double dpi)
{
    // Undoes fontPx together with the points-to-pixels step: at 144 dpi a 10 pt font is 20 px,
    // stored as 15 pt, and 15 * 96 / 144 gives 10 again.
    return f.pointSizeF() * kQtDpi / dpi;
}

// Makes a new ticker on every call, so axes set up through here do not share ticker state.
QSharedPointer<QCPAxisTicker> defaultTicker(bool log)
{
    if (log) {
        auto t = QSharedPointer<QCPAxisTickerLog>::create();
        return t;
    }
    return QSharedPointer<detail::AutoTicker>::create();
}

QPen pen(const QColor& c, double px)
{
    QPen p(c, px);
    // The default square cap would lengthen a line by half its width at both ends; a flat cap
    // keeps ticks and spines at their exact length.
    p.setCapStyle(Qt::FlatCap);
    return p;
}

}  // namespace

// ----------------------------------------------------------------- Axes

Axes::Axes(Figure* fig, detail::AxisRect* rect, QCPAxis* x, QCPAxis* y, Axes* parentAxes)
    : QObject(fig), m_figure(fig), m_rect(rect), m_x(x), m_y(y), m_parentAxes(parentAxes)
{
    const Style& st = currentStyle();
    if (!parentAxes) {
        rect->owner = this;
        rect->setBackground(QBrush(st.axesFace));
        for (QCPAxis* a : rect->axes()) {
            // The spines other than x and y are styled without ticks and labels, which leaves them
            // as the plain lines of the frame.
            styleAxis(a, a == x || a == y);
            a->grid()->setVisible(false);
            a->setVisible(true);
        }
        x->setRange(0, 1);
        y->setRange(0, 1);
    } else {
        styleAxis(y, true);
        y->grid()->setVisible(false);
        y->setRange(0, 1);
    }
    // m_wantY holds the limits asked for, which can differ from the shown range under equal
    // aspect. A range change from outside, such as a drag or zoom, counts as a new request;
    // changes made by this class run with m_adjusting set and are not taken for one.
    connect(y, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_adjusting)
            m_wantY = get_ylim();
    });
    // The x axis is shared, so the main axes alone follow its range; a twin does not connect a
    // second handler.
    if (!parentAxes)
        connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
            if (!m_adjusting)
                m_wantX = get_xlim();
        });
}

Axes::~Axes()
{
    // The loop runs over a copy, so it stays valid if deleting an artist takes it out of m_artists
    // through forget.
    for (Artist* a : std::vector<Artist*>(m_artists)) {
        a->m_axes = this;
        delete a;
    }
    m_artists.clear();
    if (m_parentAxes && m_figure->canvas()) {
        m_rect->removeAxis(m_y);
        // The count is taken after the twin's axis is gone. The plain right spine comes back when
        // it is the last axis on that side; while another twin's axis remains there, it stays
        // hidden.
        if (QCPAxis* spine = m_rect->axis(QCPAxis::atRight, 0))
            spine->setVisible(m_rect->axisCount(QCPAxis::atRight) == 1);
    }
}

// Sets the whole look of one axis from the current style, with widths and lengths converted from
// points at the figure's present resolution. It also installs a fresh linear ticker, so it must
// run before scales or fixed ticks are chosen.
void Axes::styleAxis(QCPAxis* a, bool withLabels)
{
    const Style& st = currentStyle();
    const bool vertical = a->orientation() == Qt::Vertical;
    const QColor tick = vertical ? st.ytick : st.xtick;
    const double ppt = pointsToPixels(1.0);
    a->setBasePen(pen(st.axesEdge, 0.8 * ppt));
    a->setTickPen(pen(tick, 0.8 * ppt));
    a->setSubTickPen(pen(tick, 0.6 * ppt));
    // The first length points into the plot and the second outwards, so ticks are drawn entirely
    // outside the frame.
    a->setTickLength(0, pixels(st.majorTickSize * ppt));
    a->setSubTickLength(0, pixels(st.minorTickSize * ppt));
    a->setSubTicks(false);
    a->setTickLabelColor(tick);
    a->setLabelColor(st.axesLabel);
    const QFont base = m_figure->canvas()->font();
    a->setTickLabelFont(fontPx(base, st.fontSize * ppt));
    a->setLabelFont(fontPx(base, st.fontSize * ppt));
    a->setTickLabelPadding(pixels(3.5 * ppt));
    a->setLabelPadding(pixels(4.0 * ppt));
    a->setTicks(withLabels);
    a->setTickLabels(withLabels);
    a->setTicker(defaultTicker(false));
    a->setNumberFormat(QStringLiteral("g"));
    a->setNumberPrecision(6);
}

double Axes::pointsToPixels(double pt) const
{
    return m_figure->pointsToPixels(pt);
}

QCPAxisRect* Axes::axisRect() const
{
    return m_rect;
}

// Deletes the artists and returns limits, scale, label, colour cycle and autoscaling to their
// starting state. On a twin the x axis and the title are left alone, as they belong to the parent.
void Axes::clear()
{
    for (Artist* a : std::vector<Artist*>(m_artists))
        delete a;
    m_artists.clear();
    m_cycleIndex = 0;
    QList<QCPAxis*> own{m_y};
    if (!m_parentAxes)
        own << m_x;
    for (QCPAxis* a : own) {
        a->setLabel(QString());
        a->setScaleType(QCPAxis::stLinear);
        // Fixed ticks and log ticks make no sense on the fresh linear 0 to 1 axis, so those
        // tickers are replaced; an automatic one can stay.
        if (qSharedPointerDynamicCast<detail::FixedTicker>(a->ticker()) ||
            qSharedPointerDynamicCast<QCPAxisTickerLog>(a->ticker()))
            a->setTicker(defaultTicker(false));
        // The handlers stay quiet during the reset, and the wanted limits are set explicitly after
        // the loop.
        m_adjusting = true;
        a->setRangeReversed(false);
        a->setRange(0, 1);
        m_adjusting = false;
    }
    m_wantY = {0, 1};
    m_yAuto = true;
    if (!m_parentAxes) {
        m_wantX = {0, 1};
        m_xAuto = true;
        // The title and the outline axes back to plain spines.
        if (QCPAxis* r = m_rect->axis(QCPAxis::atRight, 0)) {
            r->setTicks(false);
            r->setTickLabels(false);
            r->setSubTicks(false);
            r->setScaleType(QCPAxis::stLinear);
            r->setTicker(defaultTicker(false));
        }
    }
    set_title(QString());
}

// A QCPRange runs from the lower to the upper value, so the direction is kept apart in the
// reversed flag. Limits 10 and 2 become the range 2 to 10 with the flag set, and get_xlim puts
// them back together as (10, 2).
void Axes::setLimitsInternal(QCPAxis* axis, double a, double b)
{
    m_adjusting = true;
    axis->setRangeReversed(a > b);
    axis->setRange(std::min(a, b), std::max(a, b));
    m_adjusting = false;
}

// Limits must be finite numbers; a NaN or infinite one is refused.
static void requireFiniteLimits(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        throw std::invalid_argument("Axis limits cannot be NaN or Inf");
}

// Fixes the x limits and ends x autoscaling. The check comes first, so refused limits change
// nothing. A twin passes the call on to its parent, which owns the shared axis's limits.
void Axes::set_xlim(double left, double right)
{
    requireFiniteLimits(left, right);
    if (m_parentAxes)
        return m_parentAxes->set_xlim(left, right);
    m_wantX = {left, right};
    m_xAuto = false;
    setLimitsInternal(m_x, left, right);
    // Twins share the axis but hold their own copy of the wanted limits, which has to be kept in
    // step. The QPointer is null for a twin that has been deleted.
    for (const QPointer<Axes>& t : m_twins)
        if (t)
            t->m_wantX = m_wantX;
}

void Axes::set_ylim(double bottom, double top)
{
    requireFiniteLimits(bottom, top);
    m_wantY = {bottom, top};
    // From here on autoscale_view leaves y alone until clear switches it on again.
    m_yAuto = false;
    setLimitsInternal(m_y, bottom, top);
}

std::pair<double, double> Axes::get_xlim() const
{
    const QCPRange r = m_x->range();
    return m_x->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}

std::pair<double, double> Axes::get_ylim() const
{
    const QCPRange r = m_y->range();
    return m_y->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}

void Axes::invert_xaxis()
{
    if (m_parentAxes)
        return m_parentAxes->invert_xaxis();
    const auto [a, b] = get_xlim();
    // set_xlim ends autoscaling, but turning the axis round is not a choice of limits, so the flag
    // is put back. A later autoscale_view keeps the new direction.
    const bool wasAuto = m_xAuto;
    set_xlim(b, a);
    m_xAuto = wasAuto;
}

void Axes::invert_yaxis()
{
    const auto [a, b] = get_ylim();
    const bool wasAuto = m_yAuto;
    set_ylim(b, a);
    m_yAuto = wasAuto;
}

bool Axes::xaxis_inverted() const { return m_x->rangeReversed(); }
bool Axes::yaxis_inverted() const { return m_y->rangeReversed(); }

// Sets both ranges without touching the autoscale flags, unlike set_xlim and set_ylim, so the next
// autoscale_view may replace them. It does not check for NaN or infinity, and a twin ignores the x
// part.
void Axes::setViewLimits(std::pair<double, double> x, std::pair<double, double> y)
{
    if (!m_parentAxes) {
        m_wantX = x;
        setLimitsInternal(m_x, x.first, x.second);
    }
    m_wantY = y;
    setLimitsInternal(m_y, y.first, y.second);
}

// Fits the axes that still autoscale to the data. The shared x axis takes the union over the main
// axes and all live twins, whereas y looks at this object's artists alone. Only plottables count,
// not items from add_item; with no data found, the range stays as it was.
void Axes::autoscale_view()
{
    Axes* xowner = m_parentAxes ? m_parentAxes : this;
    if (xowner->m_xAuto) {
        bool any = false;
        QCPRange r;
        std::vector<Axes*> all{xowner};
        for (const QPointer<Axes>& t : xowner->m_twins)
            if (t)
                all.push_back(t);
        // A log axis cannot show zero or negative values, so on one of those only positive data
        // count towards the range.
        const QCP::SignDomain d = m_x->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth;
        for (Axes* ax : all)
            for (Artist* a : ax->m_artists)
                if (auto* p = qobject_cast<QCPAbstractPlottable*>(a->m_layerable)) {
                    bool f = false;
                    const QCPRange k = p->getKeyRange(f, d);
                    if (f) {
                        r = any ? QCPRange(std::min(r.lower, k.lower), std::max(r.upper, k.upper)) : k;
                        any = true;
                    }
                }
        if (any) {
            // Adds 5 % of the extent at both ends: data from 0 to 10 give -0.5 to 10.5. A single
            // value has no extent and gets 0.5 each way, so 3 gives 2.5 to 3.5.
            double m = 0.05 * (r.upper - r.lower);
            if (m == 0)
                m = 0.5;
            const bool rev = m_x->rangeReversed();
            // The handler on the x axis belongs to the main axes, so it is their flag that must be
            // set, even when a twin started the autoscale.
            xowner->m_adjusting = true;
            m_x->setRange(r.lower - m, r.upper + m);
            xowner->m_adjusting = false;
            // setRange leaves the reversed flag alone; the wanted limits must be stored in the
            // same direction, or applyAspect and the axis would disagree.
            xowner->m_wantX = rev ? std::pair{r.upper + m, r.lower - m} : std::pair{r.lower - m, r.upper + m};
        }
    }
    if (m_yAuto) {
        bool any = false;
        QCPRange r;
        const QCP::SignDomain d = m_y->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth;
        for (Artist* a : m_artists)
            if (auto* p = qobject_cast<QCPAbstractPlottable*>(a->m_layerable)) {
                bool f = false;
                const QCPRange v = p->getValueRange(f, d);
                if (f) {
                    r = any ? QCPRange(std::min(r.lower, v.lower), std::max(r.upper, v.upper)) : v;
                    any = true;
                }
            }
        if (any) {
            double m = 0.05 * (r.upper - r.lower);
            if (m == 0)
                m = 0.5;
            m_adjusting = true;
            m_y->setRange(r.lower - m, r.upper + m);
            m_adjusting = false;
            m_wantY = get_ylim();
        }
    }
}

// Only "log" gives a log axis; other names give a linear one. The ticker is replaced as well, so
// fixed ticks must be set after the scale. On a twin this changes the axis shared with the parent.
void Axes::set_xscale(const QString& scale)
{
    const bool log = scale == QLatin1String("log");
    m_x->setScaleType(log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    m_x->setTicker(defaultTicker(log));
}

void Axes::set_yscale(const QString& scale)
{
    const bool log = scale == QLatin1String("log");
    m_y->setScaleType(log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    m_y->setTicker(defaultTicker(log));
}

QString Axes::get_xscale() const
{
    return m_x->scaleType() == QCPAxis::stLogarithmic ? QStringLiteral("log") : QStringLiteral("linear");
}

QString Axes::get_yscale() const
{
    return m_y->scaleType() == QCPAxis::stLogarithmic ? QStringLiteral("log") : QStringLiteral("linear");
}

// A NaN font size or an invalid colour means "keep the present one", so text can be changed
// without losing its look.
void Axes::set_xlabel(const QString& text, double fontsize, const QColor& color)
{
    m_x->setLabel(text);
    if (!std::isnan(fontsize))
        m_x->setLabelFont(fontPx(m_x->labelFont(), pointsToPixels(fontsize)));
    if (color.isValid())
        m_x->setLabelColor(color);
}

void Axes::set_ylabel(const QString& text, double fontsize, const QColor& color)
{
    m_y->setLabel(text);
    if (!std::isnan(fontsize))
        m_y->setLabelFont(fontPx(m_y->labelFont(), pointsToPixels(fontsize)));
    if (color.isValid())
        m_y->setLabelColor(color);
}

QString Axes::get_xlabel() const { return m_x->label(); }
QString Axes::get_ylabel() const { return m_y->label(); }
double Axes::xlabelFontSize() const { return fontPt(m_x->labelFont(), m_figure->dpi()); }
double Axes::ylabelFontSize() const { return fontPt(m_y->labelFont(), m_figure->dpi()); }

void Axes::set_title(const QString& text, double fontsize)
{
    // The title is the label of the top spine.
    QCPAxis* top = m_rect->axis(QCPAxis::atTop, 0);
    if (!top || m_parentAxes)
        return;
    top->setLabel(text);
    // Without a given size a non-empty title gets 1.2 times the style's font size, 12 pt for a 10
    // pt style. An empty text leaves the font as it is.
    if (!std::isnan(fontsize))
        top->setLabelFont(fontPx(top->labelFont(), pointsToPixels(fontsize)));
    else if (!text.isEmpty())
        top->setLabelFont(fontPx(top->labelFont(), pointsToPixels(currentStyle().fontSize * 1.2)));
}

QString Axes::get_title() const
{
    QCPAxis* top = m_rect->axis(QCPAxis::atTop, 0);
    return top && !m_parentAxes ? top->label() : QString();
}

// Applies the fields that are set and leaves the rest of the axis alone. A twin skips the x axis,
// which is its parent's to style. For minor ticks only length, pen and visibility are used.
void Axes::tick_params(const TickParams& p)
{
    QList<QCPAxis*> list;
    if (p.axis != TickParams::Which::Y && !m_parentAxes)
        list << m_x;
    if (p.axis != TickParams::Which::X)
        list << m_y;
    for (QCPAxis* a : list) {
        if (p.minor) {
            if (p.length)
                a->setSubTickLength(0, pixels(pointsToPixels(*p.length)));
            if (p.color || p.width) {
                QPen pn = a->subTickPen();
                if (p.color)
                    pn.setColor(*p.color);
                if (p.width)
                    pn.setWidthF(pointsToPixels(*p.width));
                a->setSubTickPen(pn);
            }
            if (p.ticks)
                a->setSubTicks(*p.ticks);
            continue;
        }
        if (p.labelsize)
            a->setTickLabelFont(fontPx(a->tickLabelFont(), pointsToPixels(*p.labelsize)));
        if (p.length)
            a->setTickLength(0, pixels(pointsToPixels(*p.length)));
        if (p.color || p.width) {
            QPen pn = a->tickPen();
            if (p.color)
                pn.setColor(*p.color);
            if (p.width)
                pn.setWidthF(pointsToPixels(*p.width));
            a->setTickPen(pn);
            if (p.color) {
                QPen sp = a->subTickPen();
                sp.setColor(*p.color);
                a->setSubTickPen(sp);
            }
        }
        // An explicit label colour wins; otherwise the labels follow the tick colour.
        if (p.labelcolor)
            a->setTickLabelColor(*p.labelcolor);
        else if (p.color)
            a->setTickLabelColor(*p.color);
        // QCustomPlot draws tick labels only while ticks are on. Hiding the ticks under visible
        // labels therefore keeps them switched on and cuts their length to zero below.
        if (p.ticks)
            a->setTicks(*p.ticks || a->tickLabels());
        // This comes after the length field is applied, so switching ticks off wins over a length
        // given in the same call.
        if (p.ticks && !*p.ticks) {
            a->setTickLength(0, 0);
            a->setSubTickLength(0, 0);
        }
        if (p.labels)
            a->setTickLabels(*p.labels);
        // The labels may have been switched off just above, and then nothing needs the ticks any
        // more. With ticks and labels both false on a labelled axis, ticks are first kept on, then
        // set to zero length, and finally turned off here.
        if (p.ticks && !*p.ticks && !a->tickLabels())
            a->setTicks(false);
    }
}

double Axes::tickLabelSize(TickParams::Which axis) const
{
    return fontPt((axis == TickParams::Which::X ? m_x : m_y)->tickLabelFont(), m_figure->dpi());
}

void Axes::set_xticks(const std::vector<double>& ticks, const QStringList& labels)
{
    m_x->setTicker(QSharedPointer<detail::FixedTicker>::create(ticks, labels, std::vector<double>{}));
}

void Axes::set_yticks(const std::vector<double>& ticks, const QStringList& labels)
{
    std::vector<double> minor;
    if (auto f = qSharedPointerDynamicCast<detail::FixedTicker>(m_y->ticker()))
        Q_UNUSED(f);
    m_y->setTicker(QSharedPointer<detail::FixedTicker>::create(ticks, labels, minor));
}

// Replaces the ticker by one that holds the old major ticks and the new minor ones. Call it after
// set_yticks, which installs a ticker without minor ticks. Under an automatic or log ticker there
// are no fixed majors to take over, so the new one is given none.
void Axes::set_yticks_minor(const std::vector<double>& ticks)
{
    // Keeps the fixed major ticks, if any, and adds the minor ones.
    std::vector<double> major;
    QStringList labels;
    QVector<double> t;
    QVector<QString> l;
    if (auto f = qSharedPointerDynamicCast<detail::FixedTicker>(m_y->ticker())) {
        // The ticker's lists are private, so they are read back by generating ticks over a huge
        // range. The labels come back as text, and automatic ones are thereby fixed in their
        // present form.
        f->generate(QCPRange(-1e300, 1e300), QLocale::c(), QLatin1Char('g'), 6, t, nullptr, &l);
        major.assign(t.begin(), t.end());
        for (const QString& s : l)
            labels << s;
    }
    m_y->setTicker(QSharedPointer<detail::FixedTicker>::create(major, labels, ticks));
    m_y->setSubTicks(true);
}

// Names other than "left" mean the right side. The label must already be set, since an empty one
// is not moved; text, font and colour go along, and the old side is left blank.
void Axes::set_ylabel_position(const QString& side)
{
    // Moves the label text to the spine on that side; ticks stay.
    QCPAxis* left = m_rect->axis(QCPAxis::atLeft, 0);
    QCPAxis* right = m_rect->axis(QCPAxis::atRight, 0);
    QCPAxis* from = side == QLatin1String("left") ? right : left;
    QCPAxis* to = side == QLatin1String("left") ? left : right;
    if (from == to || !from || !to || from->label().isEmpty())
        return;
    to->setLabel(from->label());
    to->setLabelFont(from->labelFont());
    to->setLabelColor(from->labelColor());
    from->setLabel(QString());
}

// Makes the right spine a copy of the left axis and turns off ticks and labels on the left. Only
// the range is followed afterwards; scale, direction, ticker, font and tick lengths are copied
// once, so they have to be set before this call.
void Axes::yaxis_tick_right()
{
    QCPAxis* left = m_rect->axis(QCPAxis::atLeft, 0);
    QCPAxis* right = m_rect->axis(QCPAxis::atRight, 0);
    if (!right || right == m_y)
        return;
    // The scale type goes first because QCustomPlot adjusts a range to suit the scale in force
    // when it is set.
    right->setScaleType(left->scaleType());
    right->setRangeReversed(left->rangeReversed());
    right->setRange(left->range());
    connect(left, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), right,
            [right](const QCPRange& r) { right->setRange(r); });
    // Both axes hold the same ticker object, so the ticks agree.
    right->setTicker(left->ticker());
    right->setTickLabelFont(left->tickLabelFont());
    right->setTickLength(left->tickLengthIn(), left->tickLengthOut());
    right->setSubTickLength(left->subTickLengthIn(), left->subTickLengthOut());
    right->setSubTicks(left->subTicks());
    right->setTicks(true);
    right->setTickLabels(true);
    left->setTicks(false);
    left->setTickLabels(false);
}

void Axes::set_aspect(const QString& aspect)
{
    // Only records the mode; the ranges change when applyAspect next runs.
    m_equal = aspect == QLatin1String("equal");
}

QString Axes::get_aspect() const
{
    return m_equal ? QStringLiteral("equal") : QStringLiteral("auto");
}

// The "equal" mode: one x unit as long on screen as one y unit, reached by
// changing one shown range about its centre, never the box.  Which range
// changes follows the usual rule for data limits: the range that has to
// shrink may do so down to 1.05 times the extent of the drawn data;
// otherwise the other range grows.  The shown ranges always come from the
// limits asked for, so repeated resizes do not drift.
void Axes::applyAspect(const QRect& plotRect)
{
    if (!m_equal || plotRect.width() <= 0 || plotRect.height() <= 0)
        return;
    // The tiny floor keeps the divisions below defined when both wanted limits are equal.
    const double xsize = std::max(std::abs(m_wantX.second - m_wantX.first), 1e-30);
    const double ysize = std::max(std::abs(m_wantY.second - m_wantY.first), 1e-30);
    const double dataRatio = double(plotRect.height()) / double(plotRect.width());
    // The relative change y would need. In a 400 by 200 px rect with both ranges 10 long,
    // dataRatio is 0.5: y would have to shrink to 5, giving -0.5, or x grow to 20. A positive
    // value means y has to grow or x shrink.
    const double yExpander = dataRatio * xsize / ysize - 1.0;

    double nx = xsize, ny = ysize;
    // A mismatch below half a percent is left as it is.
    if (std::abs(yExpander) >= 0.005) {
        // Extent of the drawn data, with the 5 % margin.
        QCPRange dataX, dataY;
        bool anyData = false;
        for (Artist* a : m_artists)
            if (auto* p = qobject_cast<QCPAbstractPlottable*>(a->m_layerable)) {
                bool fk = false, fv = false;
                const QCPRange k = p->getKeyRange(fk), v = p->getValueRange(fv);
                if (fk && fv) {
                    dataX = anyData ? QCPRange(std::min(dataX.lower, k.lower), std::max(dataX.upper, k.upper)) : k;
                    dataY = anyData ? QCPRange(std::min(dataY.lower, v.lower), std::max(dataY.upper, v.upper)) : v;
                    anyData = true;
                }
            }
        const double xr = anyData ? 1.05 * dataX.size() : 0.0;
        const double yr = anyData ? 1.05 * dataY.size() : 0.0;
        const double Ysize = dataRatio * xsize, Xsize = ysize / dataRatio;
        // Continuing the example: without data y shrinks to 5. If the data span 8 both ways, xr
        // and yr are 8.4, a y range of 5 would cut them off, and x grows to 20 instead. When the
        // data leave no slack in one of the ranges, only growing is allowed: y for a positive
        // yExpander, x for a negative one.
        const bool adjustY = (xsize - xr > 0 && ysize - yr > 0)
                                 ? ((Ysize - yr > 0 && yExpander < 0) || (Xsize - xr < 0 && yExpander > 0))
                                 : yExpander > 0;
        if (adjustY)
            ny = Ysize;
        else
            nx = Xsize;
    }
    const double cx = 0.5 * (m_wantX.first + m_wantX.second), cy = 0.5 * (m_wantY.first + m_wantY.second);
    // Without the flag the handlers would store these fitted ranges as the wanted limits, and the
    // next resize would start from them. The reversed flags are not touched, so inverted axes stay
    // inverted.
    m_adjusting = true;
    m_x->setRange(cx - nx / 2, cx + nx / 2);
    m_y->setRange(cy - ny / 2, cy + ny / 2);
    m_adjusting = false;
}

void Axes::set_facecolor(const QColor& c)
{
    m_rect->setBackground(QBrush(c));
}

void Axes::adopt(Artist* a, QCPLayerable*)
{
    m_artists.push_back(a);
    place(a);
}

// Puts the artist on the layer for its present z-order, so a later change of z-order takes effect
// only through another call. All twins share slot 1.
void Axes::place(Artist* a)
{
    if (!a->m_layerable || !m_figure->canvas())
        return;
    QCPLayer* l = layerFor(m_figure->canvas(), m_parentAxes ? 1 : 0, a->m_zorder);
    a->m_layerable->setLayer(l);
}

// Drops the pointer without deleting the artist; an artist that is not in the list is ignored.
void Axes::forget(Artist* a)
{
    m_artists.erase(std::remove(m_artists.begin(), m_artists.end(), a), m_artists.end());
}

QColor Axes::nextCycleColor()
{
    // The index wraps after ten, so the style's cycle must hold at least ten colours. Twins count
    // for themselves and start again at the first one.
    const QColor c = currentStyle().cycle[std::size_t(m_cycleIndex % 10)];
    ++m_cycleIndex;
    return c;
}

Line2D* Axes::plot(const std::vector<double>& x, const std::vector<double>& y, const LineProps& p)
{
    detail::requireSameLength(x, y);  // before the curve is made: a refused curve leaves nothing behind
    auto* curve = new detail::CurvePlottable(m_x, m_y);
    curve->setAntialiased(true);
    curve->setAntialiasedScatters(true);
    curve->setSelectable(QCP::stNone);
    // A named colour does not use up a place in the cycle, so the next automatic curve still gets
    // the colour that was due.
    const QColor c = p.color.isEmpty() ? nextCycleColor() : color(p.color);
    auto* line = new Line2D(this, curve, p, c);
    adopt(line, curve);
    line->apply();
    // The data must be in the curve before autoscale_view asks it for its ranges.
    line->set_data(x, y);
    autoscale_view();
    return line;
}

RectangleCollection* Axes::add_rectangles(std::vector<RectPatch> patches, const QString& label, double zorder)
{
    auto* p = new detail::RectanglePlottable(m_x, m_y, std::move(patches),
                                             pointsToPixels(currentStyle().patchLineWidth), pointsToPixels(1.0));
    auto* a = new RectangleCollection(this, p, label, zorder);
    adopt(a, p);
    autoscale_view();
    return a;
}

AxesImage* Axes::imshow(const QImage& image, const Extent& extent, Interpolation interp, const QString& label,
                        double zorder)
{
    auto* p = new detail::ImagePlottable(m_x, m_y, image, extent, interp);
    auto* a = new AxesImage(this, p, label, zorder);
    adopt(a, p);
    autoscale_view();
    return a;
}

AxesImage* Axes::imshow(const std::vector<double>& values, int rows, int cols, const lumora::ColorMap& cmap,
                        const lumora::LogNorm& norm, const Extent& extent, Origin origin, const QString& label,
                        double zorder)
{
    // The factors are widened before multiplying, so a large grid does not overflow int. Surplus
    // values are allowed and ignored.
    if (rows <= 0 || cols <= 0 || values.size() < std::size_t(rows) * std::size_t(cols))
        throw std::invalid_argument("imshow: the values do not fill the grid");
    QImage img(cols, rows, QImage::Format_ARGB32_Premultiplied);
    const std::size_t w = std::size_t(cols);
    std::vector<QRgb> colours(std::size_t(rows) * w);
    lumora::colorsForValues(cmap, norm, std::span(values).first(colours.size()), colours.data());
    for (int r = 0; r < rows; ++r) {
        const int line = origin == Origin::Lower ? rows - 1 - r : r;
        std::copy_n(colours.data() + std::size_t(r) * w, w, reinterpret_cast<QRgb*>(img.scanLine(line)));
    }
    return imshow(img, extent, Interpolation::Nearest, label, zorder);
}

PathCollection* Axes::scatter(const std::vector<double>& x, const std::vector<double>& y, const ScatterProps& p)
{
    auto* m = new detail::MarkerPlottable(m_x, m_y);
    m->x = x;
    m->y = y;
    m->angles = p.angles;
    m->faces = p.facecolors;
    m->look.marker = p.marker;
    // s is an area in square points, and its root is the marker's size: 36 gives 6 points.
    // Negative areas count as 0.
    m->look.sizePx = pointsToPixels(std::sqrt(std::max(0.0, p.s)));
    // A single colour comes first, then the first of the per-point colours; the cycle advances
    // only when neither is given.
    m->look.face = p.color.isEmpty() ? (p.facecolors.empty() ? nextCycleColor() : p.facecolors.front()) : color(p.color);
    m->look.edge = p.edgecolor == QLatin1String("face") ? QColor() : color(p.edgecolor);
    m->look.edgePx = pointsToPixels(p.linewidth);
    m->setAntialiased(true);
    auto* a = new PathCollection(this, m, p.label, p.zorder);
    adopt(a, m);
    autoscale_view();
    return a;
}

// Attaches an item clipped to the plot area. It does not autoscale, as autoscale_view reads ranges
// from plottables alone.
ItemArtist* Axes::add_item(QCPAbstractItem* item, double zorder, const QString& label)
{
    item->setClipAxisRect(m_rect);
    item->setClipToAxisRect(true);
    auto* a = new ItemArtist(this, item, label, zorder);
    adopt(a, item);
    return a;
}

// Turns these axes into a colour bar, discarding what they held. The steps build on each other:
// the scale precedes the ticks because it replaces the ticker, and the left axis is finished
// before yaxis_tick_right copies it.
void Axes::colorbar(const ColorbarSpec& bar)
{
    clear();
    const int n = std::max(1, bar.cmap.size());
    QImage img(1, n, QImage::Format_ARGB32_Premultiplied);
    // Samples the map at the middle of n equal steps, for n = 4 at 0.125, 0.375, 0.625 and 0.875.
    // Image row 0 is at the top, so the lowest colour goes into the last row.
    for (int i = 0; i < n; ++i)
        img.setPixel(0, n - 1 - i, qPremultiply(bar.cmap.rgba((i + 0.5) / n)));
    set_yscale(bar.logarithmic ? QStringLiteral("log") : QStringLiteral("linear"));
    // Explicit limits switch autoscaling off, so the imshow below adds no margin around the bar.
    set_xlim(0, 1);
    set_ylim(bar.vmin, bar.vmax);
    imshow(img, Extent{0, 1, bar.vmin, bar.vmax}, Interpolation::Nearest, QStringLiteral("colorbar"), 0);
    m_x->setTicks(false);
    m_x->setTickLabels(false);
    m_y->setTicker(QSharedPointer<detail::FixedTicker>::create(bar.ticks, bar.ticklabels, bar.minorticks));
    m_y->setSubTicks(!bar.minorticks.empty());
    m_y->setTickLabelFont(fontPx(m_y->tickLabelFont(), pointsToPixels(bar.ticklabelsize)));
    set_ylabel(bar.label, bar.labelsize);
    yaxis_tick_right();
    // This has to follow set_ylabel, as there must be a label to move.
    if (!bar.labelOnLeft)
        set_ylabel_position(QStringLiteral("right"));
}

// The pointers come in the order of adding and stay owned by the axes: clear and the destructor
// delete the lines behind them.
std::vector<Line2D*> Axes::lines() const
{
    std::vector<Line2D*> r;
    for (Artist* a : m_artists)
        if (auto* l = qobject_cast<Line2D*>(a))
            r.push_back(l);
    return r;
}

std::vector<AxesImage*> Axes::images() const
{
    std::vector<AxesImage*> r;
    for (Artist* a : m_artists)
        if (auto* l = qobject_cast<AxesImage*>(a))
            r.push_back(l);
    return r;
}

std::vector<Artist*> Axes::collections() const
{
    std::vector<Artist*> r;
    for (Artist* a : m_artists)
        if (qobject_cast<RectangleCollection*>(a) || qobject_cast<PathCollection*>(a))
            r.push_back(a);
    return r;
}

std::vector<Artist*> Axes::artists() const
{
    return m_artists;
}

Axes* Axes::twinx()
{
    // A twin of a twin is attached to the main axes, so twins do not form chains and one step to
    // m_parentAxes reaches the owner of x.
    Axes* main = m_parentAxes ? m_parentAxes : this;
    return m_figure->makeTwin(main);
}

void Axes::remove()
{
    m_figure->delaxes(this);
}

}  // namespace mpl
