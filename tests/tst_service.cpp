#include "monitor/connectionstate.h"
#include "store/scrambler.h"
#include "store/settings.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testpaths.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int startTimeoutMs = 20000; // the deferred start's second, the lookup, a busy machine

// systemd's end of sd_notify: a datagram socket whose path the service finds in NOTIFY_SOCKET.
class NotifySocket
{
public:
    NotifySocket() : m_path(m_dir.filePath(QStringLiteral("notify")))
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(m_path);
        if (m_fd < 0 || size_t(native.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isBound() const { return m_bound; }
    QString path() const { return m_path; }
    // Every field the service sent so far ("READY=1"), in order.
    QStringList fields()
    {
        char buffer[4096];
        for (ssize_t got; (got = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            m_fields += QString::fromUtf8(buffer, got).split(u'\n', Qt::SkipEmptyParts);
        return m_fields;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
    QStringList m_fields;
};

QString settingsFile(const ProgramRun &program)
{
    return program.dataFolder() + QStringLiteral("/QuilmIP.INI");
}

// The settings file as an administrator left it: CR LF as the program writes it, a comment, blanks
// around an equals sign, a section the program does not know.
const QByteArray administratorsFile = "; von Hand gepflegt\r\n"
                                      "[Einstellungen]\r\n"
                                      "Interval = 5\r\n"
                                      "OldIP=203.0.113.9\r\n"
                                      "[FTP]\r\n"
                                      "Host=ftp.example.org\r\n"
                                      "[Notizen]\r\n"
                                      "Router=Keller\r\n";

// Runs a command of quilmipd as the user of another program run, and waits for its end.
bool runCommand(ProgramRun &command, const QStringList &arguments, const QByteArray &input = {})
{
    command.useService();
    if (!command.start(arguments))
        return false;
    command.closeStandardInput(input);
    return command.waitForExit();
}
} // namespace

// The headless service, quilmipd, as a real process: as systemd starts it, as an administrator
// configures it, beside the window program.
class TestService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runsHeadlessUntilTerminated();
    void hangUpAppliesTheChangedInterval();
    void closeKeepsTheAdministratorsEdits();
    void setChecksTheKeyTable_data();
    void setChecksTheKeyTable();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();
    void singleCheck_data();
    void singleCheck();
    void otherCopyIsNamed_data();
    void otherCopyIsNamed();
    void helpAndVersion_data();
    void helpAndVersion();
    void keyringOutOfReachSaidOnce();

private:
    bool m_online = false;
};

namespace {
// Starts the service and waits until it has made its first check.
bool startUntilReady(ProgramRun &service, NotifySocket *notify = nullptr)
{
    service.useService();
    if (notify)
        service.setEnvironment(QStringLiteral("NOTIFY_SOCKET"), notify->path());
    const auto ready = [&service] {
        return service.standardError().contains(QStringLiteral("Bereit: "));
    };
    return service.start() && QTest::qWaitFor(ready, startTimeoutMs);
}

// The service as systemd runs it: the local lookup page, and systemd's notify socket beside it.
struct RunningService
{
    LookupPageServer page;
    NotifySocket notify;
    ProgramRun service;

    // False with the reason in why.
    bool start(QString &why)
    {
        if (!page.start(ProgramRun::lookupPort()) || !notify.isBound())
            why = page.errorString() + QStringLiteral(" (or no notify socket)");
        else if (!startUntilReady(service, &notify))
            why = service.standardError();
        return why.isEmpty();
    }
};
} // namespace

void TestService::init()
{
    if (ProgramRun::lookupPort() == 0)
        QSKIP("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    m_online = InterfaceConnectionState().isConnected();
}

void TestService::runsHeadlessUntilTerminated()
{
    // Qt Core, Network and Sql, no Gui or Widgets: it runs where no desktop is installed.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {TestPaths::serviceBinary()});
    QVERIFY(ldd.waitForFinished());
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core.so")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));

    RunningService run;
    QString why;
    QVERIFY2(run.start(why), qPrintable(why));
    ProgramRun &service = run.service;
    NotifySocket &notify = run.notify;
    const QString address =
        m_online ? QStringLiteral("IP: 127.0.0.1") : QStringLiteral("keine IP-Adresse gefunden");
    QTRY_VERIFY(notify.fields().contains(QStringLiteral("READY=1")));
    QVERIFY(notify.fields().contains(QStringLiteral("STATUS=") + address));
    QVERIFY2(service.standardError().contains(
                 QStringLiteral("Bereit: die erste Prüfung ist gemacht (%1).").arg(address)),
             qPrintable(service.standardError()));

    // Written through: the log book holds the check's lines while the service runs.
    QStringList lines = service.logLines();
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(u'\n')));
    QVERIFY(lines.first().endsWith(QStringLiteral(" Programmstart")));
    QVERIFY(lines[1].endsWith(m_online ? QStringLiteral(" IP: 127.0.0.1")
                                       : QStringLiteral(" keine Internetverbindung gefunden")));

    service.sendSignal(SIGTERM);
    QVERIFY(service.waitForExit());
    QVERIFY(service.exitedNormally());
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(notify.fields().contains(QStringLiteral("STOPPING=1")));
    lines = service.logLines();
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));
    // Every line of the log book stands on standard error as well, for the journal.
    const QStringList errorLines = service.standardError().split(u'\n');
    for (const QString &line : lines)
        QVERIFY2(errorLines.contains(line), qPrintable(line));
}

