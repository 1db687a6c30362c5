#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into Qt signals on the main thread (self-pipe), so that an
// ordinary close with its save can follow. The window closes on all three; the service reads its
// settings again on SIGHUP.
class SignalBridge : public QObject
{
    Q_OBJECT

public:
    explicit SignalBridge(QObject *parent = nullptr);
    ~SignalBridge() override;

signals:
    // SIGTERM or SIGINT.
    void terminationRequested();
    // SIGHUP.
    void hangUpReceived();

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
