#include "ui/desktopnotice.h"

#include "ui/traywatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QVariantMap>

void showDesktopNotice(const QString &title, const QString &text)
{
    if (!onDesktopPlatform())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    constexpr int shownMs = 10000;
    notify << QGuiApplication::applicationDisplayName() << 0u << QString() << title << text
           << QStringList() << QVariantMap() << shownMs;
    QDBusConnection::sessionBus().asyncCall(notify);
}
