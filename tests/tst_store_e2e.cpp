#include "core/buildconfig.h"
#include "monitor/connectionstate.h"
#include "store/scrambler.h"
#include "store/settings.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

namespace {

QString settingsFile(const ProgramRun &program)
{
    return program.homeFolder() + QStringLiteral("/.local/share/QuilmIP/QuilmIP.INI");
}

QString databaseFile(const ProgramRun &program)
{
    return program.programFile(QStringLiteral("quilmip.mdb"));
}

// A value as the program wrote it; a null text when the key is missing.
QString iniValue(const QByteArray &bytes, const QString &section, const QString &key)
{
    QString current;
    for (const QString &line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'['))
            current = line.mid(1, line.size() - 2);
        else if (current == section && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// Every key of a freshly written file; address stands in OldIP and aktuelleIP.
QByteArray defaultFile(const QByteArray &address)
{
    return "[QuilmIP]\r\nPrefColor=8388608\r\n"
           "[Einstellungen]\r\nminimieren=0\r\nInformOnStart=0\r\nInterval=3\r\nOldIP=" +
           address +
           "\r\n" // no Lookup: the build's list stays out until the user chooses another
           "Hinweis=1\r\n"
           "[EMAIL]\r\nactive=0\r\nAdresse=\r\nServer=\r\nUser=\r\nPassword=\r\nAuthent=1\r\n"
           "Rec=\r\nPort=25\r\nSecurity=0\r\n"
           "[FTP]\r\nactive=0\r\nHost=" +
           QByteArray(BuildConfig::webHost) +
           "\r\nUser=BENUTZER\r\nPassword=KENNCODE\r\nTarget=/IP/"
           "IP.txt\r\nPort=21\r\nSecurity=0\r\n"
           "[IP]\r\naktuelleIP=" +
           address +
           "\r\nletzteAenderung=\r\n"
           "[PS]\r\nServer=\r\nUser=\r\nPPP=\r\n"
           "[WEB]\r\nactive=0\r\nTemplate=0\r\nURL=\r\nBody=\r\nContentType=text/plain\r\n"
           "User=\r\nPassword=\r\n";
}

// The rows of SYSDAT, opened read-only so that the check cannot change the file.
QList<QSqlRecord> sysdatRows(const QString &path)
{
    QList<QSqlRecord> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT * FROM SYSDAT")))
                while (query.next())
                    rows.append(query.record());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

void deleteAllRecords(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DELETE FROM SYSDAT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
}

// The one record's ID; fails unless there is exactly one, with DBKEY equal to ID.
QString onlyRecordId(const QString &path)
{
    const QList<QSqlRecord> rows = sysdatRows(path);
    if (rows.size() != 1)
        return QStringLiteral("%1 records").arg(rows.size());
    const QString id = rows.first().value(QStringLiteral("ID")).toString();
    if (rows.first().value(QStringLiteral("DBKEY")).toString() != id)
        return QStringLiteral("DBKEY differs from ID");
    return id;
}

const QRegularExpression
    guidPattern(QStringLiteral("^\\{[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\\}$"));

// Without a sign to wait for: well past the deferred start and the first check.
bool runsPastDeferredStart(ProgramRun &program)
{
    QTest::qWait(2500);
    return !program.waitForExit(0);
}

bool runAndTerminate(ProgramRun &program)
{
    if (!program.start() || !runsPastDeferredStart(program))
        return false;
    program.sendSignal(SIGTERM);
    return program.waitForExit() && program.exitedNormally() && program.exitCode() == 0;
}

bool hasLineEnding(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.endsWith(text); });
}

} // namespace

// The settings file and the user database through the real program binary.
class TestStoreE2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStart();
    void laterStartsKeepValuesAndRecord();
    void olderSettingsFileIsTakenOver();
    void foreignDatabaseFileStaysUntouched();
    void userFilesBesideProgramOrInDataFolder_data();
    void userFilesBesideProgramOrInDataFolder();
    void fifoJournalNeitherHoldsNorLosesTheSession();
};

