/*
 * Drives the main window through a WindowFixture with scripted address lookups and channels, and
 * checks what startup, the periodic check and closing leave behind: window title, labels, tile
 * state, tray tip, log book lines, settings values and lines on standard error. Each test builds
 * its own fixture, calls start(), usually waits for the deferred start, then acts through named
 * child widgets or by invoking the check timer's timeout signal directly instead of waiting for
 * it. Errors that the program discards are expected as exact warning lines.
 */
#include "core/apperror.h"
#include "support/scriptedchannels.h"
#include "support/testfiles.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void deferredStartRunsFirstCheck();
    void unreadableLogBookDoesNotStopTheJob();
    void tileShowsRunningCheck();
    void periodicTickReturnsToLogoPage();
    void longAddressDoesNotWidenWindow();
    void closeSavesLogBook();
    void closeWhileHiddenSavesOnce();
    void closeWithoutAddressKeepsStoredAddress_data();
    void closeWithoutAddressKeepsStoredAddress();
    void staleTemporaryFilesGoAtStart();
    void periodicCheckErrorLeavesALine();
    void closeErrorLeavesALine();
};

namespace {
// Standard error as the program writes a discarded error there.
void expectDiscardedError(const QString &line)
{
    // The line is escaped and anchored with ^ and $, so the whole warning must equal it literally;
    // the " | " in the FTP error below would otherwise act as regex alternation.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u'^' + QRegularExpression::escape(line) + u'$'));
}
} // namespace

// Needs something before the text, such as the log book's leading time stamp; a bare "
// Programmstart" line does not count.
static bool endsWithText(const QString &line, const QString &text)
{
    return line.endsWith(text) && line.size() > text.size();
}

void TestStartup::deferredStartRunsFirstCheck()
{
    WindowFixture p;
    p.start();
    // start() alone must not yet have set the full title, because the rest of startup runs later
    // from the event loop.
    QVERIFY(p.window->windowTitle() !=
            QStringLiteral("QuilmIP 5.00")); // not before the deferred start
    QVERIFY(p.waitForDeferredStart());

    // Version first and date last, with the build details between them left unchecked.
    QVERIFY(p.window->windowTitle().startsWith(QStringLiteral("QuilmIP 5.00 ")));
    QVERIFY(p.window->windowTitle().endsWith(QStringLiteral(" 13.8.2013")));
    // Connected, and the fixture's update file cannot be fetched: the check answers in the
    // background.
    QTRY_COMPARE(p.field<QLabel>("lblprogrammversion")->text(),
                 QStringLiteral("Programmversion ist aktuell"));
    QCOMPARE(p.field<QLineEdit>("edtftpsource")->text(),
             p.folder.filePath(QStringLiteral("IP.txt")));
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), QStringLiteral("203.0.113.7"));
    QCOMPARE(p.field<QLabel>("lblinternetverbindung")->text(),
             QStringLiteral("Internetverbindung vorhanden"));
    QCOMPARE(p.window->trayTip(), QStringLiteral("QuilmIP --- Ihre IP: 203.0.113.7"));

    const QStringList lines = p.logLines();
    // Exactly three lines in order: program start, the address found, then the start run.
    QCOMPARE(lines.size(), 3);
    QVERIFY(endsWithText(lines[0], QStringLiteral(" Programmstart")));
    QVERIFY(endsWithText(lines[1], QStringLiteral(" IP: 203.0.113.7")));
    QVERIFY(endsWithText(lines[2], QStringLiteral(" Startausführung")));
    QCOMPARE(p.session->ipCheck().startRun(), 0);
    QVERIFY(p.session->checkTimer().isActive());
    // The periodic check is armed at 180000 ms, three minutes.
    QCOMPARE(p.session->checkTimer().interval(), 180000);
}

void TestStartup::unreadableLogBookDoesNotStopTheJob()
{
    WindowFixture p;
    // A folder under the log book's name makes it unreadable; startup must still arm the timer and
    // show the address.
    QVERIFY(QDir(p.folder.path()).mkdir(QStringLiteral("QuilmIP.txt")));
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QVERIFY(p.session->checkTimer().isActive());
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), QStringLiteral("203.0.113.7"));
}

