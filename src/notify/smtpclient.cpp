/*
 * Sends one message over SMTP. sendNotice checks and renders the message, then runs sendMail off
 * the UI thread with an abort flag. sendMail resolves and connects, reads the 220 greeting (inside
 * TLS from the start for SslTls), greets with EHLO or HELO, upgrades with STARTTLS and greets
 * again where asked, and authenticates. It then sends MAIL FROM, one RCPT TO per recipient, DATA
 * with the dot-stuffed content, and finally QUIT. Connection keeps a non-blocking socket whose
 * every wait wakes at least every 100 ms to check the flag, and each step gets its own deadline.
 */
#include "notify/smtpclient.h"

#include "core/fileio.h"
#include "net/offthread.h"
#include "net/tlssession.h"
#include "notify/smtpreply.h"

#include <QCoreApplication>
#include <QList>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait looks at the abort flag.
constexpr milliseconds pollStep{100};
// QUIT after a refusal or after the delivery: the result is settled, so do not wait long.
constexpr milliseconds quitTimeout{10000};

QString connectTimeoutText()
{
    return QCoreApplication::translate("SmtpClient", "Zeitüberschreitung der Verbindung.");
}
QString readTimeoutText()
{
    return QCoreApplication::translate("SmtpClient", "Zeitüberschreitung beim Lesen.");
}
QString writeTimeoutText()
{
    return QCoreApplication::translate("SmtpClient", "Zeitüberschreitung beim Senden.");
}
// An error box without a text would leave the user guessing.
QString noHostText()
{
    return QCoreApplication::translate("SmtpClient", "Es ist kein SMTP-Server eingetragen.");
}
QString noStartTlsText()
{
    return QCoreApplication::translate(
        "SmtpClient", "Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an.");
}

// A non-blocking connect that runs out of time reports ETIMEDOUT, which gets the same wording as
// the connect deadline.
QString socketErrorText(int err)
{
    // The connect time-out has its own wording.
    return err == ETIMEDOUT ? connectTimeoutText() : systemErrorText(err) + QLatin1Char('.');
}

AppError socketError(int err)
{
    return AppError(QCoreApplication::translate("SmtpClient", "Socket-Fehler # %1: %2")
                        .arg(err)
                        .arg(socketErrorText(err)));
}

struct Endpoint
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

struct LookupResult
{
    int rc = 0;
    int err = 0; // errno for EAI_SYSTEM
    std::vector<Endpoint> endpoints;
};

// AI_NUMERICSERV is set because the service is always a port number. errno is saved at once
// because it only means something for EAI_SYSTEM and later calls may overwrite it.
LookupResult lookUp(const QByteArray &host, const QByteArray &service, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    LookupResult result;
    result.rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &list);
    result.err = errno;
    if (result.rc != 0)
        return result;
    for (const addrinfo *info = list; info; info = info->ai_next) {
        // An address longer than sockaddr_storage cannot be copied into an Endpoint and is left
        // out.
        if (info->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Endpoint endpoint;
        std::memcpy(&endpoint.address, info->ai_addr, info->ai_addrlen);
        endpoint.length = info->ai_addrlen;
        endpoint.family = info->ai_family;
        result.endpoints.push_back(endpoint);
    }
    ::freeaddrinfo(list);
    return result;
}

// The name look-up cannot be interrupted: it runs on a thread of its own, which is left to finish
// by itself when the wait is given up.
struct PendingLookup
{
    // The detached thread and the waiting caller share this through a shared_ptr, so it lives
    // until whichever of the two finishes last.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    LookupResult result;
};

