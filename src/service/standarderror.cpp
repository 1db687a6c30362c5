/*
 * Writes the service's lines to standard error, and sends Qt's own messages the same way. Whether
 * standard error is the journal's stream is decided once, on the first line written. From then on
 * each line either carries its syslog level in angle brackets or stays plain.
 */
#include "service/standarderror.h"

#include "core/oneline.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// systemd names the journal's stream in JOURNAL_STREAM as "device:inode".
bool standardErrorIsJournal()
{
    // Exactly two fields are required, and standard error must be open, before the numbers are
    // compared.
    const QList<QByteArray> ids = qgetenv("JOURNAL_STREAM").split(':');
    struct stat info = {};
    if (ids.size() != 2 || ::fstat(STDERR_FILENO, &info) != 0)
        return false;
    // toULongLong gives 0 for a field that is not a number, so malformed text only matches a
    // stream whose device and inode are both 0.
    return ids[0].toULongLong() == info.st_dev && ids[1].toULongLong() == info.st_ino;
}

// Qt's five message types map onto three levels: fatal and critical become Error, debug and info
// become Info.
void fromQt(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    switch (type) {
    case QtFatalMsg:
    case QtCriticalMsg:
        writeLine(LineLevel::Error, message);
        break;
    case QtWarningMsg:
        writeLine(LineLevel::Warning, message);
        break;
    case QtInfoMsg:
    case QtDebugMsg:
        writeLine(LineLevel::Info, message);
        break;
    }
}
} // namespace

void writeLine(LineLevel level, const QString &text)
{
    // Being static, this test runs only on the first call; a later change of JOURNAL_STREAM is not
    // seen.
    static const bool journal = standardErrorIsJournal();
    const QByteArray line = asOneLine(text).toUtf8();
    if (journal)
        std::fprintf(stderr, "<%d>%s\n", int(level), line.constData());
    else
        std::fprintf(stderr, "%s\n", line.constData());
    // Flushed after every line so that no line stays in stderr's buffer.
    std::fflush(stderr);
}

void routeQtMessagesToStandardError()
{
    qInstallMessageHandler(fromQt);
}
