// The address history read from log book lines of any content: every period, gap and mark lies
// in time order within the first and last stamp, and a history continued from its saved state
// (the cache) is the one read in one go. Input: the order of slashed dates (first byte), then
// the lines as UTF-8.
#include "fuzzsupport.h"
#include "log/history.h"

namespace {

bool sameHistory(const History &a, const History &b)
{
    return a.periods == b.periods && a.gaps == b.gaps && a.marks == b.marks && a.first == b.first &&
           a.last == b.last && a.skippedLines == b.skippedLines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const LogStampReader stamps(input.ConsumeBool() ? LogStampReader::SlashOrder::DayFirst
                                                    : LogStampReader::SlashOrder::MonthFirst);
    const std::string remaining = input.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(remaining.data(), qsizetype(remaining.size()));

    // Split at a line break in the middle: the part after it comes after a save and restore.
    qsizetype split = text.indexOf(u'\n', text.size() / 2);
    split = split < 0 ? text.size() : split + 1;
    HistoryBuilder whole(stamps);
    whole.addText(text);
    HistoryBuilder first(stamps);
    first.addText(QStringView(text).first(split));
    HistoryBuilder continued(stamps);
    FUZZ_CHECK(continued.restore(first.save()));
    continued.addText(QStringView(text).sliced(split));

    const History history = whole.history();
    FUZZ_CHECK(sameHistory(history, continued.history()));
    FUZZ_CHECK(history.first <= history.last);
    for (const AddressPeriod &p : history.periods)
        FUZZ_CHECK(history.first <= p.from && p.from <= p.to && p.to <= history.last &&
                   !p.address.isEmpty());
    for (const HistoryGap &g : history.gaps)
        FUZZ_CHECK(history.first <= g.from && g.from <= g.to && g.to <= history.last);
    for (const HistoryMark &m : history.marks)
        FUZZ_CHECK(history.first <= m.at && m.at <= history.last);

    const HistorySummary summary = summarize(history, history.first, history.last + 1);
    FUZZ_CHECK(summary.secondsWithoutAddress >= 0 &&
               summary.secondsWithoutAddress <= history.last - history.first + 1);

    for (QStringView line : QStringView(text).split(u'\n')) {
        const auto stamp = stamps.read(line);
        FUZZ_CHECK(!stamp || (stamp->textStart > 0 && stamp->textStart <= line.size()));
    }
    return 0;
}
