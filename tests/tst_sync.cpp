// Homes joined by sync folders: three homes, each with its own real database and sync folder,
// and a replicator that copies the folders' files between them as a file-sync tool would (at
// random moments, in random order, sometimes only half a file, sometimes hours late). After
// everything is delivered every home shows the same records, and no edit is lost.
//
// VESPERLY_SYNC_SEED=n replays one seed of the random runs; VESPERLY_SYNC_RUNS=n runs that many
// (VESPERLY_SYNC_FROM=n from seed n on).
#include "content/encrypt.h"
#include "content/export.h"
#include "content/vyimport.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "features/items.h"
#include "features/kindle/import.h"
#include "features/pick.h"
#include "features/sync/sync.h"
#include "features/tags.h"
#include "features/vyops.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/cipher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>

using namespace syncfolder;

namespace {

// The simulated time all homes share (ms since 1970); each home's clock is off by its own offset.
qint64 simNow = 1767225600000; // 2026-01-01

struct Home {
    QTemporaryDir dir;
    QString name;
    qint64 offset = 0;
    QString dev;
    // Where the first-run items come from; none unless a test asks for them.
    QString firstRun;
    QString data() const { return dir.path() + QStringLiteral("/vesperly/vesperly"); }
    QString sync() const { return dir.path() + QStringLiteral("/sync"); }
    Where where() const {
        const qint64 off = offset;
        return Where{data(), sync(), [off] { return simNow + off; }};
    }
};

Home* current = nullptr;

// The first column of the first row of a statement on the entered home's database.
qint64 TestDbValue(const QString& sql) {
    QSqlQuery q;
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Opens the home's database as start-up does, with the first-run folders.
void enter(Home& h) {
    if (current == &h)
        return;
    db.close();
    cfg.data_dir = h.dir.path();
    cfg.computePaths();
    initPath();
    QVERIFY(
        openDatabase(h.firstRun.isEmpty() ? h.dir.path() + QStringLiteral("/no-res") : h.firstRun));
    // Durability is not what this test is about: commits need not wait for the disk.
    QSqlQuery(QStringLiteral("pragma synchronous=off")).exec();
    current = &h;
}

Report round(Home& h) {
    enter(h);
    return syncNow(h.where());
}

QStringList files(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size() + 1);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sha256(const QString& path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex());
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Copies files between the homes' sync folders as a sync tool does: each device's own folder
// from the home that writes it, images from any home that has them, removals too. A copy may
// stop halfway (the half written in place or under a temporary name) and be finished later.
struct Replicator {
    QList<Home*> homes;
    std::mt19937* rng;

    bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(*rng) < p; }

    void deliver(Home& from, Home& to, const QString& rel, bool whole) {
        const QByteArray bytes = readAll(from.sync() + QLatin1Char('/') + rel);
        const QString target = to.sync() + QLatin1Char('/') + rel;
        if (QFileInfo::exists(target) && readAll(target) == bytes)
            return;
        if (!whole && chance(0.3)) {
            if (chance(0.5))
                writeAll(target, bytes.left(bytes.size() / 2));
            else
                writeAll(QFileInfo(target).path() + QStringLiteral("/.syncthing.") +
                             QFileInfo(target).fileName() + QStringLiteral(".tmp"),
                         bytes.left(bytes.size() / 2));
            return;
        }
        writeAll(target, bytes);
        QFile::remove(QFileInfo(target).path() + QStringLiteral("/.syncthing.") +
                      QFileInfo(target).fileName() + QStringLiteral(".tmp"));
    }

    // Each file goes with probability p (all of them, whole, when p is 1).
    void step(double p) {
        QList<QPair<Home*, Home*>> pairs;
        for (Home* a : homes)
            for (Home* b : homes)
                if (a != b)
                    pairs << qMakePair(a, b);
        std::shuffle(pairs.begin(), pairs.end(), *rng);
        for (const auto& [from, to] : pairs) {
            const QString own = QStringLiteral("devices/") + from->dev;
            QStringList list = files(from->sync() + QLatin1Char('/') + own);
            for (QString& f : list)
                f = own + QLatin1Char('/') + f;
            // An image only from a home that has all of it: a tool passes on what it has whole.
            for (const QString& f : files(from->sync() + QStringLiteral("/blobs")))
                if (sha256(from->sync() + QStringLiteral("/blobs/") + f) == f)
                    list << QStringLiteral("blobs/") + f;
            std::shuffle(list.begin(), list.end(), *rng);
            for (const QString& rel : list)
                if (p >= 1 || chance(p))
                    deliver(*from, *to, rel, p >= 1);
            // Removals of the owner (compaction) reach the others too.
            const QStringList there = files(to->sync() + QLatin1Char('/') + own);
            for (const QString& f : there) {
                const QString rel = own + QLatin1Char('/') + f;
                if (!QFileInfo::exists(from->sync() + QLatin1Char('/') + rel) &&
                    !f.startsWith(QLatin1String(".syncthing.")) && (p >= 1 || chance(p)))
                    QFile::remove(to->sync() + QLatin1Char('/') + rel);
            }
        }
    }
};

// The edits the homes made, to check that none is lost: texts are unique, so an edit is the
// pair of the text it replaced and the new one.
struct Edit {
    int home;
    QString table; // "pk" or "note"
    QString from;  // empty for a new record
    QString to;
};
struct Ledger {
    QList<Edit> edits;
    QSet<QString> deletedSeen; // texts a home saw when it deleted the record
    QSet<QString> replaced;    // texts some edit replaced

