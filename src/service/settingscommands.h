#pragma once

#include <QStringList>

class IniFile;

// The configuration without a window, on the settings file: quilmipd --set, --password and
// --show. Each writes what it did to standard output and a refusal, in German, to standard error,
// and returns the exit status: 0, or commandRefused.
inline constexpr int commandRefused = 2;

// SECTION/Key=value, each checked by the key table before any is written; a password is refused
// (it would stand in the command line).
int setSettings(IniFile &ini, const QStringList &assignments);
// channel: FTP, EMAIL, WEB or PROXY. The password comes from readPassword.
int setPassword(IniFile &ini, const QString &channel);
// Every setting as the program reads it, a password as ***.
int showSettings(const IniFile &ini);
