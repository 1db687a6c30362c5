// The program's work without its window: what a headless run and every window build on.
#include "core/apperror.h"
#include "session/session.h"
#include "store/settings.h"
#include "support/fakenetwork.h"
#include "support/manualclock.h"
#include "support/scriptedchannels.h"
#include "support/testfiles.h"
#include "support/webcallserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct SessionFixture
{
    QTemporaryDir folder;
    FakeConnection connection;
    FakeLookup lookup;
    ManualClock clock{QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9))};
    QStringList delivered; // channel name, the address it was handed and the run's time
    std::unique_ptr<Session> session;

    QString path() const { return folder.path() + QLatin1Char('/'); }
    QString settingsFile() const { return settingsIniPath(path()); }
    void create(ScriptedChannel::Script script = {})
    {
        if (!script) {
            script = [this](const QString &channel, const Notice &notice) {
                delivered << QStringLiteral("%1 %2 %3")
                                 .arg(channel, notice.address, notice.time.toString(Qt::ISODate));
            };
        }
        session = std::make_unique<Session>(path(), path(), connection, lookup,
                                            scriptedChannels(script), clock);
    }
    // The real channels, as the program has them.
    void createWithRealChannels()
    {
        session =
            std::make_unique<Session>(path(), path(), connection, lookup, ChannelFactory(), clock);
    }
    // A DynDNS2 web call to updateUrl, and an address stored as notified before.
    void writeDynDnsSettings(const QString &updateUrl) const
    {
        writeBytes(settingsFile(), "[Einstellungen]\r\nOldIP=198.51.100.1\r\n"
                                   "[WEB]\r\nactive=1\r\nTemplate=1\r\nURL=" +
                                       updateUrl.toUtf8() + "\r\n");
    }
    bool startAndWaitForFirstCheck()
    {
        session->start();
        return QTest::qWaitFor([this] { return lookup.calls + lookup.callsBoth > 0; }, 5000);
    }
    QStringList logLines() const
    {
        QStringList lines;
        const QString text = QString::fromUtf8(readBytes(path() + QStringLiteral("QuilmIP.txt")));
        for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            // Every line stamped by the session's clock.
            lines << (line.startsWith(LogBook::timeStamp(clock.now()) + QLatin1Char(' '))
                          ? line.mid(LogBook::timeStamp(clock.now()).size() + 1)
                          : line);
        return lines;
    }
};

// A DynDNS2 provider's update address; it refuses the credentials until told otherwise.
struct DnsProvider
{
    WebCallServer server;

    bool start()
    {
        if (!server.start())
            return false;
        answer("badauth");
        return true;
    }
    void answer(const QByteArray &body) { server.answer(QStringLiteral("nic/update"), 200, body); }
    QString updateUrl() const { return server.url(QStringLiteral("nic/update?myip={IP}")); }
    qsizetype calls() const { return server.receivedRequests().size(); }
};
} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void runsWithoutWindow();
    void ipv6ChangeNotifiedAndKept();
    void channelsTakeSettingsOfRunStart();
    void closeBeforeStartKeepsSettingsFile();
    void logLinesBeforeViewReachIt();
    void webCallHoldEndsWithItsSettingsOrTheUser();
    void webCallHoldOutlivesARestart();
    void unnotifiedChangeOutlivesTheProgram_data();
    void unnotifiedChangeOutlivesTheProgram();
    void ipv6ChangeWaitsForAnIpv4Address();
    void olderSettingsFileStaysUntilTheNewOneIsWritten_data();
    void olderSettingsFileStaysUntilTheNewOneIsWritten();
    void closeStopsTheDeferredStart();
    void heldWebCallFailsTheStartOnce();
};

