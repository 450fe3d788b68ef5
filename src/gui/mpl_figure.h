#pragma once
// Figures, axes and the things drawn on them, in the words the drawing code
// uses (close to matplotlib's), on top of QCustomPlot.
//
// Ownership: a Figure owns its canvas (until the canvas is put into a widget,
// which then owns it) and all its Axes, twins included; an Axes owns its
// artists.  remove() and clear() destroy artists at once, so hold them in
// QPointer when they may be taken off elsewhere.  Teardown: a Figure deletes
// its twins, then its main axes, each taking its items off the canvas; a
// canvas destroyed first (FigureCanvas::destroying) leaves the figure and the
// toolbars nothing to touch.  A plot widget deletes its figure before its
// canvas.  Sizes given in points are turned into pixels with the figure's dpi
// (1 pt = dpi / 72 px).

#include "ColorMaps.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QCPAbstractItem;
class QCPAbstractPlottable;
class QCPLayerable;

namespace mpl {

class Axes;
class Figure;
class FigureCanvas;
namespace detail { class AxisRect; class RectanglePlottable; class ImagePlottable; class MarkerPlottable; }

inline constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

enum class LineStyle { Solid, Dashed, DashDot, Dotted, None };
// "-", "--", "-.", ":" and "", " ", "None", "none".  Unknown: std::invalid_argument.
LineStyle lineStyleFromString(const QString& s);
QString lineStyleToString(LineStyle s);

// A marker shape.  Polygons have one vertex pointing up (+y) at angle 0 and
// are turned counter-clockwise by `angle` degrees, like matplotlib's
// (sides, 0, angle).
struct Marker {
    enum class Kind { None, Point, Circle, Square, Polygon };
    Kind kind = Kind::None;
    int sides = 3;
    double angle = 0.0;

    // "", "None", "none", ".", "o", "s", "^", "v", "<", ">".  Unknown: std::invalid_argument.
    static Marker fromString(const QString& s);
    static Marker polygon(int sides, double angleDeg) { return {Kind::Polygon, sides, angleDeg}; }
    QString toString() const;
    bool operator==(const Marker&) const = default;
};

// Anything drawn on an axes.  Owned by its axes.
class Artist : public QObject {
    Q_OBJECT
public:
    ~Artist() override;
    Axes* axes() const { return m_axes; }
    QString label() const { return m_label; }
    void set_label(const QString& label) { m_label = label; }
    double zorder() const { return m_zorder; }
    void set_zorder(double z);
    bool visible() const;
    void set_visible(bool v);
    // Takes the artist off its axes and destroys it.
    void remove();
    // The QCustomPlot object that draws it (for the layer's own code and hooks).
    QCPLayerable* layerable() const { return m_layerable; }

protected:
    Artist(Axes* axes, QCPLayerable* layerable, const QString& label, double zorder);
    void changed();  // asks the canvas for a redraw later

