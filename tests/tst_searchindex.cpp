// The text indexes of the items and notes: every search that goes through them returns the rows
// of the plain scan, page by page, in the same order; they stay in step with every write; an
// older file gains them and has them filled while it is used.
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using searchindex::Table;

namespace {

const QStringList WORDS =
    QStringLiteral("the of and to in budget meeting draft review garden river coffee "
                   "letter recipe flour quokka Quokka QUOKKA 鲍曼 鲍曼的书 读书笔记 "
                   "Äpfel äpfel 100% a_b it's x ab end line two café CAFÉ")
        .split(QLatin1Char(' '));

QString sentence(QRandomGenerator& rng, int words) {
    QString s;
    for (int i = 0; i < words; ++i) {
        s += WORDS.at(int(rng.bounded(WORDS.size())));
        s += rng.bounded(12) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return s;
}

// A library: items in four collections (one small), some tagged, some encrypted (their stored
// text holds words too), texts across line feeds; books with notes, some notes deleted, one
// book deleted with its notes left behind.
void fillLibrary() {
    QRandomGenerator rng(34);
    for (const char* name : {"work", "home", "travel"}) {
        Tag t;
        t.tag = QString::fromUtf8(name);
        tagDao.add(&t);
    }
    for (unsigned int c = 3; c <= 4; ++c) {
        Collect col;
        col.id = c;
        col.name = QStringLiteral("Folder %1").arg(c);
        col.i = c - 1;
        colDao.add(&col);
    }
    QVERIFY(db.transaction());
    for (int i = 0; i < 700; ++i) {
        PK pk;
        const unsigned int r = rng.bounded(100);
        pk.cid = r < 80 ? 1 : r < 95 ? 2 : r < 99 ? 3 : 4;
        pk.cont = sentence(rng, 3 + int(rng.bounded(40)));
        if (i % 97 == 5)
            pk.cont += QStringLiteral(" zzlonelyzz");
        if (i % 53 == 7)
            pk.cont += QStringLiteral("\nend\nstart of it");
        if (rng.bounded(20) == 0) {
            pk.jm = 1;
            pk.cont = QStringLiteral("U2FsdGVk quokka zzsecretzz ") + pk.cont.toUtf8().toBase64();
        }
        if (rng.bounded(6) == 0)
            pk.tags = QStringLiteral("#%1#").arg(1 + rng.bounded(3));
        pkDao.add(&pk);
    }
    QList<Work> works;
    for (unsigned int b = 1; b <= 30; ++b) {
        Work w;
        w.id = b;
        w.name =
            b % 3 ? QStringLiteral("Title %1 鲍曼").arg(b) : QStringLiteral("Quokka %1").arg(b);
        w.author = b % 2 ? QStringLiteral("Writer") : QStringLiteral("鲍曼");
        w.time = 1500000000 + b * 1000;
        works << w;
    }
    workDao.add(works);
    QList<Note> notes;
    for (int i = 0; i < 900; ++i) {
        Note n;
        n.wid = 1 + rng.bounded(31); // book 31 does not exist
        n.time = 1500000000 + unsigned(rng.bounded(2000000));
        n.pos0 = rng.bounded(300);
        n.pos1 = n.pos0 + 2;
        n.cont = sentence(rng, 2 + int(rng.bounded(30)));
        if (i % 89 == 3)
            n.cont += QStringLiteral(" zzlonelyzz");
        if (rng.bounded(8) == 0)
            n.tags = QStringLiteral("#%1#").arg(1 + rng.bounded(3));
        n.bj = rng.bounded(5) == 0;
        notes << n;
    }
    (void)noteDao.insert(notes);
    QVERIFY(db.commit());
    for (int i = 0; i < notes.size(); i += 11)
        noteDao.deleteNote(notes.at(i).id);
    workDao.del(7);
}

// Every page of every search for the key, as one text.
QString everyPage(const QString& key) {
    QStringList out;
    for (unsigned int cid = 1; cid <= 4; ++cid) {
        unsigned int from = 0;
        for (int page = 0; page < 40; ++page) {
            const QList<PK> list = pkDao.getPKList(key, cid, from);
            QStringList ids;
            for (const PK& p : list)
                ids << QString::number(p.id);
            out << QStringLiteral("items %1 page %2: %3").arg(cid).arg(page).arg(ids.join(','));
            if (list.size() < 50)
                break;
            from = list.last().id;
        }
    }
    QStringList cols;
    for (const Collect& c : colDao.getCollects(key))
        cols << QStringLiteral("%1:%2").arg(c.id).arg(c.n);
    out << QStringLiteral("collections: ") + cols.join(',');
    // The folders found at once are the same; with their counts when they come counted.
    bool counted = false;
    QStringList found, foundCounted;
    for (const Collect& c : colDao.findCollects(key, &counted)) {
        found << QString::number(c.id);
        foundCounted << QStringLiteral("%1:%2").arg(c.id).arg(c.n);
    }
    out << QStringLiteral("folders found: ") + found.join(',');
    if (counted && foundCounted != cols)
        out << QStringLiteral("counted differently: ") + foundCounted.join(',');
    unsigned int fromTime = 0;
    for (int page = 0; page < 10; ++page) {
        const QList<Work> books = noteDao.getWorkList(key, fromTime);
        QStringList ids;
        for (const Work& w : books)
            ids << QStringLiteral("%1:%2:%3").arg(w.id).arg(w.total).arg(w.time);
        out << QStringLiteral("books page %1: %2").arg(page).arg(ids.join(','));
        if (books.isEmpty())
            break;
        // The next page of books is asked before the note time of the last one shown.
        fromTime = books.last().time;
    }
    for (unsigned int wid = 1; wid <= 31; ++wid) {
        for (const char* sort : {"p", "t"}) {
            for (unsigned int page = 0; page < 5; ++page) {
                const QList<Note> notes =
                    noteDao.getNoteList(key, wid, page, QString::fromLatin1(sort));
                QStringList ids;
                for (const Note& n : notes)
                    ids << QString::number(n.id);
                out << QStringLiteral("notes %1 %2 %3: %4")
                           .arg(wid)
                           .arg(sort)
                           .arg(page)
                           .arg(ids.join(','));
                if (notes.size() < 50)
                    break;
            }
        }
    }
    return out.join(QLatin1Char('\n'));
}

QString scanned(const QString& key) {
    searchindex::tuning().enabled = false;
    const QString pages = everyPage(key);
    searchindex::tuning().enabled = true;
    return pages;
}

QString integrity(const char* index) {
    QSqlQuery q;
    if (!q.exec(QStringLiteral("insert into %1(%1) values('integrity-check')")
                    .arg(QString::fromLatin1(index))))
        return q.lastError().text();
    return QString();
}

// Takes every queued row into the indexes, in batches of an odd size, as the app does meanwhile.
void indexAll() {
    for (Table t : {Table::Items, Table::Notes}) {
        while (searchindex::queued(t) > 0)
            QVERIFY(searchindex::indexQueued(t, 97));
        QCOMPARE(searchindex::queued(t), 0);
    }
}

// Writes that are not yet indexed, to rows the index holds and to new ones: new items and notes
// (some with the rare word), texts changed to gain or lose words, rows deleted, a row changed
// twice and a new row deleted again before it was indexed.
void writeUnindexed() {
    // A free id below the others, queued for nothing else, for a batch below.
    QSqlQuery q;
    QVERIFY(q.exec("delete from note where id=12"));
    indexAll();
    QRandomGenerator rng(35);
    for (int i = 0; i < 60; ++i) {
        PK pk;
        pk.cid = 1 + unsigned(i % 4);
        pk.cont = sentence(rng, 3 + int(rng.bounded(30))) +
                  (i % 7 == 0 ? QStringLiteral(" zzlonelyzz") : QString());
        pkDao.add(&pk);
        if (i % 9 == 0)
            pkDao.deletePK(pk.id);
    }
    for (unsigned int id = 3; id < 700; id += 13) {
        pkDao.updatePK(id, sentence(rng, 5 + int(rng.bounded(20))), 0, 1);
        if (id % 2)
            pkDao.updatePK(id, QStringLiteral("quokka zzlonelyzz ") + sentence(rng, 4), 0, 2);
    }
    for (unsigned int id = 10; id < 700; id += 31)
        pkDao.deletePK(id);
    for (int i = 0; i < 40; ++i) {
        Note n;
        n.wid = 1 + rng.bounded(30);
        n.time = 1600000000 + unsigned(i);
        n.cont = sentence(rng, 3 + int(rng.bounded(20))) +
                 (i % 5 == 0 ? QStringLiteral(" zzlonelyzz") : QString());
        noteDao.insert(n);
    }
    // A batch, as an import stores it: new ids and one of its own below them.
    QList<Note> batch;
    for (int i = 0; i < 30; ++i) {
        Note n;
        n.wid = 1 + rng.bounded(30);
        n.time = 1650000000 + unsigned(i);
        n.cont = sentence(rng, 4) + (i % 6 == 0 ? QStringLiteral(" zzlonelyzz") : QString());
        batch << n;
    }
    batch[3].id = 12;
    batch[3].wid = 2;
    batch[3].cont += QStringLiteral(" zzlonelyzz");
    QVERIFY(noteDao.insert(batch).isEmpty());
    for (unsigned int id = 5; id < 900; id += 17)
        noteDao.updateNote(id, 1, 2, sentence(rng, 6), false);
    for (unsigned int id = 8; id < 900; id += 41)
        noteDao.deleteNote(id);
}

// Makes the open database look like a file from before the indexes.
void dropIndexes() {
    QSqlQuery q;
    for (const char* sql : {"drop table pk_fts", "drop table note_fts", "drop table search_fill"})
        QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
}

} // namespace

class TstSearchIndex : public QObject {
    Q_OBJECT
private slots:
    void init() { searchindex::tuning() = searchindex::Tuning(); }
    void cleanup() { searchindex::tuning() = searchindex::Tuning(); }

