#include "core/app.h"

#include "content/global.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/channel.h"
#include "core/log.h"
#include "core/sm.h"
#include "core/startup.h"
#include "features/pick.h"
#include "platform/autostart.h"
#include "platform/desktop.h"
#include "platform/globalhotkey.h"
#include "platform/tray.h"
#include "store/envdao.h"
#include "store/sqlite_manager.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QQmlEngine>
#include <QWindow>

#include <cstdlib>

App* app = nullptr;

void registerQmlHost(App* facade) {
    static App* host = nullptr;
    host = facade;
    qmlRegisterSingletonType<App>(
        "Vesperly", 1, 0, "Host", [](QQmlEngine*, QJSEngine*) -> QObject* {
            QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
            return host;
        });
}

App::App() {
    const QFileInfoList entries =
        QDir(cfg.tmp_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries)
        tmpFileTimes.insert(fi.fileName(),
                            TmpFileStamp{fi.lastModified().toMSecsSinceEpoch(), fi.size()});
}

QString App::getDataDir() const {
    return cfg.data_dir + QStringLiteral("/vesperly");
}
QString App::getBaseDir() const {
    return cfg.base_dir;
}
QString App::getImgDir() const {
    return cfg.img_dir;
}
QString App::getFileDir() const {
    return cfg.file_dir;
}
QString App::getCfgFile() const {
    return cfg.cfg_file;
}
QString App::envLastSort() const {
    return ENV_K_LAST_SORT;
}
QString App::envLastViewType() const {
    return ENV_K_LAST_VIEW_TYPE;
}
QString App::envLastWh() const {
    return ENV_K_LAST_WH;
}
QString App::envLastCollectLeftWidth() const {
    return ENV_K_LAST_COLLECT_LEFT_WIDTH;
}
QString App::envLastBookLeftWidth() const {
    return ENV_K_LAST_BOOK_LEFT_WIDTH;
}
QString App::envWallpaperCid() const {
    return ENV_K_WALLPAPER_CID;
}

int App::getPlatform() const {
    return 2;
}

namespace {

// The configuration's map plus the two settings of life on the desktop: "tray" from the
// configuration, "autostart" from whether the autostart entry is there.
QVariantMap settingsMap() {
    QVariantMap m = cfg.toVMap();
    m.insert(QStringLiteral("tray"), cfg.tray);
    m.insert(QStringLiteral("autostart"), autostart::isEnabled());
    return m;
}

} // namespace

QString App::getCfgVal(const QString& k) const {
    const QVariantMap m = settingsMap();
    return m.contains(k) ? m.value(k).toString() : QString();
}

void App::init() {
    DB_Async.exe([this] { init0(); });
}

void App::init0() {
    QVariantMap m;
    m.insert(ENV_K_LAST_VIEW_TYPE, envDao.getUInt(ENV_K_LAST_VIEW_TYPE));
    m.insert(ENV_K_LAST_SORT, envDao.get(ENV_K_LAST_SORT, QStringLiteral("p")));
    m.insert(ENV_K_LAST_WH, envDao.get(ENV_K_LAST_WH, QString()).split(QLatin1Char(',')));
    m.insert(ENV_K_LAST_COLLECT_LEFT_WIDTH, envDao.getUInt(ENV_K_LAST_COLLECT_LEFT_WIDTH));
    m.insert(ENV_K_LAST_BOOK_LEFT_WIDTH, envDao.getUInt(ENV_K_LAST_BOOK_LEFT_WIDTH));
    m.insert(ENV_K_WALLPAPER_CID, envDao.getUInt(ENV_K_WALLPAPER_CID));
    invokeRoot("onInit", {QVariant(m)});
    // An empty window must not look like an empty database.
    const QString closed = databaseOpenError();
    if (!closed.isEmpty())
        st(1, closed);
}

void App::set(const QString& k, const QString& v, bool init) {
    DB_Async.exe([this, k, v, init] {
        // Not stored: the window keeps what it shows, which is what is stored.
        if (!envDao.set(k, v)) {
            st(1, tr("The setting was not saved: %1").arg(db.lastError()));
            return;
        }
        if (init)
            init0();
    });
}

