#include "log/logphrases.h"
#include "support/scriptedchannels.h"
#include "support/testfiles.h"
#include "support/windowfixture.h"
#include "ui/settingspage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A field of the settings page by its kind: check box, number, choice, one line or several lines.
void setField(const WindowFixture &p, const QString &name, const QVariant &value)
{
    // findChild searches the whole window tree by object name, so each name used by the tests is
    // assumed to be unique in the window.
    QWidget *widget = p.window->findChild<QWidget *>(name);
    // On failure QVERIFY2 returns from this helper only, and the calling test goes on. QtTest has
    // already recorded the failure by then.
    QVERIFY2(widget, qPrintable(name));
    // Each kind takes the QVariant converted to its own type. A combo box is set by index, not by
    // text, so data rows hold positions: cbEmailSecurity 2 picks the third entry. Any other class,
    // such as a QLabel, fails with the widget's name.
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        box->setChecked(value.toBool());
    else if (auto *spin = qobject_cast<QSpinBox *>(widget))
        spin->setValue(value.toInt());
    else if (auto *choice = qobject_cast<QComboBox *>(widget))
        choice->setCurrentIndex(value.toInt());
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        line->setText(value.toString());
    else if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
        text->setPlainText(value.toString());
    else
        QFAIL(qPrintable(name));
}

// Returns the value in the same form setField takes (bool, int, index or QString), so a value
// written and read back compares equal as a QVariant. A missing widget or one of another kind
// gives an invalid QVariant. There is no QVERIFY here because the function is also called inside a
// QVERIFY2 message.
QVariant fieldValue(const WindowFixture &p, const QString &name)
{
    QWidget *widget = p.window->findChild<QWidget *>(name);
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return box->isChecked();
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        return spin->value();
    if (auto *choice = qobject_cast<QComboBox *>(widget))
        return choice->currentIndex();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
        return text->toPlainText();
    return {};
}

void closeWindow(WindowFixture &p)
{
    // The spy must exist before the click, because the count is read right after it without
    // waiting. A close that emitted later, or emitted twice, fails the comparison.
    QSignalSpy closed(p.window.get(), &MainWindow::closed);
    p.field<QPushButton>("AdvMetroTile1")->click(); // "Beenden"
    QCOMPARE(closed.count(), 1);
}

// A new window on the same program and data folders, as at the next program start.
void reopen(WindowFixture &p)
{
    // The fixture keeps its folders, so the new window reads what the closed one wrote. Widget
    // pointers taken earlier must be fetched again, as webCallListFollowsSelection does with the
    // list.
    p.start();
}

} // namespace

// Each private slot is a QtTest case. A slot with the _data suffix supplies rows to the slot of
// the same name, which then runs once per row.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void fieldsComeBackAfterClose_data();
    void fieldsComeBackAfterClose();
    void webCallChoicesInFileOrder();
    void webCallListFollowsSelection();
    void webCallTestShowsAnswer();
    void webCallListRefusedOnSave_data();
    void webCallListRefusedOnSave();
    void templateFillsFields_data();
    void templateFillsFields();
    void choiceFillsUsualPort_data();
    void choiceFillsUsualPort();
    void unknownSecurityShowsNoChoice();
    void accentColourIsStoredAtOnce();
    void senderNameComesFromTheDatabase();
    void unwritableSettingsFileStillSavesLogBook();
    void filesLiveWhereTheUserMayWrite_data();
    void filesLiveWhereTheUserMayWrite();

private:
};

