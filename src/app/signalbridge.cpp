#include "app/signalbridge.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    // Nothing else is async-signal-safe here; a full pipe just drops a repeated request.
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

SignalBridge::SignalBridge(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

SignalBridge::~SignalBridge()
{
    for (int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void SignalBridge::readSignal()
{
    char buffer[16];
    bool terminate = false;
    bool hangUp = false;
    for (ssize_t got; (got = ::read(signalPipe[0], buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < got; ++i)
            (buffer[i] == SIGHUP ? hangUp : terminate) = true;
    }
    // Repeats of one signal count once; an end wins over a reload that came with it.
    if (terminate)
        emit terminationRequested();
    else if (hangUp)
        emit hangUpReceived();
}
