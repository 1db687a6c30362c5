#pragma once

#include "core/clock.h"
#include "log/logbook.h"
#include "monitor/ipcheck.h"
#include "notify/notificationrun.h"
#include "notify/webcallchannel.h"
#include "notify/webcallhold.h"
#include "session/heldmemo.h"
#include "store/inifile.h"
#include "store/keyring.h"
#include "store/settings.h"
#include "store/userdatabase.h"

#include <QObject>
#include <QTimer>
#include <functional>

class ConnectionState;

// The address as the program knows it, from what the checks found and the runs notified; the
// window's labels show it.
struct AddressState
{
    QString current;      // lblIPAdresse: what the last check found, empty when it found none
    QString previous;     // lblvorherigeIP: the last address notified
    QString since;        // lblseit: when that address was notified
    QString source;       // the page that gave the current address, empty when none did
    QString failure;      // when none did: why the page asked last gave none
    bool ipv6 = false;    // the IPv6 address is watched as well: the window shows its line
    QString currentIpv6;  // what the last check found over IPv6, empty when none
    QString previousIpv6; // the IPv6 address last notified, or the first one found
};

// What a face without a window asks of the session; the window takes the defaults.
struct SessionOptions
{
    // No log page shows the log book: each line goes to the file as it is written, and none stays
    // in memory.
    bool writeLogThrough = false;
    // The settings file is the administrator's: a close writes back only the run state (the
    // addresses and the date of the last change), every other line stays as it was edited.
    bool saveRunStateOnly = false;
    // The first check compares with the address last notified, as every later one does, instead
    // of taking the start's branch: a single check from the command line notifies a change.
    bool firstCheckCompares = false;
};

// The application without its window: owns the settings file, the user database, the log book,
// the IP check, the notification run, the deferred start and the periodic check. It connects
// what the check and the run tell into the address state; the window shows what the session
// signals and hands in what the user does.
class Session : public QObject
{
    Q_OBJECT

public:
    // appPath is the program folder and dataPath the user's data folder, each with a trailing
    // separator. Without channels, the standard ones; the web call's hold is the session's.
    Session(QString appPath, QString dataPath, ConnectionState &connection, IpLookupService &lookup,
            ChannelFactory channels = {}, const Clock &clock = Clock::system(),
            SessionOptions options = {});
    ~Session() override;

    const QString &appPath() const { return m_appPath; }
    // What the history view found in the log book, kept for its next opening.
    QString historyCachePath() const
    {
        return m_dataPath + QStringLiteral("QuilmIP-Verlauf.cache");
    }
    const Clock &clock() const { return m_clock; }
    bool isConnected();
    AddressState address() const;
    LogBook &logBook() { return m_logBook; }
    IpCheck &ipCheck() { return m_ipCheck; }
    NotificationRun &notificationRun() { return m_notificationRun; }
    QTimer &checkTimer() { return m_timer2; }
    const UserDatabase &database() const { return m_database; }

    // The log page shows and edits the log book's text from now on.
    void attachLogView(LogMemo &view) { m_memo.attach(view); }
    void detachLogView() { m_memo.detach(); }

    // The settings as the settings page holds them now. A changed setting of the web call ends
    // its hold.
    const Settings &settings() const { return m_settings; }
    void setSettings(const Settings &settings);

    // Opens the database, loads the settings, and a second later the deferred start.
    void start();
    // A check, a notification and clearing the log book on the user's request; throw AppError.
    void checkNow() { m_ipCheck.execute(checkSettings()); }
    // The user's own request also ends what a DNS provider asked of the automatic calls.
    void notifyNow();
    // "Jetzt testen": the call once with the current address, past any hold, and a line in the
    // log book marked as a test. A call that cannot go out comes back failed with the reason.
    WebCallTestAnswer testWebCall(const WebCallSettings &call, qsizetype position);
    void clearLog() { m_logBook.clear(); }
    // The colour write of setcolors. Throws AppError.
    void savePrefColor(int value);
    // "Einstellungen speichern": the sender name anew from the database, and the check period.
    void applySettings();
    // The settings file read again and applied, as an edit of the settings page is: the check
    // period, the channels and the lookup; the address state and the colour stay. Throws AppError,
    // keeping the settings, when the file is there but cannot be read.
    void reloadSettings();
    // The program closes: stops the checks, saves the settings and the log book.
    void close();

    // "Passwörter im Schlüsselbund des Desktops speichern": moves the passwords into the keyring
    // or back into the settings file, waiting for the keyring without blocking the window. A
    // failure leaves every password where it was and is reported; keyringSettled tells the
    // outcome either way.
    void chooseKeyring(bool on);
    // Whether the keyring answers; a face without a window says so once when it does not.
    bool keyringReachable(QString *error) { return m_keyring.reachable(error); }

signals:
    void settingsLoaded(const StoredSettings &stored);
    // A choice of the passwords' place was carried out or refused: settings as they stand now.
    void keyringSettled(const Settings &settings);
    // Timer1: the deferred start begins.
    void deferredStartBegun();
    void senderNameRead(const QString &name);
    void hideRequested();
    // Timer2: a periodic check begins.
    void periodicCheckBegun();
    void addressChanged(const AddressState &address);
    // A connected check looked the addresses up; address names the page that gave the current
    // one, or why none did.
    void addressFound(const AddressState &address);
    void connectionChecked(bool connected);
    // The address changed and the user wants a desktop notice of it.
    void addressNotice(const QString &address, const QString &previous, AddressFamily family);
    void checkRunningChanged(bool running);
    void notificationRunningChanged(bool running);
    // An error of a step nobody clicked for, German; the window shows it.
    void errorOccurred(const QString &message);

private:
    void deferredStart();
    void periodicCheck();
    void reportErrors(const std::function<void()> &operation);
    void readSenderName();
    // The settings for a check, the proxy's password from the keyring where it lives there.
    // Throws AppError when the keyring does not give it.
    Settings checkSettings();
    // Passwords typed since they moved into the keyring follow them before the close's save.
    void storeTypedPasswords(Settings &toSave);
    void showAddressNotice(AddressFamily family, const QString &address, const QString &before);

    SessionOptions m_options;
    QString m_appPath;
    QString m_dataPath;
    QString m_filesPath; // the log book, IP.txt and the database: appPath or, unwritable, dataPath
    const Clock &m_clock;
    ConnectionState &m_connection;
    IniFile m_settingsIni;
    UserDatabase m_database;
    HeldMemo m_memo;
    LogBook m_logBook;
    // What a DNS provider asked of later web calls; lives across the runs and restarts.
    WebCallHold m_webCallHold;
    NotificationRun m_notificationRun;
    IpCheck m_ipCheck;
    QTimer m_timer1;
    QTimer m_timer2;
    Settings m_settings;
    Keyring m_keyring;
    // The web calls whose passwords were in the keyring's entries of their places at the last
    // read or write of the settings file.
    qsizetype m_webCallsPinned = 0;
    bool m_settingsLoaded = false;
    bool m_closed = false;
};