void TestSettingsWindow::fieldsComeBackAfterClose_data()
{
    // A single column holds the whole row as a map from widget name to the value to enter and
    // expect back.
    QTest::addColumn<QVariantMap>("fields");

    // Values differ from the defaults and include non-ASCII letters, quotes, backslashes, brackets
    // and outer blanks, so storing must keep them unchanged. A QVariantMap iterates in key order,
    // and upper case sorts first: AdvSpinEdit1 and the CheckBoxes, then cb…, chk…, edt…. So
    // cbEmailSecurity 2 gives 465 before edtEmailPort sets 2525, and cbftpsecurity 1 gives 21
    // before 990. cbWebInhaltstyp sorts before cbWebVorlage, and template 1 itself puts in content
    // type 2 (see templateFillsFields), so the expected 2 still holds.
    QTest::newRow("every field changed") << QVariantMap{
        {"CheckBox1", true},
        {"CheckBox2", true},
        {"chkHinweis", false},
        {"CheckBox3", true},
        {"CheckBox4", true},
        {"CheckBox5", false},
        {"AdvSpinEdit1", 17},
        {"edtLookupServices", QStringLiteral("https://a.example\nhttp://127.0.0.1:8080/ip")},
        {"chkIPv6", true},
        {"edtLookupServicesV6", QStringLiteral("http://[::1]:8080/ip\nhttps://b.example")},
        {"edtEmailAdresse", QStringLiteral("jörg@example.org")},
        {"edtEmailServer", QStringLiteral("127.0.0.1:2525")},
        {"edtEmailUser", QStringLiteral("Jörg Müller")},
        // outside the scrambler's range, and blanks at the ends that reading would trim
        {"edtEmailPassword", QStringLiteral(" pä ss ")},
        {"edtemailrec", QStringLiteral("a@example.org;\nb@example.org\n\n c@example.org \n")},
        {"edtftphost", QStringLiteral("127.0.0.1")},
        {"edtftpuser", QStringLiteral("ftp-nutzer")},
        {"edtftppassword", QStringLiteral("\"Kenn\\wort ß\"")},
        {"edtftptarget", QStringLiteral("/web/ip.txt")},
        // the choices come first (map order) and put in their usual ports; typed ones replace them
        {"cbEmailSecurity", 2},
        {"edtEmailPort", 2525},
        {"cbftpsecurity", 1},
        {"edtftpport", 990},
        {"edtProxyserver", QStringLiteral("127.0.0.1:3128")},
        {"edtProxyUser", QStringLiteral("'proxy user'")},
        {"edtProxyPassword", QStringLiteral(" klar text ")},
        // the template first: it fills the fields, which the typed texts then replace
        {"cbWebVorlage", 1},
        {"cbWebInhaltstyp", 2},
        {"chkWebAktiv", true},
        {"edtWebAdresse",
         QStringLiteral("https://127.0.0.1:8443/nic/update?hostname=heim.example&myip={IP}")},
        {"edtWebInhalt", QStringLiteral("{\"ip\": \"{IP}\",\n\"pfad\": \"C:\\\\neu\"}\n")},
        {"edtWebBenutzer", QStringLiteral(" Jörg ")},
        {"edtWebPasswort", QStringLiteral(" ge=heim\\n ")},
    };
    // Empty texts must stay empty and not turn back into the defaults of missing keys.
    QTest::newRow("everything emptied") << QVariantMap{
        {"CheckBox1", false},   {"CheckBox2", false},        {"CheckBox3", false},
        {"chkHinweis", true},   {"CheckBox4", false},        {"CheckBox5", false},
        {"AdvSpinEdit1", 59},   {"edtLookupServices", ""},   {"edtEmailAdresse", ""},
        {"edtEmailServer", ""}, {"edtEmailUser", ""},        {"edtEmailPassword", ""},
        {"edtemailrec", ""},    {"edtftphost", ""},          {"edtftpuser", ""},
        {"edtftppassword", ""}, {"edtftptarget", ""},        {"edtProxyserver", ""},
        {"edtProxyUser", ""},   {"edtProxyPassword", ""},    {"chkWebAktiv", false},
        {"cbWebVorlage", 0},    {"cbWebInhaltstyp", 0},      {"edtWebAdresse", ""},
        {"edtWebInhalt", ""},   {"edtWebBenutzer", ""},      {"edtWebPasswort", ""},
        {"chkIPv6", false},     {"edtLookupServicesV6", ""},
    };
}

