#include "monitor/checkinterval.h"

#include <QTimer>

void applyCheckInterval(QTimer &timer, int minutes)
{
    const int interval = minutes * 60000;
    // QTimer::setInterval restarts an active timer even for an equal value.
    if (timer.interval() != interval)
        timer.setInterval(interval);
}
