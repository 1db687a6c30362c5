#pragma once

#include <QString>

// Whether folder is the program folder of an installation that the package manager looks after:
// the install prefix's (where `cmake --install` puts the program) or the Debian package's. A
// program started there keeps its files in the data folder, whoever runs it, and never updates
// itself. Links and a trailing separator do not matter; a folder that does not exist is none.
bool isPackageProgramFolder(const QString &folder);
