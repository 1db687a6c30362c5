#include "ui/xembedtray.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
// The X screen the program runs on, from DISPLAY (":0" or ":0.1").
int screenNumber()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype dot = display.lastIndexOf(QLatin1Char('.'));
    if (dot < display.lastIndexOf(QLatin1Char(':')))
        return 0;
    return display.mid(dot + 1).toInt();
}

quint32 internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, false, quint16(name.size()), name.constData());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

quint32 selectionOwner(xcb_connection_t *connection, quint32 selection)
{
    const xcb_get_selection_owner_cookie_t cookie = xcb_get_selection_owner(connection, selection);
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, cookie, nullptr);
    const quint32 owner = reply ? reply->owner : 0;
    std::free(reply);
    return owner;
}
} // namespace

XEmbedTray::XEmbedTray(QObject *parent) : QObject(parent)
{
    // Qt's offscreen platform offers an X11 interface too, without a connection at times.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    m_selection =
        internAtom(m_connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
    m_managerAtom = internAtom(m_connection, "MANAGER");
    // Qt listens on the root window already, where a new tray sends its "MANAGER" message.
    QCoreApplication::instance()->installNativeEventFilter(this);
    findOwner();
}

XEmbedTray::~XEmbedTray()
{
    if (m_connection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void XEmbedTray::findOwner()
{
    quint32 owner = selectionOwner(m_connection, m_selection);
    if (owner) {
        // Told when the tray's window goes, which is how a tray ends.
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, owner, XCB_CW_EVENT_MASK, &mask);
        // A tray that ended before that would never be reported gone.
        if (selectionOwner(m_connection, m_selection) != owner)
            owner = 0;
    }
    if (owner == m_owner)
        return;
    m_owner = owner;
    emit presenceChanged();
}

bool XEmbedTray::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto *clientMessage = static_cast<const xcb_client_message_event_t *>(message);
        if (clientMessage->type == m_managerAtom && clientMessage->data.data32[1] == m_selection)
            findOwner();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (m_owner && static_cast<const xcb_destroy_notify_event_t *>(message)->window == m_owner)
            findOwner();
        break;
    default:
        break;
    }
    return false;
}
