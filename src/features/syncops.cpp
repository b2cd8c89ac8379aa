// The facade methods of the sync folder: its state for the settings, choosing it, a round now,
// and the schedule of rounds while the app runs.
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "features/sync/autosync.h"
#include "features/sync/scheduler.h"

#include <QDir>
#include <QPointer>

namespace {

SyncScheduler* scheduler() {
    static SyncScheduler* s = new SyncScheduler(
        [](std::function<void(bool, int)> done) {
            DB_Async.exe([done] {
                const syncfolder::Report r = autosync::round(true);
                QMetaObject::invokeMethod(
                    scheduler(), [done, ok = r.ok, skipped = r.skipped] { done(ok, skipped); },
                    Qt::QueuedConnection);
            });
        },
        [](std::function<void(int)> done) {
            DB_Async.exe([done] {
                const int n = syncfolder::pendingChanges();
                QMetaObject::invokeMethod(
                    scheduler(), [done, n] { done(n); }, Qt::QueuedConnection);
            });
        });
    return s;
}

// Syncs with the configured folder from now on; the device id is had on the database worker,
// where the rounds make it.
void follow(const QString& dir) {
    // Made here, on the GUI thread, whose event loop runs its timers and watcher.
    SyncScheduler* const s = scheduler();
    if (dir.isEmpty()) {
        s->setFolder(QString(), QString());
        return;
    }
    DB_Async.exe([s, dir, base = cfg.base_dir] {
        // A folder that is or holds the data folder (a configuration written by hand) is not
        // watched, or every write of the database would start a round; its rounds fail and say
        // why once. One that is missing (a share not mounted yet) is polled until it is there.
        const QString data = QDir::cleanPath(base), sync = QDir::cleanPath(dir);
        const bool overlaps = data == sync || data.startsWith(sync + QLatin1Char('/')) ||
                              sync.startsWith(data + QLatin1Char('/'));
        const QString own = syncfolder::deviceId(base);
        QMetaObject::invokeMethod(
            s, [s, dir, own, overlaps] { s->setFolder(dir, own, !overlaps); },
            Qt::QueuedConnection);
    });
}

} // namespace

void App::getSyncState(QObject* obj) {
    DB_Async.exe([obj = QPointer<QObject>(obj)] {
        const syncfolder::Where w = autosync::here();
        QVariantMap m = autosync::statusMap(syncfolder::status(w));
        m.insert(QStringLiteral("folder"), w.syncDir);
        m.insert(QStringLiteral("problem"), autosync::folderProblem(w.syncDir));
        invoke(obj, "onSyncState", {m});
    });
}

QString App::setSyncDir(const QString& dir) {
    const QString path = absoluteDataDir(dir.trimmed());
    const QString problem = autosync::folderProblem(path);
    if (!problem.isEmpty())
        return problem;
    if (path == cfg.sync_dir)
        return QString();
    QString error;
    if (!writeCfg(QStringLiteral("sync_dir"), path, &error))
        return error.isEmpty() ? tr("A folder name cannot hold a line break.")
                               : tr("The setting was not saved: %1").arg(error);
    logger.info(path.isEmpty() ? QStringLiteral("sync off")
                               : QStringLiteral("sync folder %1").arg(path));
    follow(path);
    return QString();
}

void App::syncNow() {
    scheduler()->now();
}

void App::startSync() {
    follow(cfg.sync_dir);
}
