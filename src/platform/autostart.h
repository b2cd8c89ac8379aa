#pragma once

#include <QString>

// Start at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/vesperly.desktop
// (~/.config when XDG_CONFIG_HOME is unset or not absolute), which starts the program in the tray.
namespace autostart {

[[nodiscard]] QString entryPath();
// The entry's Exec line for the given executable: the bare name when PATH finds that very
// program, the quoted absolute path otherwise; "--hidden" follows.
[[nodiscard]] QString execLine(const QString& executable);
// The whole entry for the given executable.
[[nodiscard]] QString entryText(const QString& executable);
[[nodiscard]] bool isEnabled();
// Writes the entry for the running executable (whole: written beside and renamed) or removes it.
// Returns an empty text on success, otherwise what went wrong.
[[nodiscard]] QString setEnabled(bool on);

} // namespace autostart
