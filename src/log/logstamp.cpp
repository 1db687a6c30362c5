#include "log/logstamp.h"

#include <QTimeZone>
#include <langinfo.h>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

class Cursor
{
public:
    explicit Cursor(QStringView text) : m_text(text) {}

    // Up to maxDigits decimal digits; -1 when there is none.
    int number(int maxDigits, int *digits = nullptr)
    {
        int value = 0, count = 0;
        while (count < maxDigits && m_pos < m_text.size() && m_text[m_pos].isDigit() &&
               m_text[m_pos].unicode() < 128) {
            value = value * 10 + (m_text[m_pos].unicode() - '0');
            ++m_pos;
            ++count;
        }
        if (digits)
            *digits = count;
        return count == 0 ? -1 : value;
    }
    bool skip(char16_t c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    char16_t peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead].unicode() : 0;
    }
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// " 14:05:09", " 2:05:09 PM", " 14.05.09" (Finnish); the seconds of the day, or -1 (the
// cursor then stays).
int readTime(Cursor &at)
{
    const qsizetype start = at.pos();
    if (!at.skip(u' '))
        return -1;
    int hour = at.number(2);
    int minute = -1, second = -1;
    const char16_t separator = at.peek() == u'.' ? u'.' : u':';
    if (hour >= 0 && at.skip(separator))
        minute = at.number(2);
    if (minute >= 0 && at.skip(separator))
        second = at.number(2);
    if (second < 0 || hour > 23 || minute > 59 || second > 60) {
        at.setPos(start);
        return -1;
    }
    // An AM/PM mark, where the locale writes one.
    const char16_t a = QChar::toUpper(at.peek(1)), m = QChar::toUpper(at.peek(2));
    if (at.peek() == u' ' && (a == u'A' || a == u'P') && m == u'M' &&
        (at.peek(3) == 0 || at.peek(3) == u' ')) {
        if (hour < 1 || hour > 12) {
            at.setPos(start);
            return -1;
        }
        hour = hour % 12 + (a == u'P' ? 12 : 0);
        at.setPos(at.pos() + 3);
    }
    return hour * 3600 + minute * 60 + second;
}

} // namespace

LogStampReader LogStampReader::forRunningLocale()
{
    const QByteArray format = nl_langinfo(D_FMT);
    const qsizetype day = format.indexOf("%d"), month = format.indexOf("%m");
    const bool dayFirst = format.contains('/') && day >= 0 && month >= 0 && day < month;
    return LogStampReader(dayFirst ? SlashOrder::DayFirst : SlashOrder::MonthFirst);
}

std::optional<LogStampReader::Stamp> LogStampReader::read(QStringView line) const
{
    Cursor at(line);
    int firstDigits = 0, lastDigits = 0;
    const int first = at.number(4, &firstDigits);
    const char16_t separator = at.peek();
    if (first < 0 || (separator != u'.' && separator != u'/' && separator != u'-'))
        return std::nullopt;
    at.skip(separator);
    const int second = at.number(2);
    if (second < 0 || !at.skip(separator))
        return std::nullopt;
    const int last = at.number(4, &lastDigits);
    if (last < 0)
        return std::nullopt;
    int year, month, day;
    if (firstDigits == 4) {
        year = first;
        month = second;
        day = last;
    } else {
        if (firstDigits > 2 || (lastDigits != 2 && lastDigits != 4))
            return std::nullopt;
        year = lastDigits == 2 ? (last < 70 ? 2000 + last : 1900 + last) : last;
        const bool dayFirst = separator != u'/' || m_slashOrder == SlashOrder::DayFirst;
        day = dayFirst ? first : second;
        month = dayFirst ? second : first;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    const int time = readTime(at);
    // A time of day that cannot be read is no midnight stamp.
    if (time < 0 && at.peek() == u' ' && QChar::isDigit(at.peek(1)))
        return std::nullopt;
    // The text after the stamp begins with a blank, or the line ends there.
    if (at.peek() != u' ' && at.pos() != line.size())
        return std::nullopt;
    return Stamp{daysFromCivil(year, month, day) * 86400 + std::max(time, 0), at.pos()};
}

QDateTime LogStampReader::toDateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

qint64 LogStampReader::fromDateTime(const QDateTime &wallClock)
{
    const QDate date = wallClock.date();
    return daysFromCivil(date.year(), date.month(), date.day()) * 86400 +
           wallClock.time().msecsSinceStartOfDay() / 1000;
}
