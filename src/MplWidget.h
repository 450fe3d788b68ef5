#pragma once
// The plot-canvas widget: a frame with one figure, its main axes, the canvas
// that shows it and, once asked for, a navigation toolbar.

#include "gui/mpl.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPointer>
#include <functional>

class MplWidget : public QFrame {
    Q_OBJECT
public:
    explicit MplWidget(QWidget* parent = nullptr, double width = 5, double height = 3, double dpi = 100);
    ~MplWidget() override;

    void addVerticalToolbar();
    void addVerticalToolbar_extended();
    void addHorizontalToolbar();

    mpl::Figure* fig = nullptr;
    mpl::Axes* axes = nullptr;
    mpl::FigureCanvas* figCanvas = nullptr;
    mpl::NavigationToolbar* toolbar = nullptr;  // after a toolbar call
    QPointer<mpl::Axes> axY2;                   // the data-misfit twin axes, when there is one

private:
    void appendToolbar(mpl::NavigationToolbar* tb, QBoxLayout::Direction dir);
    QBoxLayout* m_layout = nullptr;
};

// A navigation toolbar standing upright, without the coordinate read-out.
class VerticalToolbar : public mpl::NavigationToolbar {
    Q_OBJECT
public:
    explicit VerticalToolbar(mpl::FigureCanvas* canvas, QWidget* parent = nullptr);
};

// The same, whose Home also runs a callback afterwards (the map redraws its
// base map for the restored view).
class VerticalToolbar_extended : public mpl::NavigationToolbar {
    Q_OBJECT
public:
    explicit VerticalToolbar_extended(mpl::FigureCanvas* canvas, QWidget* parent = nullptr);
    void home() override;
    void cornect_addBaseMap(std::function<void()> f);

    std::function<void()> func;
};
