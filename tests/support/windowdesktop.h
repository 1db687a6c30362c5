#pragma once

#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

// A program of the desktop that a tray test starts and ends at the moment it chooses: the XEmbed
// tray (trayer), or the services on the session bus (tests/programs/desktopservices).
class DesktopProgram
{
public:
    ~DesktopProgram() { stop(); }

    // Waits for the line "ready" when the program prints one (desktopservices).
    bool start(const QString &program, const QStringList &arguments, bool waitForReady = false)
    {
        m_output.clear();
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        return !waitForReady ||
               QTest::qWaitFor([this] { return lines().contains(QStringLiteral("ready")); }, 10000);
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // As a panel that crashes: gone at once, without a word on the bus.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Everything printed so far, a line each.
    QStringList lines()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The lines that begin with prefix, without it.
    QStringList received(const QString &prefix)
    {
        QStringList found;
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        return found;
    }

private:
    QProcess m_process;
    QString m_output;
};

// A call on the session bus as a desktop's host makes it (gdbus), while the test's event loop runs
// on, so that the program in this process can answer. Returns gdbus's output; empty on failure.
inline QString callOnBus(const QString &service, const QString &path, const QString &method,
                         const QStringList &arguments = {})
{
    QProcess gdbus;
    gdbus.setProgram(QStringLiteral("gdbus"));
    gdbus.setArguments(
        QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    service, QStringLiteral("--object-path"), path, QStringLiteral("--method"),
                    method, QStringLiteral("--")} + // a "-1" is no option
        arguments);
    // Why a call failed shows in the test's output.
    gdbus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&gdbus, &QProcess::finished);
    gdbus.start();
    if (!finished.wait(20000) || gdbus.exitCode() != 0)
        return {};
    return QString::fromUtf8(gdbus.readAllStandardOutput());
}
