/*
 * Each notification is one sd_notify call, and a message with several fields separates them by
 * newlines. The status goes through asOneLine, since a newline in it would start another field.
 */
#include "service/servicemanager.h"

#include "core/oneline.h"

#include <systemd/sd-daemon.h>

namespace {
void notify(const QByteArray &state)
{
    ::sd_notify(0, state.constData());
}

QByteArray statusField(const QString &status)
{
    return "STATUS=" + asOneLine(status).toUtf8();
}
} // namespace

void ServiceManager::notifyReady(const QString &status)
{
    notify("READY=1\n" + statusField(status));
}

void ServiceManager::notifyReloading()
{
    notify("RELOADING=1");
}

void ServiceManager::notifyStopping()
{
    notify("STOPPING=1");
}

void ServiceManager::notifyStatus(const QString &status)
{
    notify(statusField(status));
}
