// E-mail over STARTTLS and SSL/TLS, upload over explicit FTPS: against aiosmtpd and pyftpdlib on
// 127.0.0.1 with certificates of a throw-away authority that only this process trusts.
#include "core/apperror.h"
#include "net/curltransfer.h"
#include "net/httpget.h"
#include "notify/ftpupload.h"
#include "notify/mailmessage.h"
#include "notify/smtpclient.h"
#include "support/eventlooptick.h"
#include "support/ftpserver.h"
#include "support/legacytlsserver.h"
#include "support/localservers.h"
#include "support/smtpserver.h"
#include "support/stalledstep.h"
#include "support/testcertificates.h"
#include "support/testfiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// OpenSSL's system-wide settings refuse TLS 1.0 and 1.1 already, which would hide whether the
// program's own minimum does; these allow them. Set before OpenSSL starts, inherited by the
// servers.
const bool legacyTlsAllowed =
    qputenv("OPENSSL_CONF", QUILMIP_SOURCE_DIR "/tests/support/legacytls.cnf");

using std::chrono::milliseconds;
using Kind = TestCertificates::Kind;

enum class Channel
{
    StartTls,
    SslTls,
    Ftps,
    Https
};

// What the server at the other end offers.
enum class Offer
{
    Valid,
    NotOffered,
    WrongName,
    Expired,
    UnknownIssuer
};

const QString rejected = QStringLiteral("Das Zertifikat des Servers wurde nicht angenommen: ");
const QString tlsFailed = QStringLiteral(
    "Die verschlüsselte Verbindung (TLS) zum Server konnte nicht aufgebaut werden: ");
const QString readTimeout = QStringLiteral("Zeitüberschreitung beim Lesen.");

Kind certificateFor(Offer offer)
{
    switch (offer) {
    case Offer::WrongName:
        return Kind::WrongName;
    case Offer::Expired:
        return Kind::Expired;
    case Offer::UnknownIssuer:
        return Kind::UnknownIssuer;
    case Offer::Valid:
    case Offer::NotOffered:
        break;
    }
    return Kind::Valid;
}

MailMessage notice()
{
    return composeNotice(QStringLiteral("Max Mustermann"), QStringLiteral("max@example.org"),
                         QStringLiteral("anna@example.org"), QStringLiteral("203.0.113.7"),
                         QDateTime::currentDateTime());
}

