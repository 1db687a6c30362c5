#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <utility>

namespace {
constexpr int connectTimeoutMs = 1000;
const QByteArray showCommand = QByteArrayLiteral("show\n");
const QByteArray faceQuestion = QByteArrayLiteral("face\n");
const QByteArray serviceAnswer = QByteArrayLiteral("service\n");
const QByteArray windowAnswer = QByteArrayLiteral("window\n");
const QByteArray inFrontAnswer = QByteArrayLiteral("front\n");
const QByteArray keptBackAnswer = QByteArrayLiteral("behind\n");
// The first copy answers a show at once, or on Wayland once the compositor had its say.
constexpr int showAnswerTimeoutMs = 5000;
// A request is one short line; a sender that goes past this without a line break is dropped
// before it can fill the memory.
constexpr qint64 maxRequestBytes = 256;
} // namespace

QString userRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstanceGuard::SingleInstanceGuard(const QString &folder, Face face, const QString &name)
    : m_face(face), m_socketPath(QDir(folder).filePath(name + QStringLiteral(".socket"))),
      m_lock(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
    // A lock is stale only when its process is gone, however long the first copy runs.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::claim()
{
    if (!m_lock.tryLock(0))
        return false;
    // We hold the lock, so a socket file left here belongs to a copy that died.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnection);
    m_server->listen(m_socketPath);
    return true;
}

void SingleInstanceGuard::release()
{
    if (!m_server)
        return;
    delete m_server; // closes it and removes its socket file
    m_server = nullptr;
    m_lock.unlock();
}

std::optional<bool> SingleInstanceGuard::askFirstCopyToShow() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return std::nullopt;
    socket.write(showCommand);
    const QDeadlineTimer deadline(showAnswerTimeoutMs);
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    const QByteArray answer = socket.readLine(maxRequestBytes);
    if (answer == inFrontAnswer)
        return true;
    if (answer == keptBackAnswer)
        return false;
    return std::nullopt;
}

void SingleInstanceGuard::answerShow(bool inFront)
{
    for (const QPointer<QLocalSocket> &socket : std::exchange(m_waitingForShow, {})) {
        if (socket)
            socket->write(inFront ? inFrontAnswer : keptBackAnswer);
    }
}

std::optional<SingleInstanceGuard::Face> SingleInstanceGuard::runningFace() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return std::nullopt;
    socket.write(faceQuestion);
    const QDeadlineTimer deadline(connectTimeoutMs);
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.readLine(maxRequestBytes) == serviceAnswer ? Face::Service : Face::Window;
}

void SingleInstanceGuard::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(maxRequestBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray request = socket->readLine();
                if (request == showCommand) {
                    m_waitingForShow << socket;
                    emit showRequested();
                } else if (request == faceQuestion)
                    socket->write(m_face == Face::Service ? serviceAnswer : windowAnswer);
            }
            if (socket->bytesAvailable() >= maxRequestBytes) {
                socket->abort();
                socket->deleteLater();
            }
        });
    }
}
