/*
 * Sends notifications over the session bus and installs wallpapers through the backend that
 * wallpaper::sessionBackend reports. setWallpaper goes from the backend choice to a copy under
 * cfg.base_dir and then to wallpaper::apply, and a failed step ends it with a text for the caller.
 * The backend is looked up anew on each call, and the only state kept between calls is the last
 * choice that was logged.
 */
#include "platform/desktop.h"

#include "core/cfg.h"
#include "core/log.h"
#include "platform/wallpaper.h"

#include <cstdio>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QVariantMap>

Desktop desktop;

void Desktop::initWindow(QWindow*) {}

void Desktop::notification(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logger.warn(QStringLiteral("notification: no session bus"));
        return;
    }
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The C++ types decide the D-Bus signature: 0u goes out as an unsigned number, where a plain 0
    // would be signed and not match Notify. The 0 replaces no earlier notification, and -1 leaves
    // the display time to the service.
    msg << QStringLiteral("Vesperly") << 0u << QStringLiteral("vesperly") << title << text
        << QStringList() << QVariantMap() << -1;
    // Fire and forget: the reply (or the error when no service runs) is never waited for.
    bus.asyncCall(msg, 2000);
}

bool isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {

// Asked each time: a tool installed while the program runs is found. The choice is logged when
// it changes.
wallpaper::Backend wallpaperBackend() {
    static QMutex mutex;
    static std::optional<wallpaper::Backend> logged;
    const wallpaper::Backend b = wallpaper::sessionBackend();
    QMutexLocker lock(&mutex);
    // An empty optional differs from every backend, so the first call logs even None.
    if (logged != b) {
        logged = b;
        logger.info(QStringLiteral("wallpaper: %1").arg(wallpaper::name(b)));
    }
    return b;
}

} // namespace

bool Desktop::canSetWallpaper() {
    return wallpaperBackend() != wallpaper::Backend::None;
}

QString Desktop::wallpaperFile() {
    return cfg.base_dir + QStringLiteral("/wallpaper/current.png");
}

QString Desktop::setWallpaper(const QString& path) {
    const wallpaper::Backend b = wallpaperBackend();
    if (b == wallpaper::Backend::None)
        return wallpaper::apply(b, path);
    const QString target = wallpaperFile();
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("cannot make the folder of %1").arg(target);
    // Written whole under another name first: the desktop never reads half a picture.
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover from an interrupted run would make the copy
    // fail.
    QFile::remove(part);
    if (!QFile::copy(path, part))
        return QStringLiteral("cannot copy %1 to %2").arg(path, part);
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The C rename replaces an existing target in one step, while QFile::rename fails when the
    // target exists.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return QStringLiteral("cannot write %1").arg(target);
    }
    return wallpaper::apply(b, target);
}
