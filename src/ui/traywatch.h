#pragma once

#include <QObject>
#include <optional>

class XEmbedTray;

// A platform of a desktop (X11, Wayland): Qt's offscreen and minimal platforms show neither an
// icon nor a notice, whatever runs on the session bus.
bool onDesktopPlatform();

// Follows for the whole run whether the desktop shows tray icons: a StatusNotifierItem host on the
// session bus (Plasma, GNOME with the AppIndicator extension, most panels of today) or an XEmbed
// tray on X11 (older panels). Either may start after the program, or end and start again.
class TrayWatch : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        StatusNotifier,
        XEmbed
    };

    explicit TrayWatch(QObject *parent = nullptr);

    bool isAvailable() const { return m_available; }
    // The kind of icon the program shows, known once a tray has been available. Qt picks it
    // when the first icon is made and keeps it for the run, so from then on only that kind of
    // tray counts.
    Kind kind() const { return m_kind.value_or(Kind::XEmbed); }

signals:
    void availabilityChanged();

private slots:
    void queryHost();

private:
    void watchHost();
    void setHost(bool registered);
    void update();

    XEmbedTray *m_xembed;
    bool m_host = false;
    bool m_available = false;
    std::optional<Kind> m_kind;
};
