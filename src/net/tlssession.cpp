/*
 * Runs TLS as a client over a socket the caller supplies, through OpenSSL, and turns OpenSSL's
 * results into poll events to wait for or into translated error texts. The constructor builds a
 * context that demands TLS 1.2 or newer, checks the server's certificate against the default trust
 * paths and checks the host name; Handles owns both OpenSSL objects. handshake, send and receive
 * each clear the thread's OpenSSL error queue, hold back SIGPIPE for the call and map the return
 * code through SSL_get_error. Failures are worded by failureText, tlsReasonText and
 * certificateErrorText.
 */
#include "net/tlssession.h"

#include "core/apperror.h"
#include "core/fileio.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>

namespace {

QString tlsFailedText()
{
    return QCoreApplication::translate("TlsSession",
                                       "Die verschlüsselte Verbindung (TLS) zum Server "
                                       "konnte nicht aufgebaut werden");
}

// The most recent OpenSSL error of this thread, for the cases without a text of our own.
QString openSslReason()
{
    // Peeking takes the newest entry without removing it. Clearing the queue afterwards keeps a
    // later call from reporting this stale error again.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    const char *reason = ERR_reason_error_string(code);
    return QString::fromUtf8(reason ? reason : "unknown");
}

// OpenSSL writes with write(), which raises SIGPIPE when the server has closed the connection
// (the plain path sends with MSG_NOSIGNAL). While it lives, SIGPIPE is held back for this thread;
// one that the OpenSSL call caused is taken off again, so the call just fails with EPIPE.
class SigpipeHold
{
public:
    SigpipeHold()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        // Noted before blocking, so that the destructor leaves alone a SIGPIPE that was already
        // pending.
        m_wasPending = isPending();
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeHold()
    {
        // Only a SIGPIPE that arose during the hold is taken off. With a zero timeout,
        // sigtimedwait removes it without waiting.
        if (!m_wasPending && isPending()) {
            const timespec noWait{};
            sigtimedwait(&m_pipe, nullptr, &noWait);
        }
        // This runs after the pending signal is taken off; restoring the mask first would deliver
        // it.
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeHold(const SigpipeHold &) = delete;
    SigpipeHold &operator=(const SigpipeHold &) = delete;

private:
    static bool isPending()
    {
        sigset_t pending;
        sigemptyset(&pending);
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
};

bool isIpAddress(const QString &host)
{
    return host.contains(QLatin1Char(':')) || std::all_of(host.begin(), host.end(), [](QChar c) {
               return c.isDigit() || c == QLatin1Char('.');
           });
}

} // namespace

QString tlsReasonText(const QString &openSslText)
{
    static const QString tooOld = QCoreApplication::translate(
        "TlsSession", "der Server beherrscht kein TLS 1.2 oder neuer (ältere Versionen sind "
                      "nicht sicher).");
    // Entries are tried in order as case-insensitive substrings, and the first hit wins. For
    // example, "ssl routines::wrong version number" yields "der Server antwortet nicht
    // verschlüsselt.".
    static const std::pair<QLatin1StringView, QString> known[] = {
        {QLatin1StringView("unsupported protocol"), tooOld},
        {QLatin1StringView("alert protocol version"), tooOld},
        {QLatin1StringView("no protocols available"), tooOld},
        {QLatin1StringView("wrong version number"),
         QCoreApplication::translate("TlsSession", "der Server antwortet nicht verschlüsselt.")},
        {QLatin1StringView("alert handshake failure"),
         QCoreApplication::translate("TlsSession",
                                     "der Server und das Programm haben kein gemeinsames sicheres "
                                     "Verfahren.")},
        {QLatin1StringView("unexpected eof"),
         QCoreApplication::translate(
             "TlsSession", "der Server hat die Verbindung während des Aufbaus geschlossen.")},
    };
    for (const auto &[reason, text] : known) {
        if (openSslText.contains(reason, Qt::CaseInsensitive))
            return text;
    }
    // An empty text matches no entry above, so it always reaches this line.
    if (openSslText.isEmpty())
        return QCoreApplication::translate("TlsSession", "unbekannter TLS-Fehler.");
    return QCoreApplication::translate("TlsSession", "TLS-Fehler \"%1\".").arg(openSslText);
}

QString certificateErrorText(long verifyResult, const QString &host)
{
    const QString start = QCoreApplication::translate(
        "TlsSession", "Das Zertifikat des Servers wurde nicht angenommen: ");
    // Several codes share one clause. Any other code gets OpenSSL's own text, with a full stop
    // added.
    switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return start + QCoreApplication::translate("TlsSession", "es ist abgelaufen.");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return start + QCoreApplication::translate("TlsSession", "es ist noch nicht gültig.");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return start +
               QCoreApplication::translate("TlsSession", "es gilt nicht für den Namen \"%1\".")
                   .arg(host);
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return start + QCoreApplication::translate("TlsSession",
                                                   "es stammt von einem unbekannten Aussteller.");
    case X509_V_ERR_CERT_REVOKED:
        return start + QCoreApplication::translate("TlsSession", "es wurde widerrufen.");
    case X509_V_ERR_INVALID_PURPOSE:
        return start + QCoreApplication::translate("TlsSession",
                                                   "es ist nicht für einen Server ausgestellt.");
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return start + QCoreApplication::translate("TlsSession", "seine Signatur ist ungültig.");
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
        return start + QCoreApplication::translate(
                           "TlsSession", "es ist mit einem zu schwachen Verfahren gesichert.");
    default:
        return start + QString::fromUtf8(X509_verify_cert_error_string(verifyResult)) +
               QLatin1Char('.');
    }
}

struct TlsSession::Handles
{
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    // SSL_free and SSL_CTX_free do nothing with null, so a constructor that throws halfway still
    // frees exactly what it created.
    ~Handles()
    {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
};

TlsSession::TlsSession(int fd, const QString &host)
    : m_handles(std::make_unique<Handles>()), m_host(host)
{
    // The queue is cleared so that openSslReason reports only what this setup produces.
    ERR_clear_error();
    SSL_CTX *context = m_handles->context = SSL_CTX_new(TLS_client_method());
    if (!context)
        throw AppError(tlsFailedText() + QStringLiteral(": ") + tlsReasonText(openSslReason()));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // No callback is set, so a certificate that fails verification makes SSL_connect fail, and
    // handshake then reads the verify result.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // OpenSSL's own default paths honour SSL_CERT_FILE and SSL_CERT_DIR.
    SSL_CTX_set_default_verify_paths(context);

    SSL *ssl = m_handles->ssl = SSL_new(context);
    // An international name becomes its ASCII form for the certificate check and SNI. If that
    // conversion gives nothing, the raw UTF-8 is used instead.
    QByteArray name = QUrl::toAce(host);
    if (name.isEmpty())
        name = host.toUtf8();
    // SNI is sent only for names, since it does not carry address literals.
    if (!ssl || !SSL_set_fd(ssl, fd) || !SSL_set1_host(ssl, name.constData()) ||
        (!isIpAddress(host) && !SSL_set_tlsext_host_name(ssl, name.constData())))
        throw AppError(tlsFailedText() + QStringLiteral(": ") + tlsReasonText(openSslReason()));
    // A certificate for "*.example.com" still matches, but one for "w*.example.com" does not.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Partial writes let SSL_write report fewer bytes than it was given. The moving-buffer mode
    // lets the caller retry after WANT_WRITE from a different pointer.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsSession::~TlsSession() = default;

short TlsSession::handshake()
{
    ERR_clear_error();
    const SigpipeHold hold;
    // On the non-blocking socket, SSL_connect stops with WANT_READ or WANT_WRITE. The caller polls
    // for the returned event and then calls handshake again.
    const int rc = SSL_connect(m_handles->ssl);
    if (rc == 1)
        return 0;
    const int error = SSL_get_error(m_handles->ssl, rc);
    if (error == SSL_ERROR_WANT_READ)
        return POLLIN;
    if (error == SSL_ERROR_WANT_WRITE)
        return POLLOUT;
    // A rejected certificate also makes SSL_connect fail. Its verify result is checked first
    // because it gives the more specific reason.
    const long verifyResult = SSL_get_verify_result(m_handles->ssl);
    if (verifyResult != X509_V_OK)
        throw AppError(certificateErrorText(verifyResult, m_host));
    throw AppError(tlsFailedText() + QStringLiteral(": ") + failureText(rc, error));
}

TlsSession::Step TlsSession::send(const char *data, qsizetype size)
{
    ERR_clear_error();
    const SigpipeHold hold;
    // The size is capped at 1 << 20 = 1048576 so that the int cast cannot overflow. A larger
    // buffer goes out in pieces, with the caller looping on Step::bytes.
    return step(SSL_write(m_handles->ssl, data, int(std::min<qsizetype>(size, 1 << 20))));
}

TlsSession::Step TlsSession::receive(char *buffer, qsizetype size)
{
    ERR_clear_error();
    const SigpipeHold hold;
    return step(SSL_read(m_handles->ssl, buffer, int(std::min<qsizetype>(size, 1 << 20))));
}

bool TlsSession::hasPending() const
{
    // The caller must check this before polling. Otherwise it may wait on the socket for bytes
    // that OpenSSL has already read.
    return SSL_has_pending(m_handles->ssl) == 1;
}

TlsSession::Step TlsSession::step(int rc)
{
    if (rc > 0)
        return {rc, 0};
    const int error = SSL_get_error(m_handles->ssl, rc);
    switch (error) {
    case SSL_ERROR_WANT_READ:
        return {0, POLLIN};
    case SSL_ERROR_WANT_WRITE:
        return {0, POLLOUT};
    // ZERO_RETURN is the server's orderly TLS close. It becomes bytes 0 with wait 0, as the header
    // defines.
    case SSL_ERROR_ZERO_RETURN:
        return {0, 0};
    default:
        throw AppError(failureText(rc, error));
    }
}

QString TlsSession::failureText(int rc, int error)
{
    if (error == SSL_ERROR_SYSCALL) {
        // errno is saved before ERR_clear_error and the text calls can change it.
        const int err = errno;
        ERR_clear_error();
        if (rc == 0 || err == 0) // closed without the TLS goodbye
            return QCoreApplication::translate("TlsSession",
                                               "Die Verbindung wurde vom Server geschlossen.");
        return QCoreApplication::translate("TlsSession", "Socket-Fehler # %1: %2.")
            .arg(err)
            .arg(systemErrorText(err));
    }
    const QString reason = openSslReason();
    // Without an OpenSSL reason, the numeric SSL_get_error code is the only clue left.
    return reason.isEmpty() ? QCoreApplication::translate("TlsSession", "TLS-Fehler %1.").arg(error)
                            : tlsReasonText(reason);
}
