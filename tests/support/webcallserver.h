#pragma once

#include "support/localservers.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The other end of a web call: a DNS provider's update address or a push service. python's
// http.server on 127.0.0.1, over TLS when given a certificate and key before start(). Every path
// answers 200 with an empty body until the test chooses otherwise; every request is recorded whole.
class WebCallServer : public ServerProcess
{
public:
    void useTls(const QString &certificateFile, const QString &keyFile);
    // "http(s)://127.0.0.1:PORT/" + pathAndQuery
    QString url(const QString &pathAndQuery) const;

    // The answer to path (without query) until the next choice for it.
    void answer(const QString &path, int status, const QByteArray &body,
                const QMap<QString, QString> &headers = {});
    void redirect(const QString &path, const QString &location, int status = 302);

    struct Request
    {
        QString method;
        QString path;                   // with the query, as sent
        QMap<QString, QString> headers; // names in small letters
        QByteArray body;
        bool hasCredentials = false; // Basic authorization, decoded below
        QString user;
        QString password;

        QString header(const QString &name) const { return headers.value(name.toLower()); }
    };
    QList<Request> receivedRequests() const;
    void clearReceived();

protected:
    Command prepare(quint16 port) override;

private:
    QString m_certificateFile;
    QString m_keyFile;
};