std::vector<Endpoint> resolve(const QString &host, quint16 port, Clock::time_point deadline,
                              const std::atomic_bool &abort)
{
    // A host name with non-ASCII characters is converted to its ACE form for getaddrinfo. When
    // that yields nothing, the UTF-8 bytes are used as they are.
    QByteArray name = QUrl::toAce(host);
    if (name.isEmpty())
        name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);

    // A numeric address is tried first, inline, since that cannot block. EAI_NONAME then means a
    // real name, which is resolved on its own thread.
    LookupResult result = lookUp(name, service, AI_NUMERICHOST);
    if (result.rc == EAI_NONAME) {
        auto pending = std::make_shared<PendingLookup>();
        try {
            std::thread([pending, name, service] {
                LookupResult found = lookUp(name, service, 0);
                const std::lock_guard lock(pending->mutex);
                pending->result = std::move(found);
                pending->done = true;
                pending->finished.notify_all();
            }).detach();
        } catch (const std::system_error &error) {
            // std::thread throws std::system_error when no thread can be started; its error code
            // is reported like a socket error.
            throw socketError(error.code().value());
        }
        std::unique_lock lock(pending->mutex);
        // Abort and deadline are checked before each wait, and each wait lasts at most pollStep.
        // With 250 ms left, the caller waits 100, 100 and 50 ms, then throws the time-out.
        while (!pending->done) {
            if (abort.load())
                throw SilentAbort();
            if (Clock::now() >= deadline)
                throw AppError(connectTimeoutText());
            pending->finished.wait_for(
                lock, std::min<Clock::duration>(pollStep, deadline - Clock::now()));
        }
        result = std::move(pending->result);
    }

    switch (result.rc) {
    case 0:
        break;
    case EAI_SYSTEM:
        throw socketError(result.err);
    // EAI_NODATA is not defined on every platform.
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        throw AppError(
            QCoreApplication::translate("SmtpClient", "Host \"%1\" nicht gefunden.").arg(host));
    case EAI_AGAIN:
        throw AppError(QCoreApplication::translate(
                           "SmtpClient",
                           "Host \"%1\" nicht gefunden: die Namensauflösung ist vorübergehend "
                           "gestört.")
                           .arg(host));
    default:
        throw AppError(QCoreApplication::translate("SmtpClient", "Host \"%1\" nicht gefunden: %2")
                           .arg(host, QString::fromLocal8Bit(::gai_strerror(result.rc))));
    }
    // A successful look-up whose entries were all too long still counts as not found.
    if (result.endpoints.empty())
        throw AppError(
            QCoreApplication::translate("SmtpClient", "Host \"%1\" nicht gefunden.").arg(host));
    return result.endpoints;
}

using Reply = SmtpReply;

[[noreturn]] void refused(const Reply &reply)
{
    throw SmtpReplyError(reply.code, reply.text());
}

// Returns the reply so that a caller can look at which of the allowed codes came. Any other code
// throws SmtpReplyError with the reply's code and text.
const Reply &expect(const Reply &reply, std::initializer_list<int> codes)
{
    if (std::find(codes.begin(), codes.end(), reply.code) == codes.end())
        refused(reply);
    return reply;
}

// A non-blocking TCP connection whose every wait polls the abort flag.
class Connection
{
public:
    // Holds only a reference to the abort flag, so the flag must outlive the connection.
    explicit Connection(const std::atomic_bool &abort) : m_abort(abort) {}
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void open(const QString &host, quint16 port, milliseconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        int lastError = ECONNREFUSED;
        // The endpoints are tried in order under one deadline. A time-out in waitFor ends open
        // without trying the rest, while a refused or failed connect moves on to the next one.
        for (const Endpoint &endpoint : resolve(host, port, deadline, m_abort)) {
            m_fd = ::socket(endpoint.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (m_fd < 0) {
                lastError = errno;
                continue;
            }
            if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&endpoint.address),
                          endpoint.length) == 0)
                return;
            // A non-blocking connect finishes later. Once the socket is writable, SO_ERROR tells
            // whether the connect succeeded.
            if (errno == EINPROGRESS) {
                waitFor(POLLOUT, deadline, connectTimeoutText());
                int err = 0;
                socklen_t length = sizeof err;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
                    err = errno;
                if (err == 0)
                    return;
                lastError = err;
            } else {
                lastError = errno;
            }
            // The failed socket is closed before the next endpoint replaces m_fd.
            close();
        }
        throw socketError(lastError);
    }

    void close()
    {
        // The TLS session is dropped before its descriptor is closed, since it was built on that
        // descriptor.
        m_tls.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // The deadline covers the whole buffer. A step that asks to wait for nothing (EINTR) is simply
    // retried.
    void write(const QByteArray &bytes, milliseconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const TlsSession::Step step = sendSome(data, left);
            data += step.bytes;
            left -= step.bytes;
            if (step.wait)
                waitFor(step.wait, deadline, writeTimeoutText());
        }
    }

    // From here on everything goes through TLS. Whatever the server sent before is dropped: it
    // came unprotected and must not pass for an answer given inside TLS.
    void startTls(const QString &host, milliseconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        m_received.clear();
        m_tls = std::make_unique<TlsSession>(m_fd, host);
        // handshake returns the poll events it needs next, and zero once the handshake is done.
        while (const short events = m_tls->handshake())
            waitFor(events, deadline, readTimeoutText());
    }

    bool isEncrypted() const { return m_tls != nullptr; }

    // A multi-line reply arrives as several lines; the reader says when the last one has come, and
    // one deadline covers them all.
    Reply readReply(milliseconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        SmtpReplyReader reader;
        for (;;) {
            if (reader.addLine(readLine(deadline)))
                return reader.reply();
        }
    }

    // The timeout applies separately to the write and to the read, so one command can take up to
    // twice as long.
    Reply command(const QByteArray &line, milliseconds timeout)
    {
        write(line + "\r\n", timeout);
        return readReply(timeout);
    }

