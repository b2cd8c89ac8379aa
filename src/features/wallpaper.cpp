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
    DB_Async.exe([this, now] { checkWallpaper0(now, ut::time::getTime()); });
}

void App::checkWallpaper0(bool now, unsigned int t) {
    const unsigned int cid = envDao.getUInt(ENV_K_WALLPAPER_CID);
    if (cid == 0)
        return;
    const unsigned int lst = envDao.getUInt(ENV_K_WALLPAPER_LST);
    if (!now) {
        if (cfg.wallpaper_duration == 0)
            return;
        if (t - lst <= cfg.wallpaper_duration * 60u)
            return;
    }
    unsigned int current = envDao.getUInt(ENV_K_WALLPAPER_PKID);
    for (int step = 0; step < 1000; ++step) {
        current = pkDao.getNextID(cid, current);
        logger.debug(QStringLiteral("set wallpaper pkid %1").arg(current));
        if (current == 0)
            return;
        const std::unique_ptr<PK> pk = pkDao.getPK(current);
        if (!pk || pk->img.isEmpty())
            continue;
        applyWallpaper(QDir::cleanPath(cfg.img_dir + QLatin1Char('/') + pk->img));
        envDao.set(ENV_K_WALLPAPER_LST, t);
        envDao.set(ENV_K_WALLPAPER_PKID, pk->id);
        return;
    }
}