    Axes* m_axes = nullptr;
    QCPLayerable* m_layerable = nullptr;  // owned by the canvas
    QString m_label;
    double m_zorder = 0.0;
    friend class Axes;
};

// Keyword arguments of Axes::plot.  An empty colour takes the next colour of
// the style's cycle; NaN sizes take the style's defaults.
struct LineProps {
    QString linestyle = QStringLiteral("-");
    double linewidth = kUnset;  // pt
    QString marker;             // "" none, ".", "o", ...
    double markersize = kUnset; // pt
    QString color;
    QString label;
    double zorder = 2.0;
};

class Line2D : public Artist {
    Q_OBJECT
public:
    // x and y of different lengths throw std::invalid_argument.  A NaN
    // value is kept and leaves a gap in the curve.
    void set_data(const std::vector<double>& x, const std::vector<double>& y);
    const std::vector<double>& get_xdata() const { return m_x; }
    const std::vector<double>& get_ydata() const { return m_y; }
    QColor color() const { return m_color; }
    void set_color(const QColor& c);
    LineStyle linestyle() const { return m_linestyle; }
    void set_linestyle(LineStyle s);
    double linewidth() const { return m_linewidth; }
    void set_linewidth(double pt);
    Marker marker() const { return m_marker; }
    void set_marker(const Marker& m);
    double markersize() const { return m_markersize; }
    void set_markersize(double pt);

private:
    Line2D(Axes* axes, QCPAbstractPlottable* curve, const LineProps& p, const QColor& c);
    void apply();
    std::vector<double> m_x, m_y;
    QColor m_color;
    LineStyle m_linestyle = LineStyle::Solid;
    double m_linewidth = 1.5;
    Marker m_marker;
    double m_markersize = 6.0;
    friend class Axes;
};

// One rectangle anchored at (x, y); width and height may be negative.
// A NaN linewidth takes the style's patch line width.
struct RectPatch {
    double x = 0, y = 0, width = 0, height = 0;
    QColor face;
    QColor edge;
    double linewidth = kUnset;  // pt
};

// Many rectangles, each with its own colours, drawn in one pass in the order
// given (a later one over an earlier one).
class RectangleCollection : public Artist {
    Q_OBJECT
public:
    const std::vector<RectPatch>& patches() const;
    void set_patches(std::vector<RectPatch> patches);
    int size() const { return int(patches().size()); }

private:
    RectangleCollection(Axes* axes, detail::RectanglePlottable* p, const QString& label, double zorder);
    detail::RectanglePlottable* m_plottable;
    friend class Axes;
};

struct Extent {
    double left = 0, right = 1, bottom = 0, top = 1;
    bool operator==(const Extent&) const = default;
};
enum class Interpolation { Nearest, Bilinear };
enum class Origin { Upper, Lower };

// A picture placed by its extent: its left edge at `left`, right edge at
// `right`, top row at `top`, bottom row at `bottom` (whatever the axes'
// directions).  Transparent pixels show the axes background.
class AxesImage : public Artist {
    Q_OBJECT
public:
    QImage image() const;  // premultiplied ARGB, row 0 at `top`
    void set_data(const QImage& image);
    Extent get_extent() const;
    void set_extent(const Extent& e);
    Interpolation interpolation() const;
    void set_interpolation(Interpolation i);

private:
    AxesImage(Axes* axes, detail::ImagePlottable* p, const QString& label, double zorder);
    detail::ImagePlottable* m_plottable;
    friend class Axes;
};

// Keyword arguments of Axes::scatter.  `s` is the marker area in square
// points (the marker's size is sqrt(s) points).  `angles` (degrees,
// counter-clockwise) and `facecolors`, when not empty, give one value per
// point.  edgecolor "face" takes the face colour, "none" draws no edge.
struct ScatterProps {
    Marker marker = Marker{Marker::Kind::Circle};
    double s = 36.0;
    QString color;   // face colour; empty: the next colour of the cycle
    std::vector<QColor> facecolors;
    std::vector<double> angles;
    QString edgecolor = QStringLiteral("face");
    double linewidth = 1.0;  // pt
    QString label;
    double zorder = 1.0;
};

// Scatter markers.  Markers of one shape, size and colour are drawn from one
// pre-rendered pixmap.
class PathCollection : public Artist {
    Q_OBJECT
public:
    int size() const;
    QPointF offset(int i) const;
    double angle(int i) const;

private:
    PathCollection(Axes* axes, detail::MarkerPlottable* p, const QString& label, double zorder);
    detail::MarkerPlottable* m_plottable;
    friend class Axes;
};

// A QCustomPlot item made by the caller on the figure's canvas (a scale bar,
// a text box, ...).  The axes places it on its z-order layer, clips it to the
// axes and takes ownership; remove() deletes the item.
class ItemArtist : public Artist {
    Q_OBJECT
public:
    QCPAbstractItem* item() const;

private:
    ItemArtist(Axes* axes, QCPAbstractItem* item, const QString& label, double zorder);
    friend class Axes;
};

// Settings of ticks and tick labels (tick_params).  Unset members stay.
struct TickParams {
    enum class Which { X, Y, Both };
    Which axis = Which::Both;
    bool minor = false;                 // the settings are for the minor ticks
    std::optional<double> labelsize;    // pt
    std::optional<double> length;       // pt
    std::optional<double> width;        // pt
    std::optional<QColor> color;        // tick marks
    std::optional<QColor> labelcolor;   // tick labels
    std::optional<bool> ticks;          // tick marks shown
    std::optional<bool> labels;         // tick labels shown
};

// A vertical colour bar drawn into one axes (Axes::colorbar).
struct ColorbarSpec {
    lumora::ColorMap cmap;
    double vmin = 1.0, vmax = 10.0;
    bool logarithmic = true;
    std::vector<double> ticks;  // labelled ticks, exactly these
    QStringList ticklabels;     // one per tick
    std::vector<double> minorticks;
    QString label;
    double labelsize = 10.0;      // pt
    double ticklabelsize = 10.0;  // pt
    bool labelOnLeft = true;      // ticks and tick labels stay on the right
};

class Axes : public QObject {
    Q_OBJECT
public:
    ~Axes() override;

