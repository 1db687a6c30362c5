#include "core/ansicodec.h"
#include "log/history.h"
#include "log/historyreader.h"
#include "log/logbook.h"
#include "log/logfile.h"
#include "notify/notificationchannel.h"
#include "notify/webcallhold.h"
#include "support/testfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>
#include <cstdio>
#include <sys/stat.h>

namespace {

using SlashOrder = LogStampReader::SlashOrder;
// The UTC day that every short "HH:mm:ss" line is placed on; timeText leaves the date out for it,
// so expected strings carry a date only when a stamp lands on another day.
const QDate day(2013, 8, 13);

// Reader seconds for a UTC time, so expected range bounds can be given as times on day.
qint64 secondsAt(QDate date, QTime time)
{
    return LogStampReader::fromDateTime(QDateTime(date, time, QTimeZone::utc()));
}

// "10:00:00 text" stands for a German stamp on the test's day; other lines are taken as written.
QString expand(const QString &line)
{
    // A digit at index 0 and a colon at index 2 mark the short form: "10:00:00 x" becomes
    // "13.08.2013 10:00:00 x". Full stamps such as "08/14/13 ..." or "14.08.2013 ..." have '/' or
    // '.' at index 2 and pass unchanged, as do empty lines.
    if (line.size() > 2 && line.at(0).isDigit() && line.at(2) == u':')
        return day.toString(u"dd.MM.yyyy ") + line;
    return line;
}

QString logText(const QStringList &lines)
{
    QString text;
    // Each line gets a bare LF; encoded later turns every LF into CR LF.
    for (const QString &line : lines)
        text += expand(line) + u'\n';
    return text;
}

ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    // Zero when stat fails, for example on a missing file; the value is only compared for equality
    // in cacheRebuiltAfterRewrite.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QString timeText(qint64 seconds)
{
    const QDateTime at = LogStampReader::toDateTime(seconds);
    // Example: 00:03:00 on 14 August gives "14.08.2013 00:03:00", while 10:03:00 on day gives
    // "10:03:00".
    return at.date() == day ? at.toString(u"HH:mm:ss") : at.toString(u"dd.MM.yyyy HH:mm:ss");
}

// The timeline in a form a table can hold.
QStringList describe(const History &history)
{
    QStringList out;
    for (const AddressPeriod &p : history.periods)
        out << QString("%1 %2 %3-%4")
                   .arg(p.lane == HistoryLane::IPv4 ? "IP" : "IPv6", p.address, timeText(p.from),
                        timeText(p.to));
    for (const HistoryGap &g : history.gaps)
        out << QString("%1 %2-%3")
                   .arg(g.kind == GapKind::NoAddress ? "ohne" : "aus", timeText(g.from),
                        timeText(g.to));
    for (const HistoryMark &m : history.marks)
        out << QString("%1 %2").arg(m.failed ? "fehlgeschlagen" : "erledigt", timeText(m.at));
    // Left out when zero, so most expected lists have no "übersprungen" entry.
    if (history.skippedLines)
        out << QString("übersprungen %1").arg(history.skippedLines);
    return out;
}

History build(const QStringList &lines)
{
    // MonthFirst, so "08/14/13" reads as 14 August; the whole text goes in through one addText
    // call.
    HistoryBuilder builder(LogStampReader(SlashOrder::MonthFirst));
    builder.addText(logText(lines));
    return builder.history();
}

QByteArray encoded(const QString &text, LogEncoding encoding)
{
    // CR LF breaks, as a Windows log has them; a lone CR already in the text stays as it is.
    const QString crLf = QString(text).replace(u'\n', QLatin1String("\r\n"));
    switch (encoding) {
    case LogEncoding::Utf8:
        // UTF-8 with its leading mark, the case the row "UTF-8 mark" covers.
        return "\xEF\xBB\xBF" + crLf.toUtf8();
    case LogEncoding::Utf16LE:
    case LogEncoding::Utf16BE: {
        const bool big = encoding == LogEncoding::Utf16BE;
        QByteArray bytes = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (QChar c : crLf) {
            // Each UTF-16 code unit is split into its high and low byte, written high first for BE
            // and low first for LE; for example 'Ü' (0x00DC) gives DC 00 in LE.
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            bytes.append(big ? hi : lo).append(big ? lo : hi);
        }
        return bytes;
    }
    default:
        // Every other encoding, in practice Ansi, is written as code page 1252.
        return AnsiCodec("WINDOWS-1252").encode(crLf);
    }
}

} // namespace

