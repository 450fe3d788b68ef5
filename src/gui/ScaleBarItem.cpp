/*
 * Paints the scale bar and its text in a box at the lower right of the axis rectangle. Figure and
 * length are worked out at each drawing from the x axis's current range, so the bar follows
 * zooming without being told.
 */
#include "ScaleBarItem.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

ScaleBarItem::ScaleBarItem(QCustomPlot* plot, QCPAxis* xAxis, double metresPerUnit, const QColor& color,
                           const QColor& boxColor, const QFont& font)
    : QCPAbstractItem(plot), m_xAxis(xAxis), m_metresPerUnit(metresPerUnit), m_color(color),
      m_boxColor(boxColor), m_font(font)
{
    setSelectable(false);
}

std::optional<lumora::tiles::ScaleBarValue> ScaleBarItem::value() const
{
    if (!m_xAxis)
        return std::nullopt;
    return lumora::tiles::scaleBarFor(m_xAxis->range().size(), m_metresPerUnit);
}

// QCustomPlot reads a negative distance as no hit, so the bar never takes a click.
double ScaleBarItem::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void ScaleBarItem::draw(QCPPainter* painter)
{
    // Cleared first, so that a drawing that stops early leaves no old rectangles behind.
    m_box = m_bar = {};
    const auto bar = value();
    if (!bar || !m_xAxis || !m_xAxis->axisRect())
        return;
    const QRectF area = m_xAxis->axisRect()->rect();
    const double lower = m_xAxis->range().lower;
    // Dividing by metres per unit turns true metres into axis units: 500 m at 0.5 is 1000 units.
    // The absolute value covers a reversed axis.
    const double length = std::abs(m_xAxis->coordToPixel(lower + bar->metres / m_metresPerUnit)
                                   - m_xAxis->coordToPixel(lower));
    if (!std::isfinite(length))
        return;

    const QFontMetricsF metrics(m_font);
    // pixelSize() is -1 for a font set in points; the text height then stands in. At 20 pixels,
    // pad is 4, borderPad 2 and sep 10.
    const double em = m_font.pixelSize() > 0 ? m_font.pixelSize() : metrics.height();
    const double pad = 0.2 * em;         // inside the box
    const double borderPad = 0.1 * em;   // between the box and the axes' corner
    const double sep = 0.5 * em;         // between the bar and its text
    const double barHeight = std::max(2.0, 0.01 * area.height());
    const QString text = bar->text();
    const QSizeF textSize = metrics.size(Qt::TextSingleLine, text);

    // The wider of bar and text sets the box width, and both are centred in it.
    const double innerWidth = std::max(length, textSize.width());
    const QSizeF boxSize(innerWidth + 2 * pad, barHeight + sep + textSize.height() + 2 * pad);
    m_box = QRectF(area.right() - borderPad - boxSize.width(), area.bottom() - borderPad - boxSize.height(),
                   boxSize.width(), boxSize.height());
    const double centre = m_box.center().x();
    m_bar = QRectF(centre - length / 2, m_box.top() + pad, length, barHeight);
    const QRectF textRect(centre - textSize.width() / 2, m_bar.bottom() + sep, textSize.width(), textSize.height());

    painter->save();
    // An outline would make the bar look longer than its distance; a pen is set again only for the
    // text.
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_boxColor);
    painter->drawRect(m_box);
    painter->setBrush(m_color);
    painter->drawRect(m_bar);
    painter->setFont(m_font);
    painter->setPen(m_color);
    painter->drawText(textRect, Qt::AlignCenter, text);
    painter->restore();
}
