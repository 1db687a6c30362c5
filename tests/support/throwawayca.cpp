#include "support/throwawayca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// Small and quick to make; every TLS stack in use reads P-256.
const QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                            QStringLiteral("-nodes")};
} // namespace

bool ThrowawayCa::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) +
                  QStringLiteral(": ") + process.errorString() + QLatin1Char(' ') +
                  QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool ThrowawayCa::create()
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return false;
    }
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                   QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")),
                               QStringLiteral("-out"), caFile(), QStringLiteral("-days"),
                               QStringLiteral("2"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=QuilmIP Test-CA"), QStringLiteral("-addext"),
                               QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool ThrowawayCa::issue(const QString &name, const QString &subjectAltName, int days)
{
    const QString request = path(name + QStringLiteral(".csr"));
    const QString extensions = path(name + QStringLiteral(".ext"));
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QStringLiteral("subjectAltName=%1\nextendedKeyUsage=serverAuth\n")
                       .arg(subjectAltName)
                       .toUtf8()) < 0) {
        m_error = file.errorString();
        return false;
    }
    file.close();
    return openssl(QStringList{QStringLiteral("req")} + newKey +
                   QStringList{QStringLiteral("-keyout"), keyFile(name), QStringLiteral("-out"),
                               request, QStringLiteral("-subj"), QStringLiteral("/CN=") + name}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                    QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
                    path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QString::number(days), QStringLiteral("-extfile"),
                    extensions, QStringLiteral("-out"), certificateFile(name)});
}

QString ThrowawayCa::hashedFolder()
{
    const QString folder = path(QStringLiteral("certs"));
    QFile::remove(folder + QStringLiteral("/ca.pem"));
    if (!QDir().mkpath(folder) || !QFile::copy(caFile(), folder + QStringLiteral("/ca.pem"))) {
        m_error = QStringLiteral("cannot fill ") + folder;
        return {};
    }
    return openssl({QStringLiteral("rehash"), folder}) ? folder : QString();
}
