#pragma once

#include "core/ansicodec.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <sys/types.h>

enum class LogEncoding
{
    Unset,
    Ansi,
    Utf8,
    Utf16LE,
    Utf16BE
};

// The log book's file. A load reads only the newest lines (the shown part); the older part stays
// on disk, read through the descriptor kept open when asked for, and goes into every save byte
// for byte. A save that only adds to the shown part appends to the file; a crash while appending
// leaves a journal by which the next open cuts the torn tail back.
class LogFile
{
public:
    LogFile(QString path, AnsiCodec codec);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Opens the file and takes its encoding from its mark; nothing is shown yet. On failure
    // returns false with the reason in errnum.
    bool open(int &errnum);
    // Opens the file to read it only: a journal beside it is left to the log book that writes.
    bool openForReading(int &errnum);
    // Forgets the file and its lines (the encoding stays): a save writes a new one.
    void close();

    // Decodes the newest lines (those in the last chunkBytes, at least the last line); they
    // become the shown part. Line breaks of any kind come back as '\n'.
    QString readNewest(qint64 chunkBytes);
    // Decodes lines before the shown part, which they join; empty when there are none.
    QString readOlder(qint64 chunkBytes);
    bool hasOlder() const { return m_shownStart > m_dataStart; }
    // The shown part becomes empty at the file's end, as after an open: its lines are in the
    // file only. False where that end is not known (a file written anew but not opened again).
    bool showNothing();

    // Decodes whole lines from offset (a line's start) on, about chunkBytes of them, and sets
    // next to the start of the line after them; empty where no line break follows. A CR at the
    // file's end may still get its LF and ends no line yet.
    QString readLinesFrom(qint64 offset, qint64 chunkBytes, qint64 &next) const;
    // Decodes from offset to the end: the last line where it has no line break (yet).
    QString readRest(qint64 offset) const;
    // Reads stop at end, as if the file ended there; for a file opened to be read only.
    void limitTo(qint64 end) { m_end = std::clamp(end, m_dataStart, m_end); }
    // Where the lines begin, after the mark, and where the file ended when opened.
    qint64 dataStart() const { return m_dataStart; }
    qint64 size() const { return m_end; }
    // The file opened: a file written anew in its place has another.
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }
    // The file's bytes in [from, to), undecoded; empty when they cannot be read.
    QByteArray bytes(qint64 from, qint64 to) const { return readRange(from, to); }

    // Writes the shown part's new text. Its first keptChars characters are still what the file
    // holds from the shown part's start (-1: not so); only what follows them is then written,
    // appended where the file is still the one opened and unchanged. Otherwise the file is
    // replaced by the older part, copied, and the text. On failure returns false with errnum.
    bool save(const QString &text, qsizetype keptChars, int &errnum);

    LogEncoding encoding() const { return m_encoding; }
    const AnsiCodec &codec() const { return m_codec; }
    const QString &path() const { return m_path; }

    // The journal beside the file: ".QuilmIP.txt-journal".
    QString journalPath() const;
    // Why the journal could not be used, once: the first call after an open or save that met
    // the fault gives its reason (an errnum), every other call 0. Saves then go on without it
    // and write the whole file.
    int takeJournalFault();

private:
    enum class Append
    {
        Done,
        NotPossible,
        Failed
    };

    QString m_path;
    AnsiCodec m_codec;
    LogEncoding m_encoding = LogEncoding::Unset;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_dataStart = 0; // after the mark
    qint64 m_shownStart = 0;
    qint64 m_end = 0; // where the last load or save ended
    // A FIFO, folder or link in the journal's place: it stays, and no append uses it.
    bool m_journalBlocked = false;
    int m_journalFault = 0;
    bool m_journalFaultTaken = false;

    int unitSize() const;
    qint64 alignDown(qint64 offset) const;
    bool canAppend() const;
    bool open(int &errnum, bool cutBack);
    qint64 lastLineEnd(qint64 from, qint64 to) const;
    QByteArray readRange(qint64 from, qint64 to) const;
    QString decode(qint64 from, qint64 to) const;
    QByteArray encode(QStringView text) const;
    QByteArray mark() const;
    qint64 firstLineStart(qint64 from, qint64 to) const;
    qint64 lineStartBefore(qint64 limit, qint64 chunkBytes) const;
    QByteArray journalEntry(qint64 end) const;
    void noteJournalFault(int errnum);
    bool journalPlaceIsFree();
    void cutBackInterruptedAppend();
    bool writeJournal(const QString &journal);
    Append append(const QByteArray &bytes, int &errnum);
    bool replace(qint64 copyEnd, const QByteArray &bytes, int &errnum);
    bool adopt(int fd);
};
