#pragma once

#include <QByteArray>
#include <QString>

// The operating system's message for an errno value, in German, for the end of an error text.
QString systemErrorText(int errnum);

// Reads the whole file. On failure returns false and leaves the reason in errnum.
bool readWholeFile(const QString &path, QByteArray &bytes, int &errnum);

enum class FileAccess
{
    Default,
    OwnerOnly
};

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path, so
// that a crash or a full disk never leaves half a file. An existing file keeps its permissions;
// OwnerOnly makes the file readable by its owner alone, also when it exists. On failure returns
// false, leaves the old file untouched and the reason in errnum.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access,
                         int &errnum);
