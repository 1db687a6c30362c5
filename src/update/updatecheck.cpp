#include "update/updatecheck.h"

#include "core/buildconfig.h"
#include "update/version.h"

#include <QCoreApplication>

namespace {
UpdateCheckResult failed(UpdateStatus status, const QString &error)
{
    UpdateCheckResult result;
    result.status = status;
    result.error = error;
    return result;
}
} // namespace

UpdateSource defaultUpdateSource()
{
    return {QStringLiteral("http://%1/secure/QuilmIP.INF").arg(QLatin1String(BuildConfig::webHost)),
            QByteArray::fromHex(BuildConfig::updateKey)};
}

QString runningVersion()
{
    return QLatin1String(BuildConfig::fileVersion);
}

UpdateCheckResult checkForUpdate(const UpdateSource &source, const ProxySettings &proxy,
                                 const std::atomic_bool &abort)
{
    if (source.fileUrl.isEmpty())
        return failed(UpdateStatus::Unreachable,
                      QCoreApplication::translate(
                          "UpdateCheck", "Für dieses Programm ist kein Update-Server bekannt."));
    HttpRequest request;
    request.url = source.fileUrl;
    request.userAgent = QByteArrayLiteral("TWebUpdate");
    request.proxy = proxy;
    request.limits.maxBodyBytes = maxUpdateFileBytes;
    const HttpResponse response = httpGet(request, abort);
    if (response.status != 200 && response.status != 0)
        return failed(UpdateStatus::NoUpdateFile,
                      QCoreApplication::translate("UpdateCheck",
                                                  "Der Update-Server antwortet mit HTTP-Status %1.")
                          .arg(response.status));
    if (!response.transferred)
        return failed(UpdateStatus::Unreachable, response.error);

    UpdateFileResult file = parseUpdateFile(response.body, source.publicKey);
    if (file.problem != UpdateFileProblem::None) {
        UpdateCheckResult result = failed(UpdateStatus::Rejected, file.error);
        result.problem = file.problem;
        return result;
    }
    UpdateCheckResult result;
    result.info = std::move(file.info);
    if (compareVersions(result.info.versionParts, *parseVersion(runningVersion())) <= 0) {
        result.status = UpdateStatus::Current;
        return result;
    }
    // A newer version that brings nothing for this platform is no update here: offering it
    // would open a wizard that can only fail.
    const auto download = result.info.downloads.constFind(currentPlatform());
    if (download == result.info.downloads.constEnd()) {
        result.status = UpdateStatus::NoDownload;
        return result;
    }
    result.download = *download;
    result.status = UpdateStatus::Available;
    return result;
}
