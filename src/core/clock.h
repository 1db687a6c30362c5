#pragma once

#include <QDateTime>

// Where the program reads the time of day, so that a test can set it.
class Clock
{
public:
    virtual ~Clock() = default;
    // The local time.
    virtual QDateTime now() const = 0;
    // The machine's clock.
    static const Clock &system();
};
