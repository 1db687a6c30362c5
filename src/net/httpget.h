#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>

struct ProxySettings
{
    QString server;
    QString user;
    QString password;
};

// Bounds that keep a broken or hostile server from holding the schedule or the memory.
struct HttpLimits
{
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::milliseconds stallTimeout{
        60000}; // transfer given up after this long without a byte
    qint64 maxBodyBytes = 1024 * 1024;
    // A server that trickles a byte just within each stall bound must not hold the schedule.
    std::chrono::milliseconds totalTimeout{300000};
};

struct HttpRequest
{
    // Sent as it stands; http and https. Up to 3 redirects are followed, never from https to
    // http.
    QString url;
    QByteArray userAgent;
    QList<QByteArray> headers; // extra request headers, "Name: value"
    // A named proxy is used without a bypass list; an empty one leaves the system's proxy
    // variables in charge. A user name is sent to the proxy as its credentials.
    ProxySettings proxy;
    HttpLimits limits;
    // Not empty: a POST of these bytes with this content type instead of the GET.
    QByteArray body;
    QByteArray contentType;
    // Not empty: this method (PUT, PATCH, DELETE, ...) instead of the GET or POST the body picks.
    QByteArray method;
    // HTTP Basic authentication with the server; an empty user sends none. It never goes to
    // another host a redirect leads to.
    QString user;
    QString password;
    // Redirects lead only to https (every request: never from https back to http): a token in the
    // address must not travel in the clear.
    bool httpsRedirectsOnly = false;
    // Not empty: every hop, the first one's included, must go to one of these hosts (as libcurl
    // reads the address; an IPv6 one without brackets); any other is refused with this reason.
    QStringList onlyHosts;
    QString refusedHostText;
    // Straight to the server over IPv6 only, without any proxy: a proxy would report its own
    // address, and an IPv4 route the IPv4 one.
    bool ipv6Only = false;
    // Called on the worker thread as bytes arrive; total is 0 while unknown.
    std::function<void(qint64 received, qint64 total)> onProgress;
};

struct HttpResponse
{
    bool transferred = false; // the exchange completed (whatever the status)
    long status = 0;          // of the last hop, also when it failed after its status line; else 0
    QByteArray body;
    QString error; // why the transfer failed, in the run's language; empty when it completed
};

// One GET, or a POST when the request carries a body. Blocks; meant for a worker thread. Polls the
// abort flag at least every 100 ms. HTTPS needs TLS 1.2 at least; certificates are checked against
// the system's store, or those that SSL_CERT_FILE and SSL_CERT_DIR name when set.
HttpResponse httpGet(const HttpRequest &request, const std::atomic_bool &abort);