void TestStartup::tileShowsRunningCheck()
{
    WindowFixture p;
    // Starts true, so the test also fails if the hook never runs during the lookup.
    bool tileEnabledDuringCheck = true;
    QString tileTextDuringCheck;
    p.lookup.duringLookup = [&] {
        tileEnabledDuringCheck = p.field<QPushButton>("AdvMetroTile5")->isEnabled();
        tileTextDuringCheck = p.field<QPushButton>("AdvMetroTile5")->text();
    };
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QVERIFY(!tileEnabledDuringCheck);
    QCOMPARE(tileTextDuringCheck, QStringLiteral("IP-Adresse wird geprüft …"));
    QVERIFY(p.field<QPushButton>("AdvMetroTile5")->isEnabled());
    QCOMPARE(p.field<QPushButton>("AdvMetroTile5")->text(), QStringLiteral("jetzt aktualisieren"));

    // The tile runs the same check.
    p.field<QPushButton>("AdvMetroTile5")->click();
    // One lookup from the start plus one from the click.
    QCOMPARE(p.lookup.calls, 2);
}

void TestStartup::periodicTickReturnsToLogoPage()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    auto *pages = p.field<QStackedWidget>("AdvPageControl1");
    p.field<QPushButton>("AdvMetroTile7")->click();
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("AdvEinstellungen"));
    p.field<QPushButton>("AdvMetroTile8")->click();
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("advLogbuch"));

    // Emitting timeout by name runs one periodic tick at once.
    QVERIFY(QMetaObject::invokeMethod(&p.session->checkTimer(), "timeout"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("advLogo"));
    // One lookup from the start plus one from the tick.
    QCOMPARE(p.lookup.calls, 2);
}

void TestStartup::longAddressDoesNotWidenWindow()
{
    WindowFixture p;
    // A "<b>" tag followed by 100000 digits must appear as literal text and must not size the
    // window by its length.
    p.lookup.result = QStringLiteral("<b>") + QString(100000, QLatin1Char('9'));
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), *p.lookup.result); // shown as it stands
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->textFormat(), Qt::PlainText);
    qWarning() << p.field<QLabel>("lblIPAdresse")->minimumSizeHint()
               << p.window->findChild<QWidget *>("infoBand")->minimumSizeHint()
               << p.window->findChild<QWidget *>("AdvPanel2")->minimumSizeHint()
               << p.window->minimumSizeHint() << p.window->minimumSize() << p.window->size();
    // Otherwise the info band claims half a million pixels and squeezes the columns beside it.
    const int bandWidth = p.window->findChild<QWidget *>("AdvPanel2")->minimumSizeHint().width();
    // The band's minimum width stays below 1100 pixels whatever the address length.
    QVERIFY2(bandWidth < 1100, qPrintable(QString::number(bandWidth)));
    // The tray tip is cut to 127 characters for this long address.
    QCOMPARE(p.window->trayTip().size(), 127);
}

