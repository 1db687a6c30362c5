#include "update/updatechecker.h"

#include "net/offthread.h"

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent)
{}

UpdateChecker::~UpdateChecker()
{
    if (m_abort)
        m_abort->store(true);
}

void UpdateChecker::check(const UpdateSource &source, const ProxySettings &proxy)
{
    if (m_abort)
        return;
    m_abort = startOffUiThread(
        this,
        [source, proxy](std::atomic_bool &abort) { return checkForUpdate(source, proxy, abort); },
        [this](const UpdateCheckResult &result) {
            m_abort.reset();
            emit finished(result);
        });
}
