#pragma once

#include <QStringList>

// quilmipd: the command line read, and the service run, a single check or a settings command
// done. Returns the exit status. Needs the QCoreApplication.
int runServiceProgram(const QStringList &arguments);
