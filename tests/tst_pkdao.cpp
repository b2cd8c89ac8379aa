// Picked items: paging, search keys, the rotation order, removal with the image, the map, and
// the reference lists computed from the text.
#include "content/docparser.h"
#include "core/cfg.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "testdb.h"
#include "util/ut.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Returns the id that add() writes back into the record. In a fresh database ids count up from 1
// in the order of the calls, and many expected values below rely on that.
unsigned int addItem(unsigned int cid, const QString& cont, const QString& img = {},
                     const QString& tags = {}, unsigned int jm = 0) {
    PK pk;
    pk.cid = cid;
    pk.cont = cont;
    pk.img = img;
    pk.tags = tags;
    pk.jm = jm;
    pkDao.add(&pk);
    return pk.id;
}

// Keeps the order of the list, so one string comparison checks both which items came back and how
// they were sorted. An empty list gives an empty string.
QString ids(const QList<PK>& list) {
    QStringList out;
    for (const PK& pk : list)
        out << QString::number(pk.id);
    return out.join(',');
}

// A real PNG under the image folder.
QString writeImage(const QString& name) {
    const QString path = cfg.img_dir + '/' + name;
    // QImage::save() does not create folders, so the year folder has to exist first.
    QDir().mkpath(QFileInfo(path).path());
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(path, "PNG");
    return path;
}

} // namespace

// Tests that touch the database open a TestDb first, and the global DAOs then work on it, so ids
// and counts start afresh in each test or data row. The map and fill tests work on a record in
// memory alone.
class TstPkDao : public QObject {
    Q_OBJECT
private slots:
    void addFillsTheRecord() {
        TestDb t;
        // Taken before the add, as a lower bound for the time that add() sets; the 5 given below
        // would fall under it.
        const unsigned int before = ut::time::getTime();
        addItem(1, "image one", "2021/a.800.600.png");
        PK pk;
        pk.cid = 1;
        // Item 1 is named twice, with and without a label, but listed once as #1#. The image of
        // item 1 is found by its name, while unknown.png belongs to no item and is left out of the
        // list.
        pk.cont = "see ![1:one] and\n!(2021/a.800.600.png)\n!(2021/unknown.png)\n![1]";
        pk.time = 5; // replaced
        pk.bj = true;
        pkDao.add(&pk);
        QCOMPARE(pk.id, 2u);
        QVERIFY(pk.time >= before);
        QCOMPARE(pk.refids, QStringLiteral("#1#"));
        QCOMPARE(pk.refimgids, QStringLiteral("#1#"));
        const auto got = pkDao.getPK(2);
        QVERIFY(got);
        QCOMPARE(got->cont, pk.cont);
        QCOMPARE(got->bj, true);
        QCOMPARE(got->time, pk.time);
        QCOMPARE(got->refimgids, QStringLiteral("#1#"));
        QVERIFY(!pkDao.getPK(99));
        // Given lists and ids are kept.
        PK given;
        // The text names item 3, so a computed list would be #3#; the given #7# has to win.
        given.id = 40;
        given.refids = "#7#";
        given.cont = "![3]";
        pkDao.add(&given);
        QCOMPARE(pkDao.getPK(40)->refids, QStringLiteral("#7#"));
    }

    void updates() {
        TestDb t;
        // The image item has another cid than the text that shows it, so the lookup by image name
        // must not be limited to one cid.
        const unsigned int img = addItem(2, "", "2021/b.10.10.png");
        const unsigned int id = addItem(1, "old");
        // The last two arguments end up in jm and lst. The lists are computed from the new text: 9
        // is listed though no such item exists, whereas an image is listed only through the item
        // that owns it.
        pkDao.updatePK(id, "new ![9]\n!(2021/b.10.10.png)", 0, 77);
        auto pk = pkDao.getPK(id);
        QCOMPARE(pk->cont, QStringLiteral("new ![9]\n!(2021/b.10.10.png)"));
        QCOMPARE(pk->jm, 0u);
        QCOMPARE(pk->lst, 77u);
        QCOMPARE(pk->refids, QStringLiteral("#9#"));
        QCOMPARE(pk->refimgids, "#" + QString::number(img) + "#");
        // An encrypted text keeps the lists of its plaintext; a plain one computes them again.
        pkDao.updatePK(id, "cipher", 1, 78);
        pk = pkDao.getPK(id);
        QCOMPARE(pk->jm, 1u);
        QCOMPARE(pk->refids, QStringLiteral("#9#"));
        QCOMPARE(pk->refimgids, "#" + QString::number(img) + "#");
        pkDao.updatePK(id, "plain", 0, 79);
        pk = pkDao.getPK(id);
        QCOMPARE(pk->refids, QString());
        QCOMPARE(pk->refimgids, QString());
        pkDao.updateCid(id, 2);
        pkDao.updatePKTags(id, "#3#5#");
        pk = pkDao.getPK(id);
        QCOMPARE(pk->cid, 2u);
        // Tag ids match as a whole between the # signs: #3#5# holds 3 and 5, but not 35.
        QVERIFY(pk->hasTagId(3) && pk->hasTagId(5) && !pk->hasTagId(35));
        // The image item and the one just moved by updateCid() make two.
        QCOMPARE(pkDao.countCol(2), 2u);
        QCOMPARE(pkDao.countCol(9), 0u);
        QCOMPARE(pkDao.getIDByImg("2021/b.10.10.png"), img);
        // Image names are compared with case, and 0 means that no item has that image.
        QCOMPARE(pkDao.getIDByImg("2021/B.10.10.png"), 0u);
    }

