/*
 * Tests LogBook, which keeps the text of a memo (TextMemo) and a log file on disk in step, and the
 * AnsiCodec and writeFileAtomically helpers it relies on. init gives every test a fresh temporary
 * folder and an empty memo, and cleanup gives the owner back full rights to that folder so it can
 * be removed. A typical test writes a file with writeBytes, builds a LogBook over m_memo and
 * logPath, and calls load, append or appendAt, save and clear in some order. It then compares the
 * file's bytes, the memo, the detected encoding and a snapshot of the folder. Fixed times from
 * ManualClock or appendAt keep stamps predictable, while FileSizeLimit and a forked child under
 * RLIMIT_FSIZE stand in for a full disk and for a crash in the middle of a write.
 */
#include "core/ansicodec.h"
#include "core/apperror.h"
#include "core/fileio.h"
#include "log/logbook.h"
#include "support/manualclock.h"
#include "support/testfiles.h"
#include "support/textmemo.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <clocale>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Encoding = LogBook::Encoding;
// Lets data rows carry Encoding and FileAccess values through addColumn and QFETCH.
Q_DECLARE_METATYPE(LogBook::Encoding)
Q_DECLARE_METATYPE(FileAccess)

// What someone put where the journal goes.
enum class Obstacle
{
    // A named pipe made with mkfifo; opening it for writing waits until a reader appears.
    Fifo,
    Folder,
    // A symbolic link to a regular file elsewhere in the temporary folder.
    Link
};
Q_DECLARE_METATYPE(Obstacle)

namespace {
// allEncodings and encodingNames are parallel: index i of one is named by index i of the other,
// and loops over 0..3 build row names from both, so their order must match.
const Encoding allEncodings[] = {Encoding::Ansi, Encoding::Utf8, Encoding::Utf16LE,
                                 Encoding::Utf16BE};
const char *const encodingNames[] = {"code page 1252", "UTF-8 mark", "UTF-16 LE", "UTF-16 BE"};

// Bytes per code unit: LogBook takes chunk sizes in bytes, so tests multiply a character count by
// this, e.g. a chunk of 7 characters is 14 bytes in UTF-16.
int unitOf(Encoding encoding)
{
    return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? 2 : 1;
}
} // namespace

namespace {

// startTime and checkTime lie three minutes apart in the afternoon, so their stamps differ and
// both carry a time as well as a date.
const QDateTime startTime(QDate(2026, 12, 12), QTime(13, 5, 9));
const QDateTime checkTime(QDate(2026, 12, 12), QTime(13, 8, 9));

// Starts with the byte order mark, then writes each UTF-16 code unit as two bytes; iterating QChar
// walks code units, so a character outside the BMP comes out as its surrogate pair without special
// handling.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        // hi and lo split one 16-bit unit; big-endian writes hi first, e.g. 'a' gives 00 61,
        // little-endian gives 61 00.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

// The mark LogBook is expected to keep at the start of a file in that encoding; Ansi and Unset
// have none and give an empty array.
QByteArray markOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "\xEF\xBB\xBF";
    case Encoding::Utf16LE:
        return "\xFF\xFE";
    case Encoding::Utf16BE:
        return "\xFE\xFF";
    default:
        return {};
    }
}

// The text's bytes in the encoding, without mark; charset is the system's for Ansi.
QByteArray encodeIn(Encoding encoding, const QByteArray &charset, const QString &text)
{
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        // utf16 always puts a two-byte mark in front; mid(2) drops it so the result is the bare
        // text.
        return utf16(text, encoding == Encoding::Utf16BE).mid(2);
    default:
        // Reached for Ansi and any other value.
        return AnsiCodec(charset).encode(text);
    }
}

// Every entry of a folder with its content, to show that a failed write left nothing behind.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    // Hidden is needed so dot-prefixed files such as the journal or a leftover temporary file show
    // up; NoDotAndDotDot keeps "." and ".." out.
    const auto names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        entries.insert(name, readBytes(dir + '/' + name));
    return entries;
}

// The message of an operation's AppError, empty when it succeeded. It runs on a thread of its
// own: should an open of a FIFO hold it, the FIFO is opened from the other side after a while,
// so that the test fails instead of hanging.
QString errorOf(const std::function<void()> &operation, const QString &fifo)
{
    // Atomic because the worker writes it while the main thread polls it.
    std::atomic_bool done{false};
    QString error;
    // The lambda captures locals by reference; error is written only by the worker and read only
    // after join, which orders the two accesses.
    std::thread worker([&] {
        try {
            operation();
        } catch (const AppError &appError) {
            error = appError.message();
        }
        done = true;
    });
    // Polls for up to 20000 ms while processing events and returns true as soon as the worker has
    // finished.
    const bool returned = QTest::qWaitFor([&] { return done.load(); }, 20000);
    int reader = -1;
    if (!returned)
        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    // Must come before returning, since the worker still refers to done and error on this stack.
    worker.join();
    if (reader >= 0)
        ::close(reader);
    // A blocked operation yields a fixed text that matches no expected message, so the caller's
    // QCOMPARE fails.
    return returned ? error : QStringLiteral("blocked by the FIFO");
}

// Formats a time with the C library's locale rules (%x for the date, %X for the time) as an
// independent reference for LogBook::timeStamp.
QString strftimeText(const QDateTime &time, const char *format)
{
    // Whole seconds only; milliseconds are dropped here.
    const std::time_t secs = std::time_t(time.toSecsSinceEpoch());
    std::tm tm = {};
    localtime_r(&secs, &tm);
    char buffer[128];
    // strftime returns the count of characters written, or 0 if the buffer is too small, which
    // gives an empty string; fromLocal8Bit reads them in the locale's charset.
    return QString::fromLocal8Bit(buffer, qsizetype(std::strftime(buffer, 128, format, &tm)));
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows of the slot with the
// same name without it.
class TestLogBook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadAndSave_data();
    void loadAndSave();
    void timeStamp_data();
    void timeStamp();
    void append_data();
    void append();
    void userTypedTextIsKept();
    void writeThrough_data();
    void writeThrough();
    void writeThroughKeepsRefusedLine();
    void unsavedLinesAreThoseNotInFile();
    void clear_data();
    void clear();
    void unreadableFile_data();
    void unreadableFile();
    void saveAfterFailedLoad_data();
    void saveAfterFailedLoad();
    void saveBeforeLoadKeepsOldLines();
    void saveKeepsBytes_data();
    void saveKeepsBytes();
    void olderLinesOnRequest_data();
    void olderLinesOnRequest();
    void interruptedAppendIsCutBack_data();
    void interruptedAppendIsCutBack();
    void readOnlyFileIsReplaced();
    void journalInTheWay_data();
    void journalInTheWay();
    void linkInTheFilesPlace_data();
    void linkInTheFilesPlace();
    void saveFailure_data();
    void saveFailure();
    void writeFileAtomically_data();
    void writeFileAtomically();
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void cLocaleCountsAsUtf8();

private:
    // Every LogBook test uses this one name, and the snapshot checks expect it to be the only
    // entry left.
    QString logPath() const { return m_dir->filePath("QuilmIP.txt"); }

    // Held by pointer so init can make a new folder per test and cleanup can delete it after
    // restoring its permissions.
    std::unique_ptr<QTemporaryDir> m_dir;
    // LogBook changes this memo in place: tests read m_memo.content directly after each call.
    TextMemo m_memo;
};

