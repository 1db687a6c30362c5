#pragma once

#include <QString>

// What systemd learns of the service it started with Type=notify (sd_notify); started any other
// way, without NOTIFY_SOCKET, nothing is sent. status is the line systemctl status shows.
namespace ServiceManager {
void notifyReady(const QString &status);
void notifyReloading();
void notifyStopping();
void notifyStatus(const QString &status);
} // namespace ServiceManager
