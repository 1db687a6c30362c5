// The passwords in a real desktop keyring: a gnome-keyring-daemon of the test's own D-Bus session
// (with-keyring.sh), looked at through secret-tool.
#include "support/keyringfixture.h"
#include "support/programrun.h"
#include "support/skiporfail.h"

#include <QProcess>

namespace {
// The program's entries as secret-tool finds them, "label|key|secret" each, sorted.
QStringList storedEntries()
{
    QProcess tool;
    // It writes the attributes to standard error.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                QStringLiteral("QuilmIP")});
    if (!tool.waitForFinished(60000))
        return {QStringLiteral("secret-tool did not answer")};
    QStringList entries;
    QMap<QString, QString> fields;
    const auto flush = [&] {
        if (!fields.isEmpty())
            entries << fields.value(QStringLiteral("label")) + u'|' +
                           fields.value(QStringLiteral("attribute.user")) + u'|' +
                           fields.value(QStringLiteral("secret"));
        fields.clear();
    };
    for (const QString &line : QString::fromUtf8(tool.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            flush();
        const qsizetype equals = line.indexOf(QLatin1String(" = "));
        if (equals > 0)
            fields.insert(line.left(equals), line.mid(equals + 3));
    }
    flush();
    entries.sort();
    return entries;
}

// Every password of the fixture as its keyring entry.
QStringList fixtureEntries()
{
    QStringList entries;
    const std::vector<KeyringPassword> fields = keyringPasswords(KeyringFixture::withSecondCall());
    for (qsizetype i = 0; i < KeyringFixture::passwords().size(); ++i)
        entries << QStringLiteral("QuilmIP|%1|%2")
                       .arg(fields[size_t(i)].key, KeyringFixture::passwords()[i]);
    entries.sort();
    return entries;
}

// The collection the daemon made at its unlock, locked again; unlocking it would need a person.
bool lockKeyring()
{
    return QProcess::execute(
               QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("['/org/freedesktop/secrets/collection/login']")}) == 0;
}
} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void movesPasswordsInAndOut();
    void runTakesPasswordsFromKeyring();
    void passwordsFollowReorderedCalls();
    void turnedOffAfterReorderKeepsPairs();
    void passwordCommandGoesIntoKeyring_data();
    void passwordCommandGoesIntoKeyring();
    void lockedKeyringLosesNothing();
};

void TestKeyring::initTestCase()
{
    const QString missing = qEnvironmentVariable("QUILMIP_KEYRING_MISSING");
    if (!missing.isEmpty())
        QUILMIP_SKIP_OR_FAIL(qPrintable(QStringLiteral("skipped: ") + missing));
    QCOMPARE(storedEntries(), QStringList());
}

// Turning it on empties the file's passwords once the keyring holds each; turning it off brings
// them back scrambled as before and deletes the entries.
void TestKeyring::movesPasswordsInAndOut()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    f.start();
    QSignalSpy settled(f.session.get(), &Session::keyringSettled);

    f.session->chooseKeyring(true);
    QCOMPARE(f.errors, QStringList());
    QCOMPARE(settled.size(), 1);
    QVERIFY(settled.constFirst().constFirst().value<Settings>().keyring);
    QCOMPARE(storedEntries(), fixtureEntries());
    const QByteArray inKeyring = readBytes(f.settingsFile());
    QVERIFY(inKeyring.contains("Keyring=1"));
    QCOMPARE(KeyringFixture::passwordsOf(f.fileSettings()), QStringList(5, QString()));
    for (const QString &password : KeyringFixture::passwords())
        QVERIFY(!inKeyring.contains(password.toUtf8()));
    // The close's save keeps them out of the file.
    f.session->close();
    QCOMPARE(KeyringFixture::passwordsOf(f.fileSettings()), QStringList(5, QString()));

    f.start();
    f.session->chooseKeyring(false);
    QCOMPARE(f.errors, QStringList());
    QCOMPARE(storedEntries(), QStringList());
    const Settings back = f.fileSettings();
    QVERIFY(!back.keyring);
    QCOMPARE(KeyringFixture::passwordsOf(back), KeyringFixture::passwords());
    QVERIFY(!readBytes(f.settingsFile()).contains(KeyringFixture::webPassword().toUtf8()));
    QCOMPARE(KeyringFixture::passwordsOf(f.session->settings()), KeyringFixture::passwords());
}

// Each web call's provider sees its password, which only the keyring holds.
void TestKeyring::runTakesPasswordsFromKeyring()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    f.start();
    f.session->chooseKeyring(true);
    QCOMPARE(f.errors, QStringList());
    QTRY_VERIFY(f.lookup.calls + f.lookup.callsBoth > 0);

    f.provider.clearReceived();
    QCOMPARE(f.notifyNow(), QString());
    QStringList sent;
    for (const auto &request : f.provider.receivedRequests())
        sent << request.password;
    QCOMPARE(sent,
             QStringList({KeyringFixture::webPassword(), KeyringFixture::secondWebPassword()}));
    QVERIFY(f.session->settings().webPassword.isEmpty());
    QVERIFY(f.session->settings().furtherWebCalls.constFirst().password.isEmpty());
    for (const QString &password : KeyringFixture::passwords())
        QVERIFY(!f.logText().contains(password));

    f.session->chooseKeyring(false);
    QCOMPARE(storedEntries(), QStringList());
}

