#include "monitor/iplookup.h"

#include "monitor/lookupservices.h"
#include "net/offthread.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <future>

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

QString acceptedLookupText(const QString &text)
{
    constexpr qsizetype longestText = 255;
    if (text.size() > longestText ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c < u' ' || c == u'\x7f'; }))
        return {};
    return text;
}

QString pageForDisplay(const QString &url)
{
    const QUrl parsed(url);
    if (parsed.userInfo().isEmpty())
        return url;
    return parsed.toString(QUrl::RemoveUserInfo);
}

LookupAnswer lookupFailure(const QString &page, const QString &reason)
{
    return {{}, {}, pageForDisplay(page) + QStringLiteral(": ") + reason};
}

QString refusedStatusText(long status)
{
    return QCoreApplication::translate("IpLookup", "Der Server antwortet mit HTTP-Status %1.")
        .arg(status);
}

namespace {

bool statusAccepted(long status)
{
    return status < 300 || status == 500;
}

} // namespace

LookupAnswer fetchPublicIp(const QString &host, const ProxySettings &proxy,
                           const std::atomic_bool &abort, const HttpLimits &limits)
{
    const QString page = lookupPageUrl(host);
    HttpRequest request;
    request.url = requestAddress(page, proxy);
    request.userAgent = "WebData";
    request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    // The proxy's credentials travel in the address, not as proxy authentication.
    request.proxy.server = proxy.server;
    request.limits = limits;
    const HttpResponse response = httpGet(request, abort);
    if (!response.transferred)
        return lookupFailure(page, response.error);
    if (!statusAccepted(response.status))
        return lookupFailure(page, refusedStatusText(response.status));
    if (response.body.isEmpty())
        return lookupFailure(page, QCoreApplication::translate("IpLookup", "Die Seite ist leer."));
    const QString marked = extractMarked(QString::fromLatin1(response.body), QStringLiteral("IP"),
                                         QStringLiteral("ADR"), QStringLiteral("</"));
    if (marked.isEmpty())
        return lookupFailure(
            page, QCoreApplication::translate("IpLookup", "Die Seite enthält keine IP-Adresse."));
    const QString text = acceptedLookupText(marked);
    if (text.isEmpty())
        return lookupFailure(page, QCoreApplication::translate(
                                       "IpLookup", "Der Text der Seite ist keine IP-Adresse (zu "
                                                   "lang oder mit Steuerzeichen)."));
    // Anything else than an address stays as it stands: the check shows and compares it so.
    const QString canonical = canonicalAddress(text);
    return {canonical.isEmpty() ? text : canonical, page, {}};
}

namespace {

// Asks the services in turn with fetch(service, limits) while answer has no address, each within
// its limits and what is left until the deadline.
template <typename Fetch>
LookupAnswer askInTurn(LookupAnswer answer, const QStringList &services,
                       std::chrono::steady_clock::time_point deadline,
                       const std::atomic_bool &abort, const HttpLimits &limits, Fetch fetch)
{
    using namespace std::chrono;
    for (const QString &service : services) {
        if (!answer.address.isEmpty())
            break;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (abort || left <= milliseconds::zero())
            break;
        HttpLimits bounded = limits;
        bounded.connectTimeout = std::min(limits.connectTimeout, left);
        bounded.totalTimeout = std::min(limits.totalTimeout, left);
        answer = fetch(service, bounded);
    }
    return answer;
}

} // namespace

LookupAnswer lookUpPublicIp(const QString &host, const QStringList &furtherServices,
                            const ProxySettings &proxy, const std::atomic_bool &abort,
                            const HttpLimits &limits, std::chrono::milliseconds totalBound)
{
    const auto deadline = std::chrono::steady_clock::now() + totalBound;
    return askInTurn(fetchPublicIp(host, proxy, abort, limits), furtherServices, deadline, abort,
                     limits, [&](const QString &service, const HttpLimits &bounded) {
                         return fetchFromService(service, proxy, abort, bounded);
                     });
}

LookupAnswer lookUpPublicIpv6(const QStringList &services, const std::atomic_bool &abort,
                              const HttpLimits &limits, std::chrono::milliseconds totalBound)
{
    const auto deadline = std::chrono::steady_clock::now() + totalBound;
    const LookupAnswer none =
        lookupFailure(QCoreApplication::translate("IpLookup", "IPv6"),
                      QCoreApplication::translate("IpLookup", "Kein Dienst ist eingetragen."));
    return askInTurn(none, services, deadline, abort, limits,
                     [&](const QString &service, const HttpLimits &bounded) {
                         return fetchIpv6FromService(service, abort, bounded);
                     });
}

HttpIpLookup::HttpIpLookup(QString host, HttpLimits limits, std::chrono::milliseconds totalBound)
    : m_host(std::move(host)), m_limits(limits), m_totalBound(totalBound)
{}

std::optional<LookupAnswer> HttpIpLookup::lookup(const ProxySettings &proxy,
                                                 const QStringList &furtherServices)
{
    return runOffUiThread([host = m_host, proxy, furtherServices, limits = m_limits,
                           totalBound = m_totalBound](std::atomic_bool &abort) {
        return lookUpPublicIp(host, furtherServices, proxy, abort, limits, totalBound);
    });
}

std::optional<DualLookupAnswer> HttpIpLookup::lookupBoth(const ProxySettings &proxy,
                                                         const QStringList &furtherServices,
                                                         const QStringList &ipv6Services)
{
    return runOffUiThread([host = m_host, proxy, furtherServices, ipv6Services, limits = m_limits,
                           totalBound = m_totalBound](std::atomic_bool &abort) {
        // The IPv6 services on a thread of their own; the future's end waits for it.
        std::future<LookupAnswer> ipv6 = std::async(std::launch::async, [&] {
            return lookUpPublicIpv6(ipv6Services, abort, limits, totalBound);
        });
        LookupAnswer ipv4 = lookUpPublicIp(host, furtherServices, proxy, abort, limits, totalBound);
        return DualLookupAnswer{std::move(ipv4), ipv6.get()};
    });
}
