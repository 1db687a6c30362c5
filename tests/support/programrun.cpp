/*
 * Runs a copy of the program binary as a child process from a temporary program folder, with a
 * temporary home or another run's home, and an environment stripped of display and proxy settings.
 * installBinary() copies the binary on first need. start() builds the environment and launches the
 * copy either directly or through setpriv as nobody, and output is collected across calls. The
 * destructor kills the process and makes the folder writable again.
 */
#include "support/programrun.h"

#include "support/testpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// m_homeDir is declared before m_home and so is created first. With sameUserAs, this run's own
// home folder still exists but goes unused.
ProgramRun::ProgramRun(const ProgramRun *sameUserAs)
    : m_home(sameUserAs ? sameUserAs->homeFolder() : m_homeDir.path()),
      m_binary(TestPaths::programBinary())
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // So that the temporary folder can be removed.
    ::chmod(QFile::encodeName(programFolder()).constData(), 0700);
}

// An existing file is kept, so m_binary and the program name matter only before the first copy;
// QFile::copy would not overwrite anyway.
bool ProgramRun::installBinary()
{
    // A copy, because the program folder is the folder of the program file.
    const QString binary = programFile(m_programName);
    return QFile::exists(binary) || QFile::copy(m_binary, binary);
}

void ProgramRun::useService()
{
    m_binary = TestPaths::serviceBinary();
    m_programName = QStringLiteral("quilmipd");
}

// The binary is copied before chmod, since the folder is unwritable after it. Any user but root
// stops there. For root, whom permissions do not stop, the home tree is handed to nobody and
// start() goes through setpriv.
bool ProgramRun::makeProgramFolderReadOnly(QString &why)
{
    if (!installBinary()) {
        why = QStringLiteral("the program cannot be copied");
        return false;
    }
    if (::chmod(QFile::encodeName(programFolder()).constData(), 0555) != 0) {
        why = QStringLiteral("chmod failed");
        return false;
    }
    if (::geteuid() != 0)
        return true;
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        why = QStringLiteral("running as root, and there is no user nobody or no setpriv");
        return false;
    }
    // The home folder and what the test put there become nobody's.
    QStringList paths{homeFolder()};
    // Hidden entries are included too, so folders such as .local and .config change owner.
    QDirIterator it(homeFolder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths) {
        if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            why = QStringLiteral("chown failed: ") + path;
            return false;
        }
    }
    // Kept as uid:gid and split again in start().
    m_runAsUser = QString::number(nobody->pw_uid) + u':' + QString::number(nobody->pw_gid);
    return true;
}

bool ProgramRun::start(const QStringList &arguments)
{
    if (!installBinary())
        return false;
    const QString binary = programFile(m_programName);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), homeFolder());
    env.insert(QStringLiteral("XDG_DATA_HOME"), homeFolder() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), homeFolder() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homeFolder());
    // Display and proxy settings of the test's own session are not passed on to the program.
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QLatin1String(name));
    if (!m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    // Applied last, so setEnvironment() values override everything set above.
    for (auto it = m_extraEnv.cbegin(); it != m_extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(programFolder());
    if (m_runAsUser.isEmpty()) {
        m_process.start(binary, arguments);
    } else {
        // setpriv executes the program in its own place: the process id stays the program's.
        m_process.start(QStringLiteral("setpriv"),
                        QStringList{QStringLiteral("--reuid=") + m_runAsUser.section(u':', 0, 0),
                                    QStringLiteral("--regid=") + m_runAsUser.section(u':', 1),
                                    QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                    binary} +
                            arguments);
    }
    // True once the process has started, not once the program is ready.
    return m_process.waitForStarted(5000);
}

void ProgramRun::sendSignal(int signalNumber)
{
    ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
}

// waitForFinished() returns false when no process runs, so an already ended process is checked
// first and counts as exited.
bool ProgramRun::waitForExit(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

// Appended to, so each call returns everything the program has written so far.
QString ProgramRun::standardError()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

QString ProgramRun::standardOutput()
{
    m_stdout += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_stdout);
}

void ProgramRun::closeStandardInput(const QByteArray &data)
{
    m_process.write(data);
    m_process.closeWriteChannel();
}

// The log splits at CRLF. Empty lines are dropped, and a missing file gives no lines.
QStringList ProgramRun::logLines(const QString &folder) const
{
    QFile file((folder.isEmpty() ? programFolder() : folder) + QStringLiteral("/QuilmIP.txt"));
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
