// Axes whose x label is laid out as matplotlib lays it out.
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
// the label of a bottom axis as matplotlib does: the top of the label's box
// lies the label padding below the bottom of the tick labels' box (or of the
// axis line when there are no tick labels); the boxes are those of textBox.
class AxisPainter : public QCPAxisPainterPrivate {
public:
    AxisPainter(QCustomPlot* plot, const QCPAxisPainterPrivate& from);
    void draw(QCPPainter* painter) override;
    int size() override;

private:
    bool placesLabel() const;
    // From the axis line to the top of the label's box, in px.
    double labelTop(const QPaintDevice* device) const;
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
    return type == QCPAxis::atBottom && tickLabelSide == QCPAxis::lsOutside && tickLabelRotation == 0.0 &&
           !label.isEmpty();
}

double AxisPainter::labelTop(const QPaintDevice* device) const
{
    // The tick labels' box starts where the library puts the tick labels
    // and is as tall as the tallest of them.
    const QFontMetricsF fm = metrics(tickLabelFont, device);
    double tallest = 0;
    for (const QString& text : tickLabels)
        if (!text.isEmpty())
            tallest = std::max(tallest, textBox(fm, text).height);
    const double tickLabelsBottom =
        tallest > 0 ? std::max({0, tickLengthOut, subTickLengthOut}) + tickLabelPadding + tallest : 0.0;
    return tickLabelsBottom + labelPadding;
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
    const double top = axisRect.bottom() + offset + labelTop(painter->device());
    // Centred under the axis by its ink; on whole pixels, like the library's texts.
    const QPointF at(std::round(axisRect.left() + axisRect.width() / 2.0 - ink.center().x()),
                     std::round(top + box.height - box.descent));
    painter->setFont(labelFont);
    painter->setPen(QPen(labelColor));
    painter->drawText(at, label);
    mLabelSelectionBox = QRectF(at.x() + ink.left(), top, ink.width(), box.height).toAlignedRect();
}

int AxisPainter::size()
{
    if (!placesLabel())
        return QCPAxisPainterPrivate::size();
    const QString text = std::exchange(label, QString());
    const int rest = QCPAxisPainterPrivate::size();
    label = text;
    const double labelBottom = labelTop(nullptr) + textBox(metrics(labelFont, nullptr), label).height;
    return std::max(rest, int(std::ceil(labelBottom)));
}

}  // namespace

Axis::Axis(QCPAxisRect* rect, AxisType type) : QCPAxis(rect, type)
{
    QCPAxisPainterPrivate* made = mAxisPainter;
    mAxisPainter = new AxisPainter(mParentPlot, *made);
    delete made;
}

}  // namespace mpl::detail
