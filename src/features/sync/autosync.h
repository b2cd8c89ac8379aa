#pragma once

// The sync folder as the app and the tool use it: one round on the database worker with its
// report told to the window, and the status as a map. features/sync/scheduler.h decides when
// the app runs a round.

#include "features/sync/sync.h"

#include <QString>
#include <QVariantMap>

namespace autosync {

// This home's data folder and the configured sync folder.
[[nodiscard]] syncfolder::Where here();

// One round for this home, on the database worker: the folder is checked first (a sync folder
// that is or holds the data folder is refused). With `announce` (the app), a round that applied
// changes tells the window what to reload ("onSynced"), and a failure reaches the status area
// and the log once: the same failure again is only logged at debug level, until a round
// succeeds or the failure changes.
[[nodiscard]] syncfolder::Report round(bool announce);

// The status for the settings popup and the tool: "folder", "device", "seq", "pending",
// "last_error", "last_sync" (ms since 1970, 0: never), "devices" (maps of "id", "seen" in ms,
// "seq"); "error" says why the device id could not be had.
[[nodiscard]] QVariantMap statusMap(const syncfolder::Status& s);

// Why `dir` cannot be this home's sync folder (empty when it can, and for "": sync off).
[[nodiscard]] QString folderProblem(const QString& dir);

} // namespace autosync
