#include "support/ftpserver.h"

#include "support/testpaths.h"

#include <QDir>
#include <QFile>

namespace {
// Known to ftpserver.py as well.
const QString commandLog = QStringLiteral("commands.log");
const QString stallFile = QStringLiteral("stall");
const QString stallLog = QStringLiteral("stalls.log");
const QString refuseFile = QStringLiteral("refuse");
const QString certificateFile = QStringLiteral("certificate");
} // namespace

QString FtpServer::homePath() const
{
    return filePath(QStringLiteral("home"));
}

void FtpServer::reset()
{
    QDir(homePath()).removeRecursively();
    QDir().mkpath(homePath());
    QFile::remove(filePath(commandLog));
    QFile::remove(filePath(stallFile));
    QFile::remove(filePath(stallLog));
    QFile::remove(filePath(refuseFile));
}

void FtpServer::refuseCommand(const QByteArray &command)
{
    writeFile(filePath(refuseFile), command);
}

void FtpServer::stallFromReply(const QByteArray &replyStart)
{
    writeFile(filePath(stallFile), replyStart);
}

bool FtpServer::hasStalled() const
{
    return QFile::exists(filePath(stallLog));
}

QStringList FtpServer::receivedCommands() const
{
    QFile file(filePath(commandLog));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FtpServer::useCertificate(const QString &pemPath)
{
    writeFile(filePath(certificateFile), pemPath.toUtf8());
}

ServerProcess::Command FtpServer::prepare(quint16 port)
{
    reset();
    QStringList arguments = {TestPaths::sourceDir() + QStringLiteral("/tests/support/ftpserver.py"),
                             QStringLiteral("--port"),
                             QString::number(port),
                             QStringLiteral("--user"),
                             user(),
                             QStringLiteral("--password"),
                             password(),
                             QStringLiteral("--home"),
                             homePath()};
    if (m_security == Security::ExplicitTls)
        arguments.append(QStringLiteral("--tls"));
    return {QStringLiteral("/usr/bin/python3"), arguments};
}
