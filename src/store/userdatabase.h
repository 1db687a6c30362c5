#pragma once

#include "core/apperror.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>

// Creates an empty database file at path, readable by its owner only (the record holds the
// portal password). False when the file exists already or cannot be created; never overwrites.
bool CreateAccessDatabase(const QString &path);

// The file at the database path is no SQLite database (an Access file copied in, random bytes).
// The file stays untouched; the program goes on with the empty record.
class NotADatabaseError : public AppError
{
public:
    using AppError::AppError;
};

// The local database AppPath + "quilmip.mdb" with its one record in the table SYSDAT.
class UserDatabase
{
public:
    explicit UserDatabase(QString filePath);
    ~UserDatabase();
    UserDatabase(const UserDatabase &) = delete;
    UserDatabase &operator=(const UserDatabase &) = delete;

    // Connects (a missing or unopenable file is no error: the record then reads empty), opens
    // SYSDAT, creating it when it cannot be opened, and appends the record when there is none,
    // with ID and DBKEY set to one new GUID. Throws NotADatabaseError for a file that is not a
    // database, AppError when the table cannot be opened after creating it or the record cannot
    // be stored, or when the file's place holds another user's symbolic link.
    void bootstrap();

    // Creates SYSDAT in the connected database; any error is discarded.
    void tabellenerstellen();

    bool isTableOpen() const { return m_tableOpen; }

    // A column of the record as text, read when the table was opened; the empty text while the
    // table is not open.
    QString fieldText(const QString &column) const;

    // Vorname, a blank and Nachname, without blanks at either end: the e-mail sender name.
    QString senderName() const;

    const QString &filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QString m_connectionName;
    QSqlDatabase m_db;
    QSqlRecord m_record;
    bool m_tableOpen = false;

    void disconnect();
    bool openTable(QSqlError &error);
    void appendRecord();
};