// What the history view adds to the file's lines: each line once, none lost.
void TestLogBook::unsavedLinesAreThoseNotInFile()
{
    // Built with the UTF-8 charset and the default chunk size and clock.
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    // Before the file was read, all of the memo is new.
    writeBytes(logPath(), "alt\r\n");
    // Appended before any load, so the memo holds just this stamped line.
    log.append(" Programmstart");
    QCOMPARE(log.unsavedLines(), m_memo.content);

    // After the load the memo matches the file, so nothing is unsaved.
    log.load();
    QCOMPARE(log.unsavedLines(), QString());
    log.appendAt(checkTime, " IP: 1.2.3.4");
    // Only the new stamped line, ending in LF, is reported as unsaved.
    QCOMPARE(log.unsavedLines(), LogBook::timeStamp(checkTime) + " IP: 1.2.3.4\n");
    // Once written, the line counts as part of the file.
    log.save();
    QCOMPARE(log.unsavedLines(), QString());

    // An edit in the saved part: the next save writes the file anew, nothing is added now.
    m_memo.content.prepend("Notiz\n");
    // Because the part already in the file was edited, the new line is not reported on its own; it
    // goes out with the whole rewrite.
    log.appendAt(checkTime, " IP: 5.6.7.8");
    QCOMPARE(log.unsavedLines(), QString());
}

void TestLogBook::init()
{
    // A fresh folder per test keeps files of one test from affecting the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Resets the shared memo, since tests compare its whole content.
    m_memo = TextMemo();
}

void TestLogBook::cleanup()
{
    // Some tests take write rights away from the folder; giving the owner read, write and execute
    // back lets QTemporaryDir remove it with its content.
    if (m_dir)
        QFile::setPermissions(m_dir->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Deleting the QTemporaryDir removes the folder.
    m_dir.reset();
}

void TestLogBook::loadAndSave_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Encoding>("encoding");
    // False only where the loaded text cannot be written back to the same bytes, so even an
    // unchanged save rewrites the file.
    QTest::addColumn<bool>("keepsBytes");  // a save of the unchanged text leaves the file as it is
    // Also the base of the check after the '#' edit, which forces a whole rewrite.
    QTest::addColumn<QByteArray>("saved"); // the text written whole

    // The UTF-8 form of ü, ending in CR LF as the file stores it.
    const QByteArray utf8Line = "Startausf\xC3\xBChrung\r\n";
    // A character outside the BMP, built from its UTF-8 bytes; utf16 writes it as a surrogate
    // pair, which must survive the round trip.
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("UTF-8 mark") << QByteArray("CP1252") << "\xEF\xBB\xBF" + utf8Line
                                << u"Startausführung\n"_qs << Encoding::Utf8 << true
                                << "\xEF\xBB\xBF" + utf8Line;
    // The file has CR LF and the memo expects LF: the load turns line ends into LF and a save
    // turns them back.
    const QByteArray le = utf16(u"ü€"_qs + astral + u"\r\nx"_qs, false);
    QTest::newRow("UTF-16 LE mark") << QByteArray("CP1252") << le << u"ü€"_qs + astral + u"\nx"_qs
                                    << Encoding::Utf16LE << true << le;
    const QByteArray be = utf16(u"ü€"_qs + astral + u"\r\nx"_qs, true);
    QTest::newRow("UTF-16 BE mark") << QByteArray("CP1252") << be << u"ü€"_qs + astral + u"\nx"_qs
                                    << Encoding::Utf16BE << true << be;
    // In CP1252, ü is a single byte.
    QTest::newRow("code page 1252")
        << QByteArray("CP1252") << QByteArray("Startausf\xFChrung\r\n") << u"Startausführung\n"_qs
        << Encoding::Ansi << true << QByteArray("Startausf\xFChrung\r\n");
    QTest::newRow("UTF-8 system, no mark")
        << QByteArray("UTF-8") << utf8Line << u"Startausführung\n"_qs << Encoding::Ansi << true
        << utf8Line;
    // Carried over from the Windows original: read as Windows-1252, written back in UTF-8. Lines
    // appended since are UTF-8: each line is read by itself.
    QTest::newRow("UTF-8 system, Windows-1252 file")
        << QByteArray("UTF-8") << QByteArray("Startausf\xFChrung \x80\r\n")
        << u"Startausführung €\n"_qs << Encoding::Ansi << true
        << QByteArray("Startausf\xC3\xBChrung \xE2\x82\xAC\r\n");
    // Each line is decoded by itself: the first one falls back to CP1252 and the second reads as
    // UTF-8; both are written back as UTF-8.
    QTest::newRow("UTF-8 system, Windows-1252 lines, then UTF-8 lines")
        << QByteArray("UTF-8") << QByteArray("Startausf\xFChrung\r\nStartausf\xC3\xBChrung\r\n")
        << u"Startausführung\nStartausführung\n"_qs << Encoding::Ansi << true
        << QByteArray("Startausf\xC3\xBChrung\r\nStartausf\xC3\xBChrung\r\n");
    // A stray FF and a lead byte C3 cut off by CR each decode to one U+FFFD, written back as EF BF
    // BD.
    const QByteArray invalid("\xEF\xBB\xBF"
                             "a\xFF\r\nb\xC3\r\nc");
    QTest::newRow("UTF-8 mark, invalid bytes")
        << QByteArray("UTF-8") << invalid << u"a\uFFFD\nb\uFFFD\nc"_qs << Encoding::Utf8 << true
        << QByteArray("\xEF\xBB\xBF"
                      "a\xEF\xBF\xBD\r\nb\xEF\xBF\xBD\r\nc");
    // Bytes appended after it would be read a byte out of step.
    QTest::newRow("UTF-16 LE, odd last byte") << QByteArray("UTF-8")
                                              << QByteArray("\xFF\xFE"
                                                            "a\0b",
                                                            5)
                                              << u"a\uFFFD"_qs << Encoding::Utf16LE << false
                                              << QByteArray("\xFF\xFE"
                                                            "a\0\xFD\xFF",
                                                            6);
    // Only a mark: the text is empty but the encoding is still known, and the mark stays on save.
    QTest::newRow("mark only") << QByteArray("UTF-8") << QByteArray("\xEF\xBB\xBF") << QString()
                               << Encoding::Utf8 << true << QByteArray("\xEF\xBB\xBF");
    // Every CR, LF and CR LF ends one line; "d\r\r\n" is a lone CR followed by a CR LF, giving one
    // empty line, and a whole rewrite writes every break as CR LF.
    QTest::newRow("CR, LF and CR LF mixed")
        << QByteArray("UTF-8") << QByteArray("a\rb\nc\r\nd\r\r\ne\n\nf")
        << u"a\nb\nc\nd\n\ne\n\nf"_qs << Encoding::Ansi << true
        << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf");

    // Only CR LF, CR and LF break a line.
    const QString oneLine = u"a\u2028b\u2029c\uFDD0d\uFDD1e\u0085f\x0Bg\x0Ch"_qs;
    // The mark makes the file UTF-8 even though the system charset is also UTF-8.
    QTest::newRow("no other line breaks, UTF-8 mark")
        << QByteArray("UTF-8") << "\xEF\xBB\xBF" + (oneLine + u"\r\n"_qs).toUtf8()
        << oneLine + u"\n"_qs << Encoding::Utf8 << true
        << "\xEF\xBB\xBF" + (oneLine + u"\r\n"_qs).toUtf8();
    QTest::newRow("no other line breaks, UTF-16 BE")
        << QByteArray("UTF-8") << utf16(oneLine + u"\r\n"_qs, true) << oneLine + u"\n"_qs
        << Encoding::Utf16BE << true << utf16(oneLine + u"\r\n"_qs, true);
}