    Figure* figure() const { return m_figure; }
    bool isTwin() const { return m_parentAxes != nullptr; }
    Axes* parentAxes() const { return m_parentAxes; }

    // Drawn content, limits, labels, title, scales and ticks set by
    // set_*ticks go; settings made by tick_params and set_aspect stay.
    void clear();

    // Limits: the first value is shown at the left / bottom, so
    // set_ylim(50, -5) gives a downward axis.  A limit that is NaN or
    // infinite throws std::invalid_argument and changes nothing.
    void set_xlim(double left, double right);
    void set_ylim(double bottom, double top);
    std::pair<double, double> get_xlim() const;
    std::pair<double, double> get_ylim() const;
    void invert_xaxis();
    void invert_yaxis();
    bool xaxis_inverted() const;
    bool yaxis_inverted() const;
    // Fits the limits not set by set_xlim / set_ylim to the content.
    void autoscale_view();

    void set_xscale(const QString& scale);  // "linear" or "log"
    void set_yscale(const QString& scale);
    QString get_xscale() const;
    QString get_yscale() const;

    void set_xlabel(const QString& text, double fontsize = kUnset, const QColor& color = {});
    void set_ylabel(const QString& text, double fontsize = kUnset, const QColor& color = {});
    void set_title(const QString& text, double fontsize = kUnset);
    QString get_xlabel() const;
    QString get_ylabel() const;
    QString get_title() const;
    double xlabelFontSize() const;  // pt
    double ylabelFontSize() const;  // pt

    void tick_params(const TickParams& p);
    double tickLabelSize(TickParams::Which axis) const;  // pt (X or Y)
    // Fixed major ticks with the given labels (empty labels: numbers).
    void set_xticks(const std::vector<double>& ticks, const QStringList& labels = {});
    void set_yticks(const std::vector<double>& ticks, const QStringList& labels = {});
    void set_yticks_minor(const std::vector<double>& ticks);
    void set_ylabel_position(const QString& side);  // "left" or "right"
    void yaxis_tick_right();

    // "equal": one x unit as long on screen as one y unit; the shown range
    // of one axis grows about its centre to fill the axes.  "auto": free.
    void set_aspect(const QString& aspect);
    QString get_aspect() const;

    void set_facecolor(const QColor& c);

    // Drawing.  plot() with x and y of different lengths throws
    // std::invalid_argument and adds nothing.
    Line2D* plot(const std::vector<double>& x, const std::vector<double>& y, const LineProps& p = {});
    RectangleCollection* add_rectangles(std::vector<RectPatch> patches, const QString& label = {},
                                        double zorder = 1.0);
    // `image` row 0 is the top row of the picture.
    AxesImage* imshow(const QImage& image, const Extent& extent, Interpolation interp = Interpolation::Nearest,
                      const QString& label = {}, double zorder = 0.0);
    // A grid of values (row-major, `rows` x `cols`) coloured through a map
    // and a logarithmic normalisation; NaN and values <= 0 transparent.
    // Origin::Lower puts row 0 at the bottom of the extent.
    AxesImage* imshow(const std::vector<double>& values, int rows, int cols, const lumora::ColorMap& cmap,
                      const lumora::LogNorm& norm, const Extent& extent, Origin origin = Origin::Lower,
                      const QString& label = {}, double zorder = 0.0);
    PathCollection* scatter(const std::vector<double>& x, const std::vector<double>& y,
                            const ScatterProps& p = {});
    ItemArtist* add_item(QCPAbstractItem* item, double zorder, const QString& label = {});
    void colorbar(const ColorbarSpec& bar);

