// VESPERLY_TEST_SERIAL: owns the clipboard of an X server of its own.
// The pick key on Wayland through the desktop portal's global shortcuts, against a stand-in
// portal on the session bus: the session, the bound triggers, picks on activation, a changed
// trigger, and the fallback when the portal lacks the interface.
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "platform/portalshortcuts.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "xserver.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Runs PortalShortcuts, and then the whole App, against a fake portal that holds its own
// connection to the session bus. Calls arrive at FakePortal's slots, which return a request path
// at once and send the real answer later as a Response signal, so the tests wait on signal spies
// or poll. Each test creates its portal before starting the client, so the bus name is already
// taken when the client looks for it. The X server pointer, test home and database worker are
// shared, and main sets them up before any test runs.
XServer* xserver = nullptr;
const QString kBusName = QStringLiteral("fake-portal");

// The portal's side of org.freedesktop.portal.GlobalShortcuts, answering through Request
// objects as xdg-desktop-portal does; the desktop "accepts" the preferred triggers.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    QDBusConnection bus;
    // Empty until CreateSession runs; activate() and changeTrigger() send their signals for this
    // path.
    QString session;
    // One entry per BindShortcuts call, refused calls included, so binds[1][0] is the first
    // shortcut of the second call.
    QList<QList<PortalShortcut>> binds;

    explicit FakePortal(const QDBusConnection& bus) : bus(bus) {}
    uint version() const { return 1; }

    void emitSignal(const QString& name, const QVariantList& args) {
        QDBusMessage sig = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts", name);
        sig.setArguments(args);
        bus.send(sig);
    }
    void activate(const QString& id, const QString& inSession = QString()) {
        // The wrapped object path and the qulonglong fix the D-Bus types of the arguments; a plain
        // string or int would give the signal another signature.
        emitSignal("Activated",
                   {QVariant::fromValue(QDBusObjectPath(inSession.isEmpty() ? session : inSession)),
                    id, qulonglong(1234), QVariantMap()});
    }
    void changeTrigger(const QString& id, const QString& trigger) {
        const QList<PortalShortcut> list{{id, {{"trigger_description", trigger}}}};
        emitSignal("ShortcutsChanged",
                   {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(list)});
    }

