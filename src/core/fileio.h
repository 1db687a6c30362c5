#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <limits>
#include <sys/stat.h>

// Writes all bytes, going on after interruptions. On failure returns false with errno set.
bool writeAll(int fd, const char *data, qsizetype size);

// The operating system's message for an errno value, in German, for the end of an error text;
// a rare one as its number and symbolic name ("Systemfehler 127 (EKEYEXPIRED)").
QString systemErrorText(int errnum);

// The reason, in errnum, when a path names something other than a regular file or folder
// (a FIFO, a device, a socket); systemErrorText gives its text.
inline constexpr int notARegularFile = -1;
// The reason, in errnum, when a symbolic link in the file's place belongs to another user.
inline constexpr int foreignSymlink = -2;

// Opens path with flags (O_NONBLOCK and O_CLOEXEC added: a FIFO never holds the open). A symbolic
// link in the file's place is followed only while the user running the program owns it, as the
// kernel's protected-symlinks rule does; another user's link fails with foreignSymlink. -1 with
// the reason in errnum.
int openFile(const QString &path, int flags, int &errnum, mode_t mode = 0);

// Opens a regular file for reading and returns its descriptor with its status in info. A FIFO,
// a device or a folder in its place fails at once (never blocks); -1 with the reason in errnum.
// Links are followed as by openFile.
int openRegularFile(const QString &path, struct stat &info, int &errnum);

// Reads the whole file, which must be a regular file: a FIFO or a device in its place fails at
// once instead of blocking or reading without end. A file longer than maxBytes fails with EFBIG,
// unread. On failure returns false and leaves the reason in errnum.
bool readWholeFile(const QString &path, QByteArray &bytes, int &errnum,
                   qint64 maxBytes = std::numeric_limits<qint64>::max());

enum class FileAccess
{
    Default,
    OwnerOnly
};

// What a write does with a symbolic link in the file's place.
enum class LinkUse
{
    FollowOwn, // writes through the user's own link, as openFile; refuses another user's
    Replace    // puts the file in the link's place
};

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path, so
// that a crash or a full disk never leaves half a file. An existing file keeps its permissions;
// OwnerOnly makes the file readable by its owner alone, also when it exists. On failure returns
// false, leaves the old file untouched and the reason in errnum; a FIFO, device or folder in the
// file's place is a failure and stays.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access,
                         int &errnum, LinkUse links = LinkUse::FollowOwn);
// As above, with the content written by write(fd), which returns false with errno set on failure.
bool writeFileAtomically(const QString &path, const std::function<bool(int fd)> &write,
                         FileAccess access, int &errnum, LinkUse links = LinkUse::FollowOwn);

// Removes the temporary files that writeFileAtomically leaves beside path when the process is
// killed during a write. Only while no write to path can be in progress (at start).
void removeStaleTempFiles(const QString &path);
