#include "support/skiporfail.h"
#include "support/windowdesktop.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// "org.kde.StatusNotifierItem-12-1/StatusNotifierItem": the item's service and object path.
std::pair<QString, QString> splitItem(const QString &item)
{
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    return {item.left(slash), item.mid(slash)};
}

bool hiddenInTray(const WindowFixture &p)
{
    return p.window->hasTray() && p.window->isHidden();
}

// On the taskbar: there, not hidden where no tray could bring it back.
bool minimisedOnTaskbar(const WindowFixture &p)
{
    return p.window->isVisible() && p.window->isMinimized();
}
} // namespace

// The icon on a desktop of today: a StatusNotifierItem host on a private session bus (run through
// with-desktop.sh --session-bus), which may start before or after the program, or go and come
// back.
class TestTrayHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconRegisters_data();
    void iconRegisters();
    void leftClickShowsAndHides();
    void menuIsExported();
    void hostGoneAndBack();
    void noticeThroughNotificationService_data();
    void noticeThroughNotificationService();

private:
    bool startHost(DesktopProgram &host, const QStringList &arguments = {QStringLiteral("--host")})
    {
        return host.start(QStringLiteral(QUILMIP_DESKTOP_SERVICES), arguments, true);
    }
    // The item the program registered with the host, once it did.
    QString registeredItem(DesktopProgram &host)
    {
        if (!QTest::qWaitFor([&host] { return !host.received(QStringLiteral("item ")).isEmpty(); },
                             10000))
            return {};
        return host.received(QStringLiteral("item ")).constFirst();
    }
};

void TestTrayHost::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        QUILMIP_SKIP_OR_FAIL("gdbus is missing (bash scripts/install-deps.sh test)");
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run through with-desktop.sh");
}

void TestTrayHost::iconRegisters_data()
{
    QTest::addColumn<int>("hostAfterMs");
    QTest::newRow("host before the program") << -1;
    QTest::newRow("host 4 s after the program") << 4000;
}

void TestTrayHost::iconRegisters()
{
    QFETCH(int, hostAfterMs);
    DesktopProgram host;
    WindowFixture p;
    if (hostAfterMs < 0)
        QVERIFY(startHost(host));
    p.start();
    QVERIFY(p.waitForDeferredStart());
    if (hostAfterMs >= 0) {
        QVERIFY(!p.window->hasTray());
        p.window->hideMainForm(); // "Programm minimieren" without a tray
        QTRY_VERIFY(minimisedOnTaskbar(p));
        QTest::qWait(hostAfterMs); // the panel starts after the program, as at a login
        QVERIFY(minimisedOnTaskbar(p));
        QVERIFY(startHost(host));
    }
    const QString item = registeredItem(host);
    QVERIFY2(!item.isEmpty(), qPrintable(host.lines().join(u'|')));
    QVERIFY(p.window->hasTray());
    const auto [service, path] = splitItem(item);
    // The tip names the address once the first check has found it.
    const auto tip = [&service, &path] {
        return callOnBus(service, path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                         {itemInterface, QStringLiteral("ToolTip")});
    };
    QTRY_VERIFY2(tip().contains(QStringLiteral("QuilmIP --- Ihre IP: 203.0.113.7")),
                 qPrintable(tip()));
    if (hostAfterMs >= 0)
        QTRY_VERIFY(hiddenInTray(p)); // minimised before: now in the tray
    else
        QVERIFY(p.window->isVisible());
    p.window->showMainForm();
    p.window->showMinimized(); // the minimise button
    QTRY_VERIFY(hiddenInTray(p));
}

