// Message boxes: title, icon, buttons and text as shown, the ways to close a
// box, and a confirmed Critical message ending the process (seen from a
// child process running this same test program).
#include "MessageBoxes.h"
#include "UserAction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {

// Filled in by answerNextBox before it answers the box. shown stays false when no box came up, so
// a test can tell a missing box from one with empty texts. The values are copies and stay usable
// after the box has closed.
struct Seen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    // Starts as false, so the check for a box without a parent cannot pass on a record that was
    // never filled.
    bool parentless = false;
    Qt::WindowModality modality = Qt::NonModal;
    int labelHeight = 0;
};

// Escape and Close leave the box without pressing a button. Ok and Cancel need a box that has that
// button, since QMessageBox::button gives null for a missing one.
enum class Answer { Ok, Escape, Close, Cancel };

// Watches for the next modal message box, records what it shows and answers it.
void answerNextBox(Seen* seen, Answer answer)
{
    // Call this before the box is opened. The box holds up its caller in an event loop of its own,
    // and the ticks of this timer inside that loop answer it. Only the pointer seen is kept, so
    // the record must live until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick without a visible box changes nothing and the next one looks again, with no limit
        // on the number of tries.
        if (!box || !box->isVisible())
            return;
        // Stopped before the answer, so one call answers one box and a later tick cannot press a
        // button of the next one.
        timer->stop();
        // Deletion is put off because the timer is the sender of the signal being handled, and the
        // captures used below are destroyed with its connection.
        timer->deleteLater();
        if (seen) {
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                seen->buttons << box->standardButton(b);
            seen->parentless = box->parentWidget() == nullptr;
            seen->modality = box->windowModality();
            // qt_msgbox_label is the name Qt gives the label with the message text. Without such a
            // label the height stays 0, which lineBreaksBreakLines refuses.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                seen->labelHeight = label->sizeHint().height();
        }
        switch (answer) {
        case Answer::Ok: box->button(QMessageBox::Ok)->click(); break;
        case Answer::Cancel: box->button(QMessageBox::Cancel)->click(); break;
        case Answer::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        // With OK as its single button, QMessageBox takes that one as the escape button, so
        // closing the window and pressing Escape both end the box.
        case Answer::Close: box->close(); break;
        }
    });
    timer->start();
}

// Child mode: show one message of the given type, then report that the
// caller went on.  The end of the program unwinds to main, as it does in the
// program.
int runChild(const QString& type)
{
    // The box has to be answered inside the child, because the parent process cannot reach it and
    // would wait until its time limit.
    answerNextBox(nullptr, Answer::Escape);
    try {
        lumora::showMessageOK(QStringLiteral("Fatal Error - test\n\n End Program"), type);
    } catch (const lumora::ProgramExit& end) {
        return end.status;
    }
    // The parent searches the child's output for these words to learn that showMessageOK returned.
    std::printf("caller went on\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

// addColumn and QFETCH carry the values in a QVariant, which needs both types declared, and the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(QMessageBox::Icon)

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void typedBox_data();
    void typedBox();
    void defaultTypeIsInformation();
    void lineBreaksBreakLines();
    void okCancelBox();
    void criticalEndsTheProcess_data();
    void criticalEndsTheProcess();
    void criticalInsideAnActionEndsTheEventLoop();
};

// The rows show that only the exact words "Warning" and "Critical" change the icon. Another letter
// case, a different spelling or an empty type gives the Information icon and lets the program go
// on.
void TestMessages::typedBox_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<bool>("mustEnd");
    QTest::newRow("Information") << "Information" << Answer::Ok << QMessageBox::Information << false;
    QTest::newRow("Infomation") << "Infomation" << Answer::Ok << QMessageBox::Information << false;
    QTest::newRow("Warning OK") << "Warning" << Answer::Ok << QMessageBox::Warning << false;
    QTest::newRow("Warning Esc") << "Warning" << Answer::Escape << QMessageBox::Warning << false;
    QTest::newRow("Warning closed") << "Warning" << Answer::Close << QMessageBox::Warning << false;
    QTest::newRow("Critical OK") << "Critical" << Answer::Ok << QMessageBox::Critical << true;
    QTest::newRow("Critical Esc") << "Critical" << Answer::Escape << QMessageBox::Critical << true;
    QTest::newRow("Critical closed") << "Critical" << Answer::Close << QMessageBox::Critical << true;
    QTest::newRow("critical lower case") << "critical" << Answer::Ok << QMessageBox::Information << false;
    QTest::newRow("WARNING upper case") << "WARNING" << Answer::Ok << QMessageBox::Information << false;
    QTest::newRow("empty type") << "" << Answer::Ok << QMessageBox::Information << false;
}

