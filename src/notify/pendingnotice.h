#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A notice that not every channel has received: its run failed, a channel was held, or the
// program closed during it. Kept in a file of the data folder, so that the next start of the
// program delivers the rest instead of counting the address as notified.
struct PendingNotice
{
    QString address;
    QString ipv6;            // empty while the IPv6 address is not watched or none is known
    QString previous;        // the address notified before this one
    QString previousIpv6;    // the same for IPv6
    QStringList undelivered; // the names of the channels that have not received it

    bool operator==(const PendingNotice &) const = default;
};

// The notice the file holds; none when it is missing or unreadable (a notice is then sent to
// every channel again, which loses nothing).
std::optional<PendingNotice> readPendingNotice(const QString &path);
// Written whole and renamed into place. Throws AppError.
void writePendingNotice(const QString &path, const PendingNotice &notice);
// Throws AppError when a file that exists cannot be removed: it would be delivered again.
void removePendingNotice(const QString &path);
