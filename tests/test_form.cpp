// The main-window form built on a bare QMainWindow: the widget tree, its
// sizes, policies, frames, fonts, colours, layouts and texts, the laid-out
// widths, the dock, and the icon resource.
#include "Resources.h"
#include "ui_Lumora.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QStyle>
#include <QtTest>

namespace {

// "Preferred/Preferred,2/0" -> the size policy.
QSizePolicy policy(const QString& text)
{
    // Lists only the policies the tables use. A name not in it would come back from value() as 0,
    // which is Fixed, so a new policy has to be added here before a row names it.
    static const QHash<QString, QSizePolicy::Policy> names = {
        {"Fixed", QSizePolicy::Fixed}, {"Preferred", QSizePolicy::Preferred}, {"Ignored", QSizePolicy::Ignored}};
    // The text must have both halves. "Fixed/Fixed,60/0" gives Fixed in both directions,
    // horizontal stretch 60 and vertical stretch 0.
    const QStringList parts = text.split(u',');
    const QStringList kinds = parts[0].split(u'/');
    const QStringList stretch = parts[1].split(u'/');
    QSizePolicy p(names.value(kinds[0]), names.value(kinds[1]));
    p.setHorizontalStretch(stretch[0].toInt());
    p.setVerticalStretch(stretch[1].toInt());
    return p;
}

// A fresh form for one test. The window owns all widgets, and `ui` only points to them, so nothing
// taken from it may outlive the Built.
struct Built {
    QMainWindow window;
    Ui_MainWindow ui;
    Built() { ui.setupUi(&window); }
    // Searches all levels below the window but not the window itself; null when no widget has the
    // name.
    QWidget* w(const QString& name) const { return window.findChild<QWidget*>(name); }
};

}  // namespace

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void iconResource();
    void window();
    void namedWindowKeepsItsName();
    void tree_data();
    void tree();
    void arrowBoxChildren();
    void fieldsAreTheWidgets();
    void sizes_data();
    void sizes();
    void frames_data();
    void frames();
    void fonts_data();
    void fonts();
    void lineSelectorColours();
    void arrowButtons();
    void customContextMenus();
    void rightClickStaysWithTheWidget();
    void layouts_data();
    void layouts();
    void dock();
    void texts();
    void placeholders();
    void sortingKeptAroundRetranslate_data();
    void sortingKeptAroundRetranslate();
    void laidOut_data();
    void laidOut();
};

// QtTest calls this once before the first test. The icon tests read from ":/Icon/", so the
// resources must be registered by then.
void TestForm::initTestCase()
{
    lumora_init_resources();
}

