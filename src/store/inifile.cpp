/*
 * Reads and writes settings files line by line with the rules of the Windows private-profile
 * functions. IniDocument holds one parsed Line per file line: its bytes as read, its kind (section
 * header, key or other), its trimmed name and value, and whether it is blank. Lookups scan the
 * lines in order, and only the first matching section and key count. A write replaces or inserts
 * whole Line objects, so bytes() gives back untouched lines byte for byte. IniFile wraps this so
 * each call reads the file from disk, and each write reads, changes and atomically replaces it.
 */
#include "store/inifile.h"

#include "core/apperror.h"
#include "core/fileio.h"

#include <QCoreApplication>
#include <QList>
#include <cerrno>
#include <optional>

namespace {

bool isBlank(QChar c)
{
    // Line feeds are missing because the constructor has already split lines at them, and a CR
    // that is not the line's last byte is treated as a blank.
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isEnclosedInQuotes(QStringView text)
{
    return text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
           text.back() == text.front();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Rejects an empty string, any character that is not a digit of the base, and any running value
// above limit. The value before each multiply is at most limit, which is at most 0xFFFFFFFF, so
// value * 16 + 15 cannot overflow 64 bits.
std::optional<quint64> parseDigits(QStringView digits, int base, quint64 limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int digit = digitValue(c);
        if (digit < 0 || digit >= base || (value = value * base + digit) > limit)
            return std::nullopt;
    }
    return value;
}

// Delphi's reading of integers: hexadecimal forms give the 32-bit pattern, so "$FFFFFFFF" is -1.
std::optional<qint32> parseInteger(QStringView text)
{
    // Needs more than two characters, so "0x" alone falls through to the decimal path and fails
    // there, which gives the caller's default.
    const bool zeroX = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    if (zeroX || text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X')) {
        const std::optional<quint64> pattern =
            parseDigits(text.sliced(zeroX ? 2 : 1), 16, 0xFFFFFFFFu);
        // The 32-bit pattern is reinterpreted as signed: "x80000000" gives -2147483648 and "$1F"
        // gives 31.
        return pattern ? std::optional<qint32>(qint32(quint32(*pattern))) : std::nullopt;
    }
    const bool negative = text.startsWith(u'-');
    const bool hasSign = negative || text.startsWith(u'+');
    const std::optional<quint64> magnitude =
        parseDigits(text.sliced(hasSign ? 1 : 0), 10, negative ? 2147483648u : 2147483647u);
    if (!magnitude)
        return std::nullopt;
    return qint32(negative ? -qint64(*magnitude) : qint64(*magnitude));
}

bool holdsLineBreakOrNul(const QString &value)
{
    return value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(u'\0'));
}

QString cutAtNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

} // namespace

IniDocument::IniDocument(const AnsiCodec &codec, const QByteArray &bytes) : m_codec(codec)
{
    if (bytes.isEmpty())
        return;
    // A file from the Windows original goes back in the system code page, every line of it.
    const bool windows1252 = m_codec.readsAsWindows1252(bytes);
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece; the empty piece is dropped below
    // and each CR is chopped.
    QList<QByteArray> raws = bytes.split('\n');
    if (raws.last().isEmpty())
        raws.removeLast(); // the end of the last line
    m_lines.reserve(raws.size());
    for (QByteArray &raw : raws) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        QString text = windows1252 ? AnsiCodec::decodeWindows1252(raw) : m_codec.decode(raw);
        // Checks only the first line, because m_lines is still empty then.
        if (m_lines.isEmpty() && text.startsWith(QChar::ByteOrderMark))
            text.remove(0, 1); // editors put it there; the first section must still count
        if (windows1252)
            raw = m_codec.encode(text);
        m_lines.append(parseLine(std::move(raw), text));
    }
}

IniDocument::Line IniDocument::parseLine(QByteArray raw, const QString &text)
{
    Line line;
    line.raw = std::move(raw);
    const QStringView trimmed = trimBlanks(text);
    line.blank = trimmed.isEmpty();
    const qsizetype close = trimmed.lastIndexOf(u']');
    const qsizetype equals = trimmed.indexOf(u'=');
    // A header needs a ']' after the leading '['. The name is taken up to the last ']', so in "[a]
    // x" the name is "a" and the trailing text is ignored. A '[' line without ']' can still become
    // a key if it holds '='.
    if (trimmed.startsWith(u'[') && close > 0) {
        line.kind = Line::Kind::Section;
        line.name = trimBlanks(trimmed.sliced(1, close - 1)).toString();
    } else if (equals >= 0) {
        line.kind = Line::Kind::Key;
        line.name = trimBlanks(trimmed.first(equals)).toString();
        line.value = trimBlanks(trimmed.sliced(equals + 1)).toString();
    }
    return line;
}

IniDocument::Line IniDocument::makeLine(const QString &text) const
{
    // Encodes with the document's codec, so every new or rewritten line is in the system code page
    // whatever the file's other lines use.
    return parseLine(m_codec.encode(text), text);
}

qsizetype IniDocument::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Kind::Section && sameName(m_lines[i].name, section))
            return i;
    return -1;
}

bool IniDocument::hasSection(const QString &section) const
{
    return findSection(section) >= 0;
}

void IniDocument::EraseSection(const QString &section)
{
    if (const qsizetype header = findSection(section); header >= 0)
        m_lines.remove(header, sectionEnd(header) - header);
}

