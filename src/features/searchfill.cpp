#include "features/searchfill.h"

#include "core/async.h"
#include "core/log.h"
#include "store/searchindex.h"

#include <QElapsedTimer>
#include <QObject>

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

} // namespace

void fillSearchIndexes(int batch) {
    DB_Async.exe([batch] {
        if (!searchindex::pending(Table::Items) && !searchindex::pending(Table::Notes))
            return;
        logger.info(QStringLiteral("search index fill begins"));
        auto run = std::make_shared<FillRun>();
        run->batch = batch;
        run->started.start();
        run->shown.start();
        step(run);
    });
}
