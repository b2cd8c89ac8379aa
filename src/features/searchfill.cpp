#include "features/searchfill.h"

#include "core/async.h"
#include "core/log.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSqlQuery>
#include <QTimer>

#include <atomic>

#include <map>
#include <memory>

namespace {

using searchindex::Table;

struct FillRun final {
    QElapsedTimer started;
    QElapsedTimer shown;
    int batch = 500;
    bool told = false;
    // Rows still to index and rows to index in all, per table, as the last step left them.
    std::map<Table, std::pair<qint64, qint64>> left;
};

void step(const std::shared_ptr<FillRun>& run) {
    for (Table t : {Table::Items, Table::Notes}) {
        if (!searchindex::pending(t))
            continue;
        const searchindex::Fill f = searchindex::fillStep(t, run->batch);
        if (!f.ok) {
            logger.error(QStringLiteral("search index fill stopped"));
            st(1, QObject::tr("The search index could not be built: searches read every text"));
            return;
        }
        run->left[t] = {f.left, f.total};
        if (!run->told || run->shown.elapsed() >= 500) {
            qint64 left = 0;
            qint64 total = 0;
            for (const auto& [table, figures] : run->left) {
                left += figures.first;
                total += figures.second;
            }
            const int percent = total > 0 ? int(100 - left * 100 / total) : 100;
            st(0, QObject::tr("Building the search index: %1%").arg(percent));
            run->told = true;
            run->shown.restart();
        }
        DB_Async.exe([run] { step(run); });
        return;
    }
    logger.info(QStringLiteral("search index filled in %1 s")
                    .arg(double(run->started.elapsed()) / 1000.0, 0, 'f', 1));
    if (run->told)
        st(0, QObject::tr("Search index ready"));
}

// Whether queued rows are being taken in (steps posted and not yet run out).
std::atomic<bool> indexing{false};

// Whether the file can be written at once. Another program's lock (the tool's import, a copy
// being made) leaves the queue to a later round rather than holding up the window's requests
// behind the lock wait.
bool writableNow() {
    const int wait = db.busyTimeout();
    db.setBusyTimeout(0);
    QSqlQuery q;
    const bool free =
        q.exec(QStringLiteral("begin immediate")) && q.exec(QStringLiteral("rollback"));
    db.setBusyTimeout(wait);
    return free;
}

// Takes the rows written since into the indexes, a batch per closure, until none is left.
void indexStep(int batch) {
    if (!writableNow()) {
        indexing = false;
        return;
    }
    for (Table t : {Table::Items, Table::Notes}) {
        const qint64 n = searchindex::queued(t);
        if (n <= 0)
            continue;
        if (!searchindex::indexQueued(t, batch)) {
            // Left for the next round; the searches read the queued rows meanwhile.
            indexing = false;
            return;
        }
        DB_Async.exe([batch] { indexStep(batch); });
        return;
    }
    indexing = false;
}

void indexQueuedRows(int batch) {
    if (indexing.exchange(true))
        return;
    DB_Async.exe([batch] {
        if (!db.isOpen()) {
            indexing = false;
            return;
        }
        indexStep(batch);
    });
}

} // namespace

void fillSearchIndexes(int batch) {
    DB_Async.exe([batch] {
        if (!db.isOpen() ||
            (!searchindex::pending(Table::Items) && !searchindex::pending(Table::Notes)))
            return;
        logger.info(QStringLiteral("search index fill begins"));
        auto run = std::make_shared<FillRun>();
        run->batch = batch;
        run->started.start();
        run->shown.start();
        step(run);
    });
}

void keepSearchIndexes(int everyMs, int batch) {
    // The written rows are few between two rounds (a pick, an edit) or a whole import; either
    // way a round is a few closures on the worker, each short.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [batch] { indexQueuedRows(batch); });
    timer->start(everyMs);
}
