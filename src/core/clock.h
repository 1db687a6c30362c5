#pragma once

#include <QDateTime>

// The one place that reads the current time, so that tests can set it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The computer's clock, local time.
    static const Clock &system();
};
