// Setting the wallpaper on Linux desktops: the backend a session gets, each backend against a
// stand-in for its desktop (GSettings in a keyfile home, plasmashell on the session bus, fake
// xfconf-query, feh and nitrogen on PATH), and the rotation through the real operation.
#include "core/app.h"
#include "core/cfg.h"
#include "platform/desktop.h"
#include "platform/wallpaper.h"
#include "store/envdao.h"
#include "store/pkdao.h"
#include "testdb.h"
#include "util/ut.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJSEngine>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A folder of stand-in programs that write their arguments, one per line, to calls.log.
class FakeTools {
public:
    FakeTools() : path(qgetenv("PATH")) {}
    // script: the body run after the arguments are recorded.
    void add(const QString& name, const QString& script = QString()) {
        const QString file = dir.filePath(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One call of feh with two arguments becomes the lines "feh", the two arguments and "--".
        // Only shell builtins are used, so the script still works when PATH holds nothing but this
        // folder. The body comes last, so its exit status is what the caller of the tool sees.
        f.write(QStringLiteral("#!/bin/sh\n{ echo \"%1\"; for a in \"$@\"; do echo \"$a\"; done; "
                               "echo --; } >> \"%2\"\n%3\n")
                    .arg(name, log(), script)
                    .toUtf8());
        // Closing flushes the script and drops the write handle; Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
    // PATH with only the stand-ins (they run /bin/sh by its full path).
    QByteArray onlyThese() const { return dir.path().toUtf8(); }
    QString log() const { return dir.filePath("calls.log"); }
    // Each call: the program's name, then its arguments.
    QList<QStringList> calls() const {
        // Splits the log at the "--" lines. This relies on no argument containing a line break or
        // being exactly "--".
        QList<QStringList> out;
        QStringList cur;
        for (const QString& line : ut::file::readFile(log()).split('\n')) {
            if (line == "--") {
                out << cur;
                cur.clear();
            } else if (!line.isEmpty() || !cur.isEmpty()) {
                // An empty line inside a call is kept as an empty argument. The empty piece that
                // split() leaves after the log's last line break arrives while cur is empty, so it
                // adds no call.
                cur << line;
            }
        }
        return out;
    }

private:
    QTemporaryDir dir;
    QByteArray path;
};

// plasmashell's scripting interface, recording the scripts it is given.
class FakePlasma : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    QStringList scripts;
public slots:
    // Runs on the thread that owns the object, and only while that thread processes events. The
    // interface name in Q_CLASSINFO is what callers address; without it Qt would derive one from
    // the class name.
    void evaluateScript(const QString& script) { scripts << script; }
};

// A schema folder with the three desktops' background keys, compiled for gsettings.
bool writeSchemas(const QString& dir) {
    // The defaults are empty or 'none', so a key that apply() failed to write can't be mistaken
    // for the expected value when it is read back.
    const char* xml = R"(<schemalist>
  <schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-uri-dark" type="s"><default>''</default></key>
    <key name="picture-options" type="s"><default>'none'</default></key>
  </schema>
  <schema id="org.cinnamon.desktop.background" path="/org/cinnamon/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
  </schema>
  <schema id="org.mate.background" path="/org/mate/desktop/background/">
    <key name="picture-filename" type="s"><default>''</default></key>
  </schema>
</schemalist>
)";
    QFile f(dir + "/test.gschema.xml");
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(xml);
    // The compiler is a separate process, so the text has to be on disk before it starts.
    f.close();
    // The compiled schemas land in the same folder, the one GSETTINGS_SCHEMA_DIR later points to.
    // execute() gives a negative number when the program can't be started, so a missing compiler
    // also returns false.
    return QProcess::execute("glib-compile-schemas", {dir}) == 0;
}

// Returns the value as gsettings prints it, with its quotes; only the surrounding whitespace goes.
// The child inherits the environment at start, so the GSETTINGS_ and XDG_ variables must be set
// before the call. If the program can't run, the result is empty.
QString gsettingsGet(const QString& schema, const QString& key) {
    QProcess p;
    p.start("gsettings", {"get", schema, key});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Creates the folder first, since QImage::save() doesn't. A failing QVERIFY here records the
// failure but leaves only this helper; the calling test runs on.
void savePng(const QString& path, Qt::GlobalColor colour) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage pic(4, 3, QImage::Format_RGB32);
    pic.fill(colour);
    QVERIFY(pic.save(path));
}

} // namespace

