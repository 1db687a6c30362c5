/*
 * Tests the FTP upload against a local test server through uploadFile with FtpSettings, through
 * publishFile, and through FtpChannel, which uploads the address file and an IPv6 file beside it.
 * initTestCase starts that server and a second server whose connections go unanswered. init resets
 * the server, recreates its IP folder and rewrites the local IP.txt. settings() builds the
 * baseline that each case alters, partly through a table of pointers to members. The checks cover
 * where and under which command the file is stored, input refused before any connection, server
 * and network errors with their German texts, timeouts, and that a wait neither freezes the event
 * loop nor outlasts an abort by more than a second.
 */
#include "core/apperror.h"
#include "net/curltransfer.h"
#include "notify/ftpchannel.h"
#include "notify/ftpupload.h"
#include "support/eventlooptick.h"
#include "support/ftpserver.h"
#include "support/fullbacklogserver.h"
#include "support/stalledstep.h"
#include "support/testfiles.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The server listens on IPv4 loopback, and this address also appears in the expected error texts.
const QString localhost = QStringLiteral("127.0.0.1");

// The upload's error text, or nothing when it succeeded.
std::optional<QString> uploadError(const FtpSettings &settings)
{
    // A fresh flag that stays false, so uploadFile runs until it succeeds or fails.
    std::atomic_bool abort{false};
    try {
        uploadFile(settings, abort);
        return std::nullopt;
    } catch (const AppError &error) {
        return error.message();
    }
}

// Relative paths of everything below the folder, sorted so they compare with a fixed list whatever
// the iteration order.
QStringList filesBelow(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

using Field = QString FtpSettings::*;
// Maps a data column value to a QString member of FtpSettings, so one data-driven test can
// overwrite whichever field a row names.
const QMap<QString, Field> fields = {{QStringLiteral("host"), &FtpSettings::host},
                                     {QStringLiteral("user"), &FtpSettings::user},
                                     {QStringLiteral("password"), &FtpSettings::password},
                                     {QStringLiteral("source"), &FtpSettings::sourcePath},
                                     {QStringLiteral("target"), &FtpSettings::target}};

} // namespace

class TestFtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void uploadStoresFileUnderTarget_data();
    void uploadStoresFileUnderTarget();
    void sessionCommands();
    void channelUploadsIpv6FileBeside();
    void refusedBeforeConnecting_data();
    void refusedBeforeConnecting();
    void serverRefusals_data();
    void serverRefusals();
    void networkFailures_data();
    void networkFailures();
    void stalledServerKeepsEventLoopRunning_data();
    void stalledServerKeepsEventLoopRunning();
    void abortEndsWaitWithinOneSecond_data();
    void abortEndsWaitWithinOneSecond();

private:
    FtpSettings settings() const;
    QString sourcePath() const { return m_local.filePath(QStringLiteral("IP.txt")); }

    CurlGlobal m_curl;
    FtpServer m_server;
    QTemporaryDir m_local;
    // Supplies the port for the row whose connect must go unanswered.
    FullBacklogServer m_unanswered;
};

// Baseline: a valid login to the local server, target /IP/IP.txt, a 5 s connect timeout and a 1 s
// reply timeout.
FtpSettings TestFtp::settings() const
{
    FtpSettings settings;
    settings.host = localhost;
    settings.port = m_server.port();
    settings.user = FtpServer::user();
    settings.password = FtpServer::password();
    settings.sourcePath = sourcePath();
    settings.target = QStringLiteral("/IP/IP.txt");
    settings.connectTimeout = std::chrono::milliseconds(5000);
    // One second keeps the stall cases near the 900 to 3000 ms window checked in
    // stalledServerKeepsEventLoopRunning.
    settings.replyTimeout = std::chrono::seconds(1);
    return settings;
}

void TestFtp::initTestCase()
{
    QVERIFY(m_local.isValid());
    // A failed start prints the server's own reason.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY(m_unanswered.start());
}

void TestFtp::init()
{
    m_server.reset();
    QVERIFY(QDir(m_server.homePath()).mkdir(QStringLiteral("IP")));
    // Every case starts with a server home holding only the IP folder, no received commands, and a
    // local IP.txt of one address ending in CRLF.
    writeBytes(sourcePath(), "203.0.113.7\r\n");
}

