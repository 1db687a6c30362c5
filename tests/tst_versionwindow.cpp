/*
 * Runs the real main window inside a WindowFixture and checks four things: the program-version
 * label, the update check that starts at launch or on a label click, the update wizard that ends
 * the run, and the web links and the information dialog. initTestCase signs updates with m_key and
 * starts one update server for the whole run. It also puts an executable xdg-open script first on
 * PATH; the script appends each address it gets to opened.txt, which tests read to see which page
 * was opened. init deletes opened.txt before every test, so each test sees only its own pages. A
 * typical test publishes an update file, starts a fixture with scripted channels pointed at the
 * server, and waits for the deferred start before it reads labels or clicks. Server request counts
 * are read as differences from a value taken just before the action, because m_server and its
 * counter live across all tests.
 */
#include "core/buildconfig.h"
#include "support/scriptedchannels.h"
#include "support/stderrcapture.h"
#include "support/testfiles.h"
#include "support/updateserver.h"
#include "support/windowfixture.h"
#include "ui/clickfilter.h"
#include "ui/programminfo.h"
#include "ui/updatewizard.h"
#include "ui/weblinks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <utime.h>

namespace {
// Finds the label by object name in the fixture's window and left-clicks it. QVERIFY2 here only
// returns from this helper, so a missing label marks the test failed while the caller goes on.
void clickLabel(WindowFixture &p, const char *name)
{
    QLabel *label = p.field<QLabel>(name);
    QVERIFY2(label, name);
    QTest::mouseClick(label, Qt::LeftButton);
}

// Builds every expected address in links, logoOpensOnePagePerLeftClick and portalAddress by
// putting the http scheme in front of a BuildConfig host. The expected text therefore follows the
// configured host.
QString host(const char *configured)
{
    return QStringLiteral("http://") + QLatin1String(configured);
}
} // namespace

// The version label, the update wizard from the window, the web links and the information
// dialog, in the real window.
class TestVersionWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void labelAtStart_data();
    void labelAtStart();
    void clickWithoutUpdate_data();
    void clickWithoutUpdate();
    void clickWhileStartCheckRuns();
    void wizardEndsTheRunWithSave_data();
    void wizardEndsTheRunWithSave();
    void links_data();
    void links();
    void logoOpensOnePagePerLeftClick();
    void portalAddress_data();
    void portalAddress();
    void noUrlOpener();
    void infoDialog();
    void clickFilter_data();
    void clickFilter();

private:
    // The platform defaults to the running one. A row can pass another platform to publish an
    // update this machine must not install.
    void publish(const QString &version, const QString &platform = currentPlatform());
    // Writes an e-mail and password into the single record of the window's database table. It
    // restarts the fixture so the window reads them.
    void setUserRecord(WindowFixture &p, const QString &email, const QString &password);

    // Created once in initTestCase. publish signs with it, and tests pass its public key as the
    // trusted one when the update file is meant to verify.
    UpdateKey m_key;
    // Shared by all tests. Its fetch counter and held state carry over from one test to the next.
    UpdateServer m_server;
    // Holds the xdg-open script and the opened.txt it writes. Its path is placed first on PATH.
    QTemporaryDir m_binDir;
    // PATH as found at start. noUrlOpener puts it back after it has emptied the lookup.
    QByteArray m_path;
};