void TestLogBook::loadAndSave()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(Encoding, encoding);
    QFETCH(bool, keepsBytes);
    QFETCH(QByteArray, saved);

    // writeBytes is the shared test helper; the file holds exactly the row's bytes.
    writeBytes(logPath(), file);
    // Pre-filled so the check below shows that load replaces the memo rather than adding to it.
    m_memo.content = "Formulartext";
    LogBook log(m_memo, logPath(), AnsiCodec(charset));
    log.load();
    QCOMPARE(m_memo.content, text);
    // The encoding is detected from the mark, or else taken as Ansi.
    QCOMPARE(log.encoding(), encoding);

    log.save();
    // With keepsBytes, a save of the unchanged text touches nothing; otherwise it writes the text
    // whole.
    QCOMPARE(readBytes(logPath()), keepsBytes ? file : saved);

    // Typed at the start, the text goes to the file whole, whatever the system charset.
    m_memo.content.prepend(u'#');
    log.save();
    // The rewrite keeps the detected mark and puts the '#' in that encoding ahead of the
    // whole-text bytes with their mark removed; e.g. for UTF-16 LE that is FF FE, 23 00, then
    // saved from byte 2 on.
    const QByteArray mark = markOf(encoding);
    QCOMPARE(readBytes(logPath()),
             mark + encodeIn(encoding, charset, "#") + saved.mid(mark.size()));
    // Neither a journal nor a temporary file may remain beside the log.
    QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"QuilmIP.txt"});
}

void TestLogBook::timeStamp_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("withTime");

    // At exactly midnight, or less than a second after it, the stamp shows the date only; the
    // half-second row shows that milliseconds do not count.
    QTest::newRow("midnight") << QTime(0, 0, 0) << false;
    QTest::newRow("half a second after midnight") << QTime(0, 0, 0, 500) << false;
    // From one second after midnight on, the time follows the date after a space.
    QTest::newRow("one second after midnight") << QTime(0, 0, 1) << true;
    QTest::newRow("one minute after midnight") << QTime(0, 1, 0) << true;
    QTest::newRow("afternoon") << QTime(13, 5, 9) << true;
}

void TestLogBook::timeStamp()
{
    QFETCH(QTime, time);
    QFETCH(bool, withTime);

    // A local time, so both references below format the same wall-clock time.
    const QDateTime local(QDate(2026, 12, 12), time);
    QString expected = strftimeText(local, "%x");
    if (withTime)
        expected += ' ' + strftimeText(local, "%X");
    QCOMPARE(LogBook::timeStamp(local), expected);
    // The same instant given in UTC must give the same text, so timeStamp formats in local time
    // whatever the time spec.
    QCOMPARE(LogBook::timeStamp(local.toUTC()), expected);
}

void TestLogBook::append_data()
{
    QTest::addColumn<QByteArray>("file"); // null: there is none
    // What has to come before the new lines: a missing or empty file gives nothing, and a file
    // without a final break gets one added.
    QTest::addColumn<QByteArray>("savedBefore");
    // What follows the last new line; with "alt" and no final break the row expects the last line
    // without CR LF.
    QTest::addColumn<QByteArray>("savedAfter");

    QTest::newRow("first run, no file") << QByteArray() << QByteArray() << QByteArray("\r\n");
    QTest::newRow("empty file") << QByteArray("") << QByteArray() << QByteArray("\r\n");
    QTest::newRow("ends with a line break")
        << QByteArray("alt\r\n") << QByteArray("alt\r\n") << QByteArray("\r\n");
    QTest::newRow("ends without a line break")
        << QByteArray("alt") << QByteArray("alt\r\n") << QByteArray();
}

void TestLogBook::append()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, savedBefore);
    QFETCH(QByteArray, savedAfter);

    // A null row means no file at all, while the empty row writes a file of zero bytes.
    if (!file.isNull())
        writeBytes(logPath(), file);
    // Appends take their stamp from this clock, so stamps are known in advance.
    ManualClock clock(startTime);
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"), LogBook::defaultChunkBytes, clock);
    log.load();
    log.append(" Programmstart");
    // Moves the clock so the second line gets a different stamp.
    clock.set(checkTime);
    log.append(" IP: 203.0.113.7");
    QVERIFY(!QFile::exists(logPath()) || readBytes(logPath()) == file); // appending stays in memory
    // With no file there is nothing to detect the encoding from, so it stays Unset until a save.
    if (file.isNull())
        QCOMPARE(log.encoding(), Encoding::Unset);

    // E.g. for "ends without a line break" the result is "alt\r\n", the first stamped line with CR
    // LF, then the second stamped line alone.
    log.save();
    // The program's own file has no mark, also on a UTF-8 system.
    QCOMPARE(readBytes(logPath()),
             savedBefore + LogBook::timeStamp(startTime).toUtf8() + " Programmstart\r\n" +
                 LogBook::timeStamp(checkTime).toUtf8() + " IP: 203.0.113.7" + savedAfter);
}

void TestLogBook::userTypedTextIsKept()
{
    writeBytes(logPath(), "alt\r\n");
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    log.load();

    // The user adds a word in the middle, and a note at the end with a non-breaking space and a
    // line break of its own.
    m_memo.content.insert(3, u'!');
    // The note ends without a line break, so appendAt has to add one before its line.
    m_memo.content += u"Notiz\u00A0eins\nzwei"_qs;
    log.appendAt(startTime, " IP: 203.0.113.7");

    log.save();
    // The edit forces a whole rewrite: the LFs become CR LF, the non-breaking space is written as
    // its two UTF-8 bytes, and the new line ends without a break.
    QCOMPARE(readBytes(logPath()), "alt!\r\nNotiz\xC2\xA0"
                                   "eins\r\nzwei\r\n" +
                                       LogBook::timeStamp(startTime).toUtf8() + " IP: 203.0.113.7");
}

void TestLogBook::writeThrough_data()
{
    QTest::addColumn<QByteArray>("file"); // null: there is none
    // True in every row but the last, which appends before any load.
    QTest::addColumn<bool>("loaded");     // before the first line, as the service's start does
    QTest::addColumn<QByteArray>("before");

    QTest::newRow("no file") << QByteArray() << true << QByteArray();
    QTest::newRow("ends with a line break")
        << QByteArray("alt\r\n") << true << QByteArray("alt\r\n");
    QTest::newRow("ends without a line break")
        << QByteArray("alt") << true << QByteArray("alt\r\n");
    // Even without a load, a file lacking its final break gets one before the first written line.
    QTest::newRow("not loaded yet") << QByteArray("alt") << false << QByteArray("alt\r\n");
}

