// Books and notes: the search text, the book and note lists, the batch insert, the soft delete.
#include "content/docparser.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Returns the id that workDao.add writes back into its argument. In a fresh database ids count up
// from 1, so the order of calls decides which id a book gets.
unsigned int addWork(const QString& name, const QString& author, unsigned int time) {
    Work w;
    w.name = name;
    w.author = author;
    w.time = time;
    workDao.add(w);
    return w.id;
}

// The time must be new to the database, because a second note with the same time is refused and
// the result of insert is not checked here. The book need not exist: batchInsert and updates pass
// wid 1 without adding a work.
unsigned int addNote(unsigned int wid, unsigned int time, const QString& cont,
                     unsigned int pos0 = 0, const QString& tags = {}) {
    Note n;
    n.wid = wid;
    n.time = time;
    n.cont = cont;
    n.pos0 = pos0;
    n.tags = tags;
    noteDao.insert(n);
    return n.id;
}

// Renders each book as name:total in list order, so one string comparison checks order, membership
// and note counts together. Names may hold blanks themselves, which matters when the result is
// split again.
QString bookNames(const QList<Work>& works) {
    QStringList out;
    for (const Work& w : works)
        out << w.name + ':' + QString::number(w.total);
    return out.join(' ');
}

// Keeps the list order, so a comparison also checks the sorting. An empty list gives an empty
// string, which is what the rows without a match expect.
QString conts(const QList<Note>& notes) {
    QStringList out;
    for (const Note& n : notes)
        out << n.cont;
    return out.join(',');
}