void TestSettingsWindow::fieldsComeBackAfterClose()
{
    QFETCH(QVariantMap, fields);
    WindowFixture p;
    p.channels = scriptedChannels();
    // The scripted channels must be set before start, since the deferred start looks the address
    // up through them.
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // On a first start the found address shows, and there is no previous one yet.
    QCOMPARE(p.field<QLabel>("lblIPAdresse")->text(), QStringLiteral("203.0.113.7"));
    QVERIFY(p.field<QLabel>("lblvorherigeIP")->text().isEmpty());

    // Fields are entered in the map's key order, which is the order the data row's comments rely
    // on.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        setField(p, it.key(), it.value());
    // "Einstellungen speichern" applies the fields; only the close writes the file.
    p.field<QPushButton>("AdvMetroTile12")->click();
    // The file is read from the data folder, not the program folder.
    const QString iniPath = p.dataPath() + QStringLiteral("QuilmIP.INI");
    // Before the close the file holds only the section header and PrefColor, with CRLF line ends.
    // Any field written by the save tile would break this exact byte comparison.
    QCOMPARE(readBytes(iniPath), QByteArray("[QuilmIP]\r\nPrefColor=8388608\r\n"));

    // The close writes the fields; the reopen then builds a fresh window that must show them.
    closeWindow(p);
    reopen(p);
    // Checked before the deferred start, which would look the address up again.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        QVERIFY2(fieldValue(p, it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ") + fieldValue(p, it.key()).toString()));
    // The address found was never notified: the next start compares with the one before it.
    QVERIFY(p.field<QLabel>("lblvorherigeIP")->text().isEmpty());
}