void TestService::hangUpAppliesTheChangedInterval()
{
    RunningService run;
    QString why;
    QVERIFY2(run.start(why), qPrintable(why));
    ProgramRun &service = run.service;

    // The administrator sets the shortest period while the service runs, and tells it.
    ProgramRun set(&service);
    QVERIFY(runCommand(set, {QStringLiteral("--set"), QStringLiteral("Einstellungen/Interval=1")}));
    QCOMPARE(set.exitCode(), 0);
    QVERIFY(set.standardOutput().contains(QStringLiteral("systemctl --user reload quilmip")));
    service.sendSignal(SIGHUP);

    // The period the check timer holds now, and its next tick counted from the reload: a timer
    // left at 3 minutes, or not restarted, says otherwise.
    static const QRegularExpression reloaded(QStringLiteral(
        "Einstellungen neu gelesen: Prüfung alle 1 min, die nächste in (\\d+) s\\."));
    QRegularExpressionMatch match;
    QTRY_VERIFY_WITH_TIMEOUT((match = reloaded.match(service.standardError())).hasMatch(), 10000);
    const int nextInSeconds = match.captured(1).toInt();
    QVERIFY2(nextInSeconds > 50 && nextInSeconds <= 60, qPrintable(match.captured()));
    const QStringList fields = run.notify.fields();
    QVERIFY(fields.contains(QStringLiteral("RELOADING=1")));
    QVERIFY(fields.lastIndexOf(QStringLiteral("READY=1")) >
            fields.indexOf(QStringLiteral("RELOADING=1")));
    QVERIFY(!service.waitForExit(0));

    service.sendSignal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
}

void TestService::closeKeepsTheAdministratorsEdits()
{
    RunningService run;
    ProgramRun &service = run.service;
    QVERIFY(QDir().mkpath(service.dataFolder()));
    writeBytes(settingsFile(service), administratorsFile);
    QString why;
    QVERIFY2(run.start(why), qPrintable(why));

    // An edit while the service runs, which it has not read: a window would write its own
    // values over it at the close.
    QByteArray edited = administratorsFile;
    edited.replace("Host=ftp.example.org", "Host = ftp2.example.org ");
    edited += "[WEB]\r\nURL=https://127.0.0.1/von-hand\r\n";
    writeBytes(settingsFile(service), edited);
    service.sendSignal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);

    // Only the keys the program keeps: the address found (without one, the one last notified)
    // and the date of the last change, in a section of their own at the end.
    const QByteArray found = m_online ? "127.0.0.1" : "203.0.113.9";
    QCOMPARE(readBytes(settingsFile(service)),
             edited + "[IP]\r\naktuelleIP=" + found + "\r\nletzteAenderung=\r\n");
}

