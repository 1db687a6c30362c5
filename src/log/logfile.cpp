#include "log/logfile.h"

#include "core/fileio.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char utf8Mark[] = "\xEF\xBB\xBF";
constexpr char utf16LEMark[] = "\xFF\xFE";
constexpr char utf16BEMark[] = "\xFE\xFF";

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool readAt(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file became shorter
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool copyRange(int from, qint64 offset, qint64 size, int to)
{
    QByteArray buffer(qsizetype(std::min<qint64>(size, 1 << 20)), Qt::Uninitialized);
    while (size > 0) {
        const qint64 step = std::min<qint64>(size, buffer.size());
        if (!readAt(from, buffer.data(), step, offset) || !writeAll(to, buffer.constData(), step))
            return false;
        offset += step;
        size -= step;
    }
    return true;
}

void syncFolderOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = openRetrying(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString fromUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.isEmpty())
        return {};
    const qsizetype units = bytes.size() / 2;
    const bool oddByte = bytes.size() % 2 != 0;
    QString text(units + (oddByte ? 1 : 0), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    if (bigEndian)
        qFromBigEndian<char16_t>(bytes.data(), units, out);
    else
        qFromLittleEndian<char16_t>(bytes.data(), units, out);
    if (oddByte)
        out[units] = QChar::ReplacementCharacter;
    return text;
}

QByteArray toUtf16(QStringView text, bool bigEndian)
{
    if (text.isEmpty())
        return {};
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    else
        qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// CR LF, a lone CR and a lone LF are line breaks, and nothing else is.
QString withLfBreaks(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

QString withCrLfBreaks(QStringView text)
{
    return text.toString().replace(u'\n', QLatin1String("\r\n"));
}

} // namespace

LogFile::LogFile(QString path, AnsiCodec codec) : m_path(std::move(path)), m_codec(std::move(codec))
{}

LogFile::~LogFile()
{
    close();
}

void LogFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_dataStart = m_shownStart = m_end = 0;
}

int LogFile::unitSize() const
{
    return m_encoding == LogEncoding::Utf16LE || m_encoding == LogEncoding::Utf16BE ? 2 : 1;
}

qint64 LogFile::alignDown(qint64 offset) const
{
    return m_dataStart + (offset - m_dataStart) / unitSize() * unitSize();
}

// Bytes appended after a UTF-16 file's odd last byte would be read a byte out of step.
bool LogFile::canAppend() const
{
    return (m_end - m_dataStart) % unitSize() == 0;
}

bool LogFile::open(int &errnum)
{
    return open(errnum, true);
}

bool LogFile::openForReading(int &errnum)
{
    return open(errnum, false);
}

bool LogFile::open(int &errnum, bool cutBack)
{
    close();
    struct stat info;
    const int fd = openRegularFile(m_path, info, errnum);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_end = info.st_size;
    if (cutBack)
        cutBackInterruptedAppend();

    char head[3] = {};
    if (!readAt(m_fd, head, std::min<qint64>(m_end, 3), 0)) {
        errnum = errno;
        close();
        return false;
    }
    const QByteArrayView start(head, std::min<qint64>(m_end, 3));
    if (start.startsWith(utf8Mark))
        m_encoding = LogEncoding::Utf8;
    else if (start.startsWith(utf16LEMark))
        m_encoding = LogEncoding::Utf16LE;
    else if (start.startsWith(utf16BEMark))
        m_encoding = LogEncoding::Utf16BE;
    else
        m_encoding = LogEncoding::Ansi;
    m_dataStart = mark().size();
    m_shownStart = m_end;
    return true;
}

QByteArray LogFile::readRange(qint64 from, qint64 to) const
{
    QByteArray bytes(qsizetype(to - from), Qt::Uninitialized);
    if (!readAt(m_fd, bytes.data(), to - from, from))
        return {};
    return bytes;
}

QString LogFile::decode(qint64 from, qint64 to) const
{
    const QByteArray bytes = readRange(from, to);
    switch (m_encoding) {
    case LogEncoding::Utf8: // invalid sequences become U+FFFD, the lines stay
        return withLfBreaks(QString::fromUtf8(bytes));
    case LogEncoding::Utf16LE:
        return withLfBreaks(fromUtf16(bytes, false));
    case LogEncoding::Utf16BE:
        return withLfBreaks(fromUtf16(bytes, true));
    case LogEncoding::Unset:
    case LogEncoding::Ansi:
        break;
    }
    if (!m_codec.isUtf8())
        return withLfBreaks(m_codec.decode(bytes));
    // Lines from the Windows original are Windows-1252, the lines appended since are UTF-8: each
    // line is read by itself.
    QString text;
    text.reserve(bytes.size());
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        text += m_codec.decode(bytes.sliced(start, end - start));
        start = end;
    }
    return withLfBreaks(text);
}

