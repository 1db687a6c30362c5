#include "log/history.h"

#include "log/logphrases.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>

namespace {

int laneIndex(HistoryLane lane)
{
    return lane == HistoryLane::IPv4 ? 0 : 1;
}

// The seconds of [from, to) that gaps of a kind cover, each second once: after the clock was set
// back, gaps of the log book's later lines lie over earlier ones.
qint64 secondsCovered(const QList<HistoryGap> &gaps, GapKind kind, qint64 from, qint64 to)
{
    QList<std::pair<qint64, qint64>> spans;
    for (const HistoryGap &gap : gaps)
        if (gap.kind == kind && gap.to >= from && gap.from < to)
            spans.append({std::max(gap.from, from), std::min(gap.to, to)});
    std::sort(spans.begin(), spans.end());
    qint64 covered = 0;
    qint64 reached = from;
    for (const auto &[start, end] : spans) {
        const qint64 begin = std::max(start, reached);
        if (end > begin) {
            covered += end - begin;
            reached = end;
        }
    }
    return covered;
}

// Cache format; a new one makes old caches unreadable, and they are built again.
constexpr quint32 stateVersion = 3;

} // namespace

// Found by QList's streaming through the types' namespace.
static QDataStream &operator<<(QDataStream &out, const AddressPeriod &p)
{
    return out << quint8(p.lane) << p.address << p.from << p.to;
}
static QDataStream &operator>>(QDataStream &in, AddressPeriod &p)
{
    quint8 lane = 0;
    in >> lane >> p.address >> p.from >> p.to;
    p.lane = lane == 0 ? HistoryLane::IPv4 : HistoryLane::IPv6;
    return in;
}
static QDataStream &operator<<(QDataStream &out, const HistoryGap &g)
{
    return out << quint8(g.kind) << g.from << g.to;
}
static QDataStream &operator>>(QDataStream &in, HistoryGap &g)
{
    quint8 kind = 0;
    in >> kind >> g.from >> g.to;
    g.kind = kind == 0 ? GapKind::NoAddress : GapKind::NotRunning;
    return in;
}
static QDataStream &operator<<(QDataStream &out, const HistoryMark &m)
{
    return out << m.at << m.failed << m.line;
}
static QDataStream &operator>>(QDataStream &in, HistoryMark &m)
{
    return in >> m.at >> m.failed >> m.line;
}

HistorySummary summarize(const History &history, qint64 from, qint64 to)
{
    HistorySummary summary;
    const AddressPeriod *before = nullptr;
    bool any = false;
    for (const AddressPeriod &period : history.periods) {
        if (period.lane != HistoryLane::IPv4)
            continue;
        if (period.from >= from && period.from < to && before && before->address != period.address)
            ++summary.changes;
        before = &period;
        if (period.to < from || period.from >= to)
            continue;
        if (!any || period.seconds() > summary.longest.seconds())
            summary.longest = period;
        if (!any || period.seconds() < summary.shortest.seconds())
            summary.shortest = period;
        any = true;
    }
    summary.secondsWithoutAddress = secondsCovered(history.gaps, GapKind::NoAddress, from, to);
    for (const HistoryMark &mark : history.marks) {
        if (mark.at < from || mark.at >= to)
            continue;
        ++(mark.failed ? summary.notificationsFailed : summary.notificationsDone);
    }
    return summary;
}

QByteArray historyCsv(const History &history, qint64 from, qint64 to)
{
    const auto stamp = [](qint64 seconds) {
        return LogStampReader::toDateTime(seconds).toString(u"yyyy-MM-dd HH:mm:ss").toUtf8();
    };
    // The address comes from a web page: it could hold a NUL, the separator or a quote, or
    // begin like a formula, which a spreadsheet would run; a leading quote keeps it text.
    const auto field = [](const QString &text) {
        QByteArray bytes = QString(text).remove(QChar(u'\0')).toUtf8();
        if (!bytes.isEmpty() && QByteArrayView("=+-@").contains(bytes.front()))
            bytes.prepend('\'');
        if (bytes.contains(';') || bytes.contains('"'))
            bytes = '"' + bytes.replace('"', "\"\"") + '"';
        return bytes;
    };
    QByteArray csv = "Adresse;von;bis;Sekunden\r\n";
    for (const AddressPeriod &period : history.periods) {
        if (period.to < from || period.from >= to)
            continue;
        csv += field(period.address) + ';' + stamp(period.from) + ';' + stamp(period.to) + ';' +
               QByteArray::number(period.seconds()) + "\r\n";
    }
    return csv;
}

HistoryBuilder::HistoryBuilder(LogStampReader reader) : m_reader(reader)
{}

void HistoryBuilder::addText(QStringView text)
{
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        addLine(text.sliced(start, end - start));
        start = end + 1;
    }
}

