// VESPERLY_TEST_SERIAL: the shutdown case runs the app binary (single-instance key).
// External editing through the temporary directory with a real program as the editor, the
// hand-off file of a second start, and the last poll at shutdown.
#include "content/vy.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "dblock.h"
#include "platform/opener.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

// The main window as the poll sees it: a real window with the window's notification methods.
class Root : public QWindow {
    Q_OBJECT
public:
    // Each notification appends one map, so a test can count the calls as well as read their
    // fields. An empty list means that nothing was reported since the last reset().
    QList<QVariantMap> updatedPK, updatedNote, opened;
    Q_INVOKABLE void onUpdatedPK(const QVariant& v) { updatedPK << v.toMap(); }
    Q_INVOKABLE void onUpdatedNote(const QVariant& v) { updatedNote << v.toMap(); }
    Q_INVOKABLE void openVY(const QVariant& v) { opened << v.toMap(); }
    QStringList stats;
    // The first argument is dropped; the tests look only at the texts, in the order they came.
    Q_INVOKABLE void setStat(const QVariant&, const QVariant& text) { stats << text.toString(); }
    void reset() {
        stats.clear();
        updatedPK.clear();
        updatedNote.clear();
        opened.clear();
        // handOffOpensOnlyTheFirstFile needs a hidden window at its start, to see that the poll
        // shows it.
        hide();
    }
};

namespace {

// QVERIFY returns from this helper alone. After a timeout the failure is recorded, but the calling
// test goes on with its next line, so values set by `f` may still be unset there.
void onDb(const std::function<void()>& f) {
    QVERIFY(runOnDb(f, 30000));
}

// Reads on the database worker and waits for the result. The id must belong to a stored item,
// because the result of getPK is dereferenced without a check.
QString storedText(unsigned int id) {
    QString text;
    // The lambda writes into a local by reference. Returning while the worker may still run it
    // would leave it a dangling reference, so a timeout ends the whole program.
    if (!runOnDb([&] { text = pkDao.getPK(id)->cont; }, 30000))
        qFatal("the database worker is stuck");
    return text;
}

// Polls as the window's timer does, until the condition holds or time runs out.
bool pollUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // The order matters: the check finds changed files, finish() waits for the database work
        // that follows from them, and processEvents() runs what was queued for this thread. Only
        // then can the condition see the outcome of this round.
        app->checkTmpFile();
        DB_Async.finish(5000);
        QCoreApplication::processEvents();
        if (done())
            return true;
        // The editor is a process of its own and needs time to write between two rounds.
        QThread::msleep(50);
    }
    return false;
}

// One round without waiting, for files the test has written itself. It also suits checks that
// nothing happens, where there is no condition to wait for.
void pollOnce() {
    app->checkTmpFile();
    DB_Async.finish(5000);
    QCoreApplication::processEvents();
}

// Rewrites the file with `text` and the given modification time.
void save(const QString& path, const QString& text, const QDateTime& mtime) {
    ut::file::writeText(path, text, ut::PERM_PRIVATE);
    // The time is set after the text, since writing would replace it with the current time.
    // ReadWrite opens the file without truncating it, so the text just written stays.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
}

} // namespace

// The tests share one database, one window and one temporary directory, and each adds its own item
// so that ids do not collide. The two shutdown tests must stay last: they move to another home and
// close the database the others work on.
class TstExternal : public QObject {
    Q_OBJECT
    TestHome home;
    QTemporaryDir bin;
    Root root;
    unsigned int cid = 0;

