#include "net/httpget.h"

#include "net/curltransfer.h"

#include <curl/curl.h>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer
{
    const HttpRequest *request = nullptr;
    CURL *handle = nullptr;
    QByteArray body;
    bool tooLarge = false;
    bool stalled = false;
    bool connected = false;
    Clock::time_point lastActivity;
};

size_t onBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    const qint64 length = qint64(size * count);
    if (transfer->body.size() + length > transfer->request->limits.maxBodyBytes) {
        transfer->tooLarge = true;
        return 0; // stops the transfer with a write error
    }
    // A body of announced length is taken in without growing the buffer again and again.
    if (transfer->body.isEmpty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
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

QString failureText(CURLcode result, const Transfer &transfer, const char *curlText)
{
    if (transfer.tooLarge)
        return QStringLiteral("Die Antwort des Servers ist zu groß (mehr als %1 Bytes).")
            .arg(transfer.request->limits.maxBodyBytes);
    if (transfer.stalled || result == CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral("Der Server antwortet nicht (Zeitüberschreitung).");
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("Die Übertragung wurde abgebrochen.");
    return QStringLiteral("Die Übertragung ist fehlgeschlagen (libcurl-Fehler %1: %2).")
        .arg(int(result))
        .arg(QString::fromUtf8(*curlText ? curlText : curl_easy_strerror(result)));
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
        curl_slist *list = curl_slist_append(headers.get(), header.constData());
        if (!list)
            throw std::bad_alloc();
        headers.release();
        headers.reset(list);
    }

    const QByteArray address = request.url.toUtf8();
    const QByteArray proxyServer = request.proxy.server.toUtf8();
    const QByteArray proxyUser = request.proxy.user.toUtf8();
    const QByteArray proxyPassword = request.proxy.password.toUtf8();
    const QByteArray user = request.user.toUtf8();
    const QByteArray password = request.password.toUtf8();
    char curlText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    if (request.body.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR,
                     request.httpsRedirectsOnly ? "https" : "http,https");
    if (request.httpsRedirectsOnly)
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlText);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     long(request.limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(request.limits.totalTimeout.count()));
    useTrustStore(handle);
    if (!proxyServer.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyServer.constData());
        // A named proxy comes without a bypass list: no_proxy from the environment must not
        // route around it.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    }
    if (!proxyUser.isEmpty()) {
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
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = performAbortable(handle, abort);
    // Known also when the body was refused, so that an error page is not taken for its size.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    if (result != CURLE_OK) {
        response.error = failureText(result, transfer, curlText);
        return response;
    }
    response.transferred = true;
    response.body = std::move(transfer.body);
    return response;
}

} // namespace

HttpResponse httpGet(const HttpRequest &request, const std::atomic_bool &abort)
{
    try {
        return get(request, abort);
    } catch (const std::bad_alloc &) {
        HttpResponse response;
        response.error = QStringLiteral("Zu wenig Arbeitsspeicher für die Antwort des Servers.");
        return response;
    }
}