// Needed so that LogEncoding and SlashOrder can be table columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(LogEncoding)
Q_DECLARE_METATYPE(SlashOrder)

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void stamps_data();
    void stamps();
    void ownStampsReadBack();
    void timeline_data();
    void timeline();
    void deliveredLinesAreDoneMarks();
    void summary();
    void csvCells_data();
    void csvCells();
    void encodings_data();
    void encodings();
    void cacheReadsOnlyAppendedLines();
    void cacheRebuiltAfterRewrite_data();
    void cacheRebuiltAfterRewrite();
    void damagedCacheIsRebuilt_data();
    void damagedCacheIsRebuilt();
    void cancelKeepsWhatWasRead();
    void tornLastLineReadWholeLater();
    void readsOnlyAsFarAsAsked();
    void missingFileIsEmpty();

private:
    // Lives as long as the test object, which runs every slot, so the log and cache paths are
    // shared between tests; tests that need a clean start remove the cache first.
    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath("QuilmIP.txt"); }
    QString cachePath() const { return m_dir.filePath("history.cache"); }
    QString longLog(int checks) const;
};

void TestHistory::stamps_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<SlashOrder>("order");
    QTest::addColumn<QDateTime>("expected"); // invalid: not a stamp
    QTest::addColumn<int>("textStart");

    // Builds expected times in UTC, the same zone secondsAt uses.
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
    };
    const auto mdy = SlashOrder::MonthFirst, dmy = SlashOrder::DayFirst;
    // textStart is the index just past the stamp, at the space before the text: 19 after
    // "13.08.2013 14:05:09", and 10 when only the date is there.
    QTest::newRow("German") << "13.08.2013 14:05:09 Programmstart" << mdy
                            << at(2013, 8, 13, 14, 5, 9) << 19;
    QTest::newRow("German, midnight: date alone")
        << "13.08.2013 IP: 1.2.3.4" << mdy << at(2013, 8, 13) << 10;
    QTest::newRow("German, one-digit hour")
        << "3.8.2013 4:05:09 x" << mdy << at(2013, 8, 3, 4, 5, 9) << 16;
    QTest::newRow("C locale") << "08/13/13 14:05:09 Programmstart" << mdy
                              << at(2013, 8, 13, 14, 5, 9) << 17;
    // PM adds 12 hours, and 12 AM is hour 0, as the next row shows; " PM" belongs to the stamp, so
    // the text starts at 22.
    QTest::newRow("US English, PM")
        << "08/13/2013 02:05:09 PM Programmstart" << mdy << at(2013, 8, 13, 14, 5, 9) << 22;
    QTest::newRow("US English, 12 AM")
        << "08/13/2013 12:05:09 AM x" << mdy << at(2013, 8, 13, 0, 5, 9) << 22;
    QTest::newRow("British, day first")
        << "13/08/2013 14:05:09 x" << dmy << at(2013, 8, 13, 14, 5, 9) << 19;
    QTest::newRow("Finnish, dots in the time")
        << "13.8.2013 14.05.09 x" << mdy << at(2013, 8, 13, 14, 5, 9) << 18;
    QTest::newRow("ISO") << "2013-08-13 14:05:09 x" << mdy << at(2013, 8, 13, 14, 5, 9) << 19;
    QTest::newRow("leap day") << "29.02.2016 Programmstart" << mdy << at(2016, 2, 29) << 10;
    QTest::newRow("line with the stamp alone")
        << "13.08.2013 14:05:09" << mdy << at(2013, 8, 13, 14, 5, 9) << 19;

    // The rows from here must give no stamp; stamps() returns before textStart is looked at.
    const QDateTime none;
    QTest::newRow("no leap day") << "29.02.2013 x" << mdy << none << 0;
    QTest::newRow("month 13") << "01.13.2013 x" << mdy << none << 0;
    // A date that is valid month-first (August 13) fails day-first, because 13 is no month.
    QTest::newRow("month first read day first") << "08/13/2013 x" << dmy << none << 0;
    QTest::newRow("hour 25") << "13.08.2013 25:00:00 x" << mdy << none << 0;
    // Together with the stamp-alone row: a stamp may end the line, but it may not run straight
    // into text.
    QTest::newRow("text glued to the date") << "13.08.2013x" << mdy << none << 0;
    QTest::newRow("typed by the user") << "Router getauscht" << mdy << none << 0;
    QTest::newRow("a version number") << "5.00 neu" << mdy << none << 0;
}

