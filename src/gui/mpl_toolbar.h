#pragma once
// The navigation toolbar: Home, Back, Forward over a view history of every
// axes of the figure, Pan and Zoom modes, Subplots, Customize and Save.

#include <QPointF>
#include <QPointer>
#include <QToolBar>
#include <map>
#include <utility>
#include <vector>

class QLabel;
class QMouseEvent;

namespace mpl {

class Axes;
class FigureCanvas;

class NavigationToolbar : public QToolBar {
    Q_OBJECT
public:
    enum class Mode { None, Pan, Zoom };

    NavigationToolbar(FigureCanvas* canvas, QWidget* parent = nullptr, bool coordinates = true);
    ~NavigationToolbar() override;

    FigureCanvas* canvas() const { return m_canvas; }
    Mode mode() const { return m_mode; }
    bool hasCoordinates() const { return m_coords != nullptr; }
    QLabel* coordinatesLabel() const { return m_coords; }
    // The actions by name: "home", "back", "forward", "pan", "zoom",
    // "subplots", "customize", "save".
    QAction* namedAction(const QString& name) const;

    virtual void home();
    void back();
    void forward();
    void pan();   // toggles the pan mode
    void zoom();  // toggles the zoom mode
    void configure_subplots();
    void edit_parameters();
    void save_figure();
    // Empties the view history: the view in place when the next pan or zoom
    // starts becomes Home.  (Hides QWidget::update on purpose.)
    void update();
    // Stores the current view of every axes as the newest history entry.
    void push_current();

    int historySize() const { return int(m_history.size()); }
    int historyPosition() const { return m_pos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct AxesView {
        std::pair<double, double> x, y;
    };
    using View = std::map<Axes*, AxesView>;
    View currentView() const;
    void applyView(const View& v);
    void setMode(Mode m);
    void updateButtons();
    void beginInteraction();
    void showCoordinates(QMouseEvent* e);
    // A press that starts a zoom rectangle: left (zoom in) or right (zoom
    // out) button, inside an axes.
    bool startsZoom(const QMouseEvent* press) const;
    // Ends a zoom rectangle dragged from m_zoomFrom to `to`.
    void zoomToRect(QPointF to);
    Axes* axesAt(const QPoint& p) const;

    QPointer<FigureCanvas> m_canvas;
    QLabel* m_coords = nullptr;
    Mode m_mode = Mode::None;
    std::vector<View> m_history;
    int m_pos = -1;
    std::map<QString, QAction*> m_actions;
    // zoom rectangle: where its drag was pressed
    QPointF m_zoomFrom;
    bool m_zoomOut = false;  // dragged with the right button
    // right-drag zoom
    bool m_rightDrag = false;
    QPoint m_pressPos;
    std::vector<std::pair<QPointer<Axes>, AxesView>> m_pressViews;
    QPointer<Axes> m_pressAxes;
    bool m_panning = false;
};

}  // namespace mpl