void HistoryBuilder::addLine(QStringView line)
{
    if (line.trimmed().isEmpty())
        return;
    const std::optional<LogStampReader::Stamp> stamp = m_reader.read(line);
    if (!stamp) {
        ++m_closed.skippedLines;
        return;
    }
    if (m_seenStamp && stamp->seconds < m_lastStamp)
        clockSetBack();
    const qint64 at = stamp->seconds;
    const QStringView text = line.sliced(stamp->textStart);

    if (text == LogPhrase::programStart && m_running) {
        // The run before ended without its closing line: it ended with its last line.
        programEnded(m_lastStamp);
    }
    if (text == LogPhrase::programEnd) {
        programEnded(at);
    } else {
        if (!m_running && m_gapOpen)
            closeGap(at);
        m_running = true;
        if (text.startsWith(LogPhrase::ipv4Address)) {
            // A check without IPv6 line: the IPv6 watch was switched off after the last one.
            OpenPeriod &ipv6 = m_periods[laneIndex(HistoryLane::IPv6)];
            if (ipv6.open && !m_ipv6SinceIPv4)
                endPeriod(HistoryLane::IPv6, ipv6.lastSeen);
            m_ipv6SinceIPv4 = false;
            addressSeen(HistoryLane::IPv4, text.sliced(LogPhrase::ipv4Address.size()).trimmed(),
                        at);
        } else if (text.startsWith(LogPhrase::ipv6Address)) {
            m_ipv6SinceIPv4 = true;
            addressSeen(HistoryLane::IPv6, text.sliced(LogPhrase::ipv6Address.size()).trimmed(),
                        at);
        } else if (text == LogPhrase::noConnection) {
            addressSeen(HistoryLane::IPv4, {}, at);
            addressSeen(HistoryLane::IPv6, {}, at);
        } else if (text.startsWith(LogPhrase::notificationFailed)) {
            m_closed.marks.append({at, true, line.toString()});
        } else if (LogPhrase::isDelivered(text)) {
            m_closed.marks.append({at, false, line.toString()});
        }
    }
    if (!m_seenStamp || at < m_closed.first)
        m_closed.first = at;
    if (!m_seenStamp || at > m_closed.last)
        m_closed.last = at;
    m_seenStamp = true;
    m_lastStamp = at;
}

void HistoryBuilder::endPeriod(HistoryLane lane, qint64 at)
{
    OpenPeriod &open = m_periods[laneIndex(lane)];
    if (!open.open)
        return;
    m_closed.periods.append({lane, open.address, open.from, at});
    open = {};
}

void HistoryBuilder::addressSeen(HistoryLane lane, QStringView address, qint64 at)
{
    OpenPeriod &open = m_periods[laneIndex(lane)];
    if (address.isEmpty()) {
        endPeriod(lane, at);
        if (lane == HistoryLane::IPv4 && !m_gapOpen)
            openGap(GapKind::NoAddress, at);
        return;
    }
    if (lane == HistoryLane::IPv4 && m_gapOpen)
        closeGap(at);
    if (open.open && open.address == address) {
        open.lastSeen = at;
        return;
    }
    endPeriod(lane, at);
    open = {address.toString(), at, true, at};
}

void HistoryBuilder::openGap(GapKind kind, qint64 at)
{
    m_gapOpen = true;
    m_gap = {kind, at, at};
}

void HistoryBuilder::closeGap(qint64 at)
{
    m_gap.to = at;
    m_closed.gaps.append(m_gap);
    m_gapOpen = false;
}

void HistoryBuilder::programEnded(qint64 at)
{
    endPeriod(HistoryLane::IPv4, at);
    endPeriod(HistoryLane::IPv6, at);
    if (m_gapOpen)
        closeGap(at);
    openGap(GapKind::NotRunning, at);
    m_running = false;
}

// The clock was set back, or the line before was stamped ahead of time. Nothing is drawn
// backwards, nor are the lines after it held at the time before: what was open ends there, and
// the next line begins anew, as after a start.
void HistoryBuilder::clockSetBack()
{
    const qint64 before = m_lastStamp;
    endPeriod(HistoryLane::IPv4, before);
    endPeriod(HistoryLane::IPv6, before);
    if (m_gapOpen && m_gap.from < before)
        closeGap(before);
    m_gapOpen = false;
    m_running = false;
}

History HistoryBuilder::history() const
{
    History history = m_closed;
    const qint64 end = m_lastStamp;
    for (HistoryLane lane : {HistoryLane::IPv4, HistoryLane::IPv6}) {
        const OpenPeriod &open = m_periods[laneIndex(lane)];
        if (open.open)
            history.periods.append({lane, open.address, open.from, end});
    }
    // A log book that ends with the program's end shows no gap after it: that is now.
    if (m_gapOpen && m_gap.kind == GapKind::NoAddress)
        history.gaps.append({m_gap.kind, m_gap.from, end});
    std::stable_sort(history.periods.begin(), history.periods.end(),
                     [](const AddressPeriod &a, const AddressPeriod &b) {
                         return std::pair(a.lane, a.from) < std::pair(b.lane, b.from);
                     });
    return history;
}

QByteArray HistoryBuilder::save() const
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out << stateVersion << m_closed.periods << m_closed.gaps << m_closed.marks << m_closed.first
        << m_closed.last << m_closed.skippedLines;
    for (const OpenPeriod &open : m_periods)
        out << open.address << open.from << open.open << open.lastSeen;
    out << m_gapOpen << m_gap << m_seenStamp << m_lastStamp << m_running << m_ipv6SinceIPv4;
    return state;
}

bool HistoryBuilder::restore(const QByteArray &state)
{
    QDataStream in(state);
    quint32 version = 0;
    in >> version;
    if (version != stateVersion)
        return false;
    HistoryBuilder read(m_reader);
    in >> read.m_closed.periods >> read.m_closed.gaps >> read.m_closed.marks >>
        read.m_closed.first >> read.m_closed.last >> read.m_closed.skippedLines;
    for (OpenPeriod &open : read.m_periods)
        in >> open.address >> open.from >> open.open >> open.lastSeen;
    in >> read.m_gapOpen >> read.m_gap >> read.m_seenStamp >> read.m_lastStamp >> read.m_running >>
        read.m_ipv6SinceIPv4;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    *this = std::move(read);
    return true;
}
