#pragma once

#include <QTimer>

// Counts the turns of the calling thread's event loop (a 10 ms timer) while it lives: proof that
// a blocking-looking step left the window answering.
class EventLoopTicks
{
public:
    EventLoopTicks()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start();
    }
    int count() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};