void TestVersionWindow::initTestCase()
{
    QString error;
    // Both the key and the server are needed by nearly every test, so a failure here stops the
    // whole run early.
    QVERIFY2(m_key.create(error), qPrintable(error));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    // The desktop's URL opener, replaced by one that records what it is given.
    writeBytes(m_binDir.filePath(QStringLiteral("xdg-open")),
               "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
    // Without the execute bit the PATH lookup would skip the script. Only the owner may read and
    // run it.
    QVERIFY(QFile::setPermissions(m_binDir.filePath(QStringLiteral("xdg-open")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    // Kept so the modified PATH can be rebuilt later from the original.
    m_path = qgetenv("PATH");
    // Prepending makes this script win over any xdg-open elsewhere on PATH.
    qputenv("PATH", QFile::encodeName(m_binDir.path()) + ':' + m_path);
}

void TestVersionWindow::init()
{
    // links and logoOpensOnePagePerLeftClick compare the whole file, so pages from an earlier test
    // must not stay in it.
    QFile::remove(m_binDir.filePath(QStringLiteral("opened.txt")));
    QFile::remove(QDir(m_server.secureFolder()).filePath(QStringLiteral("QuilmIP.INF")));
}

// Publishes version for platform, signed with m_key, with the bytes "neu" as its content.
// wizardEndsTheRunWithSave expects exactly these bytes in the installed program.
void TestVersionWindow::publish(const QString &version, const QString &platform)
{
    QString error;
    // The empty braces leave that publish argument at its empty value for every call from this
    // helper.
    QVERIFY2(m_server.publish(m_key, version, "neu", error, {}, platform), qPrintable(error));
}

// requests is how many times the update file is fetched during the start. genuine picks whether
// the trusted key matches the one that signed the file.
void TestVersionWindow::labelAtStart_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("version"); // empty: no update file
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("genuine");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("requests");

    const QString here = currentPlatform();
    // Only a newer version for this platform and a matching signature turn the label into "new
    // version available". The other rows all end as "up to date" or "not yet checked".
    QTest::newRow("newer version")
        << true << "5.0.1" << here << true << "Neue Programmversion verfügbar" << 1;
    // "verfügbar" for good would only open wizards that can install nothing.
    QTest::newRow("newer version for another platform only")
        << true << "5.0.1"
        << "linux-anderswo" << true << "Programmversion ist aktuell" << 1;
    // A version equal to the running one counts as up to date.
    QTest::newRow("same version") << true << "5.0.0.0" << here << true
                                  << "Programmversion ist aktuell" << 1;
    // The signature fails, so even a far newer version is reported as up to date.
    QTest::newRow("not genuine") << true << "9.0" << here << false << "Programmversion ist aktuell"
                                 << 1;
    QTest::newRow("no update file")
        << true << "" << here << true << "Programmversion ist aktuell" << 1;
    // Without a connection the start check is skipped: the label stays "not yet checked" and no
    // fetch is made.
    QTest::newRow("no connection")
        << false << "9.0" << here << true << "Programmversion noch nicht geprüft" << 0;
}

void TestVersionWindow::labelAtStart()
{
    QFETCH(bool, connected);
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(bool, genuine);
    QFETCH(QString, label);
    QFETCH(int, requests);

    if (!version.isEmpty())
        publish(version, platform);
    // Taken before the fixture starts, so only this row's fetches are counted.
    const int before = m_server.updateFileRequests();
    WindowFixture p;
    p.channels = scriptedChannels();
    p.connection.connected = connected;
    // A second, independent key. When genuine is false it becomes the trusted key, so the
    // signature made with m_key does not verify.
    UpdateKey otherKey;
    QString error;
    QVERIFY2(otherKey.create(error), qPrintable(error));
    p.updateSource = {m_server.fileUrl(), genuine ? m_key.publicKey() : otherKey.publicKey()};
    p.start();
    // Labels are read only after the deferred start, because the version check is part of it.
    QVERIFY(p.waitForDeferredStart());
    // Polls until the label shows the expected text, since the check's answer arrives
    // asynchronously.
    QTRY_COMPARE(p.field<QLabel>("lblprogrammversion")->text(), label);
    // Waits for the check to end, so the fetch count below is final and no late request falls into
    // the next row.
    QTRY_VERIFY(!p.window->versionControl().isChecking());
    // Worked example: the row "no connection" expects 0 fetches, every other row expects 1.
    QCOMPARE(m_server.updateFileRequests() - before, requests);
    // The check leaves no line in the log book.
    for (const QString &line : p.logLines())
        QVERIFY2(!line.contains(QStringLiteral("ersion")) &&
                     !line.contains(QStringLiteral("pdate")),
                 qPrintable(line));
}

// Each of the three labels starts a check on click. Each is paired with "no update file" and "same
// version", both of which print the "up to date" message on standard error.
void TestVersionWindow::clickWithoutUpdate_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("genuine");
    QTest::addColumn<QString>("message");

    const QString here = currentPlatform();
    const QString current = QStringLiteral("QuilmIP: Ihre Programmversion ist aktuell\n");
    // addRow formats the row name, e.g. "Label21, same version".
    for (const char *label : {"lblprogrammversion", "Label21", "lblinternetverbindung"}) {
        QTest::addRow("%s, no update file", label)
            << QByteArray(label) << QString() << here << true << current;
        QTest::addRow("%s, same version", label)
            << QByteArray(label) << "5.0.0.0" << here << true << current;
    }
    // A newer file for another platform gives the same "up to date" answer as having no file at
    // all.
    QTest::newRow("newer version for another platform only")
        << QByteArray("lblprogrammversion") << "9.0"
        << "linux-anderswo" << true << current;
    // A signature that does not verify gets its own message, which says that nothing is installed.
    QTest::newRow("not genuine") << QByteArray("lblprogrammversion") << "9.0" << here << false
                                 << "QuilmIP: Die Update-Datei ist nicht echt: ihre Signatur fehlt "
                                    "oder stimmt nicht. Es wird nichts installiert.\n";
}

void TestVersionWindow::clickWithoutUpdate()
{
    QFETCH(QByteArray, label);
    QFETCH(QString, version);
    QFETCH(QString, platform);
    QFETCH(bool, genuine);
    QFETCH(QString, message);

    if (!version.isEmpty())
        publish(version, platform);
    WindowFixture p;
    p.channels = scriptedChannels();
    p.connection.connected = false; // no check at start: the click asks the server directly
    // A 32-byte key unrelated to m_key. The file's signature cannot verify against it, which gives
    // the "not genuine" message.
    p.updateSource = {m_server.fileUrl(), genuine ? m_key.publicKey() : QByteArray(32, 'k')};
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // Counted after the start: with the connection off, the start makes no fetch, so any fetch
    // comes from the click.
    const int before = m_server.updateFileRequests();
    // The capture starts before the click, so the answer's line is caught.
    StandardErrorCapture captured;
    clickLabel(p, label.constData());
    // The answer is compared as the whole captured text, so it must appear exactly once. The
    // server may need up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(captured.text(), message, 30000);
    // One click makes exactly one fetch.
    QCOMPARE(m_server.updateFileRequests() - before, 1);
    // A clicked check reports only on standard error. The label keeps its "not yet checked" text
    // from the start.
    QCOMPARE(p.field<QLabel>("lblprogrammversion")->text(),
             QStringLiteral("Programmversion noch nicht geprüft"));
    // With nothing to install, no wizard takes over and the window stays open.
    QVERIFY(p.window->isVisible());
}

// A click while the check at start still waits for the server is answered by that check: no
// second request, and no click goes unanswered.
void TestVersionWindow::clickWhileStartCheckRuns()
{
    // The same version as the running one, so the held answer ends as "up to date".
    publish(QStringLiteral("5.0.0.0"));
    const int before = m_server.updateFileRequests();
    // Held answers keep the start check waiting on the server, so the clicks below come while it
    // is still open.
    m_server.setHeld(true);
    WindowFixture p;
    p.channels = scriptedChannels();
    p.updateSource = {m_server.fileUrl(), m_key.publicKey()};
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // Waits until the start check's request has reached the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.updateFileRequests() - before, 1, 30000);
    // Confirms the window still counts the check as running, which is the state these clicks must
    // meet.
    QVERIFY(p.window->versionControl().isChecking());

    StandardErrorCapture captured;
    // Two clicks on two different labels, both during the same running check.
    clickLabel(p, "lblprogrammversion");
    clickLabel(p, "Label21");
    // Releasing the hold lets the start check's single answer go out.
    m_server.setHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(p.field<QLabel>("lblprogrammversion")->text(),
                              QStringLiteral("Programmversion ist aktuell"), 30000);
    // An exact comparison: both clicks together produce one line, not two.
    QTRY_COMPARE(captured.text(), QStringLiteral("QuilmIP: Ihre Programmversion ist aktuell\n"));
    QVERIFY(!p.window->versionControl().isChecking());
    // Still one fetch, so neither click asked the server itself.
    QCOMPARE(m_server.updateFileRequests() - before, 1);
}

void TestVersionWindow::wizardEndsTheRunWithSave_data()
{
    QTest::addColumn<bool>("update");
    // Cancelling leaves the old program file in place, while "updated" installs and asks for a
    // restart. Both must end the run through the window's normal close.
    QTest::newRow("wizard cancelled") << false;
    QTest::newRow("updated, then Neustart") << true;
}

void TestVersionWindow::wizardEndsTheRunWithSave()
{
    QFETCH(bool, update);
    // One step above the running version on this platform, so the label offers the update.
    publish(QStringLiteral("5.0.0.1"));
    WindowFixture p;
    p.channels = scriptedChannels();
    p.updateSource = {m_server.fileUrl(), m_key.publicKey()};
    // "alt" marks the old program file. After a cancelled wizard it must remain; after the install
    // it must be the published "neu".
    writeBytes(p.appPath() + QStringLiteral("quilmip"), "alt");
    p.start();
    p.window->versionControl().wizardWithoutDisplay = true;
    QVERIFY(p.waitForDeferredStart());
    // The click must come after the start check has found the update.
    QTRY_COMPARE(p.field<QLabel>("lblprogrammversion")->text(),
                 QStringLiteral("Neue Programmversion verfügbar"));
    // Typed in this run and never stored with "Einstellungen speichern".
    p.field<QLineEdit>("edtEmailServer")->setText(QStringLiteral("smtp.neu.example"));

    // Set only when the poll has driven the wizard to its end. It tells a close by the wizard
    // apart from a close for any other reason.
    bool drove = false;
    // The click asks the server first; the wizard opens after the answer.
    QTimer poll;
    // The timer is started before the click. The wizard is modal, so it is found through
    // activeModalWidget, and the 10 ms polling keeps running while the modal wizard processes
    // events.
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *wizard = qobject_cast<UpdateWizard *>(QApplication::activeModalWidget());
        if (!wizard)
            return;
        // Stopped at once, so the wizard is driven by one timeout only.
        poll.stop();
        // The wizard's own check has found the update (it may have done so already).
        if (!QTest::qWaitFor([wizard] { return wizard->button(QWizard::NextButton)->isEnabled(); },
                             30000)) {
            // Rejecting still closes the wizard, so the test ends, and drove stays false to report
            // it.
            wizard->reject();
            return;
        }
        if (update) {
            // Steps forward until the download page, however many pages come before it.
            while (wizard->currentId() != UpdateWizard::DownloadPage)
                wizard->next();
            // The spy exists before the click, so the install's end is not missed.
            QSignalSpy installed(wizard, &UpdateWizard::installFinished);
            // This click is what the spy waits for. The test expects it to emit installFinished
            // within 30 s.
            wizard->button(QWizard::CustomButton3)->click();
            QVERIFY(installed.wait(30000));
            wizard->button(QWizard::CustomButton1)->click(); // "Neustart"
        } else {
            wizard->button(QWizard::CancelButton)->click(); // "Löschen"
        }
        drove = true;
    });
    poll.start();
    // closed is counted rather than awaited in place, because the click below only returns once
    // the modal wizard has ended.
    QSignalSpy closed(p.window.get(), &MainWindow::closed);
    clickLabel(p, "lblprogrammversion");
    // 60 s allows for the wizard's check, the download and the install.
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 60000);
    QVERIFY(drove);
    // A restart is asked for only on the "Neustart" path.
    QCOMPARE(p.window->restartRequested(), update);
    // After the install the program file holds the bytes from publish.
    QCOMPARE(readBytes(p.appPath() + QStringLiteral("quilmip")),
             update ? QByteArray("neu") : QByteArray("alt"));
    // Ended like "Programm beenden": the settings and the log book are saved.
    QVERIFY(readBytes(p.dataPath() + QStringLiteral("QuilmIP.INI")).contains("smtp.neu.example"));
    QVERIFY(
        readBytes(p.appPath() + QStringLiteral("QuilmIP.txt")).contains(" Programm wurde beendet"));
}

