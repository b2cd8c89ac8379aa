#pragma once

// Sync through a folder that a file-sync tool (Syncthing, Nextcloud, a network share) keeps in
// step between computers. The database never goes there: each computer writes only its own
// numbered change files under "devices/<its id>/" and images under "blobs/<sha256>", and reads
// the other computers' files. docs/sync.md describes the folder and the merge rules.
//
// Every call here runs on the database worker (DB_Async), as the stores' calls do, with the
// process-wide database `db` open on the home's file; the tool calls them on its own database
// thread in the same way. Nothing here touches QML.

#include <QList>
#include <QString>

#include <functional>

namespace syncfolder {

// Milliseconds since 1970-01-01 UTC. Tests give each home a clock of its own.
using Clock = std::function<qint64()>;

// Where a round works: the home's data folder (cfg.base_dir: the device id file lives there)
// and the sync folder (empty: sync is off). The database is the open `db`.
struct Where {
    QString dataDir;
    QString syncDir;
    // Empty: the system clock.
    Clock clock;
};

// What a round changed in this database, so that the window reloads only that.
enum Kind : unsigned int {
    KIND_COLLECTIONS = 1,
    KIND_ITEMS = 2,
    KIND_TAGS = 4,
    KIND_BOOKS = 8,
    KIND_NOTES = 16,
};

struct Report {
    bool ok = false;
    // The reason in the user's words when !ok; a short summary otherwise.
    QString message;
    // Remote changes applied to this database.
    int applied = 0;
    // Local changes written to this device's change files.
    int written = 0;
    // Remote files left for a later round (incomplete, damaged, of an unknown version, or
    // waiting for an image that has not arrived).
    int skipped = 0;
    // Kind flags of the records the applied changes touched.
    unsigned int kinds = 0;
    // Whether this round folded this device's change files into a snapshot.
    bool compacted = false;
};

// Another computer whose files were read.
struct Device {
    QString id;
    // When a file of it was last applied here (ms since 1970, this computer's clock), 0: never.
    qint64 seen = 0;
    // The last of its change numbers applied here.
    quint64 seq = 0;
};

struct Status {
    // The sync folder; empty when sync is off.
    QString folder;
    // This computer's device id (made on first use, kept in the data folder).
    QString device;
    // The last change number this device wrote.
    quint64 seq = 0;
    QList<Device> devices;
    // The last round's failure, empty after one that succeeded.
    QString lastError;
    // When the last round ended (ms since 1970), 0: never.
    qint64 lastSync = 0;
    // Local changes not yet written to the folder.
    int pending = 0;
};

// This computer's device id, made once and kept in dataDir ("sync-device"); empty (and why in
// *error) when it cannot be read or written.
[[nodiscard]] QString deviceId(const QString& dataDir, QString* error = nullptr);

// Why syncDir cannot be the sync folder of this home (it is the data folder, lies inside it or
// contains it; it cannot be made or written), empty when it can.
[[nodiscard]] QString checkFolder(const QString& dataDir, const QString& syncDir);

// One full round: writes this device's pending changes, reads and applies the other devices'
// files, compacts this device's files when they have grown past their bound. A round with
// syncDir empty fails with a message saying sync is off.
[[nodiscard]] Report syncNow(const Where& where);

// The facts the settings popup and `vesperly-cli sync status` show; reads, never writes.
[[nodiscard]] Status status(const Where& where);

// Local changes not yet written (cheap: for the app's delayed write after local changes).
[[nodiscard]] int pendingChanges();

// Where new device ids and record uids come from: random UUIDs (32 hex digits), unless a test
// gives a maker of its own so that a seeded run can be replayed.
void setIdMaker(std::function<QString()> maker);

// The canonical dump of the visible state (collections, items with their text, images by
// hash, tags, books and notes, all by uid, sorted), the same on every computer once they have
// converged. For tests and checks.
[[nodiscard]] QString dump(const QString& dataDir);

} // namespace syncfolder