namespace {
// Each provider user and the password the run sent them.
QMap<QString, QString> passwordsSent(KeyringFixture &f)
{
    f.provider.clearReceived();
    const QString failure = f.notifyNow();
    QMap<QString, QString> sent;
    if (!failure.isEmpty())
        sent.insert(QStringLiteral("failure"), failure);
    for (const auto &request : f.provider.receivedRequests())
        sent.insert(request.user, request.password);
    return sent;
}

// Each provider user and their own password.
QMap<QString, QString> ownPasswords()
{
    return {{QStringLiteral("anna"), KeyringFixture::webPassword()},
            {QStringLiteral("bert"), KeyringFixture::secondWebPassword()}};
}

// The web calls' first two swapped, as "Nach unten" does.
void swapWebCalls(Session &session)
{
    Settings settings = session.settings();
    QList<WebCallSettings> calls = webCalls(settings);
    calls.swapItemsAt(0, 1);
    setWebCalls(settings, calls);
    session.setSettings(settings);
}

// A start of the session on the fixture's files, once its first check has found the address.
bool startAndCheck(KeyringFixture &f)
{
    const int before = f.lookup.calls + f.lookup.callsBoth;
    f.start();
    return QTest::qWaitFor([&] { return f.lookup.calls + f.lookup.callsBoth > before; });
}
} // namespace

// Web calls moved in the list take their passwords along: each provider gets its own in the run,
// after the close and at the next start; a removed call's entry goes, and no call takes it over.
void TestKeyring::passwordsFollowReorderedCalls()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    QVERIFY(startAndCheck(f));
    f.session->chooseKeyring(true);
    QCOMPARE(f.errors, QStringList());
    const QMap<QString, QString> own = ownPasswords();

    swapWebCalls(*f.session);
    QCOMPARE(passwordsSent(f), own);

    f.session->close();
    QVERIFY(startAndCheck(f));
    QCOMPARE(webCalls(f.session->settings()).constFirst().user, QStringLiteral("bert"));
    QCOMPARE(passwordsSent(f), own);

    // bert's call goes; a call added in its place has no password of anybody's.
    Settings settings = f.session->settings();
    QList<WebCallSettings> calls = webCalls(settings);
    calls.removeFirst();
    WebCallSettings added = calls.constFirst();
    added.user = QStringLiteral("carl");
    added.keyringEntry.clear();
    calls << added;
    setWebCalls(settings, calls);
    f.session->setSettings(settings);
    QCOMPARE(passwordsSent(f),
             (QMap<QString, QString>{{QStringLiteral("anna"), KeyringFixture::webPassword()},
                                     {QStringLiteral("carl"), QString()}}));
    f.session->close();
    QVERIFY(!storedEntries().join(u'\n').contains(KeyringFixture::secondWebPassword()));
    QVERIFY(startAndCheck(f));
    QCOMPARE(passwordsSent(f)[QStringLiteral("carl")], QString());

    f.session->chooseKeyring(false);
    QCOMPARE(storedEntries(), QStringList());
}

// Turned off after the list was reordered: the file pairs each password with its own call at once,
// not only at the close.
void TestKeyring::turnedOffAfterReorderKeepsPairs()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    f.start();
    f.session->chooseKeyring(true);
    swapWebCalls(*f.session);
    f.session->chooseKeyring(false);
    QCOMPARE(f.errors, QStringList());
    QMap<QString, QString> inFile;
    for (const WebCallSettings &call : webCalls(f.fileSettings()))
        inFile.insert(call.user, call.password);
    QCOMPARE(inFile, ownPasswords());
    QCOMPARE(storedEntries(), QStringList());
}

void TestKeyring::passwordCommandGoesIntoKeyring_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("key");
    QTest::newRow("first web call") << "WEB"
                                    << "WEB/Password";
    QTest::newRow("second web call") << "web2"
                                     << "WEB2/Password";
}

// quilmipd --password with the passwords in the keyring: the new one goes there, and the file's
// older one, which would be used before it, is emptied.
void TestKeyring::passwordCommandGoesIntoKeyring()
{
    QFETCH(QString, channel);
    QFETCH(QString, key);
    ProgramRun command;
    command.useService();
    QVERIFY(QDir().mkpath(command.dataFolder()));
    const QString settingsFile = settingsIniPath(command.dataFolder() + u'/');
    writeBytes(settingsFile, "[Einstellungen]\r\nKeyring=1\r\n[WEB]\r\nPassword=R4rHV+\r\n"
                             "[WEB2]\r\nPassword=R4rHV+\r\n");
    QVERIFY(command.start({QStringLiteral("--password"), channel}));
    command.closeStandardInput(KeyringFixture::webPassword().toUtf8() + "\n");
    QVERIFY(command.waitForExit());
    QCOMPARE(command.exitCode(), 0);
    QCOMPARE(storedEntries(),
             QStringList(QStringLiteral("QuilmIP|%1|").arg(key) + KeyringFixture::webPassword()));
    const Settings stored = loadSettings(IniFile(settingsFile)).settings;
    QCOMPARE(webCalls(stored).at(key == u"WEB/Password" ? 0 : 1).password, QString());
    QVERIFY(!command.standardOutput().contains(KeyringFixture::webPassword()));

    QString problem;
    QVERIFY2(Keyring().remove(key, &problem), qPrintable(problem));
}

// Locked, with no person to unlock it: the move and the run fail naming the keyring, and every
// password stays where it was.
void TestKeyring::lockedKeyringLosesNothing()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    const QByteArray before = readBytes(f.settingsFile());
    QVERIFY(lockKeyring());
    f.start();
    const QString differs = f.refusedMove(before);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