// The service shows no memo: each line is in the file as soon as it is written, and none stays in
// memory.
void TestLogBook::writeThrough()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loaded);
    QFETCH(QByteArray, before);

    if (!file.isNull())
        writeBytes(logPath(), file);
    ManualClock clock(startTime);
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"), LogBook::defaultChunkBytes, clock);
    // In write-through mode each append goes to the file at once and the memo stays empty.
    log.setWriteThrough(true);
    QStringList observed;
    // The observer gets each line as stamp plus text, without a line break.
    log.setLineObserver([&observed](const QString &line) { observed << line; });
    if (loaded)
        log.load();

    QByteArray expected = before;
    for (const char *text : {" Programmstart", " IP: 203.0.113.7", " Programm wurde beendet"}) {
        // Sixty seconds per step keep the three stamps distinct.
        clock.set(clock.now().addSecs(60));
        log.append(QString::fromLatin1(text));
        expected += LogBook::timeStamp(clock.now()).toUtf8() + text + "\r\n";
        // The file grows by exactly one CR LF line per append.
        QCOMPARE(readBytes(logPath()), expected);
        QCOMPARE(m_memo.content, QString());
        QCOMPARE(observed.last(), LogBook::timeStamp(clock.now()) + QString::fromLatin1(text));
    }
    // A save point of the check has nothing left to write.
    log.save();
    QCOMPARE(readBytes(logPath()), expected);
    // Write-through leaves no journal or temporary file beside the log.
    QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"QuilmIP.txt"});
}

void TestLogBook::writeThroughKeepsRefusedLine()
{
    writeBytes(logPath(), "alt\r\n");
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    log.setWriteThrough(true);
    log.load();
    {
        // For the lifetime of this object the file may not grow past 6 bytes, one more than
        // "alt\r\n"; the checks after the block show that the line was refused.
        const FileSizeLimit fullDisk(6);
        log.appendAt(startTime, " Programmstart");
    }
    // The refused line did not reach the file, not even in part.
    QCOMPARE(readBytes(logPath()), QByteArray("alt\r\n"));
    // Instead it was kept in the memo with an LF, so it is not lost.
    QVERIFY(m_memo.content.endsWith(" Programmstart\n"));

    // The next append writes the kept line first and then the new one, oldest first.
    log.appendAt(checkTime, " IP: 203.0.113.7");
    QCOMPARE(readBytes(logPath()),
             "alt\r\n" + LogBook::timeStamp(startTime).toUtf8() + " Programmstart\r\n" +
                 LogBook::timeStamp(checkTime).toUtf8() + " IP: 203.0.113.7\r\n");
    // Once both are in the file, the memo is empty again.
    QCOMPARE(m_memo.content, QString());
}

void TestLogBook::clear_data()
{
    QTest::addColumn<QByteArray>("file"); // null: there is none
    QTest::addColumn<QByteArray>("cleared");

    // clear leaves an empty file even where none existed.
    QTest::newRow("no file") << QByteArray() << QByteArray("");
    QTest::newRow("code page") << QByteArray("alt\r\n") << QByteArray("");
    // Only the mark stays after a clear, so the file keeps its encoding.
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                              "alt\r\n")
                                << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("UTF-16 LE mark") << utf16(u"alt\r\n"_qs, false) << QByteArray("\xFF\xFE");
    QTest::newRow("UTF-16 BE mark") << utf16(u"alt\r\n"_qs, true) << QByteArray("\xFE\xFF");
}

void TestLogBook::clear()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, cleared);

    if (!file.isNull())
        writeBytes(logPath(), file);
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    log.load();
    log.appendAt(startTime, " Programmstart");
    // Remembered to show that clear keeps the detected encoding, e.g. Utf16BE, for later saves.
    const Encoding before = log.encoding();

    log.clear();
    QVERIFY(m_memo.content.isEmpty());
    // clear leaves a file behind even in the row without one.
    QVERIFY(QFile::exists(logPath()));
    QCOMPARE(readBytes(logPath()), cleared);
    QCOMPARE(log.encoding(), before);
}

void TestLogBook::unreadableFile_data()
{
    QTest::addColumn<bool>("directory");
    // The text of the failure that the message puts after the file name.
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder in its place") << true << u"Ist ein Verzeichnis"_qs;
    QTest::newRow("no read permission") << false << u"Zugriff verweigert"_qs;
}

void TestLogBook::unreadableFile()
{
    QFETCH(bool, directory);
    QFETCH(QString, reason);

    if (directory) {
        // A folder at the log path makes opening it as a file fail.
        QVERIFY(QDir().mkdir(logPath()));
    } else {
        QUILMIP_RUN_UNPRIVILEGED(); // root reads files regardless of their mode
        writeBytes(logPath(), "alt\r\n");
        // An empty permission set takes away every right, reading included.
        QVERIFY(QFile::setPermissions(logPath(), {}));
    }
    // Pre-filled to show that a failed load empties the memo rather than leaving unrelated text in
    // it.
    m_memo.content = "Formulartext";
    LogBook log(m_memo, logPath());
    try {
        log.load();
        // Reached only if load returned without throwing.
        QFAIL("load did not fail");
    } catch (const AppError &error) {
        QCOMPARE(error.message(),
                 QString("Datei %1 kann nicht geöffnet werden. %2").arg(logPath(), reason));
    }
    // After the failed load the memo is empty.
    QVERIFY(m_memo.content.isEmpty());
}

void TestLogBook::saveAfterFailedLoad_data()
{
    // The file written after the failed load; a null row keeps the folder in place.
    QTest::addColumn<QByteArray>("laterFile"); // null: still unreadable
    QTest::addColumn<bool>("clearInstead");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<Encoding>("encoding");

    const QByteArray line = LogBook::timeStamp(startTime).toUtf8() + " Programmstart\r\n";
    QTest::newRow("readable later, UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                                              "alt\r\n")
                                                << false
                                                << "\xEF\xBB\xBF"
                                                   "alt\r\n" +
                                                       line
                                                << Encoding::Utf8;
    QTest::newRow("readable later, no final line break")
        << QByteArray("alt") << false << "alt\r\n" + line << Encoding::Ansi;
    // clear after the failed load empties the file and leaves the encoding Unset, since no mark
    // was ever read.
    QTest::newRow("readable later, then cleared")
        << QByteArray("alt\r\n") << true << QByteArray("") << Encoding::Unset;
    // With the folder still there, save has to throw and write nothing.
    QTest::newRow("still unreadable") << QByteArray() << false << QByteArray() << Encoding::Unset;
}

void TestLogBook::saveAfterFailedLoad()
{
    QFETCH(QByteArray, laterFile);
    QFETCH(bool, clearInstead);
    QFETCH(QByteArray, saved);
    QFETCH(Encoding, encoding);

    // A folder at the log path makes the load throw.
    QVERIFY(QDir().mkdir(logPath()));
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    QVERIFY_THROWS_EXCEPTION(AppError, log.load());
    // The line waits in the memo until a save succeeds.
    log.appendAt(startTime, " Programmstart");

    if (laterFile.isNull()) {
        // Writing now would replace the old log with this run's lines alone.
        try {
            log.save();
            QFAIL("save did not fail");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), QString("Datei %1 kann nicht geöffnet werden. "
                                              "Ist ein Verzeichnis")
                                          .arg(logPath()));
        }
        // Nothing was added beside the folder, and the folder is still there.
        QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"QuilmIP.txt"});
        QVERIFY(QFileInfo(logPath()).isDir());
        return;
    }

    // Swaps the folder for a readable file, so a later save can read the old lines first.
    QVERIFY(QDir().rmdir(logPath()));
    writeBytes(logPath(), laterFile);
    if (clearInstead)
        log.clear();
    else
        log.save();
    // E.g. for the UTF-8 mark row: the mark, "alt\r\n", then the stamped line; save read the old
    // lines and put the new one after them.
    QCOMPARE(readBytes(logPath()), saved);
    QCOMPARE(log.encoding(), encoding);
    // The memo ends up holding the file's text, mark removed and CR LF read as LF, so the old
    // lines were loaded into it.
    QCOMPARE(m_memo.content.toUtf8(),
             QByteArray(saved).replace("\xEF\xBB\xBF", "").replace("\r\n", "\n"));
}

