/*
 * Registers global shortcuts with the desktop portal over D-Bus and turns its answers into
 * signals. start first asks for the interface version; when that succeeds, createSession runs, and
 * its response leads to bind. Both steps go through request, which records the awaited step and
 * path, and onResponse uses these to decide what comes next. Later Activated and ShortcutsChanged
 * signals are matched against the stored session. The work is asynchronous: errors arrive through
 * available(false) or failed, not as return values.
 */
#include "platform/portalshortcuts.h"

#include "core/log.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QKeySequence>

// The order of the fields is the wire format: id, then info. The reading operator below must use
// the same order.
QDBusArgument& operator<<(QDBusArgument& a, const PortalShortcut& s) {
    a.beginStructure();
    a << s.id << s.info;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, PortalShortcut& s) {
    a.beginStructure();
    a >> s.id >> s.info;
    a.endStructure();
    return a;
}

void registerPortalShortcutTypes() {
    // The static initializer runs once, however many objects are created. Without the registration
    // QtDBus could neither send the list built in bind nor deliver the one that onShortcutsChanged
    // takes.
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)done;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// A string or an object path inside a variant.
QString pathOf(const QVariant& v) {
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

QList<PortalShortcut> shortcutsOf(const QVariant& v) {
    QList<PortalShortcut> list;
    // QtDBus leaves a list of custom structures inside a variant undecoded, as a QDBusArgument.
    // Any other content, a missing entry included, gives an empty list.
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> list;
    return list;
}

// Keysym names of the keys whose Qt name is a character or differs.
QString keysymName(const QString& key) {
    static const QMap<QString, QString> names = {
        {"`", "grave"},
        {"-", "minus"},
        {"=", "equal"},
        {"[", "bracketleft"},
        {"]", "bracketright"},
        {";", "semicolon"},
        {"'", "apostrophe"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {"\\", "backslash"},
        {"+", "plus"},
        {"Space", "space"},
        {"Esc", "Escape"},
        {"Ins", "Insert"},
        {"Del", "Delete"},
        {"PgUp", "Prior"},
        {"PgDown", "Next"},
        {"Backspace", "BackSpace"},
        {"Print", "Print"},
        {"Return", "Return"},
        {"Enter", "KP_Enter"},
    };
    const auto it = names.find(key);
    if (it != names.end())
        return it.value();
    // A single character not in the table is lowered, so "A" becomes "a", the keysym of the
    // unshifted key. Longer names such as "F5" pass through unchanged.
    if (key.size() == 1)
        return key.toLower();
    return key;
}

} // namespace

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus(std::move(bus)) {
    registerPortalShortcutTypes();
}

// Translates Qt's portable text into the portal's form: "Ctrl+Shift+A" becomes "CTRL+SHIFT+a", and
// "Meta+PgUp" becomes "LOGO+Prior". Only the first combination of a sequence is used, and an empty
// sequence gives an empty text.
QString PortalShortcuts::portalTrigger(const QString& qtSequence) {
    const QKeySequence seq(qtSequence, QKeySequence::PortableText);
    if (seq.isEmpty())
        return QString();
    QString text =
        seq[0] == 0 ? QString() : QKeySequence(seq[0]).toString(QKeySequence::PortableText);
    // The key "+" ends the text with "++".
    QString key;
    // "Ctrl++" cannot be split at its last plus, as that would leave an empty key. Chopping both
    // signs leaves "Ctrl", and the result is "CTRL+plus".
    if (text.endsWith(QLatin1String("++"))) {
        key = QStringLiteral("+");
        text.chop(2);
    } else {
        const int plus = text.lastIndexOf(QLatin1Char('+'));
        key = text.mid(plus + 1);
        text = plus < 0 ? QString() : text.left(plus);
    }
    static const QMap<QString, QString> modifiers = {
        {"Ctrl", "CTRL"}, {"Alt", "ALT"}, {"Shift", "SHIFT"}, {"Meta", "LOGO"}};
    QStringList parts;
    for (const QString& m : text.split(QLatin1Char('+'), Qt::SkipEmptyParts))
        parts << modifiers.value(m, m.toUpper());
    parts << keysymName(key);
    return parts.join(QLatin1Char('+'));
}

// Predicts the object path on which the portal will answer. With the bus name ":1.42" and the
// token "vesperly3" it ends in "/request/1_42/vesperly3": the colon goes, and dots become
// underscores because object paths allow none.
QString PortalShortcuts::requestPath(const QString& token) const {
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalShortcuts::start(const QList<Wanted>& shortcuts) {
    wanted = shortcuts;
    QDBusMessage msg = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    msg << kInterface << QStringLiteral("version");
    // Reading the version doubles as a test for the portal: an error means that this interface
    // cannot be used here, and no session is tried.
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(msg, 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            LOG_DEBUG(QStringLiteral("global shortcuts portal: %1").arg(reply.error().message()));
            emit available(false);
            return;
        }
        logger.info(QStringLiteral("global shortcuts portal, version %1")
                        .arg(reply.value().variant().toUInt()));
        emit available(true);
        createSession();
    });
}

void PortalShortcuts::rebind(const QList<Wanted>& shortcuts) {
    wanted = shortcuts;
    // Before a session exists the list is only stored; the bind that follows the creation of the
    // session picks it up.
    if (hasSession())
        bind();
}

