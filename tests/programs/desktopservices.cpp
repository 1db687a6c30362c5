// The desktop's services for the tray tests, on the session bus a test starts: a minimal
// StatusNotifierWatcher with its host registered (as a panel of today runs one), and with
// --notices the notification service. It prints what it receives, a line each:
//   item <service><path>       an icon registered
//   notice <summary>|<body>    a notice to show
// Usage: desktopservices [--host] [--notices]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {
void report(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}
} // namespace

class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // An item names its bus service, or only its object path on the caller's connection.
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        const QString item = service.startsWith(QLatin1Char('/'))
                                 ? message.service() + service
                                 : service + QStringLiteral("/StatusNotifierItem");
        m_items << item;
        report(QStringLiteral("item ") + item);
        emit StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        report(QStringLiteral("notice ") + summary + QLatin1Char('|') + body);
        return ++m_last;
    }
    QStringList GetCapabilities() const { return {QStringLiteral("body")}; }

private:
    uint m_last = 0;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties;
    StatusNotifierWatcher watcher;
    Notifications notifications;
    if (arguments.contains(QStringLiteral("--notices")) &&
        !(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                             exported) &&
          bus.registerService(QStringLiteral("org.freedesktop.Notifications"))))
        return 1;
    if (arguments.contains(QStringLiteral("--host")) &&
        !(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, exported) &&
          bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))))
        return 1;
    report(QStringLiteral("ready"));
    return app.exec();
}

#include "desktopservices.moc"
