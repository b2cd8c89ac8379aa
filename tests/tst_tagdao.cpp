// Tags: the store, the tag strings and the tag syntax of search keys.
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/tagdao.h"
#include "testdb.h"

#include <QtTest>

namespace {

// add takes a pointer, and the id is read back from the same object, so the store has to write the
// id it assigned into t. store() relies on this when it expects 1, 2 and 3 for its first three
// tags.
unsigned int addTag(const QString& name) {
    Tag t;
    t.tag = name;
    tagDao.add(&t);
    return t.id;
}

// The tags go in as the stored string of ids, such as "#1#2#". No tag rows are needed for these
// ids: counts() never adds a tag.
void addItem(const QString& tags) {
    PK pk;
    pk.cid = 1;
    pk.tags = tags;
    pkDao.add(&pk);
}

// Returns the id found in n after insert, which counts() needs to delete that note again. The
// static counter gives each note its own time, 1001 for the first, and runs on across calls.
unsigned int addNote(const QString& tags) {
    static unsigned int time = 1000;
    Note n;
    n.wid = 1;
    n.time = ++time;
    n.tags = tags;
    noteDao.insert(n);
    return n.id;
}

} // namespace

// Covers three text forms: the search key a user types ("#a #b foo"), the id string kept in a row
// ("#3#5#") and the SQL condition built from tag names. The parsing tests call static functions
// and need no database; the others create a TestDb first, because tagDao, pkDao and noteDao are
// shared globals.
class TstTagDao : public QObject {
    Q_OBJECT
private slots:
    void parseKeyTags_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("word");
        QTest::newRow("no leading hash") << "hello #x" << QStringList{} << "hello #x";
        QTest::newRow("trimmed first") << "  hello  " << QStringList{} << "hello";
        QTest::newRow("two names") << "#a#b" << QStringList{"a", "b"} << "";
        QTest::newRow("names and words") << "#a #b foo bar" << QStringList{"a", "b"} << "foo";
        // The word is the piece between the first and second space after the names. Here nothing
        // stands between the two spaces, so it is empty and foo is not reached.
        QTest::newRow("two spaces before the word") << "#a  foo" << QStringList{"a"} << "";
        QTest::newRow("empty pieces dropped") << "## a ##  # b" << QStringList{"a", "b"} << "";
        // With no name left after the empty pieces are dropped, the trimmed key itself becomes the
        // word, as for a key without a leading hash.
        QTest::newRow("only hashes") << " # ## " << QStringList{} << "# ##";
        QTest::newRow("lone hash") << "#" << QStringList{} << "#";
        QTest::newRow("quotes and sql stay") << "#it's x' or 1=1" << QStringList{"it's"} << "x'";
        QTest::newRow("unicode") << "#工作 备忘" << QStringList{"工作"} << "备忘";
    }
    void parseKeyTags() {
        QFETCH(QString, key);
        QFETCH(QStringList, names);
        QFETCH(QString, word);
        const QVariantList got = TagDao::parseKeyTags(key);
        // Names come first and the word second; the size is checked before either is indexed.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].toStringList(), names);
        QCOMPARE(got[1].toString(), word);
    }

    void parseTagIds_data() {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "#3#" << QStringList{"3"};
        QTest::newRow("two") << "#3#5#" << QStringList{"3", "5"};
        QTest::newRow("doubled hashes") << "##3##15#" << QStringList{"3", "15"};
    }
    void parseTagIds() {
        QFETCH(QString, tags);
        QFETCH(QStringList, ids);
        QCOMPARE(TagDao::parseTagIds(tags), ids);
    }

    void store() {
        TestDb t;
        QCOMPARE(addTag("Work"), 1u);
        QCOMPARE(addTag("homework"), 2u);
        QCOMPARE(addTag("it's 100%"), 3u);
        QCOMPARE(tagDao.get(2)->tag, QStringLiteral("homework"));
        QVERIFY(!tagDao.get(9));
        QCOMPARE(tagDao.getByName("it's 100%")->id, 3u);
        // getByName respects case, so "work" does not find "Work", while list and findTagIdByTag
        // below ignore case and match inside a name: "WORK" finds "Work" and "homework".
        QVERIFY(!tagDao.getByName("work"));
        auto names = [](const QList<Tag>& tags) {
            QStringList out;
            for (const Tag& t : tags)
                out << t.tag;
            return out;
        };
        QCOMPARE(names(tagDao.list("")), (QStringList{"Work", "homework", "it's 100%"}));
        QCOMPARE(names(tagDao.list("WORK")), (QStringList{"Work", "homework"}));
        QCOMPARE(names(tagDao.list("'")), QStringList{"it's 100%"});
        QCOMPARE(tagDao.findTagIdByTag("work"), (QList<unsigned int>{1, 2}));
        QCOMPARE(tagDao.findTagIdByTag("zzz"), QList<unsigned int>{});
        Tag tag = *tagDao.get(1);
        QCOMPARE(tag.toVMap(), (QVariantMap{{"id", 1u}, {"tag", "Work"}, {"n", 0u}}));
        tagDao.del(1);
        QVERIFY(!tagDao.get(1));
        // Ids 2 and 3 are still stored, so the next id is 4; the freed id 1 is not handed out
        // again.
        QCOMPARE(tagDao.increID(), 4u);
    }

    void tagConditions_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("cond");
        // "wo" is found in "work" (3) and "WOrld" (7), and either tag satisfies the name, so the
        // ids are joined with or. The hashes around each id keep 3 from matching inside 13.
        QTest::newRow("one name, two tags")
            << QStringList{"wo"} << "and (tags like '%#3#%' or tags like '%#7#%' ) ";
        QTest::newRow("two names")
            << QStringList{"wo", "ho"}
            << "and (tags like '%#3#%' or tags like '%#7#%' ) and (tags like '%#5#%' ) ";
        // Every name must match, so one unknown name makes the whole condition false and the
        // groups for "wo" and "ho" disappear.
        QTest::newRow("a name without tag") << QStringList{"wo", "none", "ho"} << "and 0=1";
        QTest::newRow("no names") << QStringList{} << "";
        // A name is only ever looked up; the condition holds nothing but ids.
        QTest::newRow("quote") << QStringList{"' or 1=1 --"} << "and 0=1";
        QTest::newRow("percent matches every tag")
            << QStringList{"%"}
            << "and (tags like '%#3#%' or tags like '%#5#%' or tags like '%#7#%' ) ";
    }
    void tagConditions() {
        QFETCH(QStringList, names);
        QFETCH(QString, cond);
        TestDb t;
        // The ids are preset with gaps, so add must keep a given id; the expected conditions name
        // 3, 5 and 7.
        for (const auto& [id, name] :
             QList<QPair<unsigned int, QString>>{{3, "work"}, {5, "home"}, {7, "WOrld"}}) {
            Tag tag;
            tag.id = id;
            tag.tag = name;
            tagDao.add(&tag);
        }
        QCOMPARE(tagDao.getTagCondByTags(names), cond);
    }

    void counts() {
        TestDb t;
        for (int i = 0; i < 3; ++i)
            addItem("#1#2#");
        addItem("#2#");
        addItem("");
        // Tag 1 is on the three equal items; tag 2 is on those and the single one, 3 + 1 = 4. The
        // item with empty tags adds no entry to the map.
        QCOMPARE(tagDao.countTag(TagDao::TARGET_PK),
                 (QMap<unsigned int, unsigned int>{{1, 3}, {2, 4}}));
        QCOMPARE(tagDao.countTag(2, TagDao::TARGET_PK).value, 4u);
        QCOMPARE(tagDao.countTag(9, TagDao::TARGET_PK).value, 0u);
        addNote("#1#");
        const unsigned int gone = addNote("#1#12#");
        addNote("#12#");
        QCOMPARE(tagDao.countTag(TagDao::TARGET_NOTE),
                 (QMap<unsigned int, unsigned int>{{1, 2}, {12, 2}}));
        noteDao.deleteNote(gone);
        // Deleting the note "#1#12#" lowers both of its tags from 2 to 1.
        QCOMPARE(tagDao.countTag(TagDao::TARGET_NOTE),
                 (QMap<unsigned int, unsigned int>{{1, 1}, {12, 1}}));
        QCOMPARE(tagDao.countTag(1, TagDao::TARGET_NOTE).value, 1u);
        // Tag 1 is not tag 12.
        QCOMPARE(tagDao.countTag(2, TagDao::TARGET_NOTE).value, 0u);
        // Items and notes are counted apart: the notes with tag 1 leave the item count at 3.
        QCOMPARE(tagDao.countTag(TagDao::TARGET_PK).value(1), 3u);
    }
};

QTEST_GUILESS_MAIN(TstTagDao)
#include "tst_tagdao.moc"
