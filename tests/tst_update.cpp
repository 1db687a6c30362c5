/*
 * Tests the update code without a window: version parsing and comparison, reading and verifying a
 * signed update file, building the download address, and replacing the program file on disk.
 * initTestCase creates two keys first. m_key signs every file these tests expect to pass, and
 * m_otherKey serves only as the wrong signer. Each `_data` function fills a table whose rows
 * QFETCH hands to the test of the same name, one row per run. The install tests work only inside
 * temporary folders. The package-manager test only asks programFolderProblem and never installs.
 */
#include "core/buildconfig.h"
#include "support/skiporfail.h"
#include "support/testfiles.h"
#include "support/updateserver.h"
#include "update/updatefile.h"
#include "update/updateinstall.h"
#include "update/version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

// Registering UpdateFileProblem lets it be a column type in the QTest tables and lets QFETCH and
// QCOMPARE handle it in rejectedUpdateFile.
Q_DECLARE_METATYPE(UpdateFileProblem)

// The update file, the version comparison and the installation, without a window.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compareVersions_data();
    void compareVersions();
    void invalidVersions_data();
    void invalidVersions();
    void goodUpdateFile();
    void rejectedUpdateFile_data();
    void rejectedUpdateFile();
    void longValuesAreQuotedShortly_data();
    void longValuesAreQuotedShortly();
    void downloadAddress_data();
    void downloadAddress();
    void installReplacesProgramAndKeepsOld();
    void failedInstallLeavesProgramUntouched();
    void startRemovesUpdateLeftovers();
    void installThroughLinkKeepsLinkAndOldCopy();
    void linkOfAnotherUserIsRefused();
    void installedProgramIsLeftToPackageManager_data();
    void installedProgramIsLeftToPackageManager();

private:
    // Signs with m_key only. On failure it warns and returns empty bytes rather than stopping the
    // test, so the comparisons that follow report the failure.
    QByteArray signedFile(const QByteArray &text);

    // Signs every file the tests expect to be accepted. Its public key is the one handed to
    // parseUpdateFile.
    UpdateKey m_key;
    // Used only by the "signed by another key" row, whose signature must not verify against
    // m_key's public key.
    UpdateKey m_otherKey;
};

// Runs once before all tests. A failed key creation stops the whole run, because nothing could be
// signed after it.
void TestUpdate::initTestCase()
{
    QString error;
    QVERIFY2(m_key.create(error), qPrintable(error));
    QVERIFY2(m_otherKey.create(error), qPrintable(error));
}

QByteArray TestUpdate::signedFile(const QByteArray &text)
{
    QString error;
    const QByteArray bytes = m_key.sign(text, error);
    if (bytes.isEmpty())
        qWarning("%s", qPrintable(error));
    return bytes;
}

void TestUpdate::compareVersions_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("expected");

    QTest::newRow("equal") << "5.0.0.0"
                           << "5.0.0.0" << 0;
    QTest::newRow("missing parts count as 0") << "5.0"
                                              << "5.0.0.0" << 0;
    // Parts compare as numbers: 10 > 9 gives 1, where a text comparison of "10" and "9" would give
    // -1.
    QTest::newRow("numeric, not text") << "5.0.10"
                                       << "5.0.9" << 1;
    QTest::newRow("last part") << "5.0.0.1"
                               << "5.0.0.0" << 1;
    QTest::newRow("first part wins") << "4.99.99.99"
                                     << "5.0.0.0" << -1;
    QTest::newRow("longer but zero") << "5.0.0.0.0.0"
                                     << "5" << 0;
    QTest::newRow("longer and newer") << "5.0.0.0.1"
                                      << "5.0.0.0" << 1;
    // The leading zero is dropped when the part is read as a number, so "010" is 10, which beats
    // 9.
    QTest::newRow("leading zeros") << "5.010"
                                   << "5.9" << 1;
    // A nine-digit part is accepted, while the ten-digit "1234567890" in invalidVersions is
    // rejected.
    QTest::newRow("largest part") << "999999999"
                                  << "999999998" << 1;
}