void TestVersionWindow::setUserRecord(WindowFixture &p, const QString &email,
                                      const QString &password)
{
    // The first start creates the database file, its table and the single record. Closing releases
    // the file before it is edited below.
    p.start();
    p.window->close(); // the database file, its table and the record now exist
    {
        // A separate connection name, so this edit does not touch Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
        db.setDatabaseName(p.folder.filePath(QStringLiteral("quilmip.mdb")));
        QVERIFY(db.open());
        // The query and db must leave scope before removeDatabase, otherwise Qt warns that the
        // connection is still in use.
        QSqlQuery query(db);
        // No WHERE clause: every record is changed, and the row count below checks that there is
        // exactly one.
        query.prepare(QStringLiteral("UPDATE SYSDAT SET Email = ?, LoginPW = ?"));
        query.addBindValue(email);
        query.addBindValue(password);
        QVERIFY(query.exec());
        QCOMPARE(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    // The second start reads the changed record, which links then uses for the customer-login
    // address.
    p.start();
}

void TestVersionWindow::links_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("address");

    // The logo opens the web host with no path.
    QTest::newRow("logo") << QByteArray("Image1") << host(BuildConfig::webHost);
    QTest::newRow("Hilfe") << QByteArray("AdvMetroTile4")
                           << host(BuildConfig::webHost) +
                                  "/Produkte/spezialloesungen/QuilmIP.html";
    QTest::newRow("FAQ (Forum)") << QByteArray("AdvMetroTile9")
                                 << host(BuildConfig::forumHost) + "/forum.asp?FORUM_ID=13";
    // The e-mail and password come from setUserRecord, percent-encoded. For example "&" becomes
    // %26, "@" %40, "#" %23, "+" %2B, a blank %20 and "ü" its UTF-8 bytes %C3%BC.
    QTest::newRow("Kundenlogin") << QByteArray("AdvMetroTile10")
                                 << host(BuildConfig::portalHost) +
                                        "/QuilmKundenbereich/Default.aspx?aemail=a%26b%40c.example"
                                        "&apw=p%23w%2B%20%C3%BC";
}

void TestVersionWindow::links()
{
    QFETCH(QByteArray, control);
    QFETCH(QString, address);

    WindowFixture p;
    p.channels = scriptedChannels();
    // The values hold characters that must be escaped in a query, so the Kundenlogin row checks
    // the encoding end to end.
    setUserRecord(p, QStringLiteral("a&b@c.example"), QStringLiteral("p#w+ ü"));
    QVERIFY(p.waitForDeferredStart());
    QWidget *widget = p.window->findChild<QWidget *>(QLatin1String(control));
    QVERIFY(widget);
    // Tiles are push buttons and are clicked as such. Other controls, such as the logo, only react
    // to a real mouse press and release.
    if (auto *tile = qobject_cast<QPushButton *>(widget))
        tile->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton);
    const QString opened = m_binDir.filePath(QStringLiteral("opened.txt"));
    // The whole file must be the one address and a newline, so one click opens exactly one page.
    QTRY_COMPARE(readBytes(opened), address.toUtf8() + '\n');
}

