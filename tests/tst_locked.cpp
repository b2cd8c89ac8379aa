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
#include "features/vyops.h"
#include "store/coldao.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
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
    // Both fields start as a failure without a reason. A write that leaves early, for instance
    // through a failed QVERIFY inside its lambda, is therefore not counted as stored.
    bool stored = false;
    QString message;
};

// Runs f on the database worker and hands its result back to the calling thread. The result type
// must be default-constructible and assignable, because r exists before the job fills it in. The
// job writes to r by reference, so returning after a timeout could leave it writing into a dead
// stack frame. qFatal ends the process instead.
template <typename F> auto onDb(F f) -> decltype(f()) {
    decltype(f()) r{};
    if (!runOnDb([&] { r = f(); }, 60000))
        qFatal("the database worker is stuck");
    return r;
}

// A missing item reads as "<gone>" and not as an empty string, so a comparison can tell a deleted
// item from one whose text is empty.
QString textOf(unsigned int id) {
    return onDb([id] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        return pk ? pk->cont : QStringLiteral("<gone>");
    });
}

// Also takes yes-or-no statements: SQLite gives 1 or 0 for "select count(*)=1 ...", which is how
// the stored() statements of Write are evaluated.
unsigned int count(const QString& sql) {
    return onDb([sql] { return firstUInt(sql, "count error %1"); });
}

// Hashes the whole content, so a changed byte shows even when the size stays the same. A file that
// cannot be opened gives an empty array and no hash.
QByteArray digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The -1 stands until runCommand has returned its exit status, so it can be mistaken neither for
// success (0) nor for the reported failure (1) that the tests look for.
struct Captured {
    int status = -1;
    QString out, err;
};

// Runs a command of the tool inside this process, with strings in place of the terminal's streams.
// input is taken by value because QTextStream needs a string it may modify. The callback grants
// whatever the command says it needs, since initTestCase has already set up the paths, the
// database and the worker.
Captured tool(const QStringList& args, QString input = QString()) {
    Captured c;
    QTextStream out(&c.out), err(&c.err), in(&input);
    CliIo io{out, err, in, false};
    c.status = runCommand(args, io, [](CliNeed) { return true; });
    return c;
}

// The window as the facade sees it: every answer and status line that reaches it, in order.
class Window final : public QObject {
    Q_OBJECT
public:
    // One recorded answer: the name it is looked up by and its arguments in the order received.
    // The name is usually the method's own, but the list answers share the name "list".
    struct Call {
        QString method;
        QVariantList args;
    };
    // Kept in order of arrival. first() relies on that order, and so does the kindle import, which
    // reads the last entry.
    QList<Call> calls;

    // Waits for what the database worker has to do and for its answers to arrive.
    void settle() {
        // The empty job waits its turn behind the work already queued on the worker, so once it
        // has run, the writes asked for before it have run too.
        QVERIFY(runOnDb([] {}));
        // The answers reach this object through the main thread's event loop, which does not turn
        // while a test body runs. Without these calls a finished write would look unanswered.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The first answer by this name, or an empty call.
    [[nodiscard]] Call first(const QString& method) const {
        // Callers tell "no answer came" by an empty method name. Reading args.value(n) of the
        // empty call is allowed and gives an invalid QVariant, which converts to 0, false or an
        // empty map.
        for (const Call& c : calls)
            if (c.method == method)
                return c;
        return {};
    }
    // The status lines that report a failure.
    [[nodiscard]] QStringList failures() const {
        // setStat carries a code and a text. Code 0 marks an ordinary status line, and any other
        // code makes the text a failure. A missing code also converts to 0 and is skipped.
        QStringList out;
        for (const Call& c : calls)
            if (c.method == QLatin1String("setStat") && c.args.value(0).toUInt() != 0)
                out << c.args.value(1).toString();
        return out;
    }

    // The window counts a job it is told of.
    Q_INVOKABLE QVariant startPK() { return true; }
    // The answer methods are Q_INVOKABLE with QVariant parameters, the form in which QML functions
    // appear to C++, so this plain object can stand where the QML window would. A changed name or
    // parameter count would keep an answer from arriving.
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        calls << Call{QStringLiteral("setStat"), {code, text}};
    }
    // id is the number the caller passed along with its request, 7 throughout these tests. value
    // is the outcome, and the tests read it as args[1].
    Q_INVOKABLE void onCallback(const QVariant& id, const QVariant& value) {
        calls << Call{QStringLiteral("onCallback"), {id, value}};
    }
    Q_INVOKABLE void onAddWork(const QVariant& w) {
        calls << Call{QStringLiteral("onAddWork"), {w}};
    }
    Q_INVOKABLE void onUpdateWork(const QVariant& w) {
        calls << Call{QStringLiteral("onUpdateWork"), {w}};
    }
    Q_INVOKABLE void onDeletedNote(const QVariant& ok) {
        calls << Call{QStringLiteral("onDeletedNote"), {ok}};
    }
    Q_INVOKABLE void onAddTag(const QVariant& existed, const QVariant& tag) {
        calls << Call{QStringLiteral("onAddTag"), {existed, tag}};
    }
    Q_INVOKABLE void onDelete(const QVariant& tid, const QVariant& refs) {
        calls << Call{QStringLiteral("onDelete"), {tid, refs}};
    }
    // The five list answers are recorded under one name, so that listsUnderALock can look for
    // "list" whichever list it asked for.
    Q_INVOKABLE void pushWork(const QVariant& list) {
        calls << Call{QStringLiteral("list"), {list}};
    }
    Q_INVOKABLE void pushNote(const QVariant& list) {
        calls << Call{QStringLiteral("list"), {list}};
    }
    // The first argument is dropped so that the list lands in args[0], where the other list
    // answers have it.
    Q_INVOKABLE void onTagList(const QVariant&, const QVariant& list) {
        calls << Call{QStringLiteral("list"), {list}};
    }
    Q_INVOKABLE void onGetCollects(const QVariant& list) {
        calls << Call{QStringLiteral("list"), {list}};
    }
    Q_INVOKABLE void onCountCollects(const QVariant& list) {
        calls << Call{QStringLiteral("list"), {list}};
    }
    // The settings arrive as one map. The "setting" write looks its key up in there to see whether
    // the new value was taken over.
    Q_INVOKABLE void onInit(const QVariant& settings) {
        calls << Call{QStringLiteral("onInit"), {settings}};
    }
    Q_INVOKABLE void onFinished(const QVariant& type, const QVariant& done, const QVariant& total,
                                const QVariant& param) {
        calls << Call{QStringLiteral("onFinished"), {type, done, total, param}};
    }
};

