#pragma once

#include <QObject>
#include <QString>

class Session;
struct AddressState;

// The face of the program without a window. It writes what the session reports (every log line,
// every error) to standard error, tells systemd once the first check is made, reads the settings
// file again on a hangup and closes on a termination as the window's close does, with its save.
class HeadlessService : public QObject
{
    Q_OBJECT

public:
    enum class Run
    {
        // Checks until it is told to end.
        Service,
        // Ends after the first check (and its notification run), with the status that says
        // whether it found an address.
        SingleCheck
    };

    // The exit statuses of a single check.
    static constexpr int addressFound = 0;
    static constexpr int noAddressFound = 1;
    static constexpr int foundWithError = 2;

    HeadlessService(Session &session, Run run, QObject *parent = nullptr);

    // The session's start; its first check follows a second later.
    void start();
    // SIGTERM, SIGINT: the close with its save, then finished (a single check cut short found
    // nothing).
    void close();
    // SIGHUP: the settings file read again and applied.
    void reload();

signals:
    // The program ends with this status.
    void finished(int exitCode);

private:
    void takeAddress(const AddressState &address);
    void firstCheckMade();
    int exitCode() const;
    QString statusText() const;
    QString reloadedText() const;

    Session &m_session;
    Run m_run;
    QString m_address;
    QString m_ipv6Address;
    QString m_status;
    bool m_firstCheckDue = false;
    bool m_ready = false;
    bool m_errorReported = false;
    bool m_closed = false;
};