void TestUpdate::compareVersions()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, expected);
    const auto a = parseVersion(left);
    const auto b = parseVersion(right);
    // Both texts must parse; otherwise dereferencing with * below would be meaningless.
    QVERIFY(a && b);
    QCOMPARE(::compareVersions(*a, *b), expected);
    QCOMPARE(::compareVersions(*b, *a), -expected);
}

void TestUpdate::invalidVersions_data()
{
    QTest::addColumn<QString>("text");
    // Each text must be refused: empty or missing parts, letters, a leading blank, signs, a comma,
    // a ten-digit part, nine parts, and an Arabic-Indic digit that is not an ASCII digit.
    for (const char *text : {"", "5..0", ".5", "5.", "5.0a", " 5.0", "5.-1", "+5", "5,0",
                             "1234567890", "1.2.3.4.5.6.7.8.9", "٥.0"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TestUpdate::invalidVersions()
{
    QFETCH(QString, text);
    // parseVersion's result tests false when the text is refused.
    QVERIFY(!parseVersion(text));
}

void TestUpdate::goodUpdateFile()
{
    // The checksum is computed from this payload, so the expected raw hash can be checked against
    // what the parser decodes.
    const QByteArray payload(1000, 'x');
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    // The text mixes CRLF line ends, a comment line, upper-case hex in one checksum and lower-case
    // in the other, lower-case section and key names, the escapes \n and \\, and an unknown
    // section; all of it must be accepted.
    const QByteArray text =
        "; comment\r\n[Update]\r\nVersion=5.0.10\r\nDate=2026-12-12\r\n"
        "WhatsNew=Zeile 1\\nZeile 2 mit \\\\ und Ümlaut\r\nLicense=Bitte lesen.\r\n\r\n"
        "[Download linux-x86_64]\r\nFile=neu/quilmip\r\nSize=1000\r\nSHA256=" +
        sha.toUpper().toLatin1() +
        "\r\n\r\n[download linux-aarch64]\r\nfile=http://example.invalid/q\r\nsize=7\r\n"
        "sha256=" +
        sha.toLatin1() + "\r\n[Unbekannt]\r\nIrgendwas=1\r\n";
    const UpdateFileResult result = parseUpdateFile(signedFile(text), m_key.publicKey());
    QCOMPARE(result.error, QString());
    QCOMPARE(result.problem, UpdateFileProblem::None);
    QCOMPARE(result.info.version, QStringLiteral("5.0.10"));
    QCOMPARE(result.info.versionParts, (QList<quint32>{5, 0, 10}));
    QCOMPARE(result.info.date, QDate(2026, 12, 12));
    // "\\n" in the file becomes a real line break and "\\\\" a single backslash, while the UTF-8
    // umlaut stays as it is.
    QCOMPARE(result.info.whatsNew, QStringLiteral("Zeile 1\nZeile 2 mit \\ und Ümlaut"));
    QCOMPARE(result.info.license, QStringLiteral("Bitte lesen."));
    // Only the two download sections count; the unknown section is ignored.
    QCOMPARE(result.info.downloads.size(), 2);
    const UpdateDownload download = result.info.downloads.value(QStringLiteral("linux-x86_64"));
    QCOMPARE(download.file, QStringLiteral("neu/quilmip"));
    QCOMPARE(download.size, 1000);
    // The 64 hex digits, whatever their case, are stored as the 32 raw bytes of the hash.
    QCOMPARE(download.sha256, QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
    QCOMPARE(result.info.downloads.value(QStringLiteral("linux-aarch64")).size, 7);
}

void TestUpdate::rejectedUpdateFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("tamper"); // 0 sign, 1 unsigned, 2 flip a byte, 3 other key, 4 no key
    QTest::addColumn<UpdateFileProblem>("problem");
    QTest::addColumn<QString>("error");

    // Sixty-four 'a' characters form a well-formed SHA-256 in hex, so only the field a row changes
    // can make that row fail.
    const QByteArray sha(64, 'a');
    const QByteArray download = "\n[Download linux-x86_64]\nFile=q\nSize=10\nSHA256=" + sha + "\n";
    const QByteArray good = "[Update]\nVersion=5.1\nDate=2026-12-12\nWhatsNew=neu\n" + download;
    // Both helpers copy the good text and change one piece of it, so each row differs from an
    // accepted file in one place only.
    const auto without = [&](const QByteArray &line) {
        QByteArray text = good;
        return text.replace(line, "");
    };
    const auto with = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray text = good;
        return text.replace(from, to);
    };
    const auto malformed = UpdateFileProblem::Malformed;
    const QString notGenuine = QStringLiteral("nicht echt");

    QTest::newRow("unsigned") << good << 1 << UpdateFileProblem::NotGenuine << notGenuine;
    QTest::newRow("changed after signing")
        << good << 2 << UpdateFileProblem::NotGenuine << notGenuine;
    QTest::newRow("signed by another key")
        << good << 3 << UpdateFileProblem::NotGenuine << notGenuine;
    QTest::newRow("build without key")
        << good << 4 << UpdateFileProblem::NoKey << QStringLiteral("nimmt keine Updates an");
    // The text is longer than maxUpdateFileBytes, so rejectedUpdateFile leaves it unsigned. The
    // rejection then comes from the size check ("zu groß"), which still reports NotGenuine.
    QTest::newRow("oversize") << good + QByteArray(maxUpdateFileBytes, ';') << 0
                              << UpdateFileProblem::NotGenuine << QStringLiteral("zu groß");
    QTest::newRow("no version") << without("Version=5.1\n") << 0 << malformed
                                << QStringLiteral("Version fehlt in [Update]");
    QTest::newRow("no date") << without("Date=2026-12-12\n") << 0 << malformed
                             << QStringLiteral("Date fehlt");
    QTest::newRow("no what's new")
        << without("WhatsNew=neu\n") << 0 << malformed << QStringLiteral("WhatsNew fehlt");
    QTest::newRow("no update section") << with("[Update]", "[Neu]") << 0 << malformed
                                       << QStringLiteral("Abschnitt [Update] fehlt");
    QTest::newRow("no download") << with(download, "") << 0 << malformed
                                 << QStringLiteral("kein Abschnitt [Download");
    QTest::newRow("no file") << without("File=q\n") << 0 << malformed
                             << QStringLiteral("File fehlt in [Download linux-x86_64]");
    QTest::newRow("no checksum") << without("SHA256=" + sha + "\n") << 0 << malformed
                                 << QStringLiteral("SHA256 fehlt");
    QTest::newRow("version with letters")
        << with("5.1", "5.1b") << 0 << malformed << QStringLiteral("keine Versionsnummer");
    // A part of eleven digits is refused, just as ten digits are in invalidVersions.
    QTest::newRow("version too long")
        << with("5.1", "5.12345678901") << 0 << malformed << QStringLiteral("keine Versionsnummer");
    // 30 February has the right form but does not exist, so the date check must go beyond the
    // pattern.
    QTest::newRow("impossible date")
        << with("2026-12-12", "2026-02-30") << 0 << malformed << QStringLiteral("kein Datum");
    QTest::newRow("size zero") << with("Size=10", "Size=0") << 0 << malformed
                               << QStringLiteral("keine Größe");
    QTest::newRow("negative size")
        << with("Size=10", "Size=-10") << 0 << malformed << QStringLiteral("keine Größe");
    QTest::newRow("size in hex") << with("Size=10", "Size=0x10") << 0 << malformed
                                 << QStringLiteral("keine Größe");
    // Eleven digits lie beyond the size bound, even though such a number is well-formed.
    QTest::newRow("size beyond the bound")
        << with("Size=10", "Size=99999999999") << 0 << malformed << QStringLiteral("keine Größe");
    QTest::newRow("short checksum")
        << with(sha, sha.left(63)) << 0 << malformed << QStringLiteral("keine SHA-256");
    QTest::newRow("checksum not hex")
        << with(sha, QByteArray(64, 'g')) << 0 << malformed << QStringLiteral("keine SHA-256");
    QTest::newRow("duplicate key") << with("Date=", "Version=6\nDate=") << 0 << malformed
                                   << QStringLiteral("Zeile 3: Eintrag doppelt");
    // One platform twice, however the blanks in the section's name are set.
    for (const QByteArray &again :
         {QByteArray("[Download  linux-x86_64]"), QByteArray("[download\tLinux-X86_64 ]")})
        QTest::addRow("section twice: %s", again.constData())
            << good + "\n" + again + "\nFile=r\nSize=20\nSHA256=" + sha + "\n"
            << 0 << malformed
            << QStringLiteral("Zeile 11: Abschnitt [%1] doppelt")
                   .arg(QString::fromLatin1(again.mid(1, again.size() - 2)).simplified());
    QTest::newRow("line without key")
        << with("WhatsNew=neu", "WhatsNew=neu\nkaputt") << 0 << malformed
        << QStringLiteral("Zeile 5: Zeile ist kein Eintrag");
    // "\\t" is not one of the escapes accepted in goodUpdateFile (\n and \\), so it is refused.
    QTest::newRow("bad escape") << with("WhatsNew=neu", "WhatsNew=a\\tb") << 0 << malformed
                                << QStringLiteral("ungültiges");
    // A lone 0xFC byte cannot begin a valid UTF-8 sequence.
    QTest::newRow("not UTF-8") << with("WhatsNew=neu", "WhatsNew=\xfc") << 0 << malformed
                               << QStringLiteral("UTF-8");
}

void TestUpdate::rejectedUpdateFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, tamper);
    QFETCH(UpdateFileProblem, problem);
    QFETCH(QString, error);

    QByteArray bytes = text;
    QByteArray key = m_key.publicKey();
    // Signing is skipped for the unsigned row and for text too large to sign, so those bytes reach
    // the parser raw.
    if (tamper != 1 && text.size() <= maxUpdateFileBytes) {
        QString signError;
        // Only tamper 3 signs with the other key; the public key passed to the parser stays
        // m_key's.
        bytes = (tamper == 3 ? m_otherKey : m_key).sign(text, signError);
        QVERIFY2(!bytes.isEmpty(), qPrintable(signError));
    }
    // The bytes are changed after signing, so the signature no longer matches the content.
    if (tamper == 2)
        bytes.replace("Version=5.1", "Version=9.1");
    // An empty public key stands for a build that accepts no updates, which is reported as NoKey
    // rather than NotGenuine.
    if (tamper == 4)
        key.clear();
    const UpdateFileResult result = parseUpdateFile(bytes, key);
    QCOMPARE(result.problem, problem);
    // Only a fragment of the message is checked, so rows pin down the part that matters, such as a
    // line number or a field name.
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
}