// A double click on the logo opened two browser pages, a right click one.
void TestVersionWindow::logoOpensOnePagePerLeftClick()
{
    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QWidget *logo = p.field<QWidget>("Image1");
    // A point inside the logo, used for every event.
    const QPointF at(10, 10);
    // Sends events directly, so the double-click event, which QTest does not produce this way, can
    // be delivered. A release carries NoButton as the held buttons, because no button is down
    // after it.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent mouse(type, at, logo->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QApplication::sendEvent(logo, &mouse);
    };
    // A right click, a left click, then the double-click event with its release. Per the click
    // filter this makes one left click, so the logo must open exactly one page.
    send(QEvent::MouseButtonPress, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::RightButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton);
    // A page of another link as the sign that the logo's have been opened by now.
    p.field<QPushButton>("AdvMetroTile4")->click(); // "Hilfe"
    const QString opened = m_binDir.filePath(QStringLiteral("opened.txt"));
    // Waits until the Hilfe page has been recorded.
    QTRY_VERIFY(readBytes(opened).contains("QuilmIP.html"));
    QByteArrayList pages = readBytes(opened).trimmed().split('\n');
    // The pages are opened by separate script processes, so their order in the file is not fixed.
    // Sorting makes the comparison independent of it.
    std::sort(pages.begin(), pages.end());
    QCOMPARE(pages, (QByteArrayList{host(BuildConfig::webHost).toUtf8(),
                                    host(BuildConfig::webHost).toUtf8() +
                                        "/Produkte/spezialloesungen/QuilmIP.html"}));
}

