#include "session/session.h"

#include "core/apperror.h"
#include "core/discardederror.h"
#include "core/fileio.h"
#include "log/logphrases.h"
#include "monitor/checkinterval.h"
#include "monitor/connectionstate.h"
#include "notify/webcallchannel.h"

#include <QCoreApplication>
#include <QFile>

Session::Session(QString appPath, QString dataPath, ConnectionState &connection,
                 IpLookupService &lookup, ChannelFactory channels, const Clock &clock,
                 SessionOptions options)
    : m_options(options), m_appPath(std::move(appPath)), m_dataPath(std::move(dataPath)),
      m_filesPath(userFilesPath(m_appPath, m_dataPath)), m_clock(clock), m_connection(connection),
      m_settingsIni(settingsIniPath(m_dataPath)),
      m_database(m_filesPath + QStringLiteral("quilmip.mdb")),
      m_logBook(m_memo, m_filesPath + QStringLiteral("QuilmIP.txt"), AnsiCodec(),
                LogBook::defaultChunkBytes, clock),
      m_ipCheck(*this, connection, lookup),
      m_notificationRun(
          *this,
          channels
              ? std::move(channels)
              : [this](
                    const Settings &settings) { return standardChannels(settings, m_webCallHold); },
          m_filesPath, m_dataPath + QStringLiteral("QuilmIP-Benachrichtigung.ini"), clock)
{
    // A kill during a save leaves its temporary file behind; this is the only copy of the
    // program for this user, so none of them is being written now.
    for (const QString &written : {m_logBook.filePath(), m_notificationRun.addressFilePath(),
                                   m_notificationRun.ipv6FilePath(), m_settingsIni.path(),
                                   m_notificationRun.pendingFilePath()})
        removeStaleTempFiles(written);
    // Only the file; its table comes with the start.
    CreateAccessDatabase(m_database.filePath());
    m_logBook.setWriteThrough(m_options.writeLogThrough);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(1000);
    m_timer1.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &Session::deferredStart);
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    connect(&m_timer2, &QTimer::timeout, this, &Session::periodicCheck);
}

Session::~Session() = default;

bool Session::isConnected()
{
    return m_connection.isConnected();
}

void Session::reportErrors(const std::function<void()> &operation)
{
    runReportingErrors(operation, [this](const QString &message) { emit errorOccurred(message); });
}

void Session::setSettings(const Settings &settings)
{
    const qint32 prefColor = m_settings.prefColor;
    if (!sameWebCall(m_settings, settings))
        m_webCallHold.release();
    m_settings = settings;
    m_settings.prefColor = prefColor;
    if (m_address.ipv6 != settings.ipv6) {
        m_address.ipv6 = settings.ipv6;
        emit addressChanged(m_address);
    }
}

void Session::start()
{
    // A failing step is reported, but must not keep the deferred start from running.
    reportErrors([this] { m_database.bootstrap(); });
    // Closed while the error waited for the user: nothing more starts.
    if (m_closed)
        return;
    Settings loaded = loadSettings(m_settingsIni);
    const QString legacyIni = takeOverLegacyIni(m_filesPath, m_dataPath, loaded);
    // The older file goes only once the settings file holds what it gave.
    if (!legacyIni.isEmpty())
        reportErrors([this, &loaded, &legacyIni] {
            saveSettings(m_settingsIni, loaded);
            QFile::remove(legacyIni);
        });
    reportErrors([this] { m_notificationRun.restorePending(); });
    m_settings = loaded;
    m_settingsLoaded = true;
    m_address.previous = loaded.oldIP;
    m_address.since = loaded.letzteAenderung;
    m_address.ipv6 = loaded.ipv6;
    m_address.previousIpv6 = loaded.oldIPv6;
    emit addressChanged(m_address);
    emit settingsLoaded(loaded);
    if (!m_closed)
        m_timer1.start();
}

void Session::deferredStart()
{
    m_timer1.stop();
    emit deferredStartBegun();
    readSenderName();
    // An unreadable log file is reported, but must not stop the program's main job.
    reportErrors([this] { m_logBook.load(); });
    m_ipCheck.setStartRun(m_options.firstCheckCompares ? 0 : 1);
    appendLog(LogPhrase::programStart.toString());
    applyCheckInterval(m_timer2, m_settings.interval);
    m_timer2.start();
    if (m_settings.minimieren)
        emit hideRequested();
    reportErrors([this] { m_ipCheck.execute(); });
}

