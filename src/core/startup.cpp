#include "core/startup.h"

#include "content/encrypt.h"
#include "content/vyimport.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/channel.h"
#include "core/log.h"
#include "core/sm.h"
#include "features/pick.h"
#include "features/searchfill.h"
#include "features/vyops.h"
#include "platform/desktop.h"
#include "platform/install.h"
#include "platform/signals.h"
#include "platform/tray.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QTranslator>
#include <QtDebug>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

void initPath() {
    for (const QString& dir : {cfg.img_dir, cfg.file_dir, cfg.tmp_dir})
        QDir().mkpath(dir);
}

namespace {
bool privateFiles = false;
mode_t startMask = 022;
} // namespace

void keepFilesPrivate() {
    if (privateFiles)
        return;
    startMask = ::umask(077);
    privateFiles = true;
}

unsigned int userFileMask() {
    return privateFiles ? startMask : 022;
}

void tightenDataFolder() {
    const QString root = cfg.data_dir + QLatin1Char('/') + cfg.app_name;
    int folders = 0, files = 0;
    auto tighten = [&](const QString& path) {
        struct stat st {};
        const QByteArray p = QFile::encodeName(path);
        if (::lstat(p.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 077) == 0)
            return;
        const mode_t mode = S_ISDIR(st.st_mode) ? 0700 : (st.st_mode & 0700);
        if (::chmod(p.constData(), mode) == 0)
            ++(S_ISDIR(st.st_mode) ? folders : files);
    };
    tighten(cfg.cfg_file);
    struct stat top {};
    const QByteArray rootPath = QFile::encodeName(root);
    if (::lstat(rootPath.constData(), &top) == 0 && S_ISDIR(top.st_mode) &&
        (top.st_mode & 077) != 0) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            tighten(it.next());
        // The folder last: a start cut short looks inside again.
        tighten(root);
    }
    if (folders + files > 0)
        logger.log(LOG_LEVEL_WARN,
                   QStringLiteral("other users could read the data: made %1 folders and %2 files "
                                  "under %3 and %4 readable by their owner only")
                       .arg(folders)
                       .arg(files)
                       .arg(root, cfg.cfg_file));
}

void initLog() {
    logger.init(cfg.log_file);
    for (const QString& problem : cfg.problems)
        logger.log(LOG_LEVEL_WARN, problem);
}

namespace {

// Reads each store's id counter from the open database.
void initStores() {
    workDao.init();
    noteDao.init();
    colDao.init();
    pkDao.init();
    tagDao.init();
}

} // namespace

QString databaseOpenError() {
    if (db.isOpen())
        return QString();
    return QObject::tr("The database %1 cannot be opened: %2. Nothing was changed in it.")
        .arg(cfg.db_file,
             db.openError().isEmpty() ? QObject::tr("it is not open") : db.openError());
}

namespace {

// The first-run resources: resDir, or those installed with the executable.
QString firstRunResources(const QString& resDir) {
    return resDir.isEmpty() ? resInitDir() : resDir;
}

} // namespace

bool openDatabase(const QString& resDir, bool seed) {
    // Another program's lock is waited out (each try waits as long as the busy timeout); a file
    // that is no database is left as it is at once.
    bool opened = db.openDB();
    for (int attempt = 1; !opened && db.openBusy() && attempt < OPEN_ATTEMPTS; ++attempt) {
        logger.warn(QStringLiteral("db %1 locked by another program, try %2 of %3")
                        .arg(cfg.db_file)
                        .arg(attempt + 1)
                        .arg(OPEN_ATTEMPTS));
        st(1, QObject::tr("The database %1 is locked by another program; waiting for it")
                  .arg(cfg.db_file));
        opened = db.openDB();
    }
    if (!opened) {
        qDebug() << "db open error";
        return false;
    }
    db.createSchema();
    if (seed)
        db.seed(firstRunResources(resDir));
    initStores();
    return true;
}