void TestForm::iconResource()
{
    QFile file(QStringLiteral(":/Icon/Program_Icon.png"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The first chunk follows the 8 byte signature: 4 bytes of length, then its name at offset 12.
    // Its data starts at 16 with width and height of 4 bytes each, the bit depth at 24 and the
    // colour type at 25.
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(uchar(png.at(25)), uchar(3));  // colour type 3: indexed colour
    const QImage image = QImage::fromData(png);
    QCOMPARE(image.size(), QSize(779, 779));
}

void TestForm::window()
{
    Built b;
    // The window came without a name, so setupUi gave it this one; namedWindowKeepsItsName covers
    // the other case.
    QCOMPARE(b.window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(b.window.size(), QSize(1656, 1044));
    QCOMPARE(b.window.minimumSize(), QSize(350, 200));
    QVERIFY(!b.window.windowIcon().isNull());
    // QIcon does not scale a picture up, so getting 779 x 779 back shows that the icon holds the
    // full-size image.
    QCOMPARE(b.window.windowIcon().pixmap(QSize(779, 779)).size(), QSize(779, 779));
    QCOMPARE(b.window.centralWidget(), b.ui.centralwidget);
    // menuWidget() and the searches below only look. menuBar() and statusBar() would create the
    // missing bar and so spoil the check.
    QVERIFY(!b.window.menuWidget());
    QVERIFY(b.window.findChildren<QToolBar*>().isEmpty());
    QVERIFY(!b.window.findChild<QStatusBar*>());
}

// setupUi may name the window only if it has no name yet; a name set beforehand must survive.
void TestForm::namedWindowKeepsItsName()
{
    QMainWindow named;
    named.setObjectName(QStringLiteral("MyApp"));
    Ui_MainWindow ui;
    ui.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("MyApp"));
}

void TestForm::tree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("layout");  // of the parent, holding the widget
    // The position in that layout; -1 goes with an empty layout name, and then neither is checked.
    QTest::addColumn<int>("index");
    // The window's own layout manages this widget, as it does the dock, so no named layout is
    // given.
    QTest::newRow("centralwidget") << "centralwidget" << "QWidget" << "MainWindow" << "" << -1;
    QTest::newRow("Left_Main_frame") << "Left_Main_frame" << "QFrame" << "centralwidget" << "horizontalLayout_5" << 0;
    QTest::newRow("Left_top_frame") << "Left_top_frame" << "QFrame" << "Left_Main_frame" << "verticalLayout_2" << 0;
    QTest::newRow("OpenProj_pushButton") << "OpenProj_pushButton" << "QPushButton" << "Left_top_frame" << "horizontalLayout" << 0;
    QTest::newRow("label") << "label" << "QLabel" << "Left_Main_frame" << "verticalLayout_2" << 1;
    QTest::newRow("Project_listWidget") << "Project_listWidget" << "QListWidget" << "Left_Main_frame" << "verticalLayout_2" << 2;
    QTest::newRow("Right_Main_frame") << "Right_Main_frame" << "QFrame" << "centralwidget" << "horizontalLayout_5" << 1;
    QTest::newRow("Map_PlotWiget") << "Map_PlotWiget" << "MplWidget" << "Right_Main_frame" << "verticalLayout" << 0;
    QTest::newRow("frame") << "frame" << "QFrame" << "Right_Main_frame" << "verticalLayout" << 1;
    QTest::newRow("RefreshBaseMapButton") << "RefreshBaseMapButton" << "QPushButton" << "frame" << "horizontalLayout_6" << 0;
    QTest::newRow("label_BaseMap") << "label_BaseMap" << "QLabel" << "frame" << "horizontalLayout_6" << 1;
    QTest::newRow("comboBox_Map") << "comboBox_Map" << "QComboBox" << "frame" << "horizontalLayout_6" << 2;
    QTest::newRow("dockWidget_Sec") << "dockWidget_Sec" << "QDockWidget" << "MainWindow" << "" << -1;
    QTest::newRow("dockWidgetContents") << "dockWidgetContents" << "QWidget" << "dockWidget_Sec" << "" << -1;
    QTest::newRow("SecFrame") << "SecFrame" << "QFrame" << "dockWidgetContents" << "horizontalLayout_4" << 0;
    QTest::newRow("Sec1Frame") << "Sec1Frame" << "QFrame" << "SecFrame" << "Tight_2" << 0;
    QTest::newRow("LineSelect_frame1") << "LineSelect_frame1" << "QFrame" << "Sec1Frame" << "verticalLayout_3" << 0;
    QTest::newRow("CalArrowsBox1") << "CalArrowsBox1" << "QFrame" << "LineSelect_frame1" << "horizontalLayout_2" << 0;
    // The line selector and its two arrows stand in no layout; arrowBoxChildren checks their fixed
    // places.
    QTest::newRow("Line_comboBox1") << "Line_comboBox1" << "QComboBox" << "CalArrowsBox1" << "" << -1;
    QTest::newRow("ArrowButtonRight1") << "ArrowButtonRight1" << "QToolButton" << "CalArrowsBox1" << "" << -1;
    QTest::newRow("ArrowButtonLeft1") << "ArrowButtonLeft1" << "QToolButton" << "CalArrowsBox1" << "" << -1;
    QTest::newRow("PlotWidget1") << "PlotWidget1" << "MplWidget" << "Sec1Frame" << "verticalLayout_3" << 1;
    QTest::newRow("Sec2Frame") << "Sec2Frame" << "QFrame" << "SecFrame" << "Tight_2" << 1;
    QTest::newRow("LineSelect_frame2") << "LineSelect_frame2" << "QFrame" << "Sec2Frame" << "verticalLayout_4" << 0;
    QTest::newRow("CalArrowsBox2") << "CalArrowsBox2" << "QFrame" << "LineSelect_frame2" << "horizontalLayout_3" << 0;
    QTest::newRow("Line_comboBox2") << "Line_comboBox2" << "QComboBox" << "CalArrowsBox2" << "" << -1;
    QTest::newRow("ArrowButtonRight2") << "ArrowButtonRight2" << "QToolButton" << "CalArrowsBox2" << "" << -1;
    QTest::newRow("ArrowButtonLeft2") << "ArrowButtonLeft2" << "QToolButton" << "CalArrowsBox2" << "" << -1;
    QTest::newRow("PlotWidget2") << "PlotWidget2" << "MplWidget" << "Sec2Frame" << "verticalLayout_4" << 1;
    QTest::newRow("ColorScale_frame") << "ColorScale_frame" << "QFrame" << "dockWidgetContents" << "horizontalLayout_4" << 1;
}

void TestForm::tree()
{
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, parent);
    QFETCH(QString, layout);
    QFETCH(int, index);
    Built b;
    // Counts all matches, because findChild, which Built::w uses, would return the first one and
    // hide a name used twice.
    const QList<QWidget*> found = b.window.findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* w = found.first();
    // The meta object gives the widget's exact class, so a QFrame standing where a QLabel is
    // expected, or a plain QWidget for an MplWidget, is noticed.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), cls);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    if (!layout.isEmpty()) {
        QLayout* l = w->parentWidget()->layout();
        QVERIFY(l);
        QCOMPARE(l->objectName(), layout);
        // indexOf gives -1 for a widget the layout does not hold, so this checks both membership
        // and place.
        QCOMPARE(l->indexOf(w), index);
    }
}