    // 120 items: pages of 50 after the ids ranked 50 and 100, the third holding 20.
    void paging() {
        TestDb t;
        // One transaction around the 120 inserts spares SQLite a separate commit for each of them.
        QVERIFY(db.transaction());
        for (int i = 1; i <= 120; ++i)
            addItem(1, "item " + QString::number(i));
        QVERIFY(db.commit());
        // This is id 121, the newest of all; the first page for cid 1 must still begin at 120.
        addItem(2, "elsewhere");
        const QList<PK> first = pkDao.getPKList("", 1, 0);
        QCOMPARE(first.size(), 50);
        QCOMPARE(first.first().id, 120u);
        QCOMPARE(first.last().id, 71u);
        // The last id of a page is the cursor for the next one, and 0 starts at the newest. The
        // pages hold 120 to 71, 70 to 21 and 20 to 1, with no id repeated or skipped.
        const QList<PK> second = pkDao.getPKList("", 1, first.last().id);
        QCOMPARE(second.size(), 50);
        QCOMPARE(second.first().id, 70u);
        const QList<PK> third = pkDao.getPKList("", 1, second.last().id);
        QCOMPARE(third.size(), 20);
        QCOMPARE(third.last().id, 1u);
        // The cursor is exclusive, and no id lies below 1.
        QVERIFY(pkDao.getPKList("", 1, 1).isEmpty());
        // New items after an id, oldest first.
        const QList<PK> oldest = pkDao.getNewPKList(1, 0);
        // Also cut at 50 items, but counted from the low end: of 120 items it gives 1 to 50.
        QCOMPARE(oldest.size(), 50);
        QCOMPARE(oldest.first().id, 1u);
        QCOMPARE(oldest.last().id, 50u);
        QCOMPARE(ids(pkDao.getNewPKList(1, 118)), QStringLiteral("119,120"));
    }

    // Pages run on statements kept per connection: after the connection is opened again, or
    // another database is, a page reads what that file holds now.
    void pagesFollowTheOpenDatabase() {
        {
            TestDb t;
            addItem(1, "first file");
            // Listing and searching both run before the reopen, so that statements for both
            // already exist when the connection changes.
            QCOMPARE(pkDao.getPKList("", 1, 0).size(), 1);
            QCOMPARE(pkDao.getPKList("file", 1, 0).size(), 1);
            QVERIFY(t.reopen());
            addItem(1, "after the reopen");
            QCOMPARE(pkDao.getPKList("", 1, 0).size(), 2);
            // Still one: "after the reopen" does not contain the word, so only "first file"
            // matches.
            QCOMPARE(pkDao.getPKList("file", 1, 0).size(), 1);
        }
        TestDb other;
        // The block above has closed the first database; a row here would come from the old file.
        QVERIFY(pkDao.getPKList("", 1, 0).isEmpty());
        addItem(1, "second file");
        QCOMPARE(pkDao.getPKList("", 1, 0).first().cont, QStringLiteral("second file"));
        QCOMPARE(other.logCount("getPKList error"), 0);
    }