void Session::periodicCheck()
{
    emit periodicCheckBegun();
    try {
        m_ipCheck.execute();
    } catch (...) {
        // The periodic check shows nothing; the next tick checks again.
        reportDiscardedError("periodische Prüfung");
    }
    QCoreApplication::processEvents();
}

void Session::readSenderName()
{
    m_settings.emailName = m_database.senderName();
    emit senderNameRead(m_settings.emailName);
}

void Session::applySettings()
{
    readSenderName();
    applyCheckInterval(m_timer2, m_settings.interval);
}

void Session::reloadSettings()
{
    // A file that cannot be read would load as the defaults and switch every channel off.
    m_settingsIni.readForUpdate();
    setSettings(loadSettings(m_settingsIni));
    applySettings();
}

void Session::savePrefColor(int value)
{
    m_settings.prefColor = value;
    ::savePrefColor(m_settingsIni, value);
}

void Session::close()
{
    m_timer1.stop();
    m_timer2.stop();
    // Each step on its own, so that one failing step does not lose the others' data.
    std::optional<PendingNotice> unfinished;
    try {
        unfinished = m_notificationRun.unfinishedNotice();
        m_notificationRun.close();
    } catch (...) {
        reportDiscardedError("offene Benachrichtigung beim Beenden");
    }
    try {
        // Before the settings were read, saving would put the defaults over them.
        if (m_settingsLoaded) {
            Settings toSave = m_settings;
            // The addresses last notified, which the next start compares with: a change that
            // not every channel received counts as not notified.
            toSave.oldIP = unfinished ? unfinished->previous : m_address.previous;
            toSave.oldIPv6 = unfinished ? unfinished->previousIpv6 : m_address.previousIpv6;
            toSave.currentIP = m_address.current;
            toSave.currentIPv6 = m_address.currentIpv6;
            toSave.letzteAenderung = m_address.since;
            if (m_options.saveRunStateOnly)
                saveRunState(m_settingsIni, toSave);
            else
                saveSettings(m_settingsIni, toSave);
        }
    } catch (...) {
        reportDiscardedError("Einstellungen beim Beenden");
    }
    try {
        appendLog(LogPhrase::programEnd.toString());
        m_logBook.save();
    } catch (...) {
        reportDiscardedError("Logbuch beim Beenden");
    }
    // A check or run still waiting for its answer must not write after the last line.
    m_closed = true;
}

void Session::setCurrentAddress(const QString &address)
{
    setAddressField(&AddressState::current, address);
}

void Session::setPreviousAddress(const QString &address)
{
    setAddressField(&AddressState::previous, address);
}

void Session::setSince(const QString &stamp)
{
    setAddressField(&AddressState::since, stamp);
}

void Session::setAddressField(QString AddressState::*field, const QString &value)
{
    m_address.*field = value;
    emit addressChanged(m_address);
}

void Session::setAddressSource(const QString &service, const QString &failure)
{
    m_address.source = service;
    m_address.failure = failure;
    emit addressSourceChanged(service, failure);
}

void Session::setConnectionStatus(const QString &text)
{
    emit connectionStatusChanged(text);
}

ProxySettings Session::proxySettings() const
{
    return {m_settings.proxyServer, m_settings.proxyUser, m_settings.proxyPassword};
}

QStringList Session::furtherLookupServices() const
{
    return lookupServiceList(m_settings.lookupServices);
}

void Session::setTrayTip(const QString &tip)
{
    emit trayTipChanged(tip);
}

void Session::appendLog(const QString &text)
{
    if (!m_closed)
        m_logBook.append(text);
}

void Session::saveLog()
{
    if (!m_closed)
        m_logBook.save();
}

void Session::runNotification(std::function<void()> onCompleted)
{
    m_notificationRun.execute(std::move(onCompleted));
}

bool Session::notificationPending() const
{
    return m_notificationRun.retryDue();
}

void Session::setCheckRunning(bool running)
{
    emit checkRunningChanged(running);
}

void Session::setNotificationRunning(bool running)
{
    emit notificationRunningChanged(running);
}

void Session::showAddressNotice(AddressFamily family, const QString &address,
                                const QString &previous)
{
    if (m_settings.hinweis)
        emit addressNotice(address, previous, family);
}

QStringList Session::ipv6LookupServices() const
{
    return lookupServiceList(m_settings.lookupServicesV6);
}

void Session::setCurrentIpv6(const QString &address)
{
    setAddressField(&AddressState::currentIpv6, address);
}

void Session::setPreviousIpv6(const QString &address)
{
    setAddressField(&AddressState::previousIpv6, address);
}