private:
    QByteArray readLine(Clock::time_point deadline)
    {
        short events = POLLIN;
        for (;;) {
            // Bytes after the line stay buffered for the next call. The carriage return is
            // stripped, so a bare line feed also ends a line.
            const qsizetype end = m_received.indexOf('\n');
            if (end >= 0) {
                QByteArray line = m_received.left(end);
                m_received.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                return line;
            }
            // A peer that never sends a line feed would grow the buffer without bound; past
            // maxBytes the reply is rejected, and its first 200 bytes are shown.
            if (m_received.size() > SmtpReplyReader::maxBytes) {
                throw AppError(
                    QCoreApplication::translate("SmtpClient", "Ungültige Antwort des Servers: %1")
                        .arg(QString::fromUtf8(m_received.left(200))));
            }
            // TLS may already hold decrypted bytes that the socket no longer signals, so no poll
            // is made while it has any.
            if (!m_tls || !m_tls->hasPending())
                waitFor(events, deadline, readTimeoutText());
            char buffer[4096];
            const TlsSession::Step step = receiveSome(buffer, sizeof buffer);
            // No bytes and nothing to wait for means the peer closed the connection; recv returned
            // 0.
            if (step.bytes == 0 && step.wait == 0)
                throw AppError(QCoreApplication::translate(
                    "SmtpClient", "Die Verbindung wurde vom Server geschlossen."));
            m_received.append(buffer, step.bytes);
            // A TLS step can ask to wait for writing, so the next wait uses whatever events the
            // step named.
            events = step.wait ? step.wait : POLLIN;
        }
    }

    // One try to move bytes, through TLS once it is on; a step that moved nothing says what to
    // wait for.
    TlsSession::Step sendSome(const char *data, qsizetype size)
    {
        if (m_tls)
            return m_tls->send(data, size);
        const ssize_t sent = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent >= 0)
            return {sent, 0};
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {0, POLLOUT};
        // Interrupted: {0, 0} makes write try again at once without polling.
        if (errno == EINTR)
            return {0, 0};
        throw socketError(errno);
    }

    TlsSession::Step receiveSome(char *buffer, qsizetype size)
    {
        if (m_tls)
            return m_tls->receive(buffer, size);
        const ssize_t got = ::recv(m_fd, buffer, size_t(size), 0);
        if (got >= 0)
            return {got, 0};
        // For receiving, an interrupt is treated like an empty socket: wait for input and read
        // again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return {0, POLLIN};
        throw socketError(errno);
    }

    // Returns once the socket is ready for events (or has an error or hang-up to report, which
    // the following call then meets).
    void waitFor(short events, Clock::time_point deadline, const QString &timeoutText)
    {
        for (;;) {
            if (m_abort.load())
                throw SilentAbort();
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                throw AppError(timeoutText);
            pollfd entry{m_fd, events, 0};
            // Each poll lasts at most pollStep. The extra millisecond makes up for the truncated
            // remainder, so the last wait reaches the deadline instead of ending just short of it.
            const int rc = ::poll(&entry, 1, int(std::min(left, pollStep).count()) + 1);
            if (rc > 0)
                return;
            // rc 0 means the slice ran out; the loop then checks abort and the deadline again.
            if (rc < 0 && errno != EINTR)
                throw socketError(errno);
        }
    }

    const std::atomic_bool &m_abort;
    int m_fd = -1;
    std::unique_ptr<TlsSession> m_tls;
    QByteArray m_received;
};

