/*
 * Splits the text of a recipient field into display names and addresses in two passes.
 * parseRecipientList cuts the text into entries at separators outside quotes and comments, and
 * parseAddressEntry turns each entry into a name and an address. Both passes handle double quotes
 * with backslash escapes and nested parenthesized comments the same way, so a separator inside
 * either does not cut. The helpers use two notions of blank: spaces and control characters for
 * whole entries, only spaces for the ends of quoted names.
 */
#include "notify/recipientlist.h"

#include <algorithm>

namespace {

// Blanks and control characters, as the trimming of an entry counts them.
bool isBlankOrControl(QChar c)
{
    // Every code unit up to U+0020 counts: the space, tab, line breaks and the other C0 controls.
    // DEL and the non-breaking space do not count.
    return c.unicode() <= 0x20;
}

bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isBlankOrControl);
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Only spaces go here; a tab or line break at the end of a quoted stretch stays unless it ends up
// at an end of the whole name.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// The text without its comments. Quoted stretches stay as they are, quotes and backslashes
// included; inside a comment a backslash protects the next character from closing or opening.
QString withoutComments(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // depth counts nested parentheses. In "a (x (y) z) b" the comment ends only at the second
    // closing one, which leaves "a  b".
    int depth = 0;
    bool inQuote = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (depth > 0) {
            // Skipping the character after a backslash keeps an escaped parenthesis from changing
            // depth; both are dropped along with the comment.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
        } else if (inQuote) {
            out.append(c);
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                out.append(text.at(++i));
            else if (c == QLatin1Char('"'))
                inQuote = false;
        } else if (c == QLatin1Char('(')) {
            depth = 1;
        } else {
            if (c == QLatin1Char('"'))
                inQuote = true;
            out.append(c);
        }
    }
    return out;
}

// Reads the quoted stretch that starts at text[pos] == '"': returns its content without the
// quotes and backslashes, and leaves pos behind the closing quote (or at the end).
QString readQuoted(const QString &text, qsizetype &pos)
{
    QString content;
    // An unclosed quote runs to the end of the text, and pos then equals text.size().
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            break;
        }
        if (c == QLatin1Char('\\') && pos + 1 < text.size())
            content.append(text.at(++pos));
        else
            content.append(c);
    }
    return content;
}

// A display name: quoted stretches lose their quotes and the blanks at their ends.
QString displayName(const QString &text)
{
    QString name;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text.at(pos) == QLatin1Char('"'))
            name.append(trimmedBlanks(readQuoted(text, pos)));
        else
            name.append(text.at(pos++));
    }
    return trimmed(name);
}

qsizetype indexOutsideQuotes(const QString &text, QChar wanted)
{
    bool inQuote = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuote && c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            inQuote = !inQuote;
        else if (!inQuote && c == wanted)
            return i;
    }
    return -1;
}

} // namespace

MailAddress parseAddressEntry(const QString &text)
{
    // Comments are removed after the outer trim, so blanks they leave behind are trimmed again
    // from the name and the address below.
    const QString entry = withoutComments(trimmed(text));

    const qsizetype open = indexOutsideQuotes(entry, QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = entry.indexOf(QLatin1Char('>'), open + 1);
        const QString address =
            close < 0 ? entry.mid(open + 1) : entry.mid(open + 1, close - open - 1);
        return {displayName(entry.left(open)), trimmed(address)};
    }

    // Without angle brackets: a quoted stretch is the display name ("Name" a@b.example), unless
    // it is the quoted local part of the address itself ("a b"@example.org).
    MailAddress result;
    QString address;
    qsizetype pos = 0;
    while (pos < entry.size()) {
        if (entry.at(pos) != QLatin1Char('"')) {
            address.append(entry.at(pos++));
            continue;
        }
        const qsizetype start = pos;
        const QString content = readQuoted(entry, pos);
        if (pos < entry.size() && entry.at(pos) == QLatin1Char('@'))
            address.append(entry.mid(start, pos - start));
        else
            result.name.append(trimmedBlanks(content));
    }
    result.name = trimmed(result.name);
    result.address = trimmed(address);
    return result;
}

QList<MailAddress> parseRecipientList(const QString &text)
{
    QList<MailAddress> entries;
    if (isBlank(text))
        return entries;

    const auto yieldsSomething = [](const MailAddress &entry) {
        return !entry.name.isEmpty() || !entry.address.isEmpty();
    };

    QString current;
    bool inQuote = false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes or a comment every character is copied, a backslash together with the one
        // it escapes, so the entry parser sees the stretch unchanged.
        if (inQuote || depth > 0) {
            current.append(c);
            if (c == QLatin1Char('\\')) {
                if (i + 1 < text.size())
                    current.append(text.at(++i));
            } else if (inQuote && c == QLatin1Char('"')) {
                inQuote = false;
            } else if (depth > 0 && c == QLatin1Char('(')) {
                ++depth;
            } else if (depth > 0 && c == QLatin1Char(')')) {
                --depth;
            }
            continue;
        }
        switch (c.unicode()) {
        case ';':
            // A semicolon keeps any non-blank stretch, even one that parses to neither name nor
            // address, such as "(note)". A comma keeps only an entry with a name or an address.
            if (!isBlank(current))
                entries.append(parseAddressEntry(current));
            current.clear();
            break;
        case ',': {
            const MailAddress entry = parseAddressEntry(current);
            if (yieldsSomething(entry))
                entries.append(entry);
            current.clear();
            break;
        }
        case ':':
            current.clear(); // a group label
            break;
        case '"':
            inQuote = true;
            current.append(c);
            break;
        case '(':
            depth = 1;
            current.append(c);
            break;
        default:
            current.append(c);
            break;
        }
    }
    // The text after the last separator is an entry too, kept under the comma rule.
    const MailAddress last = parseAddressEntry(current);
    if (yieldsSomething(last))
        entries.append(last);
    return entries;
}
