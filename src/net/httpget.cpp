/*
 * Performs one HTTP exchange for an HttpRequest with libcurl, following redirects itself. get sets
 * up one easy handle with the request's method, credentials, proxy, TLS and limits, then loops
 * over hops: each hop is checked against the allowed hosts, gets what is left of the total time
 * and runs through performAbortable; a redirect is checked for count, scheme and origin before the
 * next hop. Transfer is the state the callbacks write into, and failureText reads its flags to
 * tell an oversized or stalled transfer from libcurl's own error.
 */
#include "net/httpget.h"

#include "core/fileio.h"
#include "core/secretbytes.h"
#include "net/curltransfer.h"
#include "net/tlssession.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Shared between get and the callbacks for the whole request; body, connected and lastActivity are
// reset or refreshed per hop, while tooLarge and stalled, once set, end the transfer.
struct Transfer
{
    const HttpRequest *request = nullptr;
    CURL *handle = nullptr;
    QByteArray body;
    bool tooLarge = false;
    bool stalled = false;
    bool connected = false;
    // Refreshed by every header line, body chunk and new connection; the stall check measures from
    // it.
    Clock::time_point lastActivity;
};

size_t onBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    const qint64 length = qint64(size * count);
    // Example: with maxBodyBytes 1,048,576, 1,000,000 bytes held and a chunk of 60,000 arriving,
    // 1,060,000 exceeds the limit, so the flag is set and libcurl ends with a write error.
    if (transfer->body.size() + length > transfer->request->limits.maxBodyBytes) {
        transfer->tooLarge = true;
        return 0; // stops the transfer with a write error
    }
    // A body of announced length is taken in without growing the buffer again and again.
    if (transfer->body.isEmpty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // An announced 5,000,000 bytes against a 1,048,576 limit reserves only 1,048,576; an
        // unknown length reads as -1 and reserves nothing.
        if (announced > 0)
            transfer->body.reserve(
                qsizetype(std::min<qint64>(announced, transfer->request->limits.maxBodyBytes)));
    }
    transfer->body.append(data, length);
    transfer->lastActivity = Clock::now();
    return size * count;
}

size_t onHeader(char *, size_t size, size_t count, void *userdata)
{
    // Header lines count as activity, so a server that sends its headers slowly is not taken as
    // stalled before the body starts.
    static_cast<Transfer *>(userdata)->lastActivity = Clock::now();
    return size * count;
}

// The stall clock starts once a connection stands (also anew after a redirect); the time
// before that is the connect time-out's.
int onConnected(void *userdata, char *, char *, int, int)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    transfer->connected = true;
    transfer->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl's own low-speed check counts whole seconds; this one is as fine as the poll loop.
int onProgress(void *userdata, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    // A stall returns 1, which libcurl reports as CURLE_ABORTED_BY_CALLBACK; failureText looks at
    // stalled first and so reports a time-out rather than an abort.
    if (transfer->connected &&
        Clock::now() - transfer->lastActivity > transfer->request->limits.stallTimeout) {
        transfer->stalled = true;
        return 1;
    }
    if (transfer->request->onProgress)
        transfer->request->onProgress(qint64(received), qint64(total));
    return 0;
}

struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// At most this many redirects are followed; a loop or a chain through strangers ends there.
constexpr int maxRedirects = 3;

QString withSystemReason(const QString &sentence, CURL *easy)
{
    long errnum = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &errnum);
    // errnum 0 means libcurl recorded no system error, and the sentence just ends with a period.
    return errnum == 0
               ? sentence + QLatin1Char('.')
               : sentence + QStringLiteral(": ") + systemErrorText(int(errnum)) + QLatin1Char('.');
}

// The host of the hop that failed, as the certificate had to name it.
QString currentHost(CURL *easy)
{
    const char *url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return QUrl(QString::fromUtf8(url ? url : "")).host();
}

