#include "monitor/lookupservices.h"

#include "monitor/iplookup.h"

#include <algorithm>
#include <arpa/inet.h>

QString canonicalAddress(const QString &text)
{
    // inet_pton reads a C string: a NUL or any other character inside must not pass unseen.
    static const QString allowed = QStringLiteral("0123456789abcdefABCDEF.:");
    if (text.isEmpty() || text.size() > INET6_ADDRSTRLEN ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return allowed.contains(c); }))
        return {};
    const QByteArray latin = text.toLatin1();
    in6_addr binary{};
    char canonical[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, latin.constData(), &binary) == 1)
        return QString::fromLatin1(inet_ntop(AF_INET, &binary, canonical, sizeof canonical));
    if (inet_pton(AF_INET6, latin.constData(), &binary) != 1)
        return {};
    // A dual-stack service may report the IPv4 address in its mapped form; it is the same one.
    if (IN6_IS_ADDR_V4MAPPED(&binary))
        return QString::fromLatin1(
            inet_ntop(AF_INET, &binary.s6_addr[12], canonical, sizeof canonical));
    return QString::fromLatin1(inet_ntop(AF_INET6, &binary, canonical, sizeof canonical));
}

QString serviceAnswer(const QByteArray &body)
{
    const QString text = QString::fromLatin1(body);
    const QString marked =
        extractMarked(text, QStringLiteral("IP"), QStringLiteral("ADR"), QStringLiteral("</"));
    return canonicalAddress((marked.isEmpty() ? text : marked).trimmed());
}

LookupAnswer fetchFromService(const QString &url, const ProxySettings &proxy,
                              const std::atomic_bool &abort, const HttpLimits &limits)
{
    HttpRequest request;
    request.url = url;
    request.userAgent = "WebData";
    request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    request.proxy = proxy;
    request.limits = limits;
    const HttpResponse response = httpGet(request, abort);
    if (!response.transferred)
        return lookupFailure(url, response.error);
    // Only a final success counts; an error page that happens to hold an address does not.
    if (response.status < 200 || response.status >= 300)
        return lookupFailure(url, refusedStatusText(response.status));
    const QString address = serviceAnswer(response.body);
    if (address.isEmpty())
        return lookupFailure(url, QStringLiteral("Die Antwort ist keine IP-Adresse."));
    return {address, url, {}};
}
