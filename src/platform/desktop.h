#pragma once

#include <QString>

class QWindow;

// The desktop adapter: window appearance, notifications and wallpaper on a Linux desktop.
class Desktop final {
public:
    // Linux desktops draw the window frame themselves; nothing to change.
    void initWindow(QWindow* window);
    // A notification through org.freedesktop.Notifications. Never blocks: when no notification
    // service answers, nothing is shown.
    void notification(const QString& title, const QString& text);
    // The rotation is kept, but the desktop's wallpaper is left as it is.
    void setWallpaper(const QString& path);
};

extern Desktop desktop;

// A Wayland session (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set): the desktop hands keys to
// the program that has the focus only, so the X11 key grab of the pick hotkey works only while a
// window of ours has it.
[[nodiscard]] bool isWaylandSession();