// WEB/Template stores the entry's position, WEB/ContentType its text.
namespace {
// Texts of the list rows from top to bottom, so a comparison checks both names and order.
QStringList listedCalls(const WindowFixture &p)
{
    QStringList names;
    const auto *list = p.field<QListWidget>("lstWebAufrufe");
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// The name field shows the call chosen in the list.
QString shownName(const WindowFixture &p)
{
    return p.field<QLineEdit>("edtWebName")->text();
}
} // namespace

// Add, move, choose and remove: the fields show the chosen call, the session and the saved file
// hold the list in its order.
void TestSettingsWindow::webCallListFollowsSelection()
{
    // No scripted channels here: only the list and its fields are used.
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // This pointer belongs to the first window and is fetched again after the reopen.
    auto *list = p.field<QListWidget>("lstWebAufrufe");
    const auto button = [&p](const char *name) {
        return p.field<QPushButton>(name);
    };
    // A fresh start holds one call under a default name. With a single entry, removing and moving
    // are off.
    QCOMPARE(listedCalls(p), QStringList({QStringLiteral("Web-Aufruf 1")}));
    for (const char *name : {"btnWebEntfernen", "btnWebHoch", "btnWebRunter"})
        QVERIFY2(!button(name)->isEnabled(), name);

    // The name typed here goes into the only call before a second one is added.
    p.field<QLineEdit>("edtWebName")->setText(QStringLiteral("Erster"));
    // The new call is appended at row 1 and chosen, and the fields are cleared for it.
    button("btnWebNeu")->click();
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(shownName(p), QString());
    p.field<QLineEdit>("edtWebName")->setText(QStringLiteral("Zweiter"));
    p.field<QLineEdit>("edtWebAdresse")->setText(QStringLiteral("https://127.0.0.1/zwei"));
    // The last row can move up but not down.
    QVERIFY(button("btnWebHoch")->isEnabled());
    QVERIFY(!button("btnWebRunter")->isEnabled());

    // The selection follows the moved call to row 0, and the fields still show its address.
    button("btnWebHoch")->click();
    QCOMPARE(listedCalls(p), QStringList({QStringLiteral("Zweiter"), QStringLiteral("Erster")}));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(p.field<QLineEdit>("edtWebAdresse")->text(), QStringLiteral("https://127.0.0.1/zwei"));
    // Choosing row 1 loads the other call, whose address was never typed, so the field is empty.
    list->setCurrentRow(1);
    QCOMPARE(shownName(p), QStringLiteral("Erster"));
    QCOMPARE(p.field<QLineEdit>("edtWebAdresse")->text(), QString());
    // The session holds the first list entry in its own web fields and the rest in
    // furtherWebCalls, already without a save.
    QCOMPARE(p.session->settings().webName, QStringLiteral("Zweiter"));
    QCOMPARE(p.session->settings().furtherWebCalls.size(), 1);
    QCOMPARE(p.session->settings().furtherWebCalls.constFirst().name, QStringLiteral("Erster"));

    // Kept at the close, shown again at the next start.
    closeWindow(p);
    reopen(p);
    // The INI is read through loadSettings directly, so the file's content is checked apart from
    // the window.
    const Settings saved = loadSettings(IniFile(settingsIniPath(p.dataPath()))).settings;
    QCOMPARE(saved.webUrl, QStringLiteral("https://127.0.0.1/zwei"));
    QCOMPARE(saved.furtherWebCalls.size(), 1);
    QCOMPARE(saved.furtherWebCalls.constFirst().name, QStringLiteral("Erster"));
    QCOMPARE(listedCalls(p), QStringList({QStringLiteral("Zweiter"), QStringLiteral("Erster")}));

    list = p.field<QListWidget>("lstWebAufrufe");
    list->setCurrentRow(1);
    // Removing row 1 leaves only the first call, which becomes the one shown, and furtherWebCalls
    // empties.
    button("btnWebEntfernen")->click();
    QCOMPARE(listedCalls(p), QStringList({QStringLiteral("Zweiter")}));
    QCOMPARE(shownName(p), QStringLiteral("Zweiter"));
    QVERIFY(p.session->settings().furtherWebCalls.isEmpty());
}

// "Jetzt testen" against a local server that answers only once the test has looked at the page:
// meanwhile the tile is busy and the list held; then the status and the answer's first line show,
// and the log book has the call marked as a test.
void TestSettingsWindow::webCallTestShowsAnswer()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    auto *tile = p.field<QPushButton>("btnWebTesten");
    const QString caption = tile->text();
    // listen without a port lets the system choose one, which the address typed below takes from
    // serverPort.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QStringList seenWhileOut;
    // The comparison right after the click expects the answer to be handled when click() returns.
    // So these handlers must run while the click is still being processed.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            // peek leaves the data buffered, so each readyRead looks at everything received so
            // far, up to 4096 bytes. The answer goes out only once the blank line ending the
            // request header is in.
            if (!socket->peek(4096).contains("\r\n\r\n"))
                return;
            // The tile's enabled state, its caption and the list's enabled state are recorded as 0
            // or 1 texts while the request is out.
            seenWhileOut << QString::number(tile->isEnabled()) << tile->text()
                         << QString::number(p.field<QListWidget>("lstWebAufrufe")->isEnabled());
            // Content-Length 21 counts the whole body: "good " is 5, the address 11, the newline 1
            // and "mehr" 4. The body has two lines, so the test can check that only the first is
            // shown.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 21\r\nConnection: close\r\n\r\n"
                          "good 203.0.113.7\nmehr");
            socket->disconnectFromHost();
        });
    });
    p.field<QLineEdit>("edtWebName")->setText(QStringLiteral("Telefon"));
    p.field<QLineEdit>("edtWebAdresse")
        ->setText(QStringLiteral("http://127.0.0.1:%1/test").arg(server.serverPort()));

    tile->click();
    // While the request is out, the tile is disabled and shows the busy caption, and the list is
    // disabled too.
    QCOMPARE(seenWhileOut, QStringList({QStringLiteral("0"), QStringLiteral("Test läuft …"),
                                        QStringLiteral("0")}));
    // The result label gives the status and the first body line. The text after the newline must
    // be absent.
    const QString shown = p.field<QLabel>("lblWebTestErgebnis")->text();
    QVERIFY2(shown.contains(QStringLiteral("HTTP-Status 200: good 203.0.113.7")),
             qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("mehr")));
    // Afterwards the tile is usable again and shows its original caption.
    QVERIFY(tile->isEnabled());
    QCOMPARE(tile->text(), caption);
    // The expected ending of the log line is built from the LogPhrase texts, the call's name and
    // the status code.
    const QString logged = LogPhrase::webCallTest.toString() + QStringLiteral(" Telefon") +
                           LogPhrase::testDone.toString() + QStringLiteral("200");
    // One list: iterators of two calls' lists would point into two containers.
    const QStringList lines = p.logLines();
    // The message lists all log lines, so a failure shows what was logged instead.
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const QString &line) { return line.endsWith(logged); }),
             qPrintable(lines.join(u'\n')));
}