// The three children are placed by hand, so their geometry is valid at once and the window need
// not be shown.
void TestForm::arrowBoxChildren()
{
    Built b;
    for (int n : {1, 2}) {
        QWidget* box = b.w(QStringLiteral("CalArrowsBox%1").arg(n));
        QVERIFY(!box->layout());
        QStringList order;
        // The order of children is also their stacking order, later ones on top, and the boxes
        // overlap: the selector covers x 23 to 97, the right arrow starts at 91 and the left arrow
        // ends at 27. Created after the selector, the arrows lie above it.
        for (QObject* c : box->children())
            order << c->objectName();
        QCOMPARE(order, (QStringList{QStringLiteral("Line_comboBox%1").arg(n), QStringLiteral("ArrowButtonRight%1").arg(n),
                                     QStringLiteral("ArrowButtonLeft%1").arg(n)}));
        QCOMPARE(b.w(QStringLiteral("Line_comboBox%1").arg(n))->geometry(), QRect(23, 0, 75, 24));
        QCOMPARE(b.w(QStringLiteral("ArrowButtonRight%1").arg(n))->geometry(), QRect(91, 1, 23, 21));
        QCOMPARE(b.w(QStringLiteral("ArrowButtonLeft%1").arg(n))->geometry(), QRect(5, 1, 23, 21));
    }
    // The layout exists but is empty in the bare form.
    QVERIFY(b.ui.ColorScale_frame->layout()->isEmpty());
}

// The other tests reach widgets by name or by field; this one ties the two together for a
// selection of fields. QObject is the common type, since layouts are in the list beside widgets.
void TestForm::fieldsAreTheWidgets()
{
    Built b;
    const QList<QPair<QObject*, const char*>> fields = {
        {b.ui.centralwidget, "centralwidget"}, {b.ui.Left_Main_frame, "Left_Main_frame"},
        {b.ui.Project_listWidget, "Project_listWidget"}, {b.ui.Map_PlotWiget, "Map_PlotWiget"},
        {b.ui.comboBox_Map, "comboBox_Map"}, {b.ui.dockWidget_Sec, "dockWidget_Sec"},
        {b.ui.PlotWidget1, "PlotWidget1"}, {b.ui.PlotWidget2, "PlotWidget2"},
        {b.ui.Line_comboBox1, "Line_comboBox1"}, {b.ui.ArrowButtonLeft2, "ArrowButtonLeft2"},
        {b.ui.ColorScale_frame, "ColorScale_frame"}, {b.ui.verticalLayout_5, "verticalLayout_5"},
        {b.ui.Tight_2, "Tight_2"}, {b.ui.horizontalLayout_6, "horizontalLayout_6"}};
    for (const auto& f : fields)
        QCOMPARE(f.first->objectName(), QString::fromLatin1(f.second));
    QCOMPARE(b.ui.Map_PlotWiget->parentWidget(), b.ui.Right_Main_frame);
}