void TestHistory::stamps()
{
    QFETCH(QString, line);
    QFETCH(SlashOrder, order);
    QFETCH(QDateTime, expected);
    QFETCH(int, textStart);

    const auto stamp = LogStampReader(order).read(line);
    // has_value must match the validity of expected, so a line read when it should be rejected
    // fails here, and a wrong time shows up in the next compare.
    QCOMPARE(stamp.has_value(), expected.isValid());
    if (!stamp)
        return;
    QCOMPARE(LogStampReader::toDateTime(stamp->seconds), expected);
    QCOMPARE(stamp->textStart, textStart);
}

// What the log book writes under the locale the tests run with comes back as written.
void TestHistory::ownStampsReadBack()
{
    // Uses whatever format LogBook::timeStamp writes under the locale the tests run with.
    const LogStampReader reader = LogStampReader::forRunningLocale();
    for (const QDateTime &at : {QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9)),
                                QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0, 500)),
                                QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59))}) {
        const QString line = LogBook::timeStamp(at) + " IP: 1.2.3.4";
        const auto stamp = reader.read(line);
        QVERIFY2(stamp, qPrintable(line));
        // The compare is at whole seconds, so the 500 ms in the second time is not checked; the
        // leading space stays with the text.
        QCOMPARE(LogStampReader::toDateTime(stamp->seconds).toString(u"yyyy-MM-dd HH:mm:ss"),
                 at.toString(u"yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(line.sliced(stamp->textStart), QString(" IP: 1.2.3.4"));
    }
}

void TestHistory::timeline_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // Repeated checks of the same address stretch one period to the last check; the Programmstart
    // line opens no period.
    QTest::newRow("one address, checks confirm it")
        << QStringList{"10:00:00 Programmstart", "10:00:01 IP: 1.2.3.4", "10:03:00 IP: 1.2.3.4",
                       "10:06:00 IP: 1.2.3.4"}
        << QStringList{"IP 1.2.3.4 10:00:01-10:06:00"};
    QTest::newRow("a change ends the period where the new one begins")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:03:00 IP: 5.6.7.8", "10:06:00 IP: 5.6.7.8"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:03:00", "IP 5.6.7.8 10:03:00-10:06:00"};
    // After a gap, the same address opens a new period instead of continuing the old one, and the
    // gap runs from the first failed check to the next address.
    QTest::newRow("no connection, then the same address again")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:03:00 keine Internetverbindung gefunden",
                       "10:06:00 keine Internetverbindung gefunden", "10:09:00 IP: 1.2.3.4"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:03:00", "IP 1.2.3.4 10:09:00-10:09:00",
                       "ohne 10:03:00-10:09:00"};
    // An empty address after "IP: " counts as no address, the same as a lost connection.
    QTest::newRow("empty address from a failed lookup")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:03:00 IP: ", "10:06:00 IP: 1.2.3.4"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:03:00", "IP 1.2.3.4 10:06:00-10:06:00",
                       "ohne 10:03:00-10:06:00"};
    // The trailing stamped line ends the gap at 10:06 even though it is no check.
    QTest::newRow("the log book ends without address")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:03:00 IP: ", "10:06:00 Startausführung"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:03:00", "ohne 10:03:00-10:06:00"};
    // A program end closes the period at its stamp; the time until the next start is an "aus" gap,
    // not an "ohne" gap.
    QTest::newRow("program end and start")
        << QStringList{"10:00:00 Programmstart", "10:00:01 IP: 1.2.3.4",
                       "10:05:00 Programm wurde beendet", "12:00:00 Programmstart",
                       "12:00:01 IP: 1.2.3.4"}
        << QStringList{"IP 1.2.3.4 10:00:01-10:05:00", "IP 1.2.3.4 12:00:01-12:00:01",
                       "aus 10:05:00-12:00:00"};
    // With no end line, the period stops at its last check, and the "aus" gap starts there.
    QTest::newRow("a run that ended without its closing line")
        << QStringList{"10:00:00 Programmstart", "10:00:01 IP: 1.2.3.4", "10:03:01 IP: 1.2.3.4",
                       "12:00:00 Programmstart"}
        << QStringList{"IP 1.2.3.4 10:00:01-10:03:01", "aus 10:03:01-12:00:00"};
    QTest::newRow("without address at the program's end")
        << QStringList{"10:00:00 keine Internetverbindung gefunden",
                       "10:05:00 Programm wurde beendet"}
        << QStringList{"ohne 10:00:00-10:05:00"};
    QTest::newRow("notifications done and failed")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:00:01 FTP-Upload ok", "10:00:02 Email gesendet",
                       "10:00:03 Web-Aufruf ok",
                       "10:03:00 Benachrichtigung fehlgeschlagen: 550 Zugriff verweigert"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:03:00", "erledigt 10:00:01", "erledigt 10:00:02",
                       "erledigt 10:00:03", "fehlgeschlagen 10:03:00"};
    // IPv6 lines form periods of their own; the empty IPv6 address ends its period without adding
    // any gap entry.
    QTest::newRow("IPv6 in a lane of its own")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:00:00 IPv6: 2001:db8::1",
                       "10:03:00 IP: 1.2.3.4", "10:03:00 IPv6: ",
                       "10:06:00 IP: 1.2.3.4", "10:06:00 IPv6: 2001:db8::2"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:06:00", "IPv6 2001:db8::1 10:00:00-10:03:00",
                       "IPv6 2001:db8::2 10:06:00-10:06:00"};
    QTest::newRow("IPv6 watch switched off: its period ends with its last line")
        << QStringList{"10:00:00 IP: 1.2.3.4", "10:00:00 IPv6: 2001:db8::1",
                       "10:03:00 IP: 1.2.3.4", "10:03:00 IPv6: 2001:db8::1",
                       "10:06:00 IP: 1.2.3.4", "10:09:00 IP: 1.2.3.4"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:09:00", "IPv6 2001:db8::1 10:00:00-10:03:00"};
    // Of the three unstamped lines, only two are counted, because the empty line is not. The
    // skipped lines do not cut the period, which runs on to the next check.
    QTest::newRow("garbage lines are skipped and counted")
        << QStringList{"10:00:00 IP: 1.2.3.4", "Router getauscht, bitte prüfen", "",
                       "\xef\xbf\xbd\xef\xbf\xbd 12 Zeichen", "10:06:00 IP: 5.6.7.8"}
        << QStringList{"IP 1.2.3.4 10:00:00-10:06:00", "IP 5.6.7.8 10:06:00-10:06:00",
                       "übersprungen 2"};
    // The date-only US stamp reads as midnight on 14 August, which falls inside the period.
    QTest::newRow("both stamp formats, across midnight")
        << QStringList{"23:57:00 IP: 1.2.3.4", "08/14/13 IP: 1.2.3.4",
                       "08/14/13 00:03:00 IP: 5.6.7.8"}
        << QStringList{"IP 1.2.3.4 23:57:00-14.08.2013 00:03:00",
                       "IP 5.6.7.8 14.08.2013 00:03:00-14.08.2013 00:03:00"};
    QTest::newRow("a clock set back does not run backwards")
        << QStringList{"10:00:00 IP: 1.2.3.4", "09:00:00 IP: 5.6.7.8", "09:03:00 IP: 5.6.7.8"}
        << QStringList{"IP 5.6.7.8 09:00:00-09:03:00", "IP 1.2.3.4 10:00:00-10:00:00"};
    // The stray next-day stamp ends the first period there, yet the lines back on 13 August still
    // form periods of their own instead of being swallowed.
    QTest::newRow("one stamp ahead does not hold the lines after it")
        << QStringList{"10:00:00 IP: 1.2.3.4", "14.08.2013 10:00:00 IP: 1.2.3.4",
                       "10:03:00 IP: 1.2.3.4", "10:06:00 IP: 5.6.7.8", "10:09:00 IP: 5.6.7.8"}
        << QStringList{"IP 1.2.3.4 10:00:00-14.08.2013 10:00:00", "IP 1.2.3.4 10:03:00-10:06:00",
                       "IP 5.6.7.8 10:06:00-10:09:00"};
    // The expected periods are listed by start (09:00:01, 09:06:00, 10:00:01) although the earlier
    // run comes first in the file, and no "aus" gap joins 10:05 to 09:00.
    QTest::newRow("a clock set back while the program was not running")
        << QStringList{"10:00:00 Programmstart",
                       "10:00:01 IP: 1.2.3.4",
                       "10:05:00 Programm wurde beendet",
                       "09:00:00 Programmstart",
                       "09:00:01 IP: 1.2.3.4",
                       "09:03:00 keine Internetverbindung gefunden",
                       "09:06:00 IP: 1.2.3.4"}
        << QStringList{"IP 1.2.3.4 09:00:01-09:03:00", "IP 1.2.3.4 09:06:00-09:06:00",
                       "IP 1.2.3.4 10:00:01-10:05:00", "ohne 09:03:00-09:06:00"};
}

