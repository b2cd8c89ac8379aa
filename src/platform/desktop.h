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
    // Whether this session's desktop has a way to take a wallpaper (decided once).
    [[nodiscard]] bool canSetWallpaper();
    // Copies the image to the stable file `wallpaperFile()`, so that deleting its item later
    // leaves the desktop a picture, and hands that file to the desktop. Returns the desktop's
    // reason when it refused, empty when it took it.
    [[nodiscard]] QString setWallpaper(const QString& path);
    [[nodiscard]] static QString wallpaperFile();
};

extern Desktop desktop;

// A Wayland session (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set): the desktop hands keys to
// the program that has the focus only, so the X11 key grab of the pick hotkey works only while a
// window of ours has it.
[[nodiscard]] bool isWaylandSession();
