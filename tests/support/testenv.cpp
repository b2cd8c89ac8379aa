/*
 * Gives tests a private home directory, child processes for the app and the command-line tool,
 * direct reads of files and SQLite databases, and a database worker inside the test process.
 * Building a TestHome leaves this process's environment alone; enter() switches it and loads the
 * configuration, so it comes before startDbWorker(). Work for the worker then goes through
 * runOnDb, and stopDbWorker ends the sequence.
 */
#include "testenv.h"

#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/sqlite_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

TestHome::TestHome() : oldHome(qgetenv("HOME")), oldTmp(qgetenv("TMPDIR")) {
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
}

// The variables go back before the member dir is destroyed and its directory removed, so they
// don't point at a deleted path.
TestHome::~TestHome() {
    qputenv("HOME", oldHome);
    qputenv("TMPDIR", oldTmp);
}

QString TestHome::baseDir() const {
    return dir.path() + QStringLiteral("/vesperly/vesperly");
}

void TestHome::writeCfg(const QString& text) const {
    QFile f(dir.path() + QStringLiteral("/vesperly.cfg"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
}

QProcessEnvironment TestHome::env() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), dir.path());
    e.insert(QStringLiteral("TMPDIR"), dir.path() + QStringLiteral("/tmp"));
    return e;
}

void TestHome::enter() const {
    qputenv("HOME", dir.path().toUtf8());
    qputenv("TMPDIR", (dir.path() + QStringLiteral("/tmp")).toUtf8());
    initCfg();
}

// An empty display selects the offscreen platform with software rendering. The app's standard
// error passes through to the test's own, while its standard output stays readable through proc().
AppProcess::AppProcess(const TestHome& home, const QStringList& args, const QString& display) {
    QProcessEnvironment e = home.env();
    if (display.isEmpty()) {
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    } else {
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display);
    }
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(VESPERLY_APP_BIN), args);
    p.waitForStarted();
}

AppProcess::~AppProcess() {
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

bool AppProcess::waitForLog(const QString& logFile, const QString& text, int count, int timeoutMs) {
    // An app that has ended writes nothing more.
    waitFor(
        [&] { return countInFile(logFile, text) >= count || p.state() == QProcess::NotRunning; },
        timeoutMs);
    // Counted again because the wait also ends when the app exits: text written just before the
    // exit still succeeds, an exit without it fails.
    return countInFile(logFile, text) >= count;
}

int AppProcess::terminate(int timeoutMs) {
    // A finished process has id 0, and kill(0, SIGTERM) would signal the test's whole process
    // group, so this case returns first.
    if (p.state() == QProcess::NotRunning)
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    // On a timeout the app is still running; the destructor kills it.
    if (!p.waitForFinished(timeoutMs))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

CliRun runCli(const QProcessEnvironment& env, const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VESPERLY_CLI_BIN), args);
    if (p.waitForStarted() && !input.isEmpty())
        p.write(input);
    // Closing the channel gives the tool end-of-file once the input is written; a tool that reads
    // to the end would otherwise wait out the minute.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    CliRun r;
    // error() stays UnknownError as long as nothing failed; a failed start, a crash or the timeout
    // of the wait above changes it.
    r.status = p.error() == QProcess::UnknownError && p.exitStatus() == QProcess::NormalExit
                   ? p.exitCode()
                   : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (r.status == -1)
        r.err += p.errorString();
    return r;
}

int countInFile(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(f.readAll()).count(text);
}

int fileMode(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
    return static_cast<int>(st.st_mode & 07777);
}

QStringList queryRows(const QString& file, const QString& sql) {
    const QString conn = QStringLiteral("queryRows");
    QStringList out;
    {
        // The inner block destroys the query and the handle before removeDatabase, which requires
        // that nothing uses the connection any more.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        d.setDatabaseName(file);
        if (d.open()) {
            QSqlQuery q(d);
            q.exec(sql);
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.record().count(); ++i)
                    cols << q.value(i).toString();
                out << cols.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return out;
}

bool openFreshDb(const QString& file) {
    // The path is captured by value, as the closure may still run after runOnDb has timed out and
    // the caller's string is gone.
    return runOnDb([file] {
        db.close();
        cfg.db_file = file;
        openDatabase();
    });
}

bool runOnDb(const std::function<void()>& f, int timeoutMs) {
    DB_Async.exe(f);
    return DB_Async.finish(timeoutMs);
}

void startDbWorker() {
    initPath();
    initLog();
    initDB();
    DB_Async.start();
}

void stopDbWorker() {
    // A Qt SQL connection belongs to the thread that opened it, so the worker closes it, and
    // finish() waits for that before the worker itself is ended.
    DB_Async.exe([] { db.close(); });
    DB_Async.finish(5000);
    DB_Async.close();
    DB_Async.wait(2000);
}

bool waitFor(const std::function<bool()>& ok, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (ok())
            return true;
        QTest::qWait(50);
    }
    // One last question after the deadline catches a change during the final pause, and means ok()
    // is asked even with a timeout of 0.
    return ok();
}