void TestHistory::timeline()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    const History history = build(lines);
    QCOMPARE(describe(history), expected);
    // Whatever the stamps, nothing runs backwards or lies before the first stamp.
    for (const AddressPeriod &p : history.periods)
        QVERIFY(history.first <= p.from && p.from <= p.to);
    for (const HistoryGap &g : history.gaps)
        QVERIFY(history.first <= g.from && g.from <= g.to);
}

// Whatever channel a run has, its line shows as a notification done.
void TestHistory::deliveredLinesAreDoneMarks()
{
    WebCallHold hold;
    // Channels come from default Settings; each channel gets its own fresh two-line history.
    for (const std::unique_ptr<NotificationChannel> &channel : standardChannels(Settings(), hold)) {
        const QString line = expand("10:00:01") + channel->deliveredLine();
        const History history = build({"10:00:00 IP: 1.2.3.4", line});
        // Exactly one mark is expected: at the delivered line's stamp (history.last, 10:00:01),
        // not failed, and holding the full stamped line.
        QCOMPARE(history.marks, (QList<HistoryMark>{{history.last, false, line}}));
    }
}

void TestHistory::summary()
{
    const History history =
        build({"10:00:00 IP: 1.1.1.1", "10:10:00 IP: 2.2.2.2", "10:11:00 FTP-Upload ok",
               "10:20:00 keine Internetverbindung gefunden", "10:25:00 IP: 2.2.2.2",
               "10:26:00 Benachrichtigung fehlgeschlagen: x", "11:00:00 IP: 3.3.3.3",
               "13:00:00 IP: 3.3.3.3"});
    // The whole day: 1.1.1.1 -> 2.2.2.2, (gap), 2.2.2.2 again is no change, -> 3.3.3.3.
    const qint64 from = secondsAt(day, QTime(0, 0)), to = secondsAt(day.addDays(1), QTime(0, 0));
    HistorySummary s = summarize(history, from, to);
    QCOMPARE(s.changes, 2);
    QCOMPARE(s.longest.address, QString("3.3.3.3"));
    QCOMPARE(s.longest.seconds(), 2 * 3600);
    QCOMPARE(s.shortest.address, QString("1.1.1.1"));
    QCOMPARE(s.shortest.seconds(), 600);
    QCOMPARE(s.secondsWithoutAddress, 300);
    QCOMPARE(s.notificationsDone, 1);
    QCOMPARE(s.notificationsFailed, 1);

    // From 10:22: the change at 11:00 only; half the gap; the period that began before counts.
    s = summarize(history, secondsAt(day, QTime(10, 22)), to);
    QCOMPARE(s.changes, 1);
    QCOMPARE(s.secondsWithoutAddress, 180);
    QCOMPARE(s.shortest.address, QString("2.2.2.2"));
    QCOMPARE(s.notificationsDone, 0);
    QCOMPARE(s.notificationsFailed, 1);
}

