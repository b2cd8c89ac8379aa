// An exchange-file import killed with SIGKILL at every step it has: before each SQL statement,
// and at each file event in the year folder and the record of pending copies (the copies of the
// images, the record's writing and removal). After the start-up clean-up the data folder must
// be whole: PRAGMA integrity_check says ok, the item and its four resource items are all there
// or none is, every image an item shows exists, and no copied image is left that no item shows.
// The killed process is this test executable started again as a child.
#include "content/vy.h"
#include "content/vyimport.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int RESOURCES = 4;

std::atomic<int> sqlSteps{0}, fileSteps{0};
int killAtSql = 0, killAtFile = 0;

int onStatement(unsigned int, void*, void*, void*) {
    if (++sqlSteps == killAtSql)
        ::raise(SIGKILL);
    return 0;
}

// Counts the file events of the folders; the process ends at the one it is told.
void watch(const QStringList& dirs) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    for (const QString& d : dirs)
        ::inotify_add_watch(fd, QFile::encodeName(d).constData(),
                            IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    std::thread([fd] {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (++fileSteps == killAtFile)
                    ::raise(SIGKILL);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }).detach();
}

// The child: a home with a collection and an exchange file of a main image and four others,
// previewed; then the import, killed at the step it was told (0: never). Prints the steps.
int child(const QString& mode, int n) {
    initCfg();
    initPath();
    initLog();
    if (!db.openDB())
        return 2;
    db.createSchema();
    Collect first;
    first.name = QStringLiteral("Default");
    colDao.init();
    pkDao.init();
    colDao.add(&first);
    QString cont = QStringLiteral("crash import");
    for (int i = 0; i <= RESOURCES; ++i) {
        QImage img(3 + i, 2, QImage::Format_RGB32);
        img.fill(qRgb(40 * i, 0, 200));
        const QString name = QStringLiteral("1999/i%1.%2.2.png").arg(i).arg(3 + i);
        QDir().mkpath(cfg.img_dir + QStringLiteral("/1999"));
        img.save(cfg.img_dir + QLatin1Char('/') + name, "PNG");
        if (i > 0)
            cont += QStringLiteral("\n!(%1)").arg(name);
    }
    const QString file = vy.createVYFile(QStringLiteral("crash"), QStringLiteral("1999/i0.3.2.png"),
                                         cont, VYContent::Plain);
    const std::unique_ptr<PK> shown = vy.openFile(file, QString());
    if (!shown)
        return 3;
    QVariantMap m;
    m.insert(QStringLiteral("uuid"), shown->uuid);
    m.insert(QStringLiteral("img"), shown->img);
    m.insert(QStringLiteral("cont"), shown->cont);
    m.insert(QStringLiteral("jm"), 0);

    const QString yearDir = cfg.img_dir + QLatin1Char('/') + ut::time::getYearStr();
    const QString pendingDir = cfg.base_dir + QStringLiteral("/importing");
    QDir().mkpath(yearDir);
    QDir().mkpath(pendingDir);
    (mode == QLatin1String("sql") ? killAtSql : killAtFile) = n;
    watch({yearDir, pendingDir});
    const QVariant handle = QSqlDatabase::database().driver()->handle();
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, onStatement, nullptr);

    const VYImport r = importVYItem(m);
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    QThread::msleep(200); // the last file events reach the watcher
    std::printf("steps %d %d id %u\n", sqlSteps.load(), fileSteps.load(), r.id);
    std::fflush(stdout);
    db.close();
    return r.id != 0 ? 0 : 4;
}

// The clean-up of a start, in a child of its own.
int cleanupChild() {
    initCfg();
    initLog();
    if (!db.openDB())
        return 2;
    removeInterruptedImports();
    db.close();
    return 0;
}

struct Run {
    bool killed = false;
    int sql = 0, files = 0;
    QString output;
};