void TestForm::sizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("policy");  // empty: the class's own
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<QSize>("base");
    // Qt's value for no upper limit. A maximum that uses M in one direction is bounded only in the
    // other.
    const int M = QWIDGETSIZE_MAX;
    const QSize none(0, 0), big(M, M);
    QTest::newRow("centralwidget") << "centralwidget" << "Preferred/Preferred,1/1" << QSize(350, 200) << big << QSize(0, 500);
    // Minimum and maximum width are both 200, which pins the column's width at every window size,
    // as laidOut checks; the stretch of 2 cannot widen it.
    QTest::newRow("Left_Main_frame") << "Left_Main_frame" << "Preferred/Preferred,2/0" << QSize(200, 60) << QSize(200, M) << none;
    QTest::newRow("OpenProj_pushButton") << "OpenProj_pushButton" << "" << QSize(0, 31) << big << none;
    QTest::newRow("Project_listWidget") << "Project_listWidget" << "" << QSize(0, 20) << big << none;
    QTest::newRow("Right_Main_frame") << "Right_Main_frame" << "Preferred/Preferred,0/0" << QSize(100, 60) << big << none;
    QTest::newRow("Map_PlotWiget") << "Map_PlotWiget" << "Preferred/Preferred,0/0" << QSize(200, 0) << big << none;
    QTest::newRow("frame") << "frame" << "" << none << QSize(380, 34) << none;
    QTest::newRow("RefreshBaseMapButton") << "RefreshBaseMapButton" << "" << QSize(120, 31) << QSize(120, M) << none;
    QTest::newRow("label_BaseMap") << "label_BaseMap" << "" << QSize(0, 31) << big << none;
    QTest::newRow("comboBox_Map") << "comboBox_Map" << "" << QSize(171, 31) << big << none;
    // Ignored means that the layout takes no account of the dock's size hint; only the minimum of
    // 200 x 100 still holds.
    QTest::newRow("dockWidget_Sec") << "dockWidget_Sec" << "Ignored/Ignored,0/0" << QSize(200, 100) << big << QSize(0, 500);
    QTest::newRow("dockWidgetContents") << "dockWidgetContents" << "" << QSize(20, 20) << big << QSize(0, 500);
    QTest::newRow("SecFrame") << "SecFrame" << "Preferred/Preferred,90/0" << none << big << none;
    // Sec1Frame and Sec2Frame have the same vertical stretch, 50, which is why laidOut can expect
    // equal heights.
    QTest::newRow("Sec1Frame") << "Sec1Frame" << "Preferred/Preferred,0/50" << QSize(0, 20) << big << none;
    QTest::newRow("LineSelect_frame1") << "LineSelect_frame1" << "Fixed/Fixed,0/0" << none << big << none;
    QTest::newRow("CalArrowsBox1") << "CalArrowsBox1" << "Fixed/Fixed,60/0" << QSize(121, 24) << big << none;
    QTest::newRow("Line_comboBox1") << "Line_comboBox1" << "Fixed/Fixed,0/0" << QSize(75, 21) << big << none;
    QTest::newRow("PlotWidget1") << "PlotWidget1" << "Preferred/Preferred,0/0" << QSize(200, 50) << big << none;
    QTest::newRow("Sec2Frame") << "Sec2Frame" << "Preferred/Preferred,0/50" << QSize(0, 20) << big << none;
    QTest::newRow("LineSelect_frame2") << "LineSelect_frame2" << "Fixed/Fixed,0/0" << none << big << none;
    QTest::newRow("CalArrowsBox2") << "CalArrowsBox2" << "Fixed/Fixed,60/0" << QSize(121, 24) << big << none;
    QTest::newRow("Line_comboBox2") << "Line_comboBox2" << "Fixed/Fixed,0/0" << QSize(75, 21) << big << none;
    QTest::newRow("PlotWidget2") << "PlotWidget2" << "Preferred/Preferred,0/0" << QSize(200, 50) << big << none;
    // Maximum width below the minimum, kept as set.
    QTest::newRow("ColorScale_frame") << "ColorScale_frame" << "" << QSize(85, 0) << QSize(70, M) << none;
}

void TestForm::sizes()
{
    QFETCH(QString, name);
    QFETCH(QString, policy);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(QSize, base);
    Built b;
    QWidget* w = b.w(name);
    QVERIFY(w);
    // An empty text skips the policy, since the class's own default is not something the form
    // sets.
    if (!policy.isEmpty()) {
        // The local `policy` from the table hides the function of that name, hence the leading ::.
        const QSizePolicy expected = ::policy(policy);
        // Compared part by part. Comparing the whole QSizePolicy would also take in the control
        // type and the height-for-width flag, about which the text says nothing.
        QCOMPARE(w->sizePolicy().horizontalPolicy(), expected.horizontalPolicy());
        QCOMPARE(w->sizePolicy().verticalPolicy(), expected.verticalPolicy());
        QCOMPARE(w->sizePolicy().horizontalStretch(), expected.horizontalStretch());
        QCOMPARE(w->sizePolicy().verticalStretch(), expected.verticalStretch());
    }
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->maximumSize(), maximum);
    QCOMPARE(w->baseSize(), base);
}

