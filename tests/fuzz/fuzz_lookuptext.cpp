// The lookup's reading of a page (Latin-1, as the lookup reads it): the extraction rule with the
// page's markers or with markers of the input's choosing, the check of the extracted text, and a
// further service's answer (the marked text or one bare address).
// Input: a flag (last byte: odd = own markers), then the three markers if chosen, then the page.
#include "fuzzsupport.h"
#include "monitor/iplookup.h"
#include "monitor/lookupservices.h"

namespace {

// Nothing that could split a line of the log book or the settings file, nor a whole page.
bool fitsOneLine(const QString &text)
{
    return text.size() <= 255 &&
           std::none_of(text.begin(), text.end(), [](QChar c) { return c < u' ' || c == u'\x7f'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool ownMarkers = input.ConsumeBool();
    QString scanFirst = QStringLiteral("IP");
    QString scanFrom = QStringLiteral("ADR");
    QString scanTo = QStringLiteral("</");
    if (ownMarkers) {
        scanFirst = QString::fromLatin1(input.ConsumeRandomLengthString(16));
        scanFrom = QString::fromLatin1(input.ConsumeRandomLengthString(16));
        scanTo = QString::fromLatin1(input.ConsumeRandomLengthString(16));
    }
    const std::string remaining = input.ConsumeRemainingBytesAsString();
    const QByteArray body(remaining.data(), qsizetype(remaining.size()));
    const QString page = QString::fromLatin1(body);

    const QString marked = extractMarked(page, scanFirst, scanFrom, scanTo);
    if (!marked.isEmpty()) {
        // What was cut out stands between the markers, behind the first marker, and ends at the
        // first end marker.
        const qsizetype first = page.indexOf(scanFirst);
        FUZZ_CHECK(first >= 0);
        FUZZ_CHECK(page.indexOf(scanFrom + marked + scanTo, first + scanFirst.size()) >= 0);
        FUZZ_CHECK(scanTo.isEmpty() || !marked.contains(scanTo));
    }
    if (ownMarkers)
        return 0;

    const QString accepted = acceptedLookupText(marked);
    FUZZ_CHECK(accepted.isEmpty() || (accepted == marked && fitsOneLine(accepted)));
    // A further service's answer is an address in its canonical form, or nothing.
    const QString answer = serviceAnswer(body);
    FUZZ_CHECK(answer.isEmpty() || canonicalAddress(answer) == answer);
    FUZZ_CHECK(fitsOneLine(answer));
    return 0;
}
