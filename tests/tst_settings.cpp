/*
 * Tests how settings are stored: loadSettings and saveSettings on an IniFile, the exact lines the
 * file gets, reading hand-edited or older files, taking over the older file beside the program,
 * preparing the data folder, and counting the file's opens and renames. Every test shares one
 * temporary folder, m_dir. init makes fresh "programm/" and "daten/" folders in it before each
 * test and cleanup removes them, so no test sees another's settings file. Data-driven tests pass
 * whole StoredSettings records through their tables and compare them with ==. The toString
 * overload prints a failed comparison field by field.
 */
#include "core/apperror.h"
#include "core/buildconfig.h"
#include "store/scrambler.h"
#include "store/settings.h"
#include "support/skiporfail.h"
#include "support/testfiles.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>

// Registers StoredSettings as a metatype so that it can be a column type of the _data tables and
// be read back with QFETCH.
Q_DECLARE_METATYPE(StoredSettings)

// Readable differences when two records do not match.
char *toString(const StoredSettings &stored)
{
    // QTest calls this overload when a QCOMPARE of two StoredSettings fails and prints both texts.
    // Each group of fields goes on its own line, so the field that differs is easy to find.
    const Settings &s = stored.settings;
    const RunState &r = stored.runState;
    // Booleans print as "1" or "0", the same digits the file's lines hold, for example
    // "minimieren=0".
    const auto b = [](bool value) {
        return value ? "1" : "0";
    };
    // Each .arg replaces the lowest placeholder still left. In the first group,
    // .arg(b(s.minimieren), b(s.informOnStart)) fills %1 and %2, and .arg(s.interval) then fills
    // %3. The string overload fills several placeholders in one call, while numbers each need a
    // call of their own.
    QStringList parts{
        QStringLiteral("PrefColor=%1").arg(r.prefColor),
        QStringLiteral("minimieren=%1 InformOnStart=%2 Interval=%3 OldIP=%4 Lookup=%5 Hinweis=%6")
            .arg(b(s.minimieren), b(s.informOnStart))
            .arg(s.interval)
            .arg(r.oldIP, s.lookupServices, b(s.hinweis)),
        QStringLiteral("IPv6=%1 LookupV6=%2 OldIPv6=%3")
            .arg(b(s.ipv6), s.lookupServicesV6, r.oldIPv6),
        QStringLiteral("EMAIL active=%1 Name=%2 Adresse=%3 Server=%4 User=%5 Password=%6 "
                       "Authent=%7 Rec=%8 Port=%9")
                .arg(b(s.emailActive), s.emailName, s.emailAdresse, s.emailServer, s.emailUser,
                     s.emailPassword, b(s.emailAuthent), s.emailRec)
                .arg(s.emailPort) +
            QStringLiteral(" Security=%1").arg(s.emailSecurity),
        QStringLiteral("FTP active=%1 Host=%2 User=%3 Password=%4 Target=%5 Port=%6 Security=%7")
            .arg(b(s.ftpActive), s.ftpHost, s.ftpUser, s.ftpPassword, s.ftpTarget)
            .arg(s.ftpPort)
            .arg(s.ftpSecurity),
        QStringLiteral("letzteAenderung=%1 PS Server=%2 User=%3 PPP=%4")
            .arg(r.letzteAenderung, s.proxyServer, s.proxyUser, s.proxyPassword),
        QStringLiteral("WEB active=%1 Template=%2 URL=%3 Body=%4 ContentType=%5 User=%6 "
                       "Password=%7")
            .arg(b(s.webActive))
            .arg(s.webTemplate)
            .arg(s.webUrl, s.webBody, s.webContentType, s.webUser, s.webPassword)};
    // One line for each entry that webCalls returns, so a list with extra calls also shows those
    // calls.
    for (const WebCallSettings &call : webCalls(s))
        parts << QStringLiteral("call active=%1 Name=%2 Template=%3 URL=%4 Method=%5 Headers=%6 "
                                "Body=%7 ContentType=%8 User=%9")
                         .arg(b(call.active), call.name)
                         .arg(call.templateChoice)
                         .arg(call.url, call.method, call.headers, call.body, call.contentType,
                              call.user) +
                     QStringLiteral(" Password=%1").arg(call.password);
    // QTest::toString returns a newly allocated copy of the text, and QTest frees it after
    // printing.
    return QTest::toString(parts.join(u'\n'));
}

namespace {

// The file uses CRLF line ends. Splitting on '\n' alone leaves a '\r' at the end of every line, so
// callers compare against line + '\r' or chop it off.
QByteArrayList fileLines(const QString &path)
{
    return readBytes(path).split('\n');
}

// Every field changed from its default, with the awkward cases a user can type.
StoredSettings everyFieldSet()
{
    // Every value differs from its default, so a field that is lost or swapped on a round trip
    // shows up.
    StoredSettings stored;
    Settings &s = stored.settings;
    RunState &r = stored.runState;
    r.prefColor = 16697142;
    s.minimieren = true;
    s.informOnStart = true;
    // 59 is the top of the range: readsHandEditedFile expects 75 to read back as 59.
    s.interval = 59;
    r.oldIP = QStringLiteral("203.0.113.7");
    // Lists hold one address per line, and one of these addresses carries a port.
    s.lookupServices = QStringLiteral("https://a.example\nhttp://127.0.0.1:8080/ip");
    s.hinweis = false;
    s.ipv6 = true;
    s.lookupServicesV6 = QStringLiteral("https://[::1]:8080/ip\nhttps://b.example");
    r.oldIPv6 = QStringLiteral("2001:db8::7");
    s.emailActive = true;
    s.emailAdresse = QStringLiteral("jörg@example.org");
    s.emailServer = QStringLiteral("mail.example.org");
    s.emailUser = QStringLiteral("Jörg Müller");
    // Blanks at both ends, quotes, a semicolon, '=' and brackets: characters that a plain
    // "key=value" line would lose or misread.
    s.emailPassword = QStringLiteral(" \"ge heim\"; =[x] ");
    s.emailAuthent = false;
    s.emailRec = QStringLiteral("a@example.org; b@example.org");
    s.emailPort = 587;
    s.emailSecurity = 1;
    s.ftpActive = true;
    s.ftpHost = QStringLiteral("ftp.example.org");
    // An empty FTP user differs from the default "BENUTZER", so the empty value itself has to be
    // written and read back.
    s.ftpUser = QString();
    // A backslash, braces and non-ASCII letters inside a password that is stored scrambled.
    s.ftpPassword = QStringLiteral("p\\ä{ß}");
    s.ftpTarget = QStringLiteral("/quilm/IP.txt");
    s.ftpPort = 2121;
    s.ftpSecurity = 1;
    r.letzteAenderung = QStringLiteral("13.08.2013 14:05:09");
    s.proxyServer = QStringLiteral("proxy.example.org:3128");
    s.proxyUser = QStringLiteral("'proxy'");
    // A trailing blank in a password that is stored plain; the hand-edited row quotes it as "klar
    // text ".
    s.proxyPassword = QStringLiteral("klar text ");
    s.webActive = true;
    s.webTemplate = 4;
    s.webUrl = QStringLiteral("https://ntfy.example/thema?token=a%20b&x={IP}");
    // A body with a line break inside, an escaped backslash and a CRLF at its end, all of which
    // must survive one-line storage.
    s.webBody = QStringLiteral("{\"ip\": \"{IP}\",\n \"pfad\": \"C:\\\\n\"}\r\n");
    s.webContentType = QStringLiteral("application/json");
    s.webUser = QStringLiteral(" Jörg ");
    s.webPassword = QStringLiteral("\"ge=heim\" ");
    return stored;
}

// Counts what happens to one file of a folder: opens (reads) and renames onto it (whole writes).
class FileActivity
{
public:
    // IN_NONBLOCK makes take() stop when the queue is empty instead of waiting. The watch is on
    // the folder rather than the file: when a save renames a new file onto the name, a watch on
    // the old file would see no more events.
    FileActivity(const QString &folder, QByteArray fileName)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_fileName(std::move(fileName))
    {
        // IN_OPEN reports every open of a file in the folder, for reading or for writing.
        // IN_MOVED_TO reports a file renamed into the folder.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_MOVED_TO);
    }
    ~FileActivity() { ::close(m_fd); }
    FileActivity(const FileActivity &) = delete;
    FileActivity &operator=(const FileActivity &) = delete;