// Start, first check, notification of the changed address and the closing save, with nothing
// but the session.
void TestSession::runsWithoutWindow()
{
    SessionFixture f;
    writeBytes(f.settingsFile(), "[Einstellungen]\r\nOldIP=198.51.100.1\r\nInformOnStart=1\r\n"
                                 "[FTP]\r\nactive=1\r\n[EMAIL]\r\nactive=1\r\n");
    f.create();
    QSignalSpy notices(f.session.get(), &Session::addressNotice);
    QVERIFY(f.startAndWaitForFirstCheck());
    QCOMPARE(f.session->address().current, QStringLiteral("203.0.113.7"));
    QCOMPARE(f.session->address().previous, QStringLiteral("203.0.113.7"));
    // One reading of the clock for "seit:", the channels and the log book.
    QCOMPARE(f.session->address().since, LogBook::timeStamp(f.clock.now()));
    QCOMPARE(f.delivered, (QStringList{"FTP 203.0.113.7 2013-08-13T14:05:09",
                                       "E-Mail 203.0.113.7 2013-08-13T14:05:09"}));
    QCOMPARE(notices.count(), 1);
    QVERIFY(f.session->checkTimer().isActive());

    f.session->close();
    QCOMPARE(f.logLines(),
             (QStringList{"Programmstart", "IP: 203.0.113.7", "Startausführung", "FTP-Upload ok",
                          "Email gesendet", "Info bei Programmstart erledigt",
                          "Programm wurde beendet"}));
    QVERIFY(readBytes(f.settingsFile()).contains("OldIP=203.0.113.7\r\n"));
}

// With IPv6 watched, a change of the IPv6 address alone starts a run; the address is kept
// across runs of the program.
void TestSession::ipv6ChangeNotifiedAndKept()
{
    SessionFixture f;
    writeBytes(f.settingsFile(), "[Einstellungen]\r\nOldIP=203.0.113.7\r\nIPv6=1\r\n"
                                 "OldIPv6=2001:db8::1\r\n[FTP]\r\nactive=1\r\n");
    f.lookup.resultIpv6 = QStringLiteral("2001:db8::2");
    f.create([&f](const QString &channel, const Notice &notice) {
        f.delivered << channel + u' ' + notice.ipv6Address + u' ' + notice.previousIpv6Address;
    });
    QSignalSpy notices(f.session.get(), &Session::addressNotice);
    QVERIFY(f.startAndWaitForFirstCheck());
    QVERIFY(f.session->address().ipv6);
    QCOMPARE(f.session->address().currentIpv6, QStringLiteral("2001:db8::2"));
    f.session->checkNow();
    f.session->checkNow();

    QCOMPARE(f.delivered, QStringList{QStringLiteral("FTP 2001:db8::2 2001:db8::1")});
    QCOMPARE(f.session->address().previousIpv6, QStringLiteral("2001:db8::2"));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.constFirst().at(2).value<AddressFamily>(), AddressFamily::IPv6);
    QCOMPARE(readBytes(f.path() + QStringLiteral("IPv6.txt")), QByteArray("2001:db8::2\r\n"));
    f.session->close();
    QCOMPARE(f.logLines().mid(0, 4), (QStringList{"Programmstart", "IP: 203.0.113.7",
                                                  "IPv6: 2001:db8::2", "Startausführung"}));
    const QByteArray file = readBytes(f.settingsFile());
    QVERIFY2(file.contains("OldIPv6=2001:db8::2\r\n") && file.contains("aktuelleIPv6=2001:db8::2"),
             file.constData());
}

// A run configures its channels once, when it starts: a setting changed meanwhile applies to the
// next run.
void TestSession::channelsTakeSettingsOfRunStart()
{
    SessionFixture f;
    writeBytes(f.settingsFile(), "[FTP]\r\nactive=1\r\n[EMAIL]\r\nactive=1\r\n");
    f.create([&f](const QString &channel, const Notice &) {
        f.delivered << channel;
        Settings changed = f.session->settings();
        changed.emailActive = false;
        f.session->setSettings(changed);
    });
    f.session->start();
    f.session->checkNow();
    f.session->notifyNow();
    QCOMPARE(f.delivered, (QStringList{"FTP", "E-Mail", "FTP"}));
}