// The step's error text; empty when it succeeded.
template <typename Step> QString errorOf(Step step)
{
    try {
        step();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

// Sends in plain text what only belongs inside TLS.
bool showsSecrets(const QStringList &commands)
{
    for (const QString &command : commands) {
        for (const char *secret :
             {"AUTH LOGIN", "AUTH PLAIN", "MAIL ", "RCPT ", "DATA", "USER ", "PASS ", "STOR "}) {
            if (command.startsWith(QLatin1String(secret)))
                return true;
        }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Channel)
Q_DECLARE_METATYPE(Offer)
Q_DECLARE_METATYPE(SmtpServer::Auth)

class TestSecureChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void onlyOldTlsVersions_data();
    void onlyOldTlsVersions();
    void trustFromCertificateFolder_data();
    void trustFromCertificateFolder();
    void certificateAndOfferTable_data();
    void certificateAndOfferTable();
    void dataChannelProtectionRefused();
    void authentication_data();
    void authentication();
    void brokenStartTlsHandshake();
    void serverGoneWhileSending_data();
    void serverGoneWhileSending();
    void stalledHandshakeEndsWithTimeout_data();
    void stalledHandshakeEndsWithTimeout();
    void abortDuringStalledHandshake_data();
    void abortDuringStalledHandshake();

private:
    SmtpSettings mailSettings(Channel channel) const;
    FtpSettings ftpSettings(quint16 port) const;
    QString transferOver(Channel channel, quint16 port);
    void configureMail(Offer offer, SmtpServer::Fault fault = SmtpServer::Fault::None,
                       const SmtpServer::Settings &settings = {});

    CurlGlobal m_curl;
    TestCertificates m_certificates;
    SmtpServer m_smtp;                                     // plain, STARTTLS when configured
    SmtpServer m_smtps{SmtpServer::Wrapping::ImplicitTls}; // TLS from the first byte
    FtpServer m_ftp;                                       // plain only
    FtpServer m_ftps{FtpServer::Security::ExplicitTls};    // AUTH TLS required
    QTemporaryDir m_local;
};

void TestSecureChannels::initTestCase()
{
    QVERIFY2(m_certificates.create(), qPrintable(m_certificates.errorString()));
    m_certificates.trust();
    QVERIFY(m_smtps.configure({}, {m_certificates.pemFile(Kind::Valid)}));
    m_ftps.useCertificate(m_certificates.pemFile(Kind::Valid));
    for (ServerProcess *server :
         std::initializer_list<ServerProcess *>{&m_smtp, &m_smtps, &m_ftp, &m_ftps})
        QVERIFY2(server->start(), qPrintable(server->errorString()));
}

void TestSecureChannels::init()
{
    m_certificates.trust();
    for (SmtpServer *server : {&m_smtp, &m_smtps}) {
        server->clearReceived();
        QVERIFY(server->configure({}, {m_certificates.pemFile(Kind::Valid)}));
    }
    for (FtpServer *server : {&m_ftp, &m_ftps}) {
        server->reset();
        server->useCertificate(m_certificates.pemFile(Kind::Valid));
    }
    writeBytes(m_local.filePath(QStringLiteral("IP.txt")), "203.0.113.7\r\n");
}

SmtpSettings TestSecureChannels::mailSettings(Channel channel) const
{
    SmtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = channel == Channel::SslTls ? m_smtps.port() : m_smtp.port();
    settings.security = channel == Channel::SslTls ? MailSecurity::SslTls : MailSecurity::StartTls;
    settings.authenticate = false;
    settings.connectTimeout = milliseconds(5000);
    settings.replyTimeout = milliseconds(5000);
    return settings;
}

FtpSettings TestSecureChannels::ftpSettings(quint16 port) const
{
    FtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.security = FtpSecurity::ExplicitTls;
    settings.user = FtpServer::user();
    settings.password = FtpServer::password();
    settings.sourcePath = m_local.filePath(QStringLiteral("IP.txt"));
    settings.target = QStringLiteral("/IP.txt");
    settings.connectTimeout = milliseconds(5000);
    settings.replyTimeout = std::chrono::seconds(5);
    return settings;
}

// Both SMTP servers take the offer's certificate; the plain one offers STARTTLS unless the row
// says it does not.
void TestSecureChannels::configureMail(Offer offer, SmtpServer::Fault fault,
                                       const SmtpServer::Settings &settings)
{
    SmtpServer::Tls tls{m_certificates.pemFile(certificateFor(offer)), false, fault};
    QVERIFY(m_smtps.configure(settings, tls));
    tls.startTls = offer != Offer::NotOffered;
    QVERIFY(m_smtp.configure(settings, tls));
}

// One transfer over the channel to the server at port; the error text, empty on success.
QString TestSecureChannels::transferOver(Channel channel, quint16 port)
{
    switch (channel) {
    case Channel::Https: {
        HttpRequest request;
        request.url = QStringLiteral("https://127.0.0.1:%1/ip").arg(port);
        request.limits.connectTimeout = milliseconds(5000);
        request.limits.stallTimeout = milliseconds(5000);
        std::atomic_bool abort{false};
        return httpGet(request, abort).error;
    }
    case Channel::Ftps:
        return errorOf([&] { publishFile(ftpSettings(port)); });
    case Channel::StartTls:
    case Channel::SslTls:
        break;
    }
    SmtpSettings settings = mailSettings(channel);
    settings.port = port;
    return errorOf([&] { sendNotice(settings, notice()); });
}

void TestSecureChannels::onlyOldTlsVersions_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<QString>("expected");

    const QString tooOld = QStringLiteral("der Server beherrscht kein TLS 1.2 oder neuer (ältere "
                                          "Versionen sind nicht sicher).");
    QTest::newRow("HTTPS") << Channel::Https << tlsFailed + tooOld;
    QTest::newRow("FTPS") << Channel::Ftps
                          << QStringLiteral("Die verschlüsselte Verbindung (TLS) zum FTP-Server "
                                            "konnte nicht aufgebaut werden: ") +
                                 tooOld;
    QTest::newRow("STARTTLS") << Channel::StartTls << tlsFailed + tooOld;
    QTest::newRow("SSL/TLS") << Channel::SslTls << tlsFailed + tooOld;
}

// TLS 1.2 is the least on every channel, whatever OpenSSL's settings on the machine allow, and
// the refusal says so in German.
void TestSecureChannels::onlyOldTlsVersions()
{
    QFETCH(Channel, channel);
    QFETCH(QString, expected);
    QVERIFY(legacyTlsAllowed);

    const LegacyTlsServer::Start start =
        channel == Channel::StartTls ? LegacyTlsServer::Start::SmtpStartTls
        : channel == Channel::Ftps   ? LegacyTlsServer::Start::FtpAuthTls
                                     : LegacyTlsServer::Start::Immediately;
    LegacyTlsServer server(start, m_certificates.pemFile(Kind::Valid));
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    QCOMPARE(transferOver(channel, server.port()), expected);
    QCOMPARE(server.handshakes(), QStringList());
}

void TestSecureChannels::trustFromCertificateFolder_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::newRow("HTTPS") << Channel::Https;
    QTest::newRow("FTPS") << Channel::Ftps;
    QTest::newRow("STARTTLS") << Channel::StartTls;
    QTest::newRow("SSL/TLS") << Channel::SslTls;
}

