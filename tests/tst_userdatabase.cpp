/*
 * Tests `CreateAccessDatabase` and `UserDatabase` on a SQLite file in a fresh temporary folder for
 * each test. Tests usually create the file, run `bootstrap` and read fields through `fieldText`.
 * `Peek` opens a second connection to show what is really stored in the file. Covered: the table
 * and its one record whose ID and DBKEY hold the same braced GUID; reuse and re-creation of the
 * record; paths that cannot be written; files that are not databases, which raise
 * `NotADatabaseError` and stay byte for byte as they were; and root refusing a link owned by
 * another user.
 */
#include "core/apperror.h"
#include "store/userdatabase.h"
#include "support/skiporfail.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace {

// A second connection that looks into the file the way another program would.
class Peek
{
public:
    // The result of `open` is ignored: on a connection that failed to open, `rows` returns nothing
    // and `exec` returns false.
    explicit Peek(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    // Each `Peek` registers the same connection name, so only one may be alive at a time.
    ~Peek() { QSqlDatabase::removeDatabase(name); }

    // Returns each row as its values in column order; a statement that fails gives an empty list,
    // the same as no rows.
    QList<QVariantList> rows(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(name));
        QList<QVariantList> rows;
        if (!query.exec(sql))
            return rows;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
        return rows;
    }

    bool exec(const QString &sql) const
    {
        return QSqlQuery(QSqlDatabase::database(name)).exec(sql);
    }

private:
    const QString name = QStringLiteral("peek");
};

// Empty unless the table holds exactly one row, so a duplicate record fails the callers'
// comparisons as well.
QString firstId(const QString &path)
{
    const auto rows = Peek(path).rows(QStringLiteral("SELECT ID FROM SYSDAT"));
    return rows.size() == 1 ? rows[0][0].toString() : QString();
}

// The 13 columns of SYSDAT in the order in which they are declared.
const QStringList columns{"ID",          "StyleSelected", "GoogleEmail", "GooglePassword",
                          "AutoConnect", "DefaultGroup",  "LoginPW",     "Email",
                          "LastCheck",   "PCName",        "DBKEY",       "Nachname",
                          "Vorname"};

} // namespace

class TestUserDatabase : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir; // fresh for each test: checks list its files
    QString m_path;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("quilmip.mdb"));
    }

    void firstStartCreatesFileTableAndRecord();
    void laterStartsKeepTheRecord();
    void deletedRecordIsRecreated();
    void databaseWithoutTableGetsIt();
    void senderName_data();
    void senderName();
    void unwritableFolderLeavesTheRecordEmpty_data();
    void unwritableFolderLeavesTheRecordEmpty();
    void fileThatIsNoDatabaseStaysUntouched_data();
    void fileThatIsNoDatabaseStaysUntouched();
    void anotherUsersLinkIsRefused();
};