// The flags are tested before the code: an oversized body ends as a write error and a stall as an
// abort, and either code alone would give the wrong text.
QString failureText(CURLcode result, const Transfer &transfer, const char *curlText)
{
    if (transfer.tooLarge)
        return QCoreApplication::translate(
                   "HttpGet", "Die Antwort des Servers ist zu groß (mehr als %1 Bytes).")
            .arg(transfer.request->limits.maxBodyBytes);
    if (transfer.stalled || result == CURLE_OPERATION_TIMEDOUT)
        return QCoreApplication::translate("HttpGet",
                                           "Der Server antwortet nicht (Zeitüberschreitung).");
    switch (result) {
    case CURLE_ABORTED_BY_CALLBACK:
        return QCoreApplication::translate("HttpGet", "Die Übertragung wurde abgebrochen.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QCoreApplication::translate("HttpGet", "Der Server \"%1\" wurde nicht gefunden.")
            .arg(currentHost(transfer.handle));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QCoreApplication::translate("HttpGet", "Der Proxy-Server wurde nicht gefunden.");
    case CURLE_COULDNT_CONNECT:
        return withSystemReason(
            QCoreApplication::translate("HttpGet", "Keine Verbindung zum Server möglich"),
            transfer.handle);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return withSystemReason(
            QCoreApplication::translate("HttpGet", "Die Verbindung zum Server wurde unterbrochen"),
            transfer.handle);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QCoreApplication::translate(
            "HttpGet", "Die Adresse ist ungültig oder nicht http:// oder https://.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return certificateFailureText(transfer.handle, currentHost(transfer.handle));
    case CURLE_SSL_CONNECT_ERROR:
        return QCoreApplication::translate(
                   "HttpGet", "Die verschlüsselte Verbindung (TLS) zum Server konnte nicht "
                              "aufgebaut werden: ") +
               tlsReasonText(QString::fromUtf8(curlText));
    case CURLE_SSL_CACERT_BADFILE:
        return QCoreApplication::translate(
            "HttpGet", "Die vertrauenswürdigen Zertifikate (SSL_CERT_FILE, SSL_CERT_DIR) "
                       "lassen sich nicht lesen.");
    default:
        return QCoreApplication::translate(
                   "HttpGet", "Die Übertragung ist fehlgeschlagen (libcurl-Fehler %1: %2).")
            .arg(int(result))
            .arg(QString::fromUtf8(*curlText ? curlText : curl_easy_strerror(result)));
    }
}

bool isHttps(const QByteArray &url)
{
    return url.left(8).toLower() == "https://";
}

bool isSameOrigin(const QByteArray &a, const QByteArray &b)
{
    const QUrl first(QString::fromUtf8(a));
    const QUrl second(QString::fromUtf8(b));
    // A missing port takes the scheme's default: an https address without port and one with port
    // 443 are the same origin, while http and https on one host are not.
    return first.scheme() == second.scheme() && first.host() == second.host() &&
           first.port(isHttps(a) ? 443 : 80) == second.port(isHttps(b) ? 443 : 80);
}

struct UrlDeleter
{
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

// The host a hop goes to, as libcurl reads its address; an IPv6 one without its brackets. Empty
// when the address cannot be read.
QString hostOf(const QByteArray &address)
{
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    char *host = nullptr;
    // Any failure to parse gives an empty host, which matches no entry of onlyHosts.
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, address.constData(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return {};
    QString text = QString::fromUtf8(host);
    curl_free(host);
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    return text;
}

// The next hop's address when the response is a redirect, else empty.
QByteArray redirectTarget(CURL *easy, long status)
{
    const char *next = nullptr;
    // Only 3xx responses count, and only when libcurl resolved a target from them; a 3xx without
    // one ends the loop like a 200.
    if (status < 300 || status >= 400 ||
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
        return {};
    return QByteArray(next);
}

HttpResponse get(const HttpRequest &request, const std::atomic_bool &abort)
{
    HttpResponse response;
    Transfer transfer;
    transfer.request = &request;
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        response.error = failureText(CURLE_FAILED_INIT, transfer, "");
        return response;
    }
    CURL *const handle = easy.get();
    transfer.handle = handle;

    QList<QByteArray> headerLines = request.headers;
    if (!request.body.isEmpty()) {
        headerLines << "Content-Type: " + request.contentType;
        // No wait for a "100 Continue" that a simple server never sends.
        headerLines << "Expect:";
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const QByteArray &header : headerLines) {
        // curl_slist_append returns the list's head, the same node after the first append, so
        // release comes before reset to keep the owner from freeing its own list; on failure the
        // old list stays owned and is freed as the exception unwinds.
        curl_slist *list = curl_slist_append(headers.get(), header.constData());
        if (!list)
            throw std::bad_alloc();
        headers.release();
        headers.reset(list);
    }

    const QByteArray proxyServer = request.proxy.server.toUtf8();
    const QByteArray proxyUser = request.proxy.user.toUtf8();
    const SecretBytes proxyPassword(request.proxy.password);
    const QByteArray user = request.user.toUtf8();
    const SecretBytes password(request.password);
    char curlText[CURL_ERROR_SIZE] = {};

    if (request.body.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        // libcurl does not copy POSTFIELDS, so request.body must stay alive until get returns.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
    }
    if (!request.method.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // Redirects are followed here, hop by hop, so that each one can be looked at first.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlText);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     long(request.limits.connectTimeout.count()));
    useVerifiedTls(handle);
    // Only IPv6 addresses are used and NOPROXY "*" bypasses every proxy, the environment's
    // included; proxy credentials are skipped below for the same reason.
    if (request.ipv6Only) {
        curl_easy_setopt(handle, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V6));
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    } else if (!proxyServer.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyServer.constData());
        // A named proxy comes without a bypass list: no_proxy from the environment must not
        // route around it.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    }
    if (!proxyUser.isEmpty() && !request.ipv6Only) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    // Larger reads for large bodies (an update download): fewer rounds through the poll loop.
    if (request.limits.maxBodyBytes > 1024 * 1024)
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Called once a connection is made or reused, just before the request goes out; it starts the
    // hop's stall clock.
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    // The total bound holds for all hops together.
    const auto deadline = Clock::now() + request.limits.totalTimeout;
    QByteArray address = request.url.toUtf8();
    for (int redirects = 0;; ++redirects) {
        // Checked before every hop, the first included, so a redirect cannot lead outside the
        // list; status 0 marks a refusal rather than a server's answer.
        if (!request.onlyHosts.isEmpty() && !request.onlyHosts.contains(hostOf(address))) {
            response.status = 0;
            response.error = request.refusedHostText;
            return response;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        curl_easy_setopt(handle, CURLOPT_URL, address.constData());
        // At least 1 ms: libcurl reads 0 as no time-out, so a deadline that has passed must still
        // end the hop at once.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(left.count(), 1)));
        // Each hop starts with an empty body and no connection, so a redirect page's body is
        // dropped and the stall clock waits for the new connection.
        transfer.body.clear();
        transfer.connected = false;
        curlText[0] = '\0';

        const CURLcode result = performAbortable(handle, abort);
        // This hop's status, also when the body was refused, so that an error page is not
        // taken for its size; 0 when the hop failed before its status line.
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        if (result != CURLE_OK) {
            response.error = failureText(result, transfer, curlText);
            return response;
        }
        const QByteArray next = redirectTarget(handle, response.status);
        if (next.isEmpty())
            break;
        // The redirect is refused, not the page: its status would hide the reason.
        if (redirects == maxRedirects) {
            // redirects counts the hops already followed: hops with redirects 0 to 2 may redirect,
            // and a redirect from the fourth hop (redirects 3) is refused, so at most three are
            // followed.
            response.status = 0;
            response.error =
                QCoreApplication::translate(
                    "HttpGet", "Der Server leitet zu oft weiter (mehr als %1 Weiterleitungen).")
                    .arg(maxRedirects);
            return response;
        }
        // Once on https, every later hop must stay on https; with httpsRedirectsOnly even an http
        // first hop may only redirect to https. The message names the rule that applied.
        if ((request.httpsRedirectsOnly || isHttps(address)) && !isHttps(next)) {
            response.status = 0;
            response.error =
                isHttps(address)
                    ? QCoreApplication::translate(
                          "HttpGet", "Der Server leitet von einer verschlüsselten "
                                     "Verbindung (HTTPS) auf eine unverschlüsselte um.")
                    : QCoreApplication::translate("HttpGet",
                                                  "Der Server leitet auf eine unverschlüsselte "
                                                  "Verbindung (HTTP) um.");
            return response;
        }
        // As browsers do: after 301, 302 and 303 the next hop is a GET.
        if (response.status >= 301 && response.status <= 303) {
            // CUSTOMREQUEST is cleared too, or a PUT or DELETE would carry over; 307 and 308 keep
            // method and body.
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
        }
        // The server's credentials are for its own scheme, host and port only.
        if (!user.isEmpty() && !isSameOrigin(address, next)) {
            // Once cleared, the credentials are not set again, even if a later hop returns to the
            // first origin.
            curl_easy_setopt(handle, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(handle, CURLOPT_PASSWORD, nullptr);
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_NONE));
        }
        address = next;
    }
    // Reached only after a final hop without redirect; its status may be any such code, which
    // callers judge.
    response.transferred = true;
    response.body = std::move(transfer.body);
    return response;
}

} // namespace

HttpResponse httpGet(const HttpRequest &request, const std::atomic_bool &abort)
{
    // Any std::bad_alloc in get, from the header list or elsewhere, becomes an error response with
    // transferred false and status 0.
    try {
        return get(request, abort);
    } catch (const std::bad_alloc &) {
        HttpResponse response;
        response.error = QCoreApplication::translate(
            "HttpGet", "Zu wenig Arbeitsspeicher für die Antwort des Servers.");
        return response;
    }
}
