#pragma once

#include "net/httpget.h"
#include "update/updatefile.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// The download entry's address: its file resolved against the update file's address.
// Empty when that gives no http or https address.
QString downloadUrl(const QString &updateFileUrl, const UpdateDownload &download);

struct PayloadResult
{
    QByteArray bytes; // the checked payload; empty on failure
    QString error;    // empty on success
};

// Downloads the payload into memory and checks its size and SHA-256 against the entry, before
// anything on disk is touched. Blocks; meant for a worker thread. A set abort flag cancels.
PayloadResult downloadPayload(const QString &url, const UpdateDownload &download,
                              const ProxySettings &proxy,
                              const std::function<void(qint64, qint64)> &onProgress,
                              const std::atomic_bool &abort);

// Why the program file cannot be replaced by a new one, in words; empty when it can. Refused: a
// program in the program folder of an installation (isPackageProgramFolder), which the package
// manager updates; a symbolic link that the running user does not own; a folder that the user
// cannot write.
QString programFolderProblem(const QString &programFile);

// Replaces the program file by the payload: the new file is written beside it and renamed over
// it, so that the program file is always whole; the previous one is kept as "quilmip.old". A
// program file that is a symbolic link stays a link: the file it leads to is replaced, and
// "quilmip.old" lies beside that file. Returns the error, empty on success; on failure
// the program file is untouched and no file of the attempt is left.
QString installProgram(const QString &programFile, const QByteArray &payload);

// At start, while no update can run: removes what an update leaves beside the program file, the
// previous program and the temporary file of an install that was killed halfway.
void removeUpdateLeftovers(const QString &programFile);
