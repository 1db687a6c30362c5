#pragma once

#include <QtGlobal>
#include <vector>

// A listening socket on 127.0.0.1 whose accept queue is full: the kernel drops further
// connection attempts unanswered, so a connect to it neither succeeds nor fails until the client
// gives up, as with a host that does not answer at all.
class FullBacklogServer
{
public:
    FullBacklogServer() = default;
    FullBacklogServer(const FullBacklogServer &) = delete;
    FullBacklogServer &operator=(const FullBacklogServer &) = delete;
    ~FullBacklogServer();

    // False when the kernel completes every connection here, so that none can be made to hang.
    bool start();
    quint16 port() const { return m_port; }

    // Whether a client's connect to the port is underway (the kernel's SYN_SENT): the sign that
    // it now waits.
    bool connectAttemptUnderway() const;

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};
