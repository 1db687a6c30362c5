#pragma once

#include <QColor>
#include <QString>

// Colour values as the settings file stores them: low byte red, then green, then blue.
QColor colorFromValue(int value);

// The accent colours of the six swatches Shape1 to Shape6, and the default (Shape1's).
inline constexpr int swatchColorValues[] = {8388608, 16697142, 7974663, 95721, 13764179, 25088};
inline constexpr int defaultAccentValue = 0x800000;

// A tile: white text on its face colour, the highlight colour as border, its own colours when
// hovered and pressed, and silver with grey text while disabled (busy).
QString tileStyleSheet(const QColor &face, const QColor &border);
