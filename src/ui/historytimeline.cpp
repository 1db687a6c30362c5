#include "ui/historytimeline.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Distinguishable hues (Okabe-Ito and Tableau), all on the plot's own light ground, so the
// window's accent colour does not matter.
const QColor bandColors[] = {QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00),
                             QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                             QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00),
                             QColor(0x8C, 0x56, 0x4B), QColor(0x7F, 0x3C, 0x8D),
                             QColor(0xBC, 0xBD, 0x22), QColor(0x17, 0xBE, 0xCF)};
const QColor plotGround(0xFA, 0xFA, 0xFA);
const QColor axisInk(0x30, 0x30, 0x30);
const QColor noAddressColor(0xC0, 0x39, 0x2B);
const QColor notRunningColor(0xB8, 0xB8, 0xB8);
const QColor doneColor(0x1E, 0x84, 0x49);
const QColor failedColor(0xC0, 0x39, 0x2B);

constexpr int axisHeight = 20;
constexpr int laneHeight = 34;
constexpr int laneGap = 4;
constexpr int markHeight = 14;
constexpr int margin = 6;
constexpr int labelWidth = 40;
constexpr qint64 minimumSpan = 60;
// Far beyond any log book; keeps the arithmetic in range.
constexpr qint64 maximumSpan = 200LL * 366 * 86400;

// Tick steps from a minute to a year, in seconds.
constexpr qint64 tickSteps[] = {60,         300,        900,         1800,           3600,
                                3 * 3600,   6 * 3600,   12 * 3600,   86400,          7 * 86400,
                                30 * 86400, 91 * 86400, 365 * 86400, 5 * 365 * 86400};

QString tickLabel(qint64 seconds, qint64 step)
{
    const QDateTime at = LogStampReader::toDateTime(seconds);
    if (step < 86400)
        return at.toString(step < 3600
                               ? QStringLiteral("HH:mm")
                               : QCoreApplication::translate("HistoryTimeline", "dd.MM. HH:mm"));
    if (step < 30 * 86400)
        return at.toString(QCoreApplication::translate("HistoryTimeline", "dd.MM."));
    return at.toString(step < 365 * 86400
                           ? QCoreApplication::translate("HistoryTimeline", "MM.yyyy")
                           : QStringLiteral("yyyy"));
}

// A tooltip shows text that begins like a tag as markup. An address from a web page or a
// server's reply in a log line is shown as written, its lines as they are.
QString plainTextToolTip(const QString &text)
{
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

} // namespace

QString durationText(qint64 seconds)
{
    const qint64 days = seconds / 86400, hours = seconds % 86400 / 3600,
                 minutes = seconds % 3600 / 60, rest = seconds % 60;
    if (days > 0)
        return QCoreApplication::translate("HistoryTimeline", "%1 T %2 h").arg(days).arg(hours);
    if (hours > 0)
        return QCoreApplication::translate("HistoryTimeline", "%1 h %2 min")
            .arg(hours)
            .arg(minutes);
    if (minutes > 0)
        return QCoreApplication::translate("HistoryTimeline", "%1 min %2 s").arg(minutes).arg(rest);
    return QCoreApplication::translate("HistoryTimeline", "%1 s").arg(rest);
}

QString stampText(qint64 seconds)
{
    return LogStampReader::toDateTime(seconds).toString(
        QCoreApplication::translate("HistoryTimeline", "dd.MM.yyyy HH:mm:ss"));
}

