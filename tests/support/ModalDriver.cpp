#include "ModalDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>

namespace lumora::testing {

ModalDriver::ModalDriver()
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::expect(Handler h)
{
    m_handlers.push_back(std::move(h));
}

void ModalDriver::chooseFolder(const QString& folder)
{
    expect([this, folder](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            qFatal("expected the folder dialog, got %s", w->metaObject()->className());
        m_captions << dlg->windowTitle();
        if (folder.isEmpty()) {
            dlg->reject();
            return;
        }
        dlg->setDirectory(folder);
        dlg->selectFile(folder);
        static_cast<QDialog*>(dlg)->accept();  // as the Choose button does
    });
}

void ModalDriver::record(QMessageBox* box)
{
    m_boxes.append({box->windowTitle(), box->text(), box->icon()});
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

void ModalDriver::pickMenuEntry(const QStringList& path)
{
    expect([this, path](QWidget* w) {
        QMenu* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            qFatal("expected a menu");
        m_lastMenu.clear();
        for (QAction* a : menu->actions())
            m_lastMenu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        for (QAction* a : menu->actions()) {
            if (a->text() == path.front()) {
                menu->close();
                a->trigger();
                return;
            }
        }
        menu->close();
    });
}

QStringList ModalDriver::boxTexts() const
{
    QStringList texts;
    for (const SeenBox& b : m_boxes)
        texts << b.text;
    return texts;
}

void ModalDriver::poll()
{
    QWidget* w = QApplication::activePopupWidget();
    if (!w)
        w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w == m_handled)
        return;
    if (m_handlers.empty()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && m_okAll) {
            m_handled = w;
            record(box);
            box->button(QMessageBox::Ok)->click();
        }
        return;
    }
    m_handled = w;
    Handler h = std::move(m_handlers.front());
    m_handlers.pop_front();
    h(w);
}

}  // namespace lumora::testing