void TestStoreE2e::init()
{
    // Otherwise the binary would ask a real host for the address.
    if (ProgramRun::lookupPort() == 0)
        QSKIP("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
}

void TestStoreE2e::firstStart()
{
    ProgramRun program;
    QVERIFY(program.start());
    QTest::qWait(1500);
    // Only the colour is written while running, in decimal digits.
    QCOMPARE(readBytes(settingsFile(program)), QByteArray("[QuilmIP]\r\nPrefColor=8388608\r\n"));

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    QCOMPARE(program.exitCode(), 0);
    // No lookup page runs here: the address at close is empty, unless another test's page
    // answered.
    const QByteArray saved = readBytes(settingsFile(program));
    const QString address = iniValue(saved, QStringLiteral("IP"), QStringLiteral("aktuelleIP"));
    QVERIFY2(address.isEmpty() || address == QStringLiteral("127.0.0.1"), qPrintable(address));
    QCOMPARE(saved, defaultFile(address.toLatin1()));

    const QList<QSqlRecord> rows = sysdatRows(databaseFile(program));
    QCOMPARE(rows.size(), 1);
    const QSqlRecord &record = rows.first();
    QVERIFY2(guidPattern.match(record.value(QStringLiteral("ID")).toString()).hasMatch(),
             qPrintable(record.value(QStringLiteral("ID")).toString()));
    QCOMPARE(record.value(QStringLiteral("DBKEY")), record.value(QStringLiteral("ID")));
    const QStringList columns{"ID",          "StyleSelected", "GoogleEmail", "GooglePassword",
                              "AutoConnect", "DefaultGroup",  "LoginPW",     "Email",
                              "LastCheck",   "PCName",        "DBKEY",       "Nachname",
                              "Vorname"};
    QCOMPARE(record.count(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        QCOMPARE(record.fieldName(i), columns[i]);
        if (columns[i] != QStringLiteral("ID") && columns[i] != QStringLiteral("DBKEY"))
            QVERIFY2(record.value(i).toString().isEmpty(), qPrintable(columns[i]));
    }
}

void TestStoreE2e::laterStartsKeepValuesAndRecord()
{
    ProgramRun program;
    QVERIFY(runAndTerminate(program));
    const QString firstId = onlyRecordId(databaseFile(program));
    QVERIFY2(guidPattern.match(firstId).hasMatch(), qPrintable(firstId));

    // Edited by hand: each value must pass through its field and back.
    QByteArray edited = readBytes(settingsFile(program));
    const QString address = iniValue(edited, QStringLiteral("IP"), QStringLiteral("aktuelleIP"));
    const QByteArray scrambled = myCoder(QStringLiteral("Post 2013!"), CoderKey, false).toUtf8();
    QVERIFY(scrambled != "Post 2013!" && scrambled.trimmed() == scrambled &&
            !scrambled.startsWith('"') && !scrambled.startsWith('\''));
    const QList<QPair<QByteArray, QByteArray>> edits{
        {"Interval=3\r\n", "Interval=7\r\n"},
        {"OldIP=" + address.toLatin1() + "\r\n", "OldIP=198.51.100.4\r\n"},
        {"Password=\r\nAuthent=1", "Password=" + scrambled + "\r\nAuthent=1"},
        {"Rec=\r\n", "Rec=a@example.org;\\nb@example.org\r\n"},
        {"User=BENUTZER\r\n", "User=\r\n"}, // empty, not the default
    };
    for (const auto &[from, to] : edits) {
        QVERIFY2(edited.count(from) == 1, from.constData());
        edited.replace(from, to);
    }
    writeBytes(settingsFile(program), edited);

    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    QVERIFY(runAndTerminate(program));
    page.stop();
    const QByteArray current = InterfaceConnectionState().isConnected() ? "127.0.0.1" : "";
    // OldIP is the address last notified, which this run did not change.
    QByteArray expected = edited;
    expected.replace("aktuelleIP=" + address.toLatin1() + "\r\n",
                     "aktuelleIP=" + (current.isEmpty() ? "198.51.100.4" : current) + "\r\n");
    QCOMPARE(readBytes(settingsFile(program)), expected);
    QCOMPARE(onlyRecordId(databaseFile(program)), firstId);

    deleteAllRecords(databaseFile(program));
    QVERIFY(runAndTerminate(program));
    const QString newId = onlyRecordId(databaseFile(program));
    QVERIFY2(guidPattern.match(newId).hasMatch(), qPrintable(newId));
    QVERIFY(newId != firstId);
}

void TestStoreE2e::olderSettingsFileIsTakenOver()
{
    ProgramRun program;
    const QString legacy = program.programFile(QStringLiteral("QuilmIP.ini"));
    writeBytes(legacy, "[EMAIL]\r\nPassword=Klartext 7\r\n[FTP]\r\nUser=alt\r\n");
    QVERIFY(program.start());
    // The older file goes once the settings file holds what it gave.
    QTRY_VERIFY(!QFile::exists(legacy));
    QCOMPARE(
        iniValue(readBytes(settingsFile(program)), QStringLiteral("FTP"), QStringLiteral("User")),
        QStringLiteral("alt"));

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    const QByteArray saved = readBytes(settingsFile(program));
    QCOMPARE(iniValue(saved, QStringLiteral("EMAIL"), QStringLiteral("Password")),
             myCoder(QStringLiteral("Klartext 7"), CoderKey, false));
    QCOMPARE(iniValue(saved, QStringLiteral("FTP"), QStringLiteral("User")), QStringLiteral("alt"));
    // A key the older file lacks gets its default as stored text, which the older versions
    // kept plain: "KENNCODE" itself goes into the field.
    QCOMPARE(iniValue(saved, QStringLiteral("FTP"), QStringLiteral("Password")),
             myCoder(QStringLiteral("KENNCODE"), CoderKey, false));
    QVERIFY(!QFile::exists(legacy));
}

void TestStoreE2e::foreignDatabaseFileStaysUntouched()
{
    ProgramRun program;
    QByteArray foreign = QByteArray("\x00\x01\x00\x00Standard Jet DB", 19);
    foreign.append(4096 - foreign.size(), '\0');
    writeBytes(databaseFile(program), foreign);
    QVERIFY(program.start());
    QTRY_VERIFY(program.standardError().contains(QStringLiteral("QuilmIP: Fehler: ")));
    QTest::qWait(2500); // runs on past the deferred start
    QVERIFY(!program.waitForExit(0));
    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    QCOMPARE(program.exitCode(), 0);

    QCOMPARE(readBytes(databaseFile(program)), foreign);
    const QStringList errors = program.standardError().split(u'\n').filter(
        QRegularExpression(QStringLiteral("^QuilmIP: Fehler: .*quilmip\\.mdb")));
    QVERIFY2(!errors.isEmpty(), qPrintable(program.standardError()));
    const QStringList lines = program.logLines();
    QVERIFY2(hasLineEnding(lines, QStringLiteral(" Programmstart")), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));
    // The settings still go their usual way.
    QCOMPARE(
        iniValue(readBytes(settingsFile(program)), QStringLiteral("FTP"), QStringLiteral("Target")),
        QStringLiteral("/IP/IP.txt"));
}

void TestStoreE2e::userFilesBesideProgramOrInDataFolder_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable program folder") << false;
    QTest::newRow("read-only program folder") << true;
}

