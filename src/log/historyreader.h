#pragma once

#include "core/ansicodec.h"
#include "log/history.h"

#include <QString>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>

// Reads the whole log file into a History. What it found is kept in a cache file, so that the
// next reading only reads the lines appended since; a log file rewritten in the part read
// before is read again from the start. Runs on any thread: it only reads the log file.
class HistoryReader
{
public:
    // (bytes done, bytes in all); called after every chunk.
    using Progress = std::function<void(qint64, qint64)>;

    HistoryReader(QString logPath, QString cachePath, AnsiCodec codec = AnsiCodec(),
                  LogStampReader stamps = LogStampReader::forRunningLocale());

    // The timeline, or nothing when cancel was set (what was read by then is in the cache). A
    // missing log file is an empty timeline; one that cannot be read throws AppError.
    std::optional<History> read(const std::atomic_bool &cancel, const Progress &progress = {});
    // The same, where lines not yet in the file are still to be added.
    std::optional<HistoryBuilder> readBuilder(const std::atomic_bool &cancel,
                                              const Progress &progress = {});

    // The log file's bytes the last read() decoded; 0 when all came from the cache.
    qint64 bytesRead() const { return m_bytesRead; }

    // Reads the file only as far as it was this long: the lines after it are known otherwise.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    static constexpr qint64 defaultChunkBytes = 1 << 20;
    void setChunkBytes(qint64 bytes) { m_chunkBytes = bytes; }

private:
    QString m_logPath;
    QString m_cachePath;
    AnsiCodec m_codec;
    LogStampReader m_stamps;
    qint64 m_chunkBytes = defaultChunkBytes;
    qint64 m_sizeLimit = std::numeric_limits<qint64>::max();
    qint64 m_bytesRead = 0;
};