    // A text as any home has it: a reference names the same item by another id elsewhere.
    static QString plain(QString text) {
        static const QRegularExpression ref(QStringLiteral("!\\[[^\\]]*\\]"));
        return text.replace(ref, QStringLiteral("![]"));
    }
    void edit(int home, const QString& table, const QString& from, const QString& to) {
        edits << Edit{home, table, from, to};
        if (!from.isEmpty())
            replaced.insert(plain(from));
    }
    void deleted(const QString& seen) { deletedSeen.insert(plain(seen)); }
    // The texts that must still be there: not replaced by an edit made on top of them, not
    // deleted by a home that had seen them.
    QList<Edit> heads() const {
        QList<Edit> out;
        for (const Edit& e : edits)
            if (!replaced.contains(plain(e.to)) && !deletedSeen.contains(plain(e.to)))
                out << e;
        return out;
    }
};

// Kindle clippings, two books; each import takes some of them, so the homes' files overlap.
QString clipping(int i) {
    const QString book = i % 2 ? QStringLiteral("Meditations (Marcus Aurelius)")
                               : QStringLiteral("Walden (Henry David Thoreau)");
    return QStringLiteral("\xEF\xBB\xBF%1\n- Your Highlight on Location %2-%3 | Added on Monday, "
                          "July %4, 2022 10:%5:00 AM\n\nclipping text %6\n==========\n")
        .arg(book)
        .arg(100 + i * 10)
        .arg(105 + i * 10)
        .arg(10 + i % 5)
        .arg(10 + i, 2, 10, QLatin1Char('0'))
        .arg(i);
}

struct Run {
    std::mt19937 rng;
    std::vector<std::unique_ptr<Home>> homes;
    Replicator rep;
    Ledger ledger;
    int counter = 0;
    QString vyFile;

    explicit Run(unsigned int seed) : rng(seed) {
        setIdMaker([this] {
            return QStringLiteral("%1%2")
                .arg(quint64(rng()), 16, 16, QLatin1Char('0'))
                .arg(quint64(rng()), 16, 16, QLatin1Char('0'));
        });
        for (int i = 0; i < 3; ++i) {
            auto h = std::make_unique<Home>();
            h->name = QStringLiteral("home%1").arg(i);
            // One computer's clock is three hours off.
            h->offset = i == 2 ? -3 * 3600 * 1000LL : i * 1500;
            h->dev = deviceId(h->data());
            homes.push_back(std::move(h));
        }
        for (auto& h : homes)
            rep.homes << h.get();
        rep.rng = &rng;
        // An exchange file to import, made from an item with a picture on the first home.
        enter(*homes[0]);
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const PickResult picked = storePick(&image, QStringLiteral("from an exchange file"));
        vyFile = exportFile(FILE_TYPE_VY, EXPORT_TYPE_PK, 0, picked.id, false,
                            homes[0]->dir.path() + QStringLiteral("/exchange"));
    }

