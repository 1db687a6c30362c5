#include "ui/trayicon.h"

#include "ui/artwork.h"

#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QMainWindow &window, bool hostShowsMenu)
    : QObject(&window), m_window(window), m_menu(new QMenu(&window)),
      m_icon(new QSystemTrayIcon(quilmipIcon(), this))
{
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    const struct
    {
        const char *name;
        QString caption;
        void (TrayIcon::*signal)();
    } items[] = {
        {"ein1", tr("einblenden"), &TrayIcon::showRequested},
        {"ausblenden1", tr("ausblenden"), &TrayIcon::hideRequested},
        {"Beenden1", tr("Beenden"), &TrayIcon::closeRequested},
    };
    for (const auto &item : items) {
        QAction *action = m_menu->addAction(item.caption);
        action->setObjectName(QLatin1String(item.name));
        connect(action, &QAction::triggered, this, item.signal);
    }
    m_icon->setContextMenu(m_menu);
    m_icon->setToolTip(QStringLiteral("QuilmIP"));
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this, hostShowsMenu](QSystemTrayIcon::ActivationReason reason) {
                if (hostShowsMenu) {
                    // The host knows no double click, and a menu at the cursor would be lost
                    // on Wayland, where the program does not know the cursor's position.
                    if (reason == QSystemTrayIcon::Trigger)
                        emit toggleRequested();
                } else if (reason == QSystemTrayIcon::DoubleClick) {
                    emit showRequested();
                } else if (reason == QSystemTrayIcon::Trigger) {
                    // The left button opens the menu too.
                    m_window.activateWindow();
                    m_menu->popup(QCursor::pos());
                }
            });
    m_icon->show();
}

// The menu goes with the icon; the window stays.
TrayIcon::~TrayIcon()
{
    delete m_menu;
}

void TrayIcon::setTip(const QString &tip)
{
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
}

QString TrayIcon::tip() const
{
    return m_icon->toolTip();
}

void TrayIcon::showNotice(const QString &title, const QString &text)
{
    constexpr int shownMs = 10000;
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, shownMs);
}
