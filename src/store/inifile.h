#pragma once

#include "core/ansicodec.h"

#include <QString>

// A settings file with the rules of the Windows private-profile functions, so that files move
// between this program and its Windows original:
// - section and key names match without regard to letter case; the first match counts;
// - reading trims blanks around the value, strips quotes that enclose it as a whole and returns
//   at most 2047 characters; a missing key gives the default, an empty one the empty text;
// - a write replaces the value in place, adds a new key at the end of its section and a new
//   section at the end of the file; every other line, broken ones included, stays as it was.
//
// Encoding: the system code page (AnsiCodec), no byte-order mark, CR LF, as the Windows program
// writes it. On the usual UTF-8 locale nothing is lost; under an 8-bit locale a character the
// code page lacks becomes '?', as it does on Windows. Lines the program does not rewrite keep
// their bytes, so a file in another encoding is not damaged by a write.
//
// Every call goes to the disk: reads see the file as it is, and a write is complete (written
// whole and renamed into place, readable by the owner only) when it returns.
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

    // The value is written unchanged and must not hold a line break. All three throw AppError
    // "In <path> kann nicht geschrieben werden" when the file cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, qint32 value);
    void WriteBool(const QString &section, const QString &key, bool value);

    // The value, enclosed in double quotes where reading would otherwise trim its blanks or
    // strip its own quotes; ReadString then gives it back exactly, here and on Windows.
    static QString quotedWhereNeeded(const QString &value);

private:
    QString m_path;
    AnsiCodec m_codec;
};
