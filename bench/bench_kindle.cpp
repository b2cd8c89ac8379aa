// Importing a large clippings file (read, parse, dedupe, store) next to its floor: the same rows
// written by a bare prepared-statement loop in one transaction into tables without the notes'
// text index (as files were before it), in the same run and on the same disk; next to them the
// same bare inserts into the app's tables (the index's triggers, which queue the new rows,
// included), and the background steps that take the imported notes into the index afterwards.
#include "kindle_gen.h"

#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "features/kindle/merge.h"
#include "store/notedao.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Both generated files are asked for this many clippings; the notes they yield are counted by the
// generator and printed separately.
constexpr int CLIPPINGS = 20000;
constexpr int BOOKS = 60;
// Odd on purpose of the median: with 5 runs v[size / 2] is v[2], the true middle value.
constexpr int RUNS = 5;

// Receives the progress of an import on the GUI thread, as the main window does.
class Window final : public QObject {
    Q_OBJECT
public:
    // Counts the onFinished deliveries alone; setStat calls leave it unchanged.
    int calls = 0;
    bool done = false;
    // Callable by name through the meta-object, so the name and the four QVariant arguments have
    // to stay as the caller expects them.
    Q_INVOKABLE void onFinished(const QVariant&, const QVariant& n, const QVariant& total,
                                const QVariant&) {
        ++calls;
        // Latches: once a call reports n equal to total, done stays true whatever later calls
        // bring. The waiting loop in main ends on it.
        done = done || n.toInt() == total.toInt();
    }
    Q_INVOKABLE void setStat(const QVariant&, const QVariant&) {}
};

// Gives the calling thread an empty database under the given name. The old connection is closed
// before its file goes, and the journal goes too, because SQLite could otherwise take a leftover
// journal for an unfinished transaction of the new file. openDatabase takes no path, so
// cfg.db_file has to be set first.
void openFresh(const QString& file) {
    db.close();
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    cfg.db_file = file;
    openDatabase();
}

// Sorts its own copy, so the caller's run order survives. Needs at least one value; for an even
// count it gives the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each inner list holds one row's values in the column order of readRows' selects. bareInsert
// binds them by position, so both column lists have to change together.
struct Rows {
    QList<QVariantList> works;
    QList<QVariantList> notes;
};

// Reads through the default connection, so it has to run while the imported database is still
// open.
Rows readRows() {
    Rows r;
    QSqlQuery q;
    q.exec(QStringLiteral("select id,name,author,time,t from work"));
    while (q.next())
        r.works << QVariantList{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)};
    q.exec(QStringLiteral(
        "select id,wid,pos0,pos1,time,cont,tags,bj,refids,refimgids from note order by id"));
    while (q.next()) {
        QVariantList row;
        // The 10 is the number of columns in the select above and of placeholders in bareInsert's
        // note statement.
        for (int i = 0; i < 10; ++i)
            row << q.value(i);
        r.notes << row;
    }
    return r;
}

// The floor: one transaction, each statement prepared once, values bound by position.
void bareInsert(const Rows& rows) {
    QSqlDatabase d = QSqlDatabase::database();
    // Without the explicit transaction each insert would be committed by itself, and the floor
    // would measure disk syncs instead of inserts.
    d.transaction();
    QSqlQuery w;
    w.prepare(QStringLiteral("insert into work(id,name,author,time,t) values(?,?,?,?,?)"));
    for (const QVariantList& row : rows.works) {
        // Positions count from 0, and every placeholder is bound again for each row, so no value
        // carries over from the row before.
        for (int i = 0; i < row.size(); ++i)
            w.bindValue(i, row[i]);
        w.exec();
    }
    QSqlQuery n;
    n.prepare(QStringLiteral("insert into note(id, wid, pos0, pos1, time, cont, tags, bj, refids, "
                             "refimgids)values(?,?,?,?,?,?,?,?,?,?)"));
    for (const QVariantList& row : rows.notes) {
        for (int i = 0; i < row.size(); ++i)
            n.bindValue(i, row[i]);
        n.exec();
    }
    // The commit lies inside the timed call, so the cost of getting the rows to disk is part of
    // the floor.
    d.commit();
}

