// The facade driven from a real QML object, as the window drives it: every answer is checked
// for its method name, its arguments as QML sees them and its order.
#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/searchindex.h"
#include "store/tagdao.h"
#include "testenv.h"
#include "util/ut.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSemaphore>
#include <QtTest>

namespace {

// Records every delivery by name, the way a screen receives them.
const char* kReceiverQml = R"(
import QtQml 2.15
QtObject {
    id: root
    property var calls: []
    property string text
    function rec(m, a) { var c = calls; c.push({m: m, a: Array.prototype.slice.call(a)}); calls = c }
    function onCallback(id, v) { rec("onCallback", arguments) }
    function setStat(code, text) { rec("setStat", arguments) }
    function onInit(m) { rec("onInit", arguments) }
    function onGetCollects(list) { rec("onGetCollects", arguments) }
    function onCountCollects(list) { rec("onCountCollects", arguments) }
    function onAdded(e, m) { rec("onAdded", arguments) }
    function onUpdated(e) { rec("onUpdated", arguments) }
    function onMoved(i, moved) { rec("onMoved", arguments) }
    function onDeleted(n) { rec("onDeleted", arguments) }
    function pushPK(list) { rec("pushPK", arguments) }
    function onGetNewPKList(list) { rec("onGetNewPKList", arguments) }
    function onTagList(all, list) { rec("onTagList", arguments) }
    function onAddTag(exists, m) { rec("onAddTag", arguments) }
    function onDelete(tid, n) { rec("onDelete", arguments) }
    function pushWork(list) { rec("pushWork", arguments) }
    function pushNote(list) { rec("pushNote", arguments) }
    function onAddWork(m) { rec("onAddWork", arguments) }
    function onUpdateWork(m) { rec("onUpdateWork", arguments) }
    function onDeletedNote(ok) { rec("onDeletedNote", arguments) }
    function done() { rec("done", arguments) }
}
)";

} // namespace

// Each test runs a line of script with js(), which calls the facade through $app. The answers land
// in the receiver's calls list, and settle() hands that list back as name and argument pairs. The
// slots run in the order they are declared and share one home, one database and one receiver, so
// rows left by an earlier test are still there for a later one. Counts are therefore exact only
// where a test uses words or folders of its own.
class TstFacade : public QObject {
    Q_OBJECT
    TestHome home;
    // Members are destroyed in reverse order, so the engine goes before the home declared above
    // it.
    QQmlEngine qml;
    QObject* root = nullptr;
    App* facade = nullptr;

    // Runs a line of script in the receiver's context, as the window would.
    void js(const QString& code) {
        // The receiver is the scope object, so a script can name its properties bare, such as text
        // in folderNames(). The names $app and root come from the context properties set in
        // initTestCase().
        QQmlExpression e(qml.rootContext(), root, code);
        // The script runs to its end before js() returns, so all its calls have been made by then.
        // Answers that come through a worker are still on their way and need settle().
        e.evaluate();
        // A failure here returns from js() only. The calling test is marked failed but goes on to
        // its next line.
        QVERIFY2(!e.hasError(), qPrintable(e.error().toString()));
    }
    // Waits for everything posted so far, then returns (and forgets) what arrived.
    QVariantList settle() {
        // The marker is queued on the database worker behind the jobs already posted there. Its
        // arrival shows that their answers have come, which holds as long as that worker takes its
        // jobs in order.
        DB_Async.exe([] { invokeRoot("done"); });
        QVariantList calls;
        // qWaitFor keeps the event loop of this thread running while it polls, so queued
        // deliveries can reach the receiver. A plain sleep would hold them up until the time ran
        // out.
        const bool arrived = QTest::qWaitFor(
            [&] {
                calls = root->property("calls").toList();
                return !calls.isEmpty() && calls.last().toMap().value("m") == "done";
            },
            10000);
        // Cleared on a timeout too, so the next settle() does not start with calls of this one.
        root->setProperty("calls", QVariantList());
        if (!arrived) {
            // QVERIFY ends in a bare return, which does not compile in a function that returns a
            // value, so the failure is recorded by hand.
            QTest::qFail("answers did not arrive in time", __FILE__, __LINE__);
            return calls;
        }
        // Without the marker the size of the list is the number of real answers, and a call that
        // answers nothing gives an empty list.
        calls.removeLast();
        return calls;
    }
    // The keys "m" and "a" are the ones rec() writes in the receiver.
    static QString name(const QVariant& call) { return call.toMap().value("m").toString(); }
    static QVariantList args(const QVariant& call) { return call.toMap().value("a").toList(); }
    // Callers capture locals by reference and read them on the next line, so f has to be finished
    // when this returns. A false result from runOnDb fails the test.
    void onDb(const std::function<void()>& f) { QVERIFY(runOnDb(f, 5000)); }

private slots:
    // Runs once, before the first test. The home is entered before the paths and the database are
    // set up, and the receiver is registered last, before any script runs.
    void initTestCase() {
        home.enter();
        initPath();
        initDB();
        DB_Async.start();
        Com_Async.start();
        facade = new App();
        qml.rootContext()->setContextProperty("$app", facade);
        QQmlComponent c(&qml);
        // The component is built from text in memory, with no file to load, so create() can follow
        // at once.
        c.setData(kReceiverQml, QUrl());
        root = c.create();
        QVERIFY2(root, qPrintable(c.errorString()));
        // The receiver is made known twice. This name lets scripts pass it as an argument, while
        // setRootObject() serves the answers that name no receiver, such as onCallback, setStat
        // and the marker of settle().
        qml.rootContext()->setContextProperty("root", root);
        setRootObject(root);
    }

