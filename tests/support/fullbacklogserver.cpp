#include "support/fullbacklogserver.h"

#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FullBacklogServer::~FullBacklogServer()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FullBacklogServer::start()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_fd, 0) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // Connections that nobody accepts fill the queue until one hangs.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), length);
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, 300) == 0) {
            ::close(fd); // this one hangs: the queue is full
            return true;
        }
        m_fillers.push_back(fd);
    }
    return false;
}

bool FullBacklogServer::connectAttemptUnderway() const
{
    // One socket a line: "sl local_address rem_address st ...", an address as the kernel's 32-bit
    // number in hex, a colon and the port in hex; state 02 is SYN_SENT.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray peer =
        QString::asprintf("%08X:%04X", unsigned(htonl(INADDR_LOOPBACK)), unsigned(m_port))
            .toLatin1();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(2) == peer && fields.at(3) == "02")
            return true;
    }
    return false;
}