void TestSettingsWindow::webCallListRefusedOnSave_data()
{
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("headers");
    // A non-empty refusal is the expected beginning of the problem text; the call's own reason
    // must follow it.
    QTest::addColumn<QString>("refusal"); // empty: kept

    // Distinct names and a well-formed header pass.
    QTest::newRow("own names") << "Zweiter"
                               << "X-Gotify-Key: abc" << QString();
    // Both calls unnamed: the test clears the first name too when secondName is empty, and that
    // list is kept.
    QTest::newRow("unnamed twice") << ""
                                   << "" << QString();
    // Names clash regardless of case and outer blanks. The message quotes the name as „telefon“,
    // without the blanks.
    QTest::newRow("same name in other case and blanks") << "  telefon "
                                                        << ""
                                                        << "Zwei Web-Aufrufe heißen „telefon“";
    // A header line without a colon is refused, and the prefix names the call.
    QTest::newRow("header line without colon") << "Zweiter"
                                               << "Authorization Bearer abc"
                                               << "Web-Aufruf „Zweiter“: ";
    // A header the call sets itself is refused in the same way.
    QTest::newRow("header the call sets itself") << "Zweiter"
                                                 << "Content-Length: 3"
                                                 << "Web-Aufruf „Zweiter“: ";
}

// "Speichern" refuses a list whose calls the retry and the holds could not tell apart, or whose
// header lines the call would refuse, with the call's own reason.
void TestSettingsWindow::webCallListRefusedOnSave()
{
    QFETCH(QString, secondName);
    QFETCH(QString, headers);
    QFETCH(QString, refusal);
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // The first call is named Telefon, except in the row where both calls stay unnamed.
    p.field<QLineEdit>("edtWebName")
        ->setText(secondName.isEmpty() ? QString() : QStringLiteral("Telefon"));
    p.field<QPushButton>("btnWebNeu")->click();
    p.field<QLineEdit>("edtWebName")->setText(secondName);
    p.field<QPlainTextEdit>("edtWebKopfzeilen")->setPlainText(headers);
    // The check is called on the page directly. It sees the fields of the chosen call as typed,
    // without any save.
    const QString problem = p.window->findChild<SettingsPage *>()->webCallListProblem();
    if (refusal.isEmpty())
        QCOMPARE(problem, QString());
    else
        QVERIFY2(problem.startsWith(refusal) && problem.size() > refusal.size(),
                 qPrintable(problem));
    // No row's message may repeat the header value.
    QVERIFY(!problem.contains(QStringLiteral("abc")));
}

// No wait for the deferred start: the entries exist right after start.
void TestSettingsWindow::webCallChoicesInFileOrder()
{
    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    const auto entries = [&p](const char *name) {
        QStringList texts;
        auto *choice = p.field<QComboBox>(name);
        for (int i = 0; i < choice->count(); ++i)
            texts << choice->itemText(i);
        return texts;
    };
    // A stored template is a position, so the order of these entries decides which template an
    // existing file refers to.
    QCOMPARE(entries("cbWebVorlage"),
             (QStringList{"Eigene Adresse", "DynDNS2-Protokoll", "DuckDNS", "dynv6", "ntfy",
                          "Cloudflare", "Gotify", "Telegram", "Discord", "Slack", "Matrix",
                          "JSON-Webhook"}));
    QCOMPARE(entries("cbWebInhaltstyp"),
             (QStringList{"application/json", "application/x-www-form-urlencoded", "text/plain"}));
}

void TestSettingsWindow::templateFillsFields_data()
{
    // choice is the template's index, contentType an index into cbWebInhaltstyp, and
    // credentialsKept tells whether user name and password survive the choice.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("contentType");
    QTest::addColumn<bool>("credentialsKept");

    const QString own = QStringLiteral("https://127.0.0.1/eigen?ip={IP}");
    // The own-address entry changes nothing, so the values expected are the ones the test typed
    // beforehand.
    QTest::newRow("Eigene Adresse leaves the fields") << 0 << own << "ip={IP}" << 1 << true;
    // This template keeps user name and password and clears the body.
    QTest::newRow("DynDNS2 with Basic authentication")
        << 1 << "https://HOST/nic/update?hostname=DEINE-DOMAIN&myip={IP}"
        << "" << 2 << true;
    // DuckDNS carries its token in the address and clears the credentials.
    QTest::newRow("DuckDNS")
        << 2 << "https://www.duckdns.org/update?domains=DEINE-DOMAIN&token=DEIN-TOKEN&ip={IP}"
        << "" << 2 << false;
    QTest::newRow("dynv6")
        << 3 << "https://dynv6.com/api/update?hostname=DEINE-DOMAIN&token=DEIN-TOKEN&ipv4={IP}"
        << "" << 2 << false;
    QTest::newRow("ntfy") << 4 << "https://ntfy.sh/DEIN-THEMA"
                          << "Neue IP-Adresse: {IP} (vorher {ALTE_IP})" << 2 << false;
}

