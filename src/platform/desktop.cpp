/*
 * Connects the program to the Linux desktop: notifications go out over the session bus, while the
 * window and wallpaper calls leave the desktop alone. A separate check tells whether the session
 * runs on Wayland.
 */
#include "platform/desktop.h"

#include "core/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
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
    // The order and types follow the Notify signature, so the 0 must be unsigned and the -1
    // signed. The 0 replaces no earlier notification, the empty list offers no actions, and -1
    // leaves the display time to the service.
    msg << QStringLiteral("Vesperly") << 0u << QStringLiteral("vesperly") << title << text
        << QStringList() << QVariantMap() << -1;
    // Fire and forget: the reply (or the error when no service runs) is never waited for.
    bus.asyncCall(msg, 2000);
}

// Either variable is enough: the session type is compared without regard to case, and
// WAYLAND_DISPLAY needs only to be non-empty.
bool isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void Desktop::setWallpaper(const QString& path) {
    LOG_DEBUG(QStringLiteral("wallpaper %1 (desktop left unchanged)").arg(path));
}