void TestMessages::typedBox()
{
    QFETCH(QString, type);
    QFETCH(Answer, answer);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(bool, mustEnd);
    Seen seen;
    answerNextBox(&seen, answer);
    const QString text = QStringLiteral("Could not read file: ModelsLine7.json");
    // The call returns once the timer has answered the box. Its result only tells whether the
    // program must end, so even the Critical rows can run inside this process.
    QCOMPARE(lumora::popUpMessageOK(text, type), mustEnd);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, type);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(seen.parentless);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
}

void TestMessages::defaultTypeIsInformation()
{
    Seen seen;
    answerNextBox(&seen, Answer::Ok);
    QVERIFY(!lumora::popUpMessageOK(QStringLiteral("hello")));
    QCOMPARE(seen.title, QStringLiteral("Information"));
    QCOMPARE(seen.icon, QMessageBox::Information);
}

void TestMessages::lineBreaksBreakLines()
{
    Seen one;
    answerNextBox(&one, Answer::Ok);
    lumora::popUpMessageOK(QStringLiteral("first second third"), QStringLiteral("Warning"));
    Seen three;
    answerNextBox(&three, Answer::Ok);
    const QString text = QStringLiteral("first\nsecond\nthird");
    lumora::popUpMessageOK(text, QStringLiteral("Warning"));
    QCOMPARE(three.text, text);
    QVERIFY(one.shown && one.labelHeight > 0);
    // The text alone would compare equal even if the label ran the three lines together, so the
    // height is measured too. Twice the height of one line is enough, not three times, because
    // margins count in both sizes.
    QVERIFY2(three.labelHeight >= 2 * one.labelHeight,
             qPrintable(QStringLiteral("%1 vs %2").arg(three.labelHeight).arg(one.labelHeight)));
}

void TestMessages::okCancelBox()
{
    for (Answer answer : {Answer::Ok, Answer::Cancel}) {
        Seen seen;
        answerNextBox(&seen, answer);
        const int pressed = lumora::popUpMessageOKCancel(QStringLiteral("Go on?"));
        QCOMPARE(pressed, int(answer == Answer::Ok ? QMessageBox::Ok : QMessageBox::Cancel));
        QCOMPARE(seen.title, QStringLiteral("Messages"));
        QCOMPARE(seen.text, QStringLiteral("Go on?"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(QMessageBox::Ok) && seen.buttons.contains(QMessageBox::Cancel));
    }
}

void TestMessages::criticalEndsTheProcess_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("wentOn");
    QTest::newRow("Critical") << "Critical" << lumora::kCriticalExitStatus << false;
    QTest::newRow("Warning") << "Warning" << 0 << true;
    QTest::newRow("critical lower case") << "critical" << 0 << true;
}

// A child process is used because a confirmed Critical message would otherwise end the test
// program itself.
void TestMessages::criticalEndsTheProcess()
{
    QFETCH(QString, type);
    QFETCH(int, status);
    QFETCH(bool, wentOn);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), type});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY2(child.waitForFinished(30000), "the child did not end");
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), status);
    QCOMPARE(child.readAllStandardOutput().contains("caller went on"), wentOn);
}

// A Critical confirmed while the event loop runs (inside a user action)
// ends the loop with the Critical status; the action goes no further.
void TestMessages::criticalInsideAnActionEndsTheEventLoop()
{
    bool wentOn = false;
    answerNextBox(nullptr, Answer::Ok);
    // Queued until exec runs, since the case needs an event loop already at work. The captured
    // locals are still alive then, because exec returns before the test does.
    QTimer::singleShot(0, [&] {
        lumora::runUserAction([&] {
            lumora::showMessageOK(QStringLiteral("Fatal Error - test"), QStringLiteral("Critical"));
            wentOn = true;
        });
    });
    QCOMPARE(QApplication::exec(), lumora::kCriticalExitStatus);
    QVERIFY(!wentOn);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Child mode is handled before qExec sees the arguments, and after the QApplication is made,
    // which the message box needs.
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestMessages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_messages.moc"
