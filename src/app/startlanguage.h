#pragma once

#include <QString>

// Installs the language of this run, Einstellungen/Sprache or else the desktop's, before anything
// is shown. appPath: the program's folder with its trailing slash.
void applyStartLanguage(const QString &appPath);