    ~Run() { setIdMaker({}); }
    int homeIndex(const Home& h) const {
        for (size_t i = 0; i < homes.size(); ++i)
            if (homes[i].get() == &h)
                return int(i);
        return -1;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<>(0, n - 1)(rng); }
    bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng) < p; }
    QString text(const char* what) {
        return QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(++counter).arg(rng() % 1000);
    }

    QList<PK> itemsHere() {
        QList<PK> out;
        QSqlQuery q(QStringLiteral("select id, cid, cont, jm from pk where cid not in (select id "
                                   "from col where uid='col-conflicts') order by id"));
        while (q.next()) {
            PK p;
            p.id = q.value(0).toUInt();
            p.cid = q.value(1).toUInt();
            p.cont = q.value(2).toString();
            p.jm = q.value(3).toUInt();
            out << p;
        }
        return out;
    }

    // One random operation on the entered home.
    void operate(Home& h) {
        enter(h);
        const int here = homeIndex(h);
        const QList<Collect> cols = colDao.getAll();
        const QList<PK> pks = itemsHere();
        const int op = pick(20);
        if (op <= 2 || pks.isEmpty()) {
            const QString t = text("item");
            const Result<PK> r = items::add(cols[pick(cols.size())].id, t);
            if (r.ok())
                ledger.edit(here, QStringLiteral("pk"), QString(), t);
        } else if (op <= 5) {
            const PK& p = pks[pick(pks.size())];
            if (p.jm)
                return;
            const QString t = text("edit");
            if (items::update(p.id, t, QString()).status == items::TextUpdate::Saved)
                ledger.edit(here, QStringLiteral("pk"), p.cont, t);
        } else if (op == 6) {
            const PK& p = pks[pick(pks.size())];
            QString error;
            if (items::remove(p.id, &error) >= 0)
                ledger.deleted(p.cont);
        } else if (op == 15) {
            // A picture: its file travels by its hash.
            QImage image(4 + pick(5), 3, QImage::Format_RGB32);
            image.fill(QColor::fromRgb(rng()));
            QVERIFY(storePick(&image, text("picked")).success);
        } else if (op == 16) {
            // A text that names another item: the reference points at the same item everywhere.
            const QString t = text("see") + QStringLiteral(" ![%1]").arg(pks[pick(pks.size())].id);
            if (items::add(cols[pick(cols.size())].id, t).ok())
                ledger.edit(here, QStringLiteral("pk"), QString(), t);
        } else if (op == 17 || op == 18) {
            QSqlQuery q(QStringLiteral("select id, pos0, pos1, cont, bj from note where del=0"));
            QList<Note> notes;
            while (q.next()) {
                Note n;
                n.id = q.value(0).toUInt();
                n.pos0 = q.value(1).toUInt();
                n.pos1 = q.value(2).toUInt();
                n.cont = q.value(3).toString();
                n.bj = q.value(4).toBool();
                notes << n;
            }
            if (notes.isEmpty())
                return;
            const Note& n = notes[pick(notes.size())];
            if (op == 17) {
                const QString t = text("note");
                QVERIFY(noteDao.updateNote(n.id, n.pos0, n.pos1, t, n.bj));
                ledger.edit(here, QStringLiteral("note"), n.cont, t);
            } else {
                noteDao.deleteNote(n.id);
                ledger.deleted(n.cont);
            }
        } else if (op == 19) {
            // An exchange file, the same one on every home: each import is an item of its own.
            const Result<PK> read = openExchangeFile(vyFile, QString());
            QVERIFY2(read.ok(), qPrintable(read.error));
            PK pk = read.value;
            QVERIFY(importVYItem(pk.toVMap(true)).id != 0);
        } else if (op == 7) {
            QVERIFY(items::move(pks[pick(pks.size())].id, cols[pick(cols.size())].id).isEmpty());
        } else if (op == 8) {
            if (cols.size() < 6)
                QVERIFY(items::addCollect(text("folder")).ok());
        } else if (op == 9) {
            QVERIFY(items::renameCollect(cols[pick(cols.size())].id, text("renamed")).isEmpty());
        } else if (op == 10) {
            const Collect& c = cols[pick(cols.size())];
            QVERIFY(items::moveCollect(c.id, c.i, unsigned(pick(cols.size()))).isEmpty());
        } else if (op == 11) {
            const Collect& c = cols[pick(cols.size())];
            if (c.i != 0 && pkDao.countCol(c.id) == 0 && cols.size() > 2)
                QVERIFY(items::deleteCollect(c.id).isEmpty());
        } else if (op == 12) {
            const Result<tags::Added> t = tags::add(QStringLiteral("tag%1").arg(pick(4)));
            QVERIFY(t.ok());
            const PK& p = pks[pick(pks.size())];
            QVERIFY(tags::setItemTags(p.id, QStringLiteral("#%1#").arg(t.value.tag.id)).isEmpty());
        } else if (op == 13) {
            // Locked and unlocked again: text, flag and image change together.
            const PK& p = pks[pick(pks.size())];
            const QString t = p.jm ? text("opened") : text("CIPHER");
            QVERIFY(pkDao.updatePK(p.id, t, p.jm ? 0 : 1, unsigned(simNow / 1000)));
            ledger.edit(here, QStringLiteral("pk"), p.cont, t);
        } else {
            QString clippings;
            for (int i = 0; i < 6; ++i)
                if (chance(0.5))
                    clippings += clipping(i);
            const QString path = h.dir.path() + QStringLiteral("/clippings.txt");
            writeAll(path, clippings.toUtf8());
            if (!clippings.isEmpty())
                QVERIFY(kindle::importClippings(path).ok);
        }
    }

    // Delivers everything and lets every home run rounds until none has anything left.
    bool settle() {
        for (int pass = 0; pass < 12; ++pass) {
            bool quiet = true;
            rep.step(1);
            for (auto& h : homes) {
                const Report r = round(*h);
                if (!r.ok) {
                    qWarning() << h->name << r.message;
                    return false;
                }
                if (pass > 8)
                    qWarning() << "not settled:" << h->name << r.message << r.skipped;
                quiet = quiet && r.applied == 0 && r.written == 0 && r.skipped == 0;
            }
            if (quiet)
                return true;
        }
        return false;
    }
};

} // namespace

