#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Makes a widget that is no button (a label, the logo) clickable like one: onClick runs when the
// left mouse button is pressed and released inside the widget. Once per click: the second half
// of a double click does nothing, nor do the other buttons or a release outside the widget.
// The filter belongs to the widget and goes with it.
class ClickFilter : public QObject
{
    Q_OBJECT

public:
    ClickFilter(QWidget *widget, std::function<void()> onClick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::function<void()> m_onClick;
    bool m_pressed = false;
};
