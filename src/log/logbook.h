#pragma once

#include "core/ansicodec.h"
#include "core/clock.h"
#include "log/logfile.h"
#include "log/logmemo.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The activity log. Its text is the memo's (the user may edit it); this class adds stamped lines
// to it and moves it to and from the log file. The memo holds the newest lines; older ones come
// in when asked for, and stay in the file untouched otherwise.
class LogBook
{
public:
    using Encoding = LogEncoding;

    // About two weeks of checks at the default interval.
    static constexpr qint64 defaultChunkBytes = 256 * 1024;

    // The clock stamps append()'s lines; it must outlive the log book.
    LogBook(LogMemo &memo, QString filePath, AnsiCodec codec = AnsiCodec(),
            qint64 chunkBytes = defaultChunkBytes, const Clock &clock = Clock::system());

    // Short date, and unless the time is 00:00:00 a blank and the long time (strftime %x, %X).
    static QString timeStamp(const QDateTime &localTime);

    // Adds the clock's stamp + text as a line of its own; touches the disk only when written
    // through.
    void append(const QString &text);
    void appendAt(const QDateTime &localTime, const QString &text);

    // For a log book nobody shows or edits (the service): each line appended goes to the file at
    // once, ended by its line break, and the memo keeps none of them, so that memory stays flat
    // however long the program runs and a crash loses no line. A line the file refuses stays in
    // the memo for the next write; the reason goes to standard error.
    void setWriteThrough(bool on) { m_writeThrough = on; }
    // Called with every line that append() adds, its stamp included.
    void setLineObserver(std::function<void(const QString &line)> observer)
    {
        m_lineObserver = std::move(observer);
    }

    // Replaces the memo's text with the file's newest lines. Throws AppError when the file exists
    // but cannot be read, and after the lines are in when the journal beside the file cannot be
    // used (reported once a run).
    void load();
    // Writes the memo's text after the file's older lines in the remembered encoding. Throws
    // AppError; also, once a run and after the text is written, when the journal cannot be used.
    void save();
    // Empties the memo and the file.
    void clear();
    // The program's last line is saved: a check or run still waiting for its answer adds no line
    // and no save after it.
    void close() { m_closed = true; }

    // Brings the lines before the memo's first ones in; false when there are none.
    bool showOlderLines();
    bool hasOlderLines() const { return !m_fileUnread && m_file.hasOlder(); }

    Encoding encoding() const { return m_file.encoding(); }
    const AnsiCodec &codec() const { return m_file.codec(); }
    // The memo's lines that the file does not hold yet; empty when the memo was edited in the
    // part the file holds (the next save rewrites the file then).
    QString unsavedLines() const;
    const QString &filePath() const { return m_file.path(); }

private:
    LogMemo &m_memo;
    const Clock &m_clock;
    LogFile m_file;
    qint64 m_chunkBytes;
    // The memo's lines from the file as the file holds them since the last load or save.
    QString m_saved;
    // The file may hold lines that are not in the memo: before the first load, or when the load
    // failed. A save must then not replace it unread.
    bool m_fileUnread = true;
    bool m_closed = false;
    bool m_writeThrough = false;
    std::function<void(const QString &line)> m_lineObserver;

    // Opens the file and returns its newest lines; they are what the file holds from then on.
    QString readFile();
    // Writes text, of which the first keptChars characters are in the file already (-1: not so).
    void write(const QString &text, qsizetype keptChars);
    // Throws AppError naming the journal when it could not be used, the first time only.
    void reportJournalFault();
    // Saves, and once the file holds every line, lets go of them.
    void writeThrough();
};
