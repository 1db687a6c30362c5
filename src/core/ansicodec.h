#pragma once

#include <QByteArray>
#include <QString>

// The system's "ANSI code page": the locale's character set. The plain C/POSIX locale counts
// as UTF-8.
class AnsiCodec
{
public:
    static QByteArray systemCharset();

    explicit AnsiCodec(QByteArray charset = systemCharset());

    const QByteArray &charset() const { return m_charset; }
    bool isUtf8() const;
    // Bytes that are not valid in the charset become U+FFFD.
    QString decode(const QByteArray &bytes) const;
    // Characters the charset cannot represent become '?'.
    QByteArray encode(const QString &text) const;

private:
    QByteArray m_charset;
};