void TestForm::frames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("shadow");  // -1: not checked
    QTest::addColumn<int>("lineWidth");
    const int styled = QFrame::StyledPanel, raised = QFrame::Raised, none = QFrame::NoFrame;
    // The name serves as the row's tag too, so a failure shows which frame is meant.
    for (const char* n : {"Left_Main_frame", "Left_top_frame", "Right_Main_frame", "SecFrame", "Sec1Frame", "ColorScale_frame"})
        QTest::newRow(n) << n << styled << raised << 1;
    // Stands apart from its twin Sec1Frame because its line width is 0, not 1.
    QTest::newRow("Sec2Frame") << "Sec2Frame" << styled << raised << 0;
    // These have no frame, so a shadow would have no effect and is left unchecked.
    for (const char* n : {"frame", "LineSelect_frame1", "CalArrowsBox1", "LineSelect_frame2", "CalArrowsBox2"})
        QTest::newRow(n) << n << none << -1 << 1;
}

void TestForm::frames()
{
    QFETCH(QString, name);
    QFETCH(int, shape);
    QFETCH(int, shadow);
    QFETCH(int, lineWidth);
    Built b;
    // The cast also checks that the widget is a QFrame at all; null fails the next line.
    auto* f = qobject_cast<QFrame*>(b.w(name));
    QVERIFY(f);
    QCOMPARE(int(f->frameShape()), shape);
    if (shadow >= 0)
        QCOMPARE(int(f->frameShadow()), shadow);
    QCOMPARE(f->lineWidth(), lineWidth);
}

void TestForm::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pointSize");  // 0: the application's
    QTest::addColumn<bool>("bold");
    for (const char* n : {"OpenProj_pushButton", "RefreshBaseMapButton", "label_BaseMap", "comboBox_Map"})
        QTest::newRow(n) << n << 10 << false;
    QTest::newRow("label") << "label" << 12 << true;
    QTest::newRow("Project_listWidget") << "Project_listWidget" << 11 << false;
    // Only the weight is set here; the size follows the application font.
    QTest::newRow("Line_comboBox1") << "Line_comboBox1" << 0 << true;
    QTest::newRow("Line_comboBox2") << "Line_comboBox2" << 0 << true;
    // A neighbour of the bold selector, to show that the bold font does not spread to the buttons
    // beside it.
    QTest::newRow("ArrowButtonLeft1 untouched") << "ArrowButtonLeft1" << 0 << false;
}

void TestForm::fonts()
{
    QFETCH(QString, name);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    Built b;
    const QFont f = b.w(name)->font();
    // A table size of 0 stands for the application's size, so the row holds on any system font.
    QCOMPARE(f.pointSize(), pointSize ? pointSize : QApplication::font().pointSize());
    QCOMPARE(f.bold(), bold);
    // The form sets sizes and weight but no family; the family must stay the application's.
    QCOMPARE(f.family(), QApplication::font().family());
    QCOMPARE(f.italic(), false);
}

void TestForm::lineSelectorColours()
{
    Built b;
    const QList<QPair<QWidget*, QColor>> selectors = {{b.ui.Line_comboBox1, QColor(214, 39, 40, 228)},
                                                      {b.ui.Line_comboBox2, QColor(255, 127, 14, 228)}};
    // The palette a combo box has without any change by the form. Both selectors are of the same
    // class, so one serves for both.
    const QPalette plain = QApplication::palette(b.ui.Line_comboBox1);
    for (const auto& s : selectors) {
        const QPalette p = s.first->palette();
        // The colour is set for these two groups only; below, the disabled text must still have
        // the default, so a disabled selector looks like any other.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(p.brush(g, QPalette::Text).color(), s.second);
            QCOMPARE(p.brush(g, QPalette::Text).style(), Qt::SolidPattern);
        }
        QCOMPARE(p.brush(QPalette::Disabled, QPalette::Text), plain.brush(QPalette::Disabled, QPalette::Text));
        // Two other roles are compared as well, to show that only the text colour was changed.
        QCOMPARE(p.brush(QPalette::Active, QPalette::Window), plain.brush(QPalette::Active, QPalette::Window));
        QCOMPARE(p.brush(QPalette::Active, QPalette::ButtonText), plain.brush(QPalette::Active, QPalette::ButtonText));
    }
}