void TestLogBook::saveBeforeLoadKeepsOldLines()
{
    // A program closed before its deferred start loaded the file.
    writeBytes(logPath(), "alt\r\n");
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    // Appended with no load before it.
    log.appendAt(startTime, " Programm wurde beendet");
    log.save();
    // The old content stays ahead of the new line; save read the file and did not replace it.
    QCOMPARE(readBytes(logPath()),
             "alt\r\n" + LogBook::timeStamp(startTime).toUtf8() + " Programm wurde beendet\r\n");
}

void TestLogBook::saveKeepsBytes_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    // Compared with whether the file kept its inode: true only where the file was grown in place.
    QTest::addColumn<bool>("appended"); // the file was not written anew

    // With a chunk of 7 characters the memo shows the last two lines; the older part has line
    // ends of other kinds, which a rewrite of the memo's text would turn into CR LF.
    const QString older = u"a1\na2\r"_qs;
    const QString after = LogBook::timeStamp(startTime) + u" Startausführung\r\n"_qs +
                          LogBook::timeStamp(checkTime) + u" IP: 203.0.113.7\r\n"_qs;
    for (int i = 0; i < 4; ++i) {
        const Encoding encoding = allEncodings[i];
        const auto bytes = [encoding](const QString &text) {
            // CP1252 is the system charset for the Ansi rows; the other encodings ignore it.
            return encodeIn(encoding, "CP1252", text);
        };
        const QByteArray mark = markOf(encoding);
        const QByteArray file = mark + bytes(older + u"b1\r\nb2\n"_qs);
        // A rewrite writes the older part's bytes unchanged and only the memo's part, now with
        // '!', as CR LF.
        const QByteArray edited = mark + bytes(older + u"b1!\r\nb2\r\n"_qs + after);
        const auto row = [&](const char *step, const QByteArray &saved, bool appended) {
            QTest::addRow("%s, %s", encodingNames[i], step)
                << encoding << QString::fromLatin1(step) << file << saved << appended;
        };
        // Only appends: new bytes go after the old ones in the same file.
        row("append only", file + bytes(after), true);
        row("typed edit", edited, false);
        // Even with the file removed, the older part not shown in the memo is written back from
        // what was loaded.
        row("typed edit, file gone", edited, false);
        // clear drops the old lines, but the mark stays.
        row("clear", mark + bytes(after), false);
        row("save before load", file + bytes(after), true);
        // The file is written anew with the loaded bytes, so a new inode.
        row("file gone", file + bytes(after), false);
        // A different file renamed into place is not appended to: its content is dropped and the
        // loaded bytes are written anew.
        row("file replaced", file + bytes(after), false);
    }
}

void TestLogBook::saveKeepsBytes()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, step);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QFETCH(bool, appended);

    writeBytes(logPath(), file);
    // The path in the file system's encoding, for the POSIX calls.
    const QByteArray native = QFile::encodeName(logPath());
    struct stat before = {};
    // The inode before any save, so the check below can tell an append in place from a new file.
    QCOMPARE(::stat(native.constData(), &before), 0);
    // Seven characters in bytes: 7 in Ansi and UTF-8, 14 in UTF-16.
    LogBook log(m_memo, logPath(), AnsiCodec("CP1252"), 7 * unitOf(encoding));
    if (step != "save before load") {
        log.load();
        // The memo shows only the newest whole lines that fit in the chunk.
        QCOMPARE(m_memo.content, u"b1\nb2\n"_qs);
        QVERIFY(log.hasOlderLines());
    }
    if (step.startsWith("typed edit"))
        m_memo.content.insert(2, u'!');
    if (step == "clear")
        log.clear();
    if (step.endsWith("file gone"))
        QVERIFY(QFile::remove(logPath()));
    if (step == "file replaced") {
        // Written under another name and renamed over the log, so a different inode sits at the
        // path.
        writeBytes(m_dir->filePath("fremd"), "fremd\r\n");
        QCOMPARE(
            ::rename(QFile::encodeName(m_dir->filePath("fremd")).constData(), native.constData()),
            0);
    }

    // Two save rounds: the second checks that appending still works after the first save, whether
    // that one appended or rewrote.
    log.appendAt(startTime, " Startausführung");
    log.save();
    log.appendAt(checkTime, " IP: 203.0.113.7");
    log.save();
    QCOMPARE(readBytes(logPath()), saved);
    QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"QuilmIP.txt"});
    struct stat now = {};
    QCOMPARE(::stat(native.constData(), &now), 0);
    // Same inode only when the file was grown in place; a whole rewrite leaves a new inode.
    QCOMPARE(now.st_ino == before.st_ino, appended);
    // The encoding survives a clear, a removed file and a replaced file.
    QCOMPARE(log.encoding(), encoding);
}

void TestLogBook::olderLinesOnRequest_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<int>("chunk"); // in characters

    for (int i = 0; i < 4; ++i) {
        // One character: every CR LF is cut apart; 12: a line longer than the chunk.
        for (int chunk : {1, 12, 4096})
            QTest::addRow("%s, chunk of %d", encodingNames[i], chunk) << allEncodings[i] << chunk;
    }
}

