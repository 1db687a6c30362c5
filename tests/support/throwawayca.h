#pragma once

#include <QString>
#include <QTemporaryDir>

// A certificate authority made at test time with the openssl command line, and server
// certificates it signs. Trusted by the program under test through SSL_CERT_FILE = caFile().
class ThrowawayCa
{
public:
    // Makes the CA's key and certificate; false (see errorString) when openssl failed.
    bool create();
    // A key and certificate named name, for the given subjectAltName ("IP:127.0.0.1",
    // "DNS:andere.example"), valid from now for the given days (-1: expired since yesterday).
    bool issue(const QString &name, const QString &subjectAltName, int days = 2);

    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    // A folder with the CA's certificate under its hash name, as SSL_CERT_DIR names one; empty
    // (see errorString) when openssl failed.
    QString hashedFolder();
    QString certificateFile(const QString &name) const
    {
        return path(name + QStringLiteral(".pem"));
    }
    QString keyFile(const QString &name) const { return path(name + QStringLiteral(".key")); }
    QString errorString() const { return m_error; }

private:
    QString path(const QString &file) const { return m_dir.filePath(file); }
    bool openssl(const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