void TestFtp::uploadStoresFileUnderTarget_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("storedAs"); // below the login folder
    // Bytes already at the stored place before the upload; a null array means no file there.
    QTest::addColumn<QByteArray>("existing");

    const QByteArray address("203.0.113.7\r\n");
    const QString standard = QStringLiteral("/IP/IP.txt");
    QTest::newRow("address") << address << standard << "IP/IP.txt" << QByteArray();
    // A longer older file must end up holding exactly the new 13 bytes, with no tail of the old
    // 21.
    QTest::newRow("longer file replaced")
        << address << standard << "IP/IP.txt" << QByteArray("198.51.100.200\r\nalt\r\n");
    // Seven bytes including NUL, 0xFF and mixed line ends must arrive unchanged, which needs
    // binary transfer (TYPE I, checked in sessionCommands).
    QTest::newRow("binary, line ends untouched")
        << QByteArray("\n\r\r\n\0\xff\x1a", 7) << standard << "IP/IP.txt" << QByteArray();
    // An empty source replaces a one-byte remote file with an empty one.
    QTest::newRow("empty file") << QByteArray("") << standard << "IP/IP.txt" << QByteArray("x");
    // With no target, the source's file name is stored in the login folder.
    QTest::newRow("empty target: source name in login folder") << address << ""
                                                               << "IP.txt" << QByteArray();
    // A target without a leading slash is taken relative to the login folder.
    QTest::newRow("relative target") << address << "IP/IP.txt"
                                     << "IP/IP.txt" << QByteArray();
    // Blanks, #, ? and % reach the server verbatim in the STOR line, without URL escaping.
    QTest::newRow("blank # ? %") << address << "/IP/mein IP #1?100%.txt"
                                 << "IP/mein IP #1?100%.txt" << QByteArray();
    QTest::newRow("umlaut") << address << "/IP/Adresse-ä.txt"
                            << "IP/Adresse-ä.txt" << QByteArray();
    // The client sends the path with its dot segments, and the server resolves them.
    QTest::newRow("dot segments left to the server") << address << "/IP/../IP/./IP.txt"
                                                     << "IP/IP.txt" << QByteArray();
}

void TestFtp::uploadStoresFileUnderTarget()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, target);
    QFETCH(QString, storedAs);
    QFETCH(QByteArray, existing);

    writeBytes(sourcePath(), content);
    const QString remote = QDir(m_server.homePath()).filePath(storedAs);
    // isNull, not isEmpty, separates "no file there" from an existing empty file.
    if (!existing.isNull())
        writeBytes(remote, existing);
    FtpSettings upload = settings();
    upload.target = target;

    // Comparing with nullopt shows the error text when the upload fails.
    QCOMPARE(uploadError(upload), std::nullopt);
    QCOMPARE(readBytes(remote), content);
    QCOMPARE(QFileInfo(remote).size(), content.size());
    // An empty target falls back to the name IP.txt in the STOR line.
    const QString stored = target.isEmpty() ? QStringLiteral("IP.txt") : target;
    // On failure all received commands are printed, joined by '|'.
    QVERIFY2(m_server.receivedCommands().contains(QStringLiteral("STOR ") + stored),
             qPrintable(m_server.receivedCommands().join(QLatin1Char('|'))));
}

// IPv6.txt goes into the folder of IP.txt, whatever name that one has there.
void TestFtp::channelUploadsIpv6FileBeside()
{
    const QString ipv6Source = m_local.filePath(QStringLiteral("IPv6.txt"));
    writeBytes(ipv6Source, "2001:db8::8\r\n");
    Settings settings;
    settings.ftpActive = true;
    settings.ftpHost = localhost;
    settings.ftpPort = m_server.port();
    settings.ftpUser = FtpServer::user();
    settings.ftpPassword = FtpServer::password();
    // The address file is stored under a name other than IP.txt, so the IPv6 file's place must
    // come from the target's folder, not from its name.
    settings.ftpTarget = QStringLiteral("/IP/adresse.txt");
    FtpChannel channel(settings);
    Notice notice;
    notice.addressFile = sourcePath();
    notice.ipv6File = ipv6Source;
    channel.deliver(notice);

    const QDir home(m_server.homePath());
    QCOMPARE(readBytes(home.filePath(QStringLiteral("IP/adresse.txt"))),
             QByteArray("203.0.113.7\r\n"));
    QCOMPARE(readBytes(home.filePath(QStringLiteral("IP/IPv6.txt"))),
             QByteArray("2001:db8::8\r\n"));
}

