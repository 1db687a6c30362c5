/*
 * Tests the file helpers: bounded whole-file reads, atomic writes that leave no temporary behind,
 * opens that follow symbolic links only when the current user owns them, the removal of
 * temporaries that a killed write leaves, and the German texts given for errno values. The helper
 * make builds each kind of object in a file's place. The helper exists inspects that place itself
 * without following links. Cases that need a file or link owned by another user require root; they
 * are skipped locally but fail in CI so they cannot pass unseen. Each case works in a fresh
 * temporary folder or first clears the shared one.
 */
#include "core/fileio.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// The kinds of object a test places where a file is expected.
enum class Kind
{
    File,
    Folder,
    Fifo,
    LinkToDevNull,
    ForeignFile // a file of another user
};

// Returns whether the object was made, so callers can QVERIFY it. ForeignFile needs chown to
// another user, which succeeds only as root.
bool make(const QString &path, Kind kind)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Kind::File:
        // The content is arbitrary; it only makes the object a non-empty regular file.
        writeBytes(path, "halb geschrieben");
        return QFile::exists(path);
    case Kind::ForeignFile:
        writeBytes(path, "halb geschrieben");
        // 65534 is the uid and gid these tests use for another user, called nobody in
        // linksAreFollowedOnlyWhenOwn_data.
        return ::chown(native.constData(), 65534, 65534) == 0;
    case Kind::Folder:
        return QDir().mkdir(path);
    case Kind::Fifo:
        // A FIFO readable and writable by its owner only. Opening it for reading blocks until a
        // writer opens it.
        return ::mkfifo(native.constData(), 0600) == 0;
    case Kind::LinkToDevNull:
        // A link to a device, so anything that follows links finds a character device rather than
        // a regular file.
        return QFile::link(QStringLiteral("/dev/null"), path);
    }
    // Reached only for a value outside the enum.
    return false;
}

bool exists(const QString &path)
{
    // lstat looks at the link itself, unlike QFile::exists, which follows it; a link therefore
    // counts as present whatever its target is.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}
} // namespace

// Lets Kind serve as a QTest data column and be fetched.
Q_DECLARE_METATYPE(Kind)

// Whole-file reads and writes where the file's place holds something else, and the temporary
// files that a killed write leaves.
class TestFileIo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void readRefusesWhatIsNoRegularFile_data();
    void readRefusesWhatIsNoRegularFile();
    void readRefusesWhatIsTooLong();
    void writeLeavesFifoInPlace();
    void linksAreFollowedOnlyWhenOwn_data();
    void linksAreFollowedOnlyWhenOwn();
    void staleTempFiles_data();
    void staleTempFiles();
    void systemErrorTexts_data();
    void systemErrorTexts();
};

void TestFileIo::readRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<Kind>("kind");
    // The text systemErrorText must give for the errno the read reports.
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << Kind::Fifo << QStringLiteral("Keine reguläre Datei");
    // Stands in for /dev/zero, which a read without a bound would follow until memory runs out.
    QTest::newRow("link to a device")
        << Kind::LinkToDevNull << QStringLiteral("Keine reguläre Datei");
    // A folder gets its own text rather than the one shared by other non-regular files.
    QTest::newRow("folder") << Kind::Folder << QStringLiteral("Ist ein Verzeichnis");
}

// A FIFO would block the open until a writer comes, a device never ends: both fail at once.
void TestFileIo::readRefusesWhatIsNoRegularFile()
{
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("QuilmIP.txt"));
    QFile::remove(path);
    // The shared folder is reused across rows, so both a file and a folder left by an earlier row
    // are removed first.
    QDir(path).removeRecursively();
    QVERIFY(make(path, kind));

    // The read runs on its own thread so a blocking open cannot hang the test. done is atomic
    // because the main thread polls it while the reader sets it.
    std::atomic_bool done{false};
    bool read = true;
    int err = 0;
    // read and err are written by the reader and read only after join, which orders those
    // accesses.
    std::thread reader([&] {
        QByteArray bytes;
        read = readWholeFile(path, bytes, err);
        done = true;
    });
    // qWaitFor polls for up to 20 seconds while processing events; returned is false only if the
    // reader is still blocked then.
    const bool returned = QTest::qWaitFor([&] { return done.load(); }, 20000);
    if (!returned) { // a writer that comes and goes ends the blocked open with an empty read
        // O_NONBLOCK keeps this open from waiting itself, and closing at once leaves the blocked
        // reader with end of file.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // The join comes before any check, since a failing check returns and destroying a joinable
    // std::thread calls std::terminate.
    reader.join();
    QVERIFY2(returned, "the read blocked");
    QVERIFY(!read);
    QCOMPARE(systemErrorText(err), reason);
}