// Each row gives the expected query string appended to the portal path.
void TestVersionWindow::portalAddress_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("query");

    // Without an e-mail no query is added at all, even though a password is set.
    QTest::newRow("no e-mail: no query") << ""
                                         << "geheim"
                                         << "";
    // An empty password still yields the apw parameter, with no value.
    QTest::newRow("no password") << "kunde@quilm.example"
                                 << ""
                                 << "?aemail=kunde%40quilm.example&apw=";
    // An ampersand and an equals sign inside the values are encoded as %26 and %3D, so they cannot
    // begin a new parameter.
    QTest::newRow("ampersand") << "a&b@x.example"
                               << "pa&apw=x"
                               << "?aemail=a%26b%40x.example&apw=pa%26apw%3Dx";
    QTest::newRow("hash") << "a@x.example"
                          << "vor#nach"
                          << "?aemail=a%40x.example&apw=vor%23nach";
    QTest::newRow("plus and blank") << "a+b@x.example"
                                    << "ein wort+"
                                    << "?aemail=a%2Bb%40x.example&apw=ein%20wort%2B";
    QTest::newRow("non-ASCII") << "jürgen@x.example"
                               << "Paß€"
                               << "?aemail=j%C3%BCrgen%40x.example&apw=Pa%C3%9F%E2%82%AC";
    // Letters, digits and "-._~" stay as they are. Only "@" is encoded.
    QTest::newRow("unreserved stay") << "a.b-c_d~e@x.example"
                                     << "AZaz09-._~"
                                     << "?aemail=a.b-c_d~e%40x.example&apw=AZaz09-._~";
}