void TestForm::arrowButtons()
{
    Built b;
    const QList<QPair<QToolButton*, Qt::ArrowType>> buttons = {
        {b.ui.ArrowButtonRight1, Qt::RightArrow}, {b.ui.ArrowButtonLeft1, Qt::LeftArrow},
        {b.ui.ArrowButtonRight2, Qt::RightArrow}, {b.ui.ArrowButtonLeft2, Qt::LeftArrow}};
    for (const auto& [button, arrow] : buttons) {
        QCOMPARE(button->arrowType(), arrow);
        // A widget without a cursor of its own also reports an arrow, so the shape alone proves
        // nothing; this attribute is set only when a cursor was given explicitly.
        QVERIFY(button->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        // The text is there although a button with an arrow type shows the arrow in its place
        // under the default icon-only style.
        QCOMPARE(button->text(), QStringLiteral("..."));
    }
}

void TestForm::customContextMenus()
{
    Built b;
    QStringList custom;
    // Goes over every widget below the window, the inner parts of Qt's own widgets included, so
    // one extra widget with this policy fails the test.
    for (QWidget* w : b.window.findChildren<QWidget*>()) {
        if (w->contextMenuPolicy() == Qt::CustomContextMenu)
            custom << w->objectName();
    }
    // Both lists are sorted, so the comparison does not depend on the order of the tree.
    custom.sort();
    QStringList expected{"ColorScale_frame", "Map_PlotWiget", "PlotWidget1", "PlotWidget2", "Project_listWidget", "SecFrame"};
    expected.sort();
    QCOMPARE(custom, expected);
}

namespace {
// Counts context menu events that reach the watched object. It returns false, so it does not stop
// them.
class ContextMenuCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::ContextMenu)
            ++count;
        return false;
    }
};
}  // namespace

// A right click on one of the six widgets must give one signal and go no further. This matters
// because they are nested: PlotWidget1 lies inside SecFrame, which has a menu of its own.
void TestForm::rightClickStaysWithTheWidget()
{
    Built b;
    for (QWidget* w : QList<QWidget*>{b.ui.Project_listWidget, b.ui.Map_PlotWiget, b.ui.SecFrame,
                                      b.ui.PlotWidget1, b.ui.PlotWidget2, b.ui.ColorScale_frame}) {
        // Made anew for each widget, so every round counts from zero.
        ContextMenuCounter parentSaw;
        w->parentWidget()->installEventFilter(&parentSaw);
        QSignalSpy requested(w, &QWidget::customContextMenuRequested);
        // The list's viewport covers its inner area and is what a real click hits; the list widget
        // has to turn the event on its viewport into its own signal.
        QWidget* target = w == b.ui.Project_listWidget ? b.ui.Project_listWidget->viewport() : w;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        // Delivered before the call returns, by way of QApplication, which passes an unaccepted
        // context menu event on to the parent. That is the path parentSaw watches.
        QApplication::sendEvent(target, &event);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(parentSaw.count, 0);
        // The form only announces the request; it must open no menu by itself.
        QVERIFY(!QApplication::activePopupWidget());
        w->parentWidget()->removeEventFilter(&parentSaw);
    }
}

void TestForm::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("owner");
    // Sets the gap between items, as opposed to the stretch of the items, which comes from their
    // size policies in sizes_data.
    QTest::addColumn<int>("spacing");     // -1: the style's default
    QTest::addColumn<QString>("margins"); // "l,t,r,b", empty: the style's default
    QTest::addColumn<QStringList>("items");
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5" << "QHBoxLayout" << "centralwidget" << -1 << "2,2,2,1" << QStringList{"Left_Main_frame", "Right_Main_frame"};
    QTest::newRow("verticalLayout_2") << "verticalLayout_2" << "QVBoxLayout" << "Left_Main_frame" << -1 << "" << QStringList{"Left_top_frame", "label", "Project_listWidget"};
    QTest::newRow("horizontalLayout") << "horizontalLayout" << "QHBoxLayout" << "Left_top_frame" << 1 << "3,3,3,9" << QStringList{"OpenProj_pushButton"};
    QTest::newRow("verticalLayout") << "verticalLayout" << "QVBoxLayout" << "Right_Main_frame" << 0 << "2,0,2,2" << QStringList{"Map_PlotWiget", "frame"};
    QTest::newRow("horizontalLayout_6") << "horizontalLayout_6" << "QHBoxLayout" << "frame" << -1 << "0,0,0,0" << QStringList{"RefreshBaseMapButton", "label_BaseMap", "comboBox_Map"};
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4" << "QHBoxLayout" << "dockWidgetContents" << 1 << "0,0,0,0" << QStringList{"SecFrame", "ColorScale_frame"};
    QTest::newRow("Tight_2") << "Tight_2" << "QVBoxLayout" << "SecFrame" << 1 << "1,1,1,1" << QStringList{"Sec1Frame", "Sec2Frame"};
    QTest::newRow("verticalLayout_3") << "verticalLayout_3" << "QVBoxLayout" << "Sec1Frame" << 1 << "1,1,1,1" << QStringList{"LineSelect_frame1", "PlotWidget1"};
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2" << "QHBoxLayout" << "LineSelect_frame1" << 0 << "0,0,0,0" << QStringList{"CalArrowsBox1"};
    QTest::newRow("verticalLayout_4") << "verticalLayout_4" << "QVBoxLayout" << "Sec2Frame" << -1 << "1,1,1,1" << QStringList{"LineSelect_frame2", "PlotWidget2"};
    QTest::newRow("horizontalLayout_3") << "horizontalLayout_3" << "QHBoxLayout" << "LineSelect_frame2" << 0 << "0,0,0,0" << QStringList{"CalArrowsBox2"};
    // No items: the form leaves this layout empty, but its spacing and margins are fixed already.
    QTest::newRow("verticalLayout_5") << "verticalLayout_5" << "QVBoxLayout" << "ColorScale_frame" << 1 << "1,1,1,1" << QStringList{};
}

