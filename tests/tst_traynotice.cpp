#include "support/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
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
} // namespace

// The desktop notice on a real tray (run through with-tray.sh).
class TestTrayNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noticeOnNewAddress_data();
    void noticeOnNewAddress();
    void ipv6NoticeNamesTheFamily();
};

void TestTrayNotice::initTestCase()
{
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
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
