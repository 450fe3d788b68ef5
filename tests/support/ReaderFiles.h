#pragma once
// Files for the reader tests and the message of a failed read.

#include "LumoraError.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <functional>

namespace lumora::testing {

// Writes `bytes` to `name` in `dir` and returns its path; a file that cannot
// be written ends the test program.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

// The message of the LumoraError that `read` throws, or a null string; a
// what() that says something else than message() is reported as such.
inline QString failureOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const LumoraError& e) {
        if (QString::fromUtf8(e.what()) != e.message())
            return QStringLiteral("<what() differs from message()>");
        return e.message();
    }
    return {};
}

}  // namespace lumora::testing