    // Stores an item in the shared collection and returns its id, which pkDao.add() writes into
    // the object it is given. initTestCase must have set `cid` before.
    unsigned int addPK(const QString& text, unsigned int jm = 0) {
        unsigned int id = 0;
        if (!runOnDb(
                [&] {
                    PK p;
                    p.cid = cid;
                    p.cont = text;
                    p.jm = jm;
                    pkDao.add(&p);
                    id = p.id;
                },
                30000))
            qFatal("the database worker is stuck");
        return id;
    }
    // Prefix and decimal id, such as pk_7 for item 7. The name must match the one the app gives
    // its own files; tmpFileTimes uses the same name without the directory.
    QString tmpFile(const QString& prefix, unsigned int id) const {
        return cfg.tmp_dir + "/" + prefix + QString::number(id);
    }

private slots:
    void initTestCase() {
        // Entering the test home comes before initPath(), so that the paths are worked out for
        // this home.
        home.enter();
        initPath();
        setRootObject(&root);
        initDB();
        DB_Async.start();
        onDb([&] {
            Collect c;
            c.name = "Inbox";
            colDao.add(&c);
            cid = c.id;
        });
        // The editor: a small program that appends a line to the file it is given.
        const QString editor = bin.path() + "/editor";
        // The script writes the line break before its word, so "first line" becomes "first
        // line\nedited", the text itemRoundTrip expects. It needs the execute permission because
        // it is started as a program.
        QCOMPARE(
            ut::file::writeData(editor, "#!/bin/sh\nprintf '\\nedited' >> \"$1\"\n", ut::PERM_EXEC),
            QString());
        cfg.editor = editor;
    }
    void cleanupTestCase() {
        DB_Async.close();
        DB_Async.wait(5000);
    }
    // Qt Test calls this before every test and every data row. It clears only what the window
    // recorded; items and temporary files stay from one test to the next.
    void init() { root.reset(); }

    void itemRoundTrip() {
        const unsigned int id = addPK("first line");
        app->openInExternal(1, QString::number(id));
        const QString file = tmpFile("pk_", id);
        // The editor runs beside the test and may write at any moment, so a single poll could come
        // too early.
        QVERIFY(pollUntil([&] { return !root.updatedPK.isEmpty(); }));
        QCOMPARE(fileMode(file), 0600);
        QCOMPARE(storedText(id), QString("first line\nedited"));
        QCOMPARE(root.updatedPK.size(), 1);
        const QVariantMap m = root.updatedPK.first();
        QCOMPARE(m.value("id").toUInt(), id);
        QCOMPARE(m.value("cont").toString(), QString("first line\nedited"));
        QCOMPARE(m.value("simple_cont").toString(), QString("first line\nedited"));
        QVERIFY(m.value("lst").toUInt() > 0);
        // Polls without a change store nothing.
        pollOnce();
        // The count below stays at 1, which shows that a file already read back is not reported
        // again.
        pollOnce();
        QCOMPARE(root.updatedPK.size(), 1);
    }

    // Two saves within one second, the second of the same size: both are read back.
    void secondSaveInTheSameSecond() {
        const unsigned int id = addPK("zero");
        // No editor is opened here: a file with the right name in the temporary directory is
        // enough for the poll to take it up.
        const QString file = tmpFile("pk_", id);
        const QDateTime second = QDateTime::currentDateTime().addSecs(5);
        // Cuts the time down to a whole second: 12:00:05.437 minus 437 ms gives 12:00:05.000. The
        // saves at 100 and 600 ms then differ only in their milliseconds.
        const QDateTime t0 = second.addMSecs(-second.time().msec());
        save(file, "save one", t0.addMSecs(100));
        pollOnce();
        QCOMPARE(storedText(id), QString("save one"));
        // "save two" has 8 characters like "save one", so only the modification time tells the two
        // files apart.
        save(file, "save two", t0.addMSecs(600));
        pollOnce();
        QCOMPARE(storedText(id), QString("save two"));
        // The same time, another size.
        save(file, "save three", t0.addMSecs(600));
        pollOnce();
        QCOMPARE(storedText(id), QString("save three"));
        QCOMPARE(root.updatedPK.size(), 3);
    }