// The QFile destructor flushes and closes, so the whole text is on disk when this returns and an
// import can read it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Makes the fresh database one without the text index of the notes, as files were before it.
void dropTextIndex() {
    QSqlQuery q;
    for (const char* sql : {"drop trigger note_fts_ai", "drop trigger note_fts_ad",
                            "drop trigger note_fts_au", "drop table note_fts"})
        q.exec(QString::fromLatin1(sql));
}

struct Figures {
    double import = 0;
    double withIndex = 0;
    double floor = 0;
    double indexing = 0;
    qlonglong stored = 0;
};

// The app's background steps after an import: the queued notes taken into the index, 500 a step.
double indexQueuedNotes() {
    QElapsedTimer t;
    t.start();
    while (searchindex::queued(searchindex::Table::Notes) > 0)
        if (!searchindex::indexQueued(searchindex::Table::Notes, 500))
            return -1;
    return t.nsecsElapsed() / 1e9;
}

// Median import of a file into a fresh database, next to the bare insert of the rows it stored.
Figures measure(const QString& path, const QString& file) {
    std::vector<double> import, floor, bare, indexing;
    Rows rows;
    Figures f;
    for (int run = 0; run < RUNS; ++run) {
        openFresh(file);
        QElapsedTimer t;
        t.start();
        kindle::importFile(path, nullptr);
        import.push_back(t.nsecsElapsed() / 1e9);
        QSqlQuery c(QStringLiteral("select count(*) from note"));
        c.next();
        f.stored = c.value(0).toLongLong();
        if (run == 0)
            rows = readRows();
        indexing.push_back(indexQueuedNotes());
        openFresh(file);
        t.restart();
        bareInsert(rows);
        floor.push_back(t.nsecsElapsed() / 1e9);
        openFresh(file);
        dropTextIndex();
        t.restart();
        bareInsert(rows);
        bare.push_back(t.nsecsElapsed() / 1e9);
    }
    f.import = median(import);
    f.withIndex = median(floor);
    f.floor = median(bare);
    f.indexing = median(indexing);
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("%-58s %7.3f s  floor %.3f s  (%.2fx floor), %lld notes; the same bare inserts "
                "with the text index's triggers %.3f s (%.2fx floor); then indexed in the "
                "background in %.3f s\n",
                what, f.import, f.floor, f.import / f.floor, f.stored, f.withIndex,
                f.withIndex / f.floor, f.indexing);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.data"));
    std::printf("floor: the same rows written by a bare prepared-statement loop in one "
                "transaction into the same tables without the text index; medians of %d runs\n",
                RUNS);

    const kindlegen::Generated g = kindlegen::generate(CLIPPINGS, BOOKS);
    const QString path = dir.filePath(QStringLiteral("My Clippings.txt"));
    writeFile(path, g.file);
    const kindlegen::Generated mixed = kindlegen::generate(CLIPPINGS, BOOKS, 1577836800u, true);
    const QString mixedPath = dir.filePath(QStringLiteral("mixed.txt"));
    writeFile(mixedPath, mixed.file);
    std::printf("Chinese file: %d clippings (%d notes) over %d books, %.1f MB\n", CLIPPINGS,
                g.notes, g.books, g.file.size() / 1e6);
    std::printf("mixed file: %d clippings in 11 device languages (%d notes), %.1f MB\n", CLIPPINGS,
                mixed.notes, mixed.file.size() / 1e6);
    print("import, Chinese only (read, parse, dedupe, merge, store)", measure(path, file));
    print("import, mixed languages (read, parse, dedupe, merge, store)", measure(mixedPath, file));
    cfg.kindle_merge = false;
    print("import, Chinese only, resized highlights not merged", measure(path, file));
    print("import, mixed languages, resized highlights not merged", measure(mixedPath, file));
    cfg.kindle_merge = true;

    // Where the time of one import goes, phase by phase.
    openFresh(file);
    QElapsedTimer t;
    t.start();
    bool readable = false;
    const QString text = kindle::readClippingsFile(mixedPath, &readable);
    const double tRead = t.nsecsElapsed() / 1e9;
    t.restart();
    kindle::Reading reading = kindle::readClippings(text);
    const double tSplit = t.nsecsElapsed() / 1e9;
    t.restart();
    const int superseded = kindle::markSuperseded(reading.clippings);
    const double tMerge = t.nsecsElapsed() / 1e9;
    t.restart();
    kindle::Plan plan = kindle::plan(reading.clippings);
    const double tPlan = t.nsecsElapsed() / 1e9;
    t.restart();
    workDao.add(plan.works);
    const double tBooks = t.nsecsElapsed() / 1e9;
    t.restart();
    const QList<Note> collided = noteDao.insert(plan.notes, [](int) {});
    const double tNotes = t.nsecsElapsed() / 1e9;
    std::printf("mixed import by phase: read %.3f s, headers of %d clippings %.3f s, resized "
                "highlights %.3f s (%d superseded), new clippings and their seconds %.3f s, books "
                "%.3f s, notes %.3f s (%d collided)\n",
                tRead, reading.total, tSplit, tMerge, superseded, tPlan, tBooks, tNotes,
                int(collided.size()));

    // Duplicate resolution: clippings in pairs at consecutive seconds with different texts, so
    // that the second of every pair walks past all the first ones.
    constexpr int PAIRS = 10000;
    QString pairs;
    for (int i = 0; i < PAIRS; ++i)
        for (int k = 0; k < 2; ++k)
            pairs += QStringLiteral("书 (者)\n") +
                     kindlegen::clippingHeader(QStringLiteral("标注"),
                                               QStringLiteral("位置 #%1-%2").arg(i).arg(i + 1),
                                               1704416400u + static_cast<unsigned int>(i)) +
                     QStringLiteral("\n\n文本 %1 %2\n==========\n").arg(i).arg(k);
    const QString pairsPath = dir.filePath(QStringLiteral("pairs.txt"));
    writeFile(pairsPath, pairs.toUtf8());
    print("10,000 pairs at consecutive seconds (20,000 clippings)", measure(pairsPath, file));
    openFresh(file);
    t.restart();
    const kindle::Plan pairsPlan = kindle::plan(kindle::readClippings(pairs).clippings);
    std::printf("  of which reading and placing them (no insert): %.3f s, %d notes\n",
                t.nsecsElapsed() / 1e9, int(pairsPlan.notes.size()));

    // A device whose clock stood still: every clipping of the file in the same second.
    constexpr int BURST = 3000;
    QString burst;
    for (int i = 0; i < BURST; ++i)
        burst += QStringLiteral("书 (者)\n") +
                 kindlegen::clippingHeader(QStringLiteral("标注"), QStringLiteral("位置 #1-2"),
                                           1704416400u) +
                 QStringLiteral("\n\n文本 %1\n==========\n").arg(i);
    const QString burstPath = dir.filePath(QStringLiteral("burst.txt"));
    writeFile(burstPath, burst.toUtf8());
    print("3,000 clippings of one second", measure(burstPath, file));

    // Headers crafted to make a backtracking pattern run for seconds each.
    QString header = QStringLiteral("- ");
    for (int i = 0; i < 100; ++i)
        header += QStringLiteral("-您在1的|");
    header += QStringLiteral("添加于");
    QString crafted;
    for (int i = 0; i < 2000; ++i)
        crafted += QStringLiteral("书 (者)\n") + header + QStringLiteral("\n\n文本\n==========\n");
    t.restart();
    const kindle::Reading craftedReading = kindle::readClippings(crafted);
    std::printf("2,000 crafted 605-character headers (%.1f MB) read in %.3f s, %d unreadable\n",
                crafted.toUtf8().size() / 1e6, t.nsecsElapsed() / 1e9, craftedReading.unreadable);
    db.close();

    // The same import on the database worker with a window on the GUI thread taking every
    // progress call, as in the app.
    std::vector<double> withWindow;
    int messages = 0;
    DB_Async.start();
    for (int run = 0; run < RUNS; ++run) {
        DB_Async.exe([&] { openFresh(file); });
        DB_Async.finish(60000);
        Window window;
        QElapsedTimer w;
        w.start();
        DB_Async.exe([&] { kindle::importFile(mixedPath, &window); });
        while (!window.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        withWindow.push_back(w.nsecsElapsed() / 1e9);
        messages = window.calls;
    }
    DB_Async.exe([] { db.close(); });
    DB_Async.finish(10000);
    DB_Async.close();
    DB_Async.wait(5000);
    std::printf("mixed import on the worker, progress to a window: %.3f s (%d messages)\n",
                median(withWindow), messages);
    return 0;
}

#include "bench_kindle.moc"