bool seedDatabase(const QString& resDir) {
    if (!db.isOpen() || !db.seed(firstRunResources(resDir)))
        return false;
    initStores();
    return true;
}

void initDB(bool seed) {
    DB_Async.exe([seed] { openDatabase(QString(), seed); });
}

void startWorkers(bool seed) {
    initDB(seed);
    Com_Async.start();
    DB_Async.start();
    SM_Async.start();
}

void stopWorkers(int finishMs) {
    // Let the database worker finish what is queued (as long as it makes progress; a worker stuck
    // for 5 s is given up on), then close the connection on the thread that owns it. Closures
    // posted after that are dropped.
    DB_Async.drain(5000);
    DB_Async.exe([] { db.close(); });
    DB_Async.finish(finishMs);
    for (Async* w : {&DB_Async, &Com_Async, &SM_Async})
        w->close();
    for (Async* w : {&DB_Async, &Com_Async, &SM_Async})
        w->wait(2000);
}

void afterFirstFrame(QQuickWindow* window, const std::function<void()>& done) {
    auto ran = std::make_shared<bool>(false);
    auto frame = std::make_shared<QMetaObject::Connection>();
    auto once = [ran, frame, done] {
        if (*ran)
            return;
        *ran = true;
        QObject::disconnect(*frame);
        done();
    };
    // A window that is not shown (started into the tray) draws no frame; one that the window
    // manager never exposes gets a second.
    QTimer::singleShot(window && window->isVisible() ? 1000 : 0, QCoreApplication::instance(),
                       once);
    if (window && window->isVisible())
        *frame = QObject::connect(window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
                                  once, Qt::QueuedConnection);
}

