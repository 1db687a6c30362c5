#include "core/fileio.h"

#include "core/uilanguage.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

constexpr char tempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype tempSuffixLength = 6;

// Follows the symbolic links in the file's place while the user running the program owns them;
// path ends as the first that is no link (or does not exist). Another user's link may point
// anywhere, also at a file only the program's user may write.
bool followOwnLinks(QByteArray &path, int &errnum)
{
    const uid_t me = ::geteuid();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info = {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true; // a missing file is the open's to report
        if (info.st_uid != me) {
            errnum = foreignSymlink;
            return false;
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (size < 0 || size == target.size()) {
            errnum = size < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.truncate(size);
        if (!target.startsWith('/'))
            target.prepend(path.left(path.lastIndexOf('/') + 1));
        path = target;
    }
    errnum = ELOOP;
    return false;
}

// Where the file's data lives: through the user's own links to their file, so the temporary
// files lie beside that file.
struct WriteSite
{
    QByteArray target;
    QByteArray dir; // with its trailing slash; empty for the current folder
    QByteArray baseName;
};

bool findWriteSite(const QString &path, LinkUse links, WriteSite &site, int &errnum)
{
    site.target = QFile::encodeName(path);
    if (links == LinkUse::FollowOwn && !followOwnLinks(site.target, errnum))
        return false;
    const qsizetype slash = site.target.lastIndexOf('/');
    site.dir = slash < 0 ? QByteArray() : site.target.left(slash + 1);
    site.baseName = site.target.mid(slash + 1);
    return true;
}

QByteArray tempPrefix(const WriteSite &site)
{
    return '.' + site.baseName + '.';
}

bool isTempName(const QByteArray &name, const QByteArray &prefix)
{
    if (name.size() != prefix.size() + tempSuffixLength || !name.startsWith(prefix))
        return false;
    return std::all_of(name.end() - tempSuffixLength, name.end(),
                       [](char c) { return std::strchr(tempAlphabet, c) != nullptr && c != '\0'; });
}

// Opens a fresh file named like ".QuilmIP.txt.Ab3xYz" beside the target. Our own name generator
// instead of mkstemp lets the kernel apply the umask and default ACLs to the requested mode.
int createTempFile(const WriteSite &site, mode_t mode, QByteArray &tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(tempSuffixLength, '\0');
        for (char &c : suffix)
            c = tempAlphabet[QRandomGenerator::system()->bounded(int(sizeof tempAlphabet - 1))];
        tempPath = site.dir + tempPrefix(site) + suffix;
        const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

QString systemErrorText(int errnum)
{
    // An English run takes the C library's English texts; those below are the German system's.
    if (errnum >= 0 && activeUiLanguage() == UiLanguage::English) {
        if (const char *description = strerrordesc_np(errnum))
            return QString::fromUtf8(description);
    }
    switch (errnum) {
    case 0:
        return QStringLiteral("Der Vorgang wurde erfolgreich beendet");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case ENOENT:
        return QStringLiteral("Datei oder Verzeichnis nicht gefunden");
    case ENOSPC:
        return QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz verfügbar");
    case EROFS:
        return QStringLiteral("Schreibgeschütztes Dateisystem");
    case EISDIR:
        return QStringLiteral("Ist ein Verzeichnis");
    case ENOTDIR:
        return QStringLiteral("Ist kein Verzeichnis");
    case EDQUOT:
        return QStringLiteral("Das Speicherplatzkontingent ist überschritten");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    case EBUSY:
        return QStringLiteral("Das Gerät oder die Ressource ist belegt");
    case ETXTBSY:
        return QStringLiteral("Die Datei wird von einem anderen Prozess verwendet");
    case EMFILE:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case ENFILE:
        return QStringLiteral("Zu viele geöffnete Dateien im System");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang");
    case ELOOP:
        return QStringLiteral("Zu viele Ebenen symbolischer Verknüpfungen");
    case EEXIST:
        return QStringLiteral("Die Datei ist bereits vorhanden");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß");
    case ENOMEM:
        return QStringLiteral("Nicht genügend Arbeitsspeicher verfügbar");
    case EINVAL:
        return QStringLiteral("Ungültiges Argument");
    case EXDEV:
        return QStringLiteral("Ungültige Verknüpfung zwischen Geräten");
    case EAGAIN:
        return QStringLiteral("Die Ressource ist vorübergehend nicht verfügbar");
    case ENXIO:
        return QStringLiteral("Gerät oder Adresse nicht vorhanden");
    case ENODEV:
        return QStringLiteral("Gerät nicht vorhanden");
    case ESTALE:
        return QStringLiteral("Veralteter Dateiverweis im Netzwerkdateisystem");
    case ETIMEDOUT:
        return QStringLiteral("Zeitüberschreitung");
    case ECONNREFUSED:
        return QStringLiteral("Verbindung abgelehnt");
    case ECONNRESET:
        return QStringLiteral("Die Verbindung wurde vom Server zurückgesetzt");
    case ECONNABORTED:
        return QStringLiteral("Die Verbindung wurde abgebrochen");
    case EPIPE:
        return QStringLiteral("Die Verbindung wurde unterbrochen");
    case ENETUNREACH:
        return QStringLiteral("Das Netzwerk ist nicht erreichbar");
    case ENETDOWN:
        return QStringLiteral("Das Netzwerk ist nicht aktiv");
    case EHOSTUNREACH:
        return QStringLiteral("Keine Route zum Zielrechner");
    case EADDRNOTAVAIL:
        return QStringLiteral("Die angeforderte Adresse kann nicht zugewiesen werden");
    case EINTR:
        return QStringLiteral("Der Vorgang wurde unterbrochen");
    case EBADF:
        return QStringLiteral("Ungültiger Dateideskriptor");
    case ENOTEMPTY:
        return QStringLiteral("Das Verzeichnis ist nicht leer");
    case EMLINK:
        return QStringLiteral("Zu viele Verknüpfungen");
    case ESPIPE:
        return QStringLiteral("Die Position in der Datei lässt sich nicht setzen");
    case EOVERFLOW:
        return QStringLiteral("Der Wert ist für den Datentyp zu groß");
    case ENOLCK:
        return QStringLiteral("Keine Sperren verfügbar");
    case EDEADLK:
        return QStringLiteral("Eine gegenseitige Blockierung wurde vermieden");
    case EFAULT:
        return QStringLiteral("Ungültige Speicheradresse");
    case ERANGE:
        return QStringLiteral("Das Ergebnis liegt außerhalb des Wertebereichs");
    case EILSEQ:
        return QStringLiteral("Ungültige oder unvollständige Zeichenfolge");
    case ENOSYS:
        return QStringLiteral("Die Funktion ist nicht vorhanden");
    case EOPNOTSUPP:
        return QStringLiteral("Der Vorgang wird nicht unterstützt");
    case ECANCELED:
        return QStringLiteral("Der Vorgang wurde abgebrochen");
    case ENOTCONN:
        return QStringLiteral("Keine Verbindung vorhanden");
    case ENOTSOCK:
        return QStringLiteral("Kein Socket");
    case EADDRINUSE:
        return QStringLiteral("Die Adresse wird bereits verwendet");
    case EAFNOSUPPORT:
        return QStringLiteral("Die Adressfamilie wird nicht unterstützt");
    case EPROTONOSUPPORT:
        return QStringLiteral("Das Protokoll wird nicht unterstützt");
    case EPROTO:
        return QStringLiteral("Protokollfehler");
    case EMSGSIZE:
        return QStringLiteral("Die Nachricht ist zu lang");
    case ENOBUFS:
        return QStringLiteral("Kein Pufferspeicher verfügbar");
    case ENETRESET:
        return QStringLiteral("Die Verbindung wurde vom Netzwerk zurückgesetzt");
    case ESHUTDOWN:
        return QStringLiteral("Die Verbindung ist bereits geschlossen");
    case EHOSTDOWN:
        return QStringLiteral("Der Zielrechner ist nicht in Betrieb");
    case EALREADY:
    case EINPROGRESS:
        return QStringLiteral("Der Vorgang läuft bereits");
    case notARegularFile:
        return QCoreApplication::translate("FileIo", "Keine reguläre Datei");
    case foreignSymlink:
        return QCoreApplication::translate(
            "FileIo", "Symbolische Verknüpfung eines anderen Benutzers, ihr wird nicht "
                      "gefolgt");
    default:
        break;
    }
    // The C library's text follows the locale and is English in most; the name is the same in
    // every language and can be looked up.
    const char *name = strerrorname_np(errnum);
    return name ? QCoreApplication::translate("FileIo", "Systemfehler %1 (%2)")
                      .arg(errnum)
                      .arg(QLatin1StringView(name))
                : QCoreApplication::translate("FileIo", "Systemfehler %1").arg(errnum);
}

int openFile(const QString &path, int flags, int &errnum, mode_t mode)
{
    QByteArray native = QFile::encodeName(path);
    if (!followOwnLinks(native, errnum))
        return -1;
    int fd;
    // Without O_NONBLOCK a FIFO in the file's place would hold the open until the other side
    // comes. O_NOFOLLOW: a link put in place since it was looked at is not followed unseen.
    do
        fd = ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        errnum = errno;
    return fd;
}

int openRegularFile(const QString &path, struct stat &info, int &errnum)
{
    const int fd = openFile(path, O_RDONLY, errnum);
    if (fd < 0)
        return -1;

    // A FIFO blocks, a device such as /dev/zero never ends: only regular files are read.
    info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        errnum = S_ISDIR(info.st_mode) ? EISDIR : notARegularFile;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readWholeFile(const QString &path, QByteArray &bytes, int &errnum, qint64 maxBytes)
{
    bytes.clear();
    struct stat info;
    const int fd = openRegularFile(path, info, errnum);
    if (fd < 0)
        return false;
    // A file past the bound is not read (a sparse one may claim any length), nor one that grows
    // past it while read.
    const auto tooLong = [&] {
        errnum = EFBIG;
        ::close(fd);
        return false;
    };
    if (info.st_size > maxBytes)
        return tooLong();
    qsizetype capacity = 64 * 1024;
    if (info.st_size > 0)
        capacity = qsizetype(info.st_size) + 1; // +1 sees the end without growing
    QByteArray buffer(capacity, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + used, size_t(buffer.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            errnum = errno;
            closeKeepingErrno(fd);
            return false;
        }
        if (got == 0)
            break;
        used += got;
        if (used > maxBytes)
            return tooLong();
    }
    ::close(fd);
    buffer.truncate(used);
    bytes = std::move(buffer);
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access,
                         int &errnum, LinkUse links)
{
    return writeFileAtomically(
        path, [&bytes](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); }, access,
        errnum, links);
}

bool writeFileAtomically(const QString &path, const std::function<bool(int fd)> &write,
                         FileAccess access, int &errnum, LinkUse links)
{
    WriteSite site;
    if (!findWriteSite(path, links, site, errnum))
        return false;
    const QByteArray &target = site.target;
    const QByteArray &dir = site.dir;

    // A link still in the target's place (LinkUse::Replace) is replaced, never written through.
    struct stat existing = {};
    const bool exists = ::lstat(target.constData(), &existing) == 0 && !S_ISLNK(existing.st_mode);
    // A FIFO or device in the file's place is not ours to replace.
    if (exists && !S_ISREG(existing.st_mode)) {
        errnum = S_ISDIR(existing.st_mode) ? EISDIR : notARegularFile;
        return false;
    }
    const mode_t createMode = access == FileAccess::OwnerOnly || exists ? 0600 : 0666;

    QByteArray tempPath;
    const int fd = createTempFile(site, createMode, tempPath);
    if (fd < 0) {
        errnum = errno;
        return false;
    }

    const auto fail = [&] {
        errnum = errno;
        ::close(fd);
        ::unlink(tempPath.constData());
        return false;
    };

    if (exists) {
        // A file that holds passwords loses any access by others it may have had.
        const mode_t keptBits = access == FileAccess::OwnerOnly ? 0700 : 07777;
        if (::fchmod(fd, existing.st_mode & keptBits) != 0)
            return fail();
        // Only root can hand the file back to its owner; should that fail, it stays ours.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)!::fchown(fd, existing.st_uid, existing.st_gid);
    } else if (access == FileAccess::OwnerOnly && ::fchmod(fd, 0600) != 0) {
        return fail();
    }

    if (!write(fd))
        return fail();
    if (::fsync(fd) != 0 && errno != EINVAL)
        return fail();
    if (::close(fd) != 0 && errno != EINTR) {
        errnum = errno;
        ::unlink(tempPath.constData());
        return false;
    }
    if (::rename(tempPath.constData(), target.constData()) != 0) {
        errnum = errno;
        ::unlink(tempPath.constData());
        return false;
    }

    // Make the rename itself durable; the data is already safe, so failure here is not fatal.
    const int dirFd =
        ::open(dir.isEmpty() ? "." : dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void removeStaleTempFiles(const QString &path)
{
    WriteSite site;
    int errnum = 0;
    if (!findWriteSite(path, LinkUse::FollowOwn, site, errnum))
        return; // no write goes there either
    const QByteArray prefix = tempPrefix(site);
    DIR *folder = ::opendir(site.dir.isEmpty() ? "." : site.dir.constData());
    if (!folder)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (!isTempName(name, prefix))
            continue;
        // Only a plain file of this user: another user's save in a shared folder stays.
        struct stat info = {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == me)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}
