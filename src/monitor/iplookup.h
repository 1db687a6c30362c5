#pragma once

#include "net/httpget.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <optional>

// The text between the first scanFrom after the first scanFirst and the next scanTo; empty when
// a marker is missing. Exact and case-sensitive.
QString extractMarked(const QString &text, const QString &scanFirst, const QString &scanFrom,
                      const QString &scanTo);

// "http://" + host + "/myip.php"
QString lookupPageUrl(const QString &host);

// The address actually requested: with a proxy user name the credentials are put in front of
// the host, percent-encoded so that no character of them can change the host.
QString requestAddress(const QString &url, const ProxySettings &proxy);

// The text itself, or empty when it holds a control character (below U+0020, or U+007F) or is
// longer than 255 characters: such a text would split the log book's and the settings file's
// lines or fill them with a whole page, and no address comes near that length.
QString acceptedLookupText(const QString &text);

// The address found and the page that gave it; both empty when none did, and then failure
// says why the page asked last gave none (German, naming that page).
// A page's address as the user may see it: without a user name or password in it.
QString pageForDisplay(const QString &url);

struct LookupAnswer
{
    QString address;
    QString service;
    QString failure;
    bool operator==(const LookupAnswer &) const = default;
};

// The answer of a page that gave no address: the reason, naming the page.
LookupAnswer lookupFailure(const QString &page, const QString &reason);

// The reason for a response that came in but is no page to read (an error status).
QString refusedStatusText(long status);

// One GET of the lookup page and the extraction of the address; an IP literal comes in its
// canonical form (see canonicalAddress), any other text as it stands. Blocks; meant for a worker
// thread. Every failure (and an abort) gives the empty address.
LookupAnswer fetchPublicIp(const QString &host, const ProxySettings &proxy,
                           const std::atomic_bool &abort, const HttpLimits &limits = {});

// A long list of further services must not hold the schedule.
inline constexpr std::chrono::milliseconds furtherServicesBound{120000};

// The maker's page first, exactly as always; only when it yields the empty text, the further
// services in turn until one gives an address. They are asked only while the whole lookup is
// within totalBound, each within its own limits and what is left of that bound. Blocks.
LookupAnswer lookUpPublicIp(const QString &host, const QStringList &furtherServices,
                            const ProxySettings &proxy, const std::atomic_bool &abort,
                            const HttpLimits &limits = {},
                            std::chrono::milliseconds totalBound = furtherServicesBound);

// The IPv6 services in turn until one gives a global IPv6 address, each within its own limits
// and what is left of totalBound. Blocks.
LookupAnswer lookUpPublicIpv6(const QStringList &services, const std::atomic_bool &abort,
                              const HttpLimits &limits = {},
                              std::chrono::milliseconds totalBound = furtherServicesBound);

struct DualLookupAnswer
{
    LookupAnswer ipv4;
    LookupAnswer ipv6;
};

// The lookup as the IP check sees it.
class IpLookupService
{
public:
    virtual ~IpLookupService() = default;
    // The answer (empty on failure), or nothing when the program quit while waiting.
    virtual std::optional<LookupAnswer> lookup(const ProxySettings &proxy,
                                               const QStringList &furtherServices) = 0;
    // The same and, at the same time, the IPv6 services: a check waits only for the slower.
    virtual std::optional<DualLookupAnswer> lookupBoth(const ProxySettings &proxy,
                                                       const QStringList &furtherServices,
                                                       const QStringList &ipv6Services) = 0;
};

// The real lookup: runs lookUpPublicIp off the UI thread and waits without freezing the window.
class HttpIpLookup : public IpLookupService
{
public:
    explicit HttpIpLookup(QString host, HttpLimits limits = {},
                          std::chrono::milliseconds totalBound = furtherServicesBound);
    std::optional<LookupAnswer> lookup(const ProxySettings &proxy,
                                       const QStringList &furtherServices) override;
    std::optional<DualLookupAnswer> lookupBoth(const ProxySettings &proxy,
                                               const QStringList &furtherServices,
                                               const QStringList &ipv6Services) override;

private:
    QString m_host;
    HttpLimits m_limits;
    std::chrono::milliseconds m_totalBound;
};
