#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Setting the desktop wallpaper on Linux, through the interface of the desktop that runs the
// session: GSettings keys for the GNOME family, Cinnamon and MATE, plasmashell's scripting
// interface on D-Bus for KDE Plasma, xfconf for Xfce, feh or nitrogen under a bare window
// manager.
namespace wallpaper {

enum class Backend { None, Gnome, Cinnamon, Mate, Plasma, Xfce, Feh, Nitrogen };

// The backend for a session whose XDG_CURRENT_DESKTOP is currentDesktop (a colon-separated
// list such as "ubuntu:GNOME"); hasProgram tells whether a program is on PATH.
[[nodiscard]] Backend choose(const QString& currentDesktop,
                             const std::function<bool(const QString&)>& hasProgram);
// The backend of this session (XDG_CURRENT_DESKTOP and PATH as they are now).
[[nodiscard]] Backend sessionBackend();
[[nodiscard]] QString name(Backend b);

// The plasmashell script that shows the image at path on every desktop; the path is written as
// a JSON string, so no character of it can end the script's string.
[[nodiscard]] QString plasmaScript(const QString& path);

// Hands the image at path (an absolute path) to the desktop. Returns the desktop's reason when
// it refused, empty when it took the image. Blocks until the desktop's tool has answered (a few
// seconds at most).
[[nodiscard]] QString apply(Backend b, const QString& path);

} // namespace wallpaper
