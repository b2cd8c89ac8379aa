/*
 * Runs a case's write in a second copy of the test program, kills it at a chosen step and then
 * examines the data folder it left. The parent passes the case, mode and step in environment
 * variables and reads acknowledged writes and the step total back from the child's standard
 * output. In the child, a counting layer becomes SQLite's default file system before the database
 * is opened, and a trace hook counts statements as well. A whole run without a kill gives the
 * number of steps there are to kill at.
 */
#include "crashtable.h"

#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/sqlite_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace crash {

namespace {

// Being local to the function, the list is built on first use, so add() works however early it is
// called.
QList<Case>& registry() {
    static QList<Case> all;
    return all;
}

// The child's step counter: the kill comes at step `killAt` once counting has begun.
bool counting = false;
int steps = 0;
int killAt = 0;

void step() {
    if (!counting)
        return;
    // The count goes up before the comparison, so it is at least 1 here and a killAt of 0 never
    // matches. With killAt 3, two steps pass and the third ends the process before its own
    // operation is done, because step() is called ahead of each operation. SIGKILL cannot be
    // caught, so no destructor or rollback runs.
    if (++steps == killAt)
        ::raise(SIGKILL);
}

// A file system layer over SQLite's own that counts its writes, syncs, truncations and
// deletions as steps.
sqlite3_vfs* realVfs = nullptr;
// SQLite keeps the pointer it is given at registration, so this must live as long as the process.
sqlite3_vfs shimVfs;

// SQLite sees only a sqlite3_file*, which is cast back to this type, so base has to stay the first
// member. The real file's object lies in the same block of memory, right behind this struct.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f)->real;
}