// Choosing a template fills the fields; they stay editable, and the session has what they show.
void TestSettingsWindow::templateFillsFields()
{
    QFETCH(int, choice);
    QFETCH(QString, url);
    QFETCH(QString, body);
    QFETCH(int, contentType);
    QFETCH(bool, credentialsKept);

    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    // The user's own entries, made after another choice than the one under test.
    setField(p, QStringLiteral("cbWebVorlage"), choice == 0 ? 3 : 0);
    // These are entered in key order: the content type first, then the text fields.
    const QVariantMap own{{"edtWebAdresse", QStringLiteral("https://127.0.0.1/eigen?ip={IP}")},
                          {"edtWebInhalt", QStringLiteral("ip={IP}")},
                          {"cbWebInhaltstyp", 1},
                          {"edtWebBenutzer", QStringLiteral("anna")},
                          {"edtWebPasswort", QStringLiteral("geheim")}};
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        setField(p, it.key(), it.value());

    // Choosing the template under test.
    setField(p, QStringLiteral("cbWebVorlage"), choice);
    QCOMPARE(fieldValue(p, QStringLiteral("edtWebAdresse")).toString(), url);
    QCOMPARE(fieldValue(p, QStringLiteral("edtWebInhalt")).toString(), body);
    QCOMPARE(fieldValue(p, QStringLiteral("cbWebInhaltstyp")).toInt(), contentType);
    QCOMPARE(fieldValue(p, QStringLiteral("edtWebBenutzer")).toString(),
             credentialsKept ? QStringLiteral("anna") : QString());
    QCOMPARE(fieldValue(p, QStringLiteral("edtWebPasswort")).toString(),
             credentialsKept ? QStringLiteral("geheim") : QString());

    // replace changes url itself and returns it, so edited and url are the same text. Rows without
    // DEINE-DOMAIN keep their address; for DuckDNS it becomes domains=heim.
    const QString edited = url.replace(QStringLiteral("DEINE-DOMAIN"), QStringLiteral("heim"));
    setField(p, QStringLiteral("edtWebAdresse"), edited);
    // The session follows the field edit at once, without any save click.
    QCOMPARE(p.session->settings().webTemplate, choice);
    QCOMPARE(p.session->settings().webUrl, edited);
}

void TestSettingsWindow::choiceFillsUsualPort_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("portField");
    // entries are the indices chosen in turn, and ports the expected field value after each
    // choice.
    QTest::addColumn<int>("typedPort"); // 0: the user types nothing
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<QList<int>>("ports"); // the field after each choice

    const QString mail = QStringLiteral("cbEmailSecurity");
    const QString mailPort = QStringLiteral("edtEmailPort");
    // Each e-mail entry puts in its usual port: 1 gives 587, 2 gives 465, 0 gives 25.
    QTest::newRow("e-mail: every entry in turn")
        << mail << mailPort << 0 << QList<int>{1, 2, 0, 2} << QList<int>{587, 465, 25, 465};
    // A typed port stays over every later choice.
    QTest::newRow("e-mail: a typed port stays")
        << mail << mailPort << 2525 << QList<int>{1, 2} << QList<int>{2525, 2525};
    // Typing 25, the usual port of entry 0 where the field starts, counts as not typed, so
    // choosing entry 2 still gives 465.
    QTest::newRow("e-mail: typing the usual port of the entry keeps it following")
        << mail << mailPort << 25 << QList<int>{2} << QList<int>{465};
    const QString ftp = QStringLiteral("cbftpsecurity");
    const QString ftpPort = QStringLiteral("edtftpport");
    // Both FTP entries shown give port 21.
    QTest::newRow("FTP: explicit FTPS keeps port 21")
        << ftp << ftpPort << 0 << QList<int>{1, 0} << QList<int>{21, 21};
    QTest::newRow("FTP: a typed port stays")
        << ftp << ftpPort << 2121 << QList<int>{1, 0} << QList<int>{2121, 2121};
}

