#include "app/restart.h"
#include "app/singleinstance.h"
#include "core/buildconfig.h"
#include "monitor/connectionstate.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/skiporfail.h"
#include "support/testfiles.h"
#include "support/testpaths.h"
#include "support/virtualscreen.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

namespace {
// The test build asks the lookup host for the update file too, unless told otherwise.
bool updateFromLookupHost()
{
    return QLatin1String(BuildConfig::webHost) == QLatin1String(BuildConfig::lookupHost);
}

bool hasLineEnding(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.endsWith(text); });
}
} // namespace

// The real program binary, started and stopped like a user or the system would.
class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startCheckAndExit_data();
    void startCheckAndExit();
    void quitWhileLookupStalls();
    void unreadableLogBookIsReportedAndCheckRuns();
    void fifoInPlaceOfAFileDoesNotFreeze_data();
    void fifoInPlaceOfAFileDoesNotFreeze();
    void closedBeforeDeferredStartKeepsLogBook();
    void signalDuringStartErrorBoxEndsTheProgram();
    void waylandWindowMapsAndCloses();
    void secondCopyEndsWithMessage();
    void lockOfKilledCopyDoesNotBlock();
    void copiesOfDifferentUsersRunSideBySide();
    void restartAfterUpdateIsNotTurnedAway();
    void startRemovesUpdateLeftovers_data();
    void startRemovesUpdateLeftovers();

private:
    bool m_online = false;
};

void TestApp::init()
{
    if (ProgramRun::lookupPort() == 0)
        QSKIP("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    m_online = InterfaceConnectionState().isConnected();
}

void TestApp::startCheckAndExit_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestApp::startCheckAndExit()
{
    QFETCH(int, signalNumber);
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    ProgramRun program;
    QVERIFY(program.start());
#ifdef NDEBUG
    // The passwords that a run holds in clear never reach a core dump.
    const auto limits = [&program] {
        return QString::fromLatin1(
            readBytes(QStringLiteral("/proc/%1/limits").arg(program.processId())));
    };
    static const QRegularExpression noCoreFile(QStringLiteral("Max core file size +0 +0 "));
    QTRY_VERIFY2(limits().contains(noCoreFile), qPrintable(limits()));
#endif

    if (m_online) {
        // The update check and the lookup; without a display, too, and without a log line.
        QTRY_COMPARE_WITH_TIMEOUT(page.receivedRequests().size(), updateFromLookupHost() ? 2 : 1,
                                  10000);
        QMap<QString, QString> agents;
        for (const ReceivedRequest &request : page.receivedRequests())
            agents.insert(request.uri, request.header(QStringLiteral("User-Agent")));
        QCOMPARE(agents.value(QStringLiteral("/myip.php")), QStringLiteral("WebData"));
        if (updateFromLookupHost())
            QCOMPARE(agents.value(QStringLiteral("/secure/QuilmIP.INF")),
                     QStringLiteral("TWebUpdate"));
    }
    QTest::qWait(1500); // the check finishes; no file is written before the exit
    QVERIFY(program.logLines().isEmpty());

    program.sendSignal(signalNumber);
    QVERIFY(program.waitForExit());
    QVERIFY(program.exitedNormally());
    QCOMPARE(program.exitCode(), 0);

    const QStringList lines = program.logLines();
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.first().endsWith(QStringLiteral(" Programmstart")));
    if (m_online) {
        QVERIFY(lines[1].endsWith(QStringLiteral(" IP: 127.0.0.1")));
        QVERIFY(lines[2].endsWith(QStringLiteral(" Startausführung")));
    } else {
        QVERIFY(lines[1].endsWith(QStringLiteral(" keine Internetverbindung gefunden")));
    }
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));

    // The next start keeps the old lines and adds its own.
    QVERIFY(program.start());
    QTest::qWait(2000);
    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    const QStringList more = program.logLines();
    QCOMPARE(more.mid(0, lines.size()), lines);
    QCOMPARE(more.filter(QRegularExpression(QStringLiteral(" Programmstart$"))).size(), 2);
}

