#pragma once

#include "log/logstamp.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <array>

// The log book seen as a timeline. Times are the stamps' wall-clock seconds (LogStampReader).
enum class HistoryLane
{
    IPv4,
    IPv6
};

struct AddressPeriod
{
    HistoryLane lane = HistoryLane::IPv4;
    QString address;
    qint64 from = 0;
    qint64 to = 0;

    qint64 seconds() const { return to - from; }
    friend bool operator==(const AddressPeriod &, const AddressPeriod &) = default;
};

enum class GapKind
{
    // Checks found no connection or no address.
    NoAddress,
    // Between the program's end and its next start.
    NotRunning
};

struct HistoryGap
{
    GapKind kind = GapKind::NoAddress;
    qint64 from = 0;
    qint64 to = 0;
    friend bool operator==(const HistoryGap &, const HistoryGap &) = default;
};

struct HistoryMark
{
    qint64 at = 0;
    bool failed = false;
    // The log book's line as written.
    QString line;
    friend bool operator==(const HistoryMark &, const HistoryMark &) = default;
};

struct History
{
    QList<AddressPeriod> periods; // IPv4 first, each lane in time order
    QList<HistoryGap> gaps;
    QList<HistoryMark> marks;
    qint64 first = 0; // the earliest and the latest readable stamp; both 0 without one
    qint64 last = 0;
    // Lines whose stamp could not be read.
    qint64 skippedLines = 0;

    bool isEmpty() const { return first == 0 && last == 0; }
};

// What the summary below the timeline says about a range.
struct HistorySummary
{
    int changes = 0;
    AddressPeriod longest;
    AddressPeriod shortest;
    qint64 secondsWithoutAddress = 0;
    int notificationsDone = 0;
    int notificationsFailed = 0;
};

// Counts what lies in [from, to) of the IPv4 lane: a change is a period that begins there with
// another address than the one before it; the longest and shortest are whole periods that
// overlap the range; time without address is that of the gaps where checks found none.
HistorySummary summarize(const History &history, qint64 from, qint64 to);

// The periods that overlap [from, to) as CSV, one line each: address, from, to, seconds; UTF-8
// with a header line, separated by semicolons as spreadsheets here expect. An address is a cell
// of text: without NUL characters, and with a leading quote where it would begin a formula.
QByteArray historyCsv(const History &history, qint64 from, qint64 to);

// Turns log book lines, oldest first, into a History. It can be fed more lines later, so that
// a log book read once only needs its new lines read.
class HistoryBuilder
{
public:
    explicit HistoryBuilder(LogStampReader reader = LogStampReader::forRunningLocale());

    // One line, without its line break.
    void addLine(QStringView line);
    // Lines separated by '\n'; a last line without one counts too.
    void addText(QStringView text);

    // The timeline so far; periods and gaps still open end at the last stamp.
    History history() const;

    // The state, for the cache of a log book read before.
    QByteArray save() const;
    bool restore(const QByteArray &state);

private:
    struct OpenPeriod
    {
        QString address;
        qint64 from = 0;
        bool open = false;
        qint64 lastSeen = 0;
    };

    LogStampReader m_reader;
    History m_closed;
    std::array<OpenPeriod, 2> m_periods;
    bool m_gapOpen = false;
    HistoryGap m_gap;
    bool m_seenStamp = false;
    qint64 m_lastStamp = 0; // the last line's, earlier than last after the clock was set back
    bool m_running = false;
    // An IPv6 line followed the last IPv4 check: the IPv6 watch is still on.
    bool m_ipv6SinceIPv4 = false;

    void endPeriod(HistoryLane lane, qint64 at);
    void addressSeen(HistoryLane lane, QStringView address, qint64 at);
    void openGap(GapKind kind, qint64 at);
    void closeGap(qint64 at);
    void programEnded(qint64 at);
    void clockSetBack();
};
