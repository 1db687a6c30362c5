#pragma once

#include <QString>

// The service's lines on standard error, which systemd keeps in the journal. Where standard error
// is the journal's stream, a line begins with its syslog level ("<3>"), so that journalctl -p err
// finds the errors; on a terminal or in a file the lines stay plain.
enum class LineLevel
{
    Error = 3,
    Warning = 4,
    Notice = 5,
    Info = 6
};

// Writes the text as one line.
void writeLine(LineLevel level, const QString &text);
// Qt's own messages (a discarded error, a warning of a library) take the same way.
void routeQtMessagesToStandardError();