// The trusted authority only in the folder that SSL_CERT_DIR names: every channel finds it there,
// as OpenSSL's own rules have it.
void TestSecureChannels::trustFromCertificateFolder()
{
    QFETCH(Channel, channel);
    QVERIFY2(m_certificates.trustThroughFolder(), qPrintable(m_certificates.errorString()));

    quint16 port = 0;
    LookupServiceServer web;
    if (channel == Channel::Https) {
        web.useTls(m_certificates.pemFile(Kind::Valid), m_certificates.pemFile(Kind::Valid));
        QVERIFY2(web.start(), qPrintable(web.errorString()));
        web.answer(QStringLiteral("ip"), "203.0.113.7");
        port = web.port();
    } else {
        configureMail(Offer::Valid);
        port = channel == Channel::Ftps     ? m_ftps.port()
               : channel == Channel::SslTls ? m_smtps.port()
                                            : m_smtp.port();
    }
    QCOMPARE(transferOver(channel, port), QString());
}

void TestSecureChannels::certificateAndOfferTable_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<QString>("expected"); // empty: delivered; ending in ": ": the start of it

    const struct
    {
        const char *name;
        Channel channel;
        QString notOffered;
    } channels[] = {
        {"STARTTLS", Channel::StartTls,
         QStringLiteral("Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an.")},
        // A plain SMTP server greets in text, where a TLS answer was due.
        {"SSL/TLS", Channel::SslTls, tlsFailed},
        {"FTPS", Channel::Ftps,
         QStringLiteral("Der FTP-Server bietet keine verschlüsselte Verbindung (AUTH TLS) an.")},
    };
    for (const auto &[name, channel, notOffered] : channels) {
        const auto row = [&](const char *offerName) -> QTestData & {
            return QTest::addRow("%s, %s", name, offerName) << channel;
        };
        row("valid certificate") << Offer::Valid << QString();
        row("not offered") << Offer::NotOffered << notOffered;
        row("wrong name") << Offer::WrongName
                          << rejected +
                                 QStringLiteral("es gilt nicht für den Namen \"127.0.0.1\".");
        row("expired") << Offer::Expired << rejected + QStringLiteral("es ist abgelaufen.");
        row("unknown issuer") << Offer::UnknownIssuer
                              << rejected +
                                     QStringLiteral("es stammt von einem unbekannten Aussteller.");
    }
}

void TestSecureChannels::certificateAndOfferTable()
{
    QFETCH(Channel, channel);
    QFETCH(Offer, offer);
    QFETCH(QString, expected);

    QString error;
    QStringList seen;
    if (channel == Channel::Ftps) {
        FtpServer &server = offer == Offer::NotOffered ? m_ftp : m_ftps;
        server.useCertificate(m_certificates.pemFile(certificateFor(offer)));
        error = errorOf([&] { publishFile(ftpSettings(server.port())); });
        seen = server.receivedCommands();
        QCOMPARE(QFile::exists(server.homePath() + QStringLiteral("/IP.txt")), expected.isEmpty());
        if (expected.isEmpty())
            QCOMPARE(readBytes(server.homePath() + QStringLiteral("/IP.txt")),
                     QByteArray("203.0.113.7\r\n"));
    } else {
        configureMail(offer);
        SmtpSettings settings = mailSettings(channel);
        if (offer == Offer::NotOffered && channel == Channel::SslTls)
            settings.port = m_smtp.port();
        error = errorOf([&] { sendNotice(settings, notice()); });
        SmtpServer &server = settings.port == m_smtps.port() ? m_smtps : m_smtp;
        QCOMPARE(server.received().size(), expected.isEmpty() ? 1 : 0);
        seen = server.events();
    }

    if (expected.endsWith(QStringLiteral(": ")))
        QVERIFY2(error.startsWith(expected), qPrintable(error));
    else
        QCOMPARE(error, expected);
    // The server that refuses TLS may log what came in encrypted; it must not have seen any
    // command carrying the login or the message.
    if (!expected.isEmpty() && channel != Channel::SslTls)
        QVERIFY2(!showsSecrets(seen), qPrintable(seen.join(QLatin1Char('\n'))));
}