// The records a row's write works on, made afresh for each row.
struct Records {
    // Ids of the rows made for this run. 0 means not made, which the test rules out before it asks
    // for the write.
    unsigned int book = 0, note = 0, tag = 0, item = 0, folder = 0, otherFolder = 0;
    // The two folders' places in the list.
    unsigned int folderAt = 0, otherFolderAt = 0;
    // A text no other row uses.
    QString marker;
    // Paths of the two import files: clippings is written by the test itself, exchange is the path
    // the tool prints after exporting the row's item.
    QString clippings, exchange;
};

// One write of the window or the tool: how it is made, whether its answer says it was stored,
// and a statement whose first column is 1 exactly when it was stored once.
struct Write {
    // The outcome is a reference parameter and not a return value because some of these functions
    // use QVERIFY, which expands to a bare return and so compiles only in a function returning
    // void.
    std::function<void(const Records&, Window&, Outcome&)> run;
    // Builds the SQL from the row's records. The test expects it to give 0 before the write and
    // after the failed one, and 1 after the repeat, so it must not hold for the prepared data.
    std::function<QString(const Records&)> stored;
};

// Everything a write may change, to compare before and after one that failed.
QString snapshot() {
    // Folds each table into one string with group_concat and joins the strings by line breaks, so
    // two states can be compared with a single QCOMPARE that also shows the difference. The time
    // of the last import is left out of the settings.
    return onDb([] {
        QStringList parts;
        for (const char* sql :
             {"select group_concat(id||name||author||time, ',') from work",
              "select group_concat(id||wid||pos0||pos1||time||cont||tags||del, ',') from note",
              "select group_concat(id||tag, ',') from tag",
              "select group_concat(id||cid||cont||tags, ',') from (select * from pk order by id)",
              "select group_concat(id||i, ',') from col",
              "select group_concat(k||v, ',') from env where k not like 'LAST_IMP_TIME'"}) {
            // An aggregate without "group by" gives one row even for an empty table, so getting no
            // row means the statement failed. The error text then takes the table's place and
            // makes the snapshot differ from a good one.
            Rows r = db.rows(QString::fromLatin1(sql));
            parts << (r.next() ? r.text(0) : QStringLiteral("<failed: %1>").arg(r.error()));
        }
        return parts.join(QLatin1Char('\n'));
    });
}