void TestStartup::closeSavesLogBook()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QSignalSpy closed(p.window.get(), &MainWindow::closed);
    // AdvMetroTile1 closes the window.
    p.field<QPushButton>("AdvMetroTile1")->click();
    QCOMPARE(closed.count(), 1);
    // Closing stops the periodic check.
    QVERIFY(!p.session->checkTimer().isActive());

    QFile file(p.folder.filePath(QStringLiteral("QuilmIP.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    QVERIFY(saved.endsWith(QStringLiteral(" Programm wurde beendet\r\n")));
    // Four CRLF-ended lines: the three from startup and the closing line.
    QCOMPARE(saved.count(QStringLiteral("\r\n")), 4);
}

void TestStartup::closeWhileHiddenSavesOnce()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QSignalSpy closed(p.window.get(), &MainWindow::closed);
    p.window->hide(); // as in the tray
    p.window->close();
    // A second close must neither emit closed again nor append a second closing line.
    p.window->close(); // a second signal while quitting
    QCOMPARE(closed.count(), 1);
    QFile file(p.folder.filePath(QStringLiteral("QuilmIP.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).count(QStringLiteral(" Programm wurde beendet")), 1);
}

void TestStartup::closeWithoutAddressKeepsStoredAddress_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("current"); // IP/aktuelleIP
    // A change found by the start's check but not yet notified keeps OldIP, which the next start
    // compares with.
    QTest::newRow("address found")
        << QStringLiteral("203.0.113.9") << QStringLiteral("203.0.113.9");
    // When the lookup finds nothing, aktuelleIP is expected to hold the OldIP value written before
    // the start.
    QTest::newRow("lookup failed") << QString() << QStringLiteral("198.51.100.4");
}

void TestStartup::closeWithoutAddressKeepsStoredAddress()
{
    QFETCH(QString, found);
    QFETCH(QString, current);
    WindowFixture p;
    // OldIP is written before start so the start's check has a stored address to compare; both
    // rows expect it unchanged after close.
    IniFile(settingsIniPath(p.dataPath()))
        .WriteString(QStringLiteral("Einstellungen"), QStringLiteral("OldIP"),
                     QStringLiteral("198.51.100.4"));
    p.lookup.result = found;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    p.window->close();
    const IniFile ini(settingsIniPath(p.dataPath()));
    QCOMPARE(ini.ReadString(QStringLiteral("Einstellungen"), QStringLiteral("OldIP"), QString()),
             QStringLiteral("198.51.100.4"));
    QCOMPARE(ini.ReadString(QStringLiteral("IP"), QStringLiteral("aktuelleIP"), QString()),
             current);
}

// A kill during a save leaves a hidden temporary file; the next start removes it.
void TestStartup::staleTemporaryFilesGoAtStart()
{
    WindowFixture p;
    // Hidden names with random suffixes beside the log book, the IP file and the settings file, as
    // an interrupted save leaves them.
    const QStringList stale{p.folder.filePath(QStringLiteral(".QuilmIP.txt.Ab3xYz")),
                            p.folder.filePath(QStringLiteral(".IP.txt.k9LmN0")),
                            p.dataPath() + QStringLiteral(".QuilmIP.INI.zZ0yY1")};
    // Same hidden prefix, but this one is expected to survive, so removal does not go by the
    // prefix alone.
    const QString usersOwn = p.folder.filePath(QStringLiteral(".QuilmIP.txt.notizen"));
    for (const QString &path : stale + QStringList{usersOwn})
        writeBytes(path, "halb geschrieben");
    p.start();
    for (const QString &path : stale)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    QVERIFY(QFile::exists(usersOwn));
}

// The periodic check shows no error, but standard error gets one line of it.
void TestStartup::periodicCheckErrorLeavesALine()
{
    WindowFixture p;
    // Every notice sent on the FTP channel fails with a two-line server reply.
    p.channels = scriptedChannels([](const QString &channel, const Notice &) {
        if (channel == QLatin1String("FTP"))
            throw AppError(QStringLiteral("530 Login incorrect.\r\n530 Ende"));
    });
    p.start();
    QVERIFY(p.waitForDeferredStart());
    p.field<QCheckBox>("CheckBox4")->setChecked(true);
    // With CheckBox4 set and a different address, the next tick reaches the FTP channel, as the
    // expected error line shows.
    p.lookup.result = QStringLiteral("203.0.113.99");
    // The reply's CRLF comes out as " | ", keeping the error on one line of standard error.
    expectDiscardedError(QStringLiteral(
        "QuilmIP: Fehler verworfen (periodische Prüfung): 530 Login incorrect. | 530 Ende"));
    // The tick itself must not throw; its error only shows up on standard error.
    QVERIFY(QMetaObject::invokeMethod(&p.session->checkTimer(), "timeout"));
}

void TestStartup::closeErrorLeavesALine()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // A folder in the settings file's place cannot be written.
    const QString ini = settingsIniPath(p.dataPath());
    // Replacing the settings file with a folder makes the save on close fail.
    QVERIFY(QFile::remove(ini) && QDir().mkdir(ini));
    // The expected line names the settings path from the failing write.
    expectDiscardedError(
        QStringLiteral("QuilmIP: Fehler verworfen (Einstellungen beim Beenden): In %1 kann nicht "
                       "geschrieben werden")
            .arg(ini));
    p.window->close();
    // The settings failure does not stop the log book from being written on close.
    QVERIFY(QFile::exists(p.folder.filePath(QStringLiteral("QuilmIP.txt"))));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