// Each character up to U+00FF as one byte, any other as a question mark.
QByteArray eightBit(const QString &text)
{
    QByteArray out;
    // Used for AUTH LOGIN: "ü" (U+00FC) becomes the single byte 0xFC, while "€" becomes '?'.
    for (const char32_t ucs : text.toUcs4())
        out.append(ucs <= 0xFF ? char(ucs) : '?');
    return out;
}

// The keyword lines of an EHLO reply, in capitals, without the code.
QList<QByteArray> extensions(const Reply &ehlo)
{
    QList<QByteArray> lines;
    // The first line is the server's greeting and is skipped. mid(4) drops the three-digit code
    // and the dash or space after it.
    for (qsizetype i = 1; i < ehlo.lines.size(); ++i)
        lines.append(ehlo.lines.at(i).mid(4).simplified().toUpper());
    return lines;
}

bool offersStartTls(const Reply &ehlo)
{
    return extensions(ehlo).contains("STARTTLS");
}

QList<QByteArray> authMechanisms(const Reply &ehlo)
{
    QList<QByteArray> mechanisms;
    for (const QByteArray &line : extensions(ehlo)) {
        // Both forms are read, "AUTH PLAIN LOGIN" and "AUTH=LOGIN"; the first gives ["PLAIN",
        // "LOGIN"].
        if (line.startsWith("AUTH ") || line.startsWith("AUTH="))
            mechanisms += line.mid(5).split(' ');
    }
    return mechanisms;
}

void authLogin(Connection &connection, const SmtpSettings &settings)
{
    // 334 asks for the next value. A server that answers the user name with 235 accepted without a
    // password, and none is sent.
    expect(connection.command("AUTH LOGIN", settings.replyTimeout), {334});
    const Reply user = expect(
        connection.command(eightBit(settings.user).toBase64(), settings.replyTimeout), {334, 235});
    if (user.code == 235)
        return;
    expect(connection.command(eightBit(settings.password).toBase64(), settings.replyTimeout),
           {235});
}

// RFC 4616: the credentials in UTF-8, sent with the command.
void authPlain(Connection &connection, const SmtpSettings &settings)
{
    // An empty authorization identity, then the user name and the password, each after a NUL byte.
    const QByteArray credentials =
        '\0' + settings.user.toUtf8() + '\0' + settings.password.toUtf8();
    expect(connection.command("AUTH PLAIN " + credentials.toBase64(), settings.replyTimeout),
           {235});
}

void authenticate(Connection &connection, const SmtpSettings &settings, const Reply &ehlo)
{
    // LOGIN is used whenever it is offered, and PLAIN only on an encrypted connection. With
    // neither, no AUTH is sent and the session goes on without authentication.
    if (!settings.authenticate || settings.user.isEmpty())
        return;
    const QList<QByteArray> mechanisms = authMechanisms(ehlo);
    if (mechanisms.contains("LOGIN"))
        authLogin(connection, settings);
    else if (connection.isEncrypted() && mechanisms.contains("PLAIN"))
        authPlain(connection, settings);
}

// EHLO, or HELO where the server refuses it. Returns the EHLO reply, empty after HELO.
Reply greet(Connection &connection, const QByteArray &heloName, milliseconds timeout)
{
    // Any code other than 250 falls back to HELO. The empty reply returned then offers no
    // extensions, so neither STARTTLS nor AUTH follows.
    const Reply ehlo = connection.command("EHLO " + heloName, timeout);
    if (ehlo.code == 250)
        return ehlo;
    expect(connection.command("HELO " + heloName, timeout), {250});
    return {};
}

