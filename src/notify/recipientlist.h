#pragma once

#include <QList>
#include <QString>

// One address entry of a message: the From entry or a recipient.
struct MailAddress
{
    QString name;    // display name, may be empty
    QString address; // as the user wrote it

    bool operator==(const MailAddress &) const = default;
};

// The entry rules: one entry's text to display name and address. Blanks and control characters
// at both ends go; a bare address stays as it is; "Name <address>" splits at the angle
// brackets; a quoted display name loses its quotes and the blanks at its ends; text in
// parentheses is a comment and is dropped.
MailAddress parseAddressEntry(const QString &text);

// The list rules: the text of the recipient field to its entries, in order. Semicolons and
// commas end entries (not inside quotes or comments), a colon drops the group label in front of
// it, line breaks and blanks do not separate.
QList<MailAddress> parseRecipientList(const QString &text);
