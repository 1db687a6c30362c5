#include "ui/windowstyle.h"

QColor colorFromValue(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

QString tileStyleSheet(const QColor &face, const QColor &border)
{
    return QStringLiteral(
               "QPushButton { background-color: %1; color: white; border: 2px solid %2;"
               " padding: 4px; text-align: left; }"
               "QPushButton:hover { background-color: #00bcf2; border-color: #00bcf2; }"
               "QPushButton:pressed { background-color: #74a3b0; border-color: #74a3b0; }"
               "QPushButton:disabled { background-color: silver; color: grey;"
               " border-color: silver; }")
        .arg(face.name(), border.name());
}