void TestFtp::sessionCommands()
{
    QCOMPARE(uploadError(settings()), std::nullopt);
    const QStringList commands = m_server.receivedCommands();
    const QString all = commands.join(QLatin1Char('|'));
    // Index of an exact command in the order received, or -1 when absent.
    const auto at = [&commands](const QString &command) {
        return commands.indexOf(command);
    };

    // Login comes first: USER at index 0 and PASS at index 1.
    QVERIFY2(at(QStringLiteral("USER ") + FtpServer::user()) == 0, qPrintable(all));
    QVERIFY2(at(QStringLiteral("PASS ") + FtpServer::password()) == 1, qPrintable(all));
    const qsizetype store = at(QStringLiteral("STOR /IP/IP.txt"));
    // The type may be set before or after PASV, as long as both come before STOR.
    for (const char *command : {"TYPE I", "PASV"}) {
        const qsizetype index = at(QLatin1String(command));
        // Requiring index > 1 also rejects -1, so both commands must be present, after the login
        // and before STOR.
        QVERIFY2(index > 1 && index < store, qPrintable(all));
    }
    // After STOR only QUIT follows.
    QCOMPARE(commands.mid(store + 1), QStringList{QStringLiteral("QUIT")});
    // None of these may appear: no folder change, extended passive, append, folder creation,
    // resume or active mode.
    for (const char *verb : {"CWD", "EPSV", "APPE", "MKD", "REST", "PORT", "EPRT"})
        QVERIFY2(!all.contains(QLatin1String(verb)), qPrintable(all));
}

void TestFtp::refusedBeforeConnecting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // %1 is the field's German label in the message.
    const QString lineBreak =
        QStringLiteral("Das Feld \"%1\" darf keinen Zeilenumbruch enthalten.");
    // A line break would split the value into a further FTP command such as DELE x, so it is
    // refused before any connection.
    QTest::newRow("CR in target") << "target"
                                  << "/IP/IP.txt\rDELE x" << lineBreak.arg("FTP Ziel");
    QTest::newRow("LF in target") << "target"
                                  << "/IP/IP.txt\nDELE x" << lineBreak.arg("FTP Ziel");
    QTest::newRow("CR LF in user") << "user"
                                   << "anna\r\nSITE x" << lineBreak.arg("FTP Benutzer");
    QTest::newRow("LF in password") << "password"
                                    << "geheim\nx" << lineBreak.arg("FTP Passwort");
    QTest::newRow("CR in host") << "host"
                                << "127.0.0.1\r" << lineBreak.arg("FTP Host");
    QTest::newRow("empty host") << "host"
                                << ""
                                << "Es ist kein FTP-Host eingetragen.";

    const QString missing = m_local.filePath(QStringLiteral("fehlt.txt"));
    // The source is opened before connecting; the error names the path and the system's text for
    // the failure.
    QTest::newRow("source missing")
        << "source" << missing
        << "Datei " + missing +
               " kann nicht geöffnet werden. Datei oder Verzeichnis nicht gefunden";
    QTest::newRow("source is a folder")
        << "source" << m_local.path()
        << "Datei " + m_local.path() + " kann nicht geöffnet werden. Ist ein Verzeichnis";
}

void TestFtp::refusedBeforeConnecting()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    FtpSettings upload = settings();
    // Overwrites the member named by the row with its value.
    upload.*fields.value(field) = value;
    QCOMPARE(uploadError(upload), std::optional<QString>(expected));
    // No command reached the server, and its tree still holds only the IP folder.
    QCOMPARE(m_server.receivedCommands(), QStringList());
    QCOMPARE(filesBelow(m_server.homePath()), QStringList{QStringLiteral("IP")});
}

void TestFtp::serverRefusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expectedStart");

    // Only the start of the error is checked: the server's 530 reply to the login.
    QTest::newRow("wrong password") << "password"
                                    << "falsch"
                                    << "530 ";
    QTest::newRow("unknown user") << "user"
                                  << "bert"
                                  << "530 ";
    // A target in a missing folder gets the server's 550; the client creates no folders, as
    // sessionCommands shows by forbidding MKD.
    QTest::newRow("missing directory") << "target"
                                       << "/fehlt/IP.txt"
                                       << "550 ";
    // A target ending in a slash names no file and gets a German message of its own.
    QTest::newRow("folder as target") << "target"
                                      << "/IP/"
                                      << "Das FTP-Ziel \"/IP/\" ist ungültig.";
}