// A server that takes AUTH TLS but refuses to protect the data channel: the upload stops before
// the file goes out in plain text, and the message names that refusal.
void TestSecureChannels::dataChannelProtectionRefused()
{
    m_ftps.refuseCommand("PROT");
    QCOMPARE(errorOf([&] { publishFile(ftpSettings(m_ftps.port())); }),
             QStringLiteral("Der FTP-Server lehnt die Verschlüsselung der Datenverbindung (PROT P) "
                            "ab: 534 Request denied for policy reasons."));
    const QStringList commands = m_ftps.receivedCommands();
    QVERIFY2(commands.contains(QStringLiteral("AUTH TLS")), qPrintable(commands.join(u'\n')));
    QVERIFY(!commands.contains(QStringLiteral("STOR /IP.txt")));
    QVERIFY(!QFile::exists(m_ftps.homePath() + QStringLiteral("/IP.txt")));
}

void TestSecureChannels::authentication_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<SmtpServer::Auth>("auth");
    QTest::addColumn<QString>("password"); // the one the client sends
    QTest::addColumn<QString>("expected"); // empty: delivered with the login

    const QString right = QStringLiteral("gehe!m \u00e4\u20ac"); // PLAIN carries it in UTF-8
    const QString refused = QStringLiteral("535 5.7.8 Authentication credentials invalid");
    for (const auto &[name, channel] :
         {std::pair{"STARTTLS", Channel::StartTls}, std::pair{"SSL/TLS", Channel::SslTls}}) {
        // Behind STARTTLS the server lists AUTH only after the handshake: the second EHLO counts.
        QTest::addRow("%s, LOGIN", name)
            << channel << SmtpServer::Auth::Login << QStringLiteral("gehe!m \u00e4") << QString();
        QTest::addRow("%s, only PLAIN", name)
            << channel << SmtpServer::Auth::PlainOnly << right << QString();
        QTest::addRow("%s, only PLAIN, wrong password", name)
            << channel << SmtpServer::Auth::PlainOnly << QStringLiteral("falsch") << refused;
    }
}

void TestSecureChannels::authentication()
{
    QFETCH(Channel, channel);
    QFETCH(SmtpServer::Auth, auth);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    SmtpServer::Settings server;
    server.auth = auth;
    server.user = QStringLiteral("max");
    server.password = expected.isEmpty() ? password : QStringLiteral("richtig");
    configureMail(Offer::Valid, SmtpServer::Fault::None, server);
    SmtpSettings settings = mailSettings(channel);
    settings.authenticate = true;
    settings.user = QStringLiteral("max");
    settings.password = password;

    QCOMPARE(errorOf([&] { sendNotice(settings, notice()); }), expected);
    SmtpServer &used = channel == Channel::SslTls ? m_smtps : m_smtp;
    if (expected.isEmpty()) {
        QCOMPARE(used.received().size(), 1);
        QCOMPARE(used.received().constFirst().login, QStringLiteral("max"));
    } else {
        QVERIFY(used.received().isEmpty());
    }
}

void TestSecureChannels::brokenStartTlsHandshake()
{
    configureMail(Offer::Valid, SmtpServer::Fault::BreakStartTls);
    const QString error = errorOf([&] { sendNotice(mailSettings(Channel::StartTls), notice()); });
    QVERIFY2(error.startsWith(tlsFailed), qPrintable(error));
    QVERIFY2(!showsSecrets(m_smtp.events()), qPrintable(m_smtp.events().join(QLatin1Char('\n'))));
}