// A value of up to a megabyte in an error would be a message nobody can read, and one that takes
// seconds to lay out.
void TestUpdate::longValuesAreQuotedShortly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    // The value is 900 × 1024 nines. An error that quoted it in full would run to hundreds of
    // thousands of characters.
    const QByteArray longValue(900 * 1024, '9');
    const QByteArray download =
        "\n[Download linux-x86_64]\nFile=q\nSize=10\nSHA256=" + QByteArray(64, 'a') + "\n";
    const QByteArray good = "[Update]\nVersion=5.1\nDate=2026-12-12\nWhatsNew=neu\n" + download;
    const auto with = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray text = good;
        return text.replace(from, to);
    };
    QTest::newRow("version") << with("Version=5.1", "Version=" + longValue)
                             << QStringLiteral("Version \"9999");
    QTest::newRow("date") << with("Date=2026-12-12", "Date=" + longValue)
                          << QStringLiteral("Date \"9999");
    QTest::newRow("size") << with("Size=10", "Size=" + longValue) << QStringLiteral("Size \"9999");
    // Replacing the section name together with its File line leaves a download section named only
    // by the long value and without File. That error must therefore quote the long section name.
    QTest::newRow("section name") << with("linux-x86_64]\nFile=q", longValue + "]")
                                  << QStringLiteral("File fehlt in [Download 9999");
}

