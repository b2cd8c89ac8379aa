// Two homes of 100,000 items each (give another number: "bench_sync 10000") join one sync
// folder for the first time: the first home writes its items, the second writes its own and
// applies the first's, the first applies the second's, and both must then show the same
// records. Each round's time is printed next to its floor measured in the same run (reading the
// items from the database and writing them to one file with their SHA-256 for a round that
// writes; inserting as many rows bare in one transaction for one that applies), and the sync
// folder's size next to the databases'.
#include "core/cfg.h"
#include "core/startup.h"
#include "features/sync/sync.h"
#include "store/sqlite_manager.h"
#include "storegen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Home {
    QTemporaryDir dir;
    QString data() const { return dir.path() + QStringLiteral("/vesperly/vesperly"); }
};

QString syncDir;

void enter(Home& h) {
    db.close();
    cfg.data_dir = h.dir.path();
    cfg.computePaths();
    initPath();
    if (!openDatabase(h.dir.path() + QStringLiteral("/no-res"))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(cfg.db_file));
        std::exit(1);
    }
}

QStringList texts(const char* who, int n) {
    QStringList t;
    t.reserve(n);
    for (int k = 0; k < n; ++k)
        t << QStringLiteral("%1 %2: %3").arg(QLatin1String(who)).arg(k).arg(storegen::sentence(80));
    return t;
}

// Bare inserts of the texts as items of the first collection, in one transaction.
double insert(const QStringList& t) {
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q;
    q.exec(QStringLiteral("begin"));
    q.prepare(QStringLiteral("insert into pk(cid,cont,img,time,lst,tags,jm,bj,refids,refimgids) "
                             "values(1,?,'',?,0,'',0,0,'','')"));
    for (int k = 0; k < t.size(); ++k) {
        q.addBindValue(t.at(k));
        q.addBindValue(1700000000 + k);
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed\n");
            std::exit(1);
        }
    }
    QSqlQuery(QStringLiteral("commit"));
    return timer.nsecsElapsed() / 1e6;
}

// The floor of a round that writes: the items' texts read from the database and written into
// one file, with their SHA-256.
double writeFloor(const QString& dir) {
    QElapsedTimer timer;
    timer.start();
    QFile f(dir + QStringLiteral("/floor.bin"));
    f.open(QIODevice::WriteOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    QSqlQuery q;
    q.setForwardOnly(true);
    q.exec(QStringLiteral("select id, cont, time from pk"));
    while (q.next()) {
        const QByteArray b =
            q.value(1).toString().toUtf8() + q.value(0).toByteArray() + q.value(2).toByteArray();
        h.addData(b);
        f.write(b);
    }
    f.write(h.result());
    f.close();
    const double ms = timer.nsecsElapsed() / 1e6;
    f.remove();
    return ms;
}

qint64 treeSize(const QString& dir) {
    qint64 n = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        n += it.fileInfo().size();
    }
    return n;
}

double round(Home& h, const char* what, double floor) {
    enter(h);
    QElapsedTimer timer;
    timer.start();
    const syncfolder::Report r = syncfolder::syncNow({h.data(), syncDir, {}});
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!r.ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(r.message));
        std::exit(1);
    }
    std::printf("  %-46s %9.0f ms   floor %8.0f ms   x%6.2f   (written %d, applied %d)\n", what, ms,
                floor, ms / floor, r.written, r.applied);
    std::fflush(stdout);
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTemporaryDir shared;
    syncDir = shared.path() + QStringLiteral("/Sync");
    Home a, b;
    const QStringList ta = texts("laptop", n), tb = texts("desktop", n);

    std::printf("bench_sync: two homes of %d items each join one sync folder\n", n);
    enter(b);
    const double insertB = insert(tb);
    enter(a);
    const double insertA = insert(ta);
    std::printf("  %-46s %9.0f ms\n", "fill each home (bare inserts)", (insertA + insertB) / 2);
    const double floorWrite = writeFloor(shared.path());
    const double floorApply = (insertA + insertB) / 2;

    QElapsedTimer total;
    total.start();
    double t = round(a, "first home writes its items", floorWrite);
    t += round(b, "second home writes its own, applies the first's", floorWrite + floorApply);
    t += round(a, "first home applies the second's", floorApply);
    std::printf("  %-46s %9.0f ms   floor %8.0f ms   x%6.2f\n", "joined (the three rounds)", t,
                2 * (floorWrite + floorApply), t / (2 * (floorWrite + floorApply)));

    enter(a);
    const QString da = syncfolder::dump(a.data());
    const qint64 dbA = QFileInfo(cfg.db_file).size();
    enter(b);
    const QString db2 = syncfolder::dump(b.data());
    const qint64 dbB = QFileInfo(cfg.db_file).size();
    db.close();
    const bool same = da == db2 && da.contains(QStringLiteral("laptop %1:").arg(n - 1)) &&
                      da.contains(QStringLiteral("desktop %1:").arg(n - 1));
    const qint64 folder = treeSize(syncDir);
    std::printf("  %-46s %s\n", "both homes show the same records", same ? "yes" : "NO");
    std::printf("  %-46s %9.1f MB   database %8.1f MB   x%6.2f\n", "sync folder", folder / 1e6,
                (dbA + dbB) / 2e6, folder / ((dbA + dbB) / 2.0));
    return same ? 0 : 1;
}
