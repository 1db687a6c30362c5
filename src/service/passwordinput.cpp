/*
 * Reads one line from standard input, with echo turned off while standard input is a terminal.
 * readWithoutEcho stores the terminal's settings in echoing before it installs the signal
 * handlers, because the handler restores the terminal from that copy. Both the handlers and the
 * settings are put back once the line is read.
 */
#include "service/passwordinput.h"

#include <QByteArray>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {
termios echoing = {};

// Ctrl+C at the prompt must not leave the terminal without echo.
void restoreEchoAndEnd(int signalNumber)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &echoing);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

std::optional<QByteArray> readLine()
{
    QByteArray line;
    // One byte at a time, so nothing past the newline is taken from the input. The newline itself
    // is not kept.
    for (char c; ::read(STDIN_FILENO, &c, 1) == 1;) {
        if (c == '\n')
            return line;
        line += c;
    }
    // At end of input or a read error, the bytes read so far count as the line; none means nothing
    // was given.
    return line.isEmpty() ? std::nullopt : std::optional(line);
}

std::optional<QByteArray> readWithoutEcho()
{
    if (::tcgetattr(STDIN_FILENO, &echoing) != 0)
        return readLine();
    termios silent = echoing;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes the typed newline, so the next output starts on a line of its own.
    silent.c_lflag |= ECHONL;
    const int interrupting[] = {SIGINT, SIGTERM, SIGQUIT, SIGTSTP};
    for (int signalNumber : interrupting)
        ::signal(signalNumber, restoreEchoAndEnd);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::optional<QByteArray> line = readLine();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &echoing);
    for (int signalNumber : interrupting)
        ::signal(signalNumber, SIG_DFL);
    return line;
}
} // namespace

std::optional<QString> readPassword(const QString &prompt)
{
    std::optional<QByteArray> line;
    if (::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s", prompt.toUtf8().constData());
        std::fflush(stderr);
        line = readWithoutEcho();
    } else {
        line = readLine();
    }
    if (!line)
        return std::nullopt;
    // Drops the carriage return of a line that ended in CR LF.
    if (line->endsWith('\r'))
        line->chop(1);
    return QString::fromUtf8(*line);
}