void TestHistory::csvCells_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("an address") << "203.0.113.7" << QByteArray("203.0.113.7");
    // A leading =, +, - or @ gets an apostrophe, so a spreadsheet keeps the cell as text.
    QTest::newRow("a formula") << "=HYPERLINK(A1)" << QByteArray("'=HYPERLINK(A1)");
    QTest::newRow("a plus") << "+1+1" << QByteArray("'+1+1");
    QTest::newRow("a minus") << "-1+1" << QByteArray("'-1+1");
    QTest::newRow("an at sign") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
    // A cell holding the separator ';' is put in quotes after the apostrophe is added.
    QTest::newRow("a formula with the separator") << "=1;2" << QByteArray("\"'=1;2\"");
    // A quote inside the cell is doubled and the cell is quoted.
    QTest::newRow("a quote") << "a\"b" << QByteArray("\"a\"\"b\"");
    const QString nul(1, QChar(u'\0'));
    // NUL characters are dropped, and this happens before the formula check, as the next row
    // shows.
    QTest::newRow("NUL characters") << "1.2" + nul + "3.4" + nul << QByteArray("1.23.4");
    QTest::newRow("a formula behind a NUL") << nul + "=1+1" << QByteArray("'=1+1");
}

// An address from a web page goes into a spreadsheet as the text it is.
void TestHistory::csvCells()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, cell);
    const History history = build({"10:00:00 IP: 1.1.1.1", "10:03:00 IP: " + address});
    // Cells are separated by ';' and rows end in CR LF, so splitting on LF leaves the CR. The
    // third row is expected to be the new address's period, from 10:03 to 10:03 with 0 seconds.
    QCOMPARE(historyCsv(history, history.first, history.last + 1).split('\n').value(2),
             cell + ";2013-08-13 10:03:00;2013-08-13 10:03:00;0\r");
}

