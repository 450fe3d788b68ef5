#pragma once
// Answers the modal dialogs, message boxes and pop-up menus that the program
// opens, as a user would, from a timer running inside their event loops.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

namespace lumora::testing {

// One message box as it was shown.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class ModalDriver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget* modal)>;

    ModalDriver();
    ~ModalDriver() override;

    // Handlers for the next modal widgets, in the order they appear.
    void expect(Handler h);
    // The folder dialog: choose `folder` (empty: Cancel).
    void chooseFolder(const QString& folder);
    // A message box: record it and press OK.
    void pressOk();
    // Any number of message boxes from now on: record and press OK.
    void okAllMessages(bool on = true) { m_okAll = on; }
    // The next pop-up menu: trigger the action with this text.
    void pickMenuEntry(const QStringList& path);

    int pending() const { return int(m_handlers.size()); }
    const QList<SeenBox>& boxes() const { return m_boxes; }
    QStringList boxTexts() const;
    // Folder dialog captions seen.
    const QStringList& dialogCaptions() const { return m_captions; }
    QStringList lastMenuEntries() const { return m_lastMenu; }

private:
    void poll();
    void record(QMessageBox* box);

    QTimer m_timer;
    std::deque<Handler> m_handlers;
    QList<SeenBox> m_boxes;
    QStringList m_captions;
    QStringList m_lastMenu;
    QPointer<QWidget> m_handled;  // the modal widget last handed to a handler
    bool m_okAll = false;
};

}  // namespace lumora::testing
