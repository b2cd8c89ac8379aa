/*
 * Starts a dbus-daemon, reads the address it prints, and registers this object there as the
 * notification service, so Notify calls arrive as recorded notes. A failed step in the constructor
 * leaves registered false, which callers can ask for through isRunning.
 */
#include "notificationsink.h"

#include <QDBusConnectionInterface>

NotificationSink::NotificationSink() : connName(QStringLiteral("vesperly-notification-sink")) {
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(10000))
        return;
    QByteArray out;
    // The address may arrive in pieces, so reading goes on until its line feed or until 10 seconds
    // pass without output.
    while (!out.contains('\n') && daemon.waitForReadyRead(10000))
        out += daemon.readAllStandardOutput();
    const QByteArray address = out.trimmed();
    if (address.isEmpty())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(address), connName);
    // The object is registered before the service name, so a client that sees the name already
    // finds the object.
    registered = bus.isConnected() &&
                 bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
                 bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationSink::~NotificationSink() {
    QDBusConnection::disconnectFromBus(connName);
    daemon.terminate();
    if (!daemon.waitForFinished(5000))
        daemon.kill();
    daemon.waitForFinished(2000);
}

uint NotificationSink::Notify(const QString&, uint, const QString&, const QString& summary,
                              const QString& body, const QStringList&, const QVariantMap&, int) {
    received.append({summary, body});
    emit notified();
    // The id is the count so far: 1 for the first note, and 1 again after clear.
    return uint(received.size());
}

QStringList NotificationSink::GetCapabilities() {
    return {QStringLiteral("body")};
}

void NotificationSink::CloseNotification(uint) {}