    // inotify_init1 returns -1 when it fails, so a negative descriptor means nothing is watched.
    bool isValid() const { return m_fd >= 0; }

    struct Counts
    {
        int opens = 0;
        int writes = 0;
    };
    // What happened since the last call; inotify queues its events within the calls.
    Counts take()
    {
        Counts counts;
        // The buffer is aligned like inotify_event so that the cast below reads properly aligned
        // headers. 64 KiB takes many queued events in one read.
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got;
        // With IN_NONBLOCK, read returns -1 once the queue is drained, which ends the loop.
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Events about the folder itself have len 0 and no name. The name is padded with
                // NULs, and comparing against a char pointer stops at the first NUL. Events for
                // other files, such as a temporary file written before the rename, are skipped.
                if (event->len > 0 && m_fileName == event->name) {
                    counts.opens += (event->mask & IN_OPEN) ? 1 : 0;
                    counts.writes += (event->mask & IN_MOVED_TO) ? 1 : 0;
                }
                // Each record is the fixed header followed by len bytes of padded name, so the
                // next record starts that far on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return counts;
    }

private:
    int m_fd;
    QByteArray m_fileName;
};

// Builds a default record with one field changed, e.g. with(&Settings::interval, 7). T is deduced
// from both arguments, so the value must have the field's exact type, such as a QString rather
// than a literal.
template <typename T> StoredSettings with(T Settings::*member, T value)
{
    StoredSettings s;
    s.settings.*member = std::move(value);
    return s;
}

// The same for a RunState field; the class in the member pointer picks the overload.
template <typename T> StoredSettings with(T RunState::*member, T value)
{
    StoredSettings s;
    s.runState.*member = std::move(value);
    return s;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The program folder, with a trailing slash so that file names can be appended directly.
    QString m_appPath;
    QString m_dataPath;
    // The settings file in the data folder, as settingsIniPath names it.
    QString m_iniPath;

private slots:
    void init();
    void cleanup();

    void defaultsOfAMissingFile();
    void firstStartAndFirstClose();
    void roundTrip_data();
    void roundTrip();
    void storedForms_data();
    void storedForms();
    void readsHandEditedFile_data();
    void readsHandEditedFile();
    void fileWithoutPortAndSecurity();
    void unknownSecurityIsKept();
    void takeOver_data();
    void takeOver();
    void takeOverSkipsTheSettingsFileItself();
    void dataPathIsCreated();
    void dataPathFromTheEnvironment_data();
    void dataPathFromTheEnvironment();
    void furtherServicesOnlyWhenChosen_data();
    void furtherServicesOnlyWhenChosen();
    void ipv6KeysOnlyOnceTurnedOn_data();
    void ipv6KeysOnlyOnceTurnedOn();
    void filesOfAnInstalledProgramGoToTheDataFolder_data();
    void filesOfAnInstalledProgramGoToTheDataFolder();
    void oneReadPerLoadOneWritePerSave();
    void webCallListKeepsTheOldSectionAsItWas();
    void refusedValueKeepsItsLineTheOthersAreWritten_data();
    void refusedValueKeepsItsLineTheOthersAreWritten();
};

void TestSettings::init()
{
    // Both paths end in '/', because the code under test and the tests add file names with a plain
    // +.
    m_appPath = m_dir.filePath(QStringLiteral("programm/"));
    m_dataPath = m_dir.filePath(QStringLiteral("daten/"));
    QVERIFY(QDir().mkpath(m_appPath) && QDir().mkpath(m_dataPath));
    m_iniPath = settingsIniPath(m_dataPath);
}

void TestSettings::cleanup()
{
    // Only the two subfolders go; m_dir stays for the next test, whose init makes them again.
    QDir(m_appPath).removeRecursively();
    QDir(m_dataPath).removeRecursively();
}

void TestSettings::defaultsOfAMissingFile()
{
    const StoredSettings s = loadSettings(IniFile(m_iniPath));
    // 8388608 is 0x800000, which storedForms also expects to be stored in decimal.
    QCOMPARE(s.runState.prefColor, 8388608);
    QCOMPARE(s.settings.interval, 3);
    QVERIFY(s.settings.emailAuthent);
    QVERIFY(!s.settings.minimieren && !s.settings.informOnStart && !s.settings.emailActive &&
            !s.settings.ftpActive);
    QCOMPARE(s.settings.ftpHost, QString::fromLatin1(BuildConfig::webHost));
    QCOMPARE(s.settings.ftpUser, QStringLiteral("BENUTZER"));
    QCOMPARE(s.settings.ftpPassword, QStringLiteral("`vDkV6\\m")); // "KENNCODE" unscrambled
    QCOMPARE(s.settings.ftpTarget, QStringLiteral("/IP/IP.txt"));
    // Compared as lists, so blanks and line breaks between the addresses do not count.
    QCOMPARE(lookupServiceList(s.settings.lookupServices),
             lookupServiceList(QString::fromUtf8(BuildConfig::lookupFallbacks)));
    for (const QString &text :
         {s.runState.oldIP, s.settings.emailName, s.settings.emailAdresse, s.settings.emailServer,
          s.settings.emailUser, s.settings.emailPassword, s.settings.emailRec,
          s.runState.letzteAenderung, s.settings.proxyServer, s.settings.proxyUser,
          s.settings.proxyPassword})
        QVERIFY(text.isEmpty());
    QVERIFY(!QFile::exists(m_iniPath));
}

void TestSettings::firstStartAndFirstClose()
{
    IniFile ini(m_iniPath);
    StoredSettings s = loadSettings(ini);
    // The first start writes only the colour, in its own [QuilmIP] section.
    savePrefColor(ini, s.runState.prefColor);
    QCOMPARE(readBytes(m_iniPath), QByteArray("[QuilmIP]\r\nPrefColor=8388608\r\n"));

    s.settings.emailName = QStringLiteral("aus der Datenbank");
    // The close then writes every other section after [QuilmIP] in a fixed order. emailName is
    // set, yet the expected [EMAIL] section has no Name line. No IPv6 keys appear because IPv6 is
    // off.
    saveSettings(ini, s);
    const QByteArray expected =
        "[QuilmIP]\r\nPrefColor=8388608\r\n"
        "[Einstellungen]\r\nminimieren=0\r\nInformOnStart=0\r\n"
        "Interval=3\r\nOldIP=\r\n" // no Lookup: the build's list, never chosen
        "Hinweis=1\r\n[EMAIL]\r\nactive=0\r\nAdresse=\r\nServer=\r\nUser=\r\n"
        "Password=\r\nAuthent=1\r\nRec=\r\nPort=25\r\nSecurity=0\r\n"
        "[FTP]\r\nactive=0\r\nHost=" +
        QByteArray(BuildConfig::webHost) +
        "\r\nUser=BENUTZER\r\nPassword=KENNCODE\r\nTarget=/IP/IP.txt\r\n"
        "Port=21\r\nSecurity=0\r\n"
        "[IP]\r\naktuelleIP=\r\nletzteAenderung=\r\n"
        "[PS]\r\nServer=\r\nUser=\r\nPPP=\r\n"
        "[WEB]\r\nactive=0\r\nTemplate=0\r\nURL=\r\nBody=\r\nContentType=text/plain\r\n"
        "User=\r\nPassword=\r\n";
    QCOMPARE(readBytes(m_iniPath), expected);
}

void TestSettings::roundTrip_data()
{
    QTest::addColumn<StoredSettings>("saved");

    QTest::newRow("defaults") << StoredSettings();
    QTest::newRow("every field") << everyFieldSet();
    QTest::newRow("recipients on lines")
        << with(&Settings::emailRec, QStringLiteral("a@example.org\nb@example.org\r\n\n"));
    QTest::newRow("recipients with backslashes")
        << with(&Settings::emailRec, QStringLiteral("\\n is no break\\\\ \\"));
    QTest::newRow("recipients with blanks and quotes at the ends")
        << with(&Settings::emailRec, QStringLiteral("\"a@example.org\" \n"));
    // These passwords are picked for what their scrambled form looks like; storedForms shows "5ab"
    // stored quoted as "\" 0l\"", so its scrambled text keeps a leading blank only through the
    // quotes.
    QTest::newRow("password scrambling to a leading blank")
        << with(&Settings::emailPassword, QStringLiteral("5ab"));
    QTest::newRow("password scrambling to a trailing blank")
        << with(&Settings::ftpPassword, QStringLiteral("abq"));
    QTest::newRow("password scrambling to enclosing quotes")
        << with(&Settings::emailPassword, QStringLiteral("7xs"));
    // This is INT_MIN written as -2147483647 - 1, because the literal 2147483648 does not fit in
    // an int.
    QTest::newRow("lowest colour") << with(&RunState::prefColor, -2147483647 - 1);
    StoredSettings calls;
    WebCallSettings call;
    call.active = true;
    call.name = QStringLiteral("Heim \"DNS\" ");
    call.templateChoice = 5;
    call.url = QStringLiteral("https://api.example/zones/z/dns_records?name=heim.example");
    call.method = QStringLiteral("PATCH");
    // Header lines separated by CRLF and ending in a bare LF, with a backslash that must not read
    // as an escape.
    call.headers = QStringLiteral("Authorization: Bearer T\\k\r\nX-Eins: 1\n");
    call.body = QStringLiteral("{\"content\": \"{IP}\"}\n");
    call.contentType = QStringLiteral("application/json");
    call.user = QStringLiteral("anna");
    call.password = QStringLiteral("7xs");
    // A copy of the first call with its own name and password, so the two sections cannot be mixed
    // up without the comparison noticing.
    WebCallSettings second = call;
    second.name = QStringLiteral("Telefon");
    second.password = QStringLiteral("abq");
    // A default call apart from its template. The hand-edited row "template beyond the choices"
    // shows that 12 falls back to the default, while 11 must read back as 11.
    WebCallSettings third;
    third.templateChoice = 11;
    setWebCalls(calls.settings, {call, second, third});
    QTest::newRow("three web calls") << calls;
    // Longer than the Windows original reads a value: these keys are the program's own.
    QTest::newRow("web call address of 5000 characters")
        << with(&Settings::webUrl, QStringLiteral("https://127.0.0.1/?q=") + QString(4979, u'x'));
    QTest::newRow("web call body of 5000 characters on lines")
        << with(&Settings::webBody, QString(2000, u'a') + u'\n' + QString(2999, u'b'));
}

// A file of the single web call reads as a list of one and is written as it was, also after the
// list was longer for a while: the sections of calls removed go.
void TestSettings::webCallListKeepsTheOldSectionAsItWas()
{
    // A file with the single [WEB] call only. Its password line holds the form that myCoder gives
    // "geheim", as the program writes it.
    const QByteArray old = "[QuilmIP]\r\nPrefColor=8388608\r\n"
                           "[WEB]\r\nactive=1\r\nTemplate=1\r\n"
                           "URL=https://dyn.example/nic/update?hostname=heim&myip={IP}\r\n"
                           "Body=\r\nContentType=text/plain\r\nUser=anna\r\nPassword=" +
                           myCoder(QStringLiteral("geheim"), CoderKey, false).toLatin1() + "\r\n";
    writeBytes(m_iniPath, old);
    IniFile ini(m_iniPath);
    StoredSettings stored = loadSettings(ini);
    Settings &settings = stored.settings;
    // A lone [WEB] section reads as a list of exactly one call.
    QCOMPARE(webCalls(settings).size(), 1);
    QCOMPARE(settings.webPassword, QStringLiteral("geheim"));
    // The close adds the sections the file lacks; [WEB] stays as it was.
    saveSettings(ini, stored);
    const QByteArray closed = readBytes(m_iniPath);
    // Cuts [WEB] out of the saved file, from its header through the line break before the next
    // section. In old, [WEB] is the last section, so it runs to the end.
    const qsizetype web = closed.indexOf("[WEB]");
    QCOMPARE(closed.mid(web, closed.indexOf("\r\n[", web) + 2 - web),
             old.mid(old.indexOf("[WEB]")));

    QList<WebCallSettings> longer = webCalls(settings);
    WebCallSettings push;
    push.name = QStringLiteral("Telefon");
    // Three calls in all; the third goes into a section named [WEB3], whose keys start active,
    // Template, URL and then Name.
    longer << push << push;
    setWebCalls(settings, longer);
    saveSettings(ini, stored);
    QVERIFY(
        readBytes(m_iniPath).contains("[WEB3]\r\nactive=0\r\nTemplate=0\r\nURL=\r\nName=Telefon"));
    QCOMPARE(webCalls(loadSettings(ini).settings), longer);

    // Shrinking the list back to one must remove [WEB2] and [WEB3], leaving the file byte for byte
    // as after the first close.
    setWebCalls(settings, longer.mid(0, 1));
    saveSettings(ini, stored);
    QCOMPARE(readBytes(m_iniPath), closed);
}

void TestSettings::roundTrip()
{
    QFETCH(StoredSettings, saved);

    IniFile ini(m_iniPath);
    savePrefColor(ini, saved.runState.prefColor);
    saveSettings(ini, saved);
    // Saving onto a file that already holds every key must give the same content as the first
    // save.
    saveSettings(ini, saved); // a second close rewrites in place
    // The == of StoredSettings is the check; on a mismatch toString above shows both records.
    QCOMPARE(loadSettings(IniFile(m_iniPath)), saved);
}

void TestSettings::storedForms_data()
{
    QTest::addColumn<StoredSettings>("saved");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("e-mail password scrambled")
        << with(&Settings::emailPassword, QStringLiteral("geheim"))
        << QByteArray("Password=R4rHV+");
    QTest::newRow("FTP password scrambled")
        << with(&Settings::ftpPassword, QStringLiteral("geheim")) << QByteArray("Password=R4rHV+");
    QTest::newRow("scrambled blank kept by quotes")
        << with(&Settings::emailPassword, QStringLiteral("5ab")) << QByteArray("Password=\" 0l\"");
    QTest::newRow("web call password scrambled")
        << with(&Settings::webPassword, QStringLiteral("geheim")) << QByteArray("Password=R4rHV+");
    // A line break is stored as \n and a backslash is doubled, so a typed "\n" stays apart from a
    // real break.
    QTest::newRow("web call body on lines")
        << with(&Settings::webBody, QStringLiteral("{\"ip\": \"{IP}\",\n\"a\": \"\\n\"}"))
        << QByteArray("Body={\"ip\": \"{IP}\",\\n\"a\": \"\\\\n\"}");
    QTest::newRow("proxy password plain")
        << with(&Settings::proxyPassword, QStringLiteral("geheim")) << QByteArray("PPP=geheim");
    // A list without line breaks is stored exactly as typed, with no escaping added.
    QTest::newRow("one-line list as typed")
        << with(&Settings::emailRec, QStringLiteral("a@example.org; b@example.org"))
        << QByteArray("Rec=a@example.org; b@example.org");
    // CR and LF become \r and \n, and the backslash in "b\c" becomes two.
    QTest::newRow("list on lines")
        << with(&Settings::emailRec, QStringLiteral("a@example.org\r\nb\\c"))
        << QByteArray("Rec=a@example.org\\r\\nb\\\\c");
    // Empty lines and blanks around addresses are dropped, and the addresses are joined by single
    // spaces.
    QTest::newRow("further services on one line")
        << with(&Settings::lookupServices,
                QStringLiteral("https://a.example\n\n  http://b.example/ip \r\n"))
        << QByteArray("Lookup=https://a.example http://b.example/ip");
    // oldIP is written twice: as OldIP and as aktuelleIP in [IP]. The row "aktuelleIP is never
    // read" shows that only the first counts when reading.
    QTest::newRow("current address twice") << with(&RunState::oldIP, QStringLiteral("198.51.100.1"))
                                           << QByteArray("aktuelleIP=198.51.100.1");
    QTest::newRow("colour in decimal")
        << with(&RunState::prefColor, 0x800000) << QByteArray("PrefColor=8388608");
}

void TestSettings::storedForms()
{
    QFETCH(StoredSettings, saved);
    QFETCH(QByteArray, line);

    IniFile ini(m_iniPath);
    savePrefColor(ini, saved.runState.prefColor);
    saveSettings(ini, saved);
    // Lines from fileLines still end in '\r'.
    QVERIFY2(fileLines(m_iniPath).contains(line + '\r'), readBytes(m_iniPath).constData());
}

void TestSettings::readsHandEditedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<StoredSettings>("expected");

