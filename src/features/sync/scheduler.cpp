#include "features/sync/scheduler.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

SyncScheduler::SyncScheduler(RunRound run, CountPending count)
    : SyncScheduler(std::move(run), std::move(count), Timing()) {}

SyncScheduler::SyncScheduler(RunRound run, CountPending count, Timing timing)
    : run(std::move(run)), count(std::move(count)), timing(timing) {
    for (QTimer* t : {&local, &remote, &retry})
        t->setSingleShot(true);
    poll.setInterval(timing.pollMs);
    pendingCheck.setInterval(timing.pendingCheckMs);
    local.setInterval(timing.localDelayMs);
    remote.setInterval(timing.remoteDelayMs);
    connect(&poll, &QTimer::timeout, this, &SyncScheduler::request);
    connect(&local, &QTimer::timeout, this, &SyncScheduler::request);
    connect(&remote, &QTimer::timeout, this, &SyncScheduler::request);
    connect(&retry, &QTimer::timeout, this, &SyncScheduler::request);
    connect(&pendingCheck, &QTimer::timeout, this, [this] {
        // One count at a time: a database busy with a long import gets no queue of them.
        if (counting)
            return;
        counting = true;
        const int gen = generation;
        this->count([this, gen](int n) {
            counting = false;
            if (gen == generation)
                pendingCounted(n);
        });
    });
    // A file that appears may be a new device's folder, which is watched from then on. What a
    // round of this device writes (its images, its own folder) brings no round of its own.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        const bool newDevice = rewatch() > 0;
        const bool ours = path == folder + QStringLiteral("/blobs") ||
                          path == folder + QStringLiteral("/devices") || path == folder;
        if (newDevice || !(busy && ours))
            remote.start();
    });
}

void SyncScheduler::setFolder(const QString& dir, const QString& ownDevice, bool watch) {
    ++generation;
    folder = dir;
    own = ownDevice;
    watching = watch;
    for (QTimer* t : {&poll, &pendingCheck, &local, &remote, &retry})
        t->stop();
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    lastPending = 0;
    retryDelay = 0;
    if (folder.isEmpty()) {
        again = false;
        return;
    }
    rewatch();
    poll.start();
    pendingCheck.start();
    request();
}

void SyncScheduler::now() {
    if (!folder.isEmpty())
        request();
}

int SyncScheduler::rewatch() {
    if (folder.isEmpty() || !watching)
        return 0;
    QStringList want{folder};
    const QString devices = folder + QStringLiteral("/devices");
    if (QFileInfo(devices).isDir()) {
        want << devices;
        for (const QString& name : QDir(devices).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != own)
                want << devices + QLatin1Char('/') + name;
    }
    const QString blobs = folder + QStringLiteral("/blobs");
    if (QFileInfo(blobs).isDir())
        want << blobs;
    QStringList add;
    int others = 0;
    for (const QString& p : want) {
        if (watcher.directories().contains(p))
            continue;
        add << p;
        if (p.startsWith(devices + QLatin1Char('/')))
            ++others;
    }
    if (!add.isEmpty())
        watcher.addPaths(add);
    return others;
}

void SyncScheduler::request() {
    if (folder.isEmpty())
        return;
    if (busy) {
        again = true;
        return;
    }
    busy = true;
    ++started;
    local.stop();
    remote.stop();
    retry.stop();
    // Changes counted before the round are written by it.
    lastPending = 0;
    firstPending.invalidate();
    run([this](bool ok, int skipped) { roundDone(ok, skipped); });
}

void SyncScheduler::roundDone(bool ok, int skipped) {
    busy = false;
    if (folder.isEmpty())
        return;
    if (!ok)
        lastPending = -1;
    // What the round wrote may have made the folders it watches; another device's folder that
    // appeared meanwhile may hold files no event told of.
    if (rewatch() > 0)
        again = true;
    if (again) {
        again = false;
        request();
        return;
    }
    if (!ok || skipped > 0) {
        retryDelay = retryDelay == 0 ? timing.retryMs : qMin(retryDelay * 2, timing.pollMs);
        retry.start(retryDelay);
    } else {
        retryDelay = 0;
    }
}

void SyncScheduler::pendingCounted(int n) {
    // A count told while a round runs was taken before the round, which writes what it counted;
    // the next count tells what came after.
    if (busy)
        return;
    if (lastPending < 0 && n > 0) {
        lastPending = n;
        return;
    }
    if (n <= 0) {
        lastPending = 0;
        firstPending.invalidate();
        return;
    }
    if (n == lastPending)
        return;
    lastPending = n;
    if (!firstPending.isValid())
        firstPending.start();
    if (firstPending.elapsed() >= timing.maxDelayMs)
        request();
    else
        local.start();
}
