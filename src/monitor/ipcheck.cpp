#include "monitor/ipcheck.h"

#include "core/apperror.h"
#include "monitor/connectionstate.h"

#include <QCoreApplication>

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
        m_view.appendLog(QStringLiteral(" keine Internetverbindung gefunden"));
        QCoreApplication::processEvents();
        return;
    }
    runConnected();
}

void IpCheck::runConnected()
{
    m_view.setConnectionStatus(QStringLiteral("Internetverbindung vorhanden"));
    const std::optional<LookupAnswer> answer =
        m_lookup.lookup(m_view.proxySettings(), m_view.furtherLookupServices());
    if (!answer)
        throw SilentAbort(); // the program is quitting

    m_view.setCurrentAddress(answer->address);
    m_view.setAddressSource(answer->service, answer->failure);
    m_view.appendLog(QStringLiteral(" IP: ") + m_view.currentAddress());
    m_view.setTrayTip(QStringLiteral("QuilmIP --- Ihre IP: ") + m_view.currentAddress());
    noticeChange(m_view.currentAddress());

    if (m_startRun == 1)
        runStartBranch();
    else
        runCompareBranch();
}

void IpCheck::runStartBranch()
{
    m_view.appendLog(QStringLiteral(" Startausführung"));
    if (!m_view.informOnStart()) {
        m_startRun = 0;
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
    m_view.appendLog(QStringLiteral(" Info bei Programmstart erledigt"));
    m_startRun = 0;
}

void IpCheck::runCompareBranch()
{
    // A failed notification is tried again until one completes, even for an unchanged address.
    if (m_view.currentAddress() != m_view.previousAddress() || m_view.notificationPending())
        m_view.runNotification({});
}

// Once per change, compared with the last address found, or the stored one before the first; a
// failed lookup is no new address, and a first start with nothing stored has nothing to compare.
void IpCheck::noticeChange(const QString &address)
{
    if (address.isEmpty())
        return;
    const QString before = m_knownAddress.isEmpty() ? m_view.previousAddress() : m_knownAddress;
    m_knownAddress = address;
    if (!before.isEmpty() && address != before)
        m_view.showAddressNotice(address, before);
}
