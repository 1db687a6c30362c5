#include "log/historyreader.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "log/logfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <cerrno>

namespace {

constexpr quint32 cacheMagic = 0x51484333; // "QHC3"
// The log book appends to its file; it writes a new one only where the lines it holds were
// edited or cleared. So the same file, still holding the bytes around the point read so far,
// holds what was read before. (Inode numbers come back, hence the bytes.)
constexpr qint64 fingerprintBytes = 256;

struct CacheHead
{
    int encoding = 0;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 offset = 0;
    QByteArray head;
    QByteArray tail;
};

// A log book line adds at most one period, gap or mark, which holds at most the line's text in
// UTF-16: the cache of a log file is a few times its size at most. A larger one is not read.
qint64 cacheBound(const LogFile &file)
{
    return 4 * file.size() + 64 * 1024;
}

// A cache damaged on disk would still read as addresses and times, wrong ones.
QByteArray checksum(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

QByteArray fingerprintHead(const LogFile &file, qint64 offset)
{
    return file.bytes(0, std::min(offset, file.dataStart() + fingerprintBytes));
}

QByteArray fingerprintTail(const LogFile &file, qint64 offset)
{
    return file.bytes(std::max(file.dataStart(), offset - fingerprintBytes), offset);
}

// The builder as the cache left it, and where in the log file it stopped; 0 where the cache
// does not belong to this file as it is now.
qint64 resumeFromCache(const QString &cachePath, const LogFile &file, HistoryBuilder &builder)
{
    QByteArray bytes;
    int err = 0;
    if (!readWholeFile(cachePath, bytes, err, cacheBound(file)))
        return 0;
    QDataStream in(bytes);
    quint32 magic = 0;
    QByteArray content, sum;
    in >> magic >> content >> sum;
    if (in.status() != QDataStream::Ok || !in.atEnd() || magic != cacheMagic ||
        sum != checksum(content))
        return 0;
    QDataStream fields(content);
    CacheHead head;
    QByteArray state;
    fields >> head.encoding >> head.device >> head.inode >> head.offset >> head.head >> head.tail >>
        state;
    if (fields.status() != QDataStream::Ok || !fields.atEnd() ||
        head.encoding != int(file.encoding()) || head.device != quint64(file.device()) ||
        head.inode != quint64(file.inode()) || head.offset > file.size() ||
        head.offset < file.dataStart() || head.head != fingerprintHead(file, head.offset) ||
        head.tail != fingerprintTail(file, head.offset) || !builder.restore(state))
        return 0;
    return head.offset;
}

void writeCache(const QString &cachePath, const LogFile &file, qint64 offset,
                const HistoryBuilder &builder)
{
    QByteArray content;
    QDataStream fields(&content, QIODevice::WriteOnly);
    fields << int(file.encoding()) << quint64(file.device()) << quint64(file.inode()) << offset
           << fingerprintHead(file, offset) << fingerprintTail(file, offset) << builder.save();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << cacheMagic << content << checksum(content);
    int err = 0;
    // A cache that cannot be written costs only time at the next opening.
    writeFileAtomically(cachePath, bytes, FileAccess::Default, err);
}

} // namespace

HistoryReader::HistoryReader(QString logPath, QString cachePath, AnsiCodec codec,
                             LogStampReader stamps)
    : m_logPath(std::move(logPath)), m_cachePath(std::move(cachePath)), m_codec(std::move(codec)),
      m_stamps(stamps)
{}

std::optional<History> HistoryReader::read(const std::atomic_bool &cancel, const Progress &progress)
{
    const std::optional<HistoryBuilder> builder = readBuilder(cancel, progress);
    if (!builder)
        return std::nullopt;
    return builder->history();
}

std::optional<HistoryBuilder> HistoryReader::readBuilder(const std::atomic_bool &cancel,
                                                         const Progress &progress)
{
    m_bytesRead = 0;
    LogFile file(m_logPath, m_codec);
    int err = 0;
    if (!file.openForReading(err)) {
        if (err == ENOENT || err == ENOTDIR)
            return HistoryBuilder(m_stamps);
        throw AppError(
            QCoreApplication::translate("HistoryReader", "Datei %1 kann nicht geöffnet werden. %2")
                .arg(m_logPath, systemErrorText(err)));
    }
    file.limitTo(m_sizeLimit);
    HistoryBuilder builder(m_stamps);
    qint64 offset = resumeFromCache(m_cachePath, file, builder);
    if (offset == 0) {
        builder = HistoryBuilder(m_stamps);
        offset = file.dataStart();
    }
    const qint64 startedAt = offset;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            writeCache(m_cachePath, file, offset, builder);
            return std::nullopt;
        }
        qint64 next = offset;
        const QString text = file.readLinesFrom(offset, m_chunkBytes, next);
        if (next == offset)
            break;
        builder.addText(text);
        m_bytesRead += next - offset;
        offset = next;
        if (progress)
            progress(offset, file.size());
    }
    if (offset != startedAt)
        writeCache(m_cachePath, file, offset, builder);
    // A last line without a line break may be an append still under way: it counts now, but
    // the cache ends before it, so that it is read whole next time.
    builder.addText(file.readRest(offset));
    m_bytesRead += file.size() - offset;
    return builder;
}
