#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// One shortcut of the desktop portal's interface: its id and its properties ("description",
// "preferred_trigger" when binding; "description", "trigger_description" in answers).
struct PortalShortcut {
    QString id;
    QVariantMap info;
};
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(QList<PortalShortcut>)
class QDBusArgument;
QDBusArgument& operator<<(QDBusArgument& a, const PortalShortcut& s);
const QDBusArgument& operator>>(const QDBusArgument& a, PortalShortcut& s);
// Makes the record known to the D-Bus marshalling (done by the first PortalShortcuts too).
void registerPortalShortcutTypes();

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts): the way
// a Wayland session gives keys to a program that does not have the focus. The portal makes a
// session, binds our shortcuts with our preferred triggers (the desktop's own dialog may let the
// user confirm or change them) and tells which shortcut was pressed. Everything is asynchronous;
// the answers arrive as signals on the thread that owns this object.
class PortalShortcuts final : public QObject {
    Q_OBJECT
public:
    struct Wanted {
        QString id;
        QString description;
        // A Qt key sequence such as "Ctrl+Alt+X"; sent in the portal's form ("CTRL+ALT+x").
        QString trigger;
    };

    explicit PortalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    // The portal's form of a trigger: modifiers in capitals joined by "+", the key as its
    // keysym name ("CTRL+ALT+x", "SHIFT+LOGO+F5", "CTRL+grave").
    [[nodiscard]] static QString portalTrigger(const QString& qtSequence);

    // Asks whether the portal offers the interface; then makes the session and binds the
    // shortcuts. Answers with available(false) or bound(...), or failed(reason).
    void start(const QList<Wanted>& shortcuts);
    // Binds again with other triggers (the settings changed); needs a session.
    void rebind(const QList<Wanted>& shortcuts);

    [[nodiscard]] bool hasSession() const { return !session.isEmpty(); }
    // The trigger the desktop reports for each bound shortcut id.
    [[nodiscard]] QMap<QString, QString> triggers() const { return current; }

signals:
    void available(bool yes);
    void bound(const QMap<QString, QString>& triggers);
    void triggersChanged(const QMap<QString, QString>& triggers);
    void activated(const QString& id);
    void failed(const QString& reason);

private slots:
    void onResponse(const QDBusMessage& msg);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onShortcutsChanged(const QDBusObjectPath& session, const QList<PortalShortcut>& list);

private:
    enum class Step { None, CreateSession, Bind };
    // Calls method with args and waits for the Request's Response at the handle made of token.
    void request(Step step, const QString& method, QVariantList args, const QString& token);
    void createSession();
    void bind();
    void setTriggers(const QList<PortalShortcut>& list, bool fromBind);
    [[nodiscard]] QString requestPath(const QString& token) const;

    QDBusConnection bus;
    QList<Wanted> wanted;
    QString session;
    QMap<QString, QString> current;
    Step pendingStep = Step::None;
    QString pendingPath;
    int tokens = 0;
};