void TestFtp::serverRefusals()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expectedStart);

    FtpSettings upload = settings();
    upload.*fields.value(field) = value;
    const std::optional<QString> error = uploadError(upload);
    QVERIFY(error);
    QVERIFY2(error->startsWith(expectedStart), qPrintable(*error));
    // Nothing was created on the server in any of these cases.
    QCOMPARE(filesBelow(m_server.homePath()), QStringList{QStringLiteral("IP")});
}

void TestFtp::networkFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QString>("expected");

    // freePort gives a port with no listener, so the connection is refused at once.
    QTest::newRow("connection refused")
        << localhost << LocalServers::freePort()
        << "Keine Verbindung zum FTP-Server 127.0.0.1 möglich. Verbindung abgelehnt";
    // The connect to this port goes unanswered, so the connect timeout ends the attempt.
    QTest::newRow("connect unanswered")
        << localhost << m_unanswered.port() << "Zeitüberschreitung der Verbindung.";
    // Glued into a URL, the part after "@" would become the host.
    QTest::newRow("not a host name") << "example.invalid@127.0.0.1" << m_server.port()
                                     << "Der FTP-Server \"example.invalid@127.0.0.1\" wurde nicht "
                                        "gefunden.";
}

void TestFtp::networkFailures()
{
    QFETCH(QString, host);
    QFETCH(quint16, port);
    QFETCH(QString, expected);

    FtpSettings upload = settings();
    upload.host = host;
    upload.port = port;
    // With 500 ms, every row ends well inside the 2000 ms bound checked below.
    upload.connectTimeout = std::chrono::milliseconds(500);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(uploadError(upload), std::optional<QString>(expected));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    // Even the host containing "@" must never reach the test server.
    QCOMPARE(m_server.receivedCommands(), QStringList());
}

void TestFtp::stalledServerKeepsEventLoopRunning_data()
{
    QTest::addColumn<QByteArray>("silentFrom");
    QTest::addColumn<QString>("expected");

    const QString readTimeout = QStringLiteral("Zeitüberschreitung beim Lesen.");
    // The server falls silent from the reply starting with these characters, and the 1 s reply
    // timeout must end the wait.
    QTest::newRow("no greeting") << QByteArray("220") << readTimeout;
    QTest::newRow("no answer to the login") << QByteArray("230") << readTimeout;
    QTest::newRow("no answer to STOR") << QByteArray("1") << readTimeout; // 125 or 150
    QTest::newRow("no answer after the upload") << QByteArray("226") << readTimeout;
}

void TestFtp::stalledServerKeepsEventLoopRunning()
{
    QFETCH(QByteArray, silentFrom);
    QFETCH(QString, expected);

    m_server.stallFromReply(silentFrom);
    // ticks.count() must reach 20 during the call, showing that events kept being processed while
    // publishFile waited.
    EventLoopTicks ticks;

    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
        publishFile(settings());
    } catch (const AppError &failure) {
        error = failure.message();
    }
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(error, expected);
    // The reply timeout is one second, so the failure must come after at least 900 ms and before 3
    // s.
    QVERIFY2(elapsed >= 900 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks.count() >= 20, qPrintable(QString::number(ticks.count())));
}

void TestFtp::abortEndsWaitWithinOneSecond_data()
{
    QTest::addColumn<QByteArray>("silentFrom");

    QTest::newRow("waiting for the greeting") << QByteArray("220");
    // libcurl waits for this reply inside a single call.
    QTest::newRow("waiting after the upload") << QByteArray("226");
}

void TestFtp::abortEndsWaitWithinOneSecond()
{
    QFETCH(QByteArray, silentFrom);

    m_server.stallFromReply(silentFrom);
    FtpSettings upload = settings();
    // Sixty seconds, so only the abort, not the reply timeout, can end the wait within one second.
    upload.replyTimeout = std::chrono::seconds(60);
    std::exception_ptr ending;
    // The upload runs with an abort flag while hasStalled tells when the server went silent; when
    // the call returns false the test stops here without the check below.
    if (!abortsWithinOneSecond([&](const std::atomic_bool &abort) { uploadFile(upload, abort); },
                               [this] { return m_server.hasStalled(); }, &ending))
        return;
    // The stored exception must be a SilentAbort, which shows the aborted upload ended the wait.
    QVERIFY(endedBy<SilentAbort>(ending));
}

QTEST_MAIN(TestFtp)
#include "tst_ftp.moc"