void TestForm::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, owner);
    QFETCH(int, spacing);
    QFETCH(QString, margins);
    QFETCH(QStringList, items);
    Built b;
    QWidget* w = b.w(owner);
    // Null if the owner has no layout or one that is not a box; the exact class is compared
    // further down.
    auto* l = qobject_cast<QBoxLayout*>(w->layout());
    QVERIFY(l);
    QCOMPARE(l->objectName(), name);
    QCOMPARE(QString::fromLatin1(l->metaObject()->className()), cls);

    // What a fresh layout of the same kind on the same widget would have.
    QWidget probeOwner(w->parentWidget());
    // The probe takes the same direction, since horizontal and vertical default spacing can
    // differ, and its owner has a parent, since a style may give a window other margins than a
    // child. Both are locals declared after `b`, so they are gone before the window deletes its
    // children.
    QBoxLayout probe(l->direction(), &probeOwner);
    QCOMPARE(l->spacing(), spacing >= 0 ? spacing : probe.spacing());
    if (margins.isEmpty()) {
        QCOMPARE(l->contentsMargins(), probe.contentsMargins());
    } else {
        // The text has the order of the QMargins constructor: "3,3,3,9" is left, top and right 3,
        // bottom 9.
        const QStringList m = margins.split(u',');
        QCOMPARE(l->contentsMargins(), QMargins(m[0].toInt(), m[1].toInt(), m[2].toInt(), m[3].toInt()));
    }
    QStringList held;
    for (int i = 0; i < l->count(); ++i) {
        // Takes it that every item is a widget; for a spacer widget() is null, so a spacer in the
        // form would need a case of its own here.
        held << l->itemAt(i)->widget()->objectName();
        // This is the factor stored in the layout. It must stay 0 so that the stretch in the
        // widgets' size policies decides.
        QCOMPARE(l->stretch(i), 0);
        // The base-map label is the one item with an alignment: it sits at the right of its cell,
        // next to the combo box.
        const bool isLabel = l->itemAt(i)->widget()->objectName() == QLatin1String("label_BaseMap");
        QCOMPARE(l->itemAt(i)->alignment(), isLabel ? Qt::Alignment(Qt::AlignRight) : Qt::Alignment());
    }
    QCOMPARE(held, items);
}

void TestForm::dock()
{
    Built b;
    QDockWidget* d = b.ui.dockWidget_Sec;
    // An exact comparison: the user may float and move the dock but has no button to close it.
    QCOMPARE(d->features(), QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable);
    QVERIFY(!(d->features() & QDockWidget::DockWidgetClosable));
    QCOMPARE(d->allowedAreas(), Qt::DockWidgetAreas(Qt::BottomDockWidgetArea));
    for (Qt::DockWidgetArea a : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea})
        QVERIFY(!d->isAreaAllowed(a));
    // The area it is in, as opposed to the areas it is allowed in, which the lines above check.
    QCOMPARE(b.window.dockWidgetArea(d), Qt::BottomDockWidgetArea);
    QCOMPARE(d->widget(), b.ui.dockWidgetContents);
    QCOMPARE(d->windowTitle(), QStringLiteral("Sections"));
}

void TestForm::texts()
{
    Built b;
    QCOMPARE(b.window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(b.ui.OpenProj_pushButton->text(), QStringLiteral("Open Project"));
    QCOMPARE(b.ui.label->text(), QStringLiteral("Project"));
    QCOMPARE(b.ui.RefreshBaseMapButton->text(), QStringLiteral("Refresh Base Map"));
    QCOMPARE(b.ui.label_BaseMap->text(), QStringLiteral("Base Map:"));
    // Compared as raw HTML, so the markup and the line breaks in the path count as well as the
    // words.
    QCOMPARE(b.ui.label_BaseMap->toolTip(),
             QStringLiteral("<html><head/><body><p>For additional Base Maps, edit file:<br/><br/>"
                            "c:\\Users\\##\\AppData\\<br/>Local\\LumoraViewer\\<br/>settings.json</p></body></html>"));
    QCOMPARE(b.ui.label_BaseMap->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(b.ui.comboBox_Map->maxVisibleItems(), 5);
}

// The entries the bare form holds before any program code fills the lists: one in each, and
// selected in the combo boxes.
void TestForm::placeholders()
{
    Built b;
    QCOMPARE(b.ui.Project_listWidget->count(), 1);
    QCOMPARE(b.ui.Project_listWidget->item(0)->text(), QStringLiteral("Project1"));
    const QList<QPair<QComboBox*, QString>> combos = {{b.ui.comboBox_Map, QStringLiteral("OpenStreetMap.Mapnik")},
                                                      {b.ui.Line_comboBox1, QStringLiteral("1")},
                                                      {b.ui.Line_comboBox2, QStringLiteral("1")}};
    for (const auto& [combo, text] : combos) {
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), text);
        QCOMPARE(combo->currentIndex(), 0);
    }
}