void TestHistory::encodings_data()
{
    QTest::addColumn<LogEncoding>("encoding");
    QTest::addColumn<QByteArray>("charset");
    // charset builds the reader's AnsiCodec; chunkBytes sets how many bytes are read at a time.
    QTest::addColumn<int>("chunkBytes");
    QTest::newRow("ANSI, code page 1252") << LogEncoding::Ansi << QByteArray("WINDOWS-1252") << 64;
    // Bytes in code page 1252 read with a UTF-8 codec must still give the same timeline.
    QTest::newRow("ANSI under UTF-8: old 1252 lines")
        << LogEncoding::Ansi << QByteArray("UTF-8") << 64;
    QTest::newRow("UTF-8 mark") << LogEncoding::Utf8 << QByteArray("WINDOWS-1252") << 64;
    QTest::newRow("UTF-16 LE") << LogEncoding::Utf16LE << QByteArray("WINDOWS-1252") << 64;
    QTest::newRow("UTF-16 BE") << LogEncoding::Utf16BE << QByteArray("WINDOWS-1252") << 64;
    // 33 is odd, so UTF-16 code units fall across chunk edges.
    QTest::newRow("UTF-16 LE, odd chunk") << LogEncoding::Utf16LE << QByteArray("UTF-8") << 33;
    // 1 MiB holds the whole file in one chunk.
    QTest::newRow("one big chunk") << LogEncoding::Utf8 << QByteArray("UTF-8") << (1 << 20);
}

void TestHistory::encodings()
{
    QFETCH(LogEncoding, encoding);
    QFETCH(QByteArray, charset);
    QFETCH(int, chunkBytes);

    // Lone CR and LF breaks too, and a last line without one.
    const QString text = expand("10:00:00 Programmstart\n") + expand("10:00:01 IP: 1.2.3.4\r") +
                         expand("10:00:02 Startausführung\n") + "Notiz: Übergabe\n" +
                         "08/13/13 10:03:00 IP: 5.6.7.8\n" + expand("10:04:00 Email gesendet");
    writeBytes(logPath(), encoded(text, encoding));
    // With no cache, the reader starts from byte zero.
    QFile::remove(cachePath());

    HistoryReader reader(logPath(), cachePath(), AnsiCodec(charset),
                         LogStampReader(SlashOrder::MonthFirst));
    reader.setChunkBytes(chunkBytes);
    // Never set, so the read runs to the end and returns a History.
    const std::atomic_bool cancel = false;
    const std::optional<History> history = reader.read(cancel);
    QVERIFY(history);
    QCOMPARE(describe(*history),
             (QStringList{"IP 1.2.3.4 10:00:01-10:03:00", "IP 5.6.7.8 10:03:00-10:04:00",
                          "erledigt 10:04:00", "übersprungen 1"}));
}

QString TestHistory::longLog(int checks) const
{
    QStringList lines{"10:00:00 Programmstart"};
    QDateTime at(day, QTime(10, 0));
    for (int i = 0; i < checks; ++i) {
        at = at.addSecs(180);
        lines << at.toString(u"dd.MM.yyyy HH:mm:ss") + QString(" IP: 10.0.%1.1").arg(i / 50);
    }
    return logText(lines);
}

void TestHistory::cacheReadsOnlyAppendedLines()
{
    QFile::remove(cachePath());
    const QString first = longLog(1000);
    writeBytes(logPath(), encoded(first, LogEncoding::Ansi));
    HistoryReader reader(logPath(), cachePath());
    const std::atomic_bool cancel = false;
    QVERIFY(reader.read(cancel));
    // The first read covers the whole file, since Ansi has no leading mark.
    QCOMPARE(reader.bytesRead(), QFileInfo(logPath()).size());

    // Appended as the log book's save does it.
    QString added;
    for (int i = 0; i < 100; ++i)
        added += QString("14.08.2013 10:%1:00 IP: 9.9.9.9\n").arg(i % 60, 2, 10, QChar('0'));
    QFile file(logPath());
    QVERIFY(file.open(QIODevice::Append));
    file.write(encoded(added, LogEncoding::Ansi));
    file.close();
    const std::optional<History> again = reader.read(cancel);
    QVERIFY(again);
    // Only the appended bytes are read the second time; the earlier lines come from the cache.
    QCOMPARE(reader.bytesRead(), encoded(added, LogEncoding::Ansi).size());

    HistoryReader fresh(logPath(), m_dir.filePath("other.cache"));
    // A reader with its own cache file reads everything, so equal output shows that the
    // cached-plus-appended read gives the same History.
    QCOMPARE(describe(*again), describe(*fresh.read(cancel)));
}

