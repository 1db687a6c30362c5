#pragma once

#include "core/clock.h"

#include <chrono>

// A clock that stands still until the test sets or advances it.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start) : m_now(start) {}

    QDateTime now() const override { return m_now; }
    void set(const QDateTime &time) { m_now = time; }
    void advance(std::chrono::milliseconds by) { m_now = m_now.addMSecs(by.count()); }

private:
    QDateTime m_now;
};
