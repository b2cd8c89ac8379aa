#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A private D-Bus session bus (its own dbus-daemon) with a notification service on it that
// records what it is asked to show. Create it after the application object and before anything
// in this process talks to the session bus: it points DBUS_SESSION_BUS_ADDRESS at the private bus
// for this process and for the programs it starts.
class NotificationSink final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString title;
        QString body;
    };

    NotificationSink();
    ~NotificationSink() override;

    [[nodiscard]] bool isRunning() const { return registered; }
    [[nodiscard]] const QList<Note>& notes() const { return received; }
    void clear() { received.clear(); }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

signals:
    void notified();

private:
    QProcess daemon;
    QString connName;
    bool registered = false;
    QList<Note> received;
};
