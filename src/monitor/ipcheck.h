#pragma once

#include "monitor/iplookup.h"

#include <QObject>
#include <QString>

class ConnectionState;
class LogBook;
class Notifier;
struct Settings;

enum class AddressFamily
{
    IPv4,
    IPv6
};

// What the last connected check found.
struct FoundAddresses
{
    QString address; // lblIPAdresse, empty when none was found
    QString source;  // the page that gave it, empty when none did
    QString failure; // when none did: why the page asked last gave none
    QString ipv6;    // over IPv6, empty when not watched or none found
    bool operator==(const FoundAddresses &) const = default;
};

// The IP check ("jetzt aktualisieren" and every tick): is the computer online, what is its public
// address, and does it differ from the one notified last. It writes its lines into the log book,
// asks the notifier when a notice is due, and tells what it found.
class IpCheck : public QObject
{
    Q_OBJECT

public:
    IpCheck(ConnectionState &connection, IpLookupService &lookup, Notifier &notifier, LogBook &log);

    // Runs one check with the settings of now. A check requested while one is running is skipped.
    // Throws what the notification run throws, and SilentAbort when the program quits during the
    // lookup.
    void execute(const Settings &settings);
    bool isRunning() const { return m_running; }
    const FoundAddresses &found() const { return m_found; }

    // StartRun: 1 from the deferred start until the first connected check completed its start
    // branch.
    int startRun() const { return m_startRun; }
    void setStartRun(int value) { m_startRun = value; }

signals:
    void runningChanged(bool running);
    void connectionChecked(bool connected);
    void addressFound(const FoundAddresses &found);
    // A new address of a family, once per change; before is the one known until now.
    void addressNoticed(AddressFamily family, const QString &address, const QString &before);

private:
    void runConnected(const Settings &settings);
    void runStartBranch(const Settings &settings);
    void completeStartBranch();
    void runCompareBranch(const Settings &settings);
    void noticeChange(AddressFamily family, const QString &address, QString &known,
                      const QString &notified);

    ConnectionState &m_connection;
    IpLookupService &m_lookup;
    Notifier &m_notifier;
    LogBook &m_log;
    FoundAddresses m_found;
    int m_startRun = 0;
    bool m_running = false;
    QString m_knownAddress; // the last address a check found
    QString m_knownIpv6;    // the same for IPv6
    QString m_waitingIpv6;  // an IPv6 change logged as waiting for an IPv4 address
};
