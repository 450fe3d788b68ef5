/*
 * Builds two modal dialogs, each run with exec() inside one function, so the local variables its
 * lambdas refer to live as long as the dialog is open. The margin dialog writes to the figure on
 * each edit that gives usable margins. The options dialog works on copies instead: it reads the
 * chosen axes, keeps the edits of curves and images in vectors parallel to the artists, and calls
 * the setters once after OK. One set of fields serves all curves, and another all images, so the
 * fields must be stored before they are refilled.
 */
#include "mpl_dialogs.h"

#include "mpl_canvas.h"
#include "mpl_figure.h"
#include "mpl_style.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace mpl {
namespace {

// The decimals are set before the value because the spin box rounds what it is given: 0.12345 is
// held as 0.123.
QDoubleSpinBox* fraction(double v, QWidget* parent)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(0.0, 1.0);
    s->setSingleStep(0.01);
    s->setDecimals(3);
    s->setValue(v);
    return s;
}

// Ten significant digits are kept, so 0.12345678912 appears as 0.1234567891, and that shorter
// value is what the caller reads back.
QLineEdit* number(double v, QWidget* parent)
{
    auto* e = new QLineEdit(QString::number(v, 'g', 10), parent);
    e->setValidator(new QDoubleValidator(e));
    return e;
}

QComboBox* choice(const QStringList& items, const QString& current, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->addItems(items);
    c->setCurrentText(current);
    return c;
}

}  // namespace