    std::vector<Line2D*> lines() const;
    std::vector<AxesImage*> images() const;
    std::vector<Artist*> collections() const;  // rectangles and scatters
    std::vector<Artist*> artists() const;      // everything, in order of adding

    // A second axes on the right sharing this one's x axis.
    Axes* twinx();
    // Takes the axes off its figure and destroys it (twins only; the main
    // axes of a figure stays).
    void remove();

    // The next colour of the style's cycle for this axes.
    QColor nextCycleColor();

    // QCustomPlot access for hooks (custom items, tests).
    QCPAxisRect* axisRect() const;
    QCPAxis* xaxis() const { return m_x; }
    QCPAxis* yaxis() const { return m_y; }
    double pointsToPixels(double pt) const;

    // For the layer's navigation: the requested limits after a pan or zoom.
    void setViewLimits(std::pair<double, double> x, std::pair<double, double> y);

private:
    Axes(Figure* fig, detail::AxisRect* rect, QCPAxis* x, QCPAxis* y, Axes* parentAxes);
    void adopt(Artist* a, QCPLayerable* l);
    void place(Artist* a);
    void forget(Artist* a);
    void styleAxis(QCPAxis* axis, bool withLabels);
    void applyAspect(const QRect& plotRect);
    void limitsFromUser();
    void setLimitsInternal(QCPAxis* axis, double a, double b);

    Figure* m_figure;
    detail::AxisRect* m_rect;
    QCPAxis* m_x;
    QCPAxis* m_y;
    Axes* m_parentAxes;
    std::vector<Artist*> m_artists;
    std::vector<QPointer<Axes>> m_twins;
    int m_cycleIndex = 0;
    bool m_equal = false;
    bool m_xAuto = true, m_yAuto = true;
    bool m_adjusting = false;
    std::pair<double, double> m_wantX{0, 1}, m_wantY{0, 1};
    friend class Figure;
    friend class Artist;
    friend class detail::AxisRect;
};

struct SubplotParams {
    double left = 0.125, bottom = 0.11, right = 0.9, top = 0.88;
};

class Figure : public QObject {
    Q_OBJECT
public:
    // A figure of `width` x `height` inches at `dpi`, in the style in force.
    explicit Figure(double width = 5, double height = 3, double dpi = 100, QObject* parent = nullptr);
    ~Figure() override;

    FigureCanvas* canvas() const;
    const std::vector<Axes*>& axes() const { return m_axes; }
    // The single cell of a 1 x 1 grid.  A second call returns the same axes.
    Axes* add_subplot();

    // Margins as fractions of the figure; values left out stay.  Turns the
    // tight layout off.
    void subplots_adjust(std::optional<double> left = {}, std::optional<double> bottom = {},
                         std::optional<double> right = {}, std::optional<double> top = {});
    SubplotParams subplotpars() const { return m_params; }
    // Automatic margins that fit the labels (until subplots_adjust).
    void tight_layout();
    bool isTightLayout() const { return m_tight; }

    void draw();       // redraw now
    void draw_idle();  // redraw at the next chance

    double dpi() const { return m_dpi; }
    QSizeF get_size_inches() const;
    double pointsToPixels(double pt) const { return pt * m_dpi / 72.0; }
    QColor facecolor() const { return m_face; }
    bool isDark() const { return m_dark; }

    // Writes the figure at the canvas's size (or the figure's own size when
    // the canvas is not laid out); the format from the extension: png, jpg,
    // jpeg, bmp, pdf.  Returns false on failure or an unknown extension.
    bool savefig(const QString& path);
    // The figure drawn into an image of the given pixel size (default: the
    // canvas's size or the figure's own size).
    QImage renderImage(QSize size = {});

    void delaxes(Axes* ax);

signals:
    void axesRemoved(mpl::Axes* ax);

private:
    QSize exportSize() const;
    Axes* makeTwin(Axes* parent);

    QPointer<FigureCanvas> m_canvas;
    std::vector<Axes*> m_axes;
    SubplotParams m_params;
    bool m_tight = false;
    double m_widthIn, m_heightIn, m_dpi;
    QColor m_face;
    bool m_dark = false;
    friend class Axes;
    friend class detail::AxisRect;
};

}  // namespace mpl