    StoredSettings allKeys = everyFieldSet();
    // The hand-edited file also sets name=Jörg, which everyFieldSet leaves empty.
    allKeys.settings.emailName = QStringLiteral("Jörg");
    // Section and key names in any letter case, blanks around '=', a ';' comment line and an empty
    // line. Also numbers in hex: 0x3B is 59 and 0x849 is 2121. The row also has active=-1 read as
    // on, quotes keeping blanks, and passwords in their stored scrambled form.
    QTest::newRow("every key, other letter case, blanks, comments")
        << QByteArray(
               "[quilmip]\r\nprefcolor = 16697142\r\n"
               "; von Hand\r\n[EINSTELLUNGEN]\r\nMINIMIEREN=1\r\ninformonstart=1\r\n"
               "interval=0x3B\r\noldip = 203.0.113.7\r\n"
               "lookup = https://a.example \t  http://127.0.0.1:8080/ip\r\nhinweis=0\r\n"
               "ipv6=1\r\nlookupv6=https://[::1]:8080/ip https://b.example\r\n"
               "oldipv6=2001:db8::7\r\n\r\n"
               "[email]\r\nACTIVE=1\r\nname=J\xC3\xB6rg\r\nadresse=j\xC3\xB6rg@example.org\r\n"
               "server=mail.example.org\r\nuser = J\xC3\xB6rg M\xC3\xBCller\r\n"
               "password=fLqHh&MAVCnL?!X+`\r\nauthent=0\r\n"
               "rec=a@example.org; b@example.org\r\nPORT=587\r\nsecurity=1\r\n"
               "[ftp]\r\nactive=-1\r\nhost=ftp.example.org\r\nuser=\r\n"
               "password=[+ä{ß}\r\ntarget=/quilm/IP.txt\r\nport=0x849\r\nSecurity=1\r\n"
               "[ip]\r\nletzteaenderung=13.08.2013 14:05:09\r\n"
               "[ps]\r\nserver=proxy.example.org:3128\r\nuser=\"'proxy'\"\r\n"
               "ppp=\"klar text \"\r\n"
               "[web]\r\nACTIVE=1\r\ntemplate=4\r\n"
               "url=https://ntfy.example/thema?token=a%20b&x={IP}\r\n"
               "body={\"ip\": \"{IP}\",\\n \"pfad\": \"C:\\\\\\\\n\"}\\r\\n\r\n"
               "contenttype=application/json\r\nuser=\" J\xC3\xB6rg \"\r\n"
               "password=h6o U#QEfA\r\n")
        << allKeys;
    // An empty value reads as empty; only a missing key gives the default.
    QTest::newRow("empty value is not the default")
        << QByteArray("[FTP]\r\nUser=\r\n") << with(&Settings::ftpUser, QString());
    // An empty Lookup line means no further services, not the build's list.
    QTest::newRow("no further services") << QByteArray("[Einstellungen]\r\nLookup=\r\n")
                                         << with(&Settings::lookupServices, QString());
    // Only numbers count as booleans: "true" leaves minimieren at its default, off, and "false"
    // leaves Hinweis at its default, on.
    QTest::newRow("true is no boolean")
        << QByteArray("[Einstellungen]\r\nminimieren=true\r\n") << StoredSettings();
    QTest::newRow("false is no boolean either")
        << QByteArray("[Einstellungen]\r\nHinweis=false\r\n") << StoredSettings();
    // "10 min" is not a number, so the interval stays at its default of 3.
    QTest::newRow("minutes with a word")
        << QByteArray("[Einstellungen]\r\nInterval=10 min\r\n") << StoredSettings();
    // As the page's spin box would show them; a run without the page must not tick every 0 ms.
    QTest::newRow("minutes above the range")
        << QByteArray("[Einstellungen]\r\nInterval=75\r\n") << with(&Settings::interval, 59);
    QTest::newRow("no minutes") << QByteArray("[Einstellungen]\r\nInterval=0\r\n")
                                << with(&Settings::interval, 1);
    QTest::newRow("minutes below nothing")
        << QByteArray("[Einstellungen]\r\nInterval=-5\r\n") << with(&Settings::interval, 1);
    // A line without '=' and an unclosed "[halb" are skipped. Since "[halb" starts no section,
    // Interval=7 still belongs to [Einstellungen].
    QTest::newRow("broken lines lose nothing else")
        << QByteArray("[Einstellungen]\r\nminimieren=1\r\n\xFF kaputt\r\n[halb\r\nInterval=7\r\n")
        << [] {
               StoredSettings s = with(&Settings::interval, 7);
               s.settings.minimieren = true;
               return s;
           }();
    // A single backslash in an older list is kept as it is rather than taken as an escape.
    QTest::newRow("older list with a backslash")
        << QByteArray("[EMAIL]\r\nRec=a\\b@example.org\r\n")
        << with(&Settings::emailRec, QStringLiteral("a\\b@example.org"));
    // Ports outside their range read as the defaults, 25 or 21.
    const struct
    {
        const char *name;
        QByteArray lines;
    } outOfRange[] = {
        {"port 0", "[EMAIL]\r\nPort=0\r\n[FTP]\r\nPort=0\r\n"},
        {"port 65536", "[EMAIL]\r\nPort=65536\r\n[FTP]\r\nPort=65536\r\n"},
        {"negative port", "[EMAIL]\r\nPort=-587\r\n[FTP]\r\nPort=-21\r\n"},
        {"port as a name", "[EMAIL]\r\nPort=smtp\r\n[FTP]\r\nPort=ftp\r\n"},
        {"empty security", "[EMAIL]\r\nSecurity=\r\n[FTP]\r\nSecurity= \r\n"},
        {"template beyond the choices", "[WEB]\r\nTemplate=12\r\n"},
        {"negative template", "[WEB]\r\nTemplate=-1\r\n"},
    };
    // Each case reads as a record of defaults: port 25 or 21, security 0 and template 0.
    for (const auto &[name, lines] : outOfRange)
        QTest::newRow(name) << lines << StoredSettings();
    // A security this version does not know must not read as plain text, which would send the
    // password in clear.
    const struct
    {
        const char *name;
        QByteArray lines;
    } unknownSecurity[] = {
        {"security beyond the choices", "[EMAIL]\r\nSecurity=3\r\n[FTP]\r\nSecurity=2\r\n"},
        {"negative security", "[EMAIL]\r\nSecurity=-1\r\n[FTP]\r\nSecurity=-1\r\n"},
        {"security as a word", "[EMAIL]\r\nSecurity=TLS\r\n[FTP]\r\nSecurity=FTPS\r\n"},
    };
    // A security that is out of range or a word reads as UnknownChoice for both e-mail and FTP,
    // not as the default 0.
    for (const auto &[name, lines] : unknownSecurity) {
        StoredSettings unknown = with(&Settings::emailSecurity, UnknownChoice);
        unknown.settings.ftpSecurity = UnknownChoice;
        QTest::newRow(name) << lines << unknown;
    }
    // The bounds that are still accepted: port 65535 and port 1, and security 2 for e-mail.
    QTest::newRow("highest port and security")
        << QByteArray("[EMAIL]\r\nPort=65535\r\nSecurity=2\r\n[FTP]\r\nPort=1\r\n") << [] {
               StoredSettings s = with(&Settings::emailPort, 65535);
               s.settings.emailSecurity = 2;
               s.settings.ftpPort = 1;
               return s;
           }();
    QTest::newRow("aktuelleIP is never read")
        << QByteArray("[IP]\r\naktuelleIP=192.0.2.1\r\n") << StoredSettings();
}

