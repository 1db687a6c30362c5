/*
 * Runs helper server programs for the network tests as child processes, each in a temporary folder
 * of its own. start() stops any earlier run and picks a port; launch() takes the command line from
 * the subclass's prepare(), applies environment() and the folder, starts the program and polls the
 * port until it accepts. The lookup servers are steered by files written into that folder, and
 * they report their requests as JSON lines that are read back from it. StallServer runs in-process
 * instead.
 */
#include "support/localservers.h"

#include "support/testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace {

const QString localhost = QStringLiteral("127.0.0.1");

// An absent or unreadable file reads as empty, so callers see no records instead of an error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// With no executable candidate the first path is returned anyway, so the failed start names it.
QString firstExisting(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return paths.constFirst();
}

} // namespace

namespace LocalServers {

// The kernel picks a port for the probe on port 0. The probe closes on return, so the port is free
// but not held, and something else may take it first. Returns 0 when the probe cannot listen.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Each round tries one connection for up to 200 ms, then sleeps 20 ms. The clock is checked only
// at the top, so with 10000 ms a last try begun at 9990 ms can end near 10190 ms.
bool waitForPort(quint16 port, int timeoutMs, const QProcess *process, const QString &address)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (process && process->state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (socket.waitForConnected(200)) {
            socket.disconnectFromHost();
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

} // namespace LocalServers

ServerProcess::ServerProcess()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Killed with the test process even when that one crashes before any destructor runs.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

ServerProcess::~ServerProcess()
{
    stop();
}

// The folder outlives stop(), so files written before start(), such as chosen answers, are kept
// across restarts. A given port gets one attempt; port 0 gets up to three.
bool ServerProcess::start(quint16 port)
{
    stop();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    if (port != 0)
        return launch(port);
    // A free port can be taken by someone else before the server binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch(LocalServers::freePort()))
            return true;
    }
    return false;
}

bool ServerProcess::launch(quint16 port)
{
    m_port = port;
    const Command command = prepare(port);
    m_process.setProcessEnvironment(environment());
    m_process.setWorkingDirectory(m_dir.path());
    // QProcess truncates this file on each start, so output() shows only the latest launch.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("output.log")));
    m_process.start(command.program, command.arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = command.program + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    if (!LocalServers::waitForPort(port, 10000, &m_process, listenAddress())) {
        m_error = command.program + QStringLiteral(" does not listen on port ") +
                  QString::number(port) + QStringLiteral(": ") + output();
        // A program that runs without listening is killed, so a retry starts from NotRunning.
        stop();
        return false;
    }
    return true;
}

void ServerProcess::stop()
{
    // Waiting after kill() lets the state reach NotRunning before start() or the destructor
    // continue.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString ServerProcess::host() const
{
    const QString address = listenAddress();
    return (address.contains(u':') ? u'[' + address + u']' : address) + QLatin1Char(':') +
           QString::number(m_port);
}

QString ServerProcess::output() const
{
    return QString::fromUtf8(readAll(m_dir.filePath(QStringLiteral("output.log"))));
}

QProcessEnvironment ServerProcess::environment() const
{
    return QProcessEnvironment::systemEnvironment();
}

// QSaveFile writes a temporary file and renames it on commit(), so a reader of the path sees
// either the old content or the whole new content. Write failures show up as false from commit().
bool ServerProcess::writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// Layout of the lookup page server's folder (known to lookuprouter.php as well).
namespace {
const QString docroot = QStringLiteral("docroot");
const QString scenarioFile = QStringLiteral("scenario.json");
const QString scenarioBody = QStringLiteral("scenario.body");
const QString requestLog = QStringLiteral("requests.jsonl");
} // namespace

QString LookupPageServer::pageUrl() const
{
    return QStringLiteral("http://") + host() + QStringLiteral("/myip.php");
}

// QFile::copy does not overwrite, so the old copy is removed and each launch gets the current
// page. php runs with -n to skip php.ini, -S on the port, -t on the document root, and the router
// script last.
ServerProcess::Command LookupPageServer::prepare(quint16 port)
{
    QDir(dirPath()).mkpath(docroot);
    const QString page = filePath(docroot + QStringLiteral("/myip.php"));
    QFile::remove(page);
    QFile::copy(TestPaths::sourceDir() + QStringLiteral("/server/myip.php"), page);
    return {QStringLiteral("/usr/bin/php"),
            {QStringLiteral("-n"), QStringLiteral("-S"),
             localhost + QLatin1Char(':') + QString::number(port), QStringLiteral("-t"),
             filePath(docroot),
             TestPaths::sourceDir() + QStringLiteral("/tests/support/lookuprouter.php")}};
}

QProcessEnvironment LookupPageServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One process answering in order keeps the request record simple.
    env.remove(QStringLiteral("PHP_CLI_SERVER_WORKERS"));
    return env;
}

void LookupPageServer::serveRealPage()
{
    QFile::remove(filePath(scenarioFile));
}

// Status and headers go into the JSON scenario, and the body bytes go unchanged into a file of
// their own. A header name given twice keeps only its last value, since QJsonObject::insert
// replaces.
void LookupPageServer::answer(int status, const QByteArray &body, const Headers &headers)
{
    QJsonObject headerObject;
    for (const auto &[name, value] : headers)
        headerObject.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    const QJsonObject scenario{{QStringLiteral("status"), status},
                               {QStringLiteral("headers"), headerObject}};
    // The body first: the router looks at the scenario file only.
    writeFile(filePath(scenarioBody), body);
    writeFile(filePath(scenarioFile), QJsonDocument(scenario).toJson());
}

void LookupPageServer::redirectToRealPage(int status)
{
    answer(status, {}, {{"Location", "/real/myip.php"}});
}

// One JSON object per line. Blank lines, unparsable lines and empty objects all give an empty
// object and are skipped.
QList<ReceivedRequest> LookupPageServer::receivedRequests() const
{
    QList<ReceivedRequest> requests;
    const QList<QByteArray> lines = readAll(filePath(requestLog)).split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue;
        ReceivedRequest request;
        request.method = object.value(QStringLiteral("method")).toString();
        request.uri = object.value(QStringLiteral("uri")).toString();
        request.remoteAddress = object.value(QStringLiteral("remoteAddress")).toString();
        const QJsonObject headers = object.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.headers.insert(it.key().toLower(), it.value().toString());
        const QJsonValue user = object.value(QStringLiteral("user"));
        // Credentials count only when user is a JSON string. User and password are base64-decoded,
        // and absent fields give empty strings.
        request.hasCredentials = user.isString();
        request.user = QString::fromUtf8(QByteArray::fromBase64(user.toString().toLatin1()));
        request.password = QString::fromUtf8(
            QByteArray::fromBase64(object.value(QStringLiteral("password")).toString().toLatin1()));
        requests.append(request);
    }
    return requests;
}

void LookupPageServer::clearReceived()
{
    QFile::remove(filePath(requestLog));
}

QString Tinyproxy::log() const
{
    return QString::fromUtf8(readAll(filePath(QStringLiteral("tinyproxy.log"))));
}

// The configuration is written anew on each launch so that Port matches the chosen port, with the
// log and pid files in the server's folder. -d keeps tinyproxy in the foreground, so the process
// QProcess started stays the server.
ServerProcess::Command Tinyproxy::prepare(quint16 port)
{
    const QString config = filePath(QStringLiteral("tinyproxy.conf"));
    const QString text = QStringLiteral("Port %1\n"
                                        "Listen 127.0.0.1\n"
                                        "Allow 127.0.0.1\n"
                                        "Timeout 30\n"
                                        "MaxClients 20\n"
                                        "DisableViaHeader Yes\n"
                                        "LogLevel Info\n"
                                        "LogFile \"%2\"\n"
                                        "PidFile \"%3\"\n")
                             .arg(port)
                             .arg(filePath(QStringLiteral("tinyproxy.log")),
                                  filePath(QStringLiteral("tinyproxy.pid")));
    writeFile(config, text.toUtf8());
    return {firstExisting(
                {QStringLiteral("/usr/sbin/tinyproxy"), QStringLiteral("/usr/bin/tinyproxy")}),
            {QStringLiteral("-d"), QStringLiteral("-c"), config}};
}

// Listens on a kernel-chosen loopback port and never takes connections off the queue; returns
// false when listening fails.
bool StallServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString StallServer::host() const
{
    return localhost + QLatin1Char(':') + QString::number(port());
}

QString LookupServiceServer::url(const QString &path) const
{
    return (m_certificateFile.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://")) +
           host() + QLatin1Char('/') + path;
}

void LookupServiceServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

// A path name maps to the files answers/name.status, .delay and .body, with subfolders made first
// for a name containing slashes. Removing .location ends a former redirect for that name.
void LookupServiceServer::answer(const QString &name, const QByteArray &body, int status,
                                 double delaySeconds)
{
    const QString base = filePath(QStringLiteral("answers/") + name);
    QDir().mkpath(QFileInfo(base).path());
    writeFile(base + QStringLiteral(".status"), QByteArray::number(status));
    writeFile(base + QStringLiteral(".delay"), QByteArray::number(delaySeconds));
    QFile::remove(base + QStringLiteral(".location"));
    // Last, so that the server never sees a body without its status and delay.
    writeFile(base + QStringLiteral(".body"), body);
}

// For each of .touch and .waitfor, an empty path removes the file, and any other path is written
// as its content.
void LookupServiceServer::coordinate(const QString &name, const QString &touched,
                                     const QString &awaited)
{
    const QString base = filePath(QStringLiteral("answers/") + name);
    QDir().mkpath(QFileInfo(base).path());
    for (const auto &[suffix, path] : {std::pair{QStringLiteral(".touch"), touched},
                                       std::pair{QStringLiteral(".waitfor"), awaited}}) {
        if (path.isEmpty())
            QFile::remove(base + suffix);
        else
            writeFile(base + suffix, path.toUtf8());
    }
}

QProcessEnvironment LookupServiceServer::environment() const
{
    QProcessEnvironment env = ServerProcess::environment();
    env.insert(QStringLiteral("QUILMIP_TEST_LISTEN"), listenAddress());
    return env;
}

QString LookupServiceServer::listenAddress() const
{
    return m_ipv6 ? QStringLiteral("::1") : ServerProcess::listenAddress();
}

// The body is removed first and written last, empty, so no body file exists while status, delay
// and location are rewritten, as answer() requires. The delay is always 0.
void LookupServiceServer::redirect(const QString &name, const QString &location, int status)
{
    const QString base = filePath(QStringLiteral("answers/") + name);
    QFile::remove(base + QStringLiteral(".body"));
    QDir().mkpath(QFileInfo(base).path());
    writeFile(base + QStringLiteral(".status"), QByteArray::number(status));
    writeFile(base + QStringLiteral(".delay"), "0");
    writeFile(base + QStringLiteral(".location"), location.toUtf8());
    writeFile(base + QStringLiteral(".body"), {});
}

QList<LookupServiceServer::Request> LookupServiceServer::receivedRequests() const
{
    QList<Request> requests;
    for (const QByteArray &line : readAll(filePath(requestLog)).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty())
            requests.append({object.value(QStringLiteral("path")).toString(),
                             object.value(QStringLiteral("authorization")).toBool()});
    }
    return requests;
}

QStringList LookupServiceServer::receivedPaths() const
{
    QStringList paths;
    for (const Request &request : receivedRequests())
        paths.append(request.path);
    return paths;
}

void LookupServiceServer::clearReceived()
{
    QFile::remove(filePath(requestLog));
}

// Script, port and folder are positional. Certificate and key follow only when a certificate was
// set, so useTls() must come before start().
ServerProcess::Command LookupServiceServer::prepare(quint16 port)
{
    QStringList arguments{TestPaths::sourceDir() +
                              QStringLiteral("/tests/support/lookupservice.py"),
                          QString::number(port), dirPath()};
    if (!m_certificateFile.isEmpty())
        arguments << m_certificateFile << m_keyFile;
    return {QStringLiteral("/usr/bin/python3"), arguments};
}
