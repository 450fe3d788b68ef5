#pragma once
// The map's scale bar: a bar whose true length is a round value near a
// quarter of the visible map width, its value and unit below it, on a
// half-transparent box in the lower-right corner of the axes.  The value is
// worked out afresh at every drawing, so the bar follows pans and zooms.

#include "Tiles.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <qcustomplot.h>

#include <optional>

class ScaleBarItem : public QCPAbstractItem {
    Q_OBJECT
public:
    // `xAxis`: the map's x axis (axis units are Web Mercator metres);
    // `metresPerUnit`: true metres per axis unit.  `font` in pixels.
    ScaleBarItem(QCustomPlot* plot, QCPAxis* xAxis, double metresPerUnit, const QColor& color,
                 const QColor& boxColor, const QFont& font);

    double metresPerUnit() const { return m_metresPerUnit; }
    QColor color() const { return m_color; }
    QColor boxColor() const { return m_boxColor; }
    // The bar for the x range shown now.
    std::optional<lumora::tiles::ScaleBarValue> value() const;
    // Where the box, the bar and the text went at the last drawing (pixels).
    QRectF lastBox() const { return m_box; }
    QRectF lastBar() const { return m_bar; }

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QCPAxis* m_xAxis;
    double m_metresPerUnit;
    QColor m_color;
    QColor m_boxColor;
    QFont m_font;
    QRectF m_box, m_bar;
};