void TestService::setChecksTheKeyTable_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("refusal"); // on standard error; empty: accepted
    QTest::addColumn<QByteArray>("line"); // in the file once accepted
    QTest::addColumn<QString>("shown");   // by --show then

    const auto refused = [](const char *name, const char *assignment, const char *refusal) {
        QTest::newRow(name) << QString::fromUtf8(assignment) << QString::fromUtf8(refusal)
                            << QByteArray() << QString();
    };
    refused("period too short", "Einstellungen/Interval=0",
            "„0“ ist für Einstellungen/Interval nicht erlaubt: erlaubt ist eine ganze Zahl von 1 "
            "bis 59.");
    refused("period too long", "Einstellungen/Interval=60",
            "Einstellungen/Interval nicht erlaubt: erlaubt ist eine ganze Zahl von 1 bis 59.");
    refused("no number", "Einstellungen/Interval=fünf",
            "„fünf“ ist für Einstellungen/Interval nicht erlaubt");
    refused("port", "EMAIL/Port=65536",
            "EMAIL/Port nicht erlaubt: erlaubt ist eine ganze Zahl von 1 bis 65535.");
    refused("security", "FTP/Security=2",
            "FTP/Security nicht erlaubt: erlaubt ist eine ganze Zahl von 0 bis 1.");
    refused("switch", "FTP/active=ja",
            "„ja“ ist für FTP/active nicht erlaubt: erlaubt sind 0 und 1.");
    refused("unknown key", "Einstellungen/Intervall=5",
            "Eine Einstellung „Einstellungen/Intervall“ gibt es nicht.");
    refused("line break", "WEB/URL=https://127.0.0.1/\nX-Kopf: 1",
            "Der Wert von \"WEB/URL\" enthält einen Zeilenumbruch");
    // A password would stand in the shell's history and the process list.
    refused("password", "EMAIL/Password=geheim",
            "EMAIL/Password ist ein Passwort: quilmipd --password liest es");
    refused("no value", "Einstellungen/Interval", "--set erwartet ABSCHNITT/Schlüssel=Wert");
    // The file holds one further call, [WEB2]: its keys are checked like [WEB]'s.
    refused("further call's template", "WEB2/Template=12",
            "„12“ ist für WEB2/Template nicht erlaubt: erlaubt ist eine ganze Zahl von 0 bis 11.");
    refused("further call's password", "web2/password=geheim",
            "WEB2/Password ist ein Passwort: quilmipd --password liest es");
    refused("call not in the file", "WEB3/URL=https://127.0.0.1/",
            "Einen Web-Aufruf WEB3 gibt es nicht; nach [WEB] gibt es 1 weitere.");
    refused("beyond the last call", "WEB17/URL=https://127.0.0.1/",
            "Eine Einstellung „WEB17/URL“ gibt es nicht.");

    QTest::newRow("longest period, any letter case")
        << "einstellungen/INTERVAL=59" << QString() << QByteArray("\r\nInterval=59\r\n")
        << "Einstellungen/Interval=59";
    QTest::newRow("recipients on two lines") << "EMAIL/Rec=a@127.0.0.1\\nb@127.0.0.1" << QString()
                                             << QByteArray("\r\nRec=a@127.0.0.1\\nb@127.0.0.1\r\n")
                                             << "EMAIL/Rec=a@127.0.0.1\\nb@127.0.0.1";
    QTest::newRow("further call's address")
        << "Web2/url=https://127.0.0.1/zwei?ip={IP}" << QString()
        << QByteArray("\r\nURL=https://127.0.0.1/zwei?ip={IP}\r\n")
        << "WEB2/URL=https://127.0.0.1/zwei?ip={IP}";
}

// Every value is checked by the key table before anything is written: a refused one leaves the
// file as it was, also the keys given with it.
void TestService::setChecksTheKeyTable()
{
    QFETCH(QString, assignment);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);

    const QByteArray withSecondCall = administratorsFile + "[WEB2]\r\nName=Telefon\r\n";
    ProgramRun set;
    QVERIFY(QDir().mkpath(set.dataFolder()));
    writeBytes(settingsFile(set), withSecondCall);
    QVERIFY(runCommand(set, {QStringLiteral("--set"), QStringLiteral("Einstellungen/minimieren=1"),
                             QStringLiteral("--set"), assignment}));
    if (!refusal.isEmpty()) {
        QCOMPARE(set.exitCode(), 2);
        QVERIFY2(set.standardError().contains(refusal), qPrintable(set.standardError()));
        QCOMPARE(readBytes(settingsFile(set)), withSecondCall);
        return;
    }
    QCOMPARE(set.exitCode(), 0);
    const QByteArray written = readBytes(settingsFile(set));
    QVERIFY2(written.contains(line), written.constData());
    QVERIFY(written.contains("\r\nminimieren=1\r\n"));
    // --show prints it as --set takes it.
    ProgramRun show(&set);
    QVERIFY(runCommand(show, {QStringLiteral("--show")}));
    QVERIFY2(show.standardOutput().split(u'\n').contains(shown), qPrintable(show.standardOutput()));
}

void TestService::passwordFromStandardInput_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("scrambled");

    QTest::newRow("FTP") << "FTP"
                         << "FTP/Password" << true;
    QTest::newRow("e-mail, any letter case") << "email"
                                             << "EMAIL/Password" << true;
    QTest::newRow("web call") << "WEB"
                              << "WEB/Password" << true;
    // The proxy's password, as the settings file has always kept it.
    QTest::newRow("proxy") << "PROXY"
                           << "PS/PPP" << false;
    QTest::newRow("second web call") << "Web2"
                                     << "WEB2/Password" << true;
}