    void encryptedItemIsNeverChanged() {
        const unsigned int id = addPK("U2FsdGVkX1+cipher", 1);
        app->openInExternal(1, QString::number(id));
        const QString file = tmpFile("pk_", id);
        // Waits for the editor to finish without polling the app, so the next poll meets the
        // completed change.
        QTRY_VERIFY(ut::file::readFile(file).endsWith("edited"));
        pollOnce();
        save(file, "plain text typed over the cipher", QDateTime::currentDateTime());
        pollOnce();
        QCOMPARE(storedText(id), QString("U2FsdGVkX1+cipher"));
        QVERIFY(root.updatedPK.isEmpty());
        QVERIFY(root.stats.contains("Encrypted items are not changed from the editor"));
        // What was saved is not kept on disk, and the file is no longer watched.
        QVERIFY(!QFile::exists(file));
        // This poll runs with the file already gone; after it the name must have left tmpFileTimes
        // as well.
        pollOnce();
        QVERIFY(!app->tmpFileTimes.contains("pk_" + QString::number(id)));
    }

    // A file caught empty (or unreadable) never erases the text; it is tried again.
    void emptyFileIsSkippedAndRetried() {
        const unsigned int id = addPK("keep me");
        const QString file = tmpFile("pk_", id);
        const QDateTime t = QDateTime::currentDateTime();
        save(file, "", t);
        pollOnce();
        pollOnce();
        QCOMPARE(storedText(id), QString("keep me"));
        QVERIFY(root.updatedPK.isEmpty());
        // The same time as the empty file had, so the retry cannot depend on a newer modification
        // time.
        save(file, "keep me, edited", t);
        pollOnce();
        QCOMPARE(storedText(id), QString("keep me, edited"));
    }

