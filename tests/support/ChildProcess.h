#pragma once
// Runs a program as a child process while the test's event loop keeps
// running (the child may talk to a server in the test process), and
// collects what it writes.
//
// The child is started with posix_spawn, not with QProcess: Qt starts its
// children with a clone that shares the parent's memory until the exec,
// and ThreadSanitizer takes that clone for a fork of the whole process.  In
// the parent it then stops watching the thread that started the child, and
// it ends the process at its next thread start ("starting new threads after
// multi-threaded fork is not supported").

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::testing {

struct ChildRun {
    bool started = false;   // the program could be started
    bool finished = false;  // it ended within the time limit (else it was killed)
    bool exited = false;    // it ended by exiting, not by a signal
    int exitCode = -1;      // when it exited
    QByteArray out;         // its standard output
    QByteArray err;         // its standard error
};

// Runs `program` with `arguments` for at most `limitMs` ms, with the
// environment `environment` ("NAME=value" entries), or the test's own when
// that is empty.
ChildRun runChild(const QString& program, const QStringList& arguments, int limitMs,
                  const QStringList& environment = {});

}  // namespace lumora::testing