void TestSettings::readsHandEditedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(StoredSettings, expected);

    writeBytes(m_iniPath, file);
    // The codec is given as UTF-8, so the UTF-8 bytes of the hand-written lines read as the
    // letters expected.
    QCOMPARE(loadSettings(IniFile(m_iniPath, AnsiCodec("UTF-8"))), expected);
}

// Until the user chooses a security, the file keeps the one this version does not know.
void TestSettings::unknownSecurityIsKept()
{
    const QByteArray file = "[EMAIL]\r\nSecurity=TLS\r\n[FTP]\r\nSecurity=7\r\n";
    writeBytes(m_iniPath, file);
    IniFile ini(m_iniPath, AnsiCodec("UTF-8"));
    StoredSettings stored = loadSettings(ini);
    // Saving what was read must not replace the unknown values with something this version knows.
    saveSettings(ini, stored);
    QByteArrayList kept;
    for (const QByteArray &line : fileLines(m_iniPath))
        if (line.startsWith("Security="))
            kept << line;
    // Both lines stay as they were, with the '\r' that fileLines keeps.
    QCOMPARE(kept, (QByteArrayList{"Security=TLS\r", "Security=7\r"}));

    // Once FTP security has a known value, its line is written anew; e-mail keeps its unknown one.
    stored.settings.ftpSecurity = 1;
    saveSettings(ini, stored);
    QVERIFY(readBytes(m_iniPath).contains("[FTP]\r\nSecurity=1\r\n"));
}