void TestLogBook::olderLinesOnRequest()
{
    QFETCH(Encoding, encoding);
    QFETCH(int, chunk);

    // Mixes all three breaks, an empty line and one line longer than a 12-character chunk, and
    // ends without a break.
    const QString text =
        u"eins\r\nzwei\n\nlange Zeile mit ü, länger als ein Stück\rdrei\r\nvier"_qs;
    // CR LF has to be replaced before a lone CR; the other order would turn each CR LF into two
    // breaks.
    const QString lines = QString(text).replace("\r\n", "\n").replace('\r', '\n');
    const QByteArray file = markOf(encoding) + encodeIn(encoding, "CP1252", text);
    writeBytes(logPath(), file);
    // Chunk characters in bytes, e.g. 12 characters are 24 bytes in UTF-16.
    LogBook log(m_memo, logPath(), AnsiCodec("CP1252"), chunk * unitOf(encoding));
    log.load();

    // The memo always holds whole lines, the newest ones; older lines come in front.
    int requests = 0;
    // Each request adds older lines in front; the loop stops when showOlderLines returns false.
    do {
        QVERIFY(!m_memo.content.isEmpty());
        QVERIFY2(lines.endsWith(m_memo.content), qPrintable(m_memo.content));
        const QString before = lines.chopped(m_memo.content.size());
        // The part not yet shown ends in a line break, so the memo never starts in the middle of a
        // line.
        QVERIFY(before.isEmpty() || before.endsWith('\n'));
        QCOMPARE(log.hasOlderLines(), !before.isEmpty());
        // A bound of 100 requests fails the test instead of looping forever.
        QVERIFY(++requests < 100);
    } while (log.showOlderLines());
    // After the last request the memo holds every line.
    QCOMPARE(m_memo.content, lines);

    // Lines brought in are still the file's: a save only appends.
    log.appendAt(startTime, " Programmstart");
    log.save();
    // The file ended without a break ("vier"), so the append starts with CR LF and leaves the
    // loaded bytes as they were.
    QCOMPARE(readBytes(logPath()),
             file + encodeIn(encoding, "CP1252",
                             u"\r\n"_qs + LogBook::timeStamp(startTime) + u" Programmstart"_qs));
}

void TestLogBook::interruptedAppendIsCutBack_data()
{
    QTest::addColumn<Encoding>("encoding");
    // The fraction is capped below at the point of the cut; 1.0 is turned into all but the last
    // byte.
    QTest::addColumn<double>("tornShare"); // of the appended bytes that reached the file
    QTest::addColumn<bool>("restored");    // another file put in its place after the crash

    for (int i = 0; i < 4; ++i) {
        QTest::addRow("%s, nothing appended", encodingNames[i]) << allEncodings[i] << 0.0 << false;
        QTest::addRow("%s, half a line", encodingNames[i]) << allEncodings[i] << 0.5 << false;
        QTest::addRow("%s, all but the last byte", encodingNames[i])
            << allEncodings[i] << 1.0 << false;
    }
    // Its length must not be cut by the journal of the file it replaced.
    QTest::addRow("backup restored after the crash") << Encoding::Utf8 << 0.5 << true;
}

void TestLogBook::interruptedAppendIsCutBack()
{
    QFETCH(Encoding, encoding);
    QFETCH(double, tornShare);
    QFETCH(bool, restored);

    // Four stamped lines, one second apart.
    QString text;
    for (int i = 0; i < 4; ++i)
        text += LogBook::timeStamp(startTime.addSecs(i)) + u" IP: 203.0.113.7\r\n"_qs;
    const QByteArray file = markOf(encoding) + encodeIn(encoding, "CP1252", text);
    writeBytes(logPath(), file);
    const QString line = LogBook::timeStamp(checkTime) + u" Startausführung\r\n"_qs;
    // The size of the new line without a mark, in the file's encoding.
    const qsizetype appendSize = encodeIn(encoding, "CP1252", line).size();
    // E.g. appendSize 40: share 0.5 gives 20 bytes, share 1.0 gives 39, so the append never lands
    // whole.
    const qsizetype torn = std::min<qsizetype>(qsizetype(appendSize * tornShare), appendSize - 1);

    // The kernel cuts the write off at the size limit and ends the process with SIGXFSZ: the
    // crash comes in the middle of the append.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The limit lies exactly torn bytes past the current end, so the kernel stops the append
        // right there.
        const rlimit limit = {rlim_t(file.size() + torn), rlim_t(file.size() + torn)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The default action is restored so SIGXFSZ ends the child, even if an ignore was
        // inherited.
        std::signal(SIGXFSZ, SIG_DFL);
        // A memo of the child's own; the test's memo stays untouched.
        TextMemo memo;
        LogBook log(memo, logPath(), AnsiCodec("CP1252"));
        try {
            log.load();
            log.appendAt(checkTime, " Startausführung");
            log.save();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must have died from the size signal, not from exiting normally.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    // Exactly file.size() + torn bytes reached the file before the crash.
    QCOMPARE(readBytes(logPath()).size(), file.size() + torn);
    QByteArray expected = file;
    if (restored) {
        // Twenty plain lines, so the replacement is longer than the torn file.
        text = u"Sicherung\r\n"_qs.repeated(20);
        expected = markOf(encoding) + encodeIn(encoding, "CP1252", text);
        QVERIFY(QFile::remove(logPath()));
        writeBytes(logPath(), expected);
    }

    LogBook log(m_memo, logPath(), AnsiCodec("CP1252"));
    // The load cuts the torn append back; a replacing file keeps its full length.
    log.load();
    QCOMPARE(readBytes(logPath()), expected);
    // The memo shows the text before the crash, or the replacement's text.
    QCOMPARE(m_memo.content, QString(text).replace("\r\n", "\n"));
    // The recovery leaves no journal beside the log.
    QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"QuilmIP.txt"});
    log.appendAt(checkTime, " Startausführung");
    log.save();
    // The next append lands right after the cut-back end.
    QCOMPARE(readBytes(logPath()), expected + encodeIn(encoding, "CP1252", line));
}

void TestLogBook::readOnlyFileIsReplaced()
{
    QUILMIP_RUN_UNPRIVILEGED(); // root may write any file
    writeBytes(logPath(), "alt\r\n");
    // Read-only for owner and group: the file cannot be opened for writing.
    QVERIFY(QFile::setPermissions(logPath(), QFile::ReadOwner | QFile::ReadGroup));
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    log.load();
    log.appendAt(startTime, " Programmstart");
    // The save still succeeds because it replaces the file instead of writing into it.
    log.save();
    QCOMPARE(readBytes(logPath()),
             "alt\r\n" + LogBook::timeStamp(startTime).toUtf8() + " Programmstart\r\n");
    // The replacement keeps the old mode; Qt reports the read bit of the owner as both ReadOwner
    // and ReadUser since the test user owns the file.
    QCOMPARE(QFile::permissions(logPath()), QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup);
    QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"QuilmIP.txt"});
}

void TestLogBook::journalInTheWay_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("afterLoad"); // else before the load
    QTest::addColumn<QString>("reason");

    const struct
    {
        const char *name;
        Obstacle obstacle;
        QString reason;
    } obstacles[] = {
        {"FIFO", Obstacle::Fifo, u"Keine reguläre Datei"_qs},
        {"folder", Obstacle::Folder, u"Ist ein Verzeichnis"_qs},
        {"link to a file elsewhere", Obstacle::Link, u"Keine reguläre Datei"_qs},
    };
    for (const auto &[name, obstacle, reason] : obstacles) {
        // The obstacle is there before the load, so the load itself reports it.
        QTest::addRow("%s at the start", name) << obstacle << false << reason;
        // The obstacle appears after a good load, so the first save reports it.
        QTest::addRow("%s put there later", name) << obstacle << true << reason;
    }
}