HistoryTimeline::HistoryTimeline(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryTimeline::setHistory(History history)
{
    m_history = std::move(history);
    m_colorIndex.clear();
    for (const AddressPeriod &period : m_history.periods)
        if (!m_colorIndex.contains(period.address))
            m_colorIndex.insert(period.address, int(m_colorIndex.size()));
    updateGeometry();
    update();
}

void HistoryTimeline::setRange(qint64 from, qint64 to)
{
    to = from + std::clamp(to - from, minimumSpan, maximumSpan);
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    update();
    emit rangeChanged(from, to);
}

QColor HistoryTimeline::colorOf(const QString &address) const
{
    return bandColors[m_colorIndex.value(address) % std::size(bandColors)];
}

bool HistoryTimeline::hasIPv6() const
{
    return std::any_of(m_history.periods.begin(), m_history.periods.end(),
                       [](const AddressPeriod &p) { return p.lane == HistoryLane::IPv6; });
}

QRect HistoryTimeline::plotRect() const
{
    return rect().adjusted(margin + labelWidth, margin, -margin, -margin);
}

QRect HistoryTimeline::laneRect(HistoryLane lane) const
{
    const QRect plot = plotRect();
    const int index = lane == HistoryLane::IPv4 ? 0 : 1;
    return {plot.left(), plot.top() + axisHeight + index * (laneHeight + laneGap), plot.width(),
            laneHeight};
}

QRect HistoryTimeline::markRow() const
{
    const QRect last = laneRect(hasIPv6() ? HistoryLane::IPv6 : HistoryLane::IPv4);
    return {last.left(), last.bottom() + 1 + laneGap, last.width(), markHeight};
}

QSize HistoryTimeline::sizeHint() const
{
    return {600, minimumSizeHint().height()};
}

QSize HistoryTimeline::minimumSizeHint() const
{
    const int lanes = hasIPv6() ? 2 : 1;
    return {200, 2 * margin + axisHeight + lanes * (laneHeight + laneGap) + markHeight + laneGap};
}

int HistoryTimeline::xOf(qint64 seconds) const
{
    const QRect plot = plotRect();
    const double share = double(seconds - m_from) / double(m_to - m_from);
    // A stamp far off the range (a log book from year 1 seen a minute at a time) lies far off
    // the plot, within what an int holds with room for the callers' sums.
    const double x = std::clamp(std::floor(share * plot.width()), -1e9, 1e9);
    return plot.left() + int(x);
}

qint64 HistoryTimeline::secondsAt(int x) const
{
    const QRect plot = plotRect();
    return m_from + qint64(double(x - plot.left()) / plot.width() * double(m_to - m_from));
}

void HistoryTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), plotGround);
    paintAxis(painter);
    paintGaps(painter);
    paintBands(painter);
    paintMarks(painter);
    paintLabels(painter);
    painter.setPen(axisInk);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void HistoryTimeline::paintAxis(QPainter &painter) const
{
    const QRect plot = plotRect();
    const qint64 span = m_to - m_from;
    // About one label per 90 pixels.
    const qint64 wanted = span * 90 / std::max(plot.width(), 1);
    const qint64 step = *std::find_if(std::begin(tickSteps), std::end(tickSteps) - 1,
                                      [&](qint64 s) { return s >= wanted; });
    painter.setPen(axisInk);
    const int bottom = markRow().bottom();
    for (qint64 tick = (m_from / step + 1) * step; tick < m_to; tick += step) {
        const int x = xOf(tick);
        painter.setPen(QColor(0xDD, 0xDD, 0xDD));
        painter.drawLine(x, plot.top() + axisHeight - 4, x, bottom);
        const QString label = tickLabel(tick, step);
        const int half = painter.fontMetrics().horizontalAdvance(label) / 2 + 1;
        if (x - half < plot.left() || x + half > plot.right())
            continue; // no cut labels at the edges
        painter.setPen(axisInk);
        painter.drawText(QRect(x - half, plot.top(), 2 * half, axisHeight - 4), Qt::AlignCenter,
                         label);
    }
}

void HistoryTimeline::paintGaps(QPainter &painter) const
{
    const QRect v4 = laneRect(HistoryLane::IPv4);
    const int bottom = (hasIPv6() ? laneRect(HistoryLane::IPv6) : v4).bottom();
    for (const HistoryGap &gap : m_history.gaps) {
        if (gap.to < m_from || gap.from > m_to)
            continue;
        const int left = std::max(xOf(gap.from), v4.left());
        const int right = std::min(xOf(gap.to), v4.right());
        if (gap.kind == GapKind::NotRunning) {
            painter.fillRect(QRect(QPoint(left, v4.top()), QPoint(right, bottom)),
                             QBrush(notRunningColor, Qt::Dense5Pattern));
        } else {
            const QRect area(QPoint(left, v4.top()), QPoint(right, v4.bottom()));
            painter.fillRect(area, QBrush(noAddressColor, Qt::BDiagPattern));
        }
    }
}

void HistoryTimeline::paintBands(QPainter &painter) const
{
    painter.setFont(font());
    for (const AddressPeriod &period : m_history.periods) {
        if (period.to < m_from || period.from > m_to)
            continue;
        const QRect lane = laneRect(period.lane);
        const int left = std::max(xOf(period.from), lane.left());
        const int right = std::min(xOf(period.to), lane.right());
        // A period too short for a pixel still shows.
        const QRect band(left, lane.top() + 2, std::max(right - left, 1), lane.height() - 4);
        const QColor color = colorOf(period.address);
        painter.fillRect(band, color);
        // An edge sets neighbours apart where colours come round again.
        if (band.width() > 4) {
            painter.setPen(color.darker(150));
            painter.drawRect(band.adjusted(0, 0, -1, -1));
        }
        if (band.width() > painter.fontMetrics().horizontalAdvance(period.address) + 8) {
            painter.setPen(color.lightnessF() > 0.55 ? Qt::black : Qt::white);
            painter.drawText(band, Qt::AlignCenter, period.address);
        }
    }
}