// A file written before the port and security keys existed reads as plain SMTP on 25 and plain
// FTP on 21; the close adds the keys at the end of their sections and changes nothing else.
void TestSettings::fileWithoutPortAndSecurity()
{
    const QByteArray start =
        "[QuilmIP]\r\nPrefColor=8388608\r\n"
        "[Einstellungen]\r\nminimieren=0\r\nInformOnStart=0\r\n"
        "Interval=3\r\nOldIP=\r\nLookup=" +
        lookupServiceList(QString::fromUtf8(BuildConfig::lookupFallbacks)).join(u' ').toUtf8() +
        "\r\n";
    const QByteArray mail = "[EMAIL]\r\nactive=1\r\nAdresse=\r\nServer=mail.example.org\r\n"
                            "User=\r\nPassword=\r\nAuthent=1\r\nRec=a@example.org\r\n"
                            "Eigenes=bleibt\r\n";
    const QByteArray middle = "[FTP]\r\nactive=1\r\nHost=ftp.example.org\r\nUser=BENUTZER\r\n"
                              "Password=KENNCODE\r\nTarget=/IP.txt\r\n";
    const QByteArray end = "[IP]\r\naktuelleIP=\r\nletzteAenderung=\r\n"
                           "[PS]\r\nServer=\r\nUser=\r\nPPP=\r\n";
    writeBytes(m_iniPath, start + mail + middle + end);
    IniFile ini(m_iniPath, AnsiCodec("UTF-8"));
    const StoredSettings s = loadSettings(ini);
    QCOMPARE(s.settings.emailPort, 25);
    QCOMPARE(s.settings.emailSecurity, 0);
    QCOMPARE(s.settings.ftpPort, 21);
    QCOMPARE(s.settings.ftpSecurity, 0);

    saveSettings(ini, s);
    // The missing keys go to the ends of their sections: Hinweis after Lookup, Port and Security
    // after Eigenes and after Target. The missing [WEB] section is added at the end of the file.
    QCOMPARE(readBytes(m_iniPath), start + "Hinweis=1\r\n" + mail + "Port=25\r\nSecurity=0\r\n" +
                                       middle + "Port=21\r\nSecurity=0\r\n" + end +
                                       "[WEB]\r\nactive=0\r\nTemplate=0\r\nURL=\r\nBody=\r\n"
                                       "ContentType=text/plain\r\nUser=\r\nPassword=\r\n");
}