void TestUserDatabase::firstStartCreatesFileTableAndRecord()
{
    // The first call creates the file; the second returns false because the file already exists.
    QVERIFY(CreateAccessDatabase(m_path));
    QVERIFY(!CreateAccessDatabase(m_path));
    struct stat info = {};
    QCOMPARE(stat(QFile::encodeName(m_path).constData(), &info), 0);
    // Only the owner may read and write the new file.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));

    UserDatabase db(m_path);
    // Before `bootstrap`, fields read as empty.
    QCOMPARE(db.fieldText(QStringLiteral("ID")), QString());
    db.bootstrap();
    QVERIFY(db.isTableOpen());
    const QString id = db.fieldText(QStringLiteral("ID"));
    // A GUID in braces: 8, 4, 4, 4 and 12 hex digits, either case.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$"),
                                QRegularExpression::CaseInsensitiveOption)
                 .match(id)
                 .hasMatch(),
             qPrintable(id));
    QCOMPARE(db.fieldText(QStringLiteral("DBKEY")), id);

    const Peek peek(m_path);
    QList<QVariantList> declared;
    for (const QVariantList &row : peek.rows(QStringLiteral("PRAGMA table_info(SYSDAT)")))
        declared.append({row[1], row[2], row[3], row[5]}); // name, type, not null, primary key
    QCOMPARE(declared.size(), columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        QCOMPARE(declared[i][0].toString(), columns[i]);
    // ID is declared as GUID, not null, and the primary key.
    QCOMPARE(declared[0], (QVariantList{"ID", "GUID", 1, 1}));
    QCOMPARE(declared[4][1].toString(), QStringLiteral("bit"));
    QCOMPARE(declared[6][1].toString(), QStringLiteral("nvarchar(20)"));
    QCOMPARE(declared[7][1].toString(), QStringLiteral("nvarchar(70)"));
    QCOMPARE(declared[10][1].toString(), QStringLiteral("GUID"));
    QCOMPARE(declared[12][1].toString(), QStringLiteral("nvarchar(40)"));

    const auto rows = peek.rows(QStringLiteral("SELECT * FROM SYSDAT"));
    QCOMPARE(rows.size(), 1);
    // Apart from ID and DBKEY, every field of the new record is empty, both in the file and
    // through `fieldText`.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const bool key = columns[i] == u"ID" || columns[i] == u"DBKEY";
        QCOMPARE(rows[0][i].toString(), key ? id : QString());
        QCOMPARE(db.fieldText(columns[i]), key ? id : QString());
    }
}

void TestUserDatabase::laterStartsKeepTheRecord()
{
    CreateAccessDatabase(m_path);
    // Repeated `bootstrap` calls, from a new object or the same one, keep the single record and
    // its ID.
    UserDatabase(m_path).bootstrap();
    const QString id = firstId(m_path);

    UserDatabase db(m_path);
    db.bootstrap();
    db.bootstrap();
    QCOMPARE(db.fieldText(QStringLiteral("ID")), id);
    QCOMPARE(firstId(m_path), id);
}

void TestUserDatabase::deletedRecordIsRecreated()
{
    CreateAccessDatabase(m_path);
    UserDatabase(m_path).bootstrap();
    const QString oldId = firstId(m_path);
    // Deleting the record outside the program makes the next `bootstrap` insert a new one with a
    // new GUID.
    QVERIFY(Peek(m_path).exec(QStringLiteral("DELETE FROM SYSDAT")));

    UserDatabase db(m_path);
    db.bootstrap();
    const QString newId = firstId(m_path);
    QVERIFY(!newId.isEmpty());
    QVERIFY(newId != oldId);
    QCOMPARE(db.fieldText(QStringLiteral("DBKEY")), newId);
}

void TestUserDatabase::databaseWithoutTableGetsIt()
{
    // Peek creates a SQLite file that holds another table but no SYSDAT.
    QVERIFY(Peek(m_path).exec(QStringLiteral("CREATE TABLE andere (x)")));
    UserDatabase db(m_path);
    db.bootstrap();
    QVERIFY(db.isTableOpen());
    QVERIFY(!firstId(m_path).isEmpty());
}

void TestUserDatabase::senderName_data()
{
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both") << "Jörg"
                          << "Müller"
                          << "Jörg Müller";
    QTest::newRow("last only") << ""
                               << "Müller"
                               << "Müller";
    QTest::newRow("first only") << "Jörg"
                                << ""
                                << "Jörg";
    QTest::newRow("none") << ""
                          << ""
                          << "";
    // Both parts are trimmed as a whole, not inside: the blank after the first name, the separator
    // and the blank before the last name give three spaces.
    QTest::newRow("blanks inside kept") << " Jörg "
                                        << " Müller "
                                        << "Jörg   Müller";
}

void TestUserDatabase::senderName()
{
    QFETCH(QString, vorname);
    QFETCH(QString, nachname);
    QFETCH(QString, expected);

    CreateAccessDatabase(m_path);
    UserDatabase(m_path).bootstrap();
    // Values go into the SQL unescaped; no row contains a quote.
    QVERIFY(Peek(m_path).exec(QStringLiteral("UPDATE SYSDAT SET Vorname = '%1', Nachname = '%2'")
                                  .arg(vorname, nachname)));
    UserDatabase db(m_path);
    db.bootstrap();
    QCOMPARE(db.senderName(), expected);
}

