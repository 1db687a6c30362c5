#include "ui/windowstyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <cmath>
#include <qdrawutil.h>

namespace {
// Enabled marks keep a margin above the 3:1 minimum; disabled ones reach it and look paler.
constexpr double enabledContrast = 4.5;
constexpr double disabledContrast = 3.2;

double channelLuminance(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &colour)
{
    return 0.2126 * channelLuminance(colour.redF()) + 0.7152 * channelLuminance(colour.greenF()) +
           0.0722 * channelLuminance(colour.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) {
        return qRound(a + (b - a) * share);
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// The panel a control stands on: its parent's background. The control's own palette may be
// the system's (the proxy fields).
QColor panelColour(const QStyleOption *option, const QWidget *widget)
{
    if (const QWidget *parent = widget ? widget->parentWidget() : nullptr)
        return parent->palette().color(parent->backgroundRole());
    return option->palette.color(QPalette::Window);
}

QColor markColour(const QStyleOption *option, const QWidget *widget, bool enabled)
{
    return contrastingShade(panelColour(option, widget),
                            enabled ? enabledContrast : disabledContrast);
}

QColor markColour(const QStyleOption *option, const QWidget *widget)
{
    return markColour(option, widget, option->state & QStyle::State_Enabled);
}

bool hasFocus(const QStyleOption *option)
{
    return option->state & QStyle::State_HasFocus;
}

// A field: its base colour inside a frame of the mark colour, twice as wide with the focus.
void drawField(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
    qDrawPlainRect(painter, option->rect, markColour(option, widget), hasFocus(option) ? 2 : 1);
}

bool isTextField(const QWidget *widget)
{
    return qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
}

void drawCheckBox(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    const QColor mark = markColour(option, widget);
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->drawRect(box);
    painter->setRenderHint(QPainter::Antialiasing);
    const auto at = [&box](double x, double y) {
        return QPointF(box.left() + box.width() * x, box.top() + box.height() * y);
    };
    painter->setPen(QPen(mark, qMax(2.0, box.width() / 6), Qt::SolidLine, Qt::FlatCap));
    if (option->state & QStyle::State_On) {
        const QPointF tick[] = {at(0.2, 0.5), at(0.42, 0.72), at(0.8, 0.28)};
        painter->drawPolyline(tick, 3);
    } else if (option->state & QStyle::State_NoChange) {
        painter->drawLine(at(0.25, 0.5), at(0.75, 0.5));
    }
    painter->restore();
}

void drawArrow(QPainter *painter, const QRect &button, bool up, const QColor &colour)
{
    const double half = qMax(3.0, qMin(button.width(), button.height()) * 0.3);
    const QPointF centre = QRectF(button).center();
    const double tip = up ? -half / 2 : half / 2;
    const QPointF points[] = {centre + QPointF(-half, -tip), centre + QPointF(half, -tip),
                              centre + QPointF(0, tip)};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(points, 3);
    painter->restore();
}
} // namespace

QColor colorFromValue(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

void setPanelColor(QWidget &panel, const QColor &color)
{
    panel.setAutoFillBackground(true);
    QPalette panelPalette = panel.palette();
    panelPalette.setColor(QPalette::Window, color);
    panel.setPalette(panelPalette);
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

QString checkedTileStyleSheet(const QColor &face)
{
    return QStringLiteral("QPushButton:checked { background-color: white; color: %1;"
                          " border-color: white; }")
        .arg(face.name());
}

void fitTileToCaption(QPushButton &tile)
{
    tile.ensurePolished();
    const int needed = tile.sizeHint().width();
    if (needed > tile.minimumWidth())
        tile.setMinimumWidth(needed);
    if (needed > tile.maximumWidth())
        tile.setMaximumWidth(needed);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor contrastingShade(const QColor &panel, double minimumRatio)
{
    const QColor end =
        contrastRatio(panel, Qt::white) >= contrastRatio(panel, Qt::black) ? Qt::white : Qt::black;
    constexpr int steps = 64;
    for (int step = 1; step < steps; ++step) {
        const QColor shade = mixed(panel, end, double(step) / steps);
        if (contrastRatio(shade, panel) >= minimumRatio)
            return shade;
    }
    return end;
}

MetroStyle::MetroStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

void MetroStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
        drawCheckBox(option, painter, widget);
        return;
    case PE_FrameFocusRect:
        qDrawPlainRect(painter, option->rect, markColour(option, widget, true), 1);
        return;
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            frame && frame->lineWidth > 0) {
            drawField(option, painter, widget);
            return;
        }
        break;
    case PE_FrameLineEdit:
        qDrawPlainRect(painter, option->rect, markColour(option, widget), hasFocus(option) ? 2 : 1);
        return;
    case PE_Frame:
        if (isTextField(widget)) {
            qDrawPlainRect(painter, option->rect, markColour(option, widget),
                           hasFocus(option) ? 2 : 1);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void MetroStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == CE_ShapedFrame && frame && frame->frameShape == QFrame::Box &&
        (frame->state & State_Raised) == 0 && (frame->state & State_Sunken) == 0) {
        qDrawPlainRect(painter, option->rect, markColour(option, widget), frame->lineWidth);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MetroStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                    QPainter *painter, const QWidget *widget) const
{
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    if (control != CC_SpinBox || !spin) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (spin->frame)
        drawField(option, painter, widget);
    else
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
    if (spin->buttonSymbols == QAbstractSpinBox::NoButtons)
        return;
    const QColor mark = markColour(option, widget);
    const QRect up = subControlRect(CC_SpinBox, spin, SC_SpinBoxUp, widget);
    const QRect down = subControlRect(CC_SpinBox, spin, SC_SpinBoxDown, widget);
    const QRect buttons = up.united(down);
    painter->fillRect(QRect(buttons.left(), buttons.top(), 1, buttons.height()), mark);
    const struct
    {
        QRect rect;
        SubControl part;
        QAbstractSpinBox::StepEnabledFlag step;
    } parts[] = {{up, SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled},
                 {down, SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled}};
    for (const auto &part : parts) {
        const bool enabled = (option->state & State_Enabled) && (spin->stepEnabled & part.step);
        QColor arrow = markColour(option, widget, enabled);
        if (enabled && (spin->activeSubControls & part.part) && (option->state & State_Sunken)) {
            // Pressed: the button takes the mark's colour, the arrow the field's.
            painter->fillRect(part.rect.adjusted(1, 0, 0, 0), mark);
            arrow = option->palette.color(QPalette::Base);
        }
        drawArrow(painter, part.rect, part.part == SC_SpinBoxUp, arrow);
    }
}

void MetroStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (isTextField(widget))
        widget->installEventFilter(this);
}

void MetroStyle::unpolish(QWidget *widget)
{
    if (isTextField(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool MetroStyle::eventFilter(QObject *watched, QEvent *event)
{
    // A text field's frame shows the focus; the frame is not repainted on its own.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        static_cast<QWidget *>(watched)->update();
    return QProxyStyle::eventFilter(watched, event);
}

void applyMetroStyle(QWidget &root)
{
    auto *style = new MetroStyle;
    style->setParent(&root);
    root.setStyle(style);
    for (QWidget *child : root.findChildren<QWidget *>())
        child->setStyle(style);
}
