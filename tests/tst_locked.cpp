// A database that another program holds locked (sqlite3 in a terminal, a backup): each write the
// window and the tool make either waits the lock out and is stored once, or fails visibly with
// nothing changed and the user's input kept. And a file that cannot be opened as a database
// (not one, cut short, locked at start) is said so, with its path and SQLite's reason, and is
// never written to.
#include "cli/cli.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "dblock.h"
#include "features/items.h"
#include "features/pick.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/ut.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QtTest>

#include <functional>

namespace {

// What one write did: whether it said it was stored, and what it said otherwise.
struct Outcome {
    bool stored = false;
    QString message;
};

template <typename F> auto onDb(F f) -> decltype(f()) {
    decltype(f()) r{};
    if (!runOnDb([&] { r = f(); }, 60000))
        qFatal("the database worker is stuck");
    return r;
}

QString textOf(unsigned int id) {
    return onDb([id] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        return pk ? pk->cont : QStringLiteral("<gone>");
    });
}

unsigned int count(const QString& sql) {
    return onDb([sql] { return firstUInt(sql, "count error %1"); });
}

QByteArray digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Captured {
    int status = -1;
    QString out, err;
};

Captured tool(const QStringList& args, QString input = QString()) {
    Captured c;
    QTextStream out(&c.out), err(&c.err), in(&input);
    CliIo io{out, err, in, false};
    c.status = runCommand(args, io, [](CliNeed) { return true; });
    return c;
}

} // namespace

class TstLocked : public QObject {
    Q_OBJECT
    TestHome home;
    unsigned int cid = 0;

    // A fresh item to work on, and an empty collection besides the default one.
    unsigned int item(const QString& text) {
        return onDb([text, this] {
            PK pk;
            pk.cid = cid;
            pk.cont = text;
            return pkDao.add(&pk) ? pk.id : 0u;
        });
    }
    unsigned int emptyCollection() {
        static int n = 0;
        return onDb([] {
            const Result<Collect> r = items::addCollect(QStringLiteral("spare %1").arg(++n));
            return r.ok() ? r.value.id : 0u;
        });
    }

private slots:
    void initTestCase() {
        home.enter();
        initPath();
        initDB();
        DB_Async.start();
        app = new App();
        cid = onDb([] { return colDao.getFirstID(); });
        QVERIFY(cid != 0);
        // A write gives up quickly here; the waits that outlast a lock have their own case.
        QVERIFY(runOnDb([] { db.setBusyTimeout(300); }));
    }
    void cleanupTestCase() {
        QVERIFY(runOnDb([] { db.setBusyTimeout(SQLiteManager::BUSY_TIMEOUT_MS); }));
    }