void TestHistory::cacheRebuiltAfterRewrite_data()
{
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<bool>("inPlace");
    const QString log = longLog(1000);
    // The same length, other lines.
    QTest::newRow("every line") << QString(log).replace("IP: 10.0.", "IP: 10.9.") << false;
    // Only in the middle, as after an edit in the memo: start and end as before.
    const qsizetype middle = log.indexOf("IP: 10.0.10.1");
    QTest::newRow("one line in the middle")
        << QString(log).replace(middle, 13, QStringLiteral("IP: 10.9.10.1")) << false;
    // Cleared and begun anew: shorter than what was read.
    QTest::newRow("cleared") << logText({"10:00:00 IP: 10.9.0.1"}) << false;
    // The same file and length, the same start: only the bytes before the end read tell.
    const qsizetype last = log.lastIndexOf("IP: 10.0.19.1");
    // In place means the same inode, the same size and the same start, so the reader has to notice
    // the change within bytes it has already read.
    QTest::newRow("the last line, in place")
        << QString(log).replace(last, 13, QStringLiteral("IP: 10.9.19.1")) << true;
}

void TestHistory::cacheRebuiltAfterRewrite()
{
    QFETCH(QString, rewritten);
    QFETCH(bool, inPlace);
    QFile::remove(cachePath());
    writeBytes(logPath(), encoded(longLog(1000), LogEncoding::Ansi));
    HistoryReader reader(logPath(), cachePath());
    const std::atomic_bool cancel = false;
    QVERIFY(reader.read(cancel));

    const ino_t inode = inodeOf(logPath());
    // The inode tells the two ways of writing apart: a rename gives the path another inode, while
    // writing in place keeps it. The compare below checks that each row was set up as meant.
    if (inPlace) {
        writeBytes(logPath(), encoded(rewritten, LogEncoding::Ansi));
    } else {
        // Written anew beside it and renamed over it, as the log book does.
        const QString newFile = logPath() + ".new";
        writeBytes(newFile, encoded(rewritten, LogEncoding::Ansi));
        QVERIFY(::rename(QFile::encodeName(newFile).constData(),
                         QFile::encodeName(logPath()).constData()) == 0);
    }
    QCOMPARE(inodeOf(logPath()) == inode, inPlace);
    const std::optional<History> again = reader.read(cancel);
    QVERIFY(again);
    // bytesRead equal to the whole size shows the cache was dropped and the file was read from the
    // start.
    QCOMPARE(reader.bytesRead(), QFileInfo(logPath()).size());
    HistoryReader fresh(logPath(), m_dir.filePath("other.cache"));
    QCOMPARE(describe(*again), describe(*fresh.read(cancel)));
    // The rewritten addresses must appear in the result, not the cached ones.
    QVERIFY(describe(*again).join(' ').contains("10.9."));
}

