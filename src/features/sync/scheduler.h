#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// When the app runs rounds; lives on the GUI thread. A round runs
// - soon after local changes stop coming (they are counted every pendingCheckMs; a round
//   follows localDelayMs after the count last grew, at the latest maxDelayMs after the first),
// - remoteDelayMs after a file appears in the folder, its "devices" folder or a device's folder
//   (watched; this device's own folder is not),
// - every pollMs (network shares, where watching sees nothing),
// - sooner when the last round failed or left files for later (an image still on its way):
//   retryMs, doubled each time up to pollMs. Changes that a failed round could not write wait
//   for that retry, unless more come.
// Only one round runs at a time; what asks for one meanwhile gets one right after.
class SyncScheduler final : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int pendingCheckMs = 2000;
        int localDelayMs = 3000;
        int maxDelayMs = 30000;
        int remoteDelayMs = 1500;
        int pollMs = 60000;
        int retryMs = 5000;
    };
    // Starts a round (on another thread) and calls done, on this object's thread, once it
    // ended: whether it succeeded and how many files it left for later.
    using RunRound = std::function<void(std::function<void(bool ok, int skipped)> done)>;
    // Counts local changes not yet written and calls done with the count, on this object's
    // thread.
    using CountPending = std::function<void(std::function<void(int)> done)>;

    SyncScheduler(RunRound run, CountPending count, Timing timing);
    SyncScheduler(RunRound run, CountPending count);

    // Syncs with `folder` from now on (empty: stops); `ownDevice` is this device's id, whose
    // folder is not watched. A new folder gets a round at once. Without `watch` only the poll,
    // the retries and local changes bring rounds.
    void setFolder(const QString& folder, const QString& ownDevice, bool watch = true);
    // A round now (the tool's "sync now" in the app, the settings' button).
    void now();

    [[nodiscard]] QStringList watched() const { return watcher.directories(); }
    [[nodiscard]] bool running() const { return busy; }
    [[nodiscard]] int rounds() const { return started; }

private:
    void request();
    void roundDone(bool ok, int skipped);
    // Watches the folders there are now; returns how many other devices' folders are new.
    int rewatch();
    void pendingCounted(int n);

    RunRound run;
    CountPending count;
    Timing timing;
    QString folder;
    QString own;
    bool watching = true;
    QFileSystemWatcher watcher;
    QTimer poll, pendingCheck, local, remote, retry;
    QElapsedTimer firstPending;
    // The count last seen; -1: take the next count as it is (the round before failed).
    int lastPending = 0;
    int retryDelay = 0;
    bool busy = false;
    bool counting = false;
    bool again = false;
    int started = 0;
    // Bumped by setFolder: the answer of a round or count for an earlier folder is dropped.
    int generation = 0;
};
