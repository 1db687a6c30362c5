#pragma once

#include "core/ansicodec.h"

#include <QDateTime>
#include <QString>

class QTextDocument;

// The activity log. Its text is the memo's document (the user may edit it); this class adds
// stamped lines to it and moves it to and from the log file.
class LogBook
{
public:
    enum class Encoding
    {
        Unset,
        Ansi,
        Utf8,
        Utf16LE,
        Utf16BE
    };

    LogBook(QTextDocument &memo, QString filePath, AnsiCodec codec = AnsiCodec());

    // Short date, and unless the time is 00:00:00 a blank and the long time (strftime %x, %X).
    static QString timeStamp(const QDateTime &localTime);

    // Adds stamp + text as a line of its own; never touches the disk.
    void append(const QString &text);
    void appendAt(const QDateTime &localTime, const QString &text);

    // Replaces the memo's text with the file's. Throws AppError when the file exists but
    // cannot be read.
    void load();
    // Writes the memo's text whole in the remembered encoding. Throws AppError.
    void save();
    // Empties the memo and saves.
    void clear();

    Encoding encoding() const { return m_encoding; }
    const QString &filePath() const { return m_filePath; }

private:
    QTextDocument &m_memo;
    QString m_filePath;
    AnsiCodec m_codec;
    Encoding m_encoding = Encoding::Unset;
    // The file may hold lines that are not in the memo: before the first load, or when the load
    // failed. A save must then not replace it unread.
    bool m_fileUnread = true;

    void mergeUnreadFile();
};
