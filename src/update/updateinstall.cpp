#include "update/updateinstall.h"

#include "core/fileio.h"
#include "core/installplace.h"
#include "update/signature.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString nothingInstalled()
{
    return QCoreApplication::translate("UpdateInstall", " Es wird nichts installiert.");
}

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

// The file that the program file stands for: itself, or the end of its symbolic links. A link
// is followed only when the running user owns it (the kernel's protected-symlinks rule); any
// other stops the update with a message naming it.
struct ProgramTarget
{
    QString file;
    QString error; // with nothingInstalled(); empty when file is found
};

ProgramTarget programTarget(const QString &programFile)
{
    QByteArray path = QFile::encodeName(QFileInfo(programFile).absoluteFilePath());
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info = {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return {QFile::decodeName(path), {}};
        if (info.st_uid != ::geteuid())
            return {{},
                    QCoreApplication::translate(
                        "UpdateInstall",
                        "Die Programmdatei \"%1\" ist eine symbolische Verknüpfung, "
                        "die nicht Ihnen gehört; ihr wird nicht gefolgt.")
                            .arg(QFile::decodeName(path)) +
                        nothingInstalled()};
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length == target.size())
            break;
        target.truncate(length);
        path = target.startsWith('/') ? target : path.left(path.lastIndexOf('/') + 1) + target;
    }
    return {{},
            QCoreApplication::translate("UpdateInstall",
                                        "Die Verknüpfung \"%1\" führt zu keiner Programmdatei.")
                    .arg(programFile) +
                nothingInstalled()};
}

// The previous program, kept beside the program file's target until the next start.
QString oldProgramPath(const QString &targetFile)
{
    return folderOf(targetFile) + QStringLiteral("/quilmip.old");
}

// Where the new program goes, or why it cannot go there.
ProgramTarget installTarget(const QString &programFile)
{
    ProgramTarget target = programTarget(programFile);
    if (!target.error.isEmpty())
        return target;
    for (const QString &folder : {folderOf(programFile), folderOf(target.file)}) {
        if (isPackageProgramFolder(folder))
            return {{},
                    QCoreApplication::translate(
                        "UpdateInstall",
                        "Das Programm ist in \"%1\" installiert; diese Installation "
                        "wird über die Paketverwaltung aktualisiert.")
                            .arg(folder) +
                        nothingInstalled()};
    }
    const QString folder = folderOf(target.file);
    QTemporaryFile probe(folder + QStringLiteral("/.quilmip-probe-XXXXXX"));
    if (!probe.open())
        return {{},
                QCoreApplication::translate(
                    "UpdateInstall",
                    "Der Programmordner \"%1\" ist nicht beschreibbar (%2). Ein "
                    "systemweit installiertes Programm wird über die Paketverwaltung "
                    "aktualisiert.")
                        .arg(folder, probe.errorString()) +
                    nothingInstalled()};
    return target;
}
} // namespace

QString downloadUrl(const QString &updateFileUrl, const UpdateDownload &download)
{
    const QUrl url = QUrl(updateFileUrl).resolved(QUrl(download.file));
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

PayloadResult downloadPayload(const QString &url, const UpdateDownload &download,
                              const ProxySettings &proxy,
                              const std::function<void(qint64, qint64)> &onProgress,
                              const std::atomic_bool &abort)
{
    PayloadResult result;
    if (url.isEmpty()) {
        result.error =
            QCoreApplication::translate("UpdateInstall",
                                        "Die Update-Datei nennt keine gültige Download-Adresse.") +
            nothingInstalled();
        return result;
    }
    HttpRequest request;
    request.url = url;
    request.userAgent = QByteArrayLiteral("TWebUpdate");
    request.proxy = proxy;
    // The signed update file declares the size: nothing larger is taken in.
    request.limits.maxBodyBytes = download.size;
    // The user can cancel at any time; the stall bound catches a server that stops sending.
    request.limits.totalTimeout = std::chrono::hours(2);
    request.onProgress = [&onProgress, &download](qint64 received, qint64 total) {
        if (onProgress)
            onProgress(received, total > 0 ? total : download.size);
    };
    HttpResponse response = httpGet(request, abort);
    if (abort.load()) {
        result.error =
            QCoreApplication::translate("UpdateInstall", "Der Download wurde abgebrochen.") +
            nothingInstalled();
        return result;
    }
    if (response.status != 200 && response.status != 0) {
        result.error = QCoreApplication::translate(
                           "UpdateInstall", "Der Server liefert die Datei nicht (HTTP-Status %1).")
                           .arg(response.status) +
                       nothingInstalled();
        return result;
    }
    if (!response.transferred) {
        result.error = response.error + nothingInstalled();
        return result;
    }
    if (response.body.size() != download.size) {
        result.error = QCoreApplication::translate(
                           "UpdateInstall", "Die heruntergeladene Datei hat %1 statt %2 Bytes.")
                           .arg(response.body.size())
                           .arg(download.size) +
                       nothingInstalled();
        return result;
    }
    if (sha256(response.body) != download.sha256) {
        result.error =
            QCoreApplication::translate(
                "UpdateInstall", "Die Prüfsumme (SHA-256) der heruntergeladenen Datei stimmt "
                                 "nicht.") +
            nothingInstalled();
        return result;
    }
    result.bytes = std::move(response.body);
    return result;
}

QString programFolderProblem(const QString &programFile)
{
    return installTarget(programFile).error;
}

QString installProgram(const QString &programFile, const QByteArray &payload)
{
    const ProgramTarget target = installTarget(programFile);
    if (!target.error.isEmpty())
        return target.error;
    // A link to the program stays as it is; the new program replaces the file it leads to.
    const QString &file = target.file;
    const QString oldPath = oldProgramPath(file);
    QFile::remove(oldPath);
    // A hard link keeps the previous program without copying it; a copy where links fail.
    const QByteArray program = QFile::encodeName(file);
    const QByteArray old = QFile::encodeName(oldPath);
    if (::link(program.constData(), old.constData()) != 0 && !QFile::copy(file, oldPath))
        return QCoreApplication::translate(
                   "UpdateInstall",
                   "Das bisherige Programm kann nicht als \"%1\" aufbewahrt werden.")
                   .arg(oldPath) +
               nothingInstalled();

    int errnum = 0;
    if (!writeFileAtomically(file, payload, FileAccess::Default, errnum)) {
        QFile::remove(oldPath);
        return QCoreApplication::translate(
                   "UpdateInstall",
                   "Das neue Programm kann nicht nach \"%1\" geschrieben werden (%2).")
                   .arg(file, systemErrorText(errnum)) +
               nothingInstalled();
    }
    return {};
}

void removeUpdateLeftovers(const QString &programFile)
{
    const ProgramTarget target = programTarget(programFile);
    // An installed program is never updated in its place: nothing there is ours.
    if (!target.error.isEmpty() || isPackageProgramFolder(folderOf(target.file)))
        return;
    QFile::remove(oldProgramPath(target.file));
    removeStaleTempFiles(target.file);
}