void TestHistory::damagedCacheIsRebuilt_data()
{
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QByteArray>("replace");
    QTest::addColumn<qint64>("size"); // the cache's length afterwards; 0: as it was

    // As the cache holds them: big-endian, UTF-16 text.
    const auto utf16 = [](const QString &text) {
        // Big-endian UTF-16 bytes, high byte first, used to find text inside the cache.
        QByteArray bytes;
        for (QChar c : text)
            bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return bytes;
    };
    const auto int64 = [](qint64 value) {
        // Eight big-endian bytes, used to find a stored stamp.
        QByteArray bytes(8, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    QTest::newRow("an address changed") << utf16("10.0.19.1") << utf16("10.0.91.1") << qint64(0);
    // 10:03 is the stamp of the first check in longLog, so its bytes are in the cache.
    const qint64 firstCheck = secondsAt(day, QTime(10, 3));
    QTest::newRow("a stamp changed")
        << int64(firstCheck) << int64(firstCheck + 415364655495) << qint64(0);
    // 2 << 20 is 2 MiB: the cache grows past its content with zero bytes.
    QTest::newRow("bytes after it") << QByteArray() << QByteArray() << qint64(2 << 20);
    // 100 << 30 bytes; resize grows the file without writing those bytes.
    QTest::newRow("100 GiB, sparse") << QByteArray() << QByteArray() << (qint64(100) << 30);
}

// A cache is only a cache: one that does not hold what was written is read anew, and so is
// one too long to be what the log book gives, without reading it.
void TestHistory::damagedCacheIsRebuilt()
{
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replace);
    QFETCH(qint64, size);
    QFile::remove(cachePath());
    writeBytes(logPath(), encoded(longLog(1000), LogEncoding::Ansi));
    HistoryReader reader(logPath(), cachePath());
    const std::atomic_bool cancel = false;
    const std::optional<History> first = reader.read(cancel);
    QVERIFY(first);

    // Never opened: QFile::resize on a closed file works on the path.
    QFile cache(cachePath());
    if (!find.isEmpty()) {
        QByteArray bytes = readBytes(cachePath());
        const qsizetype at = bytes.indexOf(find);
        QVERIFY(at >= 0);
        writeBytes(cachePath(), bytes.replace(at, find.size(), replace));
    }
    if (size > 0)
        QVERIFY(cache.resize(size));
    const std::optional<History> again = reader.read(cancel);
    QVERIFY(again);
    // The whole log was read again, so the changed cache did not feed the result.
    QCOMPARE(reader.bytesRead(), QFileInfo(logPath()).size());
    QCOMPARE(describe(*again), describe(*first));
    // The rebuilt cache has replaced the changed one, and is smaller than the log, which the grown
    // caches were not.
    QVERIFY(QFileInfo(cachePath()).size() < readBytes(logPath()).size());
}

void TestHistory::cancelKeepsWhatWasRead()
{
    QFile::remove(cachePath());
    // UTF-16 doubles the bytes, so 3000 checks read in 4096-byte chunks give many progress calls
    // before the halfway point.
    writeBytes(logPath(), encoded(longLog(3000), LogEncoding::Utf16LE));
    const qint64 size = QFileInfo(logPath()).size();
    HistoryReader reader(logPath(), cachePath());
    reader.setChunkBytes(4096);
    std::atomic_bool cancel = false;
    qint64 reached = 0;
    // Progress callback: it records the bytes done and sets cancel once half the total is reached,
    // so reached ends as the last value reported.
    const auto stopHalfway = [&](qint64 done, qint64 total) {
        reached = done;
        if (done * 2 >= total)
            cancel = true;
    };
    // A cancelled read returns no History.
    QVERIFY(!reader.read(cancel, stopHalfway));
    QVERIFY(reached > 0 && reached < size);

    cancel = false;
    const std::optional<History> rest = reader.read(cancel);
    QVERIFY(rest);
    // The second read takes up exactly where the first one stopped, so what was read before the
    // cancel was kept.
    QCOMPARE(reader.bytesRead(), size - reached);
    HistoryReader fresh(logPath(), m_dir.filePath("other.cache"));
    QCOMPARE(describe(*rest), describe(*fresh.read(cancel)));
}

void TestHistory::tornLastLineReadWholeLater()
{
    QFile::remove(cachePath());
    const QString before = logText({"10:00:00 IP: 1.2.3.4", "10:03:00 IP: 1.2.3.4"});
    // Read while the next line was being appended.
    writeBytes(logPath(), encoded(before + expand("10:06:00 IP: 5.6"), LogEncoding::Utf8));
    HistoryReader reader(logPath(), cachePath());
    const std::atomic_bool cancel = false;
    QVERIFY(reader.read(cancel));

    writeBytes(logPath(),
               encoded(before + logText({"10:06:00 IP: 5.6.7.8", "10:09:00 IP: 5.6.7.8"}),
                       LogEncoding::Utf8));
    QCOMPARE(describe(*reader.read(cancel)),
             (QStringList{"IP 1.2.3.4 10:00:00-10:06:00", "IP 5.6.7.8 10:06:00-10:09:00"}));
}

void TestHistory::readsOnlyAsFarAsAsked()
{
    QFile::remove(cachePath());
    const QByteArray known = encoded(logText({"10:00:00 IP: 1.2.3.4"}), LogEncoding::Utf16LE);
    // Saved after the size was taken: these lines come from the memo.
    writeBytes(logPath(),
               known + encoded(logText({"10:03:00 IP: 5.6.7.8"}), LogEncoding::Utf16LE).mid(2));
    HistoryReader reader(logPath(), cachePath());
    reader.setSizeLimit(known.size());
    const std::atomic_bool cancel = false;
    QCOMPARE(describe(*reader.read(cancel)), QStringList{"IP 1.2.3.4 10:00:00-10:00:00"});
}

void TestHistory::missingFileIsEmpty()
{
    HistoryReader reader(m_dir.filePath("nothing.txt"), cachePath());
    const std::atomic_bool cancel = false;
    const std::optional<History> history = reader.read(cancel);
    // A missing log gives an empty History, not a failed read.
    QVERIFY(history && history->isEmpty());
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
