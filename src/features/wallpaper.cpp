// Wallpaper rotation through one collection's images. Everything lives in three settings, so a
// restart continues after the image shown last.
#include "platform/wallpaper.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "platform/desktop.h"
#include "store/envdao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

namespace {

// The last refusal reported, so that a desktop that keeps refusing is reported once.
QMutex reportedMutex;
QString reported;

void applyWallpaper(const QString& path) {
    logger.debug(QStringLiteral("setWallpaper ") + path);
    const QString err = desktop.setWallpaper(path);
    QMutexLocker lock(&reportedMutex);
    if (err.isEmpty()) {
        reported.clear();
        return;
    }
    if (err == reported)
        return;
    reported = err;
    logger.warn(QStringLiteral("the desktop refused the wallpaper %1: %2").arg(path, err));
    st(1, QCoreApplication::translate("App", "The desktop refused the wallpaper: %1").arg(err));
}

} // namespace

bool App::canSetWallpaper() const {
    return desktop.canSetWallpaper();
}

QString App::wallpaperDesktop() const {
    const wallpaper::Backend b = wallpaper::sessionBackend();
    return b == wallpaper::Backend::None ? QString() : wallpaper::name(b);
}

void App::setWallpaper(const QString& img) {
    // The desktop's tool may take a moment: never on the GUI thread.
    Com_Async.exe([img] { applyWallpaper(img); });
}

void App::checkWallpaper(bool now) {
    // The time is read when the worker runs the job, not when it was queued.
    DB_Async.exe([this, now] { checkWallpaper0(now, ut::time::getTime()); });
}

void App::checkWallpaper0(bool now, unsigned int t) {
    // A store that cannot be read or written leaves the wallpaper and its place as they were, and
    // says so: each time for a change asked for, once for the timer's.
    const auto failed = [now](const QString& text) {
        logger.warn(QStringLiteral("wallpaper: %1").arg(text));
        QMutexLocker lock(&reportedMutex);
        if (!now && text == reported)
            return;
        reported = text;
        st(1, text);
    };
    const auto notChanged = [&failed](const QString& why) {
        failed(QCoreApplication::translate("App", "The wallpaper was not changed: %1").arg(why));
    };
    const Stored<unsigned int> cid = envDao.findUInt(ENV_K_WALLPAPER_CID);
    const Stored<unsigned int> lst = envDao.findUInt(ENV_K_WALLPAPER_LST);
    const Stored<unsigned int> shown = envDao.findUInt(ENV_K_WALLPAPER_PKID);
    for (const Stored<unsigned int>* read : {&cid, &lst, &shown})
        if (read->failed())
            return notChanged(read->error);
    if (cid.value == 0)
        return;
    if (!now) {
        if (cfg.wallpaper_duration == 0)
            return;
        if (t - lst.value <= cfg.wallpaper_duration * 60u)
            return;
    }
    unsigned int current = shown.value;
    for (int step = 0; step < 1000; ++step) {
        const Stored<unsigned int> next = pkDao.findNextID(cid.value, current);
        if (next.failed())
            return notChanged(next.error);
        current = next.value;
        logger.debug(QStringLiteral("set wallpaper pkid %1").arg(current));
        if (current == 0)
            return;
        const Stored<PK> pk = pkDao.find(current);
        if (pk.failed())
            return notChanged(pk.error);
        if (!pk.found || pk.value.img.isEmpty())
            continue;
        applyWallpaper(QDir::cleanPath(cfg.img_dir + QLatin1Char('/') + pk.value.img));
        // Both or neither: the next change goes on from the image shown.
        bool stored = db.transaction();
        stored = stored && envDao.set(ENV_K_WALLPAPER_LST, t);
        stored = stored && envDao.set(ENV_K_WALLPAPER_PKID, pk.value.id);
        if (!db.commit() || !stored)
            failed(QCoreApplication::translate(
                       "App", "The wallpaper changed, but which one it is was not saved: %1")
                       .arg(db.lastError()));
        return;
    }
}
