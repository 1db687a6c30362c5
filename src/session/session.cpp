#include "session/session.h"

#include "core/apperror.h"
#include "core/discardederror.h"
#include "core/fileio.h"
#include "core/oneline.h"
#include "log/logphrases.h"
#include "monitor/checkinterval.h"
#include "monitor/connectionstate.h"
#include "notify/webcallchannel.h"

#include <QCoreApplication>
#include <QFile>
#include <optional>

Session::Session(QString appPath, QString dataPath, ConnectionState &connection,
                 IpLookupService &lookup, ChannelFactory channels, const Clock &clock,
                 SessionOptions options)
    : m_options(options), m_appPath(std::move(appPath)), m_dataPath(std::move(dataPath)),
      m_filesPath(userFilesPath(m_appPath, m_dataPath)), m_clock(clock), m_connection(connection),
      m_settingsIni(settingsIniPath(m_dataPath)),
      m_database(m_filesPath + QStringLiteral("quilmip.mdb")),
      m_logBook(m_memo, m_filesPath + QStringLiteral("QuilmIP.txt"), AnsiCodec(),
                LogBook::defaultChunkBytes, clock),
      m_webCallHold(m_dataPath),
      m_notificationRun(
          m_logBook,
          channels
              ? std::move(channels)
              : [this](
                    const Settings &settings) { return standardChannels(settings, m_webCallHold); },
          m_filesPath, m_dataPath + QStringLiteral("QuilmIP-Benachrichtigung.ini"), clock),
      m_ipCheck(connection, lookup, m_notificationRun, m_logBook)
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

    const auto addressChanges = [this] {
        emit addressChanged(address());
    };
    m_notificationRun.setSecretSource([this](Settings &settings, QString *error) {
        return readPasswordsInUse(settings, PasswordUser::Run, m_keyring, error);
    });
    connect(&m_ipCheck, &IpCheck::addressFound, this, [this, addressChanges] {
        addressChanges();
        emit addressFound(address());
    });
    connect(&m_notificationRun, &NotificationRun::notifiedChanged, this, addressChanges);
    connect(&m_ipCheck, &IpCheck::connectionChecked, this, &Session::connectionChecked);
    connect(&m_ipCheck, &IpCheck::addressNoticed, this, &Session::showAddressNotice);
    connect(&m_ipCheck, &IpCheck::runningChanged, this, &Session::checkRunningChanged);
    connect(&m_notificationRun, &NotificationRun::runningChanged, this,
            &Session::notificationRunningChanged);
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

AddressState Session::address() const
{
    const FoundAddresses &found = m_ipCheck.found();
    const NotifiedAddresses &notified = m_notificationRun.notified();
    return {found.address, notified.address, notified.since, found.source,
            found.failure, m_settings.ipv6,  found.ipv6,     notified.ipv6};
}

void Session::setSettings(const Settings &settings)
{
    const bool keyring = m_settings.keyring;
    m_webCallHold.keepOnly(webCallKeys(settings));
    const bool ipv6Changed = m_settings.ipv6 != settings.ipv6;
    m_settings = settings;
    // Only a confirmed move changes where the passwords live.
    m_settings.keyring = keyring;
    if (ipv6Changed)
        emit addressChanged(address());
}

void Session::notifyNow()
{
    m_webCallHold.release();
    m_notificationRun.execute(m_settings, m_ipCheck.found().address, m_ipCheck.found().ipv6, {},
                              NotificationTrigger::User);
}

WebCallTestAnswer Session::testWebCall(const WebCallSettings &call, qsizetype position)
{
    const FoundAddresses &found = m_ipCheck.found();
    const NotifiedAddresses &notified = m_notificationRun.notified();
    Notice notice;
    notice.address = found.address;
    notice.previousAddress = notified.address;
    notice.time = m_clock.now();
    notice.requestedByUser = true;
    if (m_settings.ipv6) {
        notice.ipv6Address = found.ipv6;
        notice.previousIpv6Address = notified.ipv6;
    }
    // Sent as a run sends it: an empty password is the keyring's, the proxy's as every check's.
    WebCallSettings sent = call;
    ProxySettings proxy{m_settings.proxyServer, m_settings.proxyUser, m_settings.proxyPassword};
    QString keyringProblem;
    try {
        proxy.password = checkSettings().proxyPassword;
        if (m_settings.keyring && sent.password.isEmpty() && !sent.keyringEntry.isEmpty() &&
            !m_keyring.read(sent.keyringEntry, sent.password, &keyringProblem))
            throw AppError(keyringProblem);
    } catch (const AppError &error) {
        keyringProblem = error.message();
    }
    WebCallChannel channel(sent, position, proxy, m_webCallHold);
    const QString named = channel.label().isEmpty() ? QString() : u' ' + channel.label();
    WebCallTestAnswer answer;
    try {
        if (!keyringProblem.isEmpty())
            throw AppError(keyringProblem);
        answer = channel.test(notice);
    } catch (const AppError &error) {
        answer.verdict = {WebCallVerdict::Kind::Failed, error.message()};
    }
    if (answer.verdict.kind == WebCallVerdict::Kind::Done)
        m_logBook.append(LogPhrase::webCallTest.toString() + named +
                         LogPhrase::testDone.toString() + QString::number(answer.status));
    else
        m_logBook.append(LogPhrase::webCallTest.toString() + named +
                         LogPhrase::testFailed.toString() + asOneLine(answer.verdict.reason));
    return answer;
}

void Session::showAddressNotice(AddressFamily family, const QString &address, const QString &before)
{
    if (m_settings.hinweis)
        emit addressNotice(address, before, family);
}