    void matchText_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("match");
        QTest::newRow("one character") << "x"
                                       << "";
        QTest::newRow("two characters") << "ab"
                                        << "";
        QTest::newRow("three") << "abc"
                               << "\"abc\"";
        QTest::newRow("four") << "abcd"
                              << "\"abc\" AND \"bcd\"";
        QTest::newRow("repeated trigram") << "aaaa"
                                          << "\"aaa\"";
        QTest::newRow("chinese") << "鲍曼的书"
                                 << "\"鲍曼的\" AND \"曼的书\"";
        QTest::newRow("percent splits") << "ab%cd"
                                        << "";
        QTest::newRow("underscore splits") << "abc_de"
                                           << "\"abc\"";
        QTest::newRow("quote inside") << "a\"bc"
                                      << "\"a\"\"b\" AND \"\"\"bc\"";
        QTest::newRow("line feed") << "d\ne"
                                   << "\"d\ne\"";
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("😀ab") << QString::fromUtf8("\"😀ab\"");
        QTest::newRow("only wildcards") << "%_%"
                                        << "";
    }
    void matchText() {
        QFETCH(QString, word);
        QFETCH(QString, match);
        QCOMPARE(searchindex::matchText(word), match);
    }

    // The index is asked where it can help: the lone word is found through it on every path.
    void rareWordUsesTheIndex() {
        TestDb t;
        QVERIFY(t.ok());
        fillLibrary();
        indexAll();
        const QString m = searchindex::usableMatch(Table::Items, QStringLiteral("zzlonelyzz"));
        QVERIFY(!m.isEmpty());
        QVERIFY(searchindex::fewCandidates(Table::Items, m, searchindex::commonCap(Table::Items)));
        QVERIFY(searchindex::fewCandidates(Table::Notes, m, 64));
        QVERIFY(!searchindex::fewCandidates(Table::Items,
                                            searchindex::matchText(QStringLiteral("the")), 64));
        // A row the index no longer proposes is not found: the page comes from the index, not
        // from a scan behind it (past the newest item, which is scanned first).
        searchindex::tuning().scanFirst = 1;
        const QList<PK> found = pkDao.getPKList(QStringLiteral("zzlonelyzz"), 1, 0);
        QVERIFY(!found.isEmpty());
        QSqlQuery q;
        q.prepare("insert into pk_fts(pk_fts,rowid,cont) values('delete',:id,:cont)");
        q.bindValue(":id", found.first().id);
        q.bindValue(":cont", found.first().cont);
        QVERIFY(q.exec());
        QCOMPARE(pkDao.getPKList(QStringLiteral("zzlonelyzz"), 1, 0).size(), found.size() - 1);
        // A broken index is not trusted: the scan answers, and the log says why.
        QVERIFY(q.exec("delete from pk_fts_data"));
        QCOMPARE(pkDao.getPKList(QStringLiteral("zzlonelyzz"), 1, 0).size(), found.size());
        QVERIFY(t.logCount("search index error") > 0);
    }