// Three books: Anna Karenina and War and Peace by Tolstoy, Emma by Austen, and a book without
// notes; one tag "love".
void library() {
    // Must be the first tag added: it gets id 1, and the notes below refer to it by that number as
    // "#1#".
    Tag love;
    love.tag = "love";
    tagDao.add(&love);
    // Ids follow the order of these calls, and tests rely on Anna Karenina being 1. Book times
    // fall from 300 to 50 while note times rise from 1001 to 1004, so sorting by book and sorting
    // by newest note give opposite orders and cannot be confused.
    const unsigned int anna = addWork("Anna Karenina", "Tolstoy", 300);
    const unsigned int war = addWork("War and Peace", "Tolstoy", 200);
    const unsigned int emma = addWork("Emma", "Austen", 100);
    addWork("Empty", "Nobody", 50);
    // Within this book the lower position also has the older time, so book order and newest first
    // list the two notes in opposite ways.
    addNote(anna, 1001, "the train came", 10, "#1#");
    addNote(anna, 1002, "happy families", 15);
    addNote(war, 1003, "war and train", 1);
    addNote(emma, 1004, "a love story", 1, "#1#");
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The dao objects are global, so a test that touches the database first creates its own
// TestDb and keeps it in scope until its end.
class TstNoteDao : public QObject {
    Q_OBJECT
private slots:
    // A leading "a " or "b " selects author or title; the next word becomes k1 and the rest k2.
    // Without a prefix the whole trimmed text is k1.
    void filterK_data() {
        QTest::addColumn<QString>("k");
        QTest::addColumn<bool>("byAuthor");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QString>("k1");
        QTest::addColumn<QString>("k2");
        QTest::newRow("plain") << "  war  " << false << false << "war"
                               << "";
        QTest::newRow("author") << "a Tolstoy" << true << false << "Tolstoy"
                                << "";
        QTest::newRow("author and word") << "a Tolstoy war" << true << false << "Tolstoy"
                                         << "war";
        QTest::newRow("title and words") << "b Anna the train" << false << true << "Anna"
                                         << "the train";
        // The flag is set although nothing follows it, so code that uses the result has to cope
        // with byAuthor and an empty k1. The book list treats this key as no filter.
        QTest::newRow("prefix alone") << "a " << true << false << ""
                                      << "";
        QTest::newRow("no blank, no prefix") << "ab" << false << false << "ab"
                                             << "";
        // The prefix is looked for before trimming: the leading blank stops "a" from counting as
        // one, and trimming then leaves "a x" as the search text.
        QTest::newRow("blank first, no prefix") << " a x" << false << false << "a x"
                                                << "";
        QTest::newRow("capital is no prefix") << "A x" << false << false << "A x"
                                              << "";
    }
    void filterK() {
        QFETCH(QString, k);
        QFETCH(bool, byAuthor);
        QFETCH(bool, byName);
        QFETCH(QString, k1);
        QFETCH(QString, k2);
        const NoteKey f = NoteDao::filterK(k);
        QCOMPARE(f.byAuthor, byAuthor);
        QCOMPARE(f.byName, byName);
        QCOMPARE(f.k1, k1);
        QCOMPARE(f.k2, k2);
    }

    // The expected totals count the notes that match, not all notes of the book. An empty key
    // sorts by book time, newest first; searches that reach several books sort by their newest
    // matching note.
    void bookList_data() {
        QTest::addColumn<QString>("k");
        QTest::addColumn<unsigned int>("fromTime");
        QTest::addColumn<QString>("result");
        QTest::newRow("all, books without notes too")
            << "" << 0u << "Anna Karenina:2 War and Peace:1 Emma:1 Empty:0";
        QTest::newRow("prefix alone is all")
            << "a " << 0u << "Anna Karenina:2 War and Peace:1 Emma:1 Empty:0";
        // Every live note counts on later pages too.
        QTest::newRow("page before a time") << "" << 200u << "Emma:1 Empty:0";
        QTest::newRow("title") << "b Anna" << 0u << "Anna Karenina:2";
        // Anna Karenina has two live notes but only one contains "train", hence 1 where the row
        // above has 2.
        QTest::newRow("title and note word") << "b Anna train" << 0u << "Anna Karenina:1";
        // The author matches regardless of case. War and Peace comes first because its note has
        // time 1003, against 1002 for the newest of Anna Karenina.
        QTest::newRow("author, newest note first")
            << "a tolstoy" << 0u << "War and Peace:1 Anna Karenina:2";
        QTest::newRow("author and word")
            << "a Tolstoy train" << 0u << "War and Peace:1 Anna Karenina:1";
        QTest::newRow("note word") << "train" << 0u << "War and Peace:1 Anna Karenina:1";
        // With a search word the limit applies to note times, not book times. It is exclusive: the
        // War and Peace note at 1003 drops out and the one at 1001 stays. Both book times, 200 and
        // 300, lie below the limit and would have excluded nothing.
        QTest::newRow("note word before a time") << "train" << 1003u << "Anna Karenina:1";
        QTest::newRow("tag") << "#love" << 0u << "Emma:1 Anna Karenina:1";
        QTest::newRow("tag and word") << "#love story" << 0u << "Emma:1";
        // A tag name that does not exist must give an empty list, not fall back to the unfiltered
        // one.
        QTest::newRow("unknown tag") << "#hate" << 0u << "";
        QTest::newRow("quote") << "b Anna's" << 0u << "";
        QTest::newRow("sql") << "x' or 1=1 --" << 0u << "";
        // No note contains a percent sign; it acts as a wildcard and matches all notes. The book
        // Empty is missing because it has no note to match.
        QTest::newRow("percent") << "%" << 0u << "Emma:1 War and Peace:1 Anna Karenina:2";
    }
    void bookList() {
        QFETCH(QString, k);
        QFETCH(unsigned int, fromTime);
        QFETCH(QString, result);
        // Has to come before library(), which writes through the global daos. Each data row gets a
        // fresh database, so ids start at 1 again.
        TestDb t;
        library();
        QCOMPARE(bookNames(noteDao.getWorkList(k, fromTime)), result);
    }

    void bookListPages() {
        TestDb t;
        // One transaction for all 60 inserts; otherwise SQLite would commit each one separately,
        // which is much slower.
        QVERIFY(db.transaction());
        for (unsigned int i = 1; i <= 60; ++i)
            addWork("book " + QString::number(i), "", i * 10);
        QVERIFY(db.commit());
        const QList<Work> first = noteDao.getWorkList("", 0);
        QCOMPARE(first.size(), 50);
        QCOMPARE(first.first().name, QStringLiteral("book 60"));
        // The time of the last book shown is the key for the next page. The first page runs from
        // book 60 to book 11, whose time is 110; strictly below that lie books 1 to 10. An
        // inclusive limit would repeat book 11 and give 11.
        QCOMPARE(noteDao.getWorkList("", first.last().time).size(), 10);
    }

    void noteList_data() {
        QTest::addColumn<QString>("k");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("result");
        QTest::newRow("book order") << ""
                                    << "p"
                                    << "the train came,happy families";
        QTest::newRow("newest first") << ""
                                      << "t"
                                      << "happy families,the train came";
        // The book is already chosen by its id, so the author or title part of the key is ignored
        // and only the remaining words filter the notes.
        QTest::newRow("author alone filters nothing") << "a Tolstoy"
                                                      << "p"
                                                      << "the train came,happy families";
        QTest::newRow("author and word") << "a Tolstoy train"
                                         << "p"
                                         << "the train came";
        // "x" does not occur in the title Anna Karenina, yet the note is found: the title part
        // plays no role here.
        QTest::newRow("title and word") << "b x happy"
                                        << "p"
                                        << "happy families";
        QTest::newRow("word") << "TRAIN"
                              << "p"
                              << "the train came";
        QTest::newRow("tag") << "#love"
                             << "p"
                             << "the train came";
        // Tag and word must both hold for the same note. The tagged note lacks "happy", and the
        // note with "happy" has no tag.
        QTest::newRow("tag and word") << "#love happy"
                                      << "p"
                                      << "";
        QTest::newRow("quote and sql") << "'; delete from note; --"
                                       << "p"
                                       << "";
    }
    void noteList() {
        QFETCH(QString, k);
        QFETCH(QString, sort);
        QFETCH(QString, result);
        TestDb t;
        library();
        QCOMPARE(conts(noteDao.getNoteList(k, 1, 0, sort)), result);
        // Checked after each row, but aimed at the key holding a delete statement: it must be
        // taken as search text and leave all four notes in the table.
        QCOMPARE(TestDb::scalar("select count(*) from note").toInt(), 4);
    }

    void noteSortAndPages() {
        TestDb t;
        const unsigned int wid = addWork("Long", "", 1);
        // Positions repeat every ten notes; times grow.
        QVERIFY(db.transaction());
        for (unsigned int i = 0; i < 120; ++i)
            addNote(wid, 2000 + i, QString::number(i), i % 10);
        QVERIFY(db.commit());
        // A note of another book with the newest time of all. If the filter on the book were lost,
        // it would lead the newest-first list instead of 119.
        addNote(addWork("Other", "", 2), 5000, "other", 0);
        QList<Note> p = noteDao.getNoteList("", wid, 0, "p");
        QCOMPARE(p.size(), 50);
        // Ten notes share each position, so ties need a fixed order: those at position 0 come
        // oldest first, as 0, 10, 20.
        QCOMPARE(conts(p.mid(0, 3)), QStringLiteral("0,10,20"));
        // Pages count from 0 and hold 50 notes: 120 notes fill pages 0 and 1 and leave 20 for page
        // 2.
        QCOMPARE(noteDao.getNoteList("", wid, 2, "p").size(), 20);
        // "x" is no known sort name; here it gives newest first, like "t" in noteList.
        QList<Note> newest = noteDao.getNoteList("", wid, 0, "x");
        QCOMPARE(newest.first().cont, QStringLiteral("119"));
        // Page 2 starts at row 100.
        QCOMPARE(noteDao.getNoteList("", wid, 2, "x").first().cont, QStringLiteral("19"));
        QVERIFY(noteDao.getNoteList("", wid, 3, "x").isEmpty());
    }

    // Deleting keeps the row with its id, time and book, empties the text and sets del to 1. Lists
    // and totals skip such a row, while lookups by id or time still find it.
    void softDelete() {
        TestDb t;
        library();
        const unsigned int id = noteDao.getIdByTime(1002);
        QVERIFY(id != 0);
        noteDao.deleteNote(id);
        QCOMPARE(noteDao.getIdByTime(1002), id);
        const auto gone = noteDao.get(id);
        QVERIFY(gone);
        QCOMPARE(gone->time, 1002u);
        QCOMPARE(gone->wid, 1u);
        QCOMPARE(gone->cont, QString());
        QCOMPARE(TestDb::scalar("select del from note where id=" + QString::number(id)).toInt(), 1);
        QCOMPARE(conts(noteDao.getNoteList("", 1, 0, "p")), QStringLiteral("the train came"));
        // The title contains a blank, so fields 0 and 1 together, "Anna" and "Karenina:1", make up
        // the first book.
        QCOMPARE(bookNames(noteDao.getWorkList("", 0)).section(' ', 0, 1),
                 QStringLiteral("Anna Karenina:1"));
        QCOMPARE(bookNames(noteDao.getWorkList("b Anna", 0)), QStringLiteral("Anna Karenina:1"));
        // The time still blocks the same clipping.
        Note again;
        again.wid = 1;
        again.time = 1002;
        again.cont = "happy families";
        QList<Note> batch{again};
        // The one note returned is the refused one. The count of 4 below includes the deleted row,
        // so nothing was added or replaced.
        QCOMPARE(noteDao.insert(batch).size(), 1);
        QCOMPARE(TestDb::scalar("select count(*) from note").toInt(), 4);
    }

    void deletedBookHidesItsNotes() {
        TestDb t;
        library();
        workDao.del(1);
        QVERIFY(!workDao.get(1));
        QVERIFY(noteDao.getNoteList("", 1, 0, "p").isEmpty());
        QVERIFY(!bookNames(noteDao.getWorkList("", 0)).contains("Anna"));
        QVERIFY(!bookNames(noteDao.getWorkList("train", 0)).contains("Anna"));
        // Only the book is marked as gone: its two notes remain in the table, and the queries
        // above must leave them out themselves.
        QCOMPARE(TestDb::scalar("select count(*) from note where wid=1").toInt(), 2);
    }

    void books() {
        TestDb t;
        Work w;
        w.name = "Anna Karenina";
        w.author = "Tolstoy";
        w.time = 9;
        workDao.add(w);
        QCOMPARE(w.id, 1u);
        QCOMPARE(workDao.get("Anna Karenina", "Tolstoy")->id, 1u);
        // This lookup is exact and case sensitive, unlike the author search in the book list.
        QVERIFY(!workDao.get("Anna Karenina", "tolstoy"));
        w.name = "Anna K.";
        w.t = 1;
        workDao.update(w);
        const auto got = workDao.get(1);
        QCOMPARE(got->name, QStringLiteral("Anna K."));
        QCOMPARE(got->t, 1u);
        QCOMPARE(got->time, 9u);
        QCOMPARE(got->toVMap(), (QVariantMap{{"id", 1u},
                                             {"name", "Anna K."},
                                             {"author", "Tolstoy"},
                                             {"time", 9u},
                                             {"t", 1u},
                                             {"total", 0u}}));
        // A work without an id gets the next free one, 2, written back into the list; a work that
        // brings its own id keeps it, here 7.
        QList<Work> more{Work{}, Work{}};
        more[0].name = "x";
        more[1].id = 7;
        workDao.add(more);
        QCOMPARE(more[0].id, 2u);
        QCOMPARE(TestDb::scalar("select group_concat(id) from work").toString(),
                 QStringLiteral("1,2,7"));
    }

    void batchInsert() {
        TestDb t;
        PK img;
        // Stored before the notes, so that its path can be resolved to an id. As the first picture
        // it gets 1, which appears as "#1#" in refimgids.
        img.cid = 2;
        img.img = "2021/p.1.1.png";
        pkDao.add(&img);
        addNote(1, 500, "stored before");
        QList<Note> notes;
        // The order covers both kinds of collision: 500 meets the note stored above, and the
        // second 600 meets the first note of this same batch.
        for (unsigned int time : {600u, 500u, 700u, 600u}) {
            Note n;
            n.wid = 1;
            n.time = time;
            n.cont = "note at " + QString::number(time) + " ![4]\n!(2021/p.1.1.png)";
            notes << n;
        }
        QList<int> progress;
        // The callback receives the index of each note, including the two that are refused, so
        // progress reaches the end of the batch.
        const QList<Note> collided = noteDao.insert(notes, [&](int i) { progress << i; });
        QCOMPARE(progress, (QList<int>{0, 1, 2, 3}));
        // The first note of a time is stored; a later one, or one meeting a stored note, is
        // returned for the duplicate resolution.
        QCOMPARE(collided.size(), 2);
        QCOMPARE(collided[0].time, 500u);
        QCOMPARE(collided[1].time, 600u);
        QCOMPARE(collided[1].id, notes[3].id);
        QCOMPARE(TestDb::scalar("select group_concat(time) from (select time from note order by "
                                "time)")
                     .toString(),
                 QStringLiteral("500,600,700"));
        // insert fills in the caller's own notes: the id is 2 because the earlier note took 1, and
        // the references are drawn from the text, "![4]" giving "#4#".
        QCOMPARE(notes[0].id, 2u);
        QCOMPARE(notes[0].refids, QStringLiteral("#4#"));
        QCOMPARE(notes[0].refimgids, QStringLiteral("#1#"));
        const auto stored = noteDao.get(notes[0].id);
        QCOMPARE(stored->refimgids, QStringLiteral("#1#"));
        // Duplicates are found by the table's unique constraint rejecting the insert, which leaves
        // one log message for each of the two refused notes.
        QCOMPARE(t.logCount("UNIQUE constraint failed"), 2);
        // The empty batch is fine too.
        QList<Note> none;
        QVERIFY(noteDao.insert(none).isEmpty());
    }

    void updates() {
        TestDb t;
        const unsigned int id = addNote(1, 10, "old");
        // The references are derived again from the new text, so "![8]" gives "#8#". Neither this
        // call nor updateTags may change the time, which is checked below.
        noteDao.updateNote(id, 3, 4, "new ![8]", true);
        noteDao.updateTags(id, "#2#");
        const auto n = noteDao.get(id);
        QCOMPARE(n->cont, QStringLiteral("new ![8]"));
        QCOMPARE(n->pos0, 3u);
        QCOMPARE(n->pos1, 4u);
        QCOMPARE(n->bj, true);
        QCOMPARE(n->refids, QStringLiteral("#8#"));
        QCOMPARE(n->tags, QStringLiteral("#2#"));
        QCOMPARE(n->time, 10u);
        QVERIFY(!noteDao.get(99));
        // 0 means that no note has this time, which is why softDelete first checks that its id is
        // not 0.
        QCOMPARE(noteDao.getIdByTime(11), 0u);
    }

    void map() {
        // The numbers and reference strings all differ, so two fields swapped in the map would
        // show up in the comparison.
        Note n;
        n.id = 1;
        n.wid = 2;
        n.time = 3;
        n.cont = "a\r\nb\rc\r\n\r\n!(2021/x.1.1.png)";
        n.bj = true;
        n.pos0 = 4;
        n.pos1 = 5;
        n.page = "xi";
        n.tags = "#6#";
        n.refids = "#7#";
        n.refimgids = "#8#";
        // This call also rewrites n.cont, turning "\r\n" and a lone "\r" into "\n". It has to run
        // before the expected map is built, because that map reads n.cont.
        const QVariantMap m = n.toVMap();
        // Each key holds its own value.
        QCOMPARE(m, (QVariantMap{{"id", 1u},
                                 {"wid", 2u},
                                 {"time", 3u},
                                 {"pos0", 4u},
                                 {"pos1", 5u},
                                 {"page", "xi"},
                                 {"cont", n.cont},
                                 {"html", doc_parser.docToHtml(n.cont, 0)},
                                 {"imgs", "2021/x.1.1.png,"},
                                 {"tags", "#6#"},
                                 {"bj", true},
                                 {"refids", "#7#"},
                                 {"refimgids", "#8#"}}));
        QCOMPARE(n.cont, QStringLiteral("a\nb\nc\n\n!(2021/x.1.1.png)"));
        QCOMPARE(m.value("cont").toString(), n.cont);
        // A comma follows each picture path, even the last, so a single picture still ends in one.
        QCOMPARE(m.value("imgs").toString(), QStringLiteral("2021/x.1.1.png,"));
        QVERIFY(!m.value("html").toString().contains('\r'));
        QCOMPARE(m.value("bj").toBool(), true);
        QCOMPARE(QSet<QString>(m.keyBegin(), m.keyEnd()),
                 (QSet<QString>{"id", "wid", "time", "pos0", "pos1", "page", "cont", "html", "imgs",
                                "tags", "bj", "refids", "refimgids"}));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstNoteDao)
#include "tst_notedao.moc"