void TestSettingsWindow::choiceFillsUsualPort()
{
    QFETCH(QString, choice);
    QFETCH(QString, portField);
    QFETCH(int, typedPort);
    QFETCH(QList<int>, entries);
    QFETCH(QList<int>, ports);

    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    auto *box = p.field<QComboBox>(qPrintable(choice));
    auto *port = p.field<QSpinBox>(qPrintable(portField));
    // Both security boxes start at their first entry.
    QCOMPARE(box->currentIndex(), 0);
    if (typedPort) {
        // The port is entered as key presses after clearing, the way a user types it, and the
        // result is checked before any choice.
        port->clear();
        QTest::keyClicks(port, QString::number(typedPort));
        QCOMPARE(port->value(), typedPort);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Changing the index is what puts in the usual port, when the typed port allows it.
        box->setCurrentIndex(entries.at(i));
        QCOMPARE(port->value(), ports.at(i));
    }
}

// A security the file holds but this version does not know: nothing chosen on the page, the
// upload refused with the reason, and the stored value kept until the user chooses one.
void TestSettingsWindow::unknownSecurityShowsNoChoice()
{
    WindowFixture p;
    // The file is written before the start: FTP holds a security value outside the page's entries,
    // and e-mail a known one.
    writeBytes(p.dataPath() + QStringLiteral("QuilmIP.INI"),
               "[FTP]\r\nactive=1\r\nSecurity=5\r\n[EMAIL]\r\nSecurity=1\r\n");
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // Index -1 means no entry is chosen for the unknown value.
    QCOMPARE(p.field<QComboBox>("cbftpsecurity")->currentIndex(), -1);
    QCOMPARE(p.field<QComboBox>("cbEmailSecurity")->currentIndex(), 1);
    // The notification attempt writes the refusal as the last log line.
    p.field<QPushButton>("AdvMetroTile6")->click(); // "jetzt benachrichtigen"
    QVERIFY2(p.logLines().constLast().endsWith(
                 QStringLiteral(" Benachrichtigung fehlgeschlagen: Die Verbindungssicherheit in "
                                "\"FTP/Security\" ist unbekannt. Bitte wählen Sie sie in den "
                                "Einstellungen aus.")),
             qPrintable(p.logLines().constLast()));
    closeWindow(p);
    // The close writes the file, and the unknown value is still in it because the user chose
    // nothing.
    QVERIFY(readBytes(p.dataPath() + QStringLiteral("QuilmIP.INI")).contains("Security=5\r\n"));
}

void TestSettingsWindow::accentColourIsStoredAtOnce()
{
    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    const QString iniPath = p.dataPath() + QStringLiteral("QuilmIP.INI");
    // Releasing the left button on Shape2 picks its colour, and the file is rewritten at once,
    // before any close.
    QTest::mouseRelease(p.field<QWidget>("Shape2"), Qt::LeftButton);
    QCOMPARE(readBytes(iniPath), QByteArray("[QuilmIP]\r\nPrefColor=16697142\r\n"));

    closeWindow(p);
    reopen(p);
    // After the reopen both the stored integer and the panel's colour are checked, so the mapping
    // from one to the other is fixed by this test.
    QCOMPARE(p.window->accentColorValue(), 16697142);
    QCOMPARE(p.field<QWidget>("AdvPanel1")->palette().color(QPalette::Window),
             QColor(0x36, 0xC7, 0xFE));
    // startsWith, because the close also writes the other sections after this one.
    QVERIFY(readBytes(iniPath).startsWith("[QuilmIP]\r\nPrefColor=16697142\r\n"));
}