void TestVersionWindow::portalAddress()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, query);
    // The leading :: picks the free function portalAddress, because inside this class the name
    // refers to the test slot.
    QCOMPARE(::portalAddress(email, password),
             host(BuildConfig::portalHost) + "/QuilmKundenbereich/Default.aspx" + query);
}

void TestVersionWindow::noUrlOpener()
{
    // A directory under m_binDir that is never created, so the PATH lookup finds no xdg-open.
    qputenv("PATH", QFile::encodeName(m_binDir.filePath(QStringLiteral("empty"))));
    StandardErrorCapture captured;
    // openWebAddress is called directly, not through the window, so no fixture is needed.
    openWebAddress(forumAddress());
    // PATH is restored before the comparison, because a failing QCOMPARE returns at once and would
    // leave later tests without the script.
    qputenv("PATH", QFile::encodeName(m_binDir.path()) + ':' + m_path);
    // The message names the address that could not be opened.
    QCOMPARE(captured.text(),
             QStringLiteral("QuilmIP: kein Programm zum Öffnen von Webseiten gefunden (%1)\n")
                 .arg(forumAddress()));
}

void TestVersionWindow::infoDialog()
{
    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    // The dialog is expected to take this size from its parent window.
    p.window->resize(900, 600);
    QTest::qWait(0); // the window settles at its new size
    QTemporaryDir dir;
    // A deep path with blanks and non-ASCII letters, long enough that the path label has to wrap.
    const QString appPath =
        dir.filePath(QStringLiteral("Meine Programme/Werkzeuge für das Netz/Überwachung der "
                                    "öffentlichen Adresse/QuilmIP/"));
    QVERIFY(QDir().mkpath(appPath));
    const QString program = appPath + QStringLiteral("quilmip");
    writeBytes(program, "program");
    const QDateTime modified(QDate(2013, 8, 13), QTime(9, 5, 7));
    // utime sets both access and modification time. The dialog's date is expected to come from the
    // program file's modification time.
    struct utimbuf times = {modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    QCOMPARE(::utime(QFile::encodeName(program).constData(), &times), 0);
    const ProgramFacts facts{QStringLiteral("5.0.0.0"), QStringLiteral("© Test"), appPath, program};

    // Twice in a row: two instances with the same values.
    for (int round = 0; round < 2; ++round) {
        // Each round builds a new dialog with p's window as parent, so both instances are compared
        // against the same window.
        Programminfo dialog(facts, p.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Programminfo"));
        QCOMPARE(dialog.size(), QSize(900, 600));
        // Centred over the window; the offscreen platform places frames a few pixels apart.
        const QPoint offset = dialog.geometry().center() - p.window->geometry().center();
        // Allows at most 4 pixels of summed x and y offset between the two centres.
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        const auto text = [&dialog](const char *name) {
            return dialog.findChild<QLabel *>(QLatin1String(name))->text();
        };
        QCOMPARE(text("Version"), QStringLiteral("Compilation:"));
        QCOMPARE(text("lblVersion"), QStringLiteral("5.0.0.0"));
        QCOMPARE(text("Label4"), QStringLiteral("Date:"));
        QCOMPARE(text("versionsdatum"), versionDateText(modified));
        // Checks the day-first format up to the hour on its own, apart from versionDateText, so a
        // wrong shared formatter would not go unnoticed.
        QVERIFY(text("versionsdatum").startsWith(QStringLiteral("13.08.2013 09")));
        QCOMPARE(text("Label5"), QStringLiteral("Program-Path:"));
        // The whole path, wrapped where it is too long for its place, above the copyright.
        auto *path = dialog.findChild<QLabel *>(QStringLiteral("lblprogrammpfad"));
        QCOMPARE(path->text(), appPath);
        // The label is at least as tall as its text needs at its width, so no wrapped line is cut
        // off.
        QVERIFY(path->height() >= path->heightForWidth(path->width()));
        // More than two lines tall, which proves that the long path really wraps.
        QVERIFY(path->height() > 2 * path->fontMetrics().height());
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lblcopyright"))->y() >
                path->geometry().bottom());
        QCOMPARE(text("Copyright"), QStringLiteral("Copyright: "));
        QCOMPARE(text("lblcopyright"), QStringLiteral("© Test"));
        QCOMPARE(text("Label8"), QStringLiteral("Computer-Name:"));
        QCOMPARE(text("lblcomputername"), QSysInfo::machineHostName());
        QCOMPARE(text("Label6"), QStringLiteral("Operating System:"));
        QCOMPARE(text("lblosname"), QSysInfo::prettyProductName());
        QCOMPARE(text("Label7"), QStringLiteral("OS - Directory:"));
        // On this platform the OS directory is shown as "/".
        QCOMPARE(text("lblwindowsdir"), QStringLiteral("/"));
        // Fixed positions of two labels as the dialog lays them out.
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblVersion"))->pos(), QPoint(110, 16));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("Label7"))->pos(), QPoint(310, 48));
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("ProgramIcon"))->pixmap().isNull());
        // Escape must close the dialog in each round.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
}