void TestApp::quitWhileLookupStalls()
{
    if (!m_online)
        QSKIP("no network interface: the program does not look up");
    QTcpServer stall; // accepts and never answers
    QVERIFY(stall.listen(QHostAddress::LocalHost, ProgramRun::lookupPort()));
    ProgramRun program;
    QVERIFY(program.start());
    // Where the update file comes from the same host, its request stalls as well.
    const int expected = updateFromLookupHost() ? 2 : 1;
    int connections = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (; stall.hasPendingConnections(); ++connections)
                stall.nextPendingConnection(); // held open, never answered
            return connections >= expected;
        }(),
        10000);

    // The promise itself (the abort is seen within a second) is measured inside the process, by
    // tst_iplookup. From outside, start-up, shutdown and a busy machine add their own time; the
    // bound here only tells an aborted lookup from one that waits for its 60-second stall limit.
    program.sendSignal(SIGTERM);
    QVERIFY2(program.waitForExit(20000), "the program waited for the stalled lookup");
    QCOMPARE(program.exitCode(), 0);

    const QStringList lines = program.logLines();
    QVERIFY(hasLineEnding(lines, QStringLiteral(" Programmstart")));
    QVERIFY(!hasLineEnding(lines, QStringLiteral(" Startausführung")));
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));
}

void TestApp::unreadableLogBookIsReportedAndCheckRuns()
{
    if (!m_online)
        QSKIP("no network interface: the program does not look up");
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    ProgramRun program;
    // A folder in the log file's place cannot be read as a file.
    QVERIFY(QDir(program.programFolder()).mkdir(QStringLiteral("QuilmIP.txt")));
    QVERIFY(program.start());
    QTRY_VERIFY_WITH_TIMEOUT(!page.receivedRequests().isEmpty(), 10000);
    QTRY_VERIFY(program.standardError().contains(
        QStringLiteral("Datei %1 kann nicht geöffnet werden.")
            .arg(program.programFile(QStringLiteral("QuilmIP.txt")))));
    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    QCOMPARE(program.exitCode(), 0);
}

void TestApp::fifoInPlaceOfAFileDoesNotFreeze_data()
{
    QTest::addColumn<QString>("file"); // below the home folder, or else the program folder
    QTest::addColumn<QString>("error");
    QTest::newRow("log book") << QStringLiteral("QuilmIP.txt")
                              << QStringLiteral("Datei %1 kann nicht geöffnet werden. Keine "
                                                "reguläre Datei");
    QTest::newRow("settings file") << QStringLiteral(".local/share/QuilmIP/QuilmIP.INI")
                                   << QStringLiteral("In %1 kann nicht geschrieben werden");
}

// A FIFO would hold a blocking open on the window's thread for good, past SIGTERM.
void TestApp::fifoInPlaceOfAFileDoesNotFreeze()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    ProgramRun program;
    const QString path = file.startsWith(u'.') ? QDir(program.homeFolder()).filePath(file)
                                               : program.programFile(file);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(program.start());
    QTRY_VERIFY_WITH_TIMEOUT(program.standardError().contains(error.arg(path)), 10000);
    program.sendSignal(SIGTERM);
    QVERIFY2(program.waitForExit(), "the program froze");
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile()); // left in place
}

void TestApp::closedBeforeDeferredStartKeepsLogBook()
{
    ProgramRun program;
    QFile old(program.programFile(QStringLiteral("QuilmIP.txt")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("01.01.26 10:00:00 Programmstart\r\n");
    old.close();
    QVERIFY(program.start());
    // The first show writes the colour to the settings file; the log book is loaded one second
    // later.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(program.homeFolder() + QStringLiteral("/.local/share/QuilmIP/QuilmIP.INI")),
        5000);
    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());

    const QStringList lines = program.logLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QStringLiteral("01.01.26 10:00:00 Programmstart"));
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));
}

