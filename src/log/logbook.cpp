#include "log/logbook.h"

#include "core/apperror.h"
#include "core/discardederror.h"
#include "core/fileio.h"

#include <QCoreApplication>
#include <cerrno>
#include <ctime>
#include <cwchar>
#include <limits>

namespace {

QString openError(const QString &path, int errnum)
{
    return QCoreApplication::translate("LogBook", "Datei %1 kann nicht geöffnet werden. %2")
        .arg(path, systemErrorText(errnum));
}

// ENOTDIR: a parent of the path is a file, so the log file cannot exist either.
bool isMissing(int errnum)
{
    return errnum == ENOENT || errnum == ENOTDIR;
}

void checkMemoCapacity(const QString &text)
{
    // The memo counts positions in int.
    if (text.size() >= std::numeric_limits<int>::max() - 1)
        throw AppError(QCoreApplication::translate("LogBook", "Text überschreitet Memo-Kapazität"));
}

} // namespace

LogBook::LogBook(LogMemo &memo, QString filePath, AnsiCodec codec, qint64 chunkBytes,
                 const Clock &clock)
    : m_memo(memo), m_clock(clock), m_file(std::move(filePath), std::move(codec)),
      m_chunkBytes(chunkBytes)
{}

QString LogBook::timeStamp(const QDateTime &localTime)
{
    const QDateTime local =
        localTime.timeSpec() == Qt::LocalTime ? localTime : localTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();

    std::tm tm = {};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_isdst = local.isDaylightTime() ? 1 : 0;
    tm.tm_gmtoff = local.offsetFromUtc();

    // Milliseconds do not count: the first second after midnight has the date alone.
    const bool withTime = time.hour() != 0 || time.minute() != 0 || time.second() != 0;
    // The wide form gives LC_TIME's names without a detour through LC_CTYPE's charset.
    wchar_t buffer[256];
    const size_t length = wcsftime(buffer, std::size(buffer), withTime ? L"%x %X" : L"%x", &tm);
    return QString::fromWCharArray(buffer, qsizetype(length));
}

void LogBook::append(const QString &text)
{
    appendAt(m_clock.now(), text);
}

void LogBook::appendAt(const QDateTime &localTime, const QString &text)
{
    if (m_closed)
        return;
    const QString line = timeStamp(localTime) + text;
    if (m_memo.endsWithLineBreak())
        m_memo.append(line + u'\n');
    else if (m_writeThrough)
        m_memo.append(u'\n' + line + u'\n'); // ended, so that the memo can let go of it
    else
        m_memo.append(u'\n' + line);
    if (m_lineObserver)
        m_lineObserver(line);
    if (m_writeThrough)
        writeThrough();
}

void LogBook::writeThrough()
{
    try {
        save();
    } catch (...) {
        reportDiscardedError("Logbuch");
    }
    // Lines the file refused stay for the next save.
    if (m_memo.text() == m_saved && m_memo.endsWithLineBreak() && m_file.showNothing()) {
        m_memo.setText(QString());
        m_saved.clear();
    }
}

QString LogBook::readFile()
{
    int err = 0;
    if (!m_file.open(err)) {
        m_fileUnread = !isMissing(err);
        m_file.close();
        if (m_fileUnread)
            throw AppError(openError(m_file.path(), err));
        return {};
    }
    const QString newest = m_file.readNewest(m_chunkBytes);
    checkMemoCapacity(newest);
    m_fileUnread = false;
    m_saved = newest;
    return newest;
}

void LogBook::load()
{
    m_memo.setText(QString());
    m_saved.clear();
    m_memo.setText(readFile());
    reportJournalFault();
}

void LogBook::save()
{
    if (m_closed)
        return;
    if (m_fileUnread) {
        // The old lines come first; this run's first line must still start a line of its own.
        QString newest = readFile();
        if (!newest.isEmpty() && !newest.endsWith(u'\n') && !m_memo.text().isEmpty())
            newest += u'\n';
        m_memo.prepend(newest);
    }

    const QString text = m_memo.text();
    write(text, text.startsWith(m_saved) ? m_saved.size() : -1);
}

void LogBook::write(const QString &text, qsizetype keptChars)
{
    int err = 0;
    if (!m_file.save(text, keptChars, err))
        throw AppError(
            QCoreApplication::translate("LogBook", "Datei \"%1\" kann nicht erstellt werden. %2")
                .arg(m_file.path(), systemErrorText(err)));
    m_saved = text;
    reportJournalFault();
}

void LogBook::reportJournalFault()
{
    const int fault = m_file.takeJournalFault();
    if (fault != 0)
        throw AppError(QCoreApplication::translate(
                           "LogBook",
                           "Die Journaldatei \"%1\" kann nicht verwendet werden; das Logbuch "
                           "wird ohne sie ganz neu geschrieben. %2")
                           .arg(m_file.journalPath(), systemErrorText(fault)));
}

void LogBook::clear()
{
    m_memo.setText(QString());
    // Clearing asks for the old log to go, so an unread file is not merged back in.
    m_fileUnread = false;
    m_file.close();
    m_saved.clear();
    write(QString(), -1);
}

QString LogBook::unsavedLines() const
{
    const QString text = m_memo.text();
    if (m_fileUnread)
        return text;
    if (!text.startsWith(m_saved))
        return {};
    return text.sliced(m_saved.size());
}

bool LogBook::showOlderLines()
{
    if (!hasOlderLines())
        return false;
    const QString older = m_file.readOlder(m_chunkBytes);
    m_saved.prepend(older);
    m_memo.prepend(older);
    return !older.isEmpty();
}
