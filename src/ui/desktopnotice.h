#pragma once

#include <QString>

// A notice through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), for a desktop that runs one but shows no tray icon (GNOME without the
// AppIndicator extension). Sent without waiting for an answer; where none runs, nothing shows.
void showDesktopNotice(const QString &title, const QString &text);