public slots:
    // The session path is built from the caller's bus name and its own token: ":1.42" with token
    // "abc" ends in "/session/1_42/abc". QtDBus fills in the trailing message parameter itself; it
    // is not part of the D-Bus signature.
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& msg) {
        const QString sender = caller(msg);
        session = "/org/freedesktop/portal/desktop/session/" + sender + "/" +
                  options.value("session_handle_token").toString();
        return respond(msg, options, {{"session_handle", session}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& s, const QList<PortalShortcut>& list,
                                  const QString&, const QVariantMap& options,
                                  const QDBusMessage& msg) {
        binds << list;
        QList<PortalShortcut> answer;
        // The "Press " prefix makes the answer differ from the request, so a test can tell the
        // portal's description from an echo of the preferred trigger.
        for (const PortalShortcut& p : list)
            answer << PortalShortcut{
                p.id,
                {{"description", p.info.value("description")},
                 {"trigger_description", "Press " + p.info.value("preferred_trigger").toString()}}};
        // A bind for a session other than the latest one gets response code 2 and no shortcuts.
        if (s.path() != session)
            return respond(msg, options, {}, 2);
        return respond(msg, options, {{"shortcuts", QVariant::fromValue(answer)}});
    }

private:
    static QString caller(const QDBusMessage& msg) {
        // Drops the leading colon and replaces the dots, which an object path may not contain:
        // ":1.42" becomes "1_42".
        return msg.service().mid(1).replace('.', '_');
    }
    QDBusObjectPath respond(const QDBusMessage& msg, const QVariantMap& options,
                            const QVariantMap& results, uint response = 0) {
        const QString handle = "/org/freedesktop/portal/desktop/request/" + caller(msg) + "/" +
                               options.value("handle_token").toString();
        QDBusMessage sig =
            QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
        sig.setArguments({response, results});
        // The delay lets the method reply carrying the handle leave before the Response. With this
        // object as context, a pending answer is dropped if the portal is destroyed first.
        QTimer::singleShot(10, this, [this, sig] { bus.send(sig); });
        return QDBusObjectPath(handle);
    }
};

// The stand-in portal on a connection of its own, under the portal's well-known name.
struct PortalOnBus {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kBusName);
    // Declared after bus because it is built from it; members are initialised in declaration
    // order.
    FakePortal portal{bus};
    explicit PortalOnBus(bool withInterface = true) {
        // Without the object the service name still exists on the bus, but calls to the portal's
        // path have nothing to answer them.
        if (withInterface)
            bus.registerObject("/org/freedesktop/portal/desktop", &portal,
                               QDBusConnection::ExportAllSlots |
                                   QDBusConnection::ExportAllProperties);
        // The name is claimed last, so a client that sees it can already call the object.
        bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~PortalOnBus() {
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        // Closing the named connection lets the next PortalOnBus open a new one under the same
        // name.
        QDBusConnection::disconnectFromBus(kBusName);
    }
};

QStringList pickedTexts() {
    QStringList out;
    {
        // The inner scope ends the database handle and the query before removeDatabase(), which
        // needs the connection to be out of use.
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "reader");
        d.setDatabaseName(cfg.db_file);
        d.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (d.open()) {
            QSqlQuery q(d);
            q.exec("select cont from pk order by id");
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("reader");
    return out;
}

} // namespace

class TstPortal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A skip here skips every test of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        registerPortalShortcutTypes();
        qRegisterMetaType<QMap<QString, QString>>();
    }

    void portalTrigger_data() {
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("portal");
        QTest::newRow("letter") << "Ctrl+Alt+X"
                                << "CTRL+ALT+x";
        QTest::newRow("grave") << "Ctrl+Alt+`"
                               << "CTRL+ALT+grave";
        // The modifiers are reordered as well as renamed: Meta stands second in the input, but
        // LOGO comes first in the result.
        QTest::newRow("function key") << "Shift+Meta+F5"
                                      << "LOGO+SHIFT+F5";
        QTest::newRow("space") << "Ctrl+Space"
                               << "CTRL+space";
        // The last plus is the key itself, so splitting at every plus would lose it.
        QTest::newRow("plus") << "Ctrl++"
                              << "CTRL+plus";
        QTest::newRow("none") << ""
                              << "";
    }
    void portalTrigger() {
        QFETCH(QString, qt);
        QFETCH(QString, portal);
        QCOMPARE(PortalShortcuts::portalTrigger(qt), portal);
    }

    // The session is made, the shortcuts bound with the preferred triggers, and each activation
    // of this session's shortcut arrives once; another session's does not.
    void bindAndActivate() {
        PortalOnBus fake;
        PortalShortcuts p;
        QSignalSpy bound(&p, &PortalShortcuts::bound);
        QSignalSpy activated(&p, &PortalShortcuts::activated);
        QSignalSpy changed(&p, &PortalShortcuts::triggersChanged);
        QSignalSpy failed(&p, &PortalShortcuts::failed);
        p.start({{"pick", "Pick", "Ctrl+Alt+X"}, {"change-wallpaper", "Wallpaper", "Ctrl+Alt+`"}});
        // wait() counts only signals emitted after it is called, so this also requires that bound
        // is not emitted from inside start().
        QVERIFY(bound.wait(5000));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(fake.portal.binds.size(), 1);
        QCOMPARE(fake.portal.binds[0][0].id, QString("pick"));
        QCOMPARE(fake.portal.binds[0][0].info.value("preferred_trigger").toString(),
                 QString("CTRL+ALT+x"));
        QCOMPARE(fake.portal.binds[0][1].info.value("preferred_trigger").toString(),
                 QString("CTRL+ALT+grave"));
        QCOMPARE(p.triggers().value("pick"), QString("Press CTRL+ALT+x"));

        fake.portal.activate("pick");
        // Sent between two valid activations: of three signals two may count, and the extra wait
        // below would expose a late third.
        fake.portal.activate("pick", "/org/freedesktop/portal/desktop/session/other/s");
        fake.portal.activate("pick");
        QTRY_COMPARE(activated.count(), 2);
        QTest::qWait(200);
        QCOMPARE(activated.count(), 2);

        fake.portal.changeTrigger("pick", "Super+P");
        QVERIFY(changed.wait(5000));
        QCOMPARE(p.triggers().value("pick"), QString("Super+P"));
    }

    void withoutInterface_data() {
        QTest::addColumn<bool>("service");
        QTest::newRow("no portal at all") << false;
        QTest::newRow("a portal without global shortcuts") << true;
    }
    void withoutInterface() {
        QFETCH(bool, service);
        std::unique_ptr<PortalOnBus> fake;
        if (service)
            fake = std::make_unique<PortalOnBus>(false);
        PortalShortcuts p;
        QSignalSpy available(&p, &PortalShortcuts::available);
        p.start({{"pick", "Pick", "Ctrl+Alt+X"}});
        // Both rows must report false: with no service at all, and with a service that lacks the
        // object.
        QVERIFY(available.wait(6000));
        QCOMPARE(available.first().first().toBool(), false);
    }

    // The app on a Wayland session: a pick is stored once per activation, the bound trigger
    // follows the setting, and the settings popup learns the path and the trigger.
    void appPicksOnActivation() {
        PortalOnBus fake;
        qputenv("XDG_SESSION_TYPE", "wayland");
        App a;
        a.setGlobalHotkey(0);
        a.startPortalShortcuts();
        QTRY_COMPARE_WITH_TIMEOUT(a.shortcutState().value("path").toString(), QString("portal"),
                                  5000);
        QCOMPARE(a.shortcutState().value("trigger").toString(), QString("Press CTRL+ALT+x"));
        QCOMPARE(countInFile(cfg.log_file, "pick hotkey: desktop portal"), 1);

        QVERIFY(xserver->clipText("picked through the portal"));
        // Waits until Qt sees the other client's text; an earlier activation could pick the old
        // clipboard.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("picked through the portal"));
        const int before = pickedTexts().size();
        fake.portal.activate("pick");
        QTRY_COMPARE_WITH_TIMEOUT(pickedTexts().size(), before + 1, 10000);
        QCOMPARE(pickedTexts().last(), QString("picked through the portal"));
        // Leaves time for a wrongly repeated pick to reach the database before the count is
        // checked again.
        QTest::qWait(300);
        QCOMPARE(pickedTexts().size(), before + 1);

        a.setCfg("hot_key_pk", "Ctrl+Alt+P");
        // A changed setting must bind again on the running portal; the second entry holds the new
        // trigger.
        QTRY_COMPARE(fake.portal.binds.size(), 2);
        QCOMPARE(fake.portal.binds[1][0].info.value("preferred_trigger").toString(),
                 QString("CTRL+ALT+p"));
        qunsetenv("XDG_SESSION_TYPE");
    }
};

// Written out because the X server must be ready before QGuiApplication connects to a display.
// Being declared first, it is also destroyed after the application.
int main(int argc, char* argv[]) {
    XServer x;
    if (!x.useForQt())
        return 1;
    xserver = &x;
    QGuiApplication a(argc, argv);
    TestHome h;
    h.writeCfg("log.level=info");
    // The test home is entered before the database worker starts, and the worker is stopped before
    // the home is destroyed.
    h.enter();
    startDbWorker();
    TstPortal t;
    const int r = QTest::qExec(&t, argc, argv);
    stopDbWorker();
    return r;
}

#include "tst_portal.moc"