void TestService::passwordFromStandardInput()
{
    QFETCH(QString, channel);
    QFETCH(QString, key);
    QFETCH(bool, scrambled);

    const QString password = QStringLiteral("Geheim Wort 7!");
    const QString stored = scrambled ? myCoder(password, CoderKey, false) : password;
    ProgramRun set;
    QVERIFY(QDir().mkpath(set.dataFolder()));
    // Two web calls; any other setting as a missing file gives it.
    writeBytes(settingsFile(set), "[WEB2]\r\nName=Telefon\r\n");
    QVERIFY(runCommand(set, {QStringLiteral("--password"), channel}, password.toUtf8() + "\n"));
    QCOMPARE(set.exitCode(), 0);

    const IniFile ini(settingsFile(set));
    QCOMPARE(ini.ReadString(key.section(u'/', 0, 0), key.section(u'/', 1), {}), stored);
    const Settings read = loadSettings(ini).settings;
    const QString readBack = key == u"PS/PPP"          ? read.proxyPassword
                             : key == u"FTP/Password"  ? read.ftpPassword
                             : key == u"WEB/Password"  ? read.webPassword
                             : key == u"WEB2/Password" ? read.furtherWebCalls.value(0).password
                                                       : read.emailPassword;
    QCOMPARE(readBack, password);

    ProgramRun show(&set);
    QVERIFY(runCommand(show, {QStringLiteral("--show")}));
    QCOMPARE(show.exitCode(), 0);
    QVERIFY2(show.standardOutput().split(u'\n').contains(key + QStringLiteral("=***")),
             qPrintable(show.standardOutput()));
    for (ProgramRun *program : {&set, &show}) {
        for (const QString &text : {program->standardOutput(), program->standardError()})
            QVERIFY2(!text.contains(password) && !text.contains(stored), qPrintable(text));
    }
}

void TestService::singleCheck_data()
{
    QTest::addColumn<QByteArray>("oldIp");
    QTest::addColumn<QByteArray>("page"); // empty: the real page
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("notified"); // IP.txt written, OldIP the address found

    QTest::newRow("changed") << QByteArray("203.0.113.9") << QByteArray() << 0 << true;
    QTest::newRow("unchanged") << QByteArray("127.0.0.1") << QByteArray() << 0 << false;
    QTest::newRow("no address") << QByteArray("203.0.113.9") << QByteArray("Wartung") << 1 << false;
}

// One check as a timer of cron or systemd would run it: a change from the address last notified
// is notified; the start's own branch (Info bei Programmstart) does not apply.
void TestService::singleCheck()
{
    QFETCH(QByteArray, oldIp);
    QFETCH(QByteArray, page);
    QFETCH(int, exitCode);
    QFETCH(bool, notified);
    if (!m_online)
        QSKIP("no network interface: the program does not look up");

    LookupPageServer server;
    QVERIFY2(server.start(ProgramRun::lookupPort()), qPrintable(server.errorString()));
    if (!page.isEmpty())
        server.answer(200, page);
    ProgramRun check;
    QVERIFY(QDir().mkpath(check.dataFolder()));
    writeBytes(settingsFile(check), "[Einstellungen]\r\nOldIP=" + oldIp + "\r\n");
    check.useService();
    QVERIFY(check.start({QStringLiteral("--check")}));
    QVERIFY(check.waitForExit(startTimeoutMs));
    QCOMPARE(check.exitCode(), exitCode);

    const QStringList lines = check.logLines();
    QVERIFY2(lines.size() == 3, qPrintable(lines.join(u'\n')));
    QVERIFY(lines[0].endsWith(QStringLiteral(" Programmstart")));
    QVERIFY(lines[1].endsWith(exitCode == 0 ? QStringLiteral(" IP: 127.0.0.1")
                                            : QStringLiteral(" IP: ")));
    QVERIFY(lines[2].endsWith(QStringLiteral(" Programm wurde beendet")));
    QCOMPARE(QFile::exists(check.programFile(QStringLiteral("IP.txt"))), notified);
    const RunState saved = loadSettings(IniFile(settingsFile(check))).runState;
    QCOMPARE(saved.oldIP, notified ? QStringLiteral("127.0.0.1") : QString::fromLatin1(oldIp));
}