// Closed before the settings were read, the session must not put its defaults over them.
void TestSession::closeBeforeStartKeepsSettingsFile()
{
    SessionFixture f;
    const QByteArray stored = "[EMAIL]\r\nServer=mail.example.org\r\nactive=1\r\n";
    writeBytes(f.settingsFile(), stored);
    f.create();
    f.session->close();
    QCOMPARE(readBytes(f.settingsFile()), stored);
}

// The log book's lines before a window shows it, and after the window is gone, are kept.
void TestSession::logLinesBeforeViewReachIt()
{
    SessionFixture f;
    f.create();
    f.session->logBook().append(QStringLiteral(" vorher"));
    struct View : LogMemo
    {
        QString content;
        QString text() const override { return content; }
        bool endsWithLineBreak() const override
        {
            return content.isEmpty() || content.endsWith(u'\n');
        }
        void setText(const QString &text) override { content = text; }
        void append(const QString &text) override { content += text; }
        void prepend(const QString &text) override { content.prepend(text); }
    } view;
    f.session->attachLogView(view);
    QVERIFY(view.content.endsWith(QStringLiteral(" vorher\n")));
    f.session->logBook().append(QStringLiteral(" dabei"));
    QVERIFY(view.content.endsWith(QStringLiteral(" dabei\n")));
    view.content += QStringLiteral("vom Benutzer\n");
    f.session->detachLogView();
    f.session->close();
    QCOMPARE(f.logLines().first(), QStringLiteral("vorher"));
    QVERIFY(readBytes(f.path() + QStringLiteral("QuilmIP.txt")).contains("vom Benutzer\r\n"));
}

// After a refusal that forbids retries, the checks leave the DNS provider alone until a setting
// of the web call changes; "jetzt benachrichtigen" calls all the same.
void TestSession::webCallHoldEndsWithItsSettingsOrTheUser()
{
    DnsProvider provider;
    QVERIFY2(provider.start(), qPrintable(provider.server.errorString()));
    SessionFixture f;
    f.writeDynDnsSettings(provider.updateUrl());
    f.createWithRealChannels();
    QVERIFY(f.startAndWaitForFirstCheck()); // the start branch notifies nobody

    QVERIFY_THROWS_EXCEPTION(AppError, f.session->checkNow()); // the change: badauth
    QCOMPARE(provider.calls(), 1);
    f.session->checkNow();
    f.session->setSettings(f.session->settings()); // an edit elsewhere on the page
    f.session->checkNow();
    QCOMPARE(provider.calls(), 1);

    provider.answer("good 203.0.113.7");
    Settings corrected = f.session->settings();
    corrected.webPassword = QStringLiteral("richtig");
    f.session->setSettings(corrected);
    f.session->checkNow();
    QCOMPARE(provider.calls(), 2);
    QCOMPARE(f.logLines().constLast(), QStringLiteral("Web-Aufruf ok")); // saved by the run

    provider.answer("badauth");
    QVERIFY_THROWS_EXCEPTION(AppError, f.session->notifyNow());
    QVERIFY_THROWS_EXCEPTION(AppError, f.session->notifyNow());
    QCOMPARE(provider.calls(), 4);
}

// A restart keeps the DNS provider's refusal; "jetzt benachrichtigen" ends it, also when its run
// reaches no channel for want of an address.
void TestSession::webCallHoldOutlivesARestart()
{
    DnsProvider provider;
    QVERIFY2(provider.start(), qPrintable(provider.server.errorString()));
    SessionFixture f;
    f.writeDynDnsSettings(provider.updateUrl());
    const auto startProgram = [&f] {
        f.lookup.calls = f.lookup.callsBoth = 0;
        f.createWithRealChannels();
        return f.startAndWaitForFirstCheck();
    };
    // Which runs report the hold is the run's business; the provider's calls are counted.
    const auto checkWithAddress = [&f](const QString &address) {
        f.lookup.result = address;
        runReportingErrors([&f] { f.session->checkNow(); }, [](const QString &) {});
    };

    QVERIFY(startProgram());
    checkWithAddress(QStringLiteral("203.0.113.7")); // badauth
    QCOMPARE(provider.calls(), 1);
    f.session->close();

    QVERIFY(startProgram()); // the settings as the first run wrote them
    checkWithAddress(QStringLiteral("203.0.113.8"));
    QCOMPARE(provider.calls(), 1);

    provider.answer("good 203.0.113.9");
    checkWithAddress(QString());
    runReportingErrors([&f] { f.session->notifyNow(); }, [](const QString &) {});
    QCOMPARE(provider.calls(), 1);
    checkWithAddress(QStringLiteral("203.0.113.9"));
    QCOMPARE(provider.calls(), 2);
}