void Session::start()
{
    // A failing step is reported, but must not keep the deferred start from running.
    reportErrors([this] { m_database.bootstrap(); });
    // Closed while the error waited for the user: nothing more starts.
    if (m_closed)
        return;
    StoredSettings loaded = loadSettings(m_settingsIni);
    const QString legacyIni = takeOverLegacyIni(m_filesPath, m_dataPath, loaded);
    // The older file goes only once the settings file holds what it gave.
    if (!legacyIni.isEmpty())
        reportErrors([this, &loaded, &legacyIni] {
            saveSettings(m_settingsIni, loaded);
            QFile::remove(legacyIni);
        });
    reportErrors([this] { m_notificationRun.restorePending(); });
    pinWebCallEntries(loaded.settings);
    m_webCallsPinned = webCalls(loaded.settings).size();
    m_settings = loaded.settings;
    m_settingsLoaded = true;
    const RunState &runState = loaded.runState;
    m_notificationRun.setNotified({runState.oldIP, runState.oldIPv6, runState.letzteAenderung});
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
    m_logBook.append(LogPhrase::programStart.toString());
    applyCheckInterval(m_timer2, m_settings.interval);
    m_timer2.start();
    if (m_settings.minimieren)
        emit hideRequested();
    reportErrors([this] { m_ipCheck.execute(checkSettings()); });
}

void Session::periodicCheck()
{
    emit periodicCheckBegun();
    std::optional<Settings> settings;
    // The keyring that keeps the proxy's password is shown out of reach; the next tick asks it
    // again.
    reportErrors([this, &settings] { settings = checkSettings(); });
    try {
        if (settings)
            m_ipCheck.execute(*settings);
    } catch (...) {
        // The periodic check shows nothing; the next tick checks again.
        reportDiscardedError("periodische Prüfung");
    }
    QCoreApplication::processEvents();
}

Settings Session::checkSettings()
{
    Settings settings = m_settings;
    QString problem;
    if (!readPasswordsInUse(settings, PasswordUser::Check, m_keyring, &problem))
        throw AppError(problem);
    return settings;
}

void Session::chooseKeyring(bool on)
{
    if (m_settingsLoaded && on != m_settings.keyring) {
        // The page may change the settings while the keyring is asked: only the passwords and
        // their place come back from the move.
        Settings moving = m_settings;
        const bool reordered = webCallsMovedSincePin(m_settings, m_webCallsPinned);
        QString problem;
        const bool moved =
            on ? movePasswordsIntoKeyring(m_settingsIni, moving, m_keyring, &problem)
               : movePasswordsOutOfKeyring(m_settingsIni, moving, m_keyring, &problem);
        if (moved) {
            m_settings.keyring = moving.keyring;
            for (const KeyringPassword &password : keyringPasswords(moving)) {
                if (QString *field = password.field(m_settings))
                    *field = password.of(moving);
                if (QString *entry =
                        password.entryField ? password.entryField(m_settings) : nullptr)
                    *entry = password.entryIn(moving);
            }
            m_webCallsPinned = webCalls(moving).size();
        }
        if (!problem.isEmpty())
            emit errorOccurred(problem);
        // The passwords went into the file's sections by the list's order: the sections follow
        // it at once, so that no password stands beside another call's address.
        if (moved && !on && reordered)
            reportErrors([this] {
                StoredSettings onFile = loadSettings(m_settingsIni);
                onFile.settings = m_settings;
                saveSettings(m_settingsIni, onFile);
            });
    }
    emit keyringSettled(m_settings);
}

void Session::storeTypedPasswords(Settings &toSave)
{
    const std::vector<KeyringPassword> passwords = keyringPasswords(toSave);
    const bool typed =
        std::any_of(passwords.begin(), passwords.end(), [&toSave](const KeyringPassword &password) {
            return !password.of(toSave).isEmpty();
        });
    QString problem;
    // Refused: the save keeps them in the file, scrambled, rather than losing them.
    if (toSave.keyring && typed &&
        !movePasswordsIntoKeyring(m_settingsIni, toSave, m_keyring, &problem))
        emit errorOccurred(problem);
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
    Settings reloaded = loadSettings(m_settingsIni).settings;
    pinWebCallEntries(reloaded);
    m_webCallsPinned = webCalls(reloaded).size();
    setSettings(reloaded);
    applySettings();
}

void Session::savePrefColor(int value)
{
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
            RunState runState;
            // The addresses last notified, which the next start compares with: a change that
            // not every channel received counts as not notified.
            const NotifiedAddresses &notified = m_notificationRun.notified();
            runState.oldIP = unfinished ? unfinished->previous : notified.address;
            runState.oldIPv6 = unfinished ? unfinished->previousIpv6 : notified.ipv6;
            runState.currentIP = m_ipCheck.found().address;
            runState.currentIPv6 = m_ipCheck.found().ipv6;
            runState.letzteAenderung = notified.since;
            if (m_options.saveRunStateOnly)
                saveRunState(m_settingsIni, runState);
            else {
                Settings toSave = m_settings;
                // Moved or removed web calls take their passwords along first.
                QString problem;
                if (!rekeyWebCallEntries(toSave, m_webCallsPinned, m_keyring, &problem))
                    emit errorOccurred(problem);
                storeTypedPasswords(toSave);
                saveSettings(m_settingsIni, {toSave, runState});
            }
        }
    } catch (...) {
        reportDiscardedError("Einstellungen beim Beenden");
    }
    try {
        m_logBook.append(LogPhrase::programEnd.toString());
        m_logBook.save();
    } catch (...) {
        reportDiscardedError("Logbuch beim Beenden");
    }
    m_logBook.close();
    m_closed = true;
}