void TestService::otherCopyIsNamed_data()
{
    QTest::addColumn<bool>("firstIsService");
    QTest::addColumn<bool>("secondIsService");
    QTest::addColumn<QStringList>("arguments"); // of the second
    QTest::addColumn<QString>("message");

    const QString serviceRuns = QStringLiteral("QuilmIP läuft bereits als Dienst (quilmipd).");
    const QString windowRuns =
        QStringLiteral("QuilmIP läuft bereits als Fensterprogramm (quilmip)");
    QTest::newRow("service, then service") << true << true << QStringList() << serviceRuns;
    QTest::newRow("service, then window") << true << false << QStringList() << serviceRuns;
    QTest::newRow("service, then a check")
        << true << true << QStringList{QStringLiteral("--check")} << serviceRuns;
    QTest::newRow("window, then service") << false << true << QStringList() << windowRuns;
    // The window writes every setting back at its close, over what --set wrote.
    QTest::newRow("window, then a setting")
        << false << true << QStringList{QStringLiteral("--set"), QStringLiteral("FTP/active=1")}
        << QStringLiteral("Das Fensterprogramm läuft und schreibt beim Beenden alle "
                          "Einstellungen zurück");
}

// One program per user, window or service: the second says which one runs and ends with 3, so
// that systemd does not start the service again and again beside the window.
void TestService::otherCopyIsNamed()
{
    QFETCH(bool, firstIsService);
    QFETCH(bool, secondIsService);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    ProgramRun first;
    if (firstIsService) {
        QVERIFY2(startUntilReady(first), qPrintable(first.standardError()));
    } else {
        QVERIFY(first.start());
        // The first show stores the accent colour: the window is up and answers.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsFile(first)), startTimeoutMs);
    }
    const QByteArray settingsBefore = readBytes(settingsFile(first));

    ProgramRun second(&first);
    if (secondIsService)
        second.useService();
    QVERIFY(second.start(arguments));
    QVERIFY(second.waitForExit());
    QCOMPARE(second.exitCode(), 3);
    QVERIFY2(second.standardError().contains(message), qPrintable(second.standardError()));
    QCOMPARE(readBytes(settingsFile(first)), settingsBefore);
    QVERIFY(!QFile::exists(second.programFile(QStringLiteral("QuilmIP.txt"))));

    QVERIFY(!first.waitForExit(0));
    first.sendSignal(SIGTERM);
    QVERIFY(first.waitForExit());
    QCOMPARE(first.exitCode(), 0);
    // The first one closed once, with its save (a window perhaps before its deferred start).
    QCOMPARE(first.logLines()
                 .filter(QRegularExpression(QStringLiteral(" Programm wurde beendet$")))
                 .size(),
             1);
}

void TestService::helpAndVersion_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("output");

    QTest::newRow("window, version") << false << "--version"
                                     << "QuilmIP 5.00\n";
    QTest::newRow("service, version") << true << "--version"
                                      << "QuilmIP 5.00\n";
    QTest::newRow("window, help") << false << "--help"
                                  << "ein Logbuch und meldet jede Änderung";
    QTest::newRow("service, help") << true << "--help"
                                   << "--password <KANAL>";
}

// Both programs answer and end at once, without a check, a log line or a settings file.
void TestService::helpAndVersion()
{
    QFETCH(bool, service);
    QFETCH(QString, argument);
    QFETCH(QString, output);

    ProgramRun program;
    if (service)
        program.useService();
    QVERIFY(program.start({argument}));
    QVERIFY(program.waitForExit());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(program.standardOutput().contains(output), qPrintable(program.standardOutput()));
    QVERIFY(!QFile::exists(program.programFile(QStringLiteral("QuilmIP.txt"))));
    QVERIFY(!QFile::exists(settingsFile(program)));
}

// The passwords chosen into the keyring, and no session bus to reach it: the service says so once
// at its start and goes on checking.
void TestService::keyringOutOfReachSaidOnce()
{
    RunningService run;
    QVERIFY(QDir().mkpath(run.service.dataFolder()));
    writeBytes(run.service.dataFolder() + QStringLiteral("/QuilmIP.INI"),
               "[Einstellungen]\r\nKeyring=1\r\n");
    run.service.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/quilmip-bus"));
    QString why;
    QVERIFY2(run.start(why), qPrintable(why));
    const QString said = run.service.standardError();
    QCOMPARE(said.count(QStringLiteral("Schlüsselbund nicht erreichbar: ")), 1);
    QVERIFY2(said.contains(QStringLiteral("Die Benachrichtigungen brauchen die Passwörter aus dem "
                                          "Schlüsselbund des Desktops.")),
             qPrintable(said));
    run.service.sendSignal(SIGTERM);
    QVERIFY(run.service.waitForExit());
    QCOMPARE(run.service.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
