#include "support/webcallserver.h"

#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

void WebCallServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

QString WebCallServer::url(const QString &pathAndQuery) const
{
    return (m_certificateFile.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://")) +
           host() + QLatin1Char('/') + pathAndQuery;
}

void WebCallServer::answer(const QString &path, int status, const QByteArray &body,
                           const QMap<QString, QString> &headers)
{
    const QString base = filePath(QStringLiteral("answers/") + path);
    QDir().mkpath(QFileInfo(base).path());
    QJsonObject headerObject;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        headerObject.insert(it.key(), it.value());
    writeFile(base + QStringLiteral(".body"), body);
    // Last, so that the server never takes a new status with the old body.
    writeFile(base + QStringLiteral(".json"),
              QJsonDocument(QJsonObject{{QStringLiteral("status"), status},
                                        {QStringLiteral("headers"), headerObject}})
                  .toJson());
}

void WebCallServer::redirect(const QString &path, const QString &location, int status)
{
    answer(path, status, {}, {{QStringLiteral("Location"), location}});
}

QList<WebCallServer::Request> WebCallServer::receivedRequests() const
{
    QList<Request> requests;
    QFile file(filePath(QStringLiteral("requests.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    const auto text = [](const QJsonValue &base64) {
        return QString::fromUtf8(QByteArray::fromBase64(base64.toString().toLatin1()));
    };
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue;
        Request request;
        request.method = object.value(QStringLiteral("method")).toString();
        request.path = object.value(QStringLiteral("path")).toString();
        const QJsonObject headers = object.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.headers.insert(it.key(), it.value().toString());
        request.body =
            QByteArray::fromBase64(object.value(QStringLiteral("body")).toString().toLatin1());
        request.hasCredentials = object.value(QStringLiteral("user")).isString();
        request.user = text(object.value(QStringLiteral("user")));
        request.password = text(object.value(QStringLiteral("password")));
        requests.append(request);
    }
    return requests;
}

void WebCallServer::clearReceived()
{
    QFile::remove(filePath(QStringLiteral("requests.jsonl")));
}

ServerProcess::Command WebCallServer::prepare(quint16 port)
{
    QStringList arguments{TestPaths::sourceDir() +
                              QStringLiteral("/tests/support/webcallserver.py"),
                          QString::number(port), dirPath()};
    if (!m_certificateFile.isEmpty())
        arguments << m_certificateFile << m_keyFile;
    return {QStringLiteral("/usr/bin/python3"), arguments};
}
