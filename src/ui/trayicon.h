#pragma once

#include <QObject>
#include <QString>

class QMainWindow;
class QMenu;
class QSystemTrayIcon;

// The icon in the notification area with its menu. Created only while the desktop has a tray.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // hostShowsMenu: a StatusNotifierItem host, which opens the menu itself on a right click and
    // reports a left click as a plain activation; an XEmbed tray leaves both buttons to the icon.
    TrayIcon(QMainWindow &window, bool hostShowsMenu);
    ~TrayIcon() override;

    void setTip(const QString &tip);
    QString tip() const;
    // A balloon at the icon that closes by itself.
    void showNotice(const QString &title, const QString &text);

signals:
    void showRequested();  // ein1Click, VrTrayIcon1DblClick
    void hideRequested();  // ausblenden1Click
    void closeRequested(); // Beenden1Click
    // The host's left click: the window comes to the front, or goes into the tray when it is
    // in front already.
    void toggleRequested();

private:
    QMainWindow &m_window;
    QMenu *m_menu;
    QSystemTrayIcon *m_icon;
};
