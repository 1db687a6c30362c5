#include "log/logbook.h"

#include "core/apperror.h"
#include "core/fileio.h"

#include <QByteArrayView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>
#include <cerrno>
#include <ctime>
#include <cwchar>
#include <limits>

namespace {

constexpr char utf8Mark[] = "\xEF\xBB\xBF";
constexpr char utf16LEMark[] = "\xFF\xFE";
constexpr char utf16BEMark[] = "\xFE\xFF";

QString openError(const QString &path, int errnum)
{
    return QString("Datei %1 kann nicht geöffnet werden. %2").arg(path, systemErrorText(errnum));
}

// ENOTDIR: a parent of the path is a file, so the log file cannot exist either.
bool isMissing(int errnum)
{
    return errnum == ENOENT || errnum == ENOTDIR;
}

QString fromUtf16(QByteArrayView bytes, bool bigEndian)
{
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

QByteArray toUtf16(const QString &text, const char *mark, bool bigEndian)
{
    QByteArray bytes(2 + text.size() * 2, Qt::Uninitialized);
    memcpy(bytes.data(), mark, 2);
    if (bigEndian)
        qToBigEndian<char16_t>(text.utf16(), text.size(), bytes.data() + 2);
    else
        qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data() + 2);
    return bytes;
}

struct FileText
{
    LogBook::Encoding encoding;
    QString text;
};

FileText decodeFile(const QByteArray &bytes, const AnsiCodec &codec)
{
    const QByteArrayView view(bytes);
    if (view.startsWith(utf8Mark)) // invalid sequences become U+FFFD, the lines stay
        return {LogBook::Encoding::Utf8, QString::fromUtf8(view.sliced(3))};
    if (view.startsWith(utf16LEMark))
        return {LogBook::Encoding::Utf16LE, fromUtf16(view.sliced(2), false)};
    if (view.startsWith(utf16BEMark))
        return {LogBook::Encoding::Utf16BE, fromUtf16(view.sliced(2), true)};
    return {LogBook::Encoding::Ansi, codec.decode(bytes)};
}

bool isMemoBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// The memo keeps blocks apart with U+2029 and a typed Shift+Return as U+2028; the file has CR LF.
QString withCrLf(const QString &raw)
{
    qsizetype breaks = 0;
    for (QChar c : raw)
        breaks += isMemoBreak(c) ? 1 : 0;
    if (breaks == 0)
        return raw;
    QString text(raw.size() + breaks, Qt::Uninitialized);
    QChar *out = text.data();
    for (QChar c : raw) {
        if (isMemoBreak(c)) {
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = c;
        }
    }
    return text;
}

void checkMemoCapacity(const QString &text)
{
    // QTextDocument counts positions in int.
    if (text.size() >= std::numeric_limits<int>::max() - 1)
        throw AppError(QStringLiteral("Text überschreitet Memo-Kapazität"));
}

// Lines the program adds are not the user's edits: Ctrl+Z must not take them away again.
class UndoPause
{
public:
    explicit UndoPause(QTextDocument &memo) : m_memo(memo), m_enabled(memo.isUndoRedoEnabled())
    {
        if (m_enabled)
            m_memo.setUndoRedoEnabled(false);
    }
    ~UndoPause()
    {
        if (m_enabled)
            m_memo.setUndoRedoEnabled(true);
    }
    UndoPause(const UndoPause &) = delete;
    UndoPause &operator=(const UndoPause &) = delete;

private:
    QTextDocument &m_memo;
    bool m_enabled;
};

} // namespace

LogBook::LogBook(QTextDocument &memo, QString filePath, AnsiCodec codec)
    : m_memo(memo), m_filePath(std::move(filePath)), m_codec(std::move(codec))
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
    appendAt(QDateTime::currentDateTime(), text);
}

void LogBook::appendAt(const QDateTime &localTime, const QString &text)
{
    const QString line = timeStamp(localTime) + text;
    const UndoPause pause(m_memo);
    QTextCursor cursor(&m_memo);
    cursor.movePosition(QTextCursor::End);
    // An empty last block means the text ends with a line break (or the memo is empty).
    const QTextBlock last = m_memo.lastBlock();
    const bool endsWithBreak =
        last.length() <= 1 || last.text().endsWith(QChar(QChar::LineSeparator));
    if (endsWithBreak) {
        cursor.insertText(line);
        cursor.insertBlock();
    } else {
        cursor.insertBlock();
        cursor.insertText(line);
    }
}

void LogBook::load()
{
    m_memo.setPlainText(QString());
    m_fileUnread = false;

    QByteArray bytes;
    int err = 0;
    if (!readWholeFile(m_filePath, bytes, err)) {
        if (isMissing(err))
            return;
        m_fileUnread = true;
        throw AppError(openError(m_filePath, err));
    }
    FileText file = decodeFile(bytes, m_codec);
    bytes = QByteArray();
    checkMemoCapacity(file.text);
    m_encoding = file.encoding;
    // Setting the text splits it at CR LF, lone CR and lone LF alike.
    m_memo.setPlainText(file.text);
}

void LogBook::mergeUnreadFile()
{
    QByteArray bytes;
    int err = 0;
    if (!readWholeFile(m_filePath, bytes, err)) {
        if (!isMissing(err))
            throw AppError(openError(m_filePath, err));
        m_fileUnread = false; // gone meanwhile: nothing left to protect
        return;
    }
    FileText file = decodeFile(bytes, m_codec);
    bytes = QByteArray();
    checkMemoCapacity(file.text);
    m_encoding = file.encoding;
    m_fileUnread = false;
    if (file.text.isEmpty())
        return;

    // The old lines come first; this run's first line must still start a line of its own.
    const QChar last = file.text.back();
    if (!m_memo.isEmpty() && last != u'\n' && last != u'\r')
        file.text += u'\n';
    const UndoPause pause(m_memo);
    QTextCursor cursor(&m_memo);
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(file.text);
}

void LogBook::save()
{
    if (m_fileUnread)
        mergeUnreadFile();

    const QString text = withCrLf(m_memo.toRawText());
    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Utf8:
        bytes = QByteArray(utf8Mark) + text.toUtf8();
        break;
    case Encoding::Utf16LE:
        bytes = toUtf16(text, utf16LEMark, false);
        break;
    case Encoding::Utf16BE:
        bytes = toUtf16(text, utf16BEMark, true);
        break;
    case Encoding::Unset:
    case Encoding::Ansi:
        bytes = m_codec.encode(text);
        break;
    }

    int err = 0;
    if (!writeFileAtomically(m_filePath, bytes, FileAccess::Default, err))
        throw AppError(QString("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(m_filePath, systemErrorText(err)));
}

void LogBook::clear()
{
    m_memo.setPlainText(QString());
    // Clearing asks for the old log to go, so an unread file is not merged back in.
    m_fileUnread = false;
    save();
}
