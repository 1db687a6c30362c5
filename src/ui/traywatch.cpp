#include "ui/traywatch.h"

#include "ui/xembedtray.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

bool onDesktopPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

TrayWatch::TrayWatch(QObject *parent) : QObject(parent), m_xembed(new XEmbedTray(this))
{
    connect(m_xembed, &XEmbedTray::presenceChanged, this, &TrayWatch::update);
    if (onDesktopPlatform())
        watchHost();
    update();
}

void TrayWatch::watchHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *watcher = new QDBusServiceWatcher(watcherService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::queryHost);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setHost(false); });
    // The watcher runs before its host at times (a panel that restarts).
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(watcherService, watcherPath, watcherService, QLatin1String(signal), this,
                    SLOT(queryHost()));
    queryHost();
}

void TrayWatch::queryHost()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asked without waiting: a hanging watcher must not freeze the window.
    auto *call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        setHost(!reply.isError() && reply.value().variant().toBool());
        call->deleteLater();
    });
}

void TrayWatch::setHost(bool registered)
{
    m_host = registered;
    update();
}

void TrayWatch::update()
{
    bool available = false;
    if (m_kind)
        available = *m_kind == Kind::StatusNotifier ? m_host : m_xembed->isPresent();
    else
        available = m_host || m_xembed->isPresent();
    if (available == m_available)
        return;
    if (!m_kind)
        m_kind = m_host ? Kind::StatusNotifier : Kind::XEmbed;
    m_available = available;
    emit availabilityChanged();
}
