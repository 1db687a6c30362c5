#include "monitor/ipcheck.h"

#include "core/apperror.h"
#include "log/logbook.h"
#include "log/logphrases.h"
#include "monitor/connectionstate.h"
#include "monitor/notifier.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <utility>

namespace {
class RunningFlag
{
public:
    RunningFlag(bool &flag, IpCheck &check) : m_flag(flag), m_check(check)
    {
        m_flag = true;
        emit m_check.runningChanged(true);
    }
    ~RunningFlag()
    {
        m_flag = false;
        emit m_check.runningChanged(false);
    }

private:
    bool &m_flag;
    IpCheck &m_check;
};
} // namespace

IpCheck::IpCheck(ConnectionState &connection, IpLookupService &lookup, Notifier &notifier,
                 LogBook &log)
    : m_connection(connection), m_lookup(lookup), m_notifier(notifier), m_log(log)
{}

void IpCheck::execute(const Settings &settings)
{
    if (m_running)
        return;
    RunningFlag running(m_running, *this);

    m_connection.requestConnection();
    QCoreApplication::processEvents();
    if (!m_connection.isConnected()) {
        emit connectionChecked(false);
        m_log.append(LogPhrase::noConnection.toString());
        QCoreApplication::processEvents();
        return;
    }
    runConnected(settings);
}

void IpCheck::runConnected(const Settings &settings)
{
    emit connectionChecked(true);
    const ProxySettings proxy{settings.proxyServer, settings.proxyUser, settings.proxyPassword};
    const QStringList services = lookupServiceList(settings.lookupServices);
    std::optional<DualLookupAnswer> answers;
    if (settings.ipv6) {
        answers =
            m_lookup.lookupBoth(proxy, services, lookupServiceList(settings.lookupServicesV6));
    } else if (auto answer = m_lookup.lookup(proxy, services)) {
        answers = DualLookupAnswer{*answer, {}};
    }
    if (!answers)
        throw SilentAbort(); // the program is quitting

    m_found = {answers->ipv4.address, answers->ipv4.service, answers->ipv4.failure,
               answers->ipv6.address};
    m_log.append(LogPhrase::ipv4Address.toString() + m_found.address);
    if (settings.ipv6) {
        m_log.append(LogPhrase::ipv6Address.toString() + m_found.ipv6);
        if (!m_found.ipv6.isEmpty() && m_notifier.notified().ipv6.isEmpty())
            m_notifier.countIpv6ChangesFrom(m_found.ipv6);
    }
    emit addressFound(m_found);
    noticeChange(AddressFamily::IPv4, m_found.address, m_knownAddress,
                 m_notifier.notified().address);
    if (settings.ipv6)
        noticeChange(AddressFamily::IPv6, m_found.ipv6, m_knownIpv6, m_notifier.notified().ipv6);

    if (m_startRun == 1)
        runStartBranch(settings);
    else
        runCompareBranch(settings);
}

void IpCheck::runStartBranch(const Settings &settings)
{
    m_log.append(LogPhrase::startBranch.toString());
    if (!settings.informOnStart) {
        m_startRun = 0;
        // What the program's last run left undelivered goes out all the same.
        if (m_notifier.retryDue(settings))
            m_notifier.notify(settings, m_found.address, m_found.ipv6, {});
        return;
    }
    // The branch completes with the run, also with one that has to wait for a run in progress.
    // A failing run leaves StartRun at 1, so the next connected check tries again.
    m_notifier.notify(settings, m_found.address, m_found.ipv6, [this] { completeStartBranch(); });
}

void IpCheck::completeStartBranch()
{
    if (m_startRun != 1)
        return; // a run requested earlier has completed it
    m_log.append(LogPhrase::startNoticeDone.toString());
    m_startRun = 0;
}

void IpCheck::runCompareBranch(const Settings &settings)
{
    const NotifiedAddresses &notified = m_notifier.notified();
    // A check that finds no IPv6 address changes nothing.
    const bool ipv6Changed =
        settings.ipv6 && !m_found.ipv6.isEmpty() && m_found.ipv6 != notified.ipv6;
    // A notice needs an IPv4 address: an IPv6 change waits for one, and is logged once.
    if (ipv6Changed && m_found.address.isEmpty()) {
        if (std::exchange(m_waitingIpv6, m_found.ipv6) != m_found.ipv6)
            m_log.append(LogPhrase::ipv6ChangeWaits.toString());
        return;
    }
    // A failed notification is tried again until one completes, even for an unchanged address.
    if (m_found.address != notified.address || ipv6Changed || m_notifier.retryDue(settings))
        m_notifier.notify(settings, m_found.address, m_found.ipv6, {});
}

// Once per change, compared with the last address found, or the notified one before the first;
// a failed lookup is no new address, and a first start with nothing stored has nothing to
// compare.
void IpCheck::noticeChange(AddressFamily family, const QString &address, QString &known,
                           const QString &notified)
{
    if (address.isEmpty())
        return;
    const QString before = known.isEmpty() ? notified : known;
    known = address;
    if (!before.isEmpty() && address != before)
        emit addressNoticed(family, address, before);
}