// The writes of the books screen, the tags, the settings, the wallpaper and the imports.
QMap<QString, Write> recordWrites() {
    // The keys serve as row names and as lookup keys: recordWritesUnderALock_data makes two rows
    // of each, one per kind of lock. A new entry here is thus tested without further changes, as
    // long as Records holds what it needs.
    QMap<QString, Write> w;
    // For calls that are answered by a method of their own. Settling first matters, because the
    // app calls return before the worker has done the write.
    const auto answered = [](Window& win, const char* method) {
        win.settle();
        return win.first(QString::fromLatin1(method));
    };
    // For calls that are answered through onCallback. When no answer came the result is an invalid
    // QVariant, which neither equals 0 nor holds any map entry, so the write counts as not stored.
    const auto callback = [](Window& win) {
        win.settle();
        return win.first(QStringLiteral("onCallback")).args.value(1);
    };
    // Any onAddWork call counts as stored, so the app must hold that answer back when the insert
    // fails. The SQL then checks independently that exactly one book has the marker as its name.
    w["book add"] = {
        [=](const Records& r, Window& win, Outcome& o) {
            app->addWork(r.marker, QStringLiteral("Author"), 100, &win);
            o.stored = !answered(win, "onAddWork").method.isEmpty();
        },
        [](const Records& r) {
            return QStringLiteral("select count(*)=1 from work where name='%1'").arg(r.marker);
        }};
    // Checks id and name together, so a new book under the marker's name would not pass for an
    // edited one.
    w["book edit"] = {[=](const Records& r, Window& win, Outcome& o) {
                          app->updateWork(r.book, r.marker, QStringLiteral("Author"), 200, &win);
                          o.stored = !answered(win, "onUpdateWork").method.isEmpty();
                      },
                      [](const Records& r) {
                          return QStringLiteral(
                                     "select count(*)=1 from work where id=%1 and name='%2'")
                              .arg(r.book)
                              .arg(r.marker);
                      }};
    w["book delete"] = {
        [=](const Records& r, Window& win, Outcome& o) {
            // No window is passed here, so the answer has to come through the root object, which
            // the test sets to win beforehand. The 7 is the callback id. A value of 0 means the
            // book was deleted.
            app->delWork(r.book, 7);
            o.stored = callback(win) == QVariant(qint64(0));
        },
        [](const Records& r) {
            return QStringLiteral("select count(*)=0 from work where id=%1").arg(r.book);
        }};
    w["note add"] = {[=](const Records& r, Window& win, Outcome& o) {
                         app->addNote(r.book, r.marker, 1, 2, 1, 7);
                         // A stored note comes back as a map with its new id. A missing or
                         // different answer converts to an empty map, whose id reads as 0.
                         o.stored = callback(win).toMap().value("id").toUInt() != 0;
                     },
                     [](const Records& r) {
                         return QStringLiteral(
                                    "select count(*)=1 from note where wid=%1 and cont='%2'")
                             .arg(r.book)
                             .arg(r.marker);
                     }};
    // The answer must carry the new text and the table must show both text and position. With
    // pos0=3 in the statement, an update that stored the text alone would not pass.
    w["note edit"] = {[=](const Records& r, Window& win, Outcome& o) {
                          app->updateNote(r.note, r.marker, 3, 4, 0, 7);
                          o.stored = callback(win).toMap().value("cont").toString() == r.marker;
                      },
                      [](const Records& r) {
                          return QStringLiteral("select count(*)=1 from note where id=%1 and "
                                                "cont='%2' and pos0=3")
                              .arg(r.note)
                              .arg(r.marker);
                      }};
    // Deleting a note keeps its row and sets del to 1, so the statement looks for the marked row
    // and not for its absence.
    w["note delete"] = {[=](const Records& r, Window& win, Outcome& o) {
                            app->deleteNote(r.note, &win);
                            o.stored = answered(win, "onDeletedNote").args.value(0).toBool();
                        },
                        [](const Records& r) {
                            return QStringLiteral("select count(*)=1 from note where id=%1 and "
                                                  "del=1")
                                .arg(r.note);
                        }};
    w["note tag"] = {[=](const Records& r, Window& win, Outcome& o) {
                         // Tags are stored as ids between hash signs: tag 5 is written as "#5#",
                         // and the statement expects exactly that string.
                         app->updateNoteTags(r.note, QStringLiteral("#%1#").arg(r.tag), 7);
                         o.stored = callback(win).toMap().contains("tags");
                     },
                     [](const Records& r) {
                         return QStringLiteral("select count(*)=1 from note where id=%1 and "
                                               "tags='#%2#'")
                             .arg(r.note)
                             .arg(r.tag);
                     }};
    w["item tag"] = {[=](const Records& r, Window& win, Outcome& o) {
                         // The same answer and tag format as for notes, but applied to the item's
                         // row in pk.
                         app->updatePKTags(r.item, QStringLiteral("#%1#").arg(r.tag), 7);
                         o.stored = callback(win).toMap().contains("tags");
                     },
                     [](const Records& r) {
                         return QStringLiteral("select count(*)=1 from pk where id=%1 and "
                                               "tags='#%2#'")
                             .arg(r.item)
                             .arg(r.tag);
                     }};
    w["tag add"] = {
        [=](const Records& r, Window& win, Outcome& o) {
            app->addTag(r.marker, &win);
            o.stored = !answered(win, "onAddTag").method.isEmpty();
        },
        [](const Records& r) {
            return QStringLiteral("select count(*)=1 from tag where tag='%1'").arg(r.marker);
        }};
    w["tag delete"] = {
        [=](const Records& r, Window& win, Outcome& o) {
            app->delTag(r.tag, &win);
            // The second argument is the number of references to the tag, and 0 means it was
            // deleted. An answer that never came would read as 0 as well, hence the extra check
            // that onDelete was called at all.
            o.stored = answered(win, "onDelete").args.value(1).toUInt() == 0 &&
                       !win.first("onDelete").method.isEmpty();
        },
        [](const Records& r) {
            return QStringLiteral("select count(*)=0 from tag where id=%1").arg(r.tag);
        }};
    w["setting"] = {
        [=](const Records& r, Window& win, Outcome& o) {
            // set() gets no window, so its answer goes to the root object. It comes as onInit with
            // the settings, and the write counts as stored when they show the marker as the new
            // value.
            setRootObject(&win);
            app->set(ENV_K_LAST_SORT, r.marker, true);
            o.stored =
                answered(win, "onInit").args.value(0).toMap().value(ENV_K_LAST_SORT).toString() ==
                r.marker;
        },
        [](const Records& r) {
            return QStringLiteral("select count(*)=1 from env where k='%1' and v='%2'")
                .arg(ENV_K_LAST_SORT, r.marker);
        }};
    w["collection reorder"] = {[=](const Records& r, Window& win, Outcome& o) {
                                   // Moves the first folder to the second one's place. The two
                                   // were made one right after the other, so the move exchanges
                                   // them: with places 4 and 5, the statement expects the first
                                   // folder at 5 and the second at 4.
                                   app->sortingCol(r.folder, r.folderAt, r.otherFolderAt, 7);
                                   o.stored = callback(win) == QVariant(qint64(0));
                               },
                               [](const Records& r) {
                                   return QStringLiteral(
                                              "select (select i from col where id=%1)=%3 and "
                                              "(select i from col where id=%2)=%4")
                                       .arg(r.folder)
                                       .arg(r.otherFolder)
                                       .arg(r.otherFolderAt)
                                       .arg(r.folderAt);
                               }};
    w["wallpaper change"] = {[=](const Records& r, Window& win, Outcome& o) {
                                 // checkWallpaper0 is called directly on the worker, so it has
                                 // finished by the time runOnDb returns. settle() then collects
                                 // the status lines it sent.
                                 QVERIFY(runOnDb([&r] {
                                     app->checkWallpaper0(true, 1700000000);
                                     Q_UNUSED(r);
                                 }));
                                 win.settle();
                                 // A changed wallpaper has no answer of its own to wait for, so
                                 // the write counts as stored unless a failure line speaks of it.
                                 // The SQL check confirms that the setting really names the row's
                                 // item.
                                 o.stored = true;
                                 for (const QString& f : win.failures())
                                     if (f.contains("wallpaper was") || f.contains("not saved"))
                                         o.stored = false;
                             },
                             [](const Records& r) {
                                 return QStringLiteral("select count(*)=1 from env where k='%1' "
                                                       "and v='%2'")
                                     .arg(ENV_K_WALLPAPER_PKID)
                                     .arg(r.item);
                             }};
    // Both notes must be there, in a book named by the marker. A half-done import of one note, or
    // a second import that doubled them, would not give 2.
    const auto importedNotes = [](const Records& r) {
        return QStringLiteral("select count(*)=2 from note where wid in (select id from work "
                              "where name='%1')")
            .arg(r.marker);
    };
    w["kindle import"] = {[=](const Records& r, Window& win, Outcome& o) {
                              app->import(r.clippings, &win);
                              win.settle();
                              // Success is read from the last thing the window was told, which
                              // must begin with "Imported 2" for the two clippings in the file.
                              // The list is checked first because last() must not be called on an
                              // empty one.
                              const QString said = win.calls.isEmpty()
                                                       ? QString()
                                                       : win.calls.last().args.value(1).toString();
                              o.stored = win.failures().isEmpty() && said.startsWith("Imported 2");
                          },
                          importedNotes};
    // The change check that imports the last imported file again when it changed.
    w["automatic kindle import"] = {[](const Records&, Window& win, Outcome& o) {
                                        // No file is named here: checkImport takes it from the
                                        // settings, where the test has entered the row's clippings
                                        // file with a size and time of 0. Those differ from the
                                        // real file, which makes it count as changed.
                                        setRootObject(&win);
                                        app->checkImport();
                                        win.settle();
                                        o.stored = win.failures().isEmpty();
                                    },
                                    importedNotes};
    w["tool import-kindle"] = {[](const Records& r, Window&, Outcome& o) {
                                   // The tool writes to its own streams and not to the window, so
                                   // the exit status decides and the error text becomes the
                                   // message that is searched for the reason.
                                   const Captured c = tool({"import-kindle", r.clippings});
                                   o.stored = c.status == 0;
                                   o.message = c.err;
                               },
                               importedNotes};
    // The exchange file holds a copy of an item that is still in the database. The count is
    // therefore 1 before the import and 2 after it, the original and the imported copy.
    const auto importedItem = [](const Records& r) {
        return QStringLiteral("select count(*)=2 from pk where cont='%1'").arg(r.marker);
    };
    w["vy import"] = {[](const Records& r, Window& win, Outcome& o) {
                          setRootObject(&win);
                          // The preview is read as the window would read it before the user
                          // confirms. It has to open even while the lock is held, or the row fails
                          // here. The import itself is what the lock must stop.
                          Result<PK> preview =
                              onDb([&r] { return openExchangeFile(r.exchange, QString()); });
                          QVERIFY2(preview.ok(), qPrintable(preview.error));
                          app->importVY(preview.value.toVMap(true));
                          win.settle();
                          o.stored = win.failures().isEmpty();
                      },
                      importedItem};
    w["tool import-vy"] = {[](const Records& r, Window&, Outcome& o) {
                               const Captured c = tool({"import-vy", r.exchange});
                               o.stored = c.status == 0;
                               o.message = c.err;
                           },
                           importedItem};
    return w;
}

} // namespace