    // Each write under a lock held longer than the wait: a visible failure, nothing stored, the
    // input where it was. Then, the lock gone, the same write is stored once.
    void writesUnderALock_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("kind");
        for (const char* w : {"editor save", "pick", "pick with image", "new item",
                              "collection delete", "external edit", "tool add", "item delete",
                              "item move", "collection add", "collection rename"})
            for (DbLock::Kind k : {DbLock::Exclusive, DbLock::Shared})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 lock").arg(w, lockName(k))))
                    << QString(w) << int(k);
    }
    void writesUnderALock() {
        QFETCH(QString, write);
        QFETCH(int, kind);
        const unsigned int id = item(QStringLiteral("stored text"));
        const unsigned int spare = emptyCollection();
        QVERIFY(id && spare);
        const unsigned int itemsBefore = count("select count(*) from pk");
        const QStringList imagesBefore =
            QDir(cfg.img_dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
        QImage image(6, 5, QImage::Format_RGB32);
        image.fill(Qt::blue);

        // The write, as the window's or the tool's answer tells it.
        const std::function<Outcome()> run = [&]() -> Outcome {
            if (write == "editor save") {
                const items::TextUpdate u = onDb(
                    [id] { return items::update(id, QStringLiteral("typed text"), QString()); });
                return {u.status == items::TextUpdate::Saved, u.error};
            }
            if (write.startsWith("pick")) {
                const bool withImage = write.endsWith("image");
                const PickResult r = onDb([&] {
                    return storePick(withImage ? &image : nullptr, QStringLiteral("picked"));
                });
                return {r.success && r.id != 0, r.note};
            }
            if (write == "new item") {
                const Result<PK> r =
                    onDb([this] { return items::add(cid, QStringLiteral("new one")); });
                return {r.ok(), r.error};
            }
            if (write == "collection delete") {
                const QString e = onDb([spare] { return items::deleteCollect(spare); });
                return {e.isEmpty(), e};
            }
            if (write == "item delete") {
                QString error;
                const int refs = onDb([id, &error] { return items::remove(id, &error); });
                return {refs == 0, error};
            }
            if (write == "item move") {
                const QString e = onDb([id, spare] { return items::move(id, spare); });
                return {e.isEmpty(), e};
            }
            if (write == "collection add") {
                const Result<Collect> r =
                    onDb([] { return items::addCollect(QStringLiteral("added folder")); });
                return {r.ok(), r.error};
            }
            if (write == "collection rename") {
                const QString e = onDb(
                    [spare] { return items::renameCollect(spare, QStringLiteral("renamed")); });
                return {e.isEmpty(), e};
            }
            if (write == "external edit") {
                const bool stored =
                    onDb([id] { return app->updatePK0(id, QStringLiteral("typed text")); });
                return {stored, stored ? QString() : QStringLiteral("not stored")};
            }
            const Captured c = tool({"add", "-"}, QStringLiteral("picked\n"));
            return {c.status == 0, c.err};
        };
        const unsigned int collectionsBefore = count("select count(*) from col");
        // Nothing changed since the write was asked for.
        const auto unchanged = [&] {
            QCOMPARE(textOf(id), QString("stored text"));
            QCOMPARE(count(QStringLiteral("select count(*) from pk where id=%1 and cid=%2")
                               .arg(id)
                               .arg(cid)),
                     1u);
            QCOMPARE(count("select count(*) from col"), collectionsBefore);
            QCOMPARE(count("select count(*) from col where name in ('renamed', 'added folder')"),
                     0u);
            QCOMPARE(count("select count(*) from pk"), itemsBefore);
            QCOMPARE(count(QStringLiteral("select count(*) from col where id=%1").arg(spare)), 1u);
            QCOMPARE(QDir(cfg.img_dir).entryList(QDir::Files | QDir::NoDotAndDotDot), imagesBefore);
        };
        // Stored, once.
        const auto storedOnce = [&] {
            if (write == "editor save" || write == "external edit")
                QCOMPARE(textOf(id), QString("typed text"));
            else if (write == "collection delete")
                QCOMPARE(count(QStringLiteral("select count(*) from col where id=%1").arg(spare)),
                         0u);
            else if (write == "item delete")
                QCOMPARE(count("select count(*) from pk"), itemsBefore - 1);
            else if (write == "item move")
                QCOMPARE(count(QStringLiteral("select count(*) from pk where id=%1 and cid=%2")
                                   .arg(id)
                                   .arg(spare)),
                         1u);
            else if (write == "collection add")
                QCOMPARE(count("select count(*) from col where name='added folder'"), 1u);
            else if (write == "collection rename")
                QCOMPARE(count(QStringLiteral("select count(*) from col where id=%1 and "
                                              "name='renamed'")
                                   .arg(spare)),
                         1u);
            else
                QCOMPARE(count("select count(*) from pk"), itemsBefore + 1);
        };

        {
            DbLock lock(cfg.db_file, DbLock::Kind(kind));
            QVERIFY(lock.held());
            const Outcome o = run();
            QVERIFY2(!o.stored, qPrintable(write));
            QVERIFY2(o.message.contains("locked") || o.message.contains("not stored"),
                     qPrintable(o.message));
        }
        unchanged();
        QCOMPARE(count("select count(*) from pk where cid=0"), 0u);

        // The lock gone, the same write goes through once.
        const Outcome again = run();
        QVERIFY2(again.stored, qPrintable(again.message));
        storedOnce();
        QCOMPARE(count("select count(*) from pk where cid=0"), 0u);
        // The names are free again for the next row.
        QVERIFY(runOnDb([] {
            db.execute(QStringLiteral("clean up"),
                       QStringLiteral("delete from col where name in ('renamed', 'added folder')"));
        }));
    }

    // A lock shorter than the wait is waited out: the write is stored once and says so.
    void shortLocksAreWaitedOut_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("exclusive") << int(DbLock::Exclusive);
        QTest::newRow("shared") << int(DbLock::Shared);
    }
    void shortLocksAreWaitedOut() {
        QFETCH(int, kind);
        QVERIFY(runOnDb([] { db.setBusyTimeout(5000); }));
        const unsigned int id = item(QStringLiteral("before"));
        const unsigned int before = count("select count(*) from pk");
        {
            DbLock lock(cfg.db_file, DbLock::Kind(kind));
            QVERIFY(lock.held());
            lock.releaseAfter(400);
            const PickResult r = onDb([] { return storePick(nullptr, QStringLiteral("waited")); });
            QVERIFY2(r.success, qPrintable(r.note));
        }
        {
            DbLock lock(cfg.db_file, DbLock::Kind(kind));
            lock.releaseAfter(400);
            const items::TextUpdate u =
                onDb([id] { return items::update(id, "after", QString()); });
            QCOMPARE(u.status, items::TextUpdate::Saved);
        }
        QVERIFY(runOnDb([] { db.setBusyTimeout(300); }));
        QCOMPARE(count("select count(*) from pk"), before + 1);
        QCOMPARE(count("select count(*) from pk where cid=0"), 0u);
        QCOMPARE(textOf(id), QString("after"));
    }

    // A lock that outlasts the wait of the collection's lookup but not that of the insert: the
    // pick is refused with a message (and the clipboard kept), never stored in collection 0.
    void pickAcrossALockEnd_data() {
        QTest::addColumn<bool>("throughTool");
        QTest::newRow("hotkey") << false;
        QTest::newRow("tool") << true;
    }
    void pickAcrossALockEnd() {
        QFETCH(bool, throughTool);
        const unsigned int before = count("select count(*) from pk");
        bool stored = false;
        QString said;
        {
            DbLock lock(cfg.db_file, DbLock::Exclusive);
            QVERIFY(lock.held());
            lock.releaseAfter(450);
            if (throughTool) {
                const Captured c = tool({"add", "-"}, QStringLiteral("picked\n"));
                stored = c.status == 0;
                said = c.err;
            } else {
                const PickResult r =
                    onDb([] { return storePick(nullptr, QStringLiteral("picked")); });
                stored = r.success;
                said = r.note;
            }
        }
        QCOMPARE(count("select count(*) from pk where cid=0"), 0u);
        if (stored) {
            QCOMPARE(count("select count(*) from pk"), before + 1);
        } else {
            QCOMPARE(count("select count(*) from pk"), before);
            QVERIFY2(said.contains("locked"), qPrintable(said));
        }
    }

    // Files that do not open as a database: the open says why, with the path, the file stays
    // byte for byte as it was, and the tool exits 1 with the reason instead of empty lists.
    void unopenableDatabases_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("garbage") << "garbage"
                                 << "not a database";
        QTest::newRow("cut short") << "truncate"
                                   << "malformed";
        QTest::newRow("locked at start") << "lock"
                                         << "locked";
        QTest::newRow("no folder to make it in") << "nodir"
                                                 << "unable to open";
    }
    void unopenableDatabases() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        const QString file = home.path() + "/other/" + damage + ".data";
        QDir().mkpath(home.path() + "/other");
        QString dbFile = file;
        if (damage == "garbage") {
            QByteArray junk(20000, '\0');
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 7919 + 13) % 251);
            QVERIFY(ut::file::writeData(file, junk, ut::PERM_DATA).isEmpty());
        } else if (damage == "truncate" || damage == "lock") {
            // A database of some size, made with this program.
            QVERIFY(openFreshDb(file));
            QVERIFY(runOnDb([] {
                db.transaction();
                for (int i = 0; i < 400; ++i) {
                    PK pk;
                    pk.cid = 1;
                    pk.cont = QString(500, QLatin1Char('a' + i % 26));
                    pkDao.add(&pk);
                }
                db.commit();
                db.close();
            }));
            if (damage == "truncate")
                QVERIFY(QFile::resize(file, 16384));
        } else {
            // A file named as a folder's child where the "folder" is a file.
            QVERIFY(ut::file::writeData(file, "x", ut::PERM_DATA).isEmpty());
            dbFile = file + "/vesperly.data";
        }
        const QByteArray before = digest(dbFile.startsWith(file + "/") ? file : dbFile);
        std::unique_ptr<DbLock> lock;
        if (damage == "lock") {
            lock = std::make_unique<DbLock>(file, DbLock::Exclusive);
            QVERIFY(lock->held());
        }

        const QString saved = cfg.db_file;
        bool opened = true;
        QString said;
        QVERIFY(runOnDb([&] {
            db.close();
            cfg.db_file = dbFile;
            opened = openDatabase();
            said = databaseOpenError();
        }));
        QVERIFY(!opened);
        QVERIFY2(said.contains(dbFile), qPrintable(said));
        QVERIFY2(said.contains(reason), qPrintable(said));
        QVERIFY2(said.contains("Nothing was changed"), qPrintable(said));
        const Captured listed = tool({"collections"});
        QCOMPARE(listed.status, 1);
        QVERIFY2(listed.err.contains(reason), qPrintable(listed.err));
        QVERIFY(listed.out.isEmpty());
        const Captured added = tool({"add", "x"});
        QCOMPARE(added.status, 1);
        lock.reset();
        QCOMPARE(digest(dbFile.startsWith(file + "/") ? file : dbFile), before);

        // Back to the test's own database.
        QVERIFY(runOnDb([&] {
            cfg.db_file = saved;
            openDatabase();
            db.setBusyTimeout(300);
        }));
    }

    // A lock at start that goes away while the open waits: the database opens.
    void lockAtStartIsWaitedOut() {
        DbLock lock(cfg.db_file, DbLock::Exclusive);
        QVERIFY(lock.held());
        lock.releaseAfter(500);
        bool opened = false;
        QVERIFY(runOnDb([&] {
            db.close();
            opened = openDatabase();
            db.setBusyTimeout(300);
        }));
        QVERIFY(opened);
        QVERIFY(onDb([] { return databaseOpenError(); }).isEmpty());
    }
};

QTEST_MAIN(TstLocked)
#include "tst_locked.moc"
