// Axes whose x label and right-hand y label are laid out as matplotlib lays
// them out.
#include "mpl_detail.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mpl::detail {
namespace {

// A line of text as matplotlib's layout measures it: the height of its ink
// and how far the ink reaches below the baseline, each at least that of "lp",
// so that the texts of one font get the same box whatever their letters.
struct TextBox {
    double height = 0;   // px
    double descent = 0;  // px below the baseline
};

TextBox textBox(const QFontMetricsF& fm, const QString& text)
{
    const QRectF lp = fm.tightBoundingRect(QStringLiteral("lp"));
    const QRectF ink = fm.tightBoundingRect(text);
    return {std::max(ink.height(), lp.height()), std::max(ink.bottom(), lp.bottom())};
}

// Metrics on the device painted on; without one, on the screen (as the
// library measures its margins).
QFontMetricsF metrics(const QFont& font, const QPaintDevice* device)
{
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

// Draws the axis line, the ticks and the tick labels as the library does and
// the label of a bottom or right axis as matplotlib does.  Bottom: the top of
// the label's box lies the label padding below the bottom of the tick
// labels' box (or of the axis line when there are no tick labels); the boxes
// are those of textBox.  Right: the label reads upward, as the left one does
// (the library turns it the other way), the top of its box (its left edge
// on the screen) the label padding right of the right end of the tick
// labels' ink.
class AxisPainter : public QCPAxisPainterPrivate {
public:
    AxisPainter(QCustomPlot* plot, const QCPAxisPainterPrivate& from);
    void draw(QCPPainter* painter) override;
    int size() override;

private:
    bool placesLabel() const;
    // From the axis line out to the near edge of the label's box, in px.
    double labelStart(const QPaintDevice* device) const;
};

AxisPainter::AxisPainter(QCustomPlot* plot, const QCPAxisPainterPrivate& from) : QCPAxisPainterPrivate(plot)
{
    type = from.type;
    basePen = from.basePen;
    lowerEnding = from.lowerEnding;
    upperEnding = from.upperEnding;
    labelPadding = from.labelPadding;
    labelFont = from.labelFont;
    labelColor = from.labelColor;
    label = from.label;
    tickLabelPadding = from.tickLabelPadding;
    tickLabelRotation = from.tickLabelRotation;
    tickLabelSide = from.tickLabelSide;
    substituteExponent = from.substituteExponent;
    numberMultiplyCross = from.numberMultiplyCross;
    tickLengthIn = from.tickLengthIn;
    tickLengthOut = from.tickLengthOut;
    subTickLengthIn = from.subTickLengthIn;
    subTickLengthOut = from.subTickLengthOut;
    tickPen = from.tickPen;
    subTickPen = from.subTickPen;
    tickLabelFont = from.tickLabelFont;
    tickLabelColor = from.tickLabelColor;
    axisRect = from.axisRect;
    viewportRect = from.viewportRect;
    offset = from.offset;
    abbreviateDecimalPowers = from.abbreviateDecimalPowers;
    reversedEndings = from.reversedEndings;
    subTickPositions = from.subTickPositions;
    tickPositions = from.tickPositions;
    tickLabels = from.tickLabels;
}

bool AxisPainter::placesLabel() const
{
    return (type == QCPAxis::atBottom || type == QCPAxis::atRight) && tickLabelSide == QCPAxis::lsOutside &&
           tickLabelRotation == 0.0 && !label.isEmpty();
}

double AxisPainter::labelStart(const QPaintDevice* device) const
{
    // The tick labels' box starts where the library puts the tick labels.
    // Under the axis it is as tall as the tallest of them; right of it, the
    // library writes them from their pen position, and the box reaches as
    // far as the ink of the widest.
    const QFontMetricsF fm = metrics(tickLabelFont, device);
    bool any = false;
    double reach = 0;
    for (const QString& text : tickLabels) {
        if (text.isEmpty())
            continue;
        const double r = type == QCPAxis::atBottom ? textBox(fm, text).height : fm.tightBoundingRect(text).right();
        reach = any ? std::max(reach, r) : r;
        any = true;
    }
    const double tickLabelsEnd = any ? std::max({0, tickLengthOut, subTickLengthOut}) + tickLabelPadding + reach : 0.0;
    return tickLabelsEnd + labelPadding;
}

void AxisPainter::draw(QCPPainter* painter)
{
    if (!placesLabel()) {
        QCPAxisPainterPrivate::draw(painter);
        return;
    }
    const QString text = std::exchange(label, QString());
    QCPAxisPainterPrivate::draw(painter);
    label = text;

    const QFontMetricsF fm = metrics(labelFont, painter->device());
    const TextBox box = textBox(fm, label);
    const QRectF ink = fm.tightBoundingRect(label);
    const double start = labelStart(painter->device());
    painter->setFont(labelFont);
    painter->setPen(QPen(labelColor));
    // Centred along the axis by its ink; the pen on whole pixels, like the
    // library's texts.
    if (type == QCPAxis::atBottom) {
        const double top = axisRect.bottom() + offset + start;
        const QPointF at(std::round(axisRect.left() + axisRect.width() / 2.0 - ink.center().x()),
                         std::round(top + box.height - box.descent));
        painter->drawText(at, label);
        mLabelSelectionBox = QRectF(at.x() + ink.left(), top, ink.width(), box.height).toAlignedRect();
        return;
    }
    // Turned a quarter counter-clockwise: the text's top to the left, its
    // baseline the box's height less its descent right of the box's left edge.
    const double left = axisRect.right() + offset + start;
    const QPointF at(std::round(left + box.height - box.descent),
                     std::round(axisRect.top() + axisRect.height() / 2.0 + ink.center().x()));
    painter->save();
    painter->translate(at);
    painter->rotate(-90);
    painter->drawText(QPointF(0, 0), label);
    painter->restore();
    mLabelSelectionBox = QRectF(left, at.y() - ink.right(), box.height, ink.width()).toAlignedRect();
}

int AxisPainter::size()
{
    if (!placesLabel())
        return QCPAxisPainterPrivate::size();
    const QString text = std::exchange(label, QString());
    const int rest = QCPAxisPainterPrivate::size();
    label = text;
    const double labelEnd = labelStart(nullptr) + textBox(metrics(labelFont, nullptr), label).height;
    return std::max(rest, int(std::ceil(labelEnd)));
}

}  // namespace

Axis::Axis(QCPAxisRect* rect, AxisType type) : QCPAxis(rect, type)
{
    QCPAxisPainterPrivate* made = mAxisPainter;
    mAxisPainter = new AxisPainter(mParentPlot, *made);
    delete made;
}

}  // namespace mpl::detail