class TstWallpaper : public QObject {
    Q_OBJECT

private slots:
    void chooseBackend_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("programs");
        // The enum travels as an int, so the test data needs no metatype for it.
        QTest::addColumn<int>("backend");
        using B = wallpaper::Backend;
        const QStringList gs{"gsettings"};
        QTest::newRow("GNOME") << "GNOME" << gs << int(B::Gnome);
        QTest::newRow("Ubuntu") << "ubuntu:GNOME" << gs << int(B::Gnome);
        // No part of this value says GNOME, yet the session uses the same keys.
        QTest::newRow("Unity") << "Unity:Unity7:ubuntu" << gs << int(B::Gnome);
        QTest::newRow("Budgie") << "Budgie:GNOME" << gs << int(B::Gnome);
        QTest::newRow("Cinnamon") << "X-Cinnamon" << gs << int(B::Cinnamon);
        QTest::newRow("MATE") << "MATE" << gs << int(B::Mate);
        // Plasma is driven over D-Bus, so it is chosen even with no helper program present.
        QTest::newRow("Plasma") << "KDE" << QStringList() << int(B::Plasma);
        QTest::newRow("Xfce") << "XFCE" << QStringList{"xfconf-query"} << int(B::Xfce);
        QTest::newRow("Xfce without xfconf") << "XFCE" << QStringList() << int(B::None);
        // A known desktop whose own tool is missing falls through to the generic programs.
        QTest::newRow("GNOME without gsettings, feh")
            << "GNOME" << QStringList{"feh"} << int(B::Feh);
        // nitrogen is listed first to show that feh wins by preference and not by position.
        QTest::newRow("i3 with feh and nitrogen")
            << "i3" << QStringList{"nitrogen", "feh"} << int(B::Feh);
        QTest::newRow("bare, nitrogen") << "" << QStringList{"nitrogen"} << int(B::Nitrogen);
        QTest::newRow("bare, nothing") << "" << QStringList() << int(B::None);
    }
    void chooseBackend() {
        QFETCH(QString, desktop);
        QFETCH(QStringList, programs);
        QFETCH(int, backend);
        // Replaces the search for programs, so the outcome depends on the row alone and not on
        // what the machine has installed.
        const auto has = [&programs](const QString& p) { return programs.contains(p); };
        QCOMPARE(int(wallpaper::choose(desktop, has)), backend);
    }

    // The three GSettings desktops, read back with gsettings from a keyfile home.
    void gsettingsDesktops_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QStringList>("keys");
        // True where the key holds a file URL, false where it holds a plain path.
        QTest::addColumn<bool>("uri");
        QTest::newRow("GNOME") << int(wallpaper::Backend::Gnome) << "org.gnome.desktop.background"
                               << QStringList{"picture-uri", "picture-uri-dark"} << true;
        QTest::newRow("Cinnamon") << int(wallpaper::Backend::Cinnamon)
                                  << "org.cinnamon.desktop.background" << QStringList{"picture-uri"}
                                  << true;
        QTest::newRow("MATE") << int(wallpaper::Backend::Mate) << "org.mate.background"
                              << QStringList{"picture-filename"} << false;
    }
    void gsettingsDesktops() {
        QFETCH(int, backend);
        QFETCH(QString, schema);
        QFETCH(QStringList, keys);
        QFETCH(bool, uri);
        QTemporaryDir home;
        QVERIFY(writeSchemas(home.path()));
        // The three variables must be in place before apply(), as the processes it starts inherit
        // them. The keyfile backend stores under XDG_CONFIG_HOME, which keeps the user's real
        // settings out of the test.
        EnvVar schemas("GSETTINGS_SCHEMA_DIR", home.path().toUtf8());
        EnvVar keyfile("GSETTINGS_BACKEND", "keyfile");
        EnvVar config("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        // The spaces and single quotes show whether the path survives quoting. No such file is
        // created; only the stored value matters.
        const QString path = home.path() + "/my 'wall' paper.png";
        // apply() returns an error text, and an empty one means success.
        QCOMPARE(wallpaper::apply(wallpaper::Backend(backend), path), QString());
        // In the URL form each space of the name becomes %20, while the plain form keeps the path
        // unchanged.
        const QString expected =
            uri ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path;
        for (const QString& key : keys) {
            const QString got = gsettingsGet(schema, key);
            // gsettings prints a string with a quote in it in double quotes.
            QVERIFY2(got == "'" + expected + "'" || got == "\"" + expected + "\"",
                     qPrintable(key + " = " + got));
        }
        // Of the schemas written above, only the GNOME one has this key. Its default is 'none', so
        // 'zoom' must come from apply().
        if (backend == int(wallpaper::Backend::Gnome))
            QCOMPARE(gsettingsGet(schema, "picture-options"), QString("'zoom'"));
    }

    // The script handed to plasmashell sets the image of every desktop, whatever the path holds.
    void plasma() {
        // A named connection of its own keeps the fake apart from the shared sessionBus()
        // connection.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-plasma");
        if (!bus.isConnected())
            QSKIP("no session bus");
        FakePlasma plasma;
        // The object is registered before the service name, so whoever sees the name also finds
        // the object. Registering the name fails if another process already owns it on this bus.
        QVERIFY(bus.registerObject("/PlasmaShell", &plasma, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.kde.plasmashell"));
        // Both kinds of quote and the backslash would end or alter a JavaScript string literal if
        // they were pasted in unescaped.
        const QString path = "/home/u/it's \"odd\"\\ name.png";
        // A non-empty start value, so a thread that never ran apply() can't pass for a success.
        QString err = "not run";
        // The fake answers from this thread's event loop. A blocking call made here would keep it
        // from answering, so apply() runs on a worker while the wait below processes events.
        std::unique_ptr<QThread> t(
            QThread::create([&] { err = wallpaper::apply(wallpaper::Backend::Plasma, path); }));
        t->start();
        QTRY_VERIFY_WITH_TIMEOUT(t->isFinished(), 15000);
        // Frees the name for plasmaNotRunning(), which runs next and expects nobody to own it.
        bus.unregisterService("org.kde.plasmashell");
        QDBusConnection::disconnectFromBus("fake-plasma");
        QCOMPARE(err, QString());
        QCOMPARE(plasma.scripts.size(), 1);

        // Run the script against two stand-in desktops.
        QJSEngine js;
        // desktops() returns the global array "made", so the objects can be inspected after the
        // script ends. writeConfig files each value under its group: group Wallpaper,
        // org.kde.image, General with key Image gives "Wallpaper/org.kde.image/General/Image".
        js.evaluate("var made = [];"
                    "function desktops() {"
                    "  for (var i = 0; i < 2; i++) made.push({ config: {}, writeConfig:"
                    "    function (k, v) { this.config[this.currentConfigGroup.join('/') + '/' + k]"
                    "      = v } });"
                    "  return made }");
        const QJSValue r = js.evaluate(plasma.scripts.first());
        // evaluate() doesn't throw; a syntax error or an exception in the script comes back as an
        // error value.
        QVERIFY2(!r.isError(), qPrintable(r.toString()));
        const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        for (int i = 0; i < 2; ++i) {
            const QJSValue d = js.evaluate(QString("made[%1]").arg(i));
            QCOMPARE(d.property("wallpaperPlugin").toString(), QString("org.kde.image"));
            QCOMPARE(
                d.property("config").property("Wallpaper/org.kde.image/General/Image").toString(),
                url);
        }
    }

    void plasmaNotRunning() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QVERIFY(!wallpaper::apply(wallpaper::Backend::Plasma, "/x.png").isEmpty());
    }

    // Xfce: every monitor's last-image; a desktop never configured gets its first monitor's.
    void xfce_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("properties");
        QTest::newRow("two monitors")
            << "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\\n"
               "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\\n"
               "/backdrop/screen0/monitoreDP-1/workspace0/last-image"
            << QStringList{"/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
                           "/backdrop/screen0/monitoreDP-1/workspace0/last-image"};
        QTest::newRow("never configured")
            << "/desktop-icons/style"
            << QStringList{"/backdrop/screen0/monitor0/workspace0/last-image"};
    }
    void xfce() {
        QFETCH(QString, listing);
        QFETCH(QStringList, properties);
        FakeTools tools;
        // Only the listing call gets output; the body prints nothing for the calls that set a
        // property.
        tools.add("xfconf-query",
                  QString("case \"$*\" in *-l*) printf '%1\\n';; esac").arg(listing));
        EnvVar path("PATH", tools.onlyThese());
        QCOMPARE(wallpaper::apply(wallpaper::Backend::Xfce, "/w/a b.png"), QString());
        const QList<QStringList> calls = tools.calls();
        // One listing, then one call per property: two monitors make three calls, a desktop never
        // configured makes two.
        QCOMPARE(calls.size(), 1 + properties.size());
        QCOMPARE(calls[0], (QStringList{"xfconf-query", "-c", "xfce4-desktop", "-l"}));
        for (int i = 0; i < properties.size(); ++i) {
            const QStringList& c = calls[i + 1];
            // Only the first five and last two arguments are fixed; whatever lies between them is
            // left open.
            QCOMPARE(c.mid(0, 5),
                     (QStringList{"xfconf-query", "-c", "xfce4-desktop", "-p", properties[i]}));
            QCOMPARE(c.mid(c.size() - 2), (QStringList{"-s", "/w/a b.png"}));
        }
    }

    void windowManagers_data() {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QStringList>("call");
        QTest::newRow("feh") << int(wallpaper::Backend::Feh)
                             << QStringList{"feh", "--bg-fill", "/w/a b.png"};
        QTest::newRow("nitrogen") << int(wallpaper::Backend::Nitrogen)
                                  << QStringList{"nitrogen", "--set-zoom-fill", "--save",
                                                 "/w/a b.png"};
    }
    void windowManagers() {
        QFETCH(int, backend);
        QFETCH(QStringList, call);
        FakeTools tools;
        tools.add(call.first());
        EnvVar path("PATH", tools.onlyThese());
        QCOMPARE(wallpaper::apply(wallpaper::Backend(backend), "/w/a b.png"), QString());
        // Comparing the whole list also proves that the program ran exactly once.
        QCOMPARE(tools.calls(), QList<QStringList>{call});
    }

    // The rotation through the real operation: each change copies the next image to the stable
    // file and hands that to the desktop; a desktop that keeps refusing is reported once.
    void rotation() {
        TestDb db(QString(), "warn");
        QVERIFY(db.ok());
        App app;
        FakeTools tools;
        tools.add("feh");
        EnvVar path("PATH", tools.onlyThese());
        // An empty desktop name with only feh on PATH leaves feh as the sole choice.
        EnvVar session("XDG_CURRENT_DESKTOP", "");
        QVERIFY(app.canSetWallpaper());
        QCOMPARE(app.wallpaperDesktop(), QString("feh"));

        savePng(cfg.img_dir + "/2020/red.png", Qt::red);
        savePng(cfg.img_dir + "/2020/blue.png", Qt::blue);
        PK red, text, blue;
        red.cid = text.cid = blue.cid = 7;
        red.img = "2020/red.png";
        text.cont = "no image";
        blue.img = "2020/blue.png";
        // Items are added oldest first, so the rotation order is red, text, blue.
        pkDao.add(&red);
        pkDao.add(&text);
        pkDao.add(&blue);
        envDao.set(ENV_K_WALLPAPER_CID, 7u);
        // Starting at the newest item makes the first change wrap around.
        envDao.set(ENV_K_WALLPAPER_PKID, blue.id);
        // In minutes: 30 * 60 = 1800 seconds. At t0 + 1800 nothing happens yet, at t0 + 1801 the
        // change is due, so the interval must be exceeded and not just reached.
        cfg.wallpaper_duration = 30;
        const uint t0 = 1700000000;
        envDao.set(ENV_K_WALLPAPER_LST, t0);

        const QString stable = Desktop::wallpaperFile();
        const QByteArray redBytes = ut::file::toByteArray(cfg.img_dir + "/2020/red.png");
        const QByteArray blueBytes = ut::file::toByteArray(cfg.img_dir + "/2020/blue.png");
        app.checkWallpaper0(false, t0 + 1800); // not yet
        QCOMPARE(tools.calls().size(), 0);
        app.checkWallpaper0(false, t0 + 1801); // wraps from the newest to the oldest image
        QCOMPARE(tools.calls(), (QList<QStringList>{{"feh", "--bg-fill", stable}}));
        QCOMPARE(ut::file::toByteArray(stable), redBytes);
        QCOMPARE(envDao.getUInt(ENV_K_WALLPAPER_PKID), red.id);
        // Passing true forces the change, though only one second has passed since the last one.
        app.checkWallpaper0(true, t0 + 1802); // skips the item without an image
        QCOMPARE(tools.calls().size(), 2);
        QCOMPARE(ut::file::toByteArray(stable), blueBytes);
        QCOMPARE(envDao.getUInt(ENV_K_WALLPAPER_PKID), blue.id);
        QCOMPARE(fileMode(stable), 0600);

        // Deleting the item leaves the desktop its picture.
        pkDao.deletePK(blue.id);
        // The stable file is a copy, so neither the item nor its source image is needed any more.
        QFile::remove(cfg.img_dir + "/2020/blue.png");
        QCOMPARE(ut::file::toByteArray(stable), blueBytes);

        // Replaces the working feh with one that complains on stderr and fails. Both changes below
        // are forced, so the interval can't be why the message appears only once.
        tools.add("feh", "echo 'feh: no display' >&2; exit 1");
        app.checkWallpaper0(true, t0 + 1900);
        app.checkWallpaper0(true, t0 + 2000);
        QCOMPARE(db.logCount("the desktop refused the wallpaper"), 1);
        QCOMPARE(db.logCount("feh: no display"), 1);
    }

    // Without a way to set it, the window shows none of the wallpaper entries.
    void nothingAvailable() {
        TestDb db;
        App app;
        FakeTools tools;
        // The folder holds no programs at all, so nothing installed on the machine can be found
        // through PATH.
        EnvVar path("PATH", tools.onlyThese());
        EnvVar session("XDG_CURRENT_DESKTOP", "");
        QVERIFY(!app.canSetWallpaper());
        QCOMPARE(app.wallpaperDesktop(), QString());
    }
};

// No window system is needed: QImage works without a GUI application, and the core application
// supplies the event loop D-Bus relies on. The moc include follows because the Q_OBJECT classes
// are defined in this source file.
QTEST_GUILESS_MAIN(TstWallpaper)
#include "tst_wallpaper.moc"