    // Pages read the stored UTF-8 themselves: every text comes back as it was stored, in each
    // list and in the single item, and a statement that fails is logged and gives nothing.
    void pagesReadTextsAsStored() {
        TestDb t;
        // Characters of one to four UTF-8 bytes, the last one a surrogate pair in QString, plus a
        // line feed, a tab and a backslash: a wrong length or a stray escape would change the
        // text.
        const QString text = QStringLiteral("\u4e2d\u6587 caf\u00e9 \U0001F600\n**x**\t\\");
        const unsigned int id =
            addItem(1, text, QStringLiteral("2021/\u56fe.1.1.png"), QStringLiteral("#3#"));
        // The plain list, the search and the list of new items are checked alike, as each is a
        // separate way to read the row.
        for (const QList<PK>& page : {pkDao.getPKList("", 1, 0), pkDao.getPKList("caf\u00e9", 1, 0),
                                      pkDao.getNewPKList(1, 0)}) {
            QCOMPARE(page.size(), 1);
            QCOMPARE(page.first().id, id);
            QCOMPARE(page.first().cont, text);
            QCOMPARE(page.first().img, QStringLiteral("2021/\u56fe.1.1.png"));
            QCOMPARE(page.first().tags, QStringLiteral("#3#"));
        }
        QCOMPARE(pkDao.getPK(id)->cont, text);
        // Has to come before the rename below, which logs errors on purpose.
        QCOMPARE(t.logCount("[ERROR]"), 0);

        // Renaming the table makes statements on pk fail while its rows survive, so the same data
        // can be read again afterwards.
        QVERIFY(QSqlQuery().exec("alter table pk rename to pk_gone"));
        QVERIFY(pkDao.getPKList("", 1, 0).isEmpty());
        QVERIFY(!pkDao.getPK(id));
        // The single failed page call logs one line with SQLite's own message; the failed getPK()
        // does not add to this count.
        QCOMPARE(t.logCount("getPKList error no such table: pk"), 1);
        QVERIFY(QSqlQuery().exec("alter table pk_gone rename to pk"));
        // With the table back, the kept statement reads again.
        QCOMPARE(pkDao.getPKList("", 1, 0).size(), 1);
    }

    // Search keys only ever change what is searched for.
    void search_data() {
        QTest::addColumn<QString>("key");
        // Expected ids, newest first; search() adds the items and notes their ids beside them.
        QTest::addColumn<QString>("ids");
        QTest::newRow("empty") << ""
                               << "8,7,6,5,4,3,2,1";
        QTest::newRow("blank") << "   "
                               << "8,7,6,5,4,3,2,1";
        // Item 4 holds the word too, but it is encrypted and a word search skips it.
        QTest::newRow("word, not encrypted") << "memo"
                                             << "2";
        // The key becomes dog, which is found in "hot dog".
        QTest::newRow("quote dropped") << "do'g"
                                       << "3";
        // Nothing is left once the quotes are dropped, so the key behaves like an empty one.
        QTest::newRow("only quotes") << "''"
                                     << "8,7,6,5,4,3,2,1";
        // Without a word there is no text to match, so the encrypted item 4 shows up by its tag.
        QTest::newRow("tag only finds encrypted") << "#work"
                                                  << "4,2";
        QTest::newRow("tag and word") << "#work memo"
                                      << "2";
        // Only item 4 has both the tag and the word, and its encryption rules it out.
        QTest::newRow("tag word never encrypted") << "#work secret"
                                                  << "";
        // A tag that does not exist finds nothing, rather than being ignored and listing
        // everything.
        QTest::newRow("unknown tag") << "#zzz"
                                     << "";
        // Not taken as a tag with an empty name but searched as text, which finds the heading.
        QTest::newRow("hash run") << "##"
                                  << "5";
        QTest::newRow("percent") << "50%"
                                 << "6";
        QTest::newRow("underscore") << "a_b"
                                    << "7";
        QTest::newRow("backslash") << "c:\\dir"
                                   << "8";
        // Taken as SQL, the condition would be true for every row; taken as text, it occurs in no
        // item.
        QTest::newRow("sql") << "x' or '1'='1"
                             << "";
        // The whole key has to match: a quote and comment that cut it short could leave memo,
        // which finds item 2.
        QTest::newRow("sql comment") << "memo\" --"
                                     << "";
        QTest::newRow("keywords") << "select * from pk; drop table pk"
                                  << "";
    }
    void search() {
        QFETCH(QString, key);
        QFETCH(QString, ids);
        TestDb t;
        // Added first so that it gets id 1, the number that the items carry as #1#.
        Tag work;
        work.tag = "work";
        tagDao.add(&work);
        addItem(1, "nothing");                   // 1
        addItem(1, "a memo", {}, "#1#");         // 2
        addItem(1, "hot dog");                   // 3
        // The text is stored readable on purpose, so a search that forgot to skip encrypted items
        // would find it and fail the row.
        addItem(1, "secret memo", {}, "#1#", 1); // 4, encrypted
        addItem(1, "## heading");                // 5
        addItem(1, "50% off");                   // 6
        addItem(1, "a_b");                       // 7
        addItem(1, "path c:\\dir\\x");           // 8
        // The fetched column hides the helper of the same name, hence the leading colons.
        QCOMPARE(::ids(pkDao.getPKList(key, 1, 0)), ids);
        // Whatever the key said, the table must still be there with its eight items.
        QCOMPARE(TestDb::scalar("select count(*) from pk").toInt(), 8);
    }

