/*
 * Turns the session's reports into lines on standard error and into systemd notifications. The
 * constructor wires up log lines, errors, address changes and the detection of the first check's
 * end. deferredStartBegun sets m_firstCheckDue, and the next time checkRunningChanged reports
 * false, firstCheckMade runs through the event queue. firstCheckMade either closes a single-check
 * run or marks the service ready and sends READY with the status. Address changes then send a new
 * STATUS only when its text differs. close and reload do nothing once closed. close sends STOPPING
 * only if READY went out, then emits finished with the exit code.
 */
#include "service/headlessservice.h"

#include "core/apperror.h"
#include "service/servicemanager.h"
#include "service/standarderror.h"
#include "session/session.h"

#include <QCoreApplication>
#include <utility>

HeadlessService::HeadlessService(Session &session, Run run, QObject *parent)
    : QObject(parent), m_session(session), m_run(run)
{
    m_session.logBook().setLineObserver(
        [](const QString &line) { writeLine(LineLevel::Info, line); });
    connect(&m_session, &Session::errorOccurred, this, [this](const QString &message) {
        // Any error, a failed notification included, turns a single check that found an address
        // into exit status 2.
        m_errorReported = true;
        writeLine(LineLevel::Error,
                  QCoreApplication::translate("HeadlessService", "Fehler: ") + message);
    });
    connect(&m_session, &Session::addressChanged, this, &HeadlessService::takeAddress);
    connect(&m_session, &Session::deferredStartBegun, this, [this] { m_firstCheckDue = true; });
    connect(&m_session, &Session::checkRunningChanged, this, [this](bool running) {
        // Queued: an error of the check is reported after its end, and comes first.
        if (!running && std::exchange(m_firstCheckDue, false))
            QMetaObject::invokeMethod(this, &HeadlessService::firstCheckMade, Qt::QueuedConnection);
    });
}

void HeadlessService::start()
{
    m_session.start();
    // Said once; each run then fails with the same reason until the keyring answers.
    QString problem;
    if (m_session.settings().keyring && !m_session.keyringReachable(&problem))
        writeLine(LineLevel::Error,
                  QCoreApplication::translate("HeadlessService",
                                              "Die Benachrichtigungen brauchen die Passwörter aus "
                                              "dem Schlüsselbund des Desktops. %1")
                      .arg(problem));
}

void HeadlessService::takeAddress(const AddressState &address)
{
    m_address = address.current;
    // The IPv6 address counts only while address.ipv6 is set; otherwise it is cleared and drops
    // out of the status.
    m_ipv6Address = address.ipv6 ? address.currentIpv6 : QString();
    // Until then, the message of readiness carries it.
    if (!m_ready)
        return;
    const QString status = statusText();
    // Compared with the last status sent: an unchanged text sends nothing to systemd.
    if (std::exchange(m_status, status) != status)
        ServiceManager::notifyStatus(status);
}

QString HeadlessService::statusText() const
{
    QString text = m_address.isEmpty()
                       ? QCoreApplication::translate("HeadlessService", "keine IP-Adresse gefunden")
                       : QStringLiteral("IP: ") + m_address;
    if (!m_ipv6Address.isEmpty())
        text += QStringLiteral(", IPv6: ") + m_ipv6Address;
    return text;
}

int HeadlessService::exitCode() const
{
    if (m_run == Run::Service)
        return 0;
    // A service always ends with 0. A single check gives 1 without an address, 2 with one and an
    // error, and 0 otherwise. A close before the first check has no address, so it gives 1.
    return m_address.isEmpty() ? noAddressFound : m_errorReported ? foundWithError : addressFound;
}

void HeadlessService::firstCheckMade()
{
    // The queued call can arrive after a termination has already closed the service.
    if (m_closed)
        return;
    if (m_run == Run::SingleCheck) {
        close();
        return;
    }
    m_ready = true;
    m_status = statusText();
    writeLine(LineLevel::Notice,
              QCoreApplication::translate("HeadlessService",
                                          "Bereit: die erste Prüfung ist gemacht (%1).")
                  .arg(m_status));
    ServiceManager::notifyReady(m_status);
}

void HeadlessService::close()
{
    // exchange makes close run once, even when several signals arrive.
    if (std::exchange(m_closed, true))
        return;
    if (m_ready)
        ServiceManager::notifyStopping();
    m_session.close();
    emit finished(exitCode());
}

void HeadlessService::reload()
{
    if (m_closed)
        return;
    // Before the first check systemd still waits for readiness, which comes with that check.
    if (m_ready)
        ServiceManager::notifyReloading();
    // reloaded is true only when reloadSettings raised no error; on an error the message tells
    // that the old settings stay.
    const bool reloaded = runReportingErrors(
        [this] { m_session.reloadSettings(); },
        [](const QString &message) {
            writeLine(LineLevel::Error,
                      QCoreApplication::translate("HeadlessService", "Fehler: ") + message +
                          QCoreApplication::translate("HeadlessService",
                                                      " Die bisherigen "
                                                      "Einstellungen gelten weiter."));
        });
    if (reloaded)
        writeLine(LineLevel::Notice, reloadedText());
    // After RELOADING=1, systemd waits for READY=1, so it is sent even when the reload failed,
    // with the last status.
    if (m_ready)
        ServiceManager::notifyReady(m_status);
}

// What the check timer holds now, not what the file says: that the period was taken over.
QString HeadlessService::reloadedText() const
{
    const QTimer &timer = m_session.checkTimer();
    QString text = QCoreApplication::translate("HeadlessService",
                                               "Einstellungen neu gelesen: Prüfung alle %1 min")
                       .arg(timer.interval() / 60000);
    if (timer.isActive())
        text += QCoreApplication::translate("HeadlessService", ", die nächste in %1 s")
                    .arg((timer.remainingTime() + 500) / 1000);
    return text + u'.';
}
