#include "monitor/lookupservices.h"

#include "core/buildconfig.h"
#include "monitor/iplookup.h"

#include <QCoreApplication>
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

namespace {

// The text a service's body stands for: the maker's form, or else the whole body, trimmed.
QString serviceText(const QByteArray &body)
{
    const QString text = QString::fromLatin1(body);
    const QString marked =
        extractMarked(text, QStringLiteral("IP"), QStringLiteral("ADR"), QStringLiteral("</"));
    return (marked.isEmpty() ? text : marked).trimmed();
}

HttpRequest serviceRequest(const QString &url, const HttpLimits &limits)
{
    HttpRequest request;
    request.url = url;
    request.userAgent = "WebData";
    request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    request.limits = limits;
    return request;
}

LookupAnswer fetchAnswer(const HttpRequest &request, const std::atomic_bool &abort,
                         QString (*accepted)(const QString &))
{
    const HttpResponse response = httpGet(request, abort);
    if (!response.transferred)
        return lookupFailure(request.url, response.error);
    // Only a final success counts; an error page that happens to hold an address does not.
    if (response.status < 200 || response.status >= 300)
        return lookupFailure(request.url, refusedStatusText(response.status));
    const QString address = accepted(serviceText(response.body));
    if (address.isEmpty())
        return lookupFailure(
            request.url,
            QCoreApplication::translate("LookupServices", "Die Antwort ist keine IP-Adresse."));
    return {address, request.url, {}};
}

} // namespace

QString globalIpv6Address(const QString &text)
{
    const QString canonical = canonicalAddress(text);
    in6_addr binary{};
    if (inet_pton(AF_INET6, canonical.toLatin1().constData(), &binary) != 1)
        return {}; // no address, or an IPv4 one (a mapped one included)
    return (binary.s6_addr[0] & 0xe0) == 0x20 ? canonical : QString();
}

QString serviceAnswer(const QByteArray &body)
{
    return canonicalAddress(serviceText(body));
}

LookupAnswer fetchFromService(const QString &url, const ProxySettings &proxy,
                              const std::atomic_bool &abort, const HttpLimits &limits)
{
    HttpRequest request = serviceRequest(url, limits);
    request.proxy = proxy;
    return fetchAnswer(request, abort, canonicalAddress);
}

LookupAnswer fetchIpv6FromService(const QString &url, const std::atomic_bool &abort,
                                  const HttpLimits &limits)
{
    HttpRequest request = serviceRequest(url, limits);
    request.ipv6Only = true;
    if (BuildConfig::webCallLocalOnly) {
        request.onlyHosts = {QStringLiteral("::1")};
        request.refusedHostText = QCoreApplication::translate(
            "LookupServices", "verweigert, dieser Testaufbau fragt nur ::1.");
    }
    return fetchAnswer(request, abort, globalIpv6Address);
}