// A system-wide install cannot write its own folder: the log book, IP.txt, the database and the
// takeover of an older settings file move to the data folder. A writable folder keeps them.
void TestStoreE2e::userFilesBesideProgramOrInDataFolder()
{
    QFETCH(bool, readOnly);
    ProgramRun program;
    QVERIFY(QDir().mkpath(program.dataFolder()));
    const QString filesFolder = readOnly ? program.dataFolder() : program.programFolder();
    const QString otherFolder = readOnly ? program.programFolder() : program.dataFolder();
    // The older file asks for the notification at start, which writes IP.txt.
    const QString legacy = filesFolder + QStringLiteral("/QuilmIP.ini");
    writeBytes(legacy, "[Einstellungen]\r\nInformOnStart=1\r\n[FTP]\r\nUser=alt\r\n");
    if (readOnly) {
        QString why;
        if (!program.makeProgramFolderReadOnly(why)) {
            if (qEnvironmentVariable("CI") == QStringLiteral("true"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
    }
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    const bool online = InterfaceConnectionState().isConnected();

    QVERIFY(program.start());
    if (online) // the notification run saves the log book
        QTRY_VERIFY_WITH_TIMEOUT(
            hasLineEnding(program.logLines(filesFolder), QStringLiteral(" Startausführung")),
            10000);
    else
        QVERIFY(runsPastDeferredStart(program));
    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!program.standardError().contains(QStringLiteral("Fehler")),
             qPrintable(program.standardError()));

    const QStringList lines = program.logLines(filesFolder);
    QVERIFY2(hasLineEnding(lines, QStringLiteral(" Programmstart")), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));
    QCOMPARE(onlyRecordId(filesFolder + QStringLiteral("/quilmip.mdb")).size(), 38);
    if (online)
        QCOMPARE(readBytes(filesFolder + QStringLiteral("/IP.txt")), QByteArray("127.0.0.1\r\n"));
    QVERIFY(!QFile::exists(legacy));
    const QByteArray saved = readBytes(settingsFile(program));
    QCOMPARE(iniValue(saved, QStringLiteral("FTP"), QStringLiteral("User")), QStringLiteral("alt"));
    QCOMPARE(iniValue(saved, QStringLiteral("Einstellungen"), QStringLiteral("InformOnStart")),
             QStringLiteral("1"));

    // Nothing of these, and no temporary file, in the other folder.
    const QStringList expectedOthers = readOnly ? QStringList{QStringLiteral("quilmip")}
                                                : QStringList{QStringLiteral("QuilmIP.INI")};
    QCOMPARE(QDir(otherFolder).entryList(QDir::Files | QDir::Hidden), expectedOthers);
}

// A FIFO in the journal's place once held the program in its save at the end: SIGTERM no longer
// ended it, and the session's lines were lost.
void TestStoreE2e::fifoJournalNeitherHoldsNorLosesTheSession()
{
    ProgramRun program;
    writeBytes(program.programFile(QStringLiteral("QuilmIP.txt")), "alt\r\n");
    const QString journal = program.programFile(QStringLiteral(".QuilmIP.txt-journal"));
    QCOMPARE(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    QVERIFY(program.start());
    const QString report = QStringLiteral("QuilmIP: Fehler: Die Journaldatei \"%1\"").arg(journal);
    QTRY_VERIFY_WITH_TIMEOUT(program.standardError().contains(report), 10000);

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = program.logLines();
    QCOMPARE(lines.value(0), QStringLiteral("alt"));
    QVERIFY2(hasLineEnding(lines, QStringLiteral(" Programmstart")), qPrintable(lines.join(u'\n')));
    QVERIFY(lines.last().endsWith(QStringLiteral(" Programm wurde beendet")));
    QCOMPARE(program.standardError().count(QStringLiteral("Journaldatei")), 1); // once a run
    struct stat info = {};
    QCOMPARE(::lstat(QFile::encodeName(journal).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

QTEST_GUILESS_MAIN(TestStoreE2e)
#include "tst_store_e2e.moc"
