// Importing a large clippings file (read, parse, dedupe, store) next to its floor: the same rows
// written by a bare prepared-statement loop in one transaction, in the same run and on the same
// disk.
#include "kindle_gen.h"

#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "store/notedao.h"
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

constexpr int CLIPPINGS = 20000;
constexpr int BOOKS = 60;
constexpr int RUNS = 5;

// Receives the progress of an import on the GUI thread, as the main window does.
class Window final : public QObject {
    Q_OBJECT
public:
    int calls = 0;
    Q_INVOKABLE void onFinished(const QVariant&, const QVariant&, const QVariant&,
                                const QVariant&) {
        ++calls;
    }
};

void openFresh(const QString& file) {
    db.close();
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    cfg.db_file = file;
    openDatabase();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Rows {
    QList<QVariantList> works;
    QList<QVariantList> notes;
};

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
        for (int i = 0; i < 10; ++i)
            row << q.value(i);
        r.notes << row;
    }
    return r;
}

// The floor: one transaction, each statement prepared once, values bound by position.
void bareInsert(const Rows& rows) {
    QSqlDatabase d = QSqlDatabase::database();
    d.transaction();
    QSqlQuery w;
    w.prepare(QStringLiteral("insert into work(id,name,author,time,t) values(?,?,?,?,?)"));
    for (const QVariantList& row : rows.works) {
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
    d.commit();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const kindlegen::Generated g = kindlegen::generate(CLIPPINGS, BOOKS);
    const QString path = dir.filePath(QStringLiteral("My Clippings.txt"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(g.file);
    }
    const QString file = dir.filePath(QStringLiteral("bench.data"));
    std::printf("clippings file: %d clippings (%d notes) over %d books, %.1f MB\n", CLIPPINGS,
                g.notes, g.books, g.file.size() / 1e6);

    std::vector<double> import, floor;
    Rows rows;
    qlonglong stored = 0;
    for (int run = 0; run < RUNS; ++run) {
        openFresh(file);
        QElapsedTimer t;
        t.start();
        kindle::importFile(path, nullptr);
        import.push_back(t.nsecsElapsed() / 1e9);
        QSqlQuery c(QStringLiteral("select count(*) from note"));
        c.next();
        stored = c.value(0).toLongLong();
        if (run == 0)
            rows = readRows();

        openFresh(file);
        t.restart();
        bareInsert(rows);
        floor.push_back(t.nsecsElapsed() / 1e9);
    }

    // Where the time of one import goes, phase by phase.
    openFresh(file);
    QElapsedTimer t;
    t.start();
    bool readable = false;
    const QString text = kindle::readClippingsFile(path, &readable);
    const double tRead = t.nsecsElapsed() / 1e9;
    t.restart();
    const int clippingCount = kindle::readClippings(text).size();
    const double tSplit = t.nsecsElapsed() / 1e9;
    t.restart();
    auto [works, notes] = kindle::parseNote(text);
    const double tParse = t.nsecsElapsed() / 1e9;
    t.restart();
    workDao.add(works);
    const double tBooks = t.nsecsElapsed() / 1e9;
    t.restart();
    const QList<Note> collided = noteDao.insert(notes, [](int) {});
    const double tNotes = t.nsecsElapsed() / 1e9;
    t.restart();
    kindle::redoDuplicates(collided);
    const double tRedo = t.nsecsElapsed() / 1e9;

    // A device whose clock stood still: every clipping of the file in the same second.
    constexpr int BURST = 3000;
    QString burst;
    for (int i = 0; i < BURST; ++i)
        burst += QStringLiteral("书 (者)\n") +
                 kindlegen::clippingHeader(QStringLiteral("标注"), QStringLiteral("位置 #1-2"),
                                           1704416400u) +
                 QStringLiteral("\n\n文本 %1\n==========\n").arg(i);
    const QString burstPath = dir.filePath(QStringLiteral("burst.txt"));
    {
        QFile f(burstPath);
        f.open(QIODevice::WriteOnly);
        f.write(burst.toUtf8());
    }
    openFresh(file);
    t.restart();
    kindle::importFile(burstPath, nullptr);
    const double tBurst = t.nsecsElapsed() / 1e9;
    db.close();

    // The same import on the database worker with a window on the GUI thread taking every
    // progress call, as in the app.
    std::vector<double> withWindow;
    DB_Async.start();
    for (int run = 0; run < RUNS; ++run) {
        DB_Async.exe([&] { openFresh(file); });
        DB_Async.finish(60000);
        Window window;
        QElapsedTimer t;
        t.start();
        DB_Async.exe([&] { kindle::importFile(path, &window); });
        while (window.calls < g.notes)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        withWindow.push_back(t.nsecsElapsed() / 1e9);
    }
    DB_Async.exe([] { db.close(); });
    DB_Async.finish(10000);
    DB_Async.close();
    DB_Async.wait(5000);

    const double fl = median(floor);
    std::printf("notes stored: %lld\n", stored);
    std::printf("floor (bare prepared insert loop, one transaction): %.3f s\n", fl);
    std::printf("import (read, parse, dedupe, store), no window:     %.3f s  (%.2fx floor)\n",
                median(import), median(import) / fl);
    std::printf("import on the worker, progress to a window:         %.3f s  (%.2fx floor)\n",
                median(withWindow), median(withWindow) / fl);
    std::printf("(medians of %d runs)\n", RUNS);
    std::printf("one import by phase: read %.3f s, split %d clippings %.3f s, parse with time and "
                "book lookups %.3f s (split included), books %.3f s, notes %.3f s, %d "
                "collisions %.3f s\n",
                tRead, clippingCount, tSplit, tParse, tBooks, tNotes, int(collided.size()), tRedo);
    std::printf("%d clippings of one second (each moved to the next free second): %.3f s\n", BURST,
                tBurst);
    return 0;
}

#include "bench_kindle.moc"
