#pragma once

#include <QDateTime>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// Reads the time stamp at a log book line's start back. The line was written under whatever
// locale the program ran with then: German (13.08.2013 14:05:09), the C locale (08/13/13
// 14:05:09), US English (08/13/2013 02:05:09 PM), ISO (2013-08-13 14:05:09) and the like. A
// stamp without a time of day is midnight.
class LogStampReader
{
public:
    enum class SlashOrder
    {
        MonthFirst,
        DayFirst
    };

    // Dates with slashes are read in the order of the running locale's date format.
    static LogStampReader forRunningLocale();
    explicit LogStampReader(SlashOrder slashOrder) : m_slashOrder(slashOrder) {}

    struct Stamp
    {
        // Wall-clock seconds since 1970-01-01 00:00:00, with no time zone: the log book's
        // stamps have none.
        qint64 seconds = 0;
        // Where the text after the stamp begins (its leading blank).
        qsizetype textStart = 0;
    };
    std::optional<Stamp> read(QStringView line) const;

    static QDateTime toDateTime(qint64 seconds);
    static qint64 fromDateTime(const QDateTime &wallClock);

private:
    SlashOrder m_slashOrder;
};