void TestSettingsWindow::senderNameComesFromTheDatabase()
{
    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    closeWindow(p); // the database file, its table and the record now exist
    {
        // A separate named connection keeps the default one untouched. The block ends db and query
        // before removeDatabase, since Qt warns when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
        // The database file lies in p.folder and opens with the SQLite driver despite its
        // extension.
        db.setDatabaseName(p.folder.filePath(QStringLiteral("quilmip.mdb")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("UPDATE SYSDAT SET Vorname = 'Erika', Nachname = 'Musterfrau'")));
        // SYSDAT holds exactly one record.
        QCOMPARE(query.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    const QString iniPath = p.dataPath() + QStringLiteral("QuilmIP.INI");
    QByteArray ini = readBytes(iniPath);
    // After the close the file has no Name key, so one is written by hand to see which source
    // wins.
    QVERIFY(!ini.contains("\r\nName="));
    ini.replace("[EMAIL]\r\n", "[EMAIL]\r\nName=Alter Name\r\n");
    writeBytes(iniPath, ini);

    reopen(p);
    // Before the deferred start the field shows the INI value; afterwards the database name
    // replaces it.
    QCOMPARE(p.field<QLineEdit>("edtemailName")->text(), QStringLiteral("Alter Name"));
    QVERIFY(p.waitForDeferredStart());
    QCOMPARE(p.field<QLineEdit>("edtemailName")->text(), QStringLiteral("Erika Musterfrau"));

    closeWindow(p); // the name is read, never written
    // The hand-written line survives the close unchanged.
    QVERIFY(readBytes(iniPath).contains("[EMAIL]\r\nName=Alter Name\r\n"));
}

void TestSettingsWindow::unwritableSettingsFileStillSavesLogBook()
{
    WindowFixture p;
    p.channels = scriptedChannels();
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // A folder in the file's place: even root cannot write it.
    const QString iniPath = p.dataPath() + QStringLiteral("QuilmIP.INI");
    // A directory of the same name takes the file's place, so any attempt to write the settings
    // fails.
    QVERIFY(QFile::remove(iniPath));
    QVERIFY(QDir().mkdir(iniPath));
    // Changing a field gives the close something to write.
    p.field<QSpinBox>("AdvSpinEdit1")->setValue(9);

    closeWindow(p);
    // The close did not replace the directory.
    QVERIFY(QFileInfo(iniPath).isDir());
    const QString saved =
        QString::fromUtf8(readBytes(p.folder.filePath(QStringLiteral("QuilmIP.txt"))));
    // The log book is still saved despite the failed settings write. It ends with the shutdown
    // line, so it was written last.
    QVERIFY2(saved.contains(QStringLiteral(" Programmstart\r\n")), qPrintable(saved));
    QVERIFY2(saved.endsWith(QStringLiteral(" Programm wurde beendet\r\n")), qPrintable(saved));
}

void TestSettingsWindow::filesLiveWhereTheUserMayWrite_data()
{
    // Whether the program folder can be written.
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable program folder") << true;
    QTest::newRow("program folder out of reach") << false;
}

// The field shows where IP.txt really is; the log book and the database are beside it.
void TestSettingsWindow::filesLiveWhereTheUserMayWrite()
{
    QFETCH(bool, writable);
    WindowFixture p;
    p.channels = scriptedChannels();
    // A folder that does not exist cannot be written by anyone, root included.
    const QString appPath = writable ? p.appPath() : p.appPath() + QStringLiteral("fehlt/");
    // Files go to the program folder when it is writable, otherwise to the data folder.
    const QString filesPath = writable ? p.appPath() : p.dataPath();
    p.programFolder = appPath;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    // The field shows the path actually used for IP.txt.
    QCOMPARE(p.field<QLineEdit>("edtftpsource")->text(), filesPath + QStringLiteral("IP.txt"));
    p.field<QPushButton>("AdvMetroTile6")->click(); // "jetzt benachrichtigen"
    // Notifying writes the found address to IP.txt with a CRLF line end.
    QCOMPARE(readBytes(filesPath + QStringLiteral("IP.txt")), QByteArray("203.0.113.7\r\n"));
    closeWindow(p);
    // After the close the log book and the database lie in the same folder as IP.txt.
    for (const char *name : {"QuilmIP.txt", "quilmip.mdb"})
        QVERIFY2(QFile::exists(filesPath + QLatin1String(name)), name);
}

// QTEST_MAIN creates the application object and runs every private slot in turn. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
