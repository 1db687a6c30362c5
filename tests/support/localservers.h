#pragma once

#include "net/httpget.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

// Real servers for the network tests. All of them listen on 127.0.0.1 only.
namespace LocalServers {

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
quint16 freePort();

// Waits until 127.0.0.1:port accepts a connection. Gives up after timeoutMs, or at once when the
// given process has ended.
bool waitForPort(quint16 port, int timeoutMs, const QProcess *process = nullptr,
                 const QString &address = QStringLiteral("127.0.0.1"));

} // namespace LocalServers

// A server program running in a temporary folder of its own. A subclass writes its files there
// and names the command line; the program is killed in stop(), in the destructor, and by the
// kernel if the test process dies first.
// Bounds short enough for a stalling server, long enough for a busy machine.
inline HttpLimits testLimits()
{
    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(5000);
    limits.stallTimeout = std::chrono::milliseconds(1000);
    return limits;
}

class ServerProcess
{
public:
    ServerProcess();
    virtual ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts on the given port, or on a free one for 0, and returns once the port accepts
    // connections. False when the program could not be started or never listened.
    bool start(quint16 port = 0);
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString host() const; // "127.0.0.1:PORT", or "[::1]:PORT" for a server on ::1
    QString dirPath() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString output() const; // what the program wrote to stdout and stderr
    QString errorString() const { return m_error; }

protected:
    struct Command
    {
        QString program;
        QStringList arguments;
    };
    // Writes the program's files for the given port and returns its command line.
    virtual Command prepare(quint16 port) = 0;
    virtual QProcessEnvironment environment() const;
    // Where the program listens: 127.0.0.1, or ::1.
    virtual QString listenAddress() const { return QStringLiteral("127.0.0.1"); }

    static bool writeFile(const QString &path, const QByteArray &content);

private:
    bool launch(quint16 port);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// One request as the lookup page server received it.
struct ReceivedRequest
{
    QString method;
    QString uri;
    QString remoteAddress;
    QMap<QString, QString> headers; // names in small letters
    bool hasCredentials = false;    // Basic authorization, decoded below
    QString user;
    QString password;

    QString header(const QString &name) const { return headers.value(name.toLower()); }
};

// PHP's built-in server with the real server/myip.php. /myip.php answers with the real page
// until a test chooses another answer; the choice holds for all following requests until the
// next one. /real/myip.php always gives the real page. Every request is recorded.
class LookupPageServer : public ServerProcess
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QString pageUrl() const; // "http://127.0.0.1:PORT/myip.php"

    void serveRealPage();
    // Any status, extra headers and body bytes as they stand (a 3xx with a Location header
    // makes a redirect, one back to /myip.php a redirect loop).
    void answer(int status, const QByteArray &body, const Headers &headers = {});
    void redirectToRealPage(int status = 302);

    QList<ReceivedRequest> receivedRequests() const;
    void clearReceived();

protected:
    Command prepare(quint16 port) override;
    QProcessEnvironment environment() const override;
};

// A further lookup service: python's http.server answering each path as the test chose, over
// TLS when given a certificate and key before start(). Every request is recorded.
class LookupServiceServer : public ServerProcess
{
public:
    void useTls(const QString &certificateFile, const QString &keyFile);
    // On ::1 instead of 127.0.0.1; before start().
    void listenOnIpv6() { m_ipv6 = true; }
    QString url(const QString &path) const; // "http(s)://127.0.0.1:PORT/path" or [::1]

    // The answer to /name until the next choice; delaySeconds holds the answer back.
    void answer(const QString &name, const QByteArray &body, int status = 200,
                double delaySeconds = 0);
    // /name makes the file touched as its request arrives, and holds its answer back until
    // the file awaited exists (30 seconds at most); either may be empty.
    void coordinate(const QString &name, const QString &touched, const QString &awaited);
    // /name answers with a redirect to location until the next choice.
    void redirect(const QString &name, const QString &location, int status = 302);

    struct Request
    {
        QString path;
        bool hasAuthorization = false;
    };
    QList<Request> receivedRequests() const;
    QStringList receivedPaths() const;
    void clearReceived();

protected:
    Command prepare(quint16 port) override;
    QProcessEnvironment environment() const override;
    QString listenAddress() const override;

private:
    QString m_certificateFile;
    QString m_keyFile;
    bool m_ipv6 = false;
};

// tinyproxy as the named proxy; its log shows which requests went through it.
class Tinyproxy : public ServerProcess
{
public:
    QString log() const;

protected:
    Command prepare(quint16 port) override;
};

// Accepts TCP connections and never answers: a server that hangs after the connect. In-process;
// the kernel completes connections into the backlog even while no event loop runs.
class StallServer
{
public:
    bool start();
    quint16 port() const { return m_server.serverPort(); }
    QString host() const;
    // Whether a client has connected: the sign that it now waits for an answer. Seen once this
    // thread's event loop has run.
    bool hasConnection() const { return m_server.hasPendingConnections(); }

private:
    QTcpServer m_server;
};