// The cases share one database, one worker and one busy timeout. They therefore compare counts
// with those taken at their own start and not with fixed numbers, and a case that changes the
// timeout or the database path puts it back. Reads and direct calls go through onDb, so the
// worker's connection is used on the worker's thread.
class TstLocked : public QObject {
    Q_OBJECT
    TestHome home;
    // The first collection, which initTestCase looks up once. The items made by item() go into it.
    unsigned int cid = 0;

    // A fresh item to work on, and an empty collection besides the default one.
    unsigned int item(const QString& text) {
        // pkDao.add fills in pk.id on success. A failed insert returns 0, which the callers check
        // before going on.
        return onDb([text, this] {
            PK pk;
            pk.cid = cid;
            pk.cont = text;
            return pkDao.add(&pk) ? pk.id : 0u;
        });
    }
    unsigned int emptyCollection() {
        // The counter outlives the call, so names run on as "spare 1", "spare 2" across the rows.
        // The job increments it on the worker while the caller waits, so two threads do not touch
        // it at once.
        static int n = 0;
        return onDb([] {
            const Result<Collect> r = items::addCollect(QStringLiteral("spare %1").arg(++n));
            return r.ok() ? r.value.id : 0u;
        });
    }

private slots:
    void initTestCase() {
        // The order matters: the test home must be entered before the paths are worked out, the
        // paths are needed to open the database, and the worker must run before onDb can look up
        // the first collection.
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
        // Restores the program's own waiting time on the worker's connection, undoing the short
        // one from initTestCase.
        QVERIFY(runOnDb([] { db.setBusyTimeout(SQLiteManager::BUSY_TIMEOUT_MS); }));
    }

