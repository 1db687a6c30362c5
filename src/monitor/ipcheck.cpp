#include "monitor/ipcheck.h"

#include "core/apperror.h"
#include "log/logphrases.h"
#include "monitor/connectionstate.h"

#include <QCoreApplication>
#include <utility>

namespace {
class RunningFlag
{
public:
    RunningFlag(bool &flag, IpCheckView &view) : m_flag(flag), m_view(view)
    {
        m_flag = true;
        m_view.setCheckRunning(true);
    }
    ~RunningFlag()
    {
        m_flag = false;
        m_view.setCheckRunning(false);
    }

private:
    bool &m_flag;
    IpCheckView &m_view;
};
} // namespace

IpCheck::IpCheck(IpCheckView &view, ConnectionState &connection, IpLookupService &lookup)
    : m_view(view), m_connection(connection), m_lookup(lookup)
{}

void IpCheck::execute()
{
    if (m_running)
        return;
    RunningFlag running(m_running, m_view);

    m_connection.requestConnection();
    QCoreApplication::processEvents();
    if (!m_connection.isConnected()) {
        m_view.setConnectionStatus(QStringLiteral("keine Internetverbindung"));
        m_view.appendLog(LogPhrase::noConnection.toString());
        QCoreApplication::processEvents();
        return;
    }
    runConnected();
}

void IpCheck::runConnected()
{
    m_view.setConnectionStatus(QStringLiteral("Internetverbindung vorhanden"));
    const bool ipv6 = m_view.watchesIpv6();
    std::optional<DualLookupAnswer> answers;
    if (ipv6) {
        answers = m_lookup.lookupBoth(m_view.proxySettings(), m_view.furtherLookupServices(),
                                      m_view.ipv6LookupServices());
    } else if (auto answer =
                   m_lookup.lookup(m_view.proxySettings(), m_view.furtherLookupServices())) {
        answers = DualLookupAnswer{*answer, {}};
    }
    if (!answers)
        throw SilentAbort(); // the program is quitting

    m_view.setCurrentAddress(answers->ipv4.address);
    m_view.setAddressSource(answers->ipv4.service, answers->ipv4.failure);
    m_view.appendLog(LogPhrase::ipv4Address.toString() + m_view.currentAddress());
    QString tip = QStringLiteral("QuilmIP --- Ihre IP: ") + m_view.currentAddress();
    if (ipv6) {
        takeIpv6(answers->ipv6.address);
        m_view.appendLog(LogPhrase::ipv6Address.toString() + m_view.currentIpv6());
        tip += QStringLiteral("\nIPv6: ") + m_view.currentIpv6();
    }
    m_view.setTrayTip(tip);
    noticeChange(AddressFamily::IPv4, m_view.currentAddress(), m_knownAddress,
                 m_view.previousAddress());
    if (ipv6)
        noticeChange(AddressFamily::IPv6, m_view.currentIpv6(), m_knownIpv6, m_view.previousIpv6());

    if (m_startRun == 1)
        runStartBranch();
    else
        runCompareBranch();
}

// The first IPv6 address found after none is where changes are counted from, not a change.
void IpCheck::takeIpv6(const QString &address)
{
    m_view.setCurrentIpv6(address);
    if (!address.isEmpty() && m_view.previousIpv6().isEmpty())
        m_view.setPreviousIpv6(address);
}

void IpCheck::runStartBranch()
{
    m_view.appendLog(LogPhrase::startBranch.toString());
    if (!m_view.informOnStart()) {
        m_startRun = 0;
        // What the program's last run left undelivered goes out all the same.
        if (m_view.notificationPending())
            m_view.runNotification({});
        return;
    }
    // The branch completes with the run, also with one that has to wait for a run in progress.
    // A failing run leaves StartRun at 1, so the next connected check tries again.
    m_view.runNotification([this] { completeStartBranch(); });
}

void IpCheck::completeStartBranch()
{
    if (m_startRun != 1)
        return; // a run requested earlier has completed it
    m_view.appendLog(LogPhrase::startNoticeDone.toString());
    m_startRun = 0;
}

void IpCheck::runCompareBranch()
{
    // A check that finds no IPv6 address changes nothing.
    const bool ipv6Changed = m_view.watchesIpv6() && !m_view.currentIpv6().isEmpty() &&
                             m_view.currentIpv6() != m_view.previousIpv6();
    // A notice needs an IPv4 address: an IPv6 change waits for one, and is logged once.
    if (ipv6Changed && m_view.currentAddress().isEmpty()) {
        if (std::exchange(m_waitingIpv6, m_view.currentIpv6()) != m_view.currentIpv6())
            m_view.appendLog(LogPhrase::ipv6ChangeWaits.toString());
        return;
    }
    // A failed notification is tried again until one completes, even for an unchanged address.
    if (m_view.currentAddress() != m_view.previousAddress() || ipv6Changed ||
        m_view.notificationPending())
        m_view.runNotification({});
}

// Once per change, compared with the last address found, or the stored one before the first; a
// failed lookup is no new address, and a first start with nothing stored has nothing to compare.
void IpCheck::noticeChange(AddressFamily family, const QString &address, QString &known,
                           const QString &stored)
{
    if (address.isEmpty())
        return;
    const QString before = known.isEmpty() ? stored : known;
    known = address;
    if (!before.isEmpty() && address != before)
        m_view.showAddressNotice(family, address, before);
}
