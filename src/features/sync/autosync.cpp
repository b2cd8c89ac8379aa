/*
 * Runs one sync round for the configured folder and turns its outcome into log lines, status texts
 * and a reload call to the window. A round takes the folders from cfg, has the sync folder checked
 * and only then lets syncfolder do the work. The last failure is remembered between rounds, so
 * that a lasting one is told once.
 */
#include "features/sync/autosync.h"

#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"

#include <QVariantList>

namespace autosync {

syncfolder::Where here() {
    syncfolder::Where w;
    w.dataDir = cfg.base_dir;
    w.syncDir = cfg.sync_dir;
    return w;
}

QString folderProblem(const QString& dir) {
    return dir.isEmpty() ? QString() : syncfolder::checkFolder(cfg.base_dir, dir);
}

syncfolder::Report round(bool announce) {
    // Touched on the database worker only, where every round runs.
    static QString shownError;
    const syncfolder::Where w = here();
    syncfolder::Report r;
    // A refused folder skips syncNow() altogether, and its reason takes the same way out as a
    // failed sync.
    const QString problem = folderProblem(w.syncDir);
    if (!problem.isEmpty())
        r.message = problem;
    else
        r = syncfolder::syncNow(w);
    if (!r.ok) {
        // Failures A, A, B give an error, a debug line and an error again.
        if (r.message != shownError) {
            logger.error(QStringLiteral("sync failed: %1").arg(r.message));
            if (announce)
                st(1, QObject::tr("Sync failed: %1").arg(r.message));
            shownError = r.message;
        } else {
            LOG_DEBUG(QStringLiteral("sync failed again: %1").arg(r.message));
        }
        return r;
    }
    // Clearing the text makes the same failure count as new if it returns later.
    if (!shownError.isEmpty()) {
        logger.info(QStringLiteral("sync works again"));
        shownError.clear();
    }
    LOG_DEBUG(QStringLiteral("sync round: %1 applied, %2 written, %3 left for later")
                  .arg(r.applied)
                  .arg(r.written)
                  .arg(r.skipped));
    // A round that only wrote files changed nothing the window shows, so it asks for no reload.
    if (announce && r.applied > 0)
        invokeRoot("onSynced", {QVariant(r.kinds), QVariant(r.applied)});
    return r;
}

QVariantMap statusMap(const syncfolder::Status& s) {
    QVariantList devices;
    for (const syncfolder::Device& d : s.devices)
        devices << QVariantMap{{QStringLiteral("id"), d.id},
                               {QStringLiteral("seen"), d.seen},
                               {QStringLiteral("seq"), d.seq}};
    return {{QStringLiteral("folder"), s.folder},
            {QStringLiteral("device"), s.device},
            {QStringLiteral("seq"), s.seq},
            {QStringLiteral("pending"), s.pending},
            {QStringLiteral("last_error"), s.lastError},
            {QStringLiteral("last_sync"), s.lastSync},
            {QStringLiteral("devices"), devices}};
}

} // namespace autosync