void TestForm::sortingKeptAroundRetranslate_data()
{
    QTest::addColumn<bool>("sorting");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestForm::sortingKeptAroundRetranslate()
{
    QFETCH(bool, sorting);
    Built b;
    // A text that retranslateUi must replace, so the last check shows that it really wrote the
    // item again.
    b.ui.Project_listWidget->item(0)->setText(QStringLiteral("zzz"));
    b.ui.Project_listWidget->setSortingEnabled(sorting);
    // Setting texts by row is only sound while the list does not reorder itself, so sorting may be
    // off during the call; afterwards it has to be as it was, whether on or off.
    b.ui.retranslateUi(&b.window);
    QCOMPARE(b.ui.Project_listWidget->isSortingEnabled(), sorting);
    QCOMPARE(b.ui.Project_listWidget->item(0)->text(), QStringLiteral("Project1"));
}

void TestForm::laidOut_data()
{
    QTest::addColumn<QSize>("windowSize");
    // The size the form itself sets; the other two rows are well below and well above it, as fixed
    // widths must hold in both directions.
    QTest::newRow("as built") << QSize(1656, 1044);
    QTest::newRow("narrow") << QSize(700, 800);
    QTest::newRow("wide") << QSize(2400, 1300);
}

void TestForm::laidOut()
{
    QFETCH(QSize, windowSize);
    Built b;
    b.window.resize(windowSize);
    b.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.window));
    // Repeated until it holds, since the window system may apply the size some time after show().
    QTRY_COMPARE(b.window.size(), windowSize);
    // Lets pending layout work finish, so the sizes read below are final.
    QApplication::processEvents();

    QCOMPARE(b.ui.Left_Main_frame->width(), 200);
    QCOMPARE(b.ui.ColorScale_frame->width(), 85);
    QCOMPARE(b.ui.RefreshBaseMapButton->width(), 120);
    // The size equals the minimum from sizes_data; the Fixed policy keeps the box from growing.
    for (QWidget* box : {b.ui.CalArrowsBox1, b.ui.CalArrowsBox2})
        QCOMPARE(box->size(), QSize(121, 24));
    // Same size as the box inside, because the layout between them has no margins and no spacing.
    for (QWidget* f : {b.ui.LineSelect_frame1, b.ui.LineSelect_frame2})
        QCOMPARE(f->size(), QSize(121, 24));
    QVERIFY(b.ui.frame->width() <= 380);
    QVERIFY(b.ui.frame->height() <= 34);

    // Right column takes the rest of the central area.
    const QMargins cm = b.ui.horizontalLayout_5->contentsMargins();
    // In a central widget 2400 wide the column gets 2400 - 2 - 2 - 200 = 2196, less the spacing,
    // which is the style's own and so is read from the layout.
    QCOMPARE(b.ui.Right_Main_frame->width(),
             b.ui.centralwidget->width() - cm.left() - cm.right() - 200 - b.ui.horizontalLayout_5->spacing());
    // The map takes all height the base-map bar leaves.
    QCOMPARE(b.ui.Map_PlotWiget->height() + b.ui.frame->height() + 2,  // margins 0 and 2, spacing 0
             b.ui.Right_Main_frame->contentsRect().height());
    // The sections frame takes all width the colour-scale frame leaves.
    QCOMPARE(b.ui.SecFrame->width() + 1 + 85, b.ui.dockWidgetContents->width());
    // The two sections share the height equally.
    QVERIFY(qAbs(b.ui.Sec1Frame->height() - b.ui.Sec2Frame->height()) <= 1);
    // The dock lies under the central area.
    QVERIFY(b.ui.dockWidget_Sec->geometry().top() >= b.ui.centralwidget->geometry().bottom());
}

// Makes the application object and runs the slots, but registers no resources; initTestCase does
// that.
QTEST_MAIN(TestForm)
#include "test_form.moc"