// The host's left click arrives as "Activate": the window comes forward, and goes into the tray
// when the click comes while it is in front.
void TestTrayHost::leftClickShowsAndHides()
{
    DesktopProgram host;
    QVERIFY(startHost(host));
    WindowFixture p;
    p.start();
    const auto [service, path] = splitItem(registeredItem(host));
    QVERIFY(!service.isEmpty());
    QTRY_VERIFY(p.window->hasTray());
    p.window->hideMainForm();
    QVERIFY(hiddenInTray(p));
    const QString activate = itemInterface + QStringLiteral(".Activate");
    QVERIFY(
        !callOnBus(service, path, activate, {QStringLiteral("0"), QStringLiteral("0")}).isNull());
    QTRY_VERIFY(p.window->isVisible() && !p.window->isMinimized());
    QTRY_VERIFY(p.window->isActiveWindow());
    QVERIFY(
        !callOnBus(service, path, activate, {QStringLiteral("0"), QStringLiteral("0")}).isNull());
    QTRY_VERIFY(hiddenInTray(p));
}

// The host draws the menu itself, from the one the program exports.
void TestTrayHost::menuIsExported()
{
    DesktopProgram host;
    QVERIFY(startHost(host));
    WindowFixture p;
    p.start();
    const auto [service, path] = splitItem(registeredItem(host));
    QVERIFY(!service.isEmpty());
    const QString menuProperty =
        callOnBus(service, path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                  {itemInterface, QStringLiteral("Menu")});
    const QRegularExpressionMatch menuPath =
        QRegularExpression(QStringLiteral("'(/[^']*)'")).match(menuProperty);
    QVERIFY2(menuPath.hasMatch(), qPrintable(menuProperty));
    const QString layout =
        callOnBus(service, menuPath.captured(1), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                  {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("@as []")});
    const QRegularExpression label(QStringLiteral("'label': <'([^']*)'>"));
    QStringList labels;
    for (const QRegularExpressionMatch &match : label.globalMatch(layout))
        labels << match.captured(1);
    QVERIFY2(!labels.isEmpty(), qPrintable(layout));
    QCOMPARE(labels, (QStringList{QStringLiteral("einblenden"), QStringLiteral("ausblenden"),
                                  QStringLiteral("Beenden")}));
}

// A panel that restarts: without it the window is never left hidden, and the icon registers
// with the new one.
void TestTrayHost::hostGoneAndBack()
{
    DesktopProgram host;
    QVERIFY(startHost(host));
    WindowFixture p;
    p.start();
    QVERIFY(!registeredItem(host).isEmpty());
    QTRY_VERIFY(p.window->hasTray());
    p.window->hideMainForm();
    QVERIFY(hiddenInTray(p));

    host.stop();
    QTRY_VERIFY(!p.window->hasTray());
    QTRY_VERIFY(minimisedOnTaskbar(p));
    p.window->hideMainForm();
    QVERIFY(minimisedOnTaskbar(p));

    QVERIFY(startHost(host));
    QVERIFY2(!registeredItem(host).isEmpty(), qPrintable(host.lines().join(u'|')));
    QTRY_VERIFY(hiddenInTray(p));
}

void TestTrayHost::noticeThroughNotificationService_data()
{
    QTest::addColumn<QStringList>("services");
    QTest::newRow("with the icon")
        << QStringList{QStringLiteral("--host"), QStringLiteral("--notices")};
    QTest::newRow("no icon (GNOME without the extension)")
        << QStringList{QStringLiteral("--notices")};
}

// The desktop shows the notice of a new address, with or without the icon.
void TestTrayHost::noticeThroughNotificationService()
{
    QFETCH(QStringList, services);
    DesktopProgram desktop;
    QVERIFY(startHost(desktop, services));
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QTRY_COMPARE(p.window->hasTray(), services.contains(QStringLiteral("--host")));
    p.field<QCheckBox>("chkHinweis")->setChecked(true);
    p.lookup.result = QStringLiteral("198.51.100.4");
    p.field<QPushButton>("AdvMetroTile5")->click(); // "jetzt aktualisieren"
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), QStringLiteral("198.51.100.4"));
    QTRY_VERIFY(!desktop.received(QStringLiteral("notice ")).isEmpty());
    const QString notice = desktop.received(QStringLiteral("notice ")).constFirst();
    QVERIFY2(notice.contains(QStringLiteral("Neue IP-Adresse: 198.51.100.4")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("vorherige bekannte IP: 203.0.113.7")),
             qPrintable(notice));
}

QTEST_MAIN(TestTrayHost)
#include "tst_trayhost.moc"
