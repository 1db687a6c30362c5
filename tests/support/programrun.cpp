#include "support/programrun.h"

#include "support/testpaths.h"

#include <QFile>
#include <csignal>

ProgramRun::ProgramRun(const ProgramRun *sameUserAs)
    : m_home(sameUserAs ? sameUserAs->homeFolder() : m_homeDir.path())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ProgramRun::start()
{
    // A copy, because the program folder is the folder of the program file.
    const QString binary = programFile(QStringLiteral("quilmip"));
    if (!QFile::exists(binary) && !QFile::copy(TestPaths::programBinary(), binary))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), homeFolder());
    env.insert(QStringLiteral("XDG_DATA_HOME"), homeFolder() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), homeFolder() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homeFolder());
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QLatin1String(name));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(programFolder());
    m_process.start(binary, {});
    return m_process.waitForStarted(5000);
}

void ProgramRun::sendSignal(int signalNumber)
{
    ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
}

bool ProgramRun::waitForExit(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

QString ProgramRun::standardError()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

QStringList ProgramRun::logLines() const
{
    QFile file(programFile(QStringLiteral("QuilmIP.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

quint16 ProgramRun::lookupPort()
{
    const QString host = QStringLiteral(QUILMIP_TEST_LOOKUP_HOST);
    if (!host.startsWith(QStringLiteral("127.0.0.1:")))
        return 0;
    return host.section(QLatin1Char(':'), 1).toUShort();
}
