#pragma once

#include <QString>
#include <exception>
#include <functional>

// An error whose text is shown to the user as it stands (in the run's language).
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Unwinds the current operation like any error, but nobody shows it.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "silent abort"; }
};

// Runs an operation; its error goes to report as the text the user reads, SilentAbort nowhere.
// Returns whether the operation completed.
bool runReportingErrors(const std::function<void()> &operation,
                        const std::function<void(const QString &)> &report);
