#pragma once

#include <QString>

// Scrambles (unscramble = false) or unscrambles (unscramble = true) the stored passwords. Code
// units from the blank to 'z' are shifted with wrap-around by offsets drawn from a generator
// seeded with key; all other code units pass unchanged and draw nothing. The generator must stay
// bit-exact: settings files move between this program and its Windows original.
QString myCoder(const QString &text, qint32 key, bool unscramble);