class TstSync : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        db.close();
        current = nullptr;
    }

    // A file that cannot be read yet is left for a later round and nothing of it is applied:
    // one cut short, one damaged, one of a version this program does not know.
    void unreadableFilesWait_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("unknown version") << "version";
    }
    void unreadableFilesWait() {
        QFETCH(QString, how);
        Run run(7);
        Home& a = *run.homes[0];
        Home& b = *run.homes[1];
        enter(a);
        QVERIFY(items::add(colDao.getFirstID(), QStringLiteral("waiting text")).ok());
        QVERIFY(round(a).ok);
        const QString rel = QStringLiteral("devices/%1/0000000001.change").arg(a.dev);
        QByteArray bytes = readAll(a.sync() + QLatin1Char('/') + rel);
        QVERIFY(!bytes.isEmpty());
        if (how == QLatin1String("cut"))
            bytes = bytes.left(bytes.size() / 2);
        else if (how == QLatin1String("damaged"))
            bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == 'x' ? 'y' : 'x';
        else
            bytes.replace("vesperly-sync 1 ", "vesperly-sync 2 ");
        for (const QString& f : files(a.sync() + QStringLiteral("/blobs")))
            writeAll(b.sync() + QStringLiteral("/blobs/") + f,
                     readAll(a.sync() + QStringLiteral("/blobs/") + f));
        writeAll(b.sync() + QLatin1Char('/') + rel, bytes);
        const auto waiting = [] {
            return TestDbValue(QStringLiteral("select count(*) from pk where cont='waiting text'"));
        };
        Report r = round(b);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.skipped, 1);
        QCOMPARE(r.applied, 0);
        QCOMPARE(waiting(), 0);
        // Whole at last: applied once.
        writeAll(b.sync() + QLatin1Char('/') + rel, readAll(a.sync() + QLatin1Char('/') + rel));
        r = round(b);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.skipped, 0);
        QCOMPARE(waiting(), 1);
        QVERIFY(r.kinds & KIND_ITEMS);
        QVERIFY(round(b).ok);
        QCOMPARE(waiting(), 1);
    }

    // Two homes change one item's text before either has seen the other's change: the later
    // text stands everywhere and the other is an item of the "Conflicts" folder.
    void concurrentTextsKeepBoth() {
        Run run(8);
        Home& a = *run.homes[0];
        Home& b = *run.homes[1];
        enter(a);
        const unsigned int id = items::add(colDao.getFirstID(), QStringLiteral("shared")).value.id;
        QVERIFY(run.settle());
        QCOMPARE(items::update(id, QStringLiteral("from a"), QString()).status,
                 items::TextUpdate::Saved);
        QVERIFY(round(a).ok);
        simNow += 60000;
        enter(b);
        const qint64 there = TestDbValue(QStringLiteral("select id from pk where cont='shared'"));
        QCOMPARE(items::update(unsigned(there), QStringLiteral("from b"), QString()).status,
                 items::TextUpdate::Saved);
        QVERIFY(run.settle());
        for (auto& h : run.homes) {
            enter(*h);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where cont='from b' and "
                                                "cid<>(select id from col where uid='col-"
                                                "conflicts')")),
                     1);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk join col on col.id=pk.cid "
                                                "where col.uid='col-conflicts' and cont='from a'")),
                     1);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where cont='shared'")), 0);
        }
    }

    // A removal made without seeing an edit keeps the edited item; one made after seeing it
    // removes it everywhere.
    void removalKeepsAnUnseenEdit() {
        Run run(9);
        Home& a = *run.homes[0];
        Home& b = *run.homes[1];
        enter(a);
        const unsigned int id = items::add(colDao.getFirstID(), QStringLiteral("to go")).value.id;
        QVERIFY(run.settle());
        QCOMPARE(items::update(id, QStringLiteral("edited"), QString()).status,
                 items::TextUpdate::Saved);
        QVERIFY(round(a).ok);
        enter(b);
        QString error;
        QCOMPARE(items::remove(
                     unsigned(TestDbValue(QStringLiteral("select id from pk where cont='to go'"))),
                     &error),
                 0);
        QVERIFY(run.settle());
        for (auto& h : run.homes) {
            enter(*h);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where cont='edited'")), 1);
        }
        enter(b);
        QCOMPARE(items::remove(
                     unsigned(TestDbValue(QStringLiteral("select id from pk where cont='edited'"))),
                     &error),
                 0);
        QVERIFY(run.settle());
        for (auto& h : run.homes) {
            enter(*h);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where cont='edited'")), 0);
        }
    }

    // An encrypted item travels as its ciphertext and opens with its password on another home;
    // the password never goes into the folder.
    void lockedItemOpensElsewhere() {
        ut::cipher::testing::fixRandom(QByteArray(), QByteArray(), ut::cipher::Cost{1, 8});
        Run run(10);
        Home& a = *run.homes[0];
        Home& b = *run.homes[1];
        enter(a);
        const unsigned int id =
            items::add(colDao.getFirstID(), QStringLiteral("secret text")).value.id;
        const Result<QVariantMap> locked = stepEncrypt(*pkDao.getPK(id), QStringLiteral("pw 42"));
        QVERIFY2(locked.ok(), qPrintable(locked.error));
        QCOMPARE(commitStep(id, locked.value.value(QStringLiteral("cont")).toString()), 0);
        const QString cipher = pkDao.getPK(id)->cont;
        QVERIFY(run.settle());
        for (const QString& f : files(a.sync()))
            QVERIFY2(!readAll(a.sync() + QLatin1Char('/') + f).contains("pw 42"), qPrintable(f));
        enter(b);
        const qint64 there = TestDbValue(QStringLiteral("select id from pk where jm=1"));
        QVERIFY(there > 0);
        const std::unique_ptr<PK> pk = pkDao.getPK(unsigned(there));
        QCOMPARE(pk->cont, cipher);
        const Result<QVariantMap> opened = stepDecrypt(*pk, QStringLiteral("pw 42"));
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        QCOMPARE(opened.value.value(QStringLiteral("cont")).toString(),
                 QStringLiteral("secret text"));
        discardStep(unsigned(there));
        ut::cipher::testing::fixRandom(QByteArray(), QByteArray(), ut::cipher::Cost{});
    }

    // A file made before sync existed (no uid columns, no triggers) gains them when opened;
    // its records and first-run folders then travel like any others.
    void olderFileJoins() {
        Run run(11);
        Home& a = *run.homes[0];
        Home& b = *run.homes[1];
        enter(a);
        QVERIFY(items::add(colDao.getFirstID(), QStringLiteral("from before")).ok());
        QSqlQuery q;
        for (const char* t : {"col", "tag", "work", "pk", "note"}) {
            for (const char* op : {"ins", "upd", "del"})
                QVERIFY(q.exec(QStringLiteral("drop trigger sync_%1_%2").arg(t, op)));
            QVERIFY(q.exec(QStringLiteral("drop index %1_uid_index").arg(t)));
            QVERIFY2(q.exec(QStringLiteral("alter table %1 drop column uid").arg(t)),
                     qPrintable(q.lastError().text()));
        }
        for (const char* t : {"sync_dirty", "sync_mute", "sync_field", "sync_tomb", "sync_unres",
                              "sync_peer", "sync_state"})
            QVERIFY(q.exec(QStringLiteral("drop table %1").arg(t)));
        q.finish();
        enter(b);
        enter(a);
        QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where uid=''")), 2);
        QVERIFY(run.settle());
        QCOMPARE(TestDbValue(QStringLiteral("select count(*) from col where uid in "
                                            "('col-default', 'col-resources')")),
                 2);
        enter(b);
        QCOMPARE(colDao.count(), 2u);
        QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where cont='from before'")),
                 1);
    }

    // The same first-run folders on two new homes are one folder each, not two.
    void firstRunFoldersAreShared() {
        Run run(1);
        QVERIFY(run.settle());
        enter(*run.homes[0]);
        QCOMPARE(colDao.count(), 2u);
        QCOMPARE(dump(run.homes[0]->data()), (enter(*run.homes[1]), dump(run.homes[1]->data())));
    }

    // Two new homes made at different moments hold the same first-run items: joining them keeps
    // one of each and makes no conflict copy.
    void firstRunItemsAreShared() {
        Run run(2);
        // Fresh data folders seeded from the real first-run items, a second apart.
        std::vector<std::unique_ptr<Home>> fresh;
        for (int i = 0; i < 2; ++i) {
            auto h = std::make_unique<Home>();
            h->name = QStringLiteral("new%1").arg(i);
            h->firstRun = QStringLiteral(VESPERLY_SOURCE_DIR "/res_init");
            h->dev = deviceId(h->data());
            enter(*h);
            if (i == 0)
                QTest::qWait(1100);
            fresh.push_back(std::move(h));
        }
        run.homes.clear();
        run.rep.homes.clear();
        for (auto& h : fresh) {
            run.rep.homes << h.get();
            run.homes.push_back(std::move(h));
        }
        QVERIFY(run.settle());
        for (auto& h : run.homes) {
            enter(*h);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from col where name='Conflicts'")),
                     0);
            QCOMPARE(TestDbValue(QStringLiteral("select count(*) from pk where uid like 'cf-%'")),
                     0);
        }
        QCOMPARE(dump(run.homes[0]->data()), (enter(*run.homes[1]), dump(run.homes[1]->data())));
    }

    // Random operations, random delivery: every home ends with the same records, and every
    // edit that no later edit replaced is there (or in "Conflicts").
    void convergence() {
        const QByteArray one = qgetenv("VESPERLY_SYNC_SEED");
        const int runs = one.isEmpty() ? qEnvironmentVariableIntValue("VESPERLY_SYNC_RUNS") : 1;
        const int count = runs > 0 ? runs : 200;
        for (int n = 0; n < count; ++n) {
            const unsigned int first =
                qEnvironmentVariableIsSet("VESPERLY_SYNC_FROM")
                    ? unsigned(qEnvironmentVariableIntValue("VESPERLY_SYNC_FROM"))
                    : 1000;
            const unsigned int seed = one.isEmpty() ? first + unsigned(n) : one.toUInt();
            Run run(seed);
            const int steps = 20 + int(seed % 20);
            for (int s = 0; s < steps; ++s) {
                Home& h = *run.homes[size_t(run.pick(3))];
                if (run.chance(0.6))
                    run.operate(h);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("seed %1 failed in an operation").arg(seed)));
                if (run.chance(0.4)) {
                    const Report r = round(h);
                    QVERIFY2(r.ok,
                             qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(r.message)));
                }
                if (run.chance(0.3))
                    run.rep.step(0.5);
                // Sometimes hours pass between two steps.
                simNow += run.chance(0.1) ? 5 * 3600 * 1000LL : 1000 + run.pick(60000);
            }
            QVERIFY2(run.settle(), qPrintable(QStringLiteral("seed %1 did not settle").arg(seed)));
            QStringList dumps;
            for (auto& h : run.homes) {
                enter(*h);
                dumps << dump(h->data());
            }
            if (dumps[0] != dumps[1] || dumps[0] != dumps[2]) {
                for (int i = 1; i < 3; ++i) {
                    const QStringList a = dumps[0].split('\n'), b = dumps[i].split('\n');
                    for (const QString& l : a)
                        if (!b.contains(l))
                            qWarning().noquote() << "only home0:" << l;
                    for (const QString& l : b)
                        if (!a.contains(l))
                            qWarning().noquote() << "only home" << i << ":" << l;
                }
                if (qEnvironmentVariableIsSet("VESPERLY_SYNC_KEEP")) {
                    for (auto& h : run.homes) {
                        QProcess::execute(QStringLiteral("cp"),
                                          {QStringLiteral("-r"), h->dir.path(),
                                           QStringLiteral("/tmp/sync-") + h->name});
                        qWarning() << h->name << h->dev;
                    }
                }
                QFAIL(qPrintable(QStringLiteral("seed %1: the homes differ "
                                                "(VESPERLY_SYNC_SEED=%1 replays it)")
                                     .arg(seed)));
            }
            // Each text is looked for where it was written: there a reference in it still
            // names the item by the same id.
            for (const Edit& e : run.ledger.heads()) {
                enter(*run.homes[size_t(e.home)]);
                QSqlQuery q;
                q.prepare(QStringLiteral("select count(*) from %1 where cont=:t").arg(e.table));
                q.bindValue(QStringLiteral(":t"), e.to);
                QVERIFY(q.exec() && q.next());
                if (q.value(0).toInt() == 0)
                    qWarning().noquote() << dump(run.homes[size_t(e.home)]->data());
                QVERIFY2(
                    q.value(0).toInt() > 0,
                    qPrintable(
                        QStringLiteral("seed %1: the edit \"%2\" is lost").arg(seed).arg(e.to)));
            }
            cleanup();
        }
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Small, so that the runs fold change files into snapshots and read them.
    qputenv("VESPERLY_SYNC_COMPACT_BYTES", "6000");
    // And few records to a file, so that rounds write several and snapshots come in parts.
    qputenv("VESPERLY_SYNC_FILE_RECORDS", "4");
    TestHome home;
    home.enter();
    TstSync t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sync.moc"
