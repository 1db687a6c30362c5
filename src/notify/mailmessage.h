#pragma once

#include "core/ansicodec.h"
#include "notify/recipientlist.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The notice as the e-mail step fills the message object.
struct MailMessage
{
    MailAddress from;
    QList<MailAddress> to;
    QString subject;
    QStringList body; // lines
    // When it was composed: the body's time stamp and the Date header both show it.
    QDateTime date;
};

// Steps 1 to 4 of the e-mail step. senderName is edtemailName as it stands (also when empty),
// senderAddress the text of edtEmailAdresse (read with the entry rules, its name dropped),
// recipients the text of edtemailrec (list rules), ipAddress the text of lblIPAdresse and now
// the local time of composing (the message's date). An IPv6 address, when given, is named as
// well, in the subject and on a line of its own.
MailMessage composeNotice(const QString &senderName, const QString &senderAddress,
                          const QString &recipients, const QString &ipAddress, const QDateTime &now,
                          const QString &ipv6Address = {});

// Refuses, with an error text that names it, a message whose sender or recipient address
// holds a line break (two addresses on separate lines without a separator), a NUL or any other
// control character, or is longer than 254 bytes. Throws AppError.
void checkAddresses(const MailMessage &message);

// "Tue, 13 Aug 2013 14:05:09 +0200": RFC 5322, English names, the local time's UTC offset.
QByteArray rfc5322Date(const QDateTime &localTime);

// The display name or subject as the header carries it: unchanged when it is printable US-ASCII
// without a word too long for a folded line (77 characters), else RFC 2047 encoded words
// (Base64) in the codec's character set, separated by folding.
QByteArray encodeHeaderText(const QString &text, const AnsiCodec &codec = AnsiCodec());

// "\"Name\" <address>" (the address as the name when the name is empty); with a non-ASCII name
// the encoded words take the place of the quoted name.
QByteArray fromHeaderValue(const MailAddress &from, const AnsiCodec &codec = AnsiCodec());

// The whole message as the client hands it to DATA (before dot-stuffing): the headers From,
// Subject, To, Content-Type, MIME-Version and Date (the message's date, which must be valid), a
// blank line, the body; lines end in CR LF. A header line that would run past 78 characters is
// folded before a blank.
QByteArray renderMessage(const MailMessage &message, const AnsiCodec &codec = AnsiCodec());