void PortalShortcuts::request(Step step, const QString& method, QVariantList args,
                              const QString& token) {
    // There is room for one outstanding request. Both fields must be set before the call goes out,
    // because onResponse checks the path and takes the step from them.
    pendingStep = step;
    pendingPath = requestPath(token);
    // Listening before the call: the answer may come before the call's own reply.
    bus.connect(kService, pendingPath, kRequest, QStringLiteral("Response"), this,
                SLOT(onResponse(QDBusMessage)));
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    msg.setArguments(args);
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(msg, 10000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                // The call itself failed, so no Response is expected: the subscription is dropped
                // and the step cleared before the failure is announced.
                if (reply.isError()) {
                    bus.disconnect(kService, pendingPath, kRequest, QStringLiteral("Response"),
                                   this, SLOT(onResponse(QDBusMessage)));
                    pendingStep = Step::None;
                    emit failed(QStringLiteral("%1: %2").arg(method, reply.error().message()));
                    return;
                }
                // An older portal may choose the handle itself.
                const QString handle = reply.value().path();
                // If the step is already None, the Response came before this reply and has been
                // handled, so there is nothing left to listen for.
                if (handle != pendingPath && pendingStep != Step::None) {
                    bus.disconnect(kService, pendingPath, kRequest, QStringLiteral("Response"),
                                   this, SLOT(onResponse(QDBusMessage)));
                    pendingPath = handle;
                    bus.connect(kService, pendingPath, kRequest, QStringLiteral("Response"), this,
                                SLOT(onResponse(QDBusMessage)));
                }
            });
}

void PortalShortcuts::createSession() {
    const int n = ++tokens;
    const QString token = QStringLiteral("vesperly%1").arg(n);
    // The handle token makes the portal use the path that requestPath computes. The counter is
    // shared with bind, so every request of this object gets a path of its own.
    const QVariantMap options = {
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("session_handle_token"), QStringLiteral("vesperly_session%1").arg(n)}};
    request(Step::CreateSession, QStringLiteral("CreateSession"), {options}, token);
}

void PortalShortcuts::bind() {
    QList<PortalShortcut> list;
    for (const Wanted& w : qAsConst(wanted)) {
        PortalShortcut s{w.id, {{QStringLiteral("description"), w.description}}};
        const QString trigger = portalTrigger(w.trigger);
        // The trigger is only a wish, and the key is left out when there is none. What the desktop
        // really assigned comes back as trigger_description.
        if (!trigger.isEmpty())
            s.info.insert(QStringLiteral("preferred_trigger"), trigger);
        list << s;
    }
    const QString token = QStringLiteral("vesperly%1").arg(++tokens);
    // The session must be wrapped as an object path: a plain string would go out with another
    // D-Bus type and not match the method.
    request(Step::Bind, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(list), QString(),
             QVariantMap{{QStringLiteral("handle_token"), token}}},
            token);
}

void PortalShortcuts::onResponse(const QDBusMessage& msg) {
    if (msg.path() != pendingPath)
        return;
    bus.disconnect(kService, pendingPath, kRequest, QStringLiteral("Response"), this,
                   SLOT(onResponse(QDBusMessage)));
    // Saved and cleared before the step is handled, since bind below starts a new request that
    // sets pendingStep again.
    const Step step = pendingStep;
    pendingStep = Step::None;
    const QList<QVariant> args = msg.arguments();
    const uint response = args.value(0).toUInt();
    // The map arrives as an undecoded QDBusArgument, so it is cast rather than read as a finished
    // QVariantMap.
    const QVariantMap results =
        args.size() > 1 ? qdbus_cast<QVariantMap>(args.at(1)) : QVariantMap();
    if (response != 0) {
        emit failed(response == 1
                        ? QStringLiteral("the user cancelled")
                        : QStringLiteral("the desktop refused (response %1)").arg(response));
        return;
    }
    if (step == Step::CreateSession) {
        session = pathOf(results.value(QStringLiteral("session_handle")));
        if (session.isEmpty()) {
            emit failed(QStringLiteral("the portal gave no session"));
            return;
        }
        // Subscribed before bind, so that a signal sent right after binding is not missed.
        bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                    SLOT(onShortcutsChanged(QDBusObjectPath, QList<PortalShortcut>)));
        bind();
    } else if (step == Step::Bind) {
        setTriggers(shortcutsOf(results.value(QStringLiteral("shortcuts"))), true);
    }
}

void PortalShortcuts::setTriggers(const QList<PortalShortcut>& list, bool fromBind) {
    // Rebuilt from nothing, so a shortcut that the desktop no longer lists disappears. One without
    // a description stays, with an empty text.
    current.clear();
    for (const PortalShortcut& s : list)
        current.insert(s.id, s.info.value(QStringLiteral("trigger_description")).toString());
    if (fromBind)
        emit bound(current);
    else
        emit triggersChanged(current);
}

void PortalShortcuts::onActivated(const QDBusObjectPath& s, const QString& id, qulonglong,
                                  const QVariantMap&) {
    // The subscription covers the portal's common object path, not one session, so the session
    // named in the signal has to be compared.
    if (s.path() == session)
        emit activated(id);
}

void PortalShortcuts::onShortcutsChanged(const QDBusObjectPath& s,
                                         const QList<PortalShortcut>& list) {
    if (s.path() == session)
        setTriggers(list, false);
}