// The caller's bound is the longest file read; a longer one is refused unread.
void TestFileIo::readRefusesWhatIsTooLong()
{
    const QString path = m_dir.filePath(QStringLiteral("cache"));
    writeBytes(path, "12345");
    QByteArray bytes;
    int err = 0;
    // The file is exactly five bytes, as long as the bound, so it is read whole.
    QVERIFY(readWholeFile(path, bytes, err, 5));
    QCOMPARE(bytes, QByteArray("12345"));
    // One byte over the bound of 4: refused with EFBIG. bytes, which still held "12345" from the
    // call before, comes back empty.
    QVERIFY(!readWholeFile(path, bytes, err, 4));
    QCOMPARE(err, EFBIG);
    QVERIFY(bytes.isEmpty());
}

void TestFileIo::writeLeavesFifoInPlace()
{
    // A fresh folder, so the final listing shows only what this test and the write left.
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IP.txt"));
    QVERIFY(make(path, Kind::Fifo));
    int err = 0;
    // The write must refuse the FIFO rather than write into it or rename a temporary over it.
    QVERIFY(!writeFileAtomically(path, "203.0.113.7\r\n", FileAccess::Default, err));
    QCOMPARE(systemErrorText(err), QStringLiteral("Keine reguläre Datei"));
    struct stat info = {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // lstat shows the place still holds the FIFO, not a regular file renamed over it.
    QVERIFY(S_ISFIFO(info.st_mode));
    // Hidden and System entries are listed too, so a hidden temporary such as those in
    // staleTempFiles_data would show up.
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("IP.txt")}); // no temporary file left
}

void TestFileIo::linksAreFollowedOnlyWhenOwn_data()
{
    QTest::addColumn<QList<uid_t>>("owners"); // of the links from the file's place to the file
    // Whether each link holds a name relative to its own folder instead of a full path.
    QTest::addColumn<bool>("relative");
    // Whether the read, the appending open and the atomic write all reach the target.
    QTest::addColumn<bool>("followed");

    // The effective uid, which owns the links this process creates.
    const uid_t me = ::geteuid();
    const uid_t nobody = 65534;
    QTest::newRow("own link") << QList<uid_t>{me} << false << true;
    QTest::newRow("own relative links") << QList<uid_t>{me, me} << true << true;
    QTest::newRow("another user's link") << QList<uid_t>{nobody} << false << false;
    // The first link is the user's own but the second is foreign, so the chain is refused even
    // though it starts with an own link.
    QTest::newRow("own link to another user's link") << QList<uid_t>{me, nobody} << true << false;
}

// As the kernel's protected-symlinks rule: another user's link might lead the program's writes
// (and what it shows) to any file its user may write, such as root's own.
void TestFileIo::linksAreFollowedOnlyWhenOwn()
{
    QFETCH(QList<uid_t>, owners);
    QFETCH(bool, relative);
    QFETCH(bool, followed);
    // Links owned by uid 65534 can be given that owner only by root; locally the case is skipped,
    // in CI it fails.
    if (owners.contains(65534) && ::geteuid() != 0) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("another user's link needs root to be made");
        QSKIP("another user's link needs root to be made");
    }

    const QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("geheim"));
    writeBytes(target, "nur root");
    const QString path = folder.filePath(QStringLiteral("QuilmIP.txt"));
    // Builds the chain: link 0 is the file's place, link i otherwise stufe<i>; each points to the
    // next stufe or, as the last, to geheim. With two owners: QuilmIP.txt -> stufe1 -> geheim.
    for (qsizetype i = 0; i < owners.size(); ++i) {
        const QString link = i == 0 ? path : folder.filePath(QStringLiteral("stufe%1").arg(i));
        const QString next =
            i + 1 < owners.size() ? QStringLiteral("stufe%1").arg(i + 1) : QStringLiteral("geheim");
        const QByteArray pointsTo = QFile::encodeName(relative ? next : folder.filePath(next));
        QCOMPARE(::symlink(pointsTo.constData(), QFile::encodeName(link).constData()), 0);
        // lchown sets the owner of the link itself and leaves the target's owner unchanged.
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), owners[i], owners[i]), 0);
    }
    // The listing is taken before any access so that, at the end, no entry can have been added,
    // removed or renamed.
    const QStringList entries =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
    const QString refused = QStringLiteral("Symbolische Verknüpfung eines anderen Benutzers, ihr "
                                           "wird nicht gefolgt");

    QByteArray bytes;
    int err = 0;
    QCOMPARE(readWholeFile(path, bytes, err), followed);
    // A refused read leaves bytes empty.
    QCOMPARE(bytes, followed ? QByteArray("nur root") : QByteArray());
    if (!followed)
        QCOMPARE(systemErrorText(err), refused);

    const int fd = openFile(path, O_WRONLY | O_APPEND, err); // as the log book appends
    if (fd >= 0)
        ::close(fd);
    // The appending open obeys the same ownership rule as the read.
    QCOMPARE(fd >= 0, followed);

    err = 0;
    QCOMPARE(writeFileAtomically(path, "neu", FileAccess::Default, err), followed);
    // A followed write replaces the target's content through the link; a refused one leaves "nur
    // root".
    QCOMPARE(readBytes(target), followed ? QByteArray("neu") : QByteArray("nur root"));
    if (!followed)
        QCOMPARE(systemErrorText(err), refused);
    // Either way the place stays a link, so the atomic write never renamed a new file over it.
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden),
             entries);
}

