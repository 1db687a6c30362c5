#include "monitor/iplookup.h"

#include "net/curltransfer.h"
#include "net/offthread.h"

#include <QByteArray>
#include <QUrl>
#include <curl/curl.h>
#include <memory>

QString extractMarked(const QString &text, const QString &scanFirst, const QString &scanFrom,
                      const QString &scanTo)
{
    qsizetype pos = text.indexOf(scanFirst, 0, Qt::CaseSensitive);
    if (pos < 0)
        return {};
    pos = text.indexOf(scanFrom, pos + scanFirst.size(), Qt::CaseSensitive);
    if (pos < 0)
        return {};
    pos += scanFrom.size();
    const qsizetype end = text.indexOf(scanTo, pos, Qt::CaseSensitive);
    if (end < 0)
        return {};
    return text.mid(pos, end - pos);
}

QString lookupPageUrl(const QString &host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/myip.php");
}

QString requestAddress(const QString &url, const ProxySettings &proxy)
{
    static const QString scheme = QStringLiteral("http://");
    if (proxy.user.isEmpty() || !url.contains(scheme, Qt::CaseInsensitive))
        return url;
    // Unescaped, an "@", ":" or "/" in the password would end the user part early and send the
    // request, credentials included, to whatever host follows it.
    return scheme + QString::fromLatin1(QUrl::toPercentEncoding(proxy.user)) + QLatin1Char(':') +
           QString::fromLatin1(QUrl::toPercentEncoding(proxy.password)) + QLatin1Char('@') +
           url.mid(scheme.size());
}

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer
{
    QByteArray body;
    qint64 maxBodyBytes = 0;
    std::chrono::milliseconds stallTimeout{0};
    bool connected = false;
    Clock::time_point lastActivity;
};

size_t onBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *transfer = static_cast<Transfer *>(userdata);
    const qint64 length = qint64(size * count);
    if (transfer->body.size() + length > transfer->maxBodyBytes)
        return 0; // stops the transfer with a write error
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
int onProgress(void *userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *transfer = static_cast<const Transfer *>(userdata);
    if (transfer->connected && Clock::now() - transfer->lastActivity > transfer->stallTimeout)
        return 1;
    return 0;
}

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};

struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool statusAccepted(long status)
{
    return status < 300 || status == 500;
}

QString fetch(const QString &host, const ProxySettings &proxy, const std::atomic_bool &abort,
              const LookupLimits &limits)
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return {};
    CURL *const handle = easy.get();

    curl_slist *rawHeaders = curl_slist_append(nullptr, "Cache-Control: no-cache");
    if (!rawHeaders)
        return {};
    std::unique_ptr<curl_slist, SlistDeleter> headers(rawHeaders);
    if (!curl_slist_append(rawHeaders, "Pragma: no-cache"))
        return {};

    Transfer transfer;
    transfer.maxBodyBytes = limits.maxBodyBytes;
    transfer.stallTimeout = limits.stallTimeout;

    const QByteArray address = requestAddress(lookupPageUrl(host), proxy).toUtf8();
    const QByteArray proxyServer = proxy.server.toUtf8();

    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "WebData");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, rawHeaders);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(limits.totalTimeout.count()));
    if (!proxyServer.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyServer.constData());
        // A named proxy comes without a bypass list: no_proxy from the environment must not
        // route around it.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    if (performAbortable(handle, abort) != CURLE_OK)
        return {};
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        !statusAccepted(status))
        return {};
    if (transfer.body.isEmpty())
        return {};
    return extractMarked(QString::fromLatin1(transfer.body), QStringLiteral("IP"),
                         QStringLiteral("ADR"), QStringLiteral("</"));
}

} // namespace

QString fetchPublicIp(const QString &host, const ProxySettings &proxy,
                      const std::atomic_bool &abort, const LookupLimits &limits)
{
    try {
        return fetch(host, proxy, abort, limits);
    } catch (...) {
        // Out of memory while collecting the page: counts as a failed lookup like any other.
        return {};
    }
}

HttpIpLookup::HttpIpLookup(QString host, LookupLimits limits)
    : m_host(std::move(host)), m_limits(limits)
{}

std::optional<QString> HttpIpLookup::lookup(const ProxySettings &proxy)
{
    return runOffUiThread([host = m_host, proxy, limits = m_limits](std::atomic_bool &abort) {
        return fetchPublicIp(host, proxy, abort, limits);
    });
}