qsizetype IniDocument::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Kind::Section)
        ++i;
    // Returns the next header's index, or the line count when the section is the last one.
    return i;
}

qsizetype IniDocument::findKey(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return -1;
    // Searches only the first section of that name, so a key repeated in a later section of the
    // same name is never found.
    for (qsizetype i = header + 1; i < sectionEnd(header); ++i)
        if (m_lines[i].kind == Line::Kind::Key && sameName(m_lines[i].name, key))
            return i;
    return -1;
}

bool IniDocument::hasKey(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QString IniDocument::ReadString(const QString &section, const QString &key,
                                const QString &defaultValue, qsizetype longest) const
{
    const qsizetype index = findKey(section, key);
    if (index < 0)
        return defaultValue;
    // The Windows original reads a C string: a NUL ends the value.
    const QString stored = cutAtNul(m_lines[index].value);
    const QStringView value = isEnclosedInQuotes(stored)
                                  ? QStringView(stored).sliced(1, stored.size() - 2)
                                  : QStringView(stored);
    // Truncates after quote stripping, so the 2047-character limit applies to the inner text.
    return value.first(qMin(value.size(), longest)).toString();
}

qint32 IniDocument::ReadInteger(const QString &section, const QString &key,
                                qint32 defaultValue) const
{
    // A missing key and an empty or unparsable value all give an empty or invalid string, and so
    // the default.
    return parseInteger(ReadString(section, key, QString())).value_or(defaultValue);
}

bool IniDocument::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // The default goes through as 1 or 0. Any nonzero integer, such as "2" or "$FF", is true, and
    // text such as "yes" gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniDocument::WriteString(const QString &section, const QString &key, const QString &value)
{
    // The file has no escape for them: a line break would start a line of the value's choosing,
    // a NUL ends the value for the Windows original.
    if (holdsLineBreakOrNul(value))
        throw AppError(QCoreApplication::translate(
                           "IniFile", "Der Wert von \"%1/%2\" enthält einen Zeilenumbruch oder "
                                      "ein Nullzeichen und wird nicht gespeichert.")
                           .arg(section, key));
    const qsizetype header = findSection(section);
    if (header < 0) {
        m_lines.append(makeLine(u'[' + section + u']'));
        m_lines.append(makeLine(key + u'=' + value));
        return;
    }
    const qsizetype index = findKey(section, key);
    if (index >= 0) {
        // Keeps the key name as stored, with its letter case, but rebuilds the whole line, so
        // spacing around '=' is lost.
        m_lines[index] = makeLine(m_lines[index].name + u'=' + value);
        return;
    }
    // After the section's last line with content, so that blank lines before the next section
    // stay where they are.
    qsizetype last = header;
    for (qsizetype i = header + 1; i < sectionEnd(header); ++i)
        if (!m_lines[i].blank)
            last = i;
    m_lines.insert(last + 1, makeLine(key + u'=' + value));
}

void IniDocument::WriteInteger(const QString &section, const QString &key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

void IniDocument::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray IniDocument::bytes() const
{
    qsizetype size = 0;
    for (const Line &line : m_lines)
        size += line.raw.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const Line &line : m_lines)
        out.append(line.raw).append("\r\n");
    return out;
}

IniFile::IniFile(QString path, AnsiCodec codec) : m_path(std::move(path)), m_codec(std::move(codec))
{}

IniDocument IniFile::read() const
{
    QByteArray bytes;
    int errnum = 0;
    if (!readWholeFile(m_path, bytes, errnum))
        return IniDocument(m_codec); // a file that cannot be read counts as missing, as on Windows
    return IniDocument(m_codec, bytes);
}

IniDocument IniFile::readForUpdate() const
{
    QByteArray bytes;
    int errnum = 0;
    // Only a missing file may be treated as empty here. Any other read failure throws, so the
    // write cannot drop the file's other keys.
    if (!readWholeFile(m_path, bytes, errnum) && errnum != ENOENT)
        throw AppError(QCoreApplication::translate("IniFile", "In %1 kann nicht geschrieben werden")
                           .arg(m_path));
    return IniDocument(m_codec, bytes);
}

void IniFile::write(const IniDocument &document)
{
    int errnum = 0;
    // The file is replaced only when the whole content is written, and it is readable by the owner
    // only.
    if (!writeFileAtomically(m_path, document.bytes(), FileAccess::OwnerOnly, errnum))
        throw AppError(QCoreApplication::translate("IniFile", "In %1 kann nicht geschrieben werden")
                           .arg(m_path));
}

QString IniFile::ReadString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    return read().ReadString(section, key, defaultValue);
}

qint32 IniFile::ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const
{
    return read().ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return read().ReadBool(section, key, defaultValue);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Reads, changes and writes in one call, so concurrent changes to the file between the read
    // and the write are overwritten.
    IniDocument document = readForUpdate();
    document.WriteString(section, key, value);
    write(document);
}

void IniFile::WriteInteger(const QString &section, const QString &key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString IniFile::quotedWhereNeeded(const QString &value)
{
    const bool trimmedAway = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    // " a" becomes "\" a\"", and a value already enclosed such as "'x'" is wrapped again, so
    // reading strips only the outer pair. An empty value stays empty.
    return trimmedAway || isEnclosedInQuotes(value) ? u'"' + value + u'"' : value;
}
