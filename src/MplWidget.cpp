#include "MplWidget.h"

MplWidget::MplWidget(QWidget* parent, double width, double height, double dpi) : QFrame(parent)
{
    // A dark window colour (or a window brush equal to the dark brush)
    // switches the whole process to the dark plot style before this figure
    // is made; a light palette never switches back.
    const QPalette pal = palette();
    const QBrush window = pal.brush(QPalette::Window);
    const QColor c = window.color();
    if (window == pal.brush(QPalette::Dark) || (c.red() + c.green() + c.blue()) / 765.0 < 0.3)
        mpl::useStyle(QStringLiteral("dark_background"));

    fig = new mpl::Figure(width, height, dpi, this);
    axes = fig->add_subplot();
    figCanvas = fig->canvas();
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->addWidget(figCanvas);
}

MplWidget::~MplWidget()
{
    // The figure first, so that its axes take their items off a canvas that
    // still stands; then the canvas; the toolbars go with the frame.
    mpl::FigureCanvas* canvas = fig->canvas();  // none when it went first
    delete fig;
    delete canvas;
}

void MplWidget::appendToolbar(mpl::NavigationToolbar* tb, QBoxLayout::Direction dir)
{
    toolbar = tb;
    m_layout->setDirection(dir);
    m_layout->addWidget(tb);
}

void MplWidget::addVerticalToolbar()
{
    appendToolbar(new VerticalToolbar(figCanvas, qobject_cast<QWidget*>(parent())), QBoxLayout::RightToLeft);
}

void MplWidget::addVerticalToolbar_extended()
{
    appendToolbar(new VerticalToolbar_extended(figCanvas, qobject_cast<QWidget*>(parent())), QBoxLayout::RightToLeft);
}

void MplWidget::addHorizontalToolbar()
{
    appendToolbar(new mpl::NavigationToolbar(figCanvas, qobject_cast<QWidget*>(parent()), true),
                  QBoxLayout::TopToBottom);
}

VerticalToolbar::VerticalToolbar(mpl::FigureCanvas* canvas, QWidget* parent)
    : mpl::NavigationToolbar(canvas, parent, false)
{
    setOrientation(Qt::Vertical);
}

VerticalToolbar_extended::VerticalToolbar_extended(mpl::FigureCanvas* canvas, QWidget* parent)
    : mpl::NavigationToolbar(canvas, parent, false)
{
    setOrientation(Qt::Vertical);
    func = nullptr;
}

void VerticalToolbar_extended::home()
{
    mpl::NavigationToolbar::home();
    if (func)
        func();
}

void VerticalToolbar_extended::cornect_addBaseMap(std::function<void()> f)
{
    func = std::move(f);
}