QByteArray LogFile::encode(QStringView text) const
{
    const QString crLf = withCrLfBreaks(text);
    switch (m_encoding) {
    case LogEncoding::Utf8:
        return crLf.toUtf8();
    case LogEncoding::Utf16LE:
        return toUtf16(crLf, false);
    case LogEncoding::Utf16BE:
        return toUtf16(crLf, true);
    case LogEncoding::Unset:
    case LogEncoding::Ansi:
        break;
    }
    return m_codec.encode(crLf);
}

QByteArray LogFile::mark() const
{
    switch (m_encoding) {
    case LogEncoding::Utf8:
        return utf8Mark;
    case LogEncoding::Utf16LE:
        return utf16LEMark;
    case LogEncoding::Utf16BE:
        return utf16BEMark;
    case LogEncoding::Unset:
    case LogEncoding::Ansi:
        break;
    }
    return {};
}

// The first offset in [from, to) where a line begins, or -1. The data's start is always one; a
// CR followed by LF ends its line only after the LF.
qint64 LogFile::firstLineStart(qint64 from, qint64 to) const
{
    if (from <= m_dataStart)
        return m_dataStart;
    const int unit = unitSize();
    const qint64 readFrom = from - unit;
    const QByteArray bytes = readRange(readFrom, std::min(to + unit, m_end));
    const auto unitAt = [&](qint64 offset) -> char16_t {
        const qint64 at = offset - readFrom;
        if (at + unit > bytes.size())
            return 0;
        if (unit == 1)
            return uchar(bytes[at]);
        return m_encoding == LogEncoding::Utf16BE ? qFromBigEndian<char16_t>(bytes.data() + at)
                                                  : qFromLittleEndian<char16_t>(bytes.data() + at);
    };
    for (qint64 offset = from; offset < to; offset += unit) {
        const char16_t before = unitAt(offset - unit);
        if (before == u'\n' || (before == u'\r' && unitAt(offset) != u'\n'))
            return offset;
    }
    return -1;
}

// The start of a line at most chunkBytes before limit, or failing that the start of the line
// that holds limit; always before limit while there is data before it.
qint64 LogFile::lineStartBefore(qint64 limit, qint64 chunkBytes) const
{
    qint64 to = limit;
    for (;;) {
        const qint64 from = alignDown(std::max(m_dataStart, to - chunkBytes));
        const qint64 start = firstLineStart(from, to);
        if (start >= 0)
            return start;
        to = from;
    }
}

QString LogFile::readNewest(qint64 chunkBytes)
{
    if (m_fd < 0)
        return {};
    m_shownStart = m_end > m_dataStart ? lineStartBefore(m_end, chunkBytes) : m_dataStart;
    return decode(m_shownStart, m_end);
}

QString LogFile::readOlder(qint64 chunkBytes)
{
    if (m_fd < 0 || !hasOlder())
        return {};
    const qint64 start = lineStartBefore(m_shownStart, chunkBytes);
    const QString text = decode(start, m_shownStart);
    m_shownStart = start;
    return text;
}

bool LogFile::showNothing()
{
    if (m_fd < 0 || m_end < m_dataStart)
        return false;
    m_shownStart = m_end;
    return true;
}