void TestSettings::takeOver_data()
{
    // QByteArray() is null while an empty literal is not, so isNull marks the row without an older
    // file.
    QTest::addColumn<QByteArray>("legacy"); // null: no older file
    QTest::addColumn<StoredSettings>("expected");

    StoredSettings current = everyFieldSet();
    QTest::newRow("no older file") << QByteArray() << current;

    // In the older file passwords are plain, so its e-mail password reads as "geheim". Its missing
    // FTP password reads as the stored text "KENNCODE" rather than the value
    // defaultsOfAMissingFile gets from it.
    StoredSettings
        fromLegacy; // keys the older file lacks take their defaults, not the current values
    // The older file's PrefColor=255 is not taken over; the colour from the settings file stays.
    fromLegacy.runState.prefColor = current.runState.prefColor;
    fromLegacy.settings.emailPassword = QStringLiteral("geheim");
    fromLegacy.settings.ftpPassword = QStringLiteral("KENNCODE");
    fromLegacy.settings.interval = 5;
    QTest::newRow("older file, passwords plain")
        << QByteArray("[QuilmIP]\r\nPrefColor=255\r\n[Einstellungen]\r\nInterval=5\r\n"
                      "[EMAIL]\r\nPassword=geheim\r\n")
        << fromLegacy;
}

void TestSettings::takeOver()
{
    QFETCH(QByteArray, legacy);
    QFETCH(StoredSettings, expected);

    IniFile ini(m_iniPath);
    // The settings file is written first with every field set, so a take-over that wrongly kept
    // current values would show.
    savePrefColor(ini, everyFieldSet().runState.prefColor);
    saveSettings(ini, everyFieldSet());
    const QByteArray currentFile = readBytes(m_iniPath);
    const QString legacyPath = m_appPath + QStringLiteral("QuilmIP.ini");
    if (!legacy.isNull())
        writeBytes(legacyPath, legacy);

    StoredSettings s = loadSettings(ini);
    // The caller deletes the older file once the settings file holds what it gave.
    QCOMPARE(takeOverLegacyIni(m_appPath, m_dataPath, s), legacy.isNull() ? QString() : legacyPath);
    QCOMPARE(s, expected);
    QCOMPARE(QFile::exists(legacyPath), !legacy.isNull());
    QCOMPARE(readBytes(m_iniPath), currentFile);

    saveSettings(ini, s);
    // After a save, loading gives the same record, so the plain passwords taken over were written
    // in the scrambled form the loader expects.
    QCOMPARE(loadSettings(ini), expected); // the passwords now stored scrambled
}

void TestSettings::takeOverSkipsTheSettingsFileItself()
{
    // Two names of one file, as "QuilmIP.INI" and "QuilmIP.ini" are where letter case is ignored.
    const QString iniPath = settingsIniPath(m_appPath);
    IniFile ini(iniPath);
    saveSettings(ini, with(&Settings::emailPassword, QStringLiteral("geheim")));
    // link makes a second name for the same file and returns 0 on success.
    QCOMPARE(::link(QFile::encodeName(iniPath).constData(),
                    QFile::encodeName(m_appPath + QStringLiteral("QuilmIP.ini")).constData()),
             0);

    StoredSettings s = loadSettings(ini);
    // The take-over must see that the "older file" is the settings file itself and take nothing.
    // Otherwise the scrambled password would be read as plain, and the file counted as older could
    // be deleted.
    QVERIFY(takeOverLegacyIni(m_appPath, m_appPath, s).isEmpty());
    QCOMPARE(s.settings.emailPassword, QStringLiteral("geheim"));
    // The file stays, since the take-over took nothing from it.
    QVERIFY(QFile::exists(iniPath));
}

