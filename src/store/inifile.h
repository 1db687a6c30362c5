#pragma once

#include "core/ansicodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A settings file with the rules of the Windows private-profile functions, so that files move
// between this program and its Windows original:
// - section and key names match without regard to letter case; the first match counts;
// - reading trims blanks around the value, strips quotes that enclose it as a whole and returns
//   at most 2047 characters (more only where a key of this program's own asks for it); a missing
//   key gives the default, an empty one the empty text;
// - a write replaces the value in place, adds a new key at the end of its section and a new
//   section at the end of the file; every other line, broken ones included, stays as it was.
//
// Encoding: the system code page (AnsiCodec), no byte-order mark, CR LF, as the Windows program
// writes it. On the usual UTF-8 locale nothing is lost; under an 8-bit locale a character the
// code page lacks becomes '?', as it does on Windows. Lines the program does not rewrite keep
// their bytes, so a file in another encoding is not damaged by a write. The exception: a file
// carried over from the Windows original that is not UTF-8 under a UTF-8 locale is read as
// Windows-1252 and written back whole in UTF-8, so that it stays readable.
//
// Every call goes to the disk: reads see the file as it is, and a write is complete (written
// whole and renamed into place, readable by the owner only) when it returns. Many keys at once
// go through an IniDocument: one read and parse, one write.
class IniDocument;

// The most of a value the Windows original reads.
inline constexpr qsizetype windowsValueLength = 2047;

class IniFile
{
public:
    explicit IniFile(QString path, AnsiCodec codec = AnsiCodec());

    const QString &path() const { return m_path; }

    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Decimal with optional sign, or hexadecimal behind "0x"/"0X" (more than two characters),
    // "$", "x" or "X" as a 32-bit pattern; anything else gives the default.
    qint32 ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    // An integer; every value but 0 is true.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // The value is written unchanged. All three throw AppError "In <path> kann nicht geschrieben
    // werden" when the file cannot be written, and one naming the key when the value holds a
    // CR, LF or NUL (the file has no escape for them).
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, qint32 value);
    void WriteBool(const QString &section, const QString &key, bool value);

    // The file as it is now; one that cannot be read counts as missing (empty).
    IniDocument read() const;
    // The file as it is now, for changing it. Throws AppError when it exists but cannot be read:
    // it must not be replaced by one holding only the new keys.
    IniDocument readForUpdate() const;
    // Writes the document whole. Throws AppError.
    void write(const IniDocument &document);

    // The value, enclosed in double quotes where reading would otherwise trim its blanks or
    // strip its own quotes; ReadString then gives it back exactly, here and on Windows.
    static QString quotedWhereNeeded(const QString &value);

private:
    QString m_path;
    AnsiCodec m_codec;
};

// The settings file's lines in memory, read and changed with the rules above. A value is read
// up to a NUL, as the Windows original reads it.
class IniDocument
{
public:
    explicit IniDocument(const AnsiCodec &codec, const QByteArray &bytes = QByteArray());

    // At most longest characters: a key the Windows original never reads may hold more.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue,
                       qsizetype longest = windowsValueLength) const;
    qint32 ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;

    // Throws AppError naming the key when the value holds a CR, LF or NUL; nothing changes then.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, qint32 value);
    void WriteBool(const QString &section, const QString &key, bool value);
    // Removes the section's header and every line up to the next section.
    void EraseSection(const QString &section);

    // The file's bytes: lines not rewritten keep theirs, each line ends with CR LF.
    QByteArray bytes() const;

private:
    struct Line
    {
        enum class Kind
        {
            Other,
            Section,
            Key
        };

        QByteArray raw; // as in the file, without the line end
        Kind kind = Kind::Other;
        QString name;
        QString value; // of a key, blanks trimmed
        bool blank = true;
    };

    static Line parseLine(QByteArray raw, const QString &text);
    qsizetype findSection(const QString &section) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(const QString &section, const QString &key) const;
    Line makeLine(const QString &text) const;

    AnsiCodec m_codec;
    QList<Line> m_lines;
};
