#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QString>

class QPushButton;
class QWidget;

// Colour values as the settings file stores them: low byte red, then green, then blue.
QColor colorFromValue(int value);

// The accent colours of the six swatches Shape1 to Shape6, and the default (Shape1's).
inline constexpr int swatchColorValues[] = {8388608, 16697142, 7974663, 95721, 13764179, 25088};
inline constexpr int defaultAccentValue = 0x800000;

// A panel filled with the accent colour.
void setPanelColor(QWidget &panel, const QColor &color);

// A tile: white text on its face colour, the highlight colour as border, its own colours when
// hovered and pressed, and silver with grey text while disabled (busy).
QString tileStyleSheet(const QColor &face, const QColor &border);

// Added to a tile that can be checked: checked, it turns white with the face colour as text.
QString checkedTileStyleSheet(const QColor &face);

// A tile keeps its designed size unless its caption needs more; then it grows to fit it.
void fitTileToCaption(QPushButton &tile);

// WCAG 2.1 contrast ratio of two colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// The nearest shade of panel, lighter or darker (whichever way can go further), that reaches
// minimumRatio against it; white or black where none does.
QColor contrastingShade(const QColor &panel, double minimumRatio);

// The window's flat look over Fusion. Check boxes, field frames, spin buttons and focus marks
// are drawn in a shade of the panel they stand on that stands out from it (WCAG non-text
// contrast), so they stay visible in every accent colour, also disabled. So are plain box frames
// (the colour swatches, one of which always has the panel's colour).
class MetroStyle : public QProxyStyle
{
    Q_OBJECT

public:
    MetroStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Gives root and every widget in it the window's style, owned by root.
void applyMetroStyle(QWidget &root);