// What is not a regular file in the journal's place is never opened (a FIFO would hold the
// program, and with it its end) and stays; it is reported once, and every save writes the whole
// file instead of appending.
void TestLogBook::journalInTheWay()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, afterLoad);
    QFETCH(QString, reason);

    // The journal's name: the log's name with a dot in front and "-journal" appended.
    const QString journal = m_dir->filePath(".QuilmIP.txt-journal");
    const QString elsewhere = m_dir->filePath("anderswo");
    // The link's target, which has to keep its content.
    writeBytes(elsewhere, "fremd");
    // Returns whether the obstacle could be made; each row checks it with QVERIFY.
    const auto placeObstacle = [&] {
        const QByteArray native = QFile::encodeName(journal);
        switch (obstacle) {
        case Obstacle::Fifo:
            // Owner-only read and write; an open for writing would wait here for a reader.
            return ::mkfifo(native.constData(), 0600) == 0;
        case Obstacle::Folder:
            return QDir().mkdir(journal);
        case Obstacle::Link:
            return QFile::link(elsewhere, journal);
        }
        return false;
    };
    writeBytes(logPath(), "alt\r\n");
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    // The journal's path and the row's reason, filled in.
    const QString reported = QString("Die Journaldatei \"%1\" kann nicht verwendet werden; das "
                                     "Logbuch wird ohne sie ganz neu geschrieben. %2")
                                 .arg(journal, reason);

    if (afterLoad) {
        log.load();
        QVERIFY(placeObstacle());
    } else {
        QVERIFY(placeObstacle());
        // The journal path is passed so that errorOf can release a save held by the FIFO.
        QCOMPARE(errorOf([&] { log.load(); }, journal), reported);
        // Despite the report, the load still brings the old lines into the memo.
        QCOMPARE(m_memo.content, u"alt\n"_qs);
    }
    log.appendAt(startTime, " Programmstart");
    // The report comes once: at the load, or at the first save for an obstacle placed later.
    QCOMPARE(errorOf([&] { log.save(); }, journal), afterLoad ? reported : QString());
    log.appendAt(checkTime, " IP: 203.0.113.7");
    // The second save writes the file whole again without a new report.
    QCOMPARE(errorOf([&] { log.save(); }, journal), QString());

    // Both lines reached the file, even though neither save could use a journal.
    QCOMPARE(readBytes(logPath()),
             "alt\r\n" + LogBook::timeStamp(startTime).toUtf8() + " Programmstart\r\n" +
                 LogBook::timeStamp(checkTime).toUtf8() + " IP: 203.0.113.7\r\n");
    struct stat info = {};
    // lstat, so a link is examined itself and not its target.
    QCOMPARE(::lstat(QFile::encodeName(journal).constData(), &info), 0);
    const bool unchanged = obstacle == Obstacle::Fifo     ? S_ISFIFO(info.st_mode)
                           : obstacle == Obstacle::Folder ? S_ISDIR(info.st_mode)
                                                          : S_ISLNK(info.st_mode);
    QVERIFY(unchanged);
    QCOMPARE(readBytes(elsewhere), QByteArray("fremd"));
    // QDir lists FIFOs only with System, so the listing shows every obstacle next to the log and
    // the link target.
    QCOMPARE(QDir(m_dir->path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDir::Name),
             (QStringList{".QuilmIP.txt-journal", "QuilmIP.txt", "anderswo"}));
}

void TestLogBook::linkInTheFilesPlace_data()
{
    // The owner is set on the link itself with lchown.
    QTest::addColumn<uid_t>("owner");    // of the link
    QTest::addColumn<bool>("afterLoad"); // the link replaced the file between load and save
    QTest::addColumn<QString>("loadError");
    QTest::addColumn<QString>("saveError");

    const QString refused = u"Symbolische Verknüpfung eines anderen Benutzers, ihr wird nicht "
                            "gefolgt"_qs;
    // The effective uid, so the link belongs to whoever runs the test.
    QTest::newRow("own link") << ::geteuid() << false << QString() << QString();
    // Some uid other than the test's; load and save both refuse to follow the link.
    QTest::newRow("another user's link")
        << uid_t(65534) << false << u"Datei %1 kann nicht geöffnet werden. "_qs + refused
        << u"Datei %1 kann nicht geöffnet werden. "_qs + refused;
    // Load finds a plain file; the save finds the link and refuses it.
    QTest::newRow("another user's link put there after the load")
        << uid_t(65534) << true << QString()
        << u"Datei \"%1\" kann nicht erstellt werden. "_qs + refused;
}

// Root ran the program in a folder that nobody could write, and nobody had put QuilmIP.txt there
// as a link to a file of root's: its lines must neither be shown nor written to.
void TestLogBook::linkInTheFilesPlace()
{
    QFETCH(uid_t, owner);
    QFETCH(bool, afterLoad);
    QFETCH(QString, loadError);
    QFETCH(QString, saveError);
    // Giving a link to another uid needs root; on CI the test fails instead of being skipped.
    if (owner != ::geteuid() && ::geteuid() != 0) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("another user's link needs root to be made");
        QSKIP("another user's link needs root to be made");
    }

    const QString target = m_dir->filePath("geheim");
    // A file only root should see; its content must never reach the memo unless the link is the
    // user's own.
    writeBytes(target, "nur root\r\n");
    const auto placeLink = [&] {
        const QByteArray native = QFile::encodeName(logPath());
        // lchown changes the link's own owner, not the target's.
        return QFile::link(target, logPath()) && ::lchown(native.constData(), owner, owner) == 0;
    };
    // In the after-load row a plain file stands at the path until the load is done.
    if (afterLoad)
        writeBytes(logPath(), "alt\r\n");
    else
        QVERIFY(placeLink());
    // Only non-empty messages get the path filled in.
    const auto named = [&](const QString &message) {
        return message.isEmpty() ? message : message.arg(logPath());
    };
    LogBook log(m_memo, logPath(), AnsiCodec("UTF-8"));
    // The empty path tells errorOf that no FIFO is involved.
    QCOMPARE(errorOf([&] { log.load(); }, {}), named(loadError));
    if (afterLoad) {
        // Removed and replaced by the link between load and save.
        QVERIFY(QFile::remove(logPath()));
        QVERIFY(placeLink());
    }
    log.appendAt(startTime, " Programmstart");
    QCOMPARE(errorOf([&] { log.save(); }, {}), named(saveError));
    if (!saveError.isEmpty()) {
        // The target's lines were not shown in the memo and its content is unchanged.
        QVERIFY(!m_memo.content.contains(u"nur root"_qs));
        QCOMPARE(readBytes(target), QByteArray("nur root\r\n"));
        return;
    }

    // The user's own link leads to the file, for appending and for writing it whole.
    const QByteArray line = LogBook::timeStamp(startTime).toUtf8() + " Programmstart\r\n";
    // With the user's own link, the save appends through it to the target.
    QCOMPARE(readBytes(target), "nur root\r\n" + line);
    m_memo.content.prepend(u'#');
    // The '#' forces a whole rewrite, which also goes to the target.
    log.save();
    QCOMPARE(readBytes(target), "#nur root\r\n" + line);
    // The rewrite leaves the link in place instead of a plain file.
    QVERIFY(QFileInfo(logPath()).isSymLink());
}