// Reads the margins once into p0, which Reset returns to. Close only ends the dialog and keeps
// what has been applied.
void showSubplotsDialog(Figure* fig, QWidget* parent)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(QObject::tr("Subplot configuration tool"));
    auto* form = new QFormLayout;
    const SubplotParams p0 = fig->subplotpars();
    auto* top = fraction(p0.top, &dlg);
    auto* bottom = fraction(p0.bottom, &dlg);
    auto* left = fraction(p0.left, &dlg);
    auto* right = fraction(p0.right, &dlg);
    form->addRow(QObject::tr("top"), top);
    form->addRow(QObject::tr("bottom"), bottom);
    form->addRow(QObject::tr("left"), left);
    form->addRow(QObject::tr("right"), right);
    auto apply = [=] {
        // Crossed or equal margins are not passed on: with right at 0.9, typing 0.95 for left
        // leaves the figure at its last usable margins until one of the two is changed.
        if (left->value() < right->value() && bottom->value() < top->value()) {
            fig->subplots_adjust(left->value(), bottom->value(), right->value(), top->value());
            fig->draw();
        }
    };
    // Connected only after the fields hold their first values, so opening the dialog neither
    // redraws nor turns a tight layout off.
    for (auto* s : {top, bottom, left, right})
        QObject::connect(s, &QDoubleSpinBox::valueChanged, &dlg, apply);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    QPushButton* tight = buttons->addButton(QObject::tr("Tight layout"), QDialogButtonBox::ActionRole);
    QPushButton* reset = buttons->addButton(QDialogButtonBox::Reset);
    // The four fields keep their numbers here. The next edit of one of them sends all four through
    // subplots_adjust, which ends the tight layout.
    QObject::connect(tight, &QPushButton::clicked, &dlg, [fig] {
        fig->tight_layout();
        fig->draw();
    });
    QObject::connect(reset, &QPushButton::clicked, &dlg, [=] {
        // Without the block, each setValue that changes a field would run apply and draw a mix of
        // old and new margins. The single call at the end applies all four together, even when no
        // field changed, and so also ends a tight layout.
        for (auto* s : {top, bottom, left, right})
            s->blockSignals(true);
        top->setValue(p0.top);
        bottom->setValue(p0.bottom);
        left->setValue(p0.left);
        right->setValue(p0.right);
        for (auto* s : {top, bottom, left, right})
            s->blockSignals(false);
        apply();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addLayout(form);
    lay->addWidget(buttons);
    dlg.exec();
}

// Picks an axes, fills the pages from it, and writes everything back in one go after OK. A figure
// with no axes opens nothing.
void showCustomizeDialog(Figure* fig, QWidget* parent)
{
    const auto& all = fig->axes();
    if (all.empty())
        return;
    Axes* ax = all.front();
    if (all.size() > 1) {
        QStringList names;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const QString label = all[i]->get_ylabel();
            // The index makes entries with equal labels distinct, such as "axes (0)" and "axes
            // (1)", so that indexOf below leads back to the right axes. The list is not editable,
            // so the pick is one of these names.
            names << QStringLiteral("%1 (%2)").arg(label.isEmpty() ? QObject::tr("axes") : label).arg(i);
        }
        bool ok = false;
        const QString pick = QInputDialog::getItem(parent, QObject::tr("Customize"), QObject::tr("Select axes:"),
                                                   names, 0, false, &ok);
        if (!ok)
            return;
        ax = all[std::size_t(names.indexOf(pick))];
    }

    QDialog dlg(parent);
    dlg.setWindowTitle(QObject::tr("Figure options"));
    auto* tabs = new QTabWidget(&dlg);

    // Axes.
    auto* axesPage = new QWidget;
    auto* af = new QFormLayout(axesPage);
    auto* title = new QLineEdit(ax->get_title(), axesPage);
    const auto [x0, x1] = ax->get_xlim();
    const auto [y0, y1] = ax->get_ylim();
    auto* xmin = number(x0, axesPage);
    auto* xmax = number(x1, axesPage);
    auto* xlabel = new QLineEdit(ax->get_xlabel(), axesPage);
    const QStringList scales{QStringLiteral("linear"), QStringLiteral("log")};
    auto* xscale = choice(scales, ax->get_xscale(), axesPage);
    auto* ymin = number(y0, axesPage);
    auto* ymax = number(y1, axesPage);
    auto* ylabel = new QLineEdit(ax->get_ylabel(), axesPage);
    auto* yscale = choice(scales, ax->get_yscale(), axesPage);
    af->addRow(QObject::tr("Title"), title);
    af->addRow(QObject::tr("X-Axis: Left"), xmin);
    af->addRow(QObject::tr("X-Axis: Right"), xmax);
    af->addRow(QObject::tr("X-Axis: Label"), xlabel);
    af->addRow(QObject::tr("X-Axis: Scale"), xscale);
    af->addRow(QObject::tr("Y-Axis: Bottom"), ymin);
    af->addRow(QObject::tr("Y-Axis: Top"), ymax);
    af->addRow(QObject::tr("Y-Axis: Label"), ylabel);
    af->addRow(QObject::tr("Y-Axis: Scale"), yscale);
    tabs->addTab(axesPage, QObject::tr("Axes"));

    // Curves: one set of fields, filled from the chosen curve.
    const std::vector<Line2D*> lines = ax->lines();
    // Filled by position here and in store, so the order of the members matters: label, style,
    // marker, color, then width and size.
    struct CurveEdit {
        QString label, style, marker, color;
        double width, size;
    };
    std::vector<CurveEdit> curves;
    for (Line2D* l : lines)
        curves.push_back({l->label(), lineStyleToString(l->linestyle()), l->marker().toString(),
                          l->color().name(QColor::HexArgb), l->linewidth(), l->markersize()});
    auto* curvePage = new QWidget;
    auto* cf = new QFormLayout(curvePage);
    auto* which = new QComboBox(curvePage);
    for (std::size_t i = 0; i < lines.size(); ++i)
        which->addItem(lines[i]->label().isEmpty() ? QStringLiteral("_line%1").arg(i) : lines[i]->label());
    auto* clabel = new QLineEdit(curvePage);
    auto* cstyle = choice({"-", "--", "-.", ":", "None"}, "-", curvePage);
    auto* cwidth = new QDoubleSpinBox(curvePage);
    cwidth->setRange(0, 50);
    auto* ccolor = new QLineEdit(curvePage);
    auto* cmarker = choice({"None", ".", "o", "s", "^", "v", "<", ">"}, "None", curvePage);
    auto* csize = new QDoubleSpinBox(curvePage);
    csize->setRange(0, 100);
    cf->addRow(QObject::tr("Curve"), which);
    cf->addRow(QObject::tr("Label"), clabel);
    cf->addRow(QObject::tr("Line style"), cstyle);
    cf->addRow(QObject::tr("Width"), cwidth);
    cf->addRow(QObject::tr("Color (RGBA)"), ccolor);
    cf->addRow(QObject::tr("Marker"), cmarker);
    cf->addRow(QObject::tr("Marker size"), csize);
    int shown = -1;
    // Copies the fields into the entry of the curve on show. A shown of -1 means that no curve has
    // been loaded yet, or that there are none.
    auto store = [&] {
        if (shown < 0)
            return;
        curves[std::size_t(shown)] = {clabel->text(), cstyle->currentText(), cmarker->currentText(), ccolor->text(),
                                      cwidth->value(), csize->value()};
    };
    // Stores the outgoing curve first, while shown still names it and the fields still hold its
    // values; setting shown earlier would write them into the wrong entry. A visited curve thus
    // takes on the limits of the fields: a width of 60 becomes 50. Curves not visited keep their
    // exact values.
    auto load = [&](int i) {
        store();
        shown = i;
        if (i < 0)
            return;
        const CurveEdit& c = curves[std::size_t(i)];
        clabel->setText(c.label);
        cstyle->setCurrentText(c.style);
        cwidth->setValue(c.width);
        ccolor->setText(c.color);
        // A marker outside the fixed list needs an entry of its own, because setCurrentText on a
        // list that is not editable ignores unknown text and would leave the previous curve's
        // marker selected.
        if (cmarker->findText(c.marker) < 0)
            cmarker->addItem(c.marker);
        cmarker->setCurrentText(c.marker);
        csize->setValue(c.size);
    };
    QObject::connect(which, &QComboBox::currentIndexChanged, &dlg, load);
    // The combo box selected its first entry while it was being filled, before the connection
    // existed, so the first load is made by hand.
    load(which->currentIndex());
    // The page has no parent until addTab takes it, so an unused one is deleted here. With no
    // curves the index is -1 and shown stays -1, which keeps the later store() away from the
    // deleted fields.
    if (!lines.empty())
        tabs->addTab(curvePage, QObject::tr("Curves"));
    else
        delete curvePage;

    // Images.
    const std::vector<AxesImage*> images = ax->images();
    std::vector<std::pair<QString, QString>> imageEdits;
    for (AxesImage* im : images)
        imageEdits.push_back({im->label(), im->interpolation() == Interpolation::Bilinear ? "bilinear" : "nearest"});
    auto* imagePage = new QWidget;
    auto* imf = new QFormLayout(imagePage);
    auto* iwhich = new QComboBox(imagePage);
    for (std::size_t i = 0; i < images.size(); ++i)
        iwhich->addItem(images[i]->label().isEmpty() ? QStringLiteral("_image%1").arg(i) : images[i]->label());
    auto* ilabel = new QLineEdit(imagePage);
    auto* interp = choice({"nearest", "bilinear"}, "nearest", imagePage);
    imf->addRow(QObject::tr("Image"), iwhich);
    imf->addRow(QObject::tr("Label"), ilabel);
    imf->addRow(QObject::tr("Interpolation"), interp);
    int ishown = -1;
    auto istore = [&] {
        if (ishown >= 0)
            imageEdits[std::size_t(ishown)] = {ilabel->text(), interp->currentText()};
    };
    // Same order as load: save the image on show, move the index, then refill the fields.
    auto iload = [&](int i) {
        istore();
        ishown = i;
        if (i < 0)
            return;
        ilabel->setText(imageEdits[std::size_t(i)].first);
        interp->setCurrentText(imageEdits[std::size_t(i)].second);
    };
    QObject::connect(iwhich, &QComboBox::currentIndexChanged, &dlg, iload);
    iload(iwhich->currentIndex());
    if (!images.empty())
        tabs->addTab(imagePage, QObject::tr("Images"));
    else
        delete imagePage;

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* lay = new QVBoxLayout(&dlg);
    lay->addWidget(tabs);
    lay->addWidget(buttons);
    // No setter has been called up to here, so Cancel leaves the axes untouched.
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Switching entries saves only the one being left; the curve and image still on show are saved
    // here.
    store();
    istore();

    ax->set_title(title->text());
    ax->set_xlabel(xlabel->text());
    ax->set_ylabel(ylabel->text());
    // A twin draws on its parent's x axis, so the x scale is set only through the main axes.
    if (!ax->isTwin())
        ax->set_xscale(xscale->currentText());
    ax->set_yscale(yscale->currentText());
    // Limits follow the scales, so the typed numbers are applied last. They are set even if the
    // fields were not edited.
    ax->set_xlim(xmin->text().toDouble(), xmax->text().toDouble());
    ax->set_ylim(ymin->text().toDouble(), ymax->text().toDouble());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CurveEdit& c = curves[i];
        Line2D* l = lines[i];
        l->set_label(c.label);
        try {
            l->set_linestyle(lineStyleFromString(c.style));
            // An unchanged marker is passed on as the object itself, because its text need not be
            // one that fromString accepts, for instance for a polygon.
            l->set_marker(c.marker == l->marker().toString() ? l->marker() : Marker::fromString(c.marker));
            // QColor::HexArgb puts alpha first, while color() is given it last: "#80ff0000"
            // becomes "#" + "ff0000" + "80". Other text, such as a name or "#ff0000", goes through
            // as typed.
            l->set_color(color(c.color.startsWith('#') && c.color.size() == 9
                                   ? QStringLiteral("#") + c.color.mid(3) + c.color.mid(1, 2)
                                   : c.color));
        } catch (const std::exception&) {
            // A colour or style that cannot be read leaves that setting as it was.
        }
        // Outside the try block, so width and marker size apply even when a text above could not
        // be read.
        l->set_linewidth(c.width);
        l->set_markersize(c.size);
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        images[i]->set_label(imageEdits[i].first);
        images[i]->set_interpolation(imageEdits[i].second == "bilinear" ? Interpolation::Bilinear
                                                                         : Interpolation::Nearest);
    }
    fig->draw();
}

}  // namespace mpl
