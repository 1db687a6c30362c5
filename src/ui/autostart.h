#pragma once

#include <QCoreApplication>
#include <QString>

// XDG Autostart: the desktop session starts the program at login while
// $XDG_CONFIG_HOME/autostart/quilmip.desktop exists and is not marked Hidden. That file is the
// only record of the choice.
QString autostartEntryPath();

// Whether the entry is switched on (neither Hidden=true nor X-GNOME-Autostart-enabled=false) and
// its Exec key starts program.
bool isAutostartEnabled(const QString &entryPath,
                        const QString &program = QCoreApplication::applicationFilePath());

// Writes the entry, the installed desktop entry pointing at program, or removes it. A symbolic
// link in the entry's place is replaced, never written through. Throws AppError.
void setAutostart(const QString &entryPath, bool enabled, const QString &program);

// program as the Exec key of a desktop entry holds it: quoted where it has reserved characters,
// escaped as the desktop entry format asks.
QString desktopEntryExec(const QString &program);