int initGui(QGuiApplication& application) {
    removeStaleImageCopies();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));
    engine = new QQmlApplicationEngine();
    app = new App();
    registerQmlHost(app);
    engine->rootContext()->setContextProperty(QStringLiteral("$app"), app);
    engine->rootContext()->setContextProperty(QStringLiteral("$l"), new L());

    const QString lang = uiLanguage();
    // Qt's own texts (file dialogs, standard buttons) first: the translator installed last is
    // asked first, and ours must win for the program's texts.
    int qtLoaded = 0;
    for (const QString& module : {QStringLiteral("qtbase_"), QStringLiteral("qtdeclarative_"),
                                  QStringLiteral("qtquickcontrols2_")}) {
        auto* qt = new QTranslator(&application);
        if (qt->load(module + lang, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
            ++qtLoaded;
        } else {
            delete qt;
        }
    }
    logger.info(QStringLiteral("load Qt translations %1 %2").arg(lang).arg(qtLoaded));
    auto* translator = new QTranslator(&application);
    // Every English variant (en_GB, en_AU, ...) reads the English forms.
    const bool loaded =
        translator->load(QStringLiteral(":/") + lang) ||
        (lang.startsWith(QLatin1String("en")) && translator->load(QStringLiteral(":/en_US")));
    QCoreApplication::installTranslator(translator);
    logger.info(QStringLiteral("load translator file %1 %2").arg(lang).arg(loaded ? 1 : 0));

    tray.setStartHidden(QCoreApplication::arguments().contains(ARG_HIDDEN));
    const QUrl url(QStringLiteral("qrc:/Main.qml"));
    QObject::connect(
        engine, &QQmlApplicationEngine::objectCreated, &application,
        [url](QObject* obj, const QUrl& objUrl) {
            if (!obj && url == objUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine->load(url);

    auto* window = engine->rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    if (window)
        desktop.initWindow(window);
    QStringList args = withoutTrayFlags(QCoreApplication::arguments());
    const bool pick = args.removeAll(ARG_PICK) > 0;
    // The desktop opens a ".vy" file by starting the program with its path.
    if (args.size() > 1)
        openVYInWindow(args.at(1));

    // What the first frame does not show waits for it: a new home's first-run data (the window
    // lists it once it is there), the pick hotkey, the tray icon (which may ask the session bus).
    afterFirstFrame(window, [window, pick] {
        app->setGlobalHotkey(0);
        if (app->canSetWallpaper())
            app->setGlobalHotkey(1);
        app->startPortalShortcuts();
        if (window)
            tray.init(window);
        // Started once the first-run data is in: what is queued from now on finds it.
        DB_Async.exe([] {
            if (seedDatabase()) {
                LOG_DEBUG(QStringLiteral("first-run data stored"));
                invokeRoot("onSeeded");
            }
            logger.info(QStringLiteral("vesperly started"));
        });
        // An older file's text indexes, behind everything the first frame asked for.
        fillSearchIndexes();
        keepSearchIndexes();
        // The sync folder's rounds begin behind the first-run data.
        app->startSync();
        // Behind the first-run data, which gives a new home its first collection.
        if (pick)
            app->pickFromClipboard();
    });
    return application.exec();
}

QString handOffArg(const QString& arg) {
    if (arg.isEmpty() || arg.startsWith(QLatin1String("file://")) || arg == ARG_PICK)
        return arg;
    return QFileInfo(arg).absoluteFilePath();
}

int start(int argc, char* argv[], const channel::CommandRunner& commands) {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Widgets, so that the platform file and folder dialogs work on Linux desktops. Qt keeps a
    // reference to argc, and the application lives until the process ends.
    keepFilesPrivate();
    static int qtArgc = argc;
    auto& application = *new QApplication(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesperly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESPERLY_VERSION));

    initCfg();
    initPath();
    initLog();
    tightenDataFolder();

    const QStringList args = withoutTrayFlags(QCoreApplication::arguments());
    QString oneLine;
    QString handOff;
    for (int i = 0; i < args.size(); ++i) {
        oneLine += args[i] + QLatin1Char(' ');
        if (i > 0)
            handOff += handOffArg(args[i]) + QLatin1Char('\n');
    }
    LOG_DEBUG(QStringLiteral("start args %1 %2").arg(args.size()).arg(oneLine));

    const QString actFile = cfg.tmp_dir + QLatin1Char('/') + cfg.act_file_name;
    if (ut::file::exists(actFile))
        ut::file::rm(actFile);

    if (!sm.createShareMemory()) {
        // Another user's process holding the lock (a read-only open is enough) is no instance
        // of this user's to hand over to.
        if (sm.heldByAnotherUser()) {
            const QString why = sm.otherUserMessage();
            logger.error(why);
            std::fprintf(stderr, "vesperly: %s\n", qPrintable(why));
            return 1;
        }
        const QString err = ut::file::writeData(actFile, handOff.toUtf8(), ut::PERM_DATA);
        if (!err.isEmpty()) {
            logger.error(QStringLiteral("write %1 error %2").arg(actFile, err));
            std::fprintf(stderr, "vesperly: cannot hand over to the running Vesperly (%s: %s)\n",
                         qPrintable(actFile), qPrintable(err));
            return 1;
        }
        LOG_DEBUG(QStringLiteral("exists instance %1 %2").arg(actFile, handOff));
        // The running instance does what was asked: this start has done its part.
        return 0;
    }

    // A new home gets its first-run data once the window has drawn its first frame.
    startWorkers(false);
    DB_Async.exe([] {
        if (db.isOpen())
            removeInterruptedImports();
    });
    // The command-line tool hands its commands to this process from now on.
    channel::startServer(commands);
    // A desktop session that ends sends SIGTERM: shut down as the window's close does, which
    // lets an open editor save first. Should the window not end the program in a few seconds,
    // the event loop ends and shutdown runs all the same.
    installQuitSignalHandlers([] {
        QObject* root =
            engine && !engine->rootObjects().isEmpty() ? engine->rootObjects().first() : nullptr;
        if (!root || !QMetaObject::invokeMethod(root, "quitApp")) {
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(5000, [] { QCoreApplication::exit(0); });
    });
    return initGui(application);
}

void closeApp(int r) {
    if (app)
        app->close(r);
}