    // Every write of the stores is found at once, through the queue of written rows, and keeps
    // the index equal to the texts once the queue is taken in: after each write, or after all.
    void writesKeepTheIndexInStep_data() {
        QTest::addColumn<bool>("indexEach");
        QTest::newRow("queued") << false;
        QTest::newRow("indexed after each write") << true;
    }
    void writesKeepTheIndexInStep() {
        QFETCH(bool, indexEach);
        TestDb t;
        QVERIFY(t.ok());
        fillLibrary();
        indexAll();
        // The index, not the scan of the newest items, answers.
        searchindex::tuning().scanFirst = 1;
        auto step = [indexEach] {
            if (indexEach)
                indexAll();
        };
        auto items = [](const char* word, unsigned int cid) {
            return pkDao.getPKList(QString::fromLatin1(word), cid, 0).size();
        };
        PK pk;
        pk.cid = 1;
        pk.cont = QStringLiteral("a fresh zzpickedzz text");
        pkDao.add(&pk);
        step();
        QCOMPARE(items("zzpickedzz", 1), 1);
        pkDao.updatePK(pk.id, QStringLiteral("now zzeditedzz"), 0, 1);
        step();
        QCOMPARE(items("zzpickedzz", 1), 0);
        QCOMPARE(items("zzeditedzz", 1), 1);
        pkDao.updatePK(pk.id, QStringLiteral("Y2lwaGVy"), 1, 2);
        step();
        pkDao.updateCid(pk.id, 2);
        pkDao.updatePKTags(pk.id, QStringLiteral("#1#"));
        pkDao.updatePK(pk.id, QStringLiteral("plain zzeditedzz again"), 0, 3);
        step();
        QCOMPARE(items("zzeditedzz", 2), 1);
        // The same text written again changes nothing the index holds.
        pkDao.updatePK(pk.id, QStringLiteral("plain zzeditedzz again"), 0, 4);
        step();
        QCOMPARE(items("zzeditedzz", 2), 1);
        pkDao.deletePK(pk.id);
        step();
        QCOMPARE(items("zzeditedzz", 2), 0);
        // An item of an older library changed, then one deleted.
        pkDao.updatePK(100, QStringLiteral("zzeditedzz"), 0, 5);
        pkDao.deletePK(101);
        step();
        QCOMPARE(items("zzeditedzz", 0) + items("zzeditedzz", 1) + items("zzeditedzz", 2) +
                     items("zzeditedzz", 3) + items("zzeditedzz", 4),
                 1);

        Note n;
        n.wid = 1;
        n.time = 1700000000;
        n.cont = QStringLiteral("a zznotezz here");
        noteDao.insert(n);
        step();
        QCOMPARE(noteDao.getWorkList(QStringLiteral("zznotezz"), 0).size(), 1);
        noteDao.updateNote(n.id, 1, 2, QStringLiteral("zzchangedzz"), false);
        step();
        QVERIFY(noteDao.getWorkList(QStringLiteral("zznotezz"), 0).isEmpty());
        QCOMPARE(noteDao.getNoteList(QStringLiteral("zzchangedzz"), 1, 0, "p").size(), 1);
        noteDao.updateTags(n.id, QStringLiteral("#2#"));
        noteDao.deleteNote(n.id);
        step();
        QVERIFY(noteDao.getNoteList(QStringLiteral("zzchangedzz"), 1, 0, "p").isEmpty());
        QCOMPARE(searchindex::queued(Table::Items) > 0, !indexEach);
        // A batch of notes rolled back leaves the trigger it took away, and queues nothing.
        const qint64 queuedNotes = searchindex::queued(Table::Notes);
        QVERIFY(db.transaction());
        QList<Note> batch{n, n};
        batch[0].id = batch[1].id = 0;
        batch[0].time = n.time + 1;
        batch[1].time = n.time + 2;
        QVERIFY(noteDao.insert(batch).isEmpty());
        QVERIFY(db.rollback());
        QCOMPARE(searchindex::queued(Table::Notes), queuedNotes);
        Note after = n;
        after.id = 0;
        after.time = n.time + 3;
        after.cont = QStringLiteral("zzafterzz");
        noteDao.insert(after);
        QCOMPARE(noteDao.getNoteList(QStringLiteral("zzafterzz"), 1, 0, "p").size(), 1);
        indexAll();
        QCOMPARE(integrity("pk_fts"), QString());
        QCOMPARE(integrity("note_fts"), QString());
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    // A file whose triggers wrote to the index directly has them replaced when it is opened:
    // its writes are queued once, and the index stays equal to the texts.
    void earlierTriggersAreReplaced() {
        TestDb t;
        QVERIFY(t.ok());
        fillLibrary();
        indexAll();
        QSqlQuery q;
        QVERIFY(q.exec("drop trigger pk_fts_au"));
        QVERIFY(q.exec("create trigger pk_fts_au after update of id,cont on pk begin insert into "
                       "pk_fts(pk_fts,rowid,cont) values('delete',old.id,old.cont); insert into "
                       "pk_fts(rowid,cont) values(new.id,new.cont); end"));
        QVERIFY(t.reopen());
        pkDao.updatePK(50, QStringLiteral("zzeditedzz"), 0, 1);
        QCOMPARE(searchindex::queued(Table::Items), 1);
        indexAll();
        QCOMPARE(integrity("pk_fts"), QString());
        // A second start leaves them as they are.
        QVERIFY(t.reopen());
        QCOMPARE(TestDb::scalar("select count(*) from sqlite_master where type='trigger' and "
                                "name like '%fts%'")
                     .toInt(),
                 6);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    // An older file gains the indexes when opened; until they are filled the searches scan, and
    // writes made while the fill runs (to rows it has and has not reached yet) leave both
    // indexes equal to the texts.
    void olderFileIsFilledInSteps() {
        TestDb t;
        QVERIFY(t.ok());
        fillLibrary();
        const QString before = scanned(QStringLiteral("quokka"));
        dropIndexes();
        QVERIFY(t.reopen());
        QVERIFY(!searchindex::ready(Table::Items));
        QVERIFY(searchindex::pending(Table::Items));
        QVERIFY(searchindex::pending(Table::Notes));
        QVERIFY(searchindex::usableMatch(Table::Items, QStringLiteral("quokka")).isEmpty());
        QCOMPARE(everyPage(QStringLiteral("quokka")), before);
        int steps = 0;
        unsigned int low = 0;
        for (Table table : {Table::Items, Table::Notes}) {
            for (;;) {
                const searchindex::Fill f = searchindex::fillStep(table, 50);
                QVERIFY(f.ok);
                ++steps;
                // Writes between the steps: a new item, a text changed below and above the
                // fill's point, a row deleted on either side.
                PK pk;
                pk.cid = 1;
                pk.cont = QStringLiteral("new quokka %1").arg(steps);
                pkDao.add(&pk);
                low += 7;
                pkDao.updatePK(low, QStringLiteral("changed quokka %1").arg(steps), 0, 1);
                pkDao.updatePK(700 - low, QStringLiteral("changed quokka %1").arg(steps), 0, 1);
                if (steps % 3 == 0) {
                    pkDao.deletePK(low + 1);
                    pkDao.deletePK(600 - low);
                }
                Note n;
                n.wid = 2;
                n.time = 1600000000 + unsigned(steps);
                n.cont = QStringLiteral("quokka note %1").arg(steps);
                noteDao.insert(n);
                noteDao.updateNote(unsigned(steps * 5), 1, 2, QStringLiteral("quokka edit"), true);
                noteDao.deleteNote(unsigned(steps * 5 + 400));
                if (f.done)
                    break;
                QVERIFY(f.left <= f.total);
            }
        }
        QVERIFY(steps > 10);
        QVERIFY(searchindex::ready(Table::Items));
        QVERIFY(searchindex::ready(Table::Notes));
        QCOMPARE(everyPage(QStringLiteral("quokka")), scanned(QStringLiteral("quokka")));
        indexAll();
        QCOMPARE(integrity("pk_fts"), QString());
        QCOMPARE(integrity("note_fts"), QString());
        QCOMPARE(everyPage(QStringLiteral("quokka")), scanned(QStringLiteral("quokka")));
        QCOMPARE(t.logCount("[ERROR]"), 0);
        // A later start finds nothing to fill.
        QVERIFY(t.reopen());
        QVERIFY(!searchindex::pending(Table::Items));
        QVERIFY(searchindex::fillStep(Table::Items, 50).done);
    }

    // The result-equality table: each key over every search path, each page compared with the
    // plain scan's; once with the default tuning, once with steps so small that the items list
    // walks the index in several steps and turns to the scan when a word is common.
    void sameResultsAsTheScan_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("tiny");
        const QStringList keys{"quokka",
                               "QUOKKA",
                               "QuOkKa",
                               "鲍曼",
                               "鲍曼的书",
                               "的书",
                               "读书笔记",
                               "100%",
                               "0%",
                               "%ab",
                               "a_b",
                               "a_",
                               "it's",
                               "t's",
                               "x",
                               "ab",
                               "the",
                               "the ",
                               "zzlonelyzz",
                               "zznonezz",
                               "end\nstart",
                               "d\nst",
                               "\nend",
                               "äpfel",
                               "Äpfel",
                               "pfel",
                               "café",
                               "CAFÉ",
                               "afé",
                               "zzsecretzz",
                               "U2FsdGVk",
                               "#work quokka",
                               "#home the",
                               "#travel",
                               "#nosuch ab",
                               "a Writer",
                               "a Writer quok",
                               "b Quokka the",
                               "b Title 鲍曼的",
                               "a 鲍曼 flour",
                               "coffee letter",
                               "r recipe f",
                               "\"quo",
                               "_uokk_",
                               "%%%"};
        // The rows marked "queued" come last: their library has writes the index has not taken
        // in yet, read through the queue.
        QTest::addColumn<bool>("queued");
        for (const bool queued : {false, true})
            for (const bool tiny : {false, true})
                for (const QString& k : keys)
                    QTest::newRow(qPrintable((queued ? QStringLiteral("queued ") : QString()) +
                                             (tiny ? QStringLiteral("steps ") : QString()) + k))
                        << k << tiny << queued;
    }
    void sameResultsAsTheScan() {
        QFETCH(QString, key);
        QFETCH(bool, tiny);
        QFETCH(bool, queued);
        if (!library) {
            library = std::make_unique<TestDb>();
            QVERIFY(library->ok());
            fillLibrary();
            indexAll();
            QVERIFY(searchindex::ready(Table::Items));
            QVERIFY(searchindex::ready(Table::Notes));
        }
        if (queued && !searchindex::queued(Table::Items)) {
            writeUnindexed();
            QVERIFY(searchindex::queued(Table::Items) > 100);
            QVERIFY(searchindex::queued(Table::Notes) > 50);
        }
        if (tiny) {
            searchindex::tuning().scanFirst = 3;
            searchindex::tuning().firstChunk = 2;
            searchindex::tuning().commonDivisor = 1;
            searchindex::tuning().bookCap = 100000;
        }
        const QString expected = scanned(key);
        QCOMPARE(everyPage(key), expected);
        QCOMPARE(library->logCount("[ERROR]"), 0);
    }

    void cleanupTestCase() { library.reset(); }

private:
    // The library of the equality table, made once for all its rows.
    std::unique_ptr<TestDb> library;
};

QTEST_GUILESS_MAIN(TstSearchIndex)
#include "tst_searchindex.moc"