void TestSettings::dataPathIsCreated()
{
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QString home = m_dir.filePath(QStringLiteral("neu/share"));
    // XDG_DATA_HOME points at a folder that does not exist yet, so prepareDataPath has to create
    // it, parents included.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    QString problem;
    const QString dataPath = prepareDataPath(m_appPath, problem);
    // Restored before any QCOMPARE, because a failing check returns from the function and would
    // leave the variable set for later tests.
    qputenv("XDG_DATA_HOME", oldHome);
    QCOMPARE(problem, QString());

    QCOMPARE(dataPath, home + QStringLiteral("/QuilmIP/"));
    QVERIFY(QFileInfo(dataPath).isDir());
    // The settings file in the data folder is named QuilmIP.INI.
    QCOMPARE(settingsIniPath(dataPath), home + QStringLiteral("/QuilmIP/QuilmIP.INI"));
}

void TestSettings::dataPathFromTheEnvironment_data()
{
    QTest::addColumn<QString>("home");        // null: unset; %1 is the temporary folder
    QTest::addColumn<QString>("xdgDataHome"); // null: unset
    QTest::addColumn<QString>("dataPath");    // null: the user database's home + .local/share
    QTest::addColumn<QString>("reason");      // of the report that the folder cannot be made

    QTest::newRow("relative XDG_DATA_HOME is ignored")
        << u"%1/heim"_qs << u"relativ/share"_qs << u"%1/heim/.local/share/QuilmIP/"_qs << QString();
    // A file stands where a folder of the path must go. The wanted path is still returned, with a
    // report giving the reason.
    QTest::newRow("a file in the way")
        << u"%1/heim"_qs << u"%1/datei/share"_qs << u"%1/datei/share/QuilmIP/"_qs
        << u"Ist kein Verzeichnis"_qs;
    // nobody's home, /nonexistent, cannot be made: the report gives the real reason.
    QTest::newRow("no HOME") << QString() << QString() << QString() << u"Zugriff verweigert"_qs;
}

// Without HOME the data folder once became //.local/share/QuilmIP (as root: a folder at the
// file system's root), and a folder that could not be made showed only at the first write, as
// "not found".
void TestSettings::dataPathFromTheEnvironment()
{
    QFETCH(QString, home);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, dataPath);
    QFETCH(QString, reason);
    if (home.isNull()) {
        QUILMIP_RUN_UNPRIVILEGED(); // root runs it as nobody, whose home cannot be made
        // Without HOME the path comes from the user database, so the expected path is built from
        // getpwuid's home directory of the effective user.
        const passwd *user = ::getpwuid(::geteuid());
        QVERIFY(user);
        // Anyone else's real home would get the folder.
        if (user->pw_uid != 65534)
            QUILMIP_SKIP_OR_FAIL("runs as nobody only, started by root");
        dataPath = QFile::decodeName(user->pw_dir) + QStringLiteral("/.local/share/QuilmIP/");
    }
    const QTemporaryDir folder;
    writeBytes(folder.filePath(QStringLiteral("datei")), "kein Ordner");
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    // Takes the path by value because replace changes it; %1 stands for the temporary folder.
    const auto inFolder = [&](QString path) {
        return path.replace(u"%1"_qs, folder.path());
    };
    // A null value unsets the variable, and any other value is set with the folder put in.
    const auto setOrUnset = [&](const char *name, const QString &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(inFolder(value)));
    };
    setOrUnset("HOME", home);
    setOrUnset("XDG_DATA_HOME", xdgDataHome);
    const QString expected = inFolder(dataPath);
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QString problem;
    const QString prepared = prepareDataPath(m_appPath, problem);
    QDir::setCurrent(workingFolder);
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldXdg);

    QCOMPARE(prepared, expected);
    // The report names the full folder and then the reason, e.g. "... kann nicht angelegt werden.
    // Ist kein Verzeichnis".
    QCOMPARE(problem, reason.isEmpty() ? QString()
                                       : QStringLiteral("Der Datenordner \"%1\" kann nicht "
                                                        "angelegt werden. %2")
                                             .arg(expected, reason));
    // The folder exists exactly when no reason is reported.
    QCOMPARE(QFileInfo(prepared).isDir(), reason.isEmpty());
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("relativ"))));
}

void TestSettings::furtherServicesOnlyWhenChosen_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("services");
    QTest::addColumn<QByteArray>("line"); // null: no Lookup key

    // A default Settings holds the build's list of services.
    const QString builds = Settings().lookupServices;
    const QByteArray buildsLine = "Lookup=" + lookupServiceList(builds).join(u' ').toUtf8();
    QTest::newRow("never chosen") << QByteArray() << builds << QByteArray();
    // The same list with extra line breaks and blanks still counts as the build's, so no Lookup
    // key is written.
    QTest::newRow("the build's list, spaced differently")
        << QByteArray() << u"\n"_qs + builds + u"  \n"_qs << QByteArray();
    QTest::newRow("a list of the user's")
        << QByteArray() << u"https://a.example\nhttps://b.example"_qs
        << QByteArray("Lookup=https://a.example https://b.example");
    // Once the file has a Lookup line, it stays and now holds the build's list.
    QTest::newRow("chosen before, now the build's list")
        << QByteArray("[Einstellungen]\r\nLookup=https://a.example\r\n") << builds << buildsLine;
    // The key keeps the letter case it had in the file; only the value is replaced.
    QTest::newRow("in the file, other letter case")
        << QByteArray("[Einstellungen]\r\nlookup=https://a.example\r\n") << builds
        << "l" + buildsLine.mid(1);
}

// The build's list stays out of the file until the user chooses another, so that a later
// build's list reaches those who never did.
void TestSettings::furtherServicesOnlyWhenChosen()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, services);
    QFETCH(QByteArray, line);

    // A null file means that saveSettings starts without any settings file.
    if (!file.isNull())
        writeBytes(m_iniPath, file);
    IniFile ini(m_iniPath);
    saveSettings(ini, with(&Settings::lookupServices, services));
    QByteArrayList keys;
    for (const QByteArray &fileLine : fileLines(m_iniPath))
        if (fileLine.toLower().startsWith("lookup="))
            keys << fileLine;
    QCOMPARE(keys, line.isNull() ? QByteArrayList() : QByteArrayList{line + '\r'});
    // Compared as lists, since the stored form joins the addresses with spaces.
    QCOMPARE(lookupServiceList(loadSettings(ini).settings.lookupServices),
             lookupServiceList(services));
}

