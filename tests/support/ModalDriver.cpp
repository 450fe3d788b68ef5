/*
 * Answers menus, message boxes and dialogs while they hold a test in their own event loop. A test
 * queues one handler per expected widget before the action that opens it, since that action may
 * return only once the widget has closed. A 10 ms timer finds the widget on top, takes the oldest
 * handler and posts a call that runs it; the handler checks the widget's type and answers. With
 * the queue empty, message boxes may get OK, and other widgets are closed after a wait and listed
 * as unanswered.
 */
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWidgetAction>

namespace lumora::testing {

// sendEvent delivers at once, so a menu run with exec() from the context menu handler holds this
// call until the menu closes: queue its answer first.
void rightClick(QWidget* target, QPoint pos)
{
    QWidget* child = target->childAt(pos);
    QWidget* receiver = child ? child : target;
    QContextMenuEvent event(QContextMenuEvent::Mouse, receiver->mapFrom(target, pos), target->mapToGlobal(pos));
    QApplication::sendEvent(receiver, &event);
}

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

namespace {

constexpr int kPollMs = 10;
constexpr int kUnansweredTicks = 300;  // 3 s without a handler

// The row widget of a submenu that shows `text` in one of its labels.
QWidget* rowShowing(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        auto* wa = qobject_cast<QWidgetAction*>(a);
        QWidget* row = wa ? wa->defaultWidget() : nullptr;
        if (!row)
            continue;
        for (QLabel* label : row->findChildren<QLabel*>())
            if (label->text() == text)
                return row;
    }
    return nullptr;
}

// A press and release of the left button in the middle of `w`.
void clickWidget(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}  // namespace

ModalDriver::ModalDriver()
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::expect(Handler h)
{
    m_handlers.push_back(std::move(h));
}

void ModalDriver::chooseFolder(const QString& folder, std::function<void()> whileOpen)
{
    expect([this, folder, whileOpen](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            qFatal("expected the folder dialog, got %s", w->metaObject()->className());
        m_captions << dlg->windowTitle();
        if (whileOpen)
            whileOpen();
        if (folder.isEmpty()) {
            dlg->reject();
            return;
        }
        // As a user typing the folder's full path into the name field.
        dlg->setDirectory(folder);
        if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(folder);
        else
            dlg->selectFile(folder);
        // accept() is protected in QFileDialog but public in QDialog; the cast gives access, and
        // the virtual call still reaches QFileDialog's override.
        static_cast<QDialog*>(dlg)->accept();  // as the Choose button does (QFileDialog::accept)
    });
}

void ModalDriver::record(QMessageBox* box)
{
    m_boxes.append({box->windowTitle(), box->text(), box->icon()});
}

void ModalDriver::recordMenu(QMenu* menu)
{
    SeenMenu seen;
    for (QAction* a : menu->actions())
        seen.entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    seen.parent = menu->parentWidget();
    seen.pos = menu->pos();
    m_menus.append(seen);
}

void ModalDriver::pressOk()
{
    expect([this](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            qFatal("expected a message box, got %s", w->metaObject()->className());
        record(box);
        box->button(QMessageBox::Ok)->click();
    });
}

// Only the first two texts of `path` are used. They are compared with QAction::text() as it
// stands, including any & mnemonic, and the first match wins.
void ModalDriver::pickMenuEntry(const QStringList& path)
{
    expect([this, path](QWidget* w) {
        QMenu* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            qFatal("expected a menu, got %s", w->metaObject()->className());
        recordMenu(menu);
        if (path.isEmpty()) {
            menu->close();
            return;
        }
        for (QAction* a : menu->actions()) {
            if (a->text() != path.front())
                continue;
            if (path.size() > 1) {
                QMenu* sub = a->menu();
                if (!sub)
                    qFatal("menu entry %s has no submenu", qPrintable(path.front()));
                sub->popup(menu->mapToGlobal(menu->actionGeometry(a).topRight()));
                QWidget* row = rowShowing(sub, path.at(1));
                if (!row)
                    qFatal("submenu %s has no row %s", qPrintable(path.front()), qPrintable(path.at(1)));
                clickWidget(row);
                if (sub->isVisible())
                    sub->close();
                if (menu->isVisible())
                    menu->close();
                return;
            }
            // As the menu does on a click: it closes, then the entry runs.
            menu->close();
            // If the entry opens a modal dialog with exec(), trigger() returns only after that
            // dialog closes. The menu must be gone by then: poll() looks at pop-ups first and
            // would keep finding this handled menu instead of the dialog.
            a->trigger();
            return;
        }
        m_unanswered << QStringLiteral("menu entry ") + path.front();  // fails the test's cleanup
        menu->close();
    });
}

void ModalDriver::answerInputDialog(std::function<bool(QInputDialog*)> answer)
{
    expect([answer](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        if (!dlg)
            qFatal("expected an input dialog, got %s", w->metaObject()->className());
        if (answer(dlg))
            dlg->accept();
        else
            dlg->reject();
    });
}

QStringList ModalDriver::boxTexts() const
{
    QStringList texts;
    for (const SeenBox& b : m_boxes)
        texts << b.text;
    return texts;
}

// Menu entries and box texts are recorded before closing, so a test can still read what came up
// unexpectedly. A dialog gets reject(), which ends its exec() as Cancel would.
void ModalDriver::closeUnanswered(QWidget* w)
{
    m_unanswered << QString::fromLatin1(w->metaObject()->className());
    if (auto* menu = qobject_cast<QMenu*>(w))
        recordMenu(menu);
    if (auto* box = qobject_cast<QMessageBox*>(w))
        record(box);
    if (auto* dlg = qobject_cast<QDialog*>(w))
        dlg->reject();
    else
        w->close();
}

void ModalDriver::poll()
{
    // A pop-up can be open over a modal dialog, so it is looked for first.
    QWidget* w = QApplication::activePopupWidget();
    if (!w)
        w = QApplication::activeModalWidget();
    // m_handled keeps a widget from using up a second handler while its answer is still posted or
    // running. Being a QPointer, it turns null when the widget is deleted, so a new widget at the
    // same address is not mistaken for it.
    if (!w || !w->isVisible() || w == m_handled)
        return;
    if (m_handlers.empty()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && m_okAll) {
            m_handled = w;
            record(box);
            box->button(QMessageBox::Ok)->click();
            return;
        }
        // The first sight of a widget sets the count to 0 and the 301st tick after that closes it,
        // about 3 s. A handler queued in the meantime still gets the widget.
        if (w != m_waiting) {
            m_waiting = w;
            m_waitingTicks = 0;
        } else if (++m_waitingTicks > kUnansweredTicks) {
            m_handled = w;
            closeUnanswered(w);
        }
        return;
    }
    m_handled = w;
    m_waiting = nullptr;
    // Taken off the queue before it runs, so pending() no longer counts it and the handler may
    // itself queue more.
    Handler h = std::move(m_handlers.front());
    m_handlers.pop_front();
    // Answered from a posted call: the timer must stay free to answer a
    // dialog that this answer opens.
    QPointer<QWidget> guarded(w);
    // With `this` as context the call is dropped if the driver is destroyed first; `guarded`
    // covers a modal widget deleted before the call runs.
    QMetaObject::invokeMethod(
        this,
        [h = std::move(h), guarded] {
            if (guarded)
                h(guarded);
        },
        Qt::QueuedConnection);
}

}  // namespace lumora::testing