void TestSession::unnotifiedChangeOutlivesTheProgram_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("failing");   // the channel that fails in the first program run
    QTest::addColumn<QString>("closingIn"); // the channel during which that run closes
    QTest::addColumn<QStringList>("deliveredAfterRestart");

    const QByteArray channels = "[FTP]\r\nactive=1\r\n[EMAIL]\r\nactive=1\r\n";
    const QByteArray quiet = "[Einstellungen]\r\nOldIP=198.51.100.1\r\n" + channels;
    const QByteArray informing =
        "[Einstellungen]\r\nOldIP=198.51.100.1\r\nInformOnStart=1\r\n" + channels;
    QTest::newRow("closed before the check after the start")
        << quiet << QString() << QString() << QStringList{"FTP", "E-Mail"};
    QTest::newRow("a channel failed")
        << informing << QStringLiteral("E-Mail") << QString() << QStringList{"E-Mail"};
    QTest::newRow("closed while a channel waited")
        << informing << QString() << QStringLiteral("E-Mail") << QStringList{"E-Mail"};
}

// A change that not every channel received counts as not notified: the settings file keeps the
// address notified before it, and the next start delivers what is missing.
void TestSession::unnotifiedChangeOutlivesTheProgram()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, failing);
    QFETCH(QString, closingIn);
    QFETCH(QStringList, deliveredAfterRestart);

    SessionFixture f;
    writeBytes(f.settingsFile(), settings);
    f.create([&](const QString &channel, const Notice &) {
        if (channel == closingIn)
            f.session->close(); // SIGTERM while the server has not answered yet
        if (channel == failing)
            throw AppError(QStringLiteral("550 Empfänger unbekannt"));
    });
    QVERIFY(f.startAndWaitForFirstCheck());
    if (closingIn.isEmpty())
        f.session->close();
    QCOMPARE(f.logLines().constLast(), QStringLiteral("Programm wurde beendet"));
    const QByteArray file = readBytes(f.settingsFile());
    QVERIFY2(file.contains("OldIP=198.51.100.1\r\n") && file.contains("aktuelleIP=203.0.113.7\r\n"),
             file.constData());

    QStringList delivered;
    f.create([&delivered](const QString &channel, const Notice &notice) {
        delivered << channel;
        QCOMPARE(notice.previousAddress, QStringLiteral("198.51.100.1"));
    });
    f.lookup.calls = 0;
    QVERIFY(f.startAndWaitForFirstCheck());
    f.session->checkNow();
    QCOMPARE(delivered, deliveredAfterRestart);
    f.session->close();
    QVERIFY(readBytes(f.settingsFile()).contains("OldIP=203.0.113.7\r\n"));
}