// Line ends made CR LF, a dot doubled at the start of a line, and the closing dot line.
QByteArray dataBlock(const QByteArray &content)
{
    QByteArray out;
    out.reserve(content.size() + content.size() / 32 + 8);
    bool lineStart = true;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        // A lone CR, a lone LF and CR LF each become one CR LF. "a\n.b" becomes
        // "a\r\n..b\r\n.\r\n".
        if (c == '\r' || c == '\n') {
            out.append("\r\n");
            if (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n')
                ++i;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out.append('.');
        out.append(c);
        lineStart = false;
    }
    // Content whose last line has no line end gets one, so the closing dot stands on its own line.
    if (!lineStart)
        out.append("\r\n");
    out.append(".\r\n");
    return out;
}

void quit(Connection &connection, const SmtpSettings &settings)
{
    try {
        // QUIT waits for the configured reply timeout, but never more than ten seconds.
        connection.command("QUIT", std::min(settings.replyTimeout, quitTimeout));
    } catch (...) {
        // The outcome is settled; a server that does not say goodbye changes nothing.
    }
}

} // namespace

void sendMail(const SmtpSettings &settings, const QString &sender, const QStringList &recipients,
              const QByteArray &content, const std::atomic_bool &abort)
{
    const QString host = settings.host.trimmed();
    if (host.isEmpty())
        throw AppError(noHostText());

    // With no HELO name set, the machine's host name is used; when that is empty too, "localhost"
    // is used.
    QString heloName =
        settings.heloName.isEmpty() ? QSysInfo::machineHostName() : settings.heloName;
    if (heloName.isEmpty())
        heloName = QStringLiteral("localhost");
    const milliseconds timeout = settings.replyTimeout;

    Connection connection(abort);
    connection.open(host, settings.port, settings.connectTimeout);
    // SslTls runs TLS from the first byte, so even the greeting is read inside it. StartTls
    // upgrades after a plain greeting, and the EHLO is sent again because the first answer came
    // unprotected.
    if (settings.security == MailSecurity::SslTls)
        connection.startTls(host, timeout);
    // Only a refusal by the server leads to QUIT. Socket errors, time-outs and aborts leave at
    // once, and the destructor closes the connection.
    try {
        expect(connection.readReply(timeout), {220});
        const QByteArray name = heloName.toUtf8();
        Reply ehlo = greet(connection, name, timeout);
        if (settings.security == MailSecurity::StartTls) {
            if (!offersStartTls(ehlo))
                throw AppError(noStartTlsText());
            expect(connection.command("STARTTLS", timeout), {220});
            connection.startTls(host, timeout);
            ehlo = greet(connection, name, timeout);
        }
        authenticate(connection, settings, ehlo);

        expect(connection.command("MAIL FROM:<" + sender.toUtf8() + '>', timeout), {250});
        for (const QString &recipient : recipients)
            expect(connection.command("RCPT TO:<" + recipient.toUtf8() + '>', timeout), {250, 251});
        expect(connection.command("DATA", timeout), {354});
        connection.write(dataBlock(content), timeout);
        expect(connection.readReply(timeout), {250});
    } catch (const SmtpReplyError &) {
        quit(connection, settings);
        throw;
    }
    quit(connection, settings);
}

void sendNotice(const SmtpSettings &settings, const MailMessage &message)
{
    // Addresses and host are checked here, so these errors come before any thread work. The lambda
    // captures copies because it runs on another thread.
    checkAddresses(message);
    if (settings.host.trimmed().isEmpty())
        throw AppError(noHostText());

    const QByteArray content = renderMessage(message);
    QStringList recipients;
    for (const MailAddress &recipient : message.to)
        recipients.append(recipient.address);

    runThrowingStepOffUiThread([settings, sender = message.from.address, recipients,
                                content](const std::atomic_bool &abort) {
        sendMail(settings, sender, recipients, content, abort);
    });
}