void TestUpdate::longValuesAreQuotedShortly()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const UpdateFileResult result = parseUpdateFile(signedFile(text), m_key.publicKey());
    QCOMPARE(result.problem, UpdateFileProblem::Malformed);
    QVERIFY2(result.error.contains(error), qPrintable(result.error.left(200)));
    // The whole message must stay under 200 characters. The printout is cut to 200 as well, so a
    // failure does not flood the log.
    QVERIFY2(result.error.size() < 200, qPrintable(result.error.left(200)));
    // U+2026 is the ellipsis, which shows the quoted value was cut short.
    QVERIFY(result.error.contains(QChar(0x2026)));
}

void TestUpdate::downloadAddress_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    // Relative names resolve against the folder of the update file, /secure/. A leading slash
    // resolves against the host root, and a blank is percent-encoded.
    QTest::newRow("beside the update file") << "quilmip-5.1"
                                            << "http://127.0.0.1:8080/secure/quilmip-5.1";
    QTest::newRow("subfolder") << "neu/quilmip"
                               << "http://127.0.0.1:8080/secure/neu/quilmip";
    QTest::newRow("from the root") << "/dl/q"
                                   << "http://127.0.0.1:8080/dl/q";
    QTest::newRow("blank encoded") << "neue version"
                                   << "http://127.0.0.1:8080/secure/neue%20version";
    // An absolute https address is kept as it is, while ftp and file addresses give an empty
    // string, meaning refused.
    QTest::newRow("absolute https") << "https://127.0.0.1/q"
                                    << "https://127.0.0.1/q";
    QTest::newRow("no ftp") << "ftp://127.0.0.1/q"
                            << "";
    QTest::newRow("no local file") << "file:///etc/passwd"
                                   << "";
}

