#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

struct xcb_connection_t;

// Whether an XEmbed tray (the system tray of older X11 panels) runs: the owner of the selection
// _NET_SYSTEM_TRAY_S<screen>. A tray that starts announces itself to the root window, one that
// ends destroys its window; both arrive here as X events. Off X11 there is never one.
class XEmbedTray : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit XEmbedTray(QObject *parent = nullptr);
    ~XEmbedTray() override;

    bool isPresent() const { return m_owner != 0; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void presenceChanged();

private:
    void findOwner();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_selection = 0;
    quint32 m_managerAtom = 0;
    quint32 m_owner = 0;
};