// The offset after the last line break in [from, to), or -1. A CR in the last unit may be the
// first half of CR LF and does not count.
qint64 LogFile::lastLineEnd(qint64 from, qint64 to) const
{
    const int unit = unitSize();
    const QByteArray bytes = readRange(from, to);
    for (qsizetype at = bytes.size() - unit; at >= 0; at -= unit) {
        const char16_t c = unit == 1 ? char16_t(uchar(bytes[at]))
                           : m_encoding == LogEncoding::Utf16BE
                               ? qFromBigEndian<char16_t>(bytes.data() + at)
                               : qFromLittleEndian<char16_t>(bytes.data() + at);
        if (c == u'\n' || (c == u'\r' && at + unit < bytes.size()))
            return from + at + unit;
    }
    return -1;
}

QString LogFile::readLinesFrom(qint64 offset, qint64 chunkBytes, qint64 &next) const
{
    offset = std::max(offset, m_dataStart);
    next = offset;
    if (m_fd < 0 || offset >= m_end)
        return {};
    for (qint64 span = chunkBytes;; span *= 2) {
        const qint64 limit = std::min(m_end, alignDown(offset + span));
        const qint64 end = lastLineEnd(offset, limit);
        if (end > offset) {
            next = end;
            return decode(offset, end);
        }
        if (limit == m_end)
            return {};
    }
}

QString LogFile::readRest(qint64 offset) const
{
    offset = std::max(offset, m_dataStart);
    return m_fd < 0 || offset >= m_end ? QString() : decode(offset, m_end);
}

namespace {

// The bytes before the end identify the file's content beside its inode, whose number a new
// file may get once the old one is gone.
constexpr qint64 journalTailBytes = 32;

} // namespace

QString LogFile::journalPath() const
{
    const QFileInfo info(m_path);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1String("-journal"));
}

int LogFile::takeJournalFault()
{
    m_journalFaultTaken = m_journalFaultTaken || m_journalFault != 0;
    return std::exchange(m_journalFault, 0);
}

void LogFile::noteJournalFault(int errnum)
{
    if (!m_journalFaultTaken && m_journalFault == 0)
        m_journalFault = errnum;
}

