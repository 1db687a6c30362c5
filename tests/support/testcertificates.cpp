#include "support/testcertificates.h"

#include <QFile>

namespace {

QString kindName(TestCertificates::Kind kind)
{
    switch (kind) {
    case TestCertificates::Kind::WrongName:
        return QStringLiteral("wrongname");
    case TestCertificates::Kind::Expired:
        return QStringLiteral("expired");
    case TestCertificates::Kind::UnknownIssuer:
        return QStringLiteral("unknownissuer");
    case TestCertificates::Kind::Valid:
        break;
    }
    return QStringLiteral("valid");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The certificate and the server's key go into one file.
bool TestCertificates::issue(ThrowawayCa &authority, Kind kind, const QString &subjectAltName,
                             int days)
{
    const QString name = kindName(kind);
    if (!authority.issue(name, subjectAltName, days)) {
        m_error = authority.errorString();
        return false;
    }
    QFile pem(pemFile(kind));
    if (!pem.open(QIODevice::WriteOnly) || pem.write(readAll(authority.certificateFile(name)) +
                                                     readAll(authority.keyFile(name))) <= 0) {
        m_error = pem.errorString();
        return false;
    }
    return true;
}

bool TestCertificates::create()
{
    if (!m_trusted.create() || !m_unknown.create()) {
        m_error = m_trusted.errorString() + m_unknown.errorString();
        return false;
    }
    const QString localhost = QStringLiteral("IP:127.0.0.1");
    return issue(m_trusted, Kind::Valid, localhost) &&
           issue(m_trusted, Kind::WrongName, QStringLiteral("DNS:falsch.example")) &&
           issue(m_trusted, Kind::Expired, localhost, -1) &&
           issue(m_unknown, Kind::UnknownIssuer, localhost);
}

void TestCertificates::trust() const
{
    qunsetenv("SSL_CERT_DIR");
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_trusted.caFile()));
}

bool TestCertificates::trustThroughFolder()
{
    const QString folder = m_trusted.hashedFolder();
    if (folder.isEmpty()) {
        m_error = m_trusted.errorString();
        return false;
    }
    qunsetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_DIR", QFile::encodeName(folder));
    return true;
}

QString TestCertificates::pemFile(Kind kind) const
{
    return m_dir.filePath(kindName(kind) + QStringLiteral(".pem"));
}