void TestUserDatabase::unwritableFolderLeavesTheRecordEmpty_data()
{
    QTest::addColumn<QString>("folder");

    QTest::newRow("missing folder") << QStringLiteral("fehlt");
    // A regular file written by the test stands in the path's place, so the database would lie
    // beneath a file.
    QTest::newRow("under a regular file") << QStringLiteral("datei");
}

void TestUserDatabase::unwritableFolderLeavesTheRecordEmpty()
{
    QFETCH(QString, folder);

    writeBytes(m_dir->filePath(QStringLiteral("datei")), "kein Ordner");
    const QString path = m_dir->filePath(folder + QStringLiteral("/quilmip.mdb"));
    QVERIFY(!CreateAccessDatabase(path));
    UserDatabase db(path);
    db.bootstrap();
    QVERIFY(!db.isTableOpen());
    QCOMPARE(db.fieldText(QStringLiteral("Email")), QString());
    QCOMPARE(db.senderName(), QString());
    // A failed `bootstrap` creates no file.
    QVERIFY(!QFile::exists(path));
}

void TestUserDatabase::fileThatIsNoDatabaseStaysUntouched_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A 20-byte header padded with zeros to 4,096 bytes.
    QByteArray access("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    access.append(QByteArray(4076, '\x00'));
    QByteArray noise(8192, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run.
    QRandomGenerator random(4711);
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("Access file") << access;
    QTest::newRow("random bytes") << noise;
    QTest::newRow("short text") << QByteArray("hallo\n");
}

void TestUserDatabase::fileThatIsNoDatabaseStaysUntouched()
{
    QFETCH(QByteArray, bytes);

    writeBytes(m_path, bytes);
    // False, because the file already exists.
    QVERIFY(!CreateAccessDatabase(m_path));
    UserDatabase db(m_path);
    try {
        // `bootstrap` must throw, naming the path in its message, instead of opening or rewriting
        // the file.
        db.bootstrap();
        QFAIL("no error for a file that is not a database");
    } catch (const NotADatabaseError &error) {
        QVERIFY2(error.message().contains(m_path), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("keine")), qPrintable(error.message()));
    }
    QVERIFY(!db.isTableOpen());
    QCOMPARE(db.fieldText(QStringLiteral("ID")), QString());
    QCOMPARE(readBytes(m_path), bytes);
    // No journal or other file appears beside the database.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("quilmip.mdb")});
}

// Run by root from a folder another user may write: that user's link in the database's place
// must not lead the program into a file of root's.
void TestUserDatabase::anotherUsersLinkIsRefused()
{
    if (::geteuid() != 0)
        QUILMIP_SKIP_OR_FAIL("another user's link needs root to be made");
    const QString target = m_dir->filePath(QStringLiteral("nur-root"));
    // Empty, as a new database is: SQLite would write its table into it.
    writeBytes(target, QByteArray());
    // The database path becomes a symlink to root's empty file.
    QVERIFY(QFile::link(target, m_path));
    // `lchown` changes the link itself, not its target, to uid and gid 65534, so the link belongs
    // to another user.
    QCOMPARE(::lchown(QFile::encodeName(m_path).constData(), 65534, 65534), 0);

    UserDatabase db(m_path);
    try {
        db.bootstrap();
        QFAIL("the link must be refused");
    } catch (const AppError &error) {
        QVERIFY2(error.message().startsWith(
                     QStringLiteral("Datei \"%1\" wird nicht geöffnet. ").arg(m_path)),
                 qPrintable(error.message()));
    }
    QCOMPARE(db.fieldText(QStringLiteral("ID")), QString());
    // The target stays empty: SQLite never wrote to it.
    QCOMPARE(readBytes(target), QByteArray());
}

QTEST_GUILESS_MAIN(TestUserDatabase)
#include "tst_userdatabase.moc"
