// The passwords' place without a keyring to reach (no session bus): the file goes on as before.
#include "support/keyringfixture.h"

class TestKeyringUnreachable : public QObject
{
    Q_OBJECT

private slots:
    void choiceRefusedFileUnchanged();
    void runFailsNamingTheKeyring();
    void fileWithoutTheChoiceStaysByteForByte();
};

void TestKeyringUnreachable::choiceRefusedFileUnchanged()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    const QByteArray before = readBytes(f.settingsFile());
    f.start();
    const QString differs = f.refusedMove(before);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// The choice made elsewhere, the file's passwords empty: the run fails, the provider is never
// called with an empty password, and the next check retries.
void TestKeyringUnreachable::runFailsNamingTheKeyring()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    IniFile ini(f.settingsFile());
    setSettingTexts(ini, {{QStringLiteral("WEB/Password"), QString()},
                          {QStringLiteral("PS/User"), QString()},
                          {QStringLiteral("Einstellungen/Keyring"), QStringLiteral("1")}});
    f.start();
    QTRY_VERIFY(f.lookup.calls + f.lookup.callsBoth > 0);
    f.provider.clearReceived();

    const QString failure = f.notifyNow();
    QVERIFY2(failure.startsWith(QStringLiteral("Schlüsselbund nicht erreichbar: ")),
             qPrintable(failure));
    QCOMPARE(f.provider.receivedRequests().size(), 0);
    QVERIFY(f.logText().contains(QStringLiteral(" Benachrichtigung fehlgeschlagen: ") + failure));
    QVERIFY(f.session->notificationRun().hasPendingFailure());
}

// Who never chooses keeps the file exactly as it was, through a start and a close.
void TestKeyringUnreachable::fileWithoutTheChoiceStaysByteForByte()
{
    KeyringFixture f;
    QVERIFY(f.writeSettings());
    const QByteArray before = readBytes(f.settingsFile());
    QVERIFY(!before.contains("Keyring"));
    IniFile ini(f.settingsFile());
    saveSettings(ini, loadSettings(ini));
    QCOMPARE(readBytes(f.settingsFile()), before);
}

QTEST_GUILESS_MAIN(TestKeyringUnreachable)
#include "tst_keyring_unreachable.moc"