// On a real display an error of the start waits in a box before the main loop runs: a SIGTERM
// then must still end the program, with the log book saved, and not leave it waiting for good.
void TestApp::signalDuringStartErrorBoxEndsTheProgram()
{
    VirtualScreen screen;
    QString why;
    if (!screen.start(why))
        QUILMIP_SKIP_OR_FAIL(qPrintable(why));
    ProgramRun program;
    program.setDisplay(screen.name());
    // A database file of another program: the start reports it in the standard error box.
    QByteArray foreign = QByteArray("\x00\x01\x00\x00Standard Jet DB", 19);
    foreign.append(4096 - foreign.size(), '\0');
    writeBytes(program.programFile(QStringLiteral("quilmip.mdb")), foreign);
    QVERIFY(program.start());
    // The main window and the box, both titled with the program's name.
    QTRY_VERIFY_WITH_TIMEOUT(screen.mappedWindowNames().count(QStringLiteral("QuilmIP")) >= 2,
                             15000);

    program.sendSignal(SIGTERM);
    QVERIFY2(program.waitForExit(), "the program still waits after SIGTERM");
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = program.logLines();
    QVERIFY2(!lines.isEmpty() && lines.last().endsWith(QStringLiteral(" Programm wurde beendet")),
             qPrintable(lines.join(u'\n')));
}

// A Wayland session: the program runs on Qt's Wayland platform (a headless weston here), maps its
// window, and a SIGTERM closes it with the log book saved.
void TestApp::waylandWindowMapsAndCloses()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QUILMIP_SKIP_OR_FAIL("weston is missing (bash scripts/install-deps.sh test)");
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess weston;
    QProcessEnvironment westonEnv = QProcessEnvironment::systemEnvironment();
    westonEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    weston.setProcessEnvironment(westonEnv);
    weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    weston.start(QStringLiteral("weston"),
                 {QStringLiteral("--backend=headless-backend.so"),
                  QStringLiteral("--socket=wl-quilmip"), QStringLiteral("--idle-time=0"),
                  QStringLiteral("--shell=desktop-shell.so")});
    const QString socket = runtime.filePath(QStringLiteral("wl-quilmip"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);

    ProgramRun program;
    program.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    program.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), socket);
    // The client's side of the protocol on standard error: what the window asks of the compositor.
    program.setEnvironment(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    QVERIFY(program.start());
    // Mapped: the toplevel named by the program, its surface given a buffer after the
    // compositor's configure.
    const QRegularExpression titled(QStringLiteral("xdg_toplevel@\\d+\\.set_title\\(\"QuilmIP"));
    const QRegularExpression drawn(
        QStringLiteral("xdg_surface@\\d+\\.ack_configure[\\s\\S]*wl_surface@\\d+\\.attach"));
    QTRY_VERIFY_WITH_TIMEOUT(titled.match(program.standardError()).hasMatch() &&
                                 drawn.match(program.standardError()).hasMatch(),
                             20000);

    program.sendSignal(SIGTERM);
    QVERIFY2(program.waitForExit(), "the program still runs after SIGTERM");
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = program.logLines();
    QVERIFY2(!lines.isEmpty() && lines.last().endsWith(QStringLiteral(" Programm wurde beendet")),
             qPrintable(lines.join(u'\n')));
    weston.terminate();
    QVERIFY(weston.waitForFinished(10000));
}

void TestApp::secondCopyEndsWithMessage()
{
    ProgramRun first;
    QVERIFY(first.start());
    QTest::qWait(1500); // past the deferred start

    ProgramRun second(&first);
    QVERIFY(second.start());
    QVERIFY(second.waitForExit(5000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(
        second.standardError().contains(QStringLiteral("Das Programm wird bereits ausgeführt")));
    QVERIFY(!QFile::exists(second.programFile(QStringLiteral("QuilmIP.txt"))));

    first.sendSignal(SIGTERM);
    QVERIFY(first.waitForExit());
    const QStringList lines = first.logLines();
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" Programmstart$"))).size(), 1);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" Programm wurde beendet$"))).size(),
             1);
}