void TestFileIo::staleTempFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("removed");

    // A temporary is the file's name behind a leading dot, followed by a dot and six letters or
    // digits: for QuilmIP.txt, .QuilmIP.txt.Ab3xYz.
    QTest::newRow("left by a killed save") << ".QuilmIP.txt.Ab3xYz" << Kind::File << true;
    QTest::newRow("digits only") << ".QuilmIP.txt.012345" << Kind::File << true;
    // Five or seven characters, a character such as '-', a missing leading dot or another file's
    // name all keep the file.
    QTest::newRow("five characters") << ".QuilmIP.txt.Ab3xY" << Kind::File << false;
    QTest::newRow("seven characters") << ".QuilmIP.txt.Ab3xYz7" << Kind::File << false;
    QTest::newRow("not from our alphabet") << ".QuilmIP.txt.Ab-xYz" << Kind::File << false;
    QTest::newRow("not hidden") << "QuilmIP.txt.Ab3xYz" << Kind::File << false;
    QTest::newRow("of another file") << ".IP.txt.Ab3xYz" << Kind::File << false;
    QTest::newRow("the file itself") << "QuilmIP.txt" << Kind::File << false;
    // Even with a matching name only a regular file of the current user goes; a folder, a link or
    // another user's file stays.
    QTest::newRow("a folder") << ".QuilmIP.txt.Ab3xYz" << Kind::Folder << false;
    QTest::newRow("a link") << ".QuilmIP.txt.Ab3xYz" << Kind::LinkToDevNull << false;
    QTest::newRow("another user's") << ".QuilmIP.txt.Ab3xYz" << Kind::ForeignFile << false;
}

// Only what writeFileAtomically itself would have left for this file goes.
void TestFileIo::staleTempFiles()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(bool, removed);
    if (kind == Kind::ForeignFile && ::geteuid() != 0) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("another user's file needs root to be made");
        QSKIP("another user's file needs root to be made");
    }

    const QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(make(path, kind));
    // Takes the path of the file itself; its temporaries are looked for beside it in the same
    // folder.
    removeStaleTempFiles(folder.filePath(QStringLiteral("QuilmIP.txt")));
    // exists checks the link itself, not /dev/null, so a kept link is told apart from a removed
    // one.
    QCOMPARE(!exists(path), removed);
}

void TestFileIo::systemErrorTexts_data()
{
    QTest::addColumn<int>("errnum");
    QTest::addColumn<QString>("expected");

    // Frequent values each have a fixed German sentence.
    QTest::newRow("EACCES") << EACCES << QStringLiteral("Zugriff verweigert");
    QTest::newRow("ECONNREFUSED") << ECONNREFUSED << QStringLiteral("Verbindung abgelehnt");
    QTest::newRow("EADDRINUSE") << EADDRINUSE
                                << QStringLiteral("Die Adresse wird bereits verwendet");
    QTest::newRow("ENOTCONN") << ENOTCONN << QStringLiteral("Keine Verbindung vorhanden");
    QTest::newRow("EINTR") << EINTR << QStringLiteral("Der Vorgang wurde unterbrochen");
    QTest::newRow("ENOTEMPTY") << ENOTEMPTY << QStringLiteral("Das Verzeichnis ist nicht leer");
    // Never the C library's English: a rare value by its number and its name.
    QTest::newRow("rare") << EKEYEXPIRED
                          << QStringLiteral("Systemfehler %1 (EKEYEXPIRED)").arg(EKEYEXPIRED);
    // A number the system does not know gives just the number, with no name in brackets.
    QTest::newRow("unknown") << 9999 << QStringLiteral("Systemfehler 9999");
}

void TestFileIo::systemErrorTexts()
{
    QFETCH(int, errnum);
    QFETCH(QString, expected);
    QCOMPARE(systemErrorText(errnum), expected);
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"