int shimClose(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int shimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xRead(realOf(f), b, n, o);
}
int shimWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    step();
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
    step();
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
// The kill ends the process and not the machine: data already written stays with the kernel even
// if this sync is never made.
int shimSync(sqlite3_file* f, int flags) {
    step();
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int shimLock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
int shimUnlock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
int shimCheckReserved(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int shimDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// With version 1 SQLite does not use the entries after shimDeviceCharacteristics, so they can stay
// null.
const sqlite3_io_methods shimMethods = {
    1, // no shared memory, no memory mapping: the rollback journal only
    shimClose,
    shimRead,
    shimWrite,
    shimTruncate,
    shimSync,
    shimFileSize,
    shimLock,
    shimUnlock,
    shimCheckReserved,
    shimFileControl,
    shimSectorSize,
    shimDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* s = reinterpret_cast<ShimFile*>(f);
    // SQLite allocates szOsFile bytes for f, which installShim() made large enough for both
    // objects. With 8-byte pointers ShimFile takes 16 bytes, so the real file starts at byte 16.
    s->real = reinterpret_cast<sqlite3_file*>(s + 1);
    // An open that fails early may leave the object untouched; zeroed, its pMethods then reads as
    // null below.
    std::memset(s->real, 0, size_t(realVfs->szOsFile));
    const int rc = realVfs->xOpen(realVfs, name, s->real, flags, outFlags);
    // SQLite calls xClose when pMethods is set, even after a failed open, so the shim shows
    // methods exactly when the real file has them.
    s->base.pMethods = s->real->pMethods ? &shimMethods : nullptr;
    return rc;
}

// Where deleting the journal is what commits a transaction, a kill here leaves the journal behind
// and the next open rolls the transaction back.
int shimDelete(sqlite3_vfs*, const char* name, int syncDir) {
    step();
    return realVfs->xDelete(realVfs, name, syncDir);
}

void installShim() {
    // Looked up before the shim is registered as the default; afterwards this call would return
    // the shim itself and its calls would go round in circles.
    realVfs = sqlite3_vfs_find(nullptr);
    // The copy keeps the real layer's other functions and its private data, so only opening and
    // deleting are replaced here.
    shimVfs = *realVfs;
    shimVfs.zName = "crashtable";
    shimVfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.xOpen = shimOpen;
    shimVfs.xDelete = shimDelete;
    shimVfs.pNext = nullptr;
    // The 1 makes it the default, so connections that name no file system use it, but only those
    // opened after this call.
    sqlite3_vfs_register(&shimVfs, 1);
}

int onStatement(unsigned, void*, void*, void*) {
    step();
    return 0;
}

// The variant is read as a sqlite3* only if its type name says so. On null the caller sets no
// trace, and then only file operations count as steps.
sqlite3* connectionHandle() {
    const QVariant h = QSqlDatabase::database().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

// Written at once, unbuffered: the kill may come right after.
void say(const QByteArray& line) {
    const QByteArray l = line + '\n';
    ssize_t done = 0;
    while (done < l.size()) {
        // One call may take just part of the line: if 10 of 25 bytes went out, the next call
        // starts at byte 10 with 15 left.
        const ssize_t n = ::write(STDOUT_FILENO, l.constData() + done, size_t(l.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

const char* const ENV_CASE = "VESPERLY_CRASH_CASE";
const char* const ENV_MODE = "VESPERLY_CRASH_MODE";
const char* const ENV_AT = "VESPERLY_CRASH_AT";

QString dbFile(const TestHome& home) {
    return home.baseDir() + QStringLiteral("/vesperly.data");
}

// The caller owns the process returned. The child gets no arguments, only the environment, and the
// offscreen platform lets it create its QGuiApplication without a display.
QProcess* startChild(const Case& c, const TestHome& home, const char* mode, int at) {
    auto* p = new QProcess();
    QProcessEnvironment env = home.env();
    env.insert(QString::fromLatin1(ENV_CASE), c.name);
    env.insert(QString::fromLatin1(ENV_MODE), QString::fromLatin1(mode));
    env.insert(QString::fromLatin1(ENV_AT), QString::number(at));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), QStringList());
    return p;
}

} // namespace

void add(const Case& c) {
    registry() << c;
}

const QList<Case>& cases() {
    return registry();
}

// The pointer leads into the registry's list, so it must not be kept across a later add().
const Case* find(const QString& name) {
    for (const Case& c : registry())
        if (c.name == name)
            return &c;
    return nullptr;
}

// The shim has to be installed before openDatabase(), or the connection would bypass it. Each path
// of a child ends in _Exit, so it never goes on to the tests in main(); code 3 means an unknown
// case, 4 a database that did not open.
void runChildIfAsked(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty(ENV_CASE))
        return;
    const Case* c = find(qEnvironmentVariable(ENV_CASE));
    if (!c)
        std::_Exit(3);
    const bool prepare = qEnvironmentVariable(ENV_MODE) == QLatin1String("prepare");
    killAt = qEnvironmentVariableIntValue(ENV_AT);
    QGuiApplication application(argc, argv);
    installShim();
    initCfg();
    initPath();
    cfg.log_level = QStringLiteral("error");
    logger.init(cfg.log_file);
    // No first-run items: an empty folder of the home's own.
    if (!openDatabase(QDir::homePath() + QStringLiteral("/no-res")))
        std::_Exit(4);
    if (prepare) {
        if (c->prepare)
            c->prepare();
        db.close();
        std::_Exit(0);
    }
    if (sqlite3* h = connectionHandle())
        sqlite3_trace_v2(h, SQLITE_TRACE_STMT, onStatement, nullptr);
    // Opening the database is not counted, so step 1 is the first one made by the case's run.
    // Counting stops again before close() for the same reason.
    counting = true;
    c->run([](const QString& key, const QString& sql) {
        say("ack\t" + key.toUtf8() + '\t' + sql.toUtf8());
    });
    counting = false;
    say("steps\t" + QByteArray::number(steps));
    db.close();
    std::_Exit(0);
}

// A failure is only logged here; the caller gets no result to test.
void prepareHome(const Case& c, const TestHome& home) {
    std::unique_ptr<QProcess> p(startChild(c, home, "prepare", 0));
    p->waitForFinished(60000);
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
        qWarning("crash table: preparing %s failed: %s", qPrintable(c.name),
                 p->readAllStandardError().constData());
}

Run run(const Case& c, const TestHome& home, int at) {
    Run r;
    std::unique_ptr<QProcess> p(startChild(c, home, "run", at));
    p->waitForFinished(60000);
    r.killed = p->exitStatus() == QProcess::CrashExit;
    r.output = QString::fromUtf8(p->readAllStandardOutput());
    for (const QString& line : r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        // The statement may itself contain tabs, so everything after the key is joined again:
        // "ack", "k", "select", "1" gives key k and the statement "select", tab, "1". The key must
        // not contain a tab.
        if (parts.value(0) == QLatin1String("ack") && parts.size() >= 3)
            r.acks.insert(parts[1], parts.mid(2).join(QLatin1Char('\t')));
        else if (parts.value(0) == QLatin1String("steps"))
            r.steps = parts.value(1).toInt();
    }
    if (!r.killed && p->exitCode() != 0)
        r.output += QStringLiteral("\nexit %1: %2")
                        .arg(p->exitCode())
                        .arg(QString::fromUtf8(p->readAllStandardError()));
    return r;
}

QStringList problems(const Case& c, const TestHome& home, const Run& r) {
    QStringList out;
    sqlite3* h = nullptr;
    // Read-write, as the next start opens it: a journal left by the kill is rolled back first.
    if (sqlite3_open_v2(dbFile(home).toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the error text and
        // still has to be closed.
        out << QStringLiteral("cannot open: %1").arg(QString::fromUtf8(sqlite3_errmsg(h)));
        sqlite3_close(h);
        return out;
    }
    // Gives the first column of each row. An error goes straight into out, and the rows read so
    // far are returned.
    const auto rows = [&](const QString& sql) {
        QStringList got;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
            out << QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(h)));
            return got;
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            got << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        if (rc != SQLITE_DONE)
            out << QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(h)));
        sqlite3_finalize(s);
        return got;
    };
    const QStringList integrity = rows(QStringLiteral("PRAGMA integrity_check"));
    if (integrity != QStringList{QStringLiteral("ok")})
        out << QStringLiteral("integrity_check: %1").arg(integrity.join(QLatin1Char(' ')));
    const QString imgDir = home.baseDir() + QStringLiteral("/imgs/");
    for (const QString& img : rows(QStringLiteral("select img from pk where img<>''")))
        if (!QFile::exists(imgDir + img))
            out << QStringLiteral("an item points at the missing image %1").arg(img);
    // No row, a zero and text that is not a number all convert to 0 and count as missing; a count
    // of 2 passes.
    for (auto it = r.acks.constBegin(); it != r.acks.constEnd(); ++it)
        if (rows(it.value()).value(0).toLongLong() == 0)
            out << QStringLiteral("acknowledged %1 is not there: %2").arg(it.key(), it.value());
    for (const QString& sql : c.invariants)
        if (rows(sql).value(0).toLongLong() == 0)
            out << QStringLiteral("does not hold: %1").arg(sql);
    sqlite3_close(h);
    return out;
}

int stepsOfWholeRun(const Case& c, QString* why) {
    TestHome home;
    prepareHome(c, home);
    const Run whole = run(c, home, 0);
    // A run without acknowledgements is refused too, since there would be no stored write to look
    // for after a kill.
    if (whole.killed || whole.steps <= 0 || whole.acks.isEmpty()) {
        *why = whole.output;
        return 0;
    }
    const QStringList wrong = problems(c, home, whole);
    if (!wrong.isEmpty()) {
        *why = wrong.join(QLatin1Char('\n'));
        return 0;
    }
    return whole.steps;
}

} // namespace crash
