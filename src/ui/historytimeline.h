#pragma once

#include "log/history.h"

#include <QColor>
#include <QHash>
#include <QWidget>

// The address history on a time axis: a band per address period (an address keeps its colour),
// gaps without address or while the program was not running, and marks for notifications.
// The wheel zooms around the pointer, with Shift (or sideways) it scrolls; dragging scrolls too.
class HistoryTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryTimeline(QWidget *parent = nullptr);

    void setHistory(History history);
    const History &history() const { return m_history; }

    // The shown range in wall-clock seconds (LogStampReader); from a minute to 200 years long.
    void setRange(qint64 from, qint64 to);
    qint64 rangeFrom() const { return m_from; }
    qint64 rangeTo() const { return m_to; }

    // The band colour of an address: the same for it wherever it appears.
    QColor colorOf(const QString &address) const;
    // What hovering at pos shows: the band's address, from-to and length, or a mark's line.
    QString toolTipAt(QPoint pos) const;

    // Where things are drawn, for the tests.
    int xOf(qint64 seconds) const;
    QRect laneRect(HistoryLane lane) const;
    QRect markRow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rangeChanged(qint64 from, qint64 to);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    History m_history;
    QHash<QString, int> m_colorIndex;
    qint64 m_from = 0;
    qint64 m_to = 86400;
    int m_dragX = -1;
    qint64 m_dragFrom = 0;

    bool hasIPv6() const;
    QRect plotRect() const;
    qint64 secondsAt(int x) const;
    void paintAxis(QPainter &painter) const;
    void paintGaps(QPainter &painter) const;
    void paintBands(QPainter &painter) const;
    void paintMarks(QPainter &painter) const;
    void paintLabels(QPainter &painter) const;
};

// "3 T 4 h", "2 h 5 min", "59 s": a length for people.
QString durationText(qint64 seconds);
// "13.08.2013 14:05:09".
QString stampText(qint64 seconds);