void TestUpdate::downloadAddress()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    UpdateDownload download;
    download.file = file;
    QCOMPARE(downloadUrl(QStringLiteral("http://127.0.0.1:8080/secure/QuilmIP.INF"), download),
             expected);
}

void TestUpdate::installReplacesProgramAndKeepsOld()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quilmip"));
    writeBytes(program, "alt");
    // ExeOther is set here so that the check below can show the new program keeps the old file's
    // permissions.
    QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));
    // An older quilmip.old already exists and must be replaced by the program that is being
    // replaced now.
    writeBytes(dir.filePath(QStringLiteral("quilmip.old")), "älter");

    QCOMPARE(installProgram(program, "neu"), QString());
    QCOMPARE(readBytes(program), QByteArray("neu"));
    QVERIFY(QFileInfo(program).isExecutable());
    QVERIFY(QFileInfo(program).permissions() & QFileDevice::ExeOther);
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("quilmip.old"))), QByteArray("alt"));
    // Exactly the program and quilmip.old remain; no temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // After the update, the leftover cleanup removes the kept old copy but not the program.
    removeUpdateLeftovers(program);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("quilmip.old"))));
    QVERIFY(QFile::exists(program));
}

void TestUpdate::failedInstallLeavesProgramUntouched()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quilmip"));
    writeBytes(program, "alt");
    {
        // Writing the new file fails like on a full disk.
        FileSizeLimit limit(4);
        // Writing 100 bytes fails under the 4-byte limit, which holds only inside this block.
        const QString error = installProgram(program, QByteArray(100, 'n'));
        QVERIFY2(error.contains(QStringLiteral("Es wird nichts installiert")), qPrintable(error));
        // The system's reason ends its sentence before the next one starts.
        QVERIFY2(error.endsWith(QStringLiteral("(Die Datei ist zu groß). Es wird nichts "
                                               "installiert.")),
                 qPrintable(error));
    }
    QCOMPARE(readBytes(program), QByteArray("alt"));
    // Nothing else is left in the folder: no temporary file and no .old copy.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"quilmip"});
}

// A kill during an install leaves the new program's temporary file (up to 512 MiB) beside the
// program file; the next start removes it with the previous program.
void TestUpdate::startRemovesUpdateLeftovers()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quilmip"));
    writeBytes(program, "laufend");
    // These are the leftover forms: the .old copy, and a hidden name plus a six-character suffix.
    for (const char *leftover : {"quilmip.old", ".quilmip.Ab3xYz", ".quilmip.000000"})
        writeBytes(dir.filePath(QLatin1String(leftover)), "rest");
    // Names that only resemble leftovers stay: another extension, and suffixes of four and seven
    // characters.
    const QStringList kept = {"quilmip", "quilmip.bak", ".quilmip.kurz", ".quilmip.Ab3xYz7"};
    // mid(1) skips the program itself, which already holds "laufend".
    for (const QString &name : kept.mid(1))
        writeBytes(dir.filePath(name), "fremd");

    removeUpdateLeftovers(program);
    QStringList listing = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    listing.sort();
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(listing, expected);
    QCOMPARE(readBytes(program), QByteArray("laufend"));
}

