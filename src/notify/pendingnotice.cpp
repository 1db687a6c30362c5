/*
 * Keeps a pending notice as five string values in one INI section and reads it back. The
 * undelivered channel names are stored as one comma-joined value, and removing the file ends the
 * notice.
 */
#include "notify/pendingnotice.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "store/inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace {
// These section and key names are the file's format; a notice written under other names reads back
// as none.
const QString section = QStringLiteral("Benachrichtigung");
const QString addressKey = QStringLiteral("IP");
const QString ipv6Key = QStringLiteral("IPv6");
const QString previousKey = QStringLiteral("vorherigeIP");
const QString previousIpv6Key = QStringLiteral("vorherigeIPv6");
const QString undeliveredKey = QStringLiteral("offen");
} // namespace

std::optional<PendingNotice> readPendingNotice(const QString &path)
{
    const IniDocument file = IniFile(path).read();
    PendingNotice notice;
    notice.address = file.ReadString(section, addressKey, QString());
    notice.ipv6 = file.ReadString(section, ipv6Key, QString());
    notice.previous = file.ReadString(section, previousKey, QString());
    notice.previousIpv6 = file.ReadString(section, previousIpv6Key, QString());
    // Empty parts are skipped, so an empty value gives an empty list rather than one empty name.
    notice.undelivered =
        file.ReadString(section, undeliveredKey, QString()).split(u',', Qt::SkipEmptyParts);
    // A file with neither address, such as one lacking these keys, counts as no notice.
    if (notice.address.isEmpty() && notice.ipv6.isEmpty())
        return std::nullopt;
    return notice;
}

void writePendingNotice(const QString &path, const PendingNotice &notice)
{
    IniFile ini(path);
    IniDocument file(AnsiCodec(), {});
    file.WriteString(section, addressKey, notice.address);
    file.WriteString(section, ipv6Key, notice.ipv6);
    file.WriteString(section, previousKey, notice.previous);
    file.WriteString(section, previousIpv6Key, notice.previousIpv6);
    file.WriteString(section, undeliveredKey, notice.undelivered.join(u','));
    ini.write(file);
}

void removePendingNotice(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // ENOENT passes: a file that is already gone leaves no notice to deliver again.
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw AppError(QCoreApplication::translate("PendingNotice",
                                                   "Datei \"%1\" kann nicht gelöscht werden. %2")
                           .arg(path, systemErrorText(errno)));
}