// A label or the logo is clicked like a button: with the left button, pressed and released on
// it, once per click.
void TestVersionWindow::clickFilter_data()
{
    QTest::addColumn<QString>("events"); // p press, r release, d double click; L/M/R button
    QTest::addColumn<int>("clicks");

    QTest::newRow("left click") << "pL rL" << 1;
    QTest::newRow("right click") << "pR rR" << 0;
    QTest::newRow("middle click") << "pM rM" << 0;
    QTest::newRow("double click: one") << "pL rL dL rL" << 1;
    QTest::newRow("two clicks") << "pL rL pL rL" << 2;
    // The release is at x = 250, beyond the label's 200-pixel width, so no click is counted.
    QTest::newRow("released outside") << "pL rL-outside" << 0;
    // A release with no press before it counts for nothing.
    QTest::newRow("release without press") << "rL" << 0;
    // A right press and release inside a left click does not cancel that left click.
    QTest::newRow("right pressed during a left click") << "pL pR rR rL" << 1;
}

void TestVersionWindow::clickFilter()
{
    QFETCH(QString, events);
    QFETCH(int, clicks);

    // The label is never shown: events are sent to it directly.
    QLabel label(QStringLiteral("Programmversion ist aktuell"));
    // 200 by 20, so the point (10, 10) is inside and (250, 10) is outside.
    label.resize(200, 20);
    int clicked = 0;
    // Each click the filter counts increments clicked.
    new ClickFilter(&label, [&clicked] { ++clicked; });
    // Worked example: "pL rL dL rL" splits into four events, a left press, a left release, a left
    // double click and a left release.
    for (const QString &event : events.split(u' ')) {
        // The second character picks the button. Anything other than L or M is taken as the right
        // button.
        const Qt::MouseButton button = event[1] == u'L'   ? Qt::LeftButton
                                       : event[1] == u'M' ? Qt::MiddleButton
                                                          : Qt::RightButton;
        const QPointF at =
            event.endsWith(QStringLiteral("outside")) ? QPointF(250, 10) : QPointF(10, 10);
        // The first character picks the event: p a press, d a double click, anything else a
        // release.
        const QEvent::Type type = event[0] == u'p'   ? QEvent::MouseButtonPress
                                  : event[0] == u'd' ? QEvent::MouseButtonDblClick
                                                     : QEvent::MouseButtonRelease;
        // As in logoOpensOnePagePerLeftClick, a release reports no button as held.
        QMouseEvent mouse(type, at, label.mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QApplication::sendEvent(&label, &mouse);
    }
    QCOMPARE(clicked, clicks);
}

QTEST_MAIN(TestVersionWindow)
#include "tst_versionwindow.moc"