// Through a link "quilmip" the new program replaces the file the link leads to, the old one is
// kept beside that file, and the link stays a link.
void TestUpdate::installThroughLinkKeepsLinkAndOldCopy()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("opt/quilmip")));
    const QString target = dir.filePath(QStringLiteral("opt/quilmip/quilmip-5.0"));
    const QString link = dir.filePath(QStringLiteral("bin/quilmip"));
    writeBytes(target, "alt");
    // The link target is relative. symLinkTarget below returns it resolved to an absolute path,
    // which is why the comparison with target works.
    QVERIFY(QFile::link(QStringLiteral("../opt/quilmip/quilmip-5.0"), link));

    QCOMPARE(installProgram(link, "neu"), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(readBytes(target), QByteArray("neu"));
    const QString old = dir.filePath(QStringLiteral("opt/quilmip/quilmip.old"));
    // The old copy is a plain file beside the target, not a copy of the link.
    QVERIFY(!QFileInfo(old).isSymLink());
    QCOMPARE(readBytes(old), QByteArray("alt"));
    // The bin folder holds only the link, so no temporary or old file was put beside it.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("bin")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"quilmip"});
}

// A link that somebody else owns may lead anywhere: it is not followed, and the message names it.
void TestUpdate::linkOfAnotherUserIsRefused()
{
    // Only root can give a link to another user; without root or a "nobody" account, the test
    // skips or fails as QUILMIP_SKIP_OR_FAIL decides.
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        QUILMIP_SKIP_OR_FAIL("only root can make a link that another user owns");
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("quilmip-5.0"));
    const QString link = dir.filePath(QStringLiteral("quilmip"));
    writeBytes(target, "alt");
    QVERIFY(QFile::link(target, link));
    // lchown changes the owner of the link itself; the target stays root's.
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    const QString error = installProgram(link, "neu");
    QVERIFY2(error.startsWith(QStringLiteral("Die Programmdatei \"%1\" ist eine symbolische "
                                             "Verknüpfung, die nicht Ihnen gehört")
                                  .arg(link)),
             qPrintable(error));
    QVERIFY(error.endsWith(QStringLiteral(". Es wird nichts installiert.")));
    // The same message comes from asking beforehand, so a caller can refuse before downloading
    // anything.
    QCOMPARE(programFolderProblem(link), error);
    QCOMPARE(readBytes(target), QByteArray("alt"));
    // Nothing was created or changed beside the link and its target.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             (QStringList{"quilmip", "quilmip-5.0"}));
}

// Where `cmake --install` or the Debian package put the program, the package manager updates it,
// also for root, who could write there. Only asked, so that nothing in these folders is touched.
void TestUpdate::installedProgramIsLeftToPackageManager_data()
{
    QTest::addColumn<QString>("folder");
    // The folders come from the build configuration; where one is missing on this machine, the row
    // skips or fails.
    QTest::newRow("install prefix") << QFile::decodeName(BuildConfig::installBinDir);
    QTest::newRow("Debian package") << QFile::decodeName(BuildConfig::packageBinDir);
}

void TestUpdate::installedProgramIsLeftToPackageManager()
{
    QFETCH(QString, folder);
    if (!QFileInfo(folder).isDir())
        QUILMIP_SKIP_OR_FAIL(qPrintable(folder + QStringLiteral(" does not exist")));
    // Only the question is asked, so the test never writes into the system folder.
    const QString error = programFolderProblem(folder + QStringLiteral("/quilmip"));
    QCOMPARE(error, QStringLiteral("Das Programm ist in \"%1\" installiert; diese Installation "
                                   "wird über die Paketverwaltung aktualisiert. Es wird nichts "
                                   "installiert.")
                        .arg(folder));
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