void App::getCfg(QObject* obj) {
    DB_Async.exe([obj = QPointer<QObject>(obj)] { invoke(obj, "onCfg", {settingsMap()}); });
}

QString App::getKeyName(int key, int modifiers) const {
    const QString mod = QKeySequence(modifiers).toString(QKeySequence::PortableText);
    QString k = QKeySequence(key).toString(QKeySequence::PortableText);
    const QString b64 = QString::fromLatin1(k.toLocal8Bit().toBase64());
    // A lone modifier press is no key of its own. Its text encodes differently per locale, so
    // the modifier key codes are recognised as well as the known Base64 form.
    const bool modifierKey = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                             key == Qt::Key_Meta || key == Qt::Key_AltGr ||
                             key == Qt::Key_Super_L || key == Qt::Key_Super_R;
    if (b64 == QLatin1String("4Z+APw==") || modifierKey)
        k.clear();
    LOG_DEBUG(QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(QString::number(key), QString::number(modifiers), mod, k, b64));
    return mod + k;
}

void App::setWinWidth(int width) {
    setMainWindowWidth(width);
}

void App::setCfg(const QString& k, const QString& v) {
    // The autostart entry is the setting itself: written or removed, never a line of the file.
    if (k == QLatin1String("autostart")) {
        const QString err = autostart::setEnabled(v == QLatin1String("1"));
        if (!err.isEmpty()) {
            logger.error(QStringLiteral("autostart error %1").arg(err));
            st(1, tr("Start at login could not be changed: %1").arg(err));
        }
        return;
    }
    // A new pick combination takes over at once and the old one stops picking; one that cannot
    // be registered leaves the old one working and stored.
    if (k == QLatin1String("hot_key_pk") &&
        (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')) || !replacePickHotkey(v)))
        return;
    QString error;
    if (!writeCfg(k, v, &error)) {
        if (error.isEmpty()) {
            logger.warn(QStringLiteral("setCfg %1 refused: the value holds a line break").arg(k));
        } else {
            logger.error(QStringLiteral("setCfg %1 error %2").arg(k, error));
            st(1, tr("The setting was not saved: %1").arg(error));
        }
    } else if (k == QLatin1String("hot_key_pk"))
        startPortalShortcuts(); // the portal is asked to bind the new trigger
}

bool App::keepInTray() const {
    return tray.keepsRunning();
}

void App::windowHidden() {
    tray.windowHidden();
}

bool App::startHidden() const {
    return tray.startHidden();
}

bool App::waylandSession() const {
    return isWaylandSession();
}

void App::close(int r) {
    if (r < 0)
        return;
    logger.debug(QStringLiteral("close app"));
    // Hiding waits for the scene graph's render thread to stop drawing: it must not draw on
    // while the process ends under it.
    if (auto* window = qobject_cast<QWindow*>(rootObject()))
        window->hide();
    // Edits saved since the last poll are read back before the temporary directory goes; an
    // edit that cannot be stored keeps its file.
    pollTmpDir(false);
    DB_Async.exe([this] { checkEditFiles(); });
    delete hk_pk;
    hk_pk = nullptr;
    delete hk_change_wallpaper;
    hk_change_wallpaper = nullptr;
    tray.close();
    // A forwarded command still running finishes first (its database work is queued already).
    channel::stopServer(5000);
    stopWorkers(2000);
    sm.close();
    // Only what lies in the data folder goes, whatever a link or the configuration points at.
    removeTmpDir();
    ut::file::removeTreeInside(cfg.img_dir + QStringLiteral("/tmp"),
                               cfg.data_dir + QLatin1Char('/') + cfg.app_name);
    logger.close();
    // A database worker still inside a statement (waiting for another program's lock) must not
    // see the process's objects destroyed under it; SQLite's journal keeps the file whole.
    for (const Async* w : {&DB_Async, &Com_Async, &SM_Async})
        if (w->isRunning())
            std::_Exit(0);
    std::exit(0);
}