Run runChild(const TestHome& home, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(home.env());
    p.start(QCoreApplication::applicationFilePath(), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("the child did not end");
        return r;
    }
    r.output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    r.killed = p.exitStatus() == QProcess::CrashExit;
    const QRegularExpressionMatch steps =
        QRegularExpression(QStringLiteral("steps (\\d+) (\\d+)")).match(r.output);
    if (steps.hasMatch()) {
        r.sql = steps.captured(1).toInt();
        r.files = steps.captured(2).toInt();
    }
    return r;
}

// What is wrong with the home's data after a run and the clean-up.
QStringList problems(const TestHome& home, bool complete) {
    QStringList wrong;
    const QString base = home.baseDir();
    const QString file = base + QStringLiteral("/vesperly.data");
    const QStringList check = queryRows(file, QStringLiteral("pragma integrity_check"));
    if (check != QStringList{QStringLiteral("ok")})
        wrong << QStringLiteral("integrity_check: ") + check.join(QLatin1Char(' '));
    const int items =
        queryRows(file, QStringLiteral("select count(*) from pk where cont like 'crash import%'"))
            .value(0)
            .toInt();
    const int resources =
        queryRows(file, QStringLiteral("select count(*) from pk where cid=(select id from col "
                                       "where name='resources')"))
            .value(0)
            .toInt();
    if (!((items == 0 && resources == 0) || (items == 1 && resources == RESOURCES)))
        wrong << QStringLiteral("%1 items and %2 resource items").arg(items).arg(resources);
    if (complete && items != 1)
        wrong << QStringLiteral("the import that ran to its end is not stored");
    const QString year = ut::time::getYearStr();
    QSet<QString> shown;
    for (const QString& img : queryRows(file, QStringLiteral("select img from pk where img<>''"))) {
        shown.insert(img);
        if (!QFile::exists(base + QStringLiteral("/imgs/") + img))
            wrong << QStringLiteral("%1 is shown but missing").arg(img);
    }
    for (const QString& f : QDir(base + QStringLiteral("/imgs/") + year).entryList(QDir::Files))
        if (!shown.contains(year + QLatin1Char('/') + f))
            wrong << QStringLiteral("%1 is left with no item").arg(f);
    const QStringList records = QDir(base + QStringLiteral("/importing")).entryList(QDir::Files);
    if (!records.isEmpty())
        wrong << QStringLiteral("records left: ") + records.join(QLatin1Char(' '));
    return wrong;
}

} // namespace

class TstVYCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAtEveryStep_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("before each SQL statement") << "sql";
        QTest::newRow("at each file event") << "file";
    }
    void killedAtEveryStep() {
        QFETCH(QString, mode);
        int steps = 0;
        {
            TestHome home;
            const Run whole = runChild(home, {QStringLiteral("--child"), mode, "0"});
            QVERIFY2(!whole.killed && whole.sql > 0 && whole.files > 0, qPrintable(whole.output));
            QVERIFY(!runChild(home, {QStringLiteral("--cleanup")}).killed);
            const QStringList wrong = problems(home, true);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
            steps = mode == QLatin1String("sql") ? whole.sql : whole.files;
        }
        qInfo("%s: %d steps", qPrintable(mode), steps);
        for (int n = 1; n <= steps; ++n) {
            TestHome home;
            const Run r = runChild(home, {QStringLiteral("--child"), mode, QString::number(n)});
            QVERIFY2(r.killed, qPrintable(QStringLiteral("step %1: %2").arg(n).arg(r.output)));
            const Run clean = runChild(home, {QStringLiteral("--cleanup")});
            QVERIFY2(!clean.killed, qPrintable(clean.output));
            const QStringList wrong = problems(home, false);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("killed at step %1 of %2:\n%3")
                                                     .arg(n)
                                                     .arg(steps)
                                                     .arg(wrong.join('\n'))));
        }
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--cleanup") == 0) {
        QGuiApplication a(argc, argv);
        return cleanupChild();
    }
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0) {
        QGuiApplication a(argc, argv);
        return child(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]).toInt());
    }
    QGuiApplication a(argc, argv);
    TstVYCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_vycrash.moc"