    // Each write under a lock held longer than the wait: a visible failure, nothing stored, the
    // input where it was. Then, the lock gone, the same write is stored once.
    void writesUnderALock_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("kind");
        // These names select the branches in run, and storedOnce matches them again. A name
        // without a branch in run is treated as "tool add", so a new write needs its place in
        // both. Eleven writes with two kinds of lock make 22 rows.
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
        // Both are made before the lock is taken and before the counts below, so neither counts as
        // a change caused by the write.
        const unsigned int id = item(QStringLiteral("stored text"));
        const unsigned int spare = emptyCollection();
        QVERIFY(id && spare);
        const unsigned int itemsBefore = count("select count(*) from pk");
        // A pick with an image writes a file as well as a row. Comparing the names directly in the
        // image folder shows whether a refused pick left one behind there.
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
                // Success alone is not enough: the pick must also report the id of a stored item.
                return {r.success && r.id != 0, r.note};
            }
            if (write == "new item") {
                const Result<PK> r =
                    onDb([this] { return items::add(cid, QStringLiteral("new one")); });
                return {r.ok(), r.error};
            }
            // Deleting, moving and renaming return an error text, and an empty one means success.
            if (write == "collection delete") {
                const QString e = onDb([spare] { return items::deleteCollect(spare); });
                return {e.isEmpty(), e};
            }
            if (write == "item delete") {
                QString error;
                // The return value counts what still refers to the item, and 0 means it was
                // removed. The reason for a failure comes separately through the pointer. The job
                // may write to this local variable because onDb waits for it to end.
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
                // updatePK0 reports just a bool, so a message is supplied here. The check under
                // the lock accepts "not stored" beside SQLite's "locked" for this reason.
                const bool stored =
                    onDb([id] { return app->updatePK0(id, QStringLiteral("typed text")); });
                return {stored, stored ? QString() : QStringLiteral("not stored")};
            }
            // What remains is "tool add". The dash makes the tool read the text from its input,
            // which is the string passed here.
            const Captured c = tool({"add", "-"}, QStringLiteral("picked\n"));
            return {c.status == 0, c.err};
        };
        // Taken after the spare collection was made, so that one is included.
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
            // Each kind of write is checked by what it should have changed. Those that add an item
            // fall through to the last branch: with 10 items before, 11 must be there now, so an
            // attempt that was stored late from under the lock would show as 12.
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
            // The block ends the lock before unchanged() runs. Those checks read the database, and
            // an exclusive lock would refuse them too.
            DbLock lock(cfg.db_file, DbLock::Kind(kind));
            QVERIFY(lock.held());
            const Outcome o = run();
            QVERIFY2(!o.stored, qPrintable(write));
            // A failure without a reason is not accepted: the user must learn that the database
            // was locked, or at least that the text was not stored.
            QVERIFY2(o.message.contains("locked") || o.message.contains("not stored"),
                     qPrintable(o.message));
        }
        unchanged();
        // Under the lock the lookup of the target collection can fail as well. Its 0 must not be
        // used as a collection, since an item stored there would belong to no folder.
        QCOMPARE(count("select count(*) from pk where cid=0"), 0u);

        // The lock gone, the same write goes through once.
        const Outcome again = run();
        QVERIFY2(again.stored, qPrintable(again.message));
        storedOnce();
        QCOMPARE(count("select count(*) from pk where cid=0"), 0u);
        // The names are free again for the next row.
        QVERIFY(runOnDb([] {
            // "collection add" and "collection rename" are checked by name, and unchanged()
            // demands that neither name exists, so leftovers would fail the rows that follow.
            db.execute(QStringLiteral("clean up"),
                       QStringLiteral("delete from col where name in ('renamed', 'added folder')"));
        }));
    }

    // The writes of the books screen, the tags, the settings, the wallpaper and the imports,
    // made as the window and the tool make them, under a lock held longer than the wait: the
    // answer says it failed, the status line (or the tool's error, with exit 1) says why, and
    // nothing is changed. The lock gone, the same write is stored once and answered as stored.
    void recordWritesUnderALock_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("kind");
        for (const QString& w : recordWrites().keys())
            for (DbLock::Kind k : {DbLock::Exclusive, DbLock::Shared})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 lock").arg(w, lockName(k))))
                    << w << int(k);
    }
    void recordWritesUnderALock() {
        QFETCH(QString, write);
        QFETCH(int, kind);
        // Counts the rows across calls, which makes the first marker "marker1", the next "marker2"
        // and so on. The database is shared by the rows, so this is what keeps their records
        // apart.
        static int rows = 0;
        Records r;
        r.marker = QStringLiteral("marker%1").arg(++rows);
        r.folder = emptyCollection();
        r.otherFolder = emptyCollection();
        QVERIFY(r.folder && r.otherFolder);
        // All the records are made in one job on the worker. The lambda may hold r by reference
        // because runOnDb waits for it.
        QVERIFY(runOnDb([&r, this] {
            Work w;
            w.name = QStringLiteral("Book of ") + r.marker;
            workDao.add(w);
            r.book = w.id;
            Note n;
            n.wid = w.id;
            n.cont = QStringLiteral("a highlight");
            // Gives each row's note a time of its own: row 3 gets 1600000003.
            n.time = 1600000000 + unsigned(rows);
            noteDao.insert(n);
            r.note = n.id;
            Tag t;
            t.tag = QStringLiteral("tag of ") + r.marker;
            tagDao.add(&t);
            r.tag = t.id;
            // An item with an image in a folder that is the wallpaper's.
            const QString img = QStringLiteral("2024/%1.6.5.png").arg(r.marker);
            // QImage::save does not create folders, so the subfolder has to exist first.
            QDir().mkpath(cfg.img_dir + QStringLiteral("/2024"));
            QImage image(6, 5, QImage::Format_RGB32);
            image.fill(Qt::green);
            image.save(cfg.img_dir + QLatin1Char('/') + img, "PNG");
            PK pk;
            pk.cid = r.folder;
            pk.cont = r.marker;
            pk.img = img;
            pkDao.add(&pk);
            r.item = pk.id;
            // Makes the row's folder the source of wallpapers while none is chosen yet. The folder
            // holds just the row's item, so a change can be expected to arrive at that item.
            envDao.set(ENV_K_WALLPAPER_CID, r.folder);
            envDao.set(ENV_K_WALLPAPER_PKID, 0u);
            // The row's clippings file as the last one imported, changed since.
            envDao.set(ENV_K_LAST_IMP_PATH, home.path() + QStringLiteral("/%1.txt").arg(r.marker));
            // The real file has neither size 0 nor time 0, so the automatic import sees a
            // difference from the recorded values and reads the file again.
            envDao.set(ENV_K_LAST_IMP_SIZE, QStringLiteral("0"));
            envDao.set(ENV_K_LAST_IMP_MTIME, QStringLiteral("0"));
            // The places are read after both folders exist, since they are what the reorder write
            // passes on and what its check expects to find exchanged.
            r.folderAt = colDao.getCollect(r.folder)->i;
            r.otherFolderAt = colDao.getCollect(r.otherFolder)->i;
        }));
        QVERIFY(r.book && r.note && r.tag && r.item);
        // A clippings file of two notes in a book of the row's own, and an exchange file of the
        // row's item.
        r.clippings = home.path() + QStringLiteral("/%1.txt").arg(r.marker);
        // %1 is the book, %2 serves as location and hour, %3 is the minute. In row 3 the first
        // clipping is at location 10, added at 10:03:00 AM, with the text "Text 10 of marker3".
        // The second has 11 in those places, so the two differ in location, time and text.
        const QString clipping =
            QStringLiteral("%1 (Ann Author)\n- Your Highlight on Location %2 | Added on Monday, "
                           "March 6, 2023 %2:%3:00 AM\n\nText %2 of %1\n==========\n");
        // Padded to two digits and kept below 60 so that it remains a valid minute: row 7 gives
        // "07", row 61 gives "01".
        const QString minute = QStringLiteral("%1").arg(rows % 60, 2, 10, QLatin1Char('0'));
        // writeData returns an error text, so an empty result means the file was written.
        QVERIFY(ut::file::writeData(r.clippings,
                                    (clipping.arg(r.marker).arg(10).arg(minute) +
                                     clipping.arg(r.marker).arg(11).arg(minute))
                                        .toUtf8(),
                                    ut::PERM_DATA)
                    .isEmpty());
        // The exchange file is made by the program's own export, before any lock is held. The tool
        // prints the path of the file it wrote, and trimmed() takes off the line break.
        const Captured exported = tool({"export", "vy", "--item", QString::number(r.item), "--out",
                                        home.path() + QStringLiteral("/vy")});
        QCOMPARE(exported.status, 0);
        r.exchange = exported.out.trimmed();
        QVERIFY2(QFile::exists(r.exchange), qPrintable(r.exchange));

        const Write w = recordWrites().value(write);
        const QString stored = w.stored(r);
        // Taken once everything is prepared, so that the write under the lock is the one thing
        // that could change it.
        const QString before = snapshot();
        // The statement must not hold yet. Otherwise a write that did nothing would pass as stored
        // later on.
        QCOMPARE(count(stored), 0u);
        {
            // This window lives for the failed attempt alone. The repeat gets a new one, because
            // first() and failures() would otherwise still find the answers from under the lock.
            Window win;
            setRootObject(&win);
            Outcome o;
            {
                DbLock lock(cfg.db_file, DbLock::Kind(kind));
                QVERIFY(lock.held());
                w.run(r, win, o);
                // Settling while the lock is still held makes sure that the queued work met the
                // lock. If it ran after the release, it would simply succeed.
                win.settle();
            }
            // The root object must be withdrawn before win goes out of scope, or a later answer
            // would be sent to a destroyed object.
            setRootObject(nullptr);
            QVERIFY2(!o.stored, qPrintable(write));
            // The tool's writes put their reason into the message and the window's into status
            // lines, so both are searched together.
            const QString said = o.message + win.failures().join(QLatin1Char('\n'));
            QVERIFY2(said.contains("locked") || said.contains("not be stored") ||
                         said.contains("nothing of it was stored") ||
                         said.contains("nothing was imported"),
                     qPrintable(said));
        }
        QCOMPARE(snapshot(), before);
        // The snapshot shows that nothing changed. This asks the write's own question as well,
        // which covers columns the snapshot does not list.
        QCOMPARE(count(stored), 0u);

        Window win;
        setRootObject(&win);
        Outcome again;
        w.run(r, win, again);
        win.settle();
        setRootObject(nullptr);
        // On failure the message shows the reasons given by both the tool and the window.
        QVERIFY2(again.stored, qPrintable(again.message + win.failures().join('\n')));
        QVERIFY2(count(stored) == 1u, qPrintable(stored));
        // 0 takes the wallpaper folder away again, so the cases that follow are not run with this
        // row's folder as its source.
        QVERIFY(runOnDb([] { envDao.set(ENV_K_WALLPAPER_CID, 0u); }));
    }

    // Lists that cannot be read under an exclusive lock are no empty lists: the tool exits 1 with
    // the reason, the window's status line says it. Once the lock is gone they read as before.
    void listsUnderALock_data() {
        QTest::addColumn<QString>("list");
        for (const char* l :
             {"books", "notes", "tags", "tags --notes", "collections", "collections listed"})
            QTest::newRow(l) << QString(l);
    }
    void listsUnderALock() {
        QFETCH(QString, list);
        // Makes one record for each list, so that a list that reads properly cannot be empty. The
        // book's id is returned because the list of notes is asked for by book.
        const unsigned int wid = onDb([] {
            Work w;
            w.name = QStringLiteral("A listed book");
            workDao.add(w);
            Note n;
            n.wid = w.id;
            n.cont = QStringLiteral("a listed note");
            n.time = 1500000000 + w.id;
            noteDao.insert(n);
            Tag t;
            t.tag = QStringLiteral("listed ") + QString::number(w.id);
            tagDao.add(&t);
            PK pk;
            pk.cid = 1;
            pk.cont = QStringLiteral("a listed item");
            pkDao.add(&pk);
            return w.id;
        });
        // The row's name doubles as the tool's command line: "tags --notes" becomes the command
        // "tags" with the option "--notes".
        QStringList args = list.split(QLatin1Char(' '));
        if (list == "notes")
            args << QString::number(wid);
        // Asks the window's side for the same list as the tool. For the collections the word after
        // the space is passed on: "collections listed" gives "listed" as the search text and
        // "collections" gives an empty one.
        const auto ask = [&](Window& win) {
            if (list == "books")
                app->getWorkList(QString(), 0, &win);
            else if (list == "notes")
                app->getNoteList(QString(), wid, 0, QStringLiteral("p"), &win);
            else if (list.startsWith("collections"))
                app->getCollects(list.section(QLatin1Char(' '), 1), &win);
            else
                app->tagList(QString(), list.endsWith("notes") ? 1 : 0, &win);
            win.settle();
        };
        {
            // Just the exclusive kind is used here, because a shared lock in SQLite still lets
            // others read.
            DbLock lock(cfg.db_file, DbLock::Exclusive);
            QVERIFY(lock.held());
            const Captured c = tool(args);
            QCOMPARE(c.status, 1);
            QVERIFY2(c.err.contains("locked"), qPrintable(c.err));
            // Nothing may appear on the output, or a script reading it would take a failed listing
            // for a real one.
            QVERIFY(c.out.isEmpty());
            Window win;
            setRootObject(&win);
            ask(win);
            setRootObject(nullptr);
            QVERIFY2(win.failures().join(' ').contains("locked"),
                     qPrintable(win.failures().join(' ')));
            // Answered all the same, so that the list may ask again.
            QVERIFY(!win.first("list").method.isEmpty());
            // The list itself is empty, so the status line checked above is what tells this from a
            // database that holds nothing.
            QCOMPARE(win.first("list").args.value(0).toList().size(), 0);
        }
        const Captured c = tool(args);
        QCOMPARE(c.status, 0);
        // The collections are recognised by the "Default" folder, the other lists by the word
        // "listed" in the records made above.
        QVERIFY2(c.out.contains(list.startsWith("collections") ? "Default" : "listed"),
                 qPrintable(c.out));
        Window win;
        setRootObject(&win);
        ask(win);
        setRootObject(nullptr);
        QVERIFY2(win.failures().isEmpty(), qPrintable(win.failures().join(' ')));
        QVERIFY(!win.first("list").args.value(0).toList().isEmpty());
    }

    // A lock shorter than the wait is waited out: the write is stored once and says so.
    void shortLocksAreWaitedOut_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("exclusive") << int(DbLock::Exclusive);
        QTest::newRow("shared") << int(DbLock::Shared);
    }
    void shortLocksAreWaitedOut() {
        QFETCH(int, kind);
        // 5000 leaves ample room for a lock that ends after 400. With the 300 from initTestCase
        // the write would give up first.
        QVERIFY(runOnDb([] { db.setBusyTimeout(5000); }));
        const unsigned int id = item(QStringLiteral("before"));
        const unsigned int before = count("select count(*) from pk");
        {
            DbLock lock(cfg.db_file, DbLock::Kind(kind));
            QVERIFY(lock.held());
            // The release has to be arranged before the write, because onDb blocks this thread
            // until the write is through.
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
        // One more item, from the pick. The edit adds none, and a write repeated after the wait
        // would show here as a second one.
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
            // 450 lies between one wait of 300 and two of them. A lookup that starts at 0 gives up
            // at 300, and an insert tried after it could wait until 600 and would find the lock
            // gone at 450. That is the moment at which an item could slip into collection 0.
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
        // Timing decides which way it goes, so both outcomes are accepted as long as they agree
        // with the database: said to be stored and one item more, or refused with the reason and
        // no item more.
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
        // damage chooses how the file is prepared and also names it. reason is a part of SQLite's
        // own message, which must reach the user.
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
            // A fixed pattern, the same on each run, starting with the bytes 13 and 151. An SQLite
            // file begins with the text "SQLite format 3", so this one is refused as no database.
            QByteArray junk(20000, '\0');
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 7919 + 13) % 251);
            QVERIFY(ut::file::writeData(file, junk, ut::PERM_DATA).isEmpty());
        } else if (damage == "truncate" || damage == "lock") {
            // A database of some size, made with this program.
            QVERIFY(openFreshDb(file));
            QVERIFY(runOnDb([] {
                // One transaction for the 400 inserts avoids a commit for each. Their 500
                // characters apiece come to some 200000 bytes, so cutting the file to 16384 below
                // really takes data away. Closing makes the worker let go of the file before it is
                // cut or locked.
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
            // A path below a regular file can be neither opened nor created, so the open fails
            // whatever rights the user has.
            dbFile = file + "/vesperly.data";
        }
        // In the "nodir" case dbFile cannot exist, so the plain file standing in the folder's
        // place is hashed instead. The digest is taken before the lock and compared after its
        // release, so the lock does not get in the way of reading.
        const QByteArray before = digest(dbFile.startsWith(file + "/") ? file : dbFile);
        std::unique_ptr<DbLock> lock;
        if (damage == "lock") {
            lock = std::make_unique<DbLock>(file, DbLock::Exclusive);
            QVERIFY(lock->held());
        }

        // Kept so that the shared test database can be opened again at the end.
        const QString saved = cfg.db_file;
        bool opened = true;
        QString said;
        // Closing, switching the path, opening and fetching the error happen in one job, so no
        // other work on the worker can meet a half-switched database.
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
        // The database is still unopened here. A listing must repeat the reason and a write must
        // fail too, since neither may treat the missing database as an empty one.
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
            // The path goes back first, because openDatabase reads it. The busy timeout belongs to
            // a connection in SQLite, so the new one needs the short wait set again.
            cfg.db_file = saved;
            openDatabase();
            db.setBusyTimeout(300);
        }));
    }

    // A lock at start that goes away while the open waits: the database opens.
    void lockAtStartIsWaitedOut() {
        DbLock lock(cfg.db_file, DbLock::Exclusive);
        QVERIFY(lock.held());
        // The open must be willing to wait longer than 500 for this to pass. The short wait for
        // the other cases is set once it has succeeded.
        lock.releaseAfter(500);
        bool opened = false;
        QVERIFY(runOnDb([&] {
            db.close();
            opened = openDatabase();
            db.setBusyTimeout(300);
        }));
        QVERIFY(opened);
        // A successful open must leave no error text behind, neither its own nor one from the
        // failed opens of the case before.
        QVERIFY(onDb([] { return databaseOpenError(); }).isEmpty());
    }
};

// Supplies the application object whose events settle() processes, and runs the private slots in
// the order they are declared, with initTestCase first and cleanupTestCase last.
QTEST_MAIN(TstLocked)
#include "tst_locked.moc"