    void otherNamesAreIgnored_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("backup") << "~";
        QTest::newRow("swap file") << ".swp";
        QTest::newRow("save file in the making") << ".Xb3kQ1";
    }
    void otherNamesAreIgnored() {
        QFETCH(QString, suffix);
        const unsigned int id = addPK("original");
        save(tmpFile("pk_", id) + suffix, "not the file", QDateTime::currentDateTime());
        // Differs from the watched name only in the case of its prefix, which makes it another
        // file where file names are case-sensitive.
        save(cfg.tmp_dir + "/PK_" + QString::number(id), "not the file either",
             QDateTime::currentDateTime());
        pollOnce();
        QCOMPARE(storedText(id), QString("original"));
    }

    // An edit the database cannot take (another program holds it locked) is not taken as read:
    // the status line says so, the file stays, and the next poll stores it once the lock is
    // gone. At shutdown such a file is kept.
    void editThatCannotBeStoredIsReadAgain_data() {
        // The lock kind travels through the data table as a plain int and is cast back where the
        // lock is taken.
        QTest::addColumn<int>("kind");
        QTest::newRow("exclusive lock") << int(DbLock::Exclusive);
        QTest::newRow("shared lock") << int(DbLock::Shared);
    }
    void editThatCannotBeStoredIsReadAgain() {
        QFETCH(int, kind);
        const unsigned int id = addPK("line one");
        const QString name = "pk_" + QString::number(id);
        const QString file = tmpFile("pk_", id);
        // The file first holds the stored text, with a time five seconds back. This poll makes the
        // file known without reporting anything, and the later save differs in both time and size.
        save(file, "line one", QDateTime::currentDateTime().addSecs(-5));
        pollOnce();
        // With the shorter timeout a statement gives up on the locked database after 200 ms, which
        // keeps the polls under the lock brief. It is set on the worker, where the connection is
        // used.
        onDb([] { db.setBusyTimeout(200); });
        {
            DbLock lock(cfg.db_file, DbLock::Kind(kind));
            QVERIFY(lock.held());
            save(file, "line one\nline two", QDateTime::currentDateTime());
            pollOnce();
            pollOnce();
            QVERIFY2(!root.stats.isEmpty() && root.stats.last().contains("not stored yet"),
                     qPrintable(root.stats.join('|')));
            QVERIFY(root.updatedPK.isEmpty());
            // Were the app to quit now, the file would stay.
            onDb([] { app->checkEditFiles(); });
            // removeTmpDir() returns the names of the files it kept. checkEditFiles() runs before
            // it, on the database worker, to find out which edits are not stored.
            QVERIFY(app->removeTmpDir().contains(name));
            QVERIFY(QFile::exists(file));
        }
        // Later tests use the same connection, so the normal timeout comes back.
        onDb([] { db.setBusyTimeout(SQLiteManager::BUSY_TIMEOUT_MS); });
        QCOMPARE(storedText(id), QString("line one"));
        // The file has not changed since the polls under the lock. It is read again only because
        // those polls did not count it as done.
        QVERIFY(pollUntil([&] { return !root.updatedPK.isEmpty(); }));
        QCOMPARE(storedText(id), QString("line one\nline two"));
        // Stored now: nothing to keep.
        onDb([] { app->checkEditFiles(); });
        QVERIFY(!app->removeTmpDir().contains(name));
        // With nothing left to keep, the directory may be gone, and the tests that follow write
        // into it.
        QDir().mkpath(cfg.tmp_dir);
    }

    void noteRoundTrip() {
        unsigned int noteId = 0;
        onDb([&] {
            Work w;
            w.name = "Book";
            w.author = "Author";
            workDao.add(w);
            Note n;
            // The note refers to its work by id, so the work has to be added first.
            n.wid = w.id;
            n.time = 1700000000;
            n.pos0 = 12;
            n.pos1 = 14;
            n.bj = true;
            n.cont = "a note";
            noteDao.insert(n);
            noteId = n.id;
        });
        // The third argument, 1, selects a note; the calls for items leave it out.
        app->openInExternal(1, QString::number(noteId), 1);
        QVERIFY(pollUntil([&] { return !root.updatedNote.isEmpty(); }));
        const QVariantMap m = root.updatedNote.first();
        QCOMPARE(m.value("cont").toString(), QString("a note\nedited"));
        // The edit replaces the text alone: the other values set on the note above must come back
        // unchanged.
        QCOMPARE(m.value("pos0").toUInt(), 12u);
        QCOMPARE(m.value("pos1").toUInt(), 14u);
        QCOMPARE(m.value("bj").toBool(), true);
        QVERIFY(root.updatedPK.isEmpty());
    }

    void filesFoundAtStartAreNotReadBack() {
        const unsigned int id = addPK("stored");
        const QString file = tmpFile("pk_", id);
        save(file, "left from an earlier run", QDateTime::currentDateTime());
        // The file must exist before this object is made, because the constructor records what it
        // finds. The poll below then sees no change against that record.
        App fresh;
        QVERIFY(fresh.tmpFileTimes.contains("pk_" + QString::number(id)));
        fresh.checkTmpFile();
        DB_Async.finish(5000);
        QCOMPARE(storedText(id), QString("stored"));
        // The shared `app` has not met this file; left in place, its next poll could take it for
        // an edit.
        QFile::remove(file);
    }

    void handOffOpensOnlyTheFirstFile_data() {
        QTest::addColumn<int>("files");
        QTest::newRow("two exchange files") << 2;
        QTest::newRow("empty") << 0;
    }
    // Writes a hand-off file with one path per line, 2 or 0 of them, and polls once. With two
    // paths the text of file 0 is opened and file 1 is passed over; with none nothing is opened,
    // yet the window is still shown.
    void handOffOpensOnlyTheFirstFile() {
        QFETCH(int, files);
        QString act;
        for (int i = 0; i < files; ++i) {
            QString cont = QStringLiteral("exchange text %1").arg(i);
            QString path;
            QVERIFY(runOnDb(
                [&] {
                    path = vy.createVYFile(QString::number(i), QString(), cont, VYContent::Plain);
                },
                5000));
            act += path + "\n";
        }
        const QString actFile = cfg.tmp_dir + "/act";
        ut::file::writeText(actFile, act, ut::PERM_DATA);
        QVERIFY(!root.isVisible());
        pollOnce();
        QCOMPARE(root.opened.size(), files ? 1 : 0);
        if (files)
            QCOMPARE(root.opened.first().value("cont").toString(), QString("exchange text 0"));
        QVERIFY(root.isVisible());
        // The hand-off file is used up, so the next poll does not open the same text again.
        QVERIFY(!QFile::exists(actFile));
    }

    // A save made after the last poll is read back when the app closes, before the temporary
    // directory goes.
    void lastSaveIsKeptAtShutdown() {
        TestHome other;
        other.writeCfg("log.level=debug\n");
        other.enter();
        initPath();
        unsigned int id = 0;
        // The database, made here and closed again before the app opens it.
        onDb([&] {
            // The connection still belongs to the suite's own database. It is closed first, so
            // that openDatabase() opens the one at the paths initPath() has just set.
            db.close();
            openDatabase();
            PK p;
            p.cont = "before";
            pkDao.add(&p);
            id = p.id;
            db.close();
        });
        QVERIFY(id);
        const QString logFile = other.path() + "/vesperly/log.txt";
        {
            AppProcess proc(other);
            // The file may be written only after the start: one found while starting would count
            // as left over and would not be read back.
            QVERIFY(proc.waitForLog(logFile, "vesperly started"));
            const QString file = other.baseDir() + "/tmp/pk_" + QString::number(id);
            ut::file::writeText(file, "saved just before closing", ut::PERM_PRIVATE);
            QCOMPARE(proc.terminate(), 0);
        }
        QVERIFY(!QFile::exists(other.baseDir() + "/tmp"));
        QString stored;
        onDb([&] {
            // The app process has ended by now, so this connection reads what it left behind. If
            // opening fails or the item is missing, `stored` stays empty and the comparison fails.
            if (db.openDB()) {
                if (const std::unique_ptr<PK> pk = pkDao.getPK(id))
                    stored = pk->cont;
                db.close();
            }
        });
        QCOMPARE(stored, QString("saved just before closing"));
    }

    // A save that cannot be stored when the app closes (the database locked by another program)
    // keeps its file, and the log says where it is.
    void unstoredSaveIsKeptAtShutdown() {
        TestHome other;
        other.writeCfg("log.level=info\n");
        other.enter();
        initPath();
        unsigned int id = 0;
        onDb([&] {
            db.close();
            openDatabase();
            PK p;
            p.cont = "before";
            pkDao.add(&p);
            id = p.id;
            db.close();
        });
        QVERIFY(id);
        const QString logFile = other.path() + "/vesperly/log.txt";
        const QString file = other.baseDir() + "/tmp/pk_" + QString::number(id);
        {
            AppProcess proc(other);
            QVERIFY(proc.waitForLog(logFile, "vesperly started"));
            // Taken after the app has started, so that it could open its database, and before the
            // file is written, so that no poll can store the text first. It is still held while
            // the app shuts down.
            DbLock lock(other.baseDir() + "/vesperly.data", DbLock::Exclusive);
            QVERIFY(lock.held());
            ut::file::writeText(file, "typed while it was locked", ut::PERM_PRIVATE);
            // Allows up to 30 seconds, since attempts to store into a locked database may wait
            // before they give up.
            QCOMPARE(proc.terminate(30000), 0);
        }
        QCOMPARE(ut::file::readFile(file), QString("typed while it was locked"));
        QVERIFY(countInFile(logFile, "kept: its text is not stored") >= 1);
        QString stored;
        onDb([&] {
            if (db.openDB()) {
                if (const std::unique_ptr<PK> pk = pkDao.getPK(id))
                    stored = pk->cont;
                db.close();
            }
        });
        // The old text shows that the lock did hold off the save, so the kept file is the only
        // copy of the new one.
        QCOMPARE(stored, QString("before"));
    }
};

// Written out in place of QTEST_MAIN because `app` must exist before the tests use it. The
// QGuiApplication comes first, as the test object contains a QWindow.
int main(int argc, char** argv) {
    QGuiApplication a(argc, argv);
    app = new App();
    TstExternal t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_external.moc"
