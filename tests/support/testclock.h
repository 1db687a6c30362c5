#pragma once

#include "core/clock.h"

// A clock that shows what the test sets.
class TestClock : public Clock
{
public:
    QDateTime time = QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9));
    QDateTime now() const override { return time; }
};
