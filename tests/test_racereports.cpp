// ThreadSanitizer still reports a data race between a worker thread and a
// slot on the window's thread when it runs with the project's suppressions
// (scripts/tsan.supp), which are there for Qt's own code only.  A child
// process of this test makes the race on purpose; the same child with the
// hand-over done properly must run without any report.  Meaningful in the
// ThreadSanitizer build (LUMORA_SANITIZE=thread) only; skipped in the others.

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define LUMORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMORA_THREAD_SANITIZER 1
#endif
#endif

namespace {

// What the child's worker hands to the main thread: a plain result and a
// flag that says it is there.  Published, the flag's store and load order
// the result's write before its read; otherwise (relaxed) they do not, and
// the read races with the write.
struct HandOver {
    int result = 0;
    std::atomic<bool> done{false};
    bool published = false;
};
HandOver g_handOver;

[[gnu::noinline]] void workerStep()
{
    g_handOver.result = 42;
    g_handOver.done.store(true, g_handOver.published ? std::memory_order_release : std::memory_order_relaxed);
}

// The slot, polled by a timer on the main thread: takes the result once the
// flag is set.
[[gnu::noinline]] void takeResult(QTimer* timer)
{
    if (!g_handOver.done.load(g_handOver.published ? std::memory_order_acquire : std::memory_order_relaxed))
        return;
    timer->stop();
    std::printf("result %d\n", g_handOver.result);
    std::fflush(stdout);
    QCoreApplication::quit();
}

// The child: a slot starts the worker, as a user action starts the
// program's workers, and the timer's slot takes its result.
int raceChild(int argc, char** argv, bool published)
{
    QCoreApplication app(argc, argv);
    g_handOver.published = published;
    std::thread worker;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&poll] { takeResult(&poll); });
    QTimer::singleShot(0, &app, [&] {
        worker = std::thread(workerStep);
        poll.start();
    });
    const int code = app.exec();
    worker.join();
    return code;
}

// The test's environment, with the project's suppressions unless
// TSAN_OPTIONS names a suppressions file already (scripts/test.sh names
// the project's), and the reports on the child's standard error.
QStringList childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString options = env.value(QStringLiteral("TSAN_OPTIONS"));
    if (!options.contains(QStringLiteral("suppressions=")))
        options += QStringLiteral(":suppressions=" LUMORA_SOURCE_DIR "/scripts/tsan.supp");
    options += QStringLiteral(":log_path=stderr");
    env.insert(QStringLiteral("TSAN_OPTIONS"), options);
    return env.toStringList();
}

}  // namespace

class TestRaceReports : public QObject {
    Q_OBJECT

private slots:
    void raceBetweenWorkerAndSlot_data();
    void raceBetweenWorkerAndSlot();
};

void TestRaceReports::raceBetweenWorkerAndSlot_data()
{
    QTest::addColumn<bool>("published");
    QTest::newRow("result read without a hand-over: reported") << false;
    QTest::newRow("result published by the flag: no report") << true;
}

void TestRaceReports::raceBetweenWorkerAndSlot()
{
#ifndef LUMORA_THREAD_SANITIZER
    QSKIP("built without ThreadSanitizer: this check runs in the LUMORA_SANITIZE=thread build");
#endif
    QFETCH(bool, published);
    const lumora::testing::ChildRun child = lumora::testing::runChild(
        QCoreApplication::applicationFilePath(),
        {published ? QStringLiteral("--published-child") : QStringLiteral("--race-child")}, 60000,
        childEnvironment());
    const QByteArray report = child.err;
    QVERIFY2(child.finished, report.constData());
    QVERIFY2(child.exited, report.constData());
    if (published) {
        QVERIFY2(!report.contains("ThreadSanitizer"), report.constData());
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(child.out, QByteArray("result 42\n"));
    } else {
        QVERIFY2(report.contains("WARNING: ThreadSanitizer: data race"), report.constData());
        // The report is this race, with both of its sides.
        QVERIFY2(report.contains("takeResult"), report.constData());
        QVERIFY2(report.contains("workerStep"), report.constData());
        QVERIFY2(child.exitCode != 0, report.constData());
    }
}

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--race-child") == 0)
        return raceChild(argc, argv, false);
    if (argc == 2 && qstrcmp(argv[1], "--published-child") == 0)
        return raceChild(argc, argv, true);
    QCoreApplication app(argc, argv);
    TestRaceReports test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_racereports.moc"