    // getNextID() takes a cid and the current id and gives the next higher id within that cid, or
    // the lowest one after the last. Here a is 1, the other cid has 2 and b is 3: from 1 it goes
    // to 3, from 3 back to 1. With no item in the cid it gives 0.
    void nextIdWraps() {
        TestDb t;
        QCOMPARE(pkDao.getNextID(1, 0), 0u);
        const unsigned int a = addItem(1, "a");
        addItem(2, "other");
        const unsigned int b = addItem(1, "b");
        QCOMPARE(pkDao.getNextID(1, 0), a);
        QCOMPARE(pkDao.getNextID(1, a), b);
        QCOMPARE(pkDao.getNextID(1, b), a);
        QCOMPARE(pkDao.getNextID(3, b), 0u);
    }

    void deleteRemovesTheImage() {
        TestDb t;
        const QString file = writeImage("2021/x.4.3.png");
        const unsigned int withImage = addItem(1, "", "2021/x.4.3.png");
        // No file is written for this item; deleting it must still remove the row and log no
        // error.
        const unsigned int missingFile = addItem(1, "", "2021/gone.png");
        const unsigned int plain = addItem(1, "text");
        // A file that no item names, there to show that deletion takes only the item's own image.
        const QString other = writeImage("2021/keep.png");
        // The item without an image goes first, while both files exist, to show that an empty
        // image name removes nothing.
        pkDao.deletePK(plain);
        QVERIFY(QFile::exists(file) && QFile::exists(other));
        pkDao.deletePK(withImage);
        QVERIFY(!QFile::exists(file));
        pkDao.deletePK(missingFile);
        QVERIFY(QFile::exists(other));
        QCOMPARE(TestDb::scalar("select count(*) from pk").toInt(), 0);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    // An image name from an exchange file can name anything; deleting its item never reaches a
    // file outside the image folder.
    void deleteStaysInTheImageFolder_data() {
        QTest::addColumn<QString>("img");
        QTest::newRow("parent") << "../outside.png";
        QTest::newRow("deep parent") << "2021/../../outside.png";
        // A placeholder: the absolute path depends on cfg.base_dir, so the test puts it in once
        // its TestDb is open.
        QTest::newRow("absolute") << "OUTSIDE";
    }
    void deleteStaysInTheImageFolder() {
        QFETCH(QString, img);
        TestDb t;
        const QString outside = cfg.base_dir + "/outside.png";
        ut::file::writeData(outside, "keep", ut::PERM_DATA);
        const unsigned int id = addItem(1, "", img == "OUTSIDE" ? outside : img);
        pkDao.deletePK(id);
        QVERIFY(QFile::exists(outside));
        // The item itself is deleted even though its image name is refused.
        QVERIFY(!pkDao.getPK(id));
    }

    // Every text that shows an image counts: plain item texts, encrypted items through the lists
    // kept from their plaintext, and the live notes of existing books.
    void countsImageReferences() {
        TestDb t;
        const unsigned int owner = addItem(1, "", "2021/a.png");
        const unsigned int other = addItem(1, "", "2021/b.png");
        addItem(1, "!(2021/a.png)");
        addItem(1, "x !(2021/a.png) y");
        addItem(1, "!(2021/b.png)");
        // The first argument is the link as it stands in a text, the second the id of the item
        // that owns the image. The owner's own text is empty, so the two plain texts make 2.
        QCOMPARE(pkDao.countImgRefrence("!(2021/a.png)", owner), 2u);
        QCOMPARE(pkDao.countImgRefrence("!(2021/c.png)", 0), 0u);

        // Encrypted: its ciphertext shows nothing, its kept list still names the owner.
        const unsigned int locked = addItem(1, "secret !(2021/a.png) ![2]");
        pkDao.updatePK(locked, "Q2lwaGVydGV4dA==", 1, 5);
        QCOMPARE(pkDao.getPK(locked)->refimgids, "#" + QString::number(owner) + "#");
        QCOMPARE(pkDao.getPK(locked)->refids, QStringLiteral("#2#"));
        // Two plain texts, plus the encrypted item whose kept list holds the owner's id.
        QCOMPARE(pkDao.countImgRefrence("!(2021/a.png)", owner), 3u);
        QCOMPARE(pkDao.countImgRefrence("!(2021/b.png)", other), 1u);

        // Notes: a live one counts; a deleted note and the notes of a deleted book do not.
        Work book;
        book.name = "Book";
        workDao.add(book);
        Work gone;
        gone.name = "Gone";
        workDao.add(gone);
        // Returns the id that insert() sets, so that a note can be deleted in the same line that
        // adds it.
        auto note = [](unsigned int wid, unsigned int time, const QString& cont) {
            Note n;
            n.wid = wid;
            n.time = time;
            n.cont = cont;
            noteDao.insert(n);
            return n.id;
        };
        note(book.id, 1, "see !(2021/a.png)");
        noteDao.deleteNote(note(book.id, 2, "!(2021/a.png) again"));
        note(gone.id, 3, "!(2021/a.png) in a deleted book");
        // The book is deleted after its note was added, so the note's own row was live until then.
        workDao.del(gone.id);
        // Two plain items, one encrypted item and one live note make 4; the other two notes are
        // left out.
        QCOMPARE(pkDao.countImgRefrence("!(2021/a.png)", owner), 4u);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    void map_data() {
        QTest::addColumn<QString>("cont");
        QTest::addColumn<QString>("lf");
        QTest::newRow("crlf") << "a\r\n\r\nb"
                              << "a\n\nb";
        QTest::newRow("lone cr") << "a\rb\rc"
                                 << "a\nb\nc";
        // The pair \r\n gives one line feed and the lone \r after it another, so two in a row;
        // replacing both characters separately would give three.
        QTest::newRow("mixed") << "a\r\n\rb\n"
                               << "a\n\nb\n";
        QTest::newRow("lf kept") << "a\n\nb"
                                 << "a\n\nb";
    }
    void map() {
        QFETCH(QString, cont);
        QFETCH(QString, lf);
        PK pk;
        pk.id = 3;
        pk.cid = 1;
        // The same image twice: unlike the refimgids list, imgs keeps repeats, and a comma follows
        // every name, the last one too.
        pk.cont = cont + "\n!(2021/a.1.1.png)\n!(2021/a.1.1.png)";
        pk.simple_cont = "**hi**";
        pk.img = "2021/m.png";
        pk.jm = 1;
        pk.bj = true;
        pk.tags = "#1#";
        const QVariantMap full = pk.toVMap(true);
        // toVMap(true) also rewrites the record's own text with plain line feeds, so a caller's
        // record is changed by asking for its map.
        QCOMPARE(pk.cont, lf + "\n!(2021/a.1.1.png)\n!(2021/a.1.1.png)");
        QCOMPARE(full.value("cont").toString(), pk.cont);
        QVERIFY(!full.value("html").toString().contains('\r'));
        QCOMPARE(full.value("simple_cont").toString(), QStringLiteral("**hi**"));
        QVERIFY(full.contains("simple_html"));
        QCOMPARE(full.value("imgs").toString(), QStringLiteral("2021/a.1.1.png,2021/a.1.1.png,"));
        QCOMPARE(full.value("jm").toUInt(), 1u);
        QCOMPARE(full.value("bj").toBool(), true);
        QCOMPARE(full.value("img").toString(), QStringLiteral("2021/m.png"));
        // Taken while uuid, file and the lists are still empty, which lets the key check further
        // down show that empty fields keep their keys.
        const QVariantMap brief = pk.toVMap(false);
        QVERIFY(!brief.contains("cont") && !brief.contains("html"));
        // Each key holds its own value.
        pk.time = 4;
        // Neighbouring fields get different values, so two keys swapped in toVMap() would show up
        // in the comparison.
        pk.lst = 5;
        pk.refids = "#6#";
        pk.refimgids = "#7#";
        pk.uuid = "u";
        pk.file = "f.vy";
        QVariantMap expected{{"id", 3u},
                             {"cid", 1u},
                             {"simple_cont", "**hi**"},
                             {"simple_html", "<b>hi</b>"},
                             {"img", "2021/m.png"},
                             {"time", 4u},
                             {"lst", 5u},
                             {"bj", true},
                             {"jm", 1u},
                             {"tags", "#1#"},
                             {"imgs", "2021/a.1.1.png,2021/a.1.1.png,"},
                             {"uuid", "u"},
                             {"file", "f.vy"},
                             {"refids", "#6#"},
                             {"refimgids", "#7#"}};
        QCOMPARE(pk.toVMap(false), expected);
        expected.insert("cont", pk.cont);
        // Rendered from the text after its line ends were changed, as the map's html is.
        expected.insert("html", doc_parser.docToHtml(pk.cont, 0));
        QCOMPARE(pk.toVMap(true), expected);
        // An exact set: a key added to or dropped from the brief map fails here until this list is
        // changed with it.
        QCOMPARE(
            QSet<QString>(brief.keyBegin(), brief.keyEnd()),
            (QSet<QString>{"id", "cid", "simple_cont", "simple_html", "img", "time", "lst", "bj",
                           "jm", "tags", "imgs", "uuid", "file", "refids", "refimgids"}));
        QCOMPARE(pk.getImgLink(), QStringLiteral("!(2021/m.png)"));
        // An empty image name gives an empty string, not an empty link.
        QCOMPARE(PK().getImgLink(), QString());
    }

    void saveAndReadBackKeepsLineFeeds() {
        TestDb t;
        PK pk;
        pk.cid = 1;
        pk.cont = "one\r\n\r\ntwo";
        // The editor gets the map's text and saves what it shows.
        pk.cont = pk.toVMap(true).value("cont").toString();
        pkDao.add(&pk);
        QCOMPARE(pkDao.getPK(pk.id)->cont, QStringLiteral("one\n\ntwo"));
    }

    void fill() {
        PK pk;
        // Not taken from the map: fill() leaves the time alone, so 9 stays although the map below
        // says 1.
        pk.time = 9;
        pk.fill({{"id", 4u},
                 {"cid", 2u},
                 {"cont", "c"},
                 {"img", "i.png"},
                 {"jm", 1u},
                 {"bj", true},
                 {"uuid", "u-1"},
                 {"time", 1u}});
        QCOMPARE(pk.id, 4u);
        QCOMPARE(pk.cid, 2u);
        QCOMPARE(pk.cont, QStringLiteral("c"));
        QCOMPARE(pk.img, QStringLiteral("i.png"));
        QCOMPARE(pk.jm, 1u);
        QCOMPARE(pk.bj, true);
        QCOMPARE(pk.uuid, QStringLiteral("u-1"));
        QCOMPARE(pk.time, 9u);
        // A missing key resets its field instead of keeping the old value, so a partial map cannot
        // be used to change just one field.
        pk.fill({});
        QCOMPARE(pk.id, 0u);
        QCOMPARE(pk.cont, QString());
    }

    // The image list of a text: each image once, in order, the items whose main image it is.
    void extractRefimgids_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refimgids");
        QTest::newRow("none") << "no images"
                              << "";
        QTest::newRow("at the start") << "!(2021/a.1.1.png)"
                                      << "#1#";
        QTest::newRow("twice, once listed") << "!(2021/a.1.1.png)\n x !(2021/a.1.1.png)"
                                            << "#1#";
        QTest::newRow("order of the text") << "!(2021/b.png)\n!(2021/a.1.1.png)"
                                           << "#3#1#";
        // Only images that are some item's main image are listed, so zzz.png is skipped without
        // leaving a gap.
        QTest::newRow("not an item's image") << "!(2021/zzz.png)\n!(2021/b.png)"
                                             << "#3#";
        // A backtick before the link makes it plain text, so the image is not listed although item
        // 1 owns it.
        QTest::newRow("escaped") << "`!(2021/a.1.1.png)"
                                 << "";
        // No item has this image; the quote must pass through the lookup as part of the name and
        // find nothing.
        QTest::newRow("quote in the name") << "!(2021/it's.png)"
                                           << "";
    }
    void extractRefimgids() {
        QFETCH(QString, text);
        QFETCH(QString, refimgids);
        TestDb t;
        addItem(1, "", "2021/a.1.1.png");
        // Takes id 2, so that b.png gets 3 and the lists show item ids rather than positions among
        // the images.
        addItem(1, "text only");
        addItem(2, "", "2021/b.png");
        QCOMPARE(::extractRefimgids(text), refimgids);
    }
};

// QImage needs no GUI application, unlike QPixmap, so the tests run without a display.
QTEST_GUILESS_MAIN(TstPkDao)
#include "tst_pkdao.moc"
