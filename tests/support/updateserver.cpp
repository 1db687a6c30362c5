#include "support/updateserver.h"

#include "support/testpaths.h"
#include "update/updatefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
const QString localhost = QStringLiteral("127.0.0.1");

bool runTool(const QStringList &arguments, QByteArray &output, QString &error)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/python3"),
               QStringList{TestPaths::sourceDir() + QStringLiteral("/server/quilmip-sign-update")} +
                   arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        error = QStringLiteral("quilmip-sign-update %1: %2 %3")
                    .arg(arguments.value(0), tool.errorString(),
                         QString::fromUtf8(tool.readAllStandardError()));
        return false;
    }
    output = tool.readAllStandardOutput();
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

bool UpdateKey::create(QString &error)
{
    QByteArray output;
    if (!m_dir.isValid() || !runTool({QStringLiteral("newkey"), privateKeyFile()}, output, error))
        return false;
    m_publicKey = QByteArray::fromHex(output.trimmed());
    return m_publicKey.size() == 32;
}

QByteArray UpdateKey::sign(const QByteArray &unsigned_, QString &error, const QString &folder) const
{
    const QString outDir = folder.isEmpty() ? m_dir.path() : folder;
    const QString in = m_dir.filePath(QStringLiteral("unsigned.INF"));
    const QString out = QDir(outDir).filePath(QStringLiteral("QuilmIP.INF"));
    QByteArray output;
    if (!writeFile(in, unsigned_) ||
        !runTool({QStringLiteral("sign"), privateKeyFile(), in, out}, output, error))
        return {};
    return readFile(out);
}

QByteArray updateFileText(const QString &version, const QString &file, const QString &whatsNew,
                          const QString &license, const QString &extraDownload,
                          const QString &platform)
{
    QString text = QStringLiteral("[Update]\nVersion=%1\nDate=2026-12-12\nWhatsNew=%2\n")
                       .arg(version, whatsNew);
    if (!license.isEmpty())
        text += QStringLiteral("License=%1\n").arg(license);
    text += QStringLiteral("\n[Download %1]\nFile=%2\n%3").arg(platform, file, extraDownload);
    return text.toUtf8();
}

QString UpdateServer::fileUrl() const
{
    return QStringLiteral("http://") + host() + QStringLiteral("/secure/QuilmIP.INF");
}

bool UpdateServer::publish(const UpdateKey &key, const QString &version, const QByteArray &payload,
                           QString &error, const QString &license, const QString &platform)
{
    const QString name = QStringLiteral("quilmip-%1").arg(version);
    if (!writeFile(QDir(secureFolder()).filePath(name), payload)) {
        error = QStringLiteral("cannot write the payload");
        return false;
    }
    return !key.sign(updateFileText(version, name, QStringLiteral("Neu in %1").arg(version),
                                    license, {}, platform),
                     error, secureFolder())
                .isEmpty();
}

bool UpdateServer::publishRaw(const QByteArray &updateFile)
{
    return writeFile(QDir(secureFolder()).filePath(QStringLiteral("QuilmIP.INF")), updateFile);
}

int UpdateServer::updateFileRequests() const
{
    return int(readFile(filePath(QStringLiteral("requests.log"))).count('\n'));
}

void UpdateServer::setHeld(bool held)
{
    const QString hold = filePath(QStringLiteral("hold"));
    if (held)
        writeFile(hold, {});
    else
        QFile::remove(hold);
}

ServerProcess::Command UpdateServer::prepare(quint16 port)
{
    QDir(dirPath()).mkpath(QStringLiteral("docroot/secure"));
    return {QStringLiteral("/usr/bin/php"),
            {QStringLiteral("-n"), QStringLiteral("-S"),
             localhost + QLatin1Char(':') + QString::number(port), QStringLiteral("-t"),
             filePath(QStringLiteral("docroot")),
             TestPaths::sourceDir() + QStringLiteral("/tests/support/updaterouter.php")}};
}
