/*
 * Spawns a program with its standard output and error tied to two pipes, then loops: empty both
 * pipes, ask without blocking whether the child has ended, and let Qt handle events for 5 ms. The
 * loop stops at the child's end or at the time limit, when the child is killed. One last read then
 * picks up the remaining output before the exit status is decoded.
 */
#include "ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumora::testing {

namespace {

// A pipe for one of the child's outputs; the test's end does not block.
struct OutputPipe {
    int readEnd = -1;
    int writeEnd = -1;

    bool open()
    {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes there
        // on 1 and 2 don't inherit the flag and stay open.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd = fds[0];
        writeEnd = fds[1];
        // Only the read end gets O_NONBLOCK, so the child still sees an ordinary blocking pipe.
        return fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK) == 0;
    }
    void closeWriteEnd()
    {
        if (writeEnd >= 0)
            ::close(writeEnd);
        writeEnd = -1;
    }
    // Appends what the pipe holds now.
    void drainInto(QByteArray& into) const
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n > 0)
                into.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                return;  // empty for now, or at its end
        }
    }
    ~OutputPipe()
    {
        closeWriteEnd();
        if (readEnd >= 0)
            ::close(readEnd);
    }
};

// Null-terminated array of C strings that live as long as `storage`.
std::vector<char*> cStrings(const std::vector<QByteArray>& storage)
{
    // The pointers are borrowed: `storage` must outlive the list and stay unchanged.
    std::vector<char*> list;
    for (const QByteArray& s : storage)
        list.push_back(const_cast<char*>(s.constData()));
    list.push_back(nullptr);
    return list;
}

}  // namespace

ChildRun runChild(const QString& program, const QStringList& arguments, int limitMs,
                  const QStringList& environment)
{
    ChildRun run;
    OutputPipe out, err;
    if (!out.open() || !err.open())
        return run;

    std::vector<QByteArray> argStorage{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argStorage.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStorage;
    for (const QString& e : environment)
        envStorage.push_back(e.toLocal8Bit());
    std::vector<char*> argv = cStrings(argStorage);
    std::vector<char*> envp = cStrings(envStorage);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.writeEnd, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` has to be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                    environment.isEmpty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    out.closeWriteEnd();
    err.closeWriteEnd();
    if (spawned != 0)
        return run;
    run.started = true;

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        // Emptied on every round, since a child that fills a pipe blocks in its write and would
        // run into the limit.
        out.drainInto(run.out);
        err.drainInto(run.err);
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            run.finished = true;
            break;
        }
        if (ended < 0 && errno != EINTR)
            return run;
        if (clock.elapsed() > limitMs) {
            kill(pid, SIGKILL);
            // Waits for the killed child so that no zombie is left; `finished` stays false.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        QTest::qWait(5);
    }
    // Catches what was written between the last read and the child's end.
    out.drainInto(run.out);
    err.drainInto(run.err);
    // Exit code 3 gives exited = true and exitCode = 3; death by SIGKILL leaves false and -1.
    run.exited = WIFEXITED(status);
    if (run.exited)
        run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace lumora::testing
