#pragma once
// The error the readers and the section arithmetic raise.

#include <QByteArray>
#include <QString>

#include <exception>

// The one error type the readers raise; what() is the message in UTF-8.
class LumoraError : public std::exception {
public:
    explicit LumoraError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};