void TestApp::lockOfKilledCopyDoesNotBlock()
{
    ProgramRun crashed;
    QVERIFY(crashed.start());
    QTest::qWait(500);
    crashed.sendSignal(SIGKILL);
    QVERIFY(crashed.waitForExit());

    ProgramRun next(&crashed);
    QVERIFY(next.start());
    QVERIFY(!next.waitForExit(2000));
    next.sendSignal(SIGTERM);
    QVERIFY(next.waitForExit());
    QVERIFY(hasLineEnding(next.logLines(), QStringLiteral(" Programmstart")));
}

void TestApp::copiesOfDifferentUsersRunSideBySide()
{
    ProgramRun one;
    ProgramRun other;
    QVERIFY(one.start());
    QVERIFY(other.start());
    QVERIFY(!other.waitForExit(2000));
    QVERIFY(!one.waitForExit(0));
    for (ProgramRun *program : {&one, &other}) {
        program->sendSignal(SIGTERM);
        QVERIFY(program->waitForExit());
        QVERIFY(hasLineEnding(program->logLines(), QStringLiteral(" Programmstart")));
    }
}

void TestApp::restartAfterUpdateIsNotTurnedAway()
{
    // The ending program still holds the guard when it starts the new one, as main() does.
    ProgramRun folders;
    const QString program = folders.programFile(QStringLiteral("quilmip"));
    QVERIFY(QFile::copy(TestPaths::programBinary(), program));
    const QString home = folders.homeFolder();
    const QList<QPair<const char *, QString>> environment = {
        {"QT_QPA_PLATFORM", QStringLiteral("offscreen")},
        {"HOME", home},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_RUNTIME_DIR", home}};
    QMap<const char *, QByteArray> saved;
    for (const auto &[name, value] : environment) {
        saved.insert(name, qgetenv(name));
        qputenv(name, QFile::encodeName(value));
    }
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");

    SingleInstanceGuard guard(home);
    QVERIFY(guard.claim());
    const qint64 pid = restartAfterEnd(guard, program);

    for (auto it = saved.begin(); it != saved.end(); ++it)
        qputenv(it.key(), it.value());
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    QVERIFY(pid > 0);

    // The new copy runs its window (the first show stores the accent colour) and holds the
    // guard, so a further copy is turned away.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(home + QStringLiteral("/.local/share/QuilmIP/QuilmIP.INI")), 10000);
    SingleInstanceGuard later(home);
    QVERIFY(!later.claim());
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
    // A copy turned away writes nothing; this one closed its window with the save.
    QVERIFY(hasLineEnding(folders.logLines(), QStringLiteral(" Programm wurde beendet")));
}

// An install killed halfway leaves the new program's temporary file beside the program file, up
// to 512 MiB; the next start removes it with the previous program. The program file is the one
// that runs, whatever its name.
void TestApp::startRemovesUpdateLeftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quilmip") << "quilmip";
    QTest::newRow("another name") << "QuilmIP-5.0.0";
}

void TestApp::startRemovesUpdateLeftovers()
{
    QFETCH(QString, name);
    ProgramRun program;
    program.setProgramName(name);
    const QString killedInstall = program.programFile(u'.' + name + QStringLiteral(".Ab3xYz"));
    writeBytes(killedInstall, "halb");
    writeBytes(program.programFile(QStringLiteral("quilmip.old")), "alt");
    QVERIFY(program.start());
    // The first show stores the accent colour; the clean-up comes before the window.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program.dataFolder() + QStringLiteral("/QuilmIP.INI")),
                             10000);
    QVERIFY(!QFile::exists(killedInstall));
    QVERIFY(!QFile::exists(program.programFile(QStringLiteral("quilmip.old"))));
    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
}

QTEST_GUILESS_MAIN(TestApp)
#include "tst_app.moc"
