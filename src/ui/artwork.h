#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn in code so that no file has to ship with it.
QIcon quilmipIcon();
QPixmap quilmipLogo(); // 479 x 458
