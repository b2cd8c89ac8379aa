#include "features/kindle/import.h"

#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "features/kindle/merge.h"
#include "features/kindle/reader.h"
#include "features/kindle/timeline.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

#include <new>

namespace kindle {

namespace {

// "1 bookmark" or "3 bookmarks".
QString counted(int n, const char* one, const char* many) {
    return n == 1 ? QObject::tr(one) : QObject::tr(many).arg(n);
}

} // namespace

QString summary(const ImportStats& s) {
    if (!s.ok)
        return s.error;
    QStringList parts;
    if (s.notes == 0)
        parts << QObject::tr("No new notes");
    else
        parts << (s.notes == 1 ? QObject::tr("Imported 1 new note")
                               : QObject::tr("Imported %1 new notes").arg(s.notes)) +
                     QLatin1Char(' ') +
                     counted(s.books, QT_TRANSLATE_NOOP("QObject", "from 1 book"),
                             QT_TRANSLATE_NOOP("QObject", "from %1 books"));
    if (s.merged)
        parts << counted(s.merged, QT_TRANSLATE_NOOP("QObject", "1 resized highlight merged"),
                         QT_TRANSLATE_NOOP("QObject", "%1 resized highlights merged"));
    if (s.known)
        parts << QObject::tr("%1 known").arg(s.known);
    if (s.bookmarks)
        parts << counted(s.bookmarks, QT_TRANSLATE_NOOP("QObject", "1 bookmark"),
                         QT_TRANSLATE_NOOP("QObject", "%1 bookmarks"));
    if (s.empty)
        parts << counted(s.empty, QT_TRANSLATE_NOOP("QObject", "1 empty highlight"),
                         QT_TRANSLATE_NOOP("QObject", "%1 empty highlights"));
    if (s.limits)
        parts << counted(s.limits, QT_TRANSLATE_NOOP("QObject", "1 clipping-limit notice"),
                         QT_TRANSLATE_NOOP("QObject", "%1 clipping-limit notices"));
    if (s.unreadable)
        parts << QObject::tr("%1 unreadable").arg(s.unreadable);
    if (s.dropped)
        parts << QObject::tr("%1 not stored (no free second)").arg(s.dropped);
    return parts.join(QStringLiteral("; "));
}

namespace {
ImportStats importUnguarded(const QString& path, bool dryRun, const ImportProgress& progress);
} // namespace

ImportStats importClippings(const QString& path, bool dryRun, const ImportProgress& progress) {
    try {
        return importUnguarded(path, dryRun, progress);
    } catch (const std::bad_alloc&) {
        // Whatever was begun is undone: nothing is stored.
        if (db.inTransaction())
            db.rollback();
        ImportStats s;
        s.dryRun = dryRun;
        s.error = QObject::tr("The file is too large to be a clippings file.");
        logger.error(QStringLiteral("import %1 error: out of memory").arg(path));
        return s;
    }
}

namespace {

ImportStats importUnguarded(const QString& path, bool dryRun, const ImportProgress& progress) {
    ImportStats s;
    s.dryRun = dryRun;
    const QString name = QFileInfo(path).fileName();
    // The settings stay as they were after a failure, so that the change check keeps watching
    // the file that was imported last.
    bool readable = false;
    bool tooLarge = false;
    // The file as it is read now: the change check compares it with the file it meets later.
    const QFileInfo before(path);
    const QString text = readClippingsFile(path, &readable, &tooLarge);
    if (tooLarge) {
        s.error = QObject::tr("The file is too large to be a clippings file.");
        logger.error(QStringLiteral("import %1 error: %2 bytes").arg(path).arg(before.size()));
        return s;
    }
    if (!readable) {
        s.error = QObject::tr("Cannot read %1").arg(QDir::toNativeSeparators(path));
        logger.error(QStringLiteral("import %1 error: the file cannot be read").arg(path));
        return s;
    }
    Reading r = readClippings(text);
    if (cfg.kindle_merge)
        markSuperseded(r.clippings);
    s.clippings = r.total;
    s.bookmarks = r.bookmarks;
    s.empty = r.empty;
    s.limits = r.limits;
    s.unreadable = r.unreadable;
    s.firstUnreadable = r.firstUnreadable;
    if (r.total == 0)
        s.error = QObject::tr("No Kindle clippings found in %1").arg(name);
    else if (r.unreadable == r.total)
        s.error = QObject::tr("No clipping in %1 could be read; the first header is \"%2\"")
                      .arg(name, r.firstUnreadable.left(200));
    if (!s.error.isEmpty()) {
        logger.warn(QStringLiteral("import %1: %2").arg(path, s.error));
        return s;
    }
    // One transaction for the whole import: the books (and the times of stored ones), the
    // notes, the seconds found for collided ones and both settings are stored together or not
    // at all.
    if (!dryRun && !db.transaction()) {
        s.error = QObject::tr("The notes could not be stored; nothing was imported");
        logger.error(QStringLiteral("import %1 error: no transaction").arg(path));
        return s;
    }
    Plan p = plan(r.clippings, !dryRun, !cfg.kindle_merge);
    s.ok = true;
    s.merged = p.merged;
    s.known = p.known;
    s.dropped = p.dropped;
    s.books = p.books;
    s.booksAdded = p.works.size();
    s.planned = p.notes.size();
    LOG_DEBUG(QStringLiteral("parsed path %1 cont length %2 workds %3 notes %4")
                  .arg(path)
                  .arg(text.size())
                  .arg(p.works.size())
                  .arg(p.notes.size()));
    if (dryRun) {
        s.notes = p.notes.size() - p.hidden.size();
        return s;
    }
    QElapsedTimer timer;
    timer.start();
    const int total = p.notes.size();
    workDao.add(p.works);
    // Progress once the first note is in, then at most every 100 ms: a message per note would
    // cost more than storing it.
    QElapsedTimer shown;
    const QList<Note> collided = noteDao.insert(p.notes, [&progress, &shown, total](int i) {
        if (progress && i + 1 < total && (!shown.isValid() || shown.elapsed() >= 100)) {
            shown.start();
            progress(i + 1, total);
        }
    });
    const int stored = total - collided.size() + redoDuplicates(collided);
    // The superseded highlights just stored (collided ones keep their ids), and the stored
    // notes the text's clippings put out of sight or show again.
    QList<unsigned int> hidden;
    for (const int i : p.hidden)
        hidden << p.notes[i].id;
    noteDao.hideMerged(hidden);
    noteDao.setMergedAt(p.hide, true);
    noteDao.setMergedAt(p.show, false);
    envDao.set(ENV_K_LAST_IMP_PATH, path);
    envDao.set(ENV_K_LAST_IMP_TIME, ut::time::getTime());
    envDao.set(ENV_K_LAST_IMP_SIZE, QString::number(before.size()));
    envDao.set(ENV_K_LAST_IMP_MTIME, QString::number(before.lastModified().toMSecsSinceEpoch()));
    if (!db.commit()) {
        const int clippings = s.clippings;
        s = ImportStats();
        s.clippings = clippings;
        s.error = QObject::tr("The notes could not be stored; nothing was imported");
        logger.error(QStringLiteral("import %1 error: rolled back").arg(path));
        return s;
    }
    s.notes = qMax(0, stored - int(p.hidden.size()));
    logger.info(QStringLiteral("import finished %1 cost %2 ms").arg(total).arg(timer.elapsed()));
    return s;
}

// An import whose progress, end and summary go to tell (a window's functions).
using Tell = std::function<void(const char* method, const QVariantList& args)>;
ImportStats importTelling(const QString& path, bool dryRun, const ImportProgress& progress,
                          const Tell& tell) {
    const ImportStats s = importClippings(path, dryRun, [&](int done, int total) {
        tell("onFinished", {CONT_TYPE_BOOK, done, total, 0});
        if (progress)
            progress(done, total);
    });
    tell("onFinished", {CONT_TYPE_BOOK, s.planned, s.planned, 0});
    tell("setStat", {s.ok ? 0u : 1u, summary(s)});
    return s;
}

} // namespace

void importFile(const QString& path, const QPointer<QObject>& obj, ImportStats* stats,
                bool dryRun) {
    const ImportStats s =
        importTelling(path, dryRun, {}, [obj](const char* m, const QVariantList& a) {
            if (obj)
                invoke(obj, m, a);
        });
    if (stats)
        *stats = s;
}

ImportStats importToWindow(const QString& path, const ImportProgress& progress) {
    return importTelling(path, false, progress,
                         [](const char* m, const QVariantList& a) { invokeRoot(m, a); });
}

void checkImport() {
    // A check or an import that failed is tried again at the next check, and says why on the
    // status line once for each reason.
    static QString reported;
    const auto failed = [](const QString& text) {
        if (text == reported)
            return;
        reported = text;
        st(1, text);
    };
    const Stored<QString> last = envDao.find(ENV_K_LAST_IMP_PATH);
    const Stored<QString> size = envDao.find(ENV_K_LAST_IMP_SIZE);
    const Stored<QString> mtime = envDao.find(ENV_K_LAST_IMP_MTIME);
    const Stored<unsigned int> end = envDao.findUInt(ENV_K_LAST_IMP_TIME);
    for (const QString& why : {last.error, size.error, mtime.error, end.error})
        if (!why.isEmpty())
            return failed(
                QObject::tr("The clippings file imported last was not checked for changes: %1")
                    .arg(why));
    const QString path = ut::str::removePrefix(last.value, getFilePre());
    if (path.isEmpty() || !ut::file::exists(path))
        return;
    // The file changed when its size or its modification time is not what the last import
    // read; the clock of the device that wrote it, or of this machine, says nothing. An import
    // made before the two were kept goes by its end time once.
    const QFileInfo now(path);
    const bool changed =
        size.value.isEmpty() || mtime.value.isEmpty()
            ? now.lastModified().toSecsSinceEpoch() > end.value
            : size.value != QString::number(now.size()) ||
                  mtime.value != QString::number(now.lastModified().toMSecsSinceEpoch());
    if (changed) {
        qDebug() << "import" << path << now.size() << now.lastModified();
        // The books screen reads the result from the store when it is shown.
        const ImportStats s = importClippings(path);
        if (s.ok)
            reported.clear();
        else
            failed(summary(s));
    }
}

} // namespace kindle

void App::import(const QString& path, QObject* obj) {
    const QString p = ut::str::removePrefix(path, getFilePre());
    DB_Async.exe([p, target = QPointer<QObject>(obj)] { kindle::importFile(p, target); });
}

void App::checkImport() {
    DB_Async.exe([] { kindle::checkImport(); });
}

void App::checkExport() {
    if (cfg.exchange_data_dir.isEmpty())
        return;
    DB_Async.exe([] {
        const QString file = cfg.exchange_data_dir + QLatin1Char('/') + cfg.db_name;
        if (ut::file::exists(file))
            LOG_DEBUG(QStringLiteral("exchange %1 version %2")
                          .arg(file, envDao.get(ENV_K_LAST_EXCHANGE_VERSION)));
    });
}

void App::getLastPath(QObject* obj) {
    answer(obj, "onGetLastPath", [] {
        return reply(QStringList{envDao.get(ENV_K_LAST_IMP_PATH), envDao.get(ENV_K_LAST_IMP_TIME)});
    });
}