void TestLogBook::saveFailure_data()
{
    // Joined with the temporary folder's path in the test.
    QTest::addColumn<QString>("path"); // relative to the temporary folder
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("readOnlyFolder");

    QTest::newRow("missing folder")
        << u"fehlt/QuilmIP.txt"_qs << u"Datei oder Verzeichnis nicht gefunden"_qs << false << false;
    // The folder part names a plain file, made below as "Datei".
    QTest::newRow("folder is a file")
        << u"Datei/QuilmIP.txt"_qs << u"Ist kein Verzeichnis"_qs << false << false;
    // With a file size limit of 3 bytes, the new content cannot be written.
    QTest::newRow("disk full") << u"QuilmIP.txt"_qs << u"Die Datei ist zu groß"_qs << true << false;
    // The folder loses its write right after the load.
    QTest::newRow("read-only folder")
        << u"QuilmIP.txt"_qs << u"Zugriff verweigert"_qs << false << true;
}

void TestLogBook::saveFailure()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(bool, fullDisk);
    QFETCH(bool, readOnlyFolder);

    if (readOnlyFolder)
        QUILMIP_RUN_UNPRIVILEGED(); // root writes into any folder
    path = m_dir->filePath(path);
    // The plain file the "folder is a file" row puts in the place of a folder.
    writeBytes(m_dir->filePath("Datei"), "keine Ordner");
    // The top-level log, so rows aimed elsewhere can show it is untouched.
    writeBytes(m_dir->filePath("QuilmIP.txt"), "alt\r\n");

    LogBook log(m_memo, path, AnsiCodec("UTF-8"));
    // For the paths without a file the load finds nothing to read.
    log.load();
    log.appendAt(startTime, " Programmstart");
    const QString memoText = m_memo.content;
    // Taken after the load, so the comparison covers only what the failed save did.
    const auto before = snapshot(m_dir->path());
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));

    try {
        // Null in the other rows; for a full disk the limit stays in force during save and ends
        // with the block or the exception.
        const std::unique_ptr<FileSizeLimit> limit(fullDisk ? new FileSizeLimit(3) : nullptr);
        log.save();
        QFAIL("save did not fail");
    } catch (const AppError &error) {
        QCOMPARE(error.message(),
                 QString("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, reason));
    }
    // A failed save leaves the memo as it was, pending line included.
    QCOMPARE(m_memo.content, memoText);
    QCOMPARE(snapshot(m_dir->path()), before); // old file intact, no temporary file left
}

void TestLogBook::writeFileAtomically_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<FileAccess>("access");
    QTest::addColumn<int>("mode");

    // The test runs under umask 027.
    QTest::newRow("new file") << -1 << FileAccess::Default << 0640;
    // OwnerOnly removes group and other rights from the new file.
    QTest::newRow("new file, owner only") << -1 << FileAccess::OwnerOnly << 0600;
    // The existing mode is kept although umask 027 would have removed the bits for others.
    QTest::newRow("existing file keeps its mode") << 0604 << FileAccess::Default << 0604;
    // OwnerOnly wins over the old 0644.
    QTest::newRow("existing file, owner only") << 0644 << FileAccess::OwnerOnly << 0600;
}

void TestLogBook::writeFileAtomically()
{
    QFETCH(int, existingMode);
    QFETCH(FileAccess, access);
    QFETCH(int, mode);

    const QString path = m_dir->filePath("IP.txt");
    if (existingMode >= 0) {
        // Longer than "neu", so leftover old bytes past the new end would show.
        writeBytes(path, "alter, längerer Inhalt");
        // chmod sets the mode exactly, without the umask.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)), 0);
    }
    // The umask is process-wide, so it is set just around the call and restored at once.
    const mode_t oldMask = ::umask(027);
    int err = 0;
    // The global function, not a member of the test class.
    const bool written = ::writeFileAtomically(path, "neu", access, err);
    ::umask(oldMask);
    QVERIFY(written);

    QCOMPARE(readBytes(path), QByteArray("neu"));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // 07777 keeps the permission and special bits and drops the file type.
    QCOMPARE(int(info.st_mode & 07777), mode);
    // No temporary file from the atomic write is left.
    QCOMPARE(snapshot(m_dir->path()).keys(), QStringList{"IP.txt"});
}

void TestLogBook::decode_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Not UTF-8: the Windows original's text, read as Windows-1252 so that nothing is lost.
    QTest::newRow("UTF-8, invalid byte") << QByteArray("UTF-8")
                                         << QByteArray("a\xFF"
                                                       "b")
                                         << u"a\u00FFb"_qs;
    // Both bytes are defined in CP1252.
    QTest::newRow("CP1252") << QByteArray("CP1252") << QByteArray("\x80 \xFC") << u"€ ü"_qs;
    // An undefined CP1252 byte becomes U+FFFD.
    QTest::newRow("CP1252, undefined byte") << QByteArray("CP1252")
                                            << QByteArray("a\x81"
                                                          "b")
                                            << u"a\uFFFDb"_qs;
    // Each of the 100 undefined bytes gives one U+FFFD, and the valid bytes after them still
    // decode.
    QTest::newRow("CP1252, many undefined bytes")
        << QByteArray("CP1252") << QByteArray(100, '\x81') + "\x80\xFC"
        << QString(100, QChar::ReplacementCharacter) + u"€ü"_qs;
    // The complete two-byte pair becomes the shown character; the lone lead byte left at the end
    // becomes one U+FFFD.
    QTest::newRow("EUC-JP, cut off")
        << QByteArray("EUC-JP") << QByteArray("\xA4\xA2\xA4") << u"あ\uFFFD"_qs;
}

void TestLogBook::decode()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(AnsiCodec(charset).decode(bytes), text);
}

void TestLogBook::encode_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // A character missing from the target charset becomes '?'.
    QTest::newRow("no ü in the code page")
        << QByteArray("ISO-8859-7") << u"Startausführung"_qs << QByteArray("Startausf?hrung");
    // The CJK character has no CP1252 byte and becomes '?'.
    QTest::newRow("CP1252") << QByteArray("CP1252") << u"€中ä"_qs << QByteArray("\x80?\xE4");
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80");
    // A surrogate pair gives a single '?', not two.
    QTest::newRow("outside the BMP")
        << QByteArray("ISO-8859-1") << u"a"_qs + astral + u"b"_qs << QByteArray("a?b");
    // 100 missing characters give 100 '?', the mapped ones still get their bytes, and the final
    // surrogate pair gives one '?'.
    QTest::newRow("many characters missing")
        << QByteArray("ISO-8859-7") << QString(100, u'ü') + u"a€Ω"_qs + astral
        << QByteArray(100, '?') + "a\xA4\xD9?";
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << u"ü"_qs << QByteArray("\xC3\xBC");
}

void TestLogBook::encode()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(AnsiCodec(charset).encode(text), bytes);
}

void TestLogBook::cLocaleCountsAsUtf8()
{
    // Copied, because the string setlocale returns may be overwritten by the next call.
    const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    // Read while LC_CTYPE is "C".
    const QByteArray charset = AnsiCodec::systemCharset();
    // Restored before any check, so a failing QCOMPARE, which returns at once, cannot leave the
    // process in the C locale.
    std::setlocale(LC_CTYPE, saved.constData());
    QCOMPARE(charset, QByteArray("UTF-8"));
    QVERIFY(AnsiCodec(charset).isUtf8());
}

// A main without a GUI that runs every slot of TestLogBook.
QTEST_GUILESS_MAIN(TestLogBook)
#include "tst_logbook.moc"
