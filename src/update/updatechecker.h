#pragma once

#include "net/httpget.h"
#include "update/updatecheck.h"

#include <QObject>
#include <atomic>
#include <memory>

// The update check as a service: one check at a time, off the UI thread, and one answer for
// everybody who asked while it ran. A check still running when the checker goes is aborted.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Asks the update server on a worker thread and returns at once; finished() follows. While
    // a check runs, a further call starts none: the running check's finished() answers it too.
    void check(const UpdateSource &source, const ProxySettings &proxy);
    bool isChecking() const { return m_abort != nullptr; }

signals:
    void finished(const UpdateCheckResult &result);

private:
    std::shared_ptr<std::atomic_bool> m_abort; // the running check's; null while none runs
};