void TestSettings::ipv6KeysOnlyOnceTurnedOn_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArrayList>("lines"); // the IPv6 keys written, in file order

    QTest::newRow("never turned on") << QByteArray() << false << QString() << QByteArrayList();
    QTest::newRow("on, no address yet")
        << QByteArray() << true << QString() << QByteArrayList{"IPv6=1"};
    QTest::newRow("on, with an address")
        << QByteArray() << true << u"2001:db8::7"_qs
        << QByteArrayList{"IPv6=1", "OldIPv6=2001:db8::7", "aktuelleIPv6=2001:db8::7"};
    // A key already in the file stays and is written as 0; it is not removed.
    QTest::newRow("turned off again") << QByteArray("[Einstellungen]\r\nIPv6=1\r\n") << false
                                      << QString() << QByteArrayList{"IPv6=0"};
}

// Whoever never turns IPv6 on keeps the file as it was; the keys come at the ends of their
// sections.
void TestSettings::ipv6KeysOnlyOnceTurnedOn()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QFETCH(QString, address);
    QFETCH(QByteArrayList, lines);

    if (!file.isNull())
        writeBytes(m_iniPath, file);
    IniFile ini(m_iniPath);
    StoredSettings saved;
    saved.settings.ipv6 = on;
    saved.runState.oldIPv6 = address;
    saveSettings(ini, saved);
    QByteArrayList written;
    for (const QByteArray &line : fileLines(m_iniPath))
        if (line.contains("IPv6"))
            written << line.chopped(1);
    QCOMPARE(written, lines);
    const QByteArray bytes = readBytes(m_iniPath);
    // IPv6=1 goes after Hinweis and before [EMAIL], at the end of [Einstellungen].
    if (on)
        QVERIFY(bytes.indexOf("Hinweis=") < bytes.indexOf("IPv6=1") &&
                bytes.indexOf("IPv6=1") < bytes.indexOf("[EMAIL]"));
    if (!address.isEmpty())
        QVERIFY(bytes.contains("letzteAenderung=\r\naktuelleIPv6="));
    // The keys that are written must also read back to the same record.
    QCOMPARE(loadSettings(ini), saved);
}

// The program folder of an installation is the package manager's, whoever runs the program:
// root, who could write there, keeps the files in the data folder as well.
void TestSettings::filesOfAnInstalledProgramGoToTheDataFolder_data()
{
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<bool>("beside");

    const QString installed = QFile::decodeName(BuildConfig::installBinDir) + u'/';
    const QString packaged = QFile::decodeName(BuildConfig::packageBinDir) + u'/';
    const QString link = m_dir.filePath(QStringLiteral("bin-link"));
    // A symbolic link to the package folder; userFilesPath must see through it.
    QFile::link(QFile::decodeName(BuildConfig::packageBinDir), link);
    // A folder inside m_dir, which the test can write, so the files stay beside the program.
    QTest::newRow("writable program folder") << m_dir.filePath(QStringLiteral("programm/")) << true;
    QTest::newRow("install prefix") << installed << false;
    QTest::newRow("Debian package") << packaged << false;
    QTest::newRow("Debian package through a link") << link + u'/' << false;
}

void TestSettings::filesOfAnInstalledProgramGoToTheDataFolder()
{
    QFETCH(QString, appPath);
    QFETCH(bool, beside);
    // The install and package folders need not exist on every machine.
    if (!QFileInfo(appPath).isDir())
        QUILMIP_SKIP_OR_FAIL("no such folder on this machine");
    // userFilesPath returns the program folder when the files go beside it, and the data folder
    // otherwise.
    QCOMPARE(userFilesPath(appPath, m_dataPath), beside ? appPath : m_dataPath);
}

// A large settings file must not be read and parsed again for each of its keys.
void TestSettings::oneReadPerLoadOneWritePerSave()
{
    IniFile ini(m_iniPath);
    // The file is saved before watching begins, so the load below finds it and the save's own
    // events are not counted.
    saveSettings(ini, everyFieldSet());
    FileActivity activity(m_dataPath, "QuilmIP.INI");
    QVERIFY(activity.isValid());

    const StoredSettings loaded = loadSettings(ini);
    // take() drains the queue, so the save's counts below start from zero.
    FileActivity::Counts counts = activity.take();
    // Loading opens the file once and renames nothing onto it.
    QCOMPARE(counts.opens, 1);
    QCOMPARE(counts.writes, 0);

    saveSettings(ini, loaded);
    counts = activity.take();
    QCOMPARE(counts.opens, 1);
    // Saving opens the file once and puts the new content in place with exactly one rename.
    QCOMPARE(counts.writes, 1);
}

void TestSettings::refusedValueKeepsItsLineTheOthersAreWritten_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("value"); // null: as read from the stored file
    // A value with CRLF and a section line, which written raw would add a [PS] section with its
    // own Server key.
    QTest::newRow("a line break that would make a section")
        << QByteArray() << QStringLiteral("13.08.2013\r\n[PS]\r\nServer=evil.example");
    // A file whose value holds a bare CR; reading it back gives a value that cannot be written
    // either.
    QTest::newRow("a bare CR from a hand edit")
        << QByteArray("[IP]\r\nletzteAenderung=13.08.2013\r14:05\r\n") << QString();
}

// A value the file cannot hold is refused with a message naming its key, which keeps what the
// file had; every other key is written, none is lost behind it.
void TestSettings::refusedValueKeepsItsLineTheOthersAreWritten()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, value);
    IniFile ini(m_iniPath);
    if (!stored.isNull())
        writeBytes(m_iniPath, stored);
    StoredSettings s = everyFieldSet();
    // A null value takes letzteAenderung as read from the stored file.
    s.runState.letzteAenderung =
        value.isNull() ? loadSettings(ini).runState.letzteAenderung : value;
    try {
        // The save must throw AppError; if it returns, QFAIL ends the test.
        saveSettings(ini, s);
        QFAIL("the value was written");
    } catch (const AppError &error) {
        // The message names the key as "IP/letzteAenderung".
        QVERIFY2(error.message().contains(QStringLiteral("\"IP/letzteAenderung\"")),
                 qPrintable(error.message()));
    }
    const QByteArray file = readBytes(m_iniPath);
    // Other keys, even aktuelleIP in the same [IP] section, are still written.
    QVERIFY2(file.contains("aktuelleIP=203.0.113.7\r\n"), file.constData());
    // [PS] holds the real proxy server, the passwords are there, and nothing of the refused value
    // reached the file.
    QVERIFY2(file.contains("[PS]\r\nServer=proxy.example.org:3128\r\n") &&
                 file.contains("Password=") && !file.contains("evil"),
             file.constData());
    // With a stored file, its old line with the bare CR remains; without one, no such line exists.
    QCOMPARE(file.contains("letzteAenderung=13.08.2013\r14:05\r\n"), !stored.isNull());
}

// Runs the tests with a Qt application that has no GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
