#pragma once

#include <QString>

// Where an installed program finds its read-only data: the folder next to the executable in a
// build tree, share/vesperly/ beside the executable's bin/ folder once installed.
// The first-run resources ("res_init") for the executable in appDir (default: the running one).
[[nodiscard]] QString resInitDir(const QString& appDir = QString());
