#include "store/userdatabase.h"

#include "core/apperror.h"
#include "core/fileio.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SQLite result codes (the low byte of an extended code).
enum SqliteCode
{
    sqliteBusy = 5,
    sqliteLocked = 6,
    sqliteReadOnly = 8,
    sqliteIoError = 10,
    sqliteCorrupt = 11,
    sqliteFull = 13,
    sqliteCantOpen = 14,
    sqliteNotADatabase = 26,
};

int sqliteCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xFF;
}

QString reasonText(const QSqlError &error)
{
    switch (sqliteCode(error)) {
    case sqliteBusy:
    case sqliteLocked:
        return QCoreApplication::translate("UserDatabase",
                                           "Die Datei ist von einem anderen Programm gesperrt.");
    case sqliteReadOnly:
        return QCoreApplication::translate("UserDatabase", "Die Datei ist schreibgeschützt.");
    case sqliteIoError:
        return QCoreApplication::translate("UserDatabase", "Ein-/Ausgabefehler.");
    case sqliteFull:
        return QCoreApplication::translate("UserDatabase", "Der Datenträger ist voll.");
    case sqliteCantOpen:
        return QCoreApplication::translate("UserDatabase", "Die Datei kann nicht geöffnet werden.");
    default:
        return QCoreApplication::translate("UserDatabase", "SQLite-Fehler %1: %2")
            .arg(error.nativeErrorCode(), error.databaseText());
    }
}

// mode=rw: connecting must not create a missing file; CreateAccessDatabase does that.
QString connectUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

QString nextConnectionName()
{
    static std::atomic<int> counter;
    return QStringLiteral("quilmip-userdatabase-%1").arg(++counter);
}

} // namespace

bool CreateAccessDatabase(const QString &path)
{
    // An empty file is an empty SQLite database; O_EXCL never replaces what is there.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

UserDatabase::UserDatabase(QString filePath)
    : m_filePath(std::move(filePath)), m_connectionName(nextConnectionName()),
      m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName))
{}

UserDatabase::~UserDatabase()
{
    disconnect();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void UserDatabase::disconnect()
{
    m_db.close();
    m_tableOpen = false;
    m_record.clear();
}

void UserDatabase::bootstrap()
{
    disconnect();
    // SQLite follows a link wherever it points; another user's link is refused as for every file.
    int err = 0;
    const int fd = openFile(m_filePath, O_RDONLY, err);
    if (fd >= 0)
        ::close(fd);
    else if (err == foreignSymlink)
        throw AppError(
            QCoreApplication::translate("UserDatabase", "Datei \"%1\" wird nicht geöffnet. %2")
                .arg(m_filePath, systemErrorText(err)));
    m_db.setDatabaseName(connectUri(m_filePath));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!m_db.open())
        return; // discarded: every field reads empty

    QSqlError error;
    if (!openTable(error)) {
        // Creating the table would be the first write into someone else's file.
        const int code = sqliteCode(error);
        if (code == sqliteNotADatabase || code == sqliteCorrupt) {
            disconnect();
            throw NotADatabaseError(
                QCoreApplication::translate(
                    "UserDatabase",
                    "Die Datei %1 ist keine QuilmIP-Datenbank und bleibt unverändert. "
                    "Absendername und Kundenlogin bleiben leer.")
                    .arg(m_filePath));
        }
        tabellenerstellen();
        if (!openTable(error))
            throw AppError(
                QCoreApplication::translate(
                    "UserDatabase", "Die Tabelle SYSDAT in %1 kann nicht geöffnet werden. %2")
                    .arg(m_filePath, reasonText(error)));
    }
    if (fieldText(QStringLiteral("ID")).isEmpty())
        appendRecord();
}

void UserDatabase::tabellenerstellen()
{
    QSqlQuery query(m_db);
    query.exec(QStringLiteral(
        "CREATE TABLE SYSDAT (ID GUID NOT NULL PRIMARY KEY, StyleSelected nvarchar(50), "
        "GoogleEmail nvarchar(50), GooglePassword nvarchar(50), AutoConnect bit, "
        "DefaultGroup nvarchar(50), LoginPW nvarchar(20), Email nvarchar(70), "
        "LastCheck nvarchar(20), PCName nvarchar(50), DBKEY GUID, Nachname nvarchar(40), "
        "Vorname nvarchar(40))"));
}

// A snapshot of the first record, as the original's static cursor keeps it.
bool UserDatabase::openTable(QSqlError &error)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM SYSDAT"))) {
        error = query.lastError();
        return false;
    }
    query.next();
    m_record = query.record(); // the columns, with the first record's values when there is one
    m_tableOpen = true;
    return true;
}

void UserDatabase::appendRecord()
{
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces);
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO SYSDAT (ID, DBKEY) VALUES (?, ?)"));
    query.addBindValue(guid);
    query.addBindValue(guid);
    if (!query.exec())
        throw AppError(
            QCoreApplication::translate(
                "UserDatabase", "Der Benutzerdatensatz in %1 kann nicht gespeichert werden. %2")
                .arg(m_filePath, reasonText(query.lastError())));
    // The appended record becomes the current one.
    m_record.clearValues();
    m_record.setValue(QStringLiteral("ID"), guid);
    m_record.setValue(QStringLiteral("DBKEY"), guid);
}

QString UserDatabase::fieldText(const QString &column) const
{
    return m_tableOpen ? m_record.value(column).toString() : QString();
}

QString UserDatabase::senderName() const
{
    return (fieldText(QStringLiteral("Vorname")) + u' ' + fieldText(QStringLiteral("Nachname")))
        .trimmed();
}