// Only a regular file (or nothing) in the journal's place is used. Anything else stays, never
// opened: a FIFO would hold the open, and a link would lead the journal elsewhere.
bool LogFile::journalPlaceIsFree()
{
    if (m_journalBlocked)
        return false;
    struct stat info = {};
    if (::lstat(QFile::encodeName(journalPath()).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    m_journalBlocked = true;
    noteJournalFault(S_ISDIR(info.st_mode) ? EISDIR : notARegularFile);
    return false;
}

QByteArray LogFile::journalEntry(qint64 end) const
{
    const qint64 from = std::max<qint64>(0, end - journalTailBytes);
    return QByteArray::number(quint64(m_device)) + ' ' + QByteArray::number(quint64(m_inode)) +
           ' ' + QByteArray::number(end) + ' ' + readRange(from, end).toHex() + '\n';
}

// A journal names the file and its length (and last bytes) before an append began; its presence
// means that the append may not have completed.
void LogFile::cutBackInterruptedAppend()
{
    if (!journalPlaceIsFree())
        return;
    const QString journal = journalPath();
    QByteArray entry;
    int err = 0;
    if (!readWholeFile(journal, entry, err)) {
        if (err != ENOENT)
            noteJournalFault(err);
        return;
    }
    bool ok = false;
    const qint64 committed = entry.split(' ').value(2).toLongLong(&ok);
    const bool ours = ok && committed <= m_end && entry == journalEntry(committed);
    if (ours && committed < m_end) {
        // Should the cut fail, only the lines before it are read, and the next save replaces
        // the file.
        m_end = committed;
        const int fd = openFile(m_path, O_WRONLY, err);
        struct stat info = {};
        const bool cut = fd >= 0 && ::fstat(fd, &info) == 0 && info.st_ino == m_inode &&
                         info.st_dev == m_device && ::ftruncate(fd, off_t(committed)) == 0 &&
                         ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!cut)
            return;
    }
    QFile::remove(journal);
}

// Writes the journal's entry for an append at the file's end; false, with the fault noted, where
// the journal cannot be written.
bool LogFile::writeJournal(const QString &journal)
{
    if (!journalPlaceIsFree())
        return false;
    const int fd = openRetrying(QFile::encodeName(journal),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        noteJournalFault(errno);
        return false;
    }
    const QByteArray entry = journalEntry(m_end);
    struct stat info = {};
    int error = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        error = notARegularFile; // put in its place since it was looked at
    else if (!writeAll(fd, entry.constData(), entry.size()) || ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error == 0) {
        syncFolderOf(journal);
        return true;
    }
    if (error != notARegularFile)
        QFile::remove(journal);
    noteJournalFault(error);
    return false;
}

LogFile::Append LogFile::append(const QByteArray &bytes, int &errnum)
{
    if (m_fd < 0 || !canAppend())
        return Append::NotPossible;
    const int fd = openFile(m_path, O_WRONLY, errnum);
    if (fd < 0)
        return Append::NotPossible;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != m_device ||
        info.st_ino != m_inode || info.st_size != m_end) {
        ::close(fd); // gone, replaced or changed by someone else
        return Append::NotPossible;
    }
    if (bytes.isEmpty()) {
        ::close(fd);
        return Append::Done;
    }

    // Without a journal a torn append could not be cut back: the file is then written whole.
    const QString journal = journalPath();
    if (!writeJournal(journal)) {
        ::close(fd);
        return Append::NotPossible;
    }

    const bool written = ::lseek(fd, off_t(m_end), SEEK_SET) == off_t(m_end) &&
                         writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    if (!written) {
        errnum = errno;
        // Back to the last save's end; if that fails the journal stays for the next open.
        if (::ftruncate(fd, off_t(m_end)) == 0 && ::fsync(fd) == 0)
            QFile::remove(journal);
        ::close(fd);
        return Append::Failed;
    }
    ::close(fd);
    QFile::remove(journal);
    syncFolderOf(journal);
    m_end += bytes.size();
    return Append::Done;
}

// Writes the mark, the file's bytes from the data start to copyEnd and then bytes, as a new file
// in place of the old one, and keeps the new file open.
bool LogFile::replace(qint64 copyEnd, const QByteArray &bytes, int &errnum)
{
    struct stat info = {};
    // Someone cut the file short in place: what it held is gone.
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || info.st_size < copyEnd)
        copyEnd = m_dataStart;
    const QByteArray head = mark();
    const qint64 copied = copyEnd - m_dataStart;
    const auto write = [&](int out) {
        return writeAll(out, head.constData(), head.size()) &&
               (copied == 0 || copyRange(m_fd, m_dataStart, copied, out)) &&
               writeAll(out, bytes.constData(), bytes.size());
    };
    if (!writeFileAtomically(m_path, write, FileAccess::Default, errnum))
        return false;

    const qint64 olderSize = std::min(copyEnd, m_shownStart) - m_dataStart;
    int err = 0;
    const int fd = openFile(m_path, O_RDONLY, err);
    if (fd < 0 || !adopt(fd)) {
        // The old descriptor still holds the older part; the next save replaces again.
        m_end = -1;
        return true;
    }
    m_dataStart = head.size();
    m_shownStart = m_dataStart + std::max<qint64>(olderSize, 0);
    return true;
}

bool LogFile::adopt(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_end = info.st_size;
    return true;
}

bool LogFile::save(const QString &text, qsizetype keptChars, int &errnum)
{
    if (keptChars >= 0 && canAppend()) {
        const QByteArray added = encode(QStringView(text).sliced(keptChars));
        switch (append(added, errnum)) {
        case Append::Done:
            return true;
        case Append::Failed:
            return false;
        case Append::NotPossible:
            break;
        }
        struct stat info = {};
        if (m_fd >= 0 && m_end >= 0 && ::fstat(m_fd, &info) == 0 && info.st_size >= m_end)
            return replace(m_end, added, errnum);
    }
    return replace(m_shownStart, encode(text), errnum);
}