// A notice needs an IPv4 address: while none is found, an IPv6 change waits, says so once, and
// is not stored as notified.
void TestSession::ipv6ChangeWaitsForAnIpv4Address()
{
    SessionFixture f;
    writeBytes(f.settingsFile(), "[Einstellungen]\r\nOldIP=203.0.113.7\r\nIPv6=1\r\n"
                                 "OldIPv6=2001:db8::1\r\n[FTP]\r\nactive=1\r\n");
    f.lookup.result = QString();
    f.lookup.resultIpv6 = QStringLiteral("2001:db8::2");
    f.create();
    QVERIFY(f.startAndWaitForFirstCheck());
    f.session->checkNow();
    f.session->checkNow();
    f.session->close();
    QCOMPARE(f.logLines().filter(QStringLiteral("IPv6-Änderung zurückgestellt")).size(), 1);
    QVERIFY(f.delivered.isEmpty());
    QVERIFY(readBytes(f.settingsFile()).contains("OldIPv6=2001:db8::1\r\n"));

    f.lookup.result = QStringLiteral("203.0.113.7");
    f.lookup.callsBoth = 0;
    f.create([&f](const QString &channel, const Notice &notice) {
        f.delivered << channel + u' ' + notice.ipv6Address + u' ' + notice.previousIpv6Address;
    });
    QVERIFY(f.startAndWaitForFirstCheck());
    f.session->checkNow();
    QCOMPARE(f.delivered, QStringList{QStringLiteral("FTP 2001:db8::2 2001:db8::1")});
}

void TestSession::olderSettingsFileStaysUntilTheNewOneIsWritten_data()
{
    QTest::addColumn<bool>("dataFolderUsable");
    QTest::newRow("data folder usable") << true;
    QTest::newRow("data folder unusable") << false;
}

// The older settings file beside the program is the user's only copy until the settings file in
// the data folder holds what it gave.
void TestSession::olderSettingsFileStaysUntilTheNewOneIsWritten()
{
    QFETCH(bool, dataFolderUsable);
    SessionFixture f;
    const QString legacy = f.path() + QStringLiteral("QuilmIP.ini");
    writeBytes(legacy, "[FTP]\r\nUser=alt\r\n");
    const QString dataPath = f.path() + QStringLiteral("daten/");
    if (dataFolderUsable)
        QVERIFY(QDir().mkdir(dataPath));
    else
        writeBytes(f.path() + QStringLiteral("daten"), "a file where the folder should be");
    Session session(f.path(), dataPath, f.connection, f.lookup, scriptedChannels(), f.clock);
    QSignalSpy errors(&session, &Session::errorOccurred);
    session.start();
    QCOMPARE(session.settings().ftpUser, QStringLiteral("alt"));
    QCOMPARE(QFile::exists(legacy), !dataFolderUsable);
    QCOMPARE(errors.isEmpty(), dataFolderUsable);
    if (dataFolderUsable)
        QVERIFY(readBytes(settingsIniPath(dataPath)).contains("User=alt\r\n"));
    session.close();
}

// A close while the start's error box waited ends the start there: no deferred start follows.
void TestSession::closeStopsTheDeferredStart()
{
    SessionFixture f;
    f.create();
    QSignalSpy deferred(f.session.get(), &Session::deferredStartBegun);
    f.session->start();
    f.session->close();
    QVERIFY(!deferred.wait(1500));
    QCOMPARE(f.logLines(), QStringList{QStringLiteral("Programm wurde beendet")});
}

// A web call held after a refusal fails the start's notice once; the checks after it complete
// the start without calling the provider or logging the failure again.
void TestSession::heldWebCallFailsTheStartOnce()
{
    DnsProvider provider;
    QVERIFY2(provider.start(), qPrintable(provider.server.errorString()));
    SessionFixture f;
    f.writeDynDnsSettings(provider.updateUrl());
    IniFile(f.settingsFile())
        .WriteString(QStringLiteral("Einstellungen"), QStringLiteral("InformOnStart"),
                     QStringLiteral("1"));
    f.createWithRealChannels();
    QVERIFY(f.startAndWaitForFirstCheck());
    f.session->checkNow();
    f.session->checkNow();
    f.session->close();

    QCOMPARE(provider.calls(), 1);
    const QStringList lines = f.logLines();
    QCOMPARE(lines.filter(QStringLiteral("Benachrichtigung fehlgeschlagen")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Startausführung")).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("Info bei Programmstart erledigt")).size(), 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
