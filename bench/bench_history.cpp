// Reading the address history from a long log book: the first reading (no cache), and the
// opening after 100 lines were appended (from the cache). Each reading runs in a child process
// of its own, so that its peak memory is its own. Prints a table; not a Google Benchmark.
#include "log/historyreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks every three minutes in German stamps; a start and an end every 500 lines, a new
// address every 480 with an upload line after it.
void writeLog(const QString &path, qint64 lines, QDateTime &time, qint64 first = 0)
{
    QFile file(path);
    if (!file.open(first == 0 ? QIODevice::WriteOnly : QIODevice::Append))
        std::abort();
    QByteArray chunk;
    for (qint64 i = first; i < first + lines; ++i) {
        chunk += time.toString(u"dd.MM.yyyy HH:mm:ss").toLatin1();
        if (i % 500 == 0)
            chunk += " Programmstart\r\n";
        else if (i % 500 == 499)
            chunk += " Programm wurde beendet\r\n";
        else if (i % 480 == 1)
            chunk += " FTP-Upload ok\r\n";
        else
            chunk += " IP: 198.51." + QByteArray::number(i / 480 % 256) + '.' +
                     QByteArray::number(i / 480 / 256 % 256) + "\r\n";
        time = time.addSecs(180);
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

struct Measure
{
    double seconds = 0;
    long peakKiB = 0;
    qint64 bytesRead = 0;
    qint64 periods = 0;
};

// Reads in a child; its figures come back through a pipe.
Measure readInChild(const QString &log, const QString &cache)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        QElapsedTimer timer;
        timer.start();
        HistoryReader reader(log, cache);
        const std::atomic_bool cancel = false;
        const std::optional<History> history = reader.read(cancel);
        Measure m;
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        m.peakKiB = usage.ru_maxrss;
        m.bytesRead = reader.bytesRead();
        m.periods = history ? history->periods.size() : -1;
        if (write(pipeFds[1], &m, sizeof m) != sizeof m)
            _exit(1);
        _exit(0);
    }
    ::close(pipeFds[1]);
    Measure m;
    if (read(pipeFds[0], &m, sizeof m) != sizeof m)
        std::abort();
    ::close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString log = dir.filePath("QuilmIP.txt"), cache = dir.filePath("cache");
    std::printf("%-10s %-22s %10s %12s %12s %9s\n", "lines", "reading", "seconds", "peak MiB",
                "bytes read", "periods");
    for (qint64 lines : {1000000LL, 5000000LL}) {
        QDateTime time(QDate(2001, 1, 1), QTime(8, 0));
        writeLog(log, lines, time);
        QFile::remove(cache);
        const auto row = [&](const char *what, const Measure &m) {
            std::printf("%-10lld %-22s %10.3f %12.1f %12lld %9lld\n", lines, what, m.seconds,
                        m.peakKiB / 1024.0, m.bytesRead, m.periods);
        };
        row("first", readInChild(log, cache));
        writeLog(log, 100, time, lines);
        row("again, 100 appended", readInChild(log, cache));
        std::fflush(stdout);
    }
    return 0;
}
