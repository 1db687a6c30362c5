#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The real quilmip binary (or the headless quilmipd), copied into a temporary program folder of
// its own and run on the offscreen platform, with its own home and data folders.
class ProgramRun
{
public:
    // sameUserAs: run as the same user as another copy (same home and runtime folder).
    explicit ProgramRun(const ProgramRun *sameUserAs = nullptr);
    ~ProgramRun();

    // The name of the program file in its folder; "quilmip" unless set before the first start.
    void setProgramName(const QString &name) { m_programName = name; }
    // Runs the headless service, as quilmipd, instead of the window program; before the first
    // start.
    void useService();
    // An environment variable for the next starts.
    void setEnvironment(const QString &name, const QString &value) { m_extraEnv[name] = value; }

    QString programFolder() const { return m_programDir.path(); }
    QString programFile(const QString &name) const { return m_programDir.filePath(name); }
    QString homeFolder() const { return m_home; }
    // The user's data folder, where the settings file lives.
    QString dataFolder() const { return m_home + QStringLiteral("/.local/share/QuilmIP"); }

    // A program folder that the program's user cannot write, as a system-wide install: read-only
    // for everyone, and for root (whom permissions do not stop) the program runs as nobody.
    // Call it after the test has put its files in place. False with the reason in why when it
    // cannot be set up.
    bool makeProgramFolderReadOnly(QString &why);

    // Runs the program on that X display (":N") instead of the offscreen platform.
    void setDisplay(const QString &display) { m_display = display; }

    bool start(const QStringList &arguments = {});
    // Writes to the program's standard input and closes it.
    void closeStandardInput(const QByteArray &data = {});
    void sendSignal(int signalNumber);
    qint64 processId() const { return m_process.processId(); }
    // Waits for the end of the process; false when it is still running after timeoutMs.
    bool waitForExit(int timeoutMs = 10000);
    int exitCode() const { return m_process.exitCode(); }
    bool exitedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    QString standardError();
    QString standardOutput();

    // The log book file in folder (default: the program folder), decoded as UTF-8, split into
    // lines.
    QStringList logLines(const QString &folder = {}) const;

    // The host that the test build of the binary asks for its address, and its port; 0 when
    // the build was not configured for a local lookup host.
    static quint16 lookupPort();

private:
    bool installBinary();

    QTemporaryDir m_programDir;
    QTemporaryDir m_homeDir;
    QString m_home;
    QProcess m_process;
    QByteArray m_stderr;
    QByteArray m_stdout;
    QString m_binary;
    QMap<QString, QString> m_extraEnv;
    QString m_runAsUser; // empty: the test's own user
    QString m_programName = QStringLiteral("quilmip");
    QString m_display; // empty: offscreen
};