void TestSecureChannels::serverGoneWhileSending_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::newRow("STARTTLS") << Channel::StartTls;
    QTest::newRow("SSL/TLS") << Channel::SslTls;
}

// Writing on after the server closed must end the session with an error, not with SIGPIPE,
// which would end the whole program.
void TestSecureChannels::serverGoneWhileSending()
{
    QFETCH(Channel, channel);
    configureMail(Offer::Valid, SmtpServer::Fault::CloseAtData);
    std::atomic_bool abort{false};
    const QByteArray content(16 * 1024 * 1024, 'x');
    const QString error = errorOf([&] {
        sendMail(mailSettings(channel), QStringLiteral("max@example.org"),
                 {QStringLiteral("a@example.org")}, content, abort);
    });
    QVERIFY2(error.startsWith(QStringLiteral("Socket-Fehler # ")) ||
                 error == QStringLiteral("Die Verbindung wurde vom Server geschlossen."),
             qPrintable(error));
}

void TestSecureChannels::stalledHandshakeEndsWithTimeout_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::newRow("STARTTLS") << Channel::StartTls;
    QTest::newRow("SSL/TLS") << Channel::SslTls;
    QTest::newRow("FTPS") << Channel::Ftps;
}

// The SMTP handshake counts as one reply: its time-out is the reply time-out. The window keeps
// answering meanwhile.
void TestSecureChannels::stalledHandshakeEndsWithTimeout()
{
    QFETCH(Channel, channel);
    StallServer stall; // accepts and never answers: a ClientHello gets no reply
    QVERIFY(stall.start());
    EventLoopTicks ticks;
    QElapsedTimer clock;
    QString error;
    qint64 bound = 0;
    if (channel == Channel::Ftps) {
        // libcurl bounds this handshake by the connect time-out.
        m_ftps.stallHandshake();
        FtpSettings settings = ftpSettings(m_ftps.port());
        settings.connectTimeout = milliseconds(1000);
        settings.replyTimeout = std::chrono::seconds(60);
        bound = 1000;
        clock.start();
        error = errorOf([&] { publishFile(settings); });
    } else {
        configureMail(Offer::Valid, SmtpServer::Fault::StallStartTls);
        SmtpSettings settings = mailSettings(channel);
        if (channel == Channel::SslTls)
            settings.port = stall.port();
        settings.replyTimeout = milliseconds(500);
        bound = 500;
        clock.start();
        error = errorOf([&] { sendNotice(settings, notice()); });
    }
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(error, readTimeout);
    QVERIFY2(elapsed >= bound - 20, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks.count() >= 10, qPrintable(QString::number(ticks.count())));
}

void TestSecureChannels::abortDuringStalledHandshake_data()
{
    QTest::addColumn<Channel>("channel");
    QTest::newRow("STARTTLS") << Channel::StartTls;
    QTest::newRow("FTPS") << Channel::Ftps;
}

// The reply time-outs are long; the quitting program must not wait for them.
void TestSecureChannels::abortDuringStalledHandshake()
{
    QFETCH(Channel, channel);
    AbortableStep step;
    std::function<bool()> handshakeStarted;
    if (channel == Channel::Ftps) {
        m_ftps.stallHandshake();
        FtpSettings settings = ftpSettings(m_ftps.port());
        settings.connectTimeout = milliseconds(120000);
        settings.replyTimeout = std::chrono::seconds(60);
        step = [settings](const std::atomic_bool &abort) {
            uploadFile(settings, abort);
        };
        handshakeStarted = [this] {
            return m_ftps.hasStalled();
        };
    } else {
        configureMail(Offer::Valid, SmtpServer::Fault::StallStartTls);
        SmtpSettings settings = mailSettings(channel);
        settings.replyTimeout = milliseconds(300000);
        step = [settings](const std::atomic_bool &abort) {
            sendMail(settings, QStringLiteral("max@example.org"), {QStringLiteral("a@example.org")},
                     "x", abort);
        };
        handshakeStarted = [this] {
            return m_smtp.events().contains(QStringLiteral("STARTTLS"));
        };
    }
    std::exception_ptr ending;
    if (!abortsWithinOneSecond(step, handshakeStarted, &ending))
        return;
    QVERIFY(endedBy<SilentAbort>(ending));
}

QTEST_MAIN(TestSecureChannels)
#include "tst_securechannels.moc"
