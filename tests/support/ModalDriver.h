#pragma once
// Answers the modal dialogs, message boxes and pop-up menus that the program
// opens, as a user would, from a timer running inside their event loops.
// The answers run from a posted call rather than from the timer itself, so a
// dialog opened by an answer (a menu entry that opens a dialog) is answered
// in turn.  A modal widget that nothing answers is closed after a while and
// noted, so that a test fails instead of hanging.

#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QInputDialog;
class QMenu;
class QAbstractButton;
class QWidget;

namespace lumora::testing {

// One message box as it was shown.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// One pop-up menu as it was shown.
struct SeenMenu {
    QStringList entries;        // texts; "-" for a separator
    QWidget* parent = nullptr;  // the menu's parent widget
    QPoint pos;                 // where it opened (screen coordinates)
};

// A right-click on `target` at `pos` (in target's coordinates), delivered to
// the innermost widget there as the window system does.
void rightClick(QWidget* target, QPoint pos = QPoint(60, 40));
// A left click on a button.
void click(QAbstractButton* button);

class ModalDriver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget* modal)>;

    ModalDriver();
    ~ModalDriver() override;

    // Handlers for the next modal widgets, in the order they appear.
    void expect(Handler h);
    // The folder dialog: choose `folder` (empty: Cancel).  `whileOpen`, when
    // given, runs while the dialog is up, before it is answered.
    void chooseFolder(const QString& folder, std::function<void()> whileOpen = {});
    // A message box: record it and press OK.
    void pressOk();
    // Any number of message boxes from now on: record and press OK.
    void okAllMessages(bool on = true) { m_okAll = on; }
    // The next pop-up menu: trigger the entry with this text; a path of two
    // texts opens the submenu of the first and picks the row of the second
    // (a row widget that shows that text).  An empty path closes the menu.
    void pickMenuEntry(const QStringList& path);
    // The next input dialog: `answer` looks at it and returns true for OK.
    void answerInputDialog(std::function<bool(QInputDialog*)> answer);

    int pending() const { return int(m_handlers.size()); }
    const QList<SeenBox>& boxes() const { return m_boxes; }
    QStringList boxTexts() const;
    void clearBoxes() { m_boxes.clear(); }
    // Folder dialog captions seen.
    const QStringList& dialogCaptions() const { return m_captions; }
    QStringList lastMenuEntries() const { return m_menus.isEmpty() ? QStringList() : m_menus.back().entries; }
    const QList<SeenMenu>& menus() const { return m_menus; }
    // Modal widgets that nothing answered (class names); closed by the driver.
    const QStringList& unanswered() const { return m_unanswered; }

private:
    void poll();
    void record(QMessageBox* box);
    void recordMenu(QMenu* menu);
    void closeUnanswered(QWidget* w);

    QTimer m_timer;
    std::deque<Handler> m_handlers;
    QList<SeenBox> m_boxes;
    QList<SeenMenu> m_menus;
    QStringList m_captions;
    QStringList m_unanswered;
    QPointer<QWidget> m_handled;  // the modal widget last handed to a handler
    QPointer<QWidget> m_waiting;  // a modal widget without handler, and since when
    int m_waitingTicks = 0;
    bool m_okAll = false;
};

}  // namespace lumora::testing