void HistoryTimeline::paintLabels(QPainter &painter) const
{
    // Over the ground, so that a band scrolled to the edge does not run under them.
    const QRect labels(margin, 0, labelWidth - 4, height());
    painter.fillRect(QRect(0, 0, margin + labelWidth, height()), plotGround);
    painter.setPen(axisInk);
    const auto label = [&](const QRect &row, const QString &text) {
        painter.drawText(QRect(labels.left(), row.top(), labels.width(), row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    label(laneRect(HistoryLane::IPv4), QStringLiteral("IPv4"));
    if (hasIPv6())
        label(laneRect(HistoryLane::IPv6), QStringLiteral("IPv6"));
    label(markRow(), QStringLiteral("Info"));
}

void HistoryTimeline::paintMarks(QPainter &painter) const
{
    const QRect row = markRow();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const HistoryMark &mark : m_history.marks) {
        if (mark.at < m_from || mark.at > m_to)
            continue;
        const int x = xOf(mark.at);
        QPainterPath triangle;
        if (mark.failed) { // pointing down
            triangle.moveTo(x - 5, row.top());
            triangle.lineTo(x + 5, row.top());
            triangle.lineTo(x, row.bottom());
        } else {
            triangle.moveTo(x, row.top());
            triangle.lineTo(x + 5, row.bottom());
            triangle.lineTo(x - 5, row.bottom());
        }
        triangle.closeSubpath();
        painter.fillPath(triangle, mark.failed ? failedColor : doneColor);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

QString HistoryTimeline::toolTipAt(QPoint pos) const
{
    if (markRow().adjusted(0, -2, 0, 2).contains(pos)) {
        // The nearest mark within a few pixels.
        const HistoryMark *nearest = nullptr;
        int best = 6;
        for (const HistoryMark &mark : m_history.marks) {
            const int distance = std::abs(xOf(mark.at) - pos.x());
            if (mark.at >= m_from && mark.at <= m_to && distance <= best) {
                best = distance;
                nearest = &mark;
            }
        }
        return nearest ? nearest->line : QString();
    }
    for (HistoryLane lane : {HistoryLane::IPv4, HistoryLane::IPv6}) {
        if (!laneRect(lane).contains(pos) || (lane == HistoryLane::IPv6 && !hasIPv6()))
            continue;
        const qint64 at = secondsAt(pos.x());
        for (const AddressPeriod &period : m_history.periods) {
            const bool under = period.lane == lane &&
                               ((period.from <= at && at <= period.to) ||
                                (xOf(period.from) <= pos.x() && pos.x() <= xOf(period.to) + 1));
            if (under)
                return QCoreApplication::translate("HistoryTimeline", "%1\n%2 – %3\n%4")
                    .arg(period.address, stampText(period.from), stampText(period.to),
                         durationText(period.seconds()));
        }
        for (const HistoryGap &gap : m_history.gaps) {
            if (gap.from <= at && at <= gap.to &&
                (lane == HistoryLane::IPv4 || gap.kind == GapKind::NotRunning))
                return QCoreApplication::translate("HistoryTimeline", "%1\n%2 – %3\n%4")
                    .arg(gap.kind == GapKind::NoAddress
                             ? QCoreApplication::translate("HistoryTimeline", "ohne Adresse")
                             : QCoreApplication::translate("HistoryTimeline",
                                                           "Programm nicht aktiv"),
                         stampText(gap.from), stampText(gap.to), durationText(gap.to - gap.from));
        }
    }
    return {};
}

bool HistoryTimeline::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainTextToolTip(text), this);
        return true;
    }
    return QWidget::event(event);
}

void HistoryTimeline::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const qint64 span = m_to - m_from;
    const bool sideways = event->modifiers() & Qt::ShiftModifier || delta.x() != 0;
    const int steps = (sideways && delta.x() != 0 ? delta.x() : delta.y());
    if (sideways) {
        const qint64 shift = -qint64(double(span) * steps / 120.0 / 10.0);
        setRange(m_from + shift, m_to + shift);
    } else {
        // Zoom around the pointer: the time under it stays there.
        const qint64 anchor = secondsAt(int(event->position().x()));
        const double factor = std::pow(0.8, steps / 120.0);
        const qint64 newSpan = std::max<qint64>(minimumSpan, qint64(double(span) * factor));
        const double share = double(anchor - m_from) / double(span);
        const qint64 from = anchor - qint64(share * double(newSpan));
        setRange(from, from + newSpan);
    }
    event->accept();
}

void HistoryTimeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragX = int(event->position().x());
        m_dragFrom = m_from;
        setCursor(Qt::ClosedHandCursor);
    }
}

void HistoryTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragX < 0)
        return;
    const qint64 span = m_to - m_from;
    const qint64 shift =
        qint64(double(m_dragX - event->position().x()) / plotRect().width() * double(span));
    setRange(m_dragFrom + shift, m_dragFrom + shift + span);
}

void HistoryTimeline::mouseReleaseEvent(QMouseEvent *)
{
    m_dragX = -1;
    unsetCursor();
}