    void collections() {
        // Four calls in one script give four answers in the same order. The first list shows the
        // folders before the new one is added and the last shows them after.
        js("$app.getCollects('', root); $app.addCol('Books', root); $app.countCol(1, 7);"
           "$app.getCollects('', root)");
        const QVariantList calls = settle();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(name(calls[0]), QStringLiteral("onGetCollects"));
        const QVariantList before = args(calls[0])[0].toList();
        // The two folders a new database starts with. This exact count needs the test to run
        // before the others add folders.
        QCOMPARE(before.size(), 2);
        QCOMPARE(before[0].toMap().value("name").toString(), QStringLiteral("Default"));
        QCOMPARE(before[1].toMap().value("name").toString(), QStringLiteral("resources"));
        QCOMPARE(name(calls[1]), QStringLiteral("onAdded"));
        // The first argument of onAdded is the error text, and an empty one means the folder was
        // stored.
        QCOMPARE(args(calls[1])[0].toString(), QString());
        const QVariantMap added = args(calls[1])[1].toMap();
        // QVariantMap keeps its keys sorted, so the comparison does not depend on the order they
        // were set. It also shows that the map of a new folder carries no total.
        QCOMPARE(added.keys(), (QStringList{"i", "id", "name"}));
        QCOMPARE(added.value("i").toUInt(), 2u);
        QCOMPARE(name(calls[2]), QStringLiteral("onCallback"));
        QCOMPARE(args(calls[2])[0].toUInt(), 7u); // the id echoed unchanged
        // The empty new folder is listed with 0 next to the counted ones.
        const QVariantList after = args(calls[3])[0].toList();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after[2].toMap().value("total").toUInt(), 0u);
        QCOMPARE(after[2].toMap().value("name").toString(), QStringLiteral("Books"));
        // A search lists only the folders holding matches: none for a word no item holds.
        js("$app.getCollects('zzqq-none', root)");
        // A search without hits still gets its answer, a list with nothing in it, so index 0
        // exists here.
        QCOMPARE(args(settle()[0])[0].toList().size(), 0);
    }

    // Adding and renaming a folder follow one set of rules, with one set of messages; a refused
    // name changes nothing.
    void folderNames_data() {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        // Each of these characters is one QChar but three bytes in UTF-8. 30 of them make 90 bytes
        // and are accepted, so the limit counts characters and not bytes.
        const QString max = QString(30, QChar(0x4e66)); // 30 wide characters
        const QString tooLong = QString(31, QLatin1Char('a'));
        // The eight rows below are made twice, once for adding and once for renaming. With the two
        // single rows after the loop that gives 18.
        for (const bool rename : {false, true}) {
            const char* op = rename ? "rename: " : "add: ";
            auto row = [&](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(op + QString(what)));
            };
            row("trimmed") << rename << "  Trips \t"
                           << ""
                           << "Trips";
            row("30 characters") << rename << max << "" << max;
            row("31 characters") << rename << tooLong << "too long"
                                 << "";
            // The raw text has 32 characters, a blank on each side of 30, so the length has to be
            // measured after trimming.
            row("31 with blanks around is 30") << rename << " " + tooLong.left(30) + " "
                                               << "" << tooLong.left(30);
            row("empty") << rename << ""
                         << "Name is empty"
                         << "";
            row("blanks only") << rename << "   "
                               << "Name is empty"
                               << "";
            row("taken") << rename << "resources"
                         << "Exists Already"
                         << "";
            row("taken after trimming") << rename << " Default "
                                        << "Exists Already"
                                        << "";
        }
        // The name is taken only by the folder being renamed, which must not count as a clash with
        // itself.
        QTest::newRow("rename: its own name") << true << "Mine"
                                              << ""
                                              << "Mine";
        // Names are compared with their case, so "default" can stand beside "Default".
        QTest::newRow("add: another case is another name") << false << "default"
                                                           << ""
                                                           << "default";
    }
    void folderNames() {
        QFETCH(bool, rename);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        QStringList before;
        uint mine = 0;
        // "Mine" is stored for the add rows too, so both kinds start from the same list. The names
        // are read after it is stored, so before contains it.
        onDb([&] {
            Collect c;
            c.name = "Mine";
            c.i = colDao.getMaxI() + 1;
            colDao.add(&c);
            // The new id is read back from the object after add(). It is what the rename is aimed
            // at and what the clean-up deletes.
            mine = c.id;
            for (const Collect& c : colDao.getAll())
                before << c.name;
        });
        // The text goes over as a property and not inside the script, so tabs and blanks arrive
        // unchanged and nothing has to be quoted.
        root->setProperty("text", text);
        if (rename)
            js(QString("$app.editCol(%1, text, root)").arg(mine));
        else
            js("$app.addCol(text, root)");
        const QVariantList calls = settle();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(name(calls[0]), rename ? QStringLiteral("onUpdated") : QStringLiteral("onAdded"));
        QCOMPARE(args(calls[0])[0].toString(), error);
        QStringList after;
        onDb([&] {
            // Read before "Mine" is deleted, so that both lists cover the same folders and differ
            // only by what the call did.
            for (const Collect& c : colDao.getAll())
                after << c.name;
            colDao.del(mine);
        });
        QStringList expected = before;
        if (!error.isEmpty()) {
            // The whole list is compared, so a refused name may neither add a folder nor change
            // the name or the place of one.
            QCOMPARE(after, expected);
        } else if (rename) {
            // A renamed folder keeps its place: "Mine" becomes "Trips" at the same index. A folder
            // that is added goes to the end instead.
            expected.replace(expected.indexOf("Mine"), stored);
            QCOMPARE(after, expected);
        } else {
            expected << stored;
            QCOMPARE(after, expected);
            QCOMPARE(args(calls[0])[1].toMap().value("name").toString(), stored);
            // The added folder has to go before the next row. "Trips" left over from the add row
            // would make the rename row with the same text fail with "Exists Already".
            onDb([&] { colDao.del(colDao.getIDByName(stored)); });
        }
    }

    void itemsAndUpdateCodes() {
        js("$app.addPK(1, 'first text', root)");
        const QVariantList add = settle();
        QCOMPARE(name(add[0]), QStringLiteral("onAdded"));
        const uint id = args(add[0])[1].toMap().value("id").toUInt();
        QVERIFY(id > 0);
        QVERIFY(!args(add[0])[1].toMap().contains("cont")); // a list map

        // The three calls reach three outcomes: st 1 for an id that does not exist, st 2 for a
        // text equal to the stored one, and st 0 for a real change, which also returns the new
        // text and its HTML.
        js(QString("$app.updatePK(999999, 'x', '', 1); $app.updatePK(%1, 'first text', '', 2);"
                   "$app.updatePK(%1, 'new **text**', 'text', 3)")
               .arg(id));
        QVariantList up = settle();
        QCOMPARE(up.size(), 3);
        QCOMPARE(args(up[0])[1].toMap().value("st").toInt(), 1);
        QCOMPARE(args(up[1])[1].toMap().value("st").toInt(), 2);
        const QVariantMap ok = args(up[2])[1].toMap();
        QCOMPARE(ok.value("st").toInt(), 0);
        QCOMPARE(ok.value("cont").toString(), QStringLiteral("new **text**"));
        // Bold text may be rendered with either tag, and both are accepted.
        QVERIFY(ok.value("html").toString().contains("<b>text</b>") ||
                ok.value("html").toString().contains("<strong>text</strong>"));
        // Written straight through the DAO, past the facade. An edit through the facade is then
        // refused with st 3, and the getPK further down still finds "cipher" and not "changed".
        onDb([&] { pkDao.updatePK(id, "cipher", 1, 5); });
        js(QString("$app.updatePK(%1, 'changed', '', 4)").arg(id));
        QCOMPARE(args(settle()[0])[1].toMap().value("st").toInt(), 3);

        // getPK of a missing item answers nothing at all.
        js(QString("$app.getPK(999999, 5); $app.getPK(%1, 6)").arg(id));
        // Two calls but one answer. It carries callback id 6, so it belongs to the second call.
        up = settle();
        QCOMPARE(up.size(), 1);
        QCOMPARE(args(up[0])[0].toUInt(), 6u);
        QCOMPARE(args(up[0])[1].toMap().value("cont").toString(), QStringLiteral("cipher"));

        js(QString("$app.updatePKCid(4, %1, 3, root)").arg(id));
        up = settle();
        QCOMPARE(name(up[0]), QStringLiteral("onMoved"));
        QCOMPARE(args(up[0])[0].toUInt(), 4u); // the list place, not the collection id
        QCOMPARE(args(up[0])[1].toBool(), true);
    }

    // A search typed faster than it is answered: every list asked gets its answer, in order, and
    // those asked before the last (stale to the window) come back empty instead of searching.
    void listsAskedAgainAnswerOnlyTheLast() {
        // Two of the three texts contain "zzwordzz", which is where the 2 in the checks below
        // comes from.
        onDb([] {
            for (const char* text : {"zzwordzz one", "zzwordzz two", "other"}) {
                PK pk;
                pk.cid = 1;
                pk.cont = QString::fromLatin1(text);
                QVERIFY(pkDao.add(&pk));
            }
        });
        // The worker waits until all three are asked.
        auto held = std::make_shared<QSemaphore>();
        // The job holds its own reference to the semaphore, so the semaphore lives on even if the
        // test function ends first. Without this pause the worker could finish the first search
        // before the second is asked, and the empty answers would depend on timing.
        DB_Async.exe([held] { held->acquire(); });
        js("$app.getPKList('z', 1, 0, root); $app.getPKList('zzw', 1, 0, root);"
           "$app.getPKList('zzwordzz', 1, 0, root)");
        held->release();
        const QVariantList calls = settle();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(args(calls[0])[0].toList().size(), 0);
        QCOMPARE(args(calls[1])[0].toList().size(), 0);
        QCOMPARE(args(calls[2])[0].toList().size(), 2);
        // Asked once, a list is searched.
        js("$app.getPKList('zzw', 1, 0, root)");
        // A new request after the earlier ones were settled has nothing newer behind it, so it is
        // not stale.
        QCOMPARE(args(settle()[0])[0].toList().size(), 2);

        // The folders holding hits, asked key by key: only the latest search is run. The plain
        // list of folders is answered whenever it is asked, and asking it makes a search before
        // it stale too.
        DB_Async.exe([held] { held->acquire(); });
        // The job before used up the one release, so the semaphore is at zero again and can be
        // used a second time. Answers 0 to 2 belong to stale searches, 3 and 4 to the plain lists,
        // and 5 to the latest search.
        js("$app.getCollects('z', root); $app.getCollects('zzw', root);"
           "$app.getCollects('zzwordzz', root); $app.getCollects('', root);"
           "$app.getCollects('', root); $app.getCollects('other', root)");
        held->release();
        const QVariantList folders = settle();
        QCOMPARE(folders.size(), 6);
        // Gives the total of the first folder in answer i, or -1 when the list is empty.
        auto folderCount = [&folders](int i) {
            const QVariantList l = args(folders[i])[0].toList();
            return l.isEmpty() ? -1 : l[0].toMap().value("total").toInt();
        };
        QCOMPARE(folderCount(0), -1);
        QCOMPARE(folderCount(1), -1);
        QCOMPARE(folderCount(2), -1);
        // At least the three items stored above. Earlier tests may have left more in the folder,
        // so the number is not exact.
        QVERIFY(folderCount(3) >= 3);
        QCOMPARE(folderCount(4), folderCount(3));
        QCOMPARE(folderCount(5), 1);
    }

    // The folders holding a word found in most items come at once, uncounted (counting reads
    // every item), and their counts on request; a rarer word's folders come counted.
    void commonWordFoldersComeBeforeTheirCounts() {
        // The folder id alternates between 1 and 2, so the 70 items split into 35 and 35.
        onDb([] {
            for (int i = 0; i < 70; ++i) {
                PK pk;
                pk.cid = 1 + i % 2;
                pk.cont = QStringLiteral("zzcommonzz %1").arg(i);
                QVERIFY(pkDao.add(&pk));
            }
            // Rows still queued for the index are candidates of every search.
            QVERIFY(searchindex::indexQueued(searchindex::Table::Items, 500));
        });
        // The totals in list order, where -1 stands for a folder that has not been counted.
        auto totals = [](const QVariant& list) {
            QList<int> t;
            for (const QVariant& c : list.toList())
                t << c.toMap().value("total").toInt();
            return t;
        };
        js("$app.getCollects('zzcommonzz', root)");
        QVariantList calls = settle();
        QCOMPARE(name(calls[0]), QStringLiteral("onGetCollects"));
        // Both folders are named at once but without numbers. The 35 of each comes only with
        // countCollects below.
        QCOMPARE(totals(args(calls[0])[0]), (QList<int>{-1, -1}));
        js("$app.countCollects('zzcommonzz', root)");
        calls = settle();
        QCOMPARE(name(calls[0]), QStringLiteral("onCountCollects"));
        QCOMPARE(totals(args(calls[0])[0]), (QList<int>{35, 35}));
        js("$app.getCollects('zzcommonzz 7', root)");
        // Only the item numbered 7 contains this phrase. The text of 17 or 27 has another digit
        // after the blank, and the numbers stop at 69, so there is no 70 to match. One folder is
        // left, with a total of 1.
        QCOMPARE(totals(args(settle()[0])[0]), (QList<int>{1}));
        // A count asked before a new list of folders is stale.
        auto held = std::make_shared<QSemaphore>();
        DB_Async.exe([held] { held->acquire(); });
        js("$app.countCollects('zzcommonzz', root); $app.getCollects('', root)");
        held->release();
        calls = settle();
        QCOMPARE(calls.size(), 2);
        // The stale count is still answered, with an empty list, so the receiver gets one answer
        // for each call.
        QCOMPARE(args(calls[0])[0].toList().size(), 0);
        QVERIFY(args(calls[1])[0].toList().size() >= 2);
    }

    // Three items use one picture: a and c as their main image, b by a reference in its text. The
    // steps remove these uses one at a time and check after each whether the file is still there.
    void deleteKeepsSharedImages() {
        // QImage::save does not create missing folders, so the year folder has to exist first.
        QDir().mkpath(cfg.img_dir + "/2020");
        const QString img = "2020/20200101000000.000.4.3.png";
        QVERIFY(QImage(4, 3, QImage::Format_RGB32).save(cfg.img_dir + "/" + img));
        uint a = 0, b = 0, c = 0;
        onDb([&] {
            PK pa;
            pa.cid = 1;
            pa.img = img;
            pkDao.add(&pa);
            a = pa.id;
            PK pb;
            pb.cid = 1;
            pb.cont = "see !(" + img + ")";
            pkDao.add(&pb);
            b = pb.id;
            PK pc;
            pc.cid = 2;
            pc.img = img;
            pkDao.add(&pc);
            c = pc.id;
        });
        js(QString("$app.deletePK(%1, root)").arg(a));
        QVariantList r = settle();
        // With 1 the delete is refused and a stays stored. That is why the same delete can be
        // asked again below and gets an answer, while deleting an item already gone gets none.
        QCOMPARE(args(r[0])[0].toUInt(), 1u); // b still shows it
        QVERIFY(ut::file::exists(cfg.img_dir + "/" + img));
        js(QString("$app.updatePK(%1, 'no image now', '', 1); $app.deletePK(%2, root)")
               .arg(b)
               .arg(a));
        r = settle();
        // Entry 0 answers the update of b, so the delete is entry 1. It now goes through with 0
        // although c uses the picture: a reference in a text blocks the delete, the main image of
        // another item only keeps the file.
        QCOMPARE(args(r[1])[0].toInt(), 0);
        // c has the same main image: the file stays for it.
        QVERIFY(ut::file::exists(cfg.img_dir + "/" + img));
        js(QString("$app.deletePK(%1, root)").arg(c));
        QCOMPARE(args(settle()[0])[0].toInt(), 0);
        // The last user is gone, and the file goes with it.
        QVERIFY(!ut::file::exists(cfg.img_dir + "/" + img));
        js(QString("$app.deletePK(%1, root)").arg(c));
        QCOMPARE(settle().size(), 0);
    }

    void tags() {
        uint n1 = 0, n2 = 0;
        js("$app.addTag('rust', root); $app.addTag('rust', root); $app.addTag('go', root)");
        QVariantList r = settle();
        // The first argument tells whether the tag was there before. Adding "rust" again gives 1
        // and the id of the stored tag, so no second one is made.
        QCOMPARE(args(r[0])[0].toInt(), 0);
        QCOMPARE(args(r[1])[0].toInt(), 1);
        const uint rust = args(r[0])[1].toMap().value("id").toUInt();
        QCOMPARE(args(r[1])[1].toMap().value("id").toUInt(), rust);
        // Tag lists are stored as ids between # marks, so an id of 12 gives "#12#".
        const QString tags = QString("#%1#").arg(rust);
        onDb([&] {
            // Two items and two notes get the tag, and one of the notes is deleted at the end,
            // which leaves 2 + 1 = 3 users.
            for (int i = 0; i < 2; ++i) {
                PK p;
                p.cid = 1;
                p.cont = "tagged";
                pkDao.add(&p);
                pkDao.updatePKTags(p.id, tags);
            }
            Note a;
            a.wid = 77;
            a.time = 1000;
            a.cont = "n";
            noteDao.insert(a);
            n1 = a.id;
            Note b;
            b.wid = 77;
            b.time = 1001;
            b.cont = "m";
            noteDao.insert(b);
            n2 = b.id;
            noteDao.updateTags(n1, tags);
            noteDao.updateTags(n2, tags);
            noteDao.deleteNote(n2); // a deleted note is no user
        });
        js(QString("$app.delTag(%1, root); $app.tagList('', 0, root); $app.tagList('us', 1, root)")
               .arg(rust));
        r = settle();
        QCOMPARE(name(r[0]), QStringLiteral("onDelete"));
        QCOMPARE(args(r[0])[0].toUInt(), rust);
        // A tag in use is not deleted, its users are reported instead. Both lists asked afterwards
        // still hold it: the full one has "rust" and "go", and the search for "us" finds "rust".
        QCOMPARE(args(r[0])[1].toUInt(), 3u);
        QCOMPARE(args(r[1])[0].toBool(), true);
        QCOMPARE(args(r[1])[1].toList().size(), 2);
        QCOMPARE(args(r[2])[0].toBool(), false);
        const QVariantList filtered = args(r[2])[1].toList();
        QCOMPARE(filtered.size(), 1);
        // Only the live note is counted here. The two tagged items are left out when the second
        // argument of tagList is 1.
        QCOMPARE(filtered[0].toMap().value("n").toUInt(), 1u);
        js("$app.updatePKTags(1, '', 9)");
        r = settle();
        QCOMPARE(args(r[0])[1].toMap(), (QVariantMap{{"pkid", 1u}, {"tags", QString()}}));
    }

    void booksAndNotes() {
        js("$app.addWork('Title', 'Author', 100, root); $app.updateWork(999999, 'x', 'y', 1, "
           "root)");
        QVariantList r = settle();
        // A missing book gets no answer; the status line says it is gone.
        QCOMPARE(r.size(), 2);
        QCOMPARE(name(r[1]), QStringLiteral("setStat"));
        QCOMPARE(args(r[1])[1].toString(), QStringLiteral("This book no longer exists."));
        const QVariantMap w = args(r[0])[0].toMap();
        QCOMPARE(w.value("t").toUInt(), 1u);
        QCOMPARE(w.value("total").toUInt(), 0u);
        const uint wid = w.value("id").toUInt();

        // Two notes within one second both get stored, at distinct times.
        js(QString("$app.addNote(%1, 'one', 1, 2, 5, 1); $app.addNote(%1, 'two', 3, 4, 0, 2)")
               .arg(wid));
        r = settle();
        const QVariantMap a = args(r[0])[1].toMap(), b = args(r[1])[1].toMap();
        QVERIFY(a.value("id").toUInt() > 0 && b.value("id").toUInt() > 0);
        QVERIFY(a.value("time") != b.value("time"));
        // The first note was added with 5 just before its callback id and the second with 0 there.
        // It comes back as a flag, true and false.
        QCOMPARE(a.value("bj").toBool(), true);
        QCOMPARE(b.value("bj").toBool(), false);

        // Four calls give five answers, because the update of the missing note sends a status line
        // and then its own empty answer. The list of notes is therefore at index 4.
        js(QString("$app.updateNoteTags(%1, '#1#', 3); $app.updateNoteTags(999999, '#1#', 4);"
                   "$app.getNote(999999, 5); $app.getNoteList('', %2, 0, 'p', root)")
               .arg(a.value("id").toUInt())
               .arg(wid));
        r = settle();
        QCOMPARE(args(r[0])[1].toMap(), (QVariantMap{{"tags", "#1#"}}));
        // Tags of a missing note: said so, and an empty answer.
        QCOMPARE(name(r[1]), QStringLiteral("setStat"));
        QCOMPARE(args(r[1])[1].toString(), QStringLiteral("This note no longer exists."));
        QCOMPARE(args(r[2])[0].toUInt(), 4u);
        QCOMPARE(args(r[2])[1].toMap(), QVariantMap());
        QCOMPARE(args(r[3])[0].toUInt(), 5u);
        // A missing note is answered with an empty map, unlike a missing item, for which getPK
        // stays silent.
        QCOMPARE(args(r[3])[1].toMap(), QVariantMap());
        QCOMPARE(args(r[4])[0].toList().size(), 2);

        js(QString("$app.deleteNote(%1, root); $app.getNoteList('', %2, 0, 'p', root);"
                   "$app.delWork(%2, 8); $app.getWorkList('', 0, root)")
               .arg(b.value("id").toUInt())
               .arg(wid));
        r = settle();
        QCOMPARE(name(r[0]), QStringLiteral("onDeletedNote"));
        // value(0) gives an invalid QVariant when the argument is absent, so the check fails
        // cleanly where an index would run out of range.
        QCOMPARE(args(r[0]).value(0).toBool(), true);
        QCOMPARE(args(r[1])[0].toList().size(), 1);
        // The book is deleted although one of its two notes is still stored.
        QCOMPARE(args(r[2])[1].toInt(), 0);
        for (const QVariant& book : args(r[3])[0].toList())
            QVERIFY(book.toMap().value("id").toUInt() != wid);
    }

    void wallpaper_data() {
        QTest::addColumn<uint>("duration");
        QTest::addColumn<bool>("now");
        QTest::addColumn<uint>("elapsed");
        QTest::addColumn<bool>("changes");
        // The change needs more than duration * 60 seconds. For 30 minutes that is 1800, so 1800
        // is still too early and 1801 is enough.
        QTest::newRow("1800 s of 30 min") << 30u << false << 1800u << false;
        QTest::newRow("1801 s of 30 min") << 30u << false << 1801u << true;
        QTest::newRow("off") << 0u << false << 99999u << false;
        // A change asked for by hand ignores both the duration and the time passed.
        QTest::newRow("now while off") << 0u << true << 0u << true;
    }
    void wallpaper() {
        QFETCH(uint, duration);
        QFETCH(bool, now);
        QFETCH(uint, elapsed);
        QFETCH(bool, changes);
        cfg.wallpaper_duration = duration;
        uint older = 0, newer = 0;
        const uint t0 = 1700000000;
        // Folder 50 is used by this test alone. It holds an image, an item without one and a newer
        // image, and the newer image is set as the one shown last.
        onDb([&] {
            PK a;
            a.cid = 50;
            a.img = "2020/a.png";
            pkDao.add(&a);
            older = a.id;
            PK t;
            t.cid = 50;
            t.cont = "no image";
            pkDao.add(&t);
            PK b;
            b.cid = 50;
            b.img = "2020/b.png";
            pkDao.add(&b);
            newer = b.id;
            envDao.set(ENV_K_WALLPAPER_CID, 50u);
            envDao.set(ENV_K_WALLPAPER_LST, t0);
            envDao.set(ENV_K_WALLPAPER_PKID, newer);
            // The current time is passed in, so the test decides how much has passed and never has
            // to wait.
            facade->checkWallpaper0(now, t0 + elapsed);
        });
        uint pkid = 0, lst = 0;
        onDb([&] {
            pkid = envDao.getUInt(ENV_K_WALLPAPER_PKID);
            lst = envDao.getUInt(ENV_K_WALLPAPER_LST);
        });
        // From the newest item the walk wraps to the oldest image.
        QCOMPARE(pkid, changes ? older : newer);
        // The time of the last change moves only together with the picture. If it moved on a check
        // that changes nothing, the interval would start again each time.
        QCOMPARE(lst, changes ? t0 + elapsed : t0);
        onDb([&] {
            envDao.set(ENV_K_WALLPAPER_CID, 0u);
            // The range also covers the item without an image, whose id lies between the two. A
            // row left behind would be the oldest image in the next run, and the expected id would
            // no longer match.
            for (uint id = older; id <= newer; ++id)
                pkDao.deletePK(id);
        });
    }

    void windowWidthSizesImages() {
        js("$app.setWinWidth(1000)");
        // The name says 2000 by 1000, and a maximum of 0 means the window decides. The width is
        // 1000 - 70 = 930 and the height 930 * 1000 / 2000 = 465.
        const QList<QVariant> size = calWinHeight("2020/20200101000000.000.2000.1000.png", 0);
        QCOMPARE(size.value(1).toInt(), 930); // the window less its margins
        QCOMPARE(size.value(2).toInt(), 465);
    }

    void copyToClipboard() {
        QDir().mkpath(cfg.img_dir + "/2021");
        const QString img = "2021/20210101000000.000.5.7.png";
        QImage pic(5, 7, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        pic.fill(Qt::blue);
        QVERIFY(pic.save(cfg.img_dir + "/" + img));
        uint withImg = 0, without = 0;
        onDb([&] {
            PK a;
            a.cid = 1;
            a.cont = "text of a";
            a.img = img;
            pkDao.add(&a);
            withImg = a.id;
            PK b;
            b.cid = 1;
            b.cont = "only text";
            pkDao.add(&b);
            without = b.id;
        });
        QClipboard* cb = QGuiApplication::clipboard();
        // The first argument picks what is copied: 0 the picture itself, 1 a reference to it as
        // written in item texts, 2 the text.
        js(QString("$app.copyPK(0, %1)").arg(withImg));
        settle();
        QCOMPARE(cb->image().size(), QSize(5, 7));
        js(QString("$app.copyPK(1, %1)").arg(withImg));
        QVariantList r = settle();
        QCOMPARE(cb->text(), "!(" + img + ")");
        QCOMPARE(name(r.last()), QStringLiteral("setStat"));
        js(QString("$app.copyPK(1, %1)").arg(without)); // no image: nothing at all
        QCOMPARE(settle().size(), 0);
        // The clipboard still holds the reference from the copy before, so the call without an
        // image did not clear it.
        QCOMPARE(cb->text(), "!(" + img + ")");
        js(QString("$app.copyPK(2, %1)").arg(without));
        r = settle();
        QCOMPARE(cb->text(), QStringLiteral("only text"));
        QCOMPARE(args(r.last())[0].toUInt(), 0u);
        // This copy takes effect within the call, so the clipboard is read without settle().
        js("$app.copy('plain')");
        QCOMPARE(cb->text(), QStringLiteral("plain"));
    }
};

// The clipboard needs a QGuiApplication, which this macro creates. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstFacade)
#include "tst_facade.moc"
