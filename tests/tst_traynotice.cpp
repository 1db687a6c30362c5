#include "support/windowdesktop.h"
#include "support/windowfixture.h"
#include "ui/xembedtray.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// Qt draws the notice itself next to an XEmbed tray icon, as a window of its own.
QWidget *shownNotice()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->inherits("QBalloonTip") && window->isVisible())
            return window;
    return nullptr;
}

QStringList texts(const QWidget *notice)
{
    QStringList all;
    for (const QLabel *label : notice->findChildren<QLabel *>())
        all << label->text();
    return all;
}

// Qt's window for the icon, embedded in the tray.
bool iconEmbedded()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->inherits("QSystemTrayIconSys") && window->isVisible())
            return true;
    return false;
}

bool minimisedOnTaskbar(const WindowFixture &p)
{
    return p.window->isVisible() && p.window->isMinimized();
}
} // namespace

// The icon and the desktop notice on an XEmbed tray (run through with-desktop.sh).
class TestTrayNotice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void iconFollowsTrayer_data();
    void iconFollowsTrayer();
    void noticeOnNewAddress_data();
    void noticeOnNewAddress();
    void ipv6NoticeNamesTheFamily();

private:
    bool startTrayer()
    {
        if (!m_trayer.start(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("bottom"),
                             QStringLiteral("--align"), QStringLiteral("right"),
                             QStringLiteral("--widthtype"), QStringLiteral("request")}))
            return false;
        XEmbedTray tray;
        return QTest::qWaitFor([&tray] { return tray.isPresent(); }, 20000);
    }

    DesktopProgram m_trayer;
};

// Each test begins with the tray running.
void TestTrayNotice::init()
{
    if (!m_trayer.isRunning())
        QVERIFY(startTrayer());
}

void TestTrayNotice::iconFollowsTrayer_data()
{
    QTest::addColumn<bool>("trayerFirst");
    QTest::newRow("trayer starts before the program") << true;
    QTest::newRow("trayer starts after the program") << false;
}

// The panel may come after the program (at a login) and go again: the window is never left
// hidden without an icon to bring it back.
void TestTrayNotice::iconFollowsTrayer()
{
    QFETCH(bool, trayerFirst);
    if (!trayerFirst)
        m_trayer.stop();
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    if (!trayerFirst) {
        QVERIFY(!p.window->hasTray());
        p.window->hideMainForm(); // "Programm minimieren" without a tray
        QTRY_VERIFY(minimisedOnTaskbar(p));
        QVERIFY(startTrayer());
        QTRY_VERIFY(p.window->hasTray());
        QTRY_VERIFY(p.window->isHidden()); // minimised before: now in the tray
        p.window->showMainForm();
    }
    QVERIFY(p.window->hasTray());
    QTRY_VERIFY(iconEmbedded());
    p.window->showMinimized(); // the minimise button
    QTRY_VERIFY(p.window->isHidden());

    m_trayer.stop();
    QTRY_VERIFY(!p.window->hasTray());
    QTRY_VERIFY(minimisedOnTaskbar(p));
    QVERIFY(!iconEmbedded());
}

void TestTrayNotice::noticeOnNewAddress_data()
{
    QTest::addColumn<bool>("wanted");
    QTest::newRow("Hinweis off") << false;
    QTest::newRow("Hinweis on") << true;
}

void TestTrayNotice::noticeOnNewAddress()
{
    QFETCH(bool, wanted);
    WindowFixture p;
    p.start();
    QVERIFY(p.window->hasTray());
    QVERIFY(p.waitForDeferredStart()); // the first address; nothing known before it
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), QStringLiteral("203.0.113.7"));
    if (QWidget *old = shownNotice())
        old->close();
    QVERIFY(!shownNotice());

    p.field<QCheckBox>("chkHinweis")->setChecked(wanted);
    p.lookup.result = QStringLiteral("198.51.100.4");
    p.field<QPushButton>("AdvMetroTile5")->click(); // "jetzt aktualisieren"; returns at once
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), QStringLiteral("198.51.100.4"));
    QWidget *notice = shownNotice();
    QCOMPARE(notice != nullptr, wanted);
    if (notice) {
        const QStringList shown = texts(notice);
        QVERIFY2(shown.contains(QStringLiteral("Neue IP-Adresse: 198.51.100.4")),
                 qPrintable(shown.join(u'|')));
        QVERIFY2(shown.contains(QStringLiteral("vorherige bekannte IP: 203.0.113.7")),
                 qPrintable(shown.join(u'|')));
        notice->close();
    }
}

// Only the IPv6 address changed: the notice says so, the IPv4 address stays out of it.
void TestTrayNotice::ipv6NoticeNamesTheFamily()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.window->hasTray());
    QVERIFY(p.waitForDeferredStart());
    p.field<QCheckBox>("chkHinweis")->setChecked(true);
    p.field<QCheckBox>("chkIPv6")->setChecked(true);
    p.field<QPushButton>("AdvMetroTile5")->click(); // the first IPv6 address: no change
    QCOMPARE(p.field<QLabel>("lblIPv6Adresse")->text(), QStringLiteral("2001:db8::7"));
    if (QWidget *old = shownNotice())
        old->close();
    QVERIFY(!shownNotice());

    p.lookup.resultIpv6 = QStringLiteral("2001:db8::9");
    p.field<QPushButton>("AdvMetroTile5")->click();
    QWidget *notice = shownNotice();
    QVERIFY(notice);
    const QStringList shown = texts(notice);
    QVERIFY2(shown.contains(QStringLiteral("Neue IPv6-Adresse: 2001:db8::9")),
             qPrintable(shown.join(u'|')));
    QVERIFY2(shown.contains(QStringLiteral("vorherige bekannte IPv6: 2001:db8::7")),
             qPrintable(shown.join(u'|')));
    notice->close();
}

QTEST_MAIN(TestTrayNotice)
#include "tst_traynotice.moc"
