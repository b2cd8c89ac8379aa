// The tag operations, and the facade methods that run them on the database worker.
#include "features/tags.h"

#include "core/app.h"
#include "core/async.h"
#include "core/log.h"
#include "features/result.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "util/ut.h"

#include <QCoreApplication>

namespace tags {

// Both reads share why: after a failed count the tag query is skipped, so the first reason
// survives. A caller that passes no error sees just an empty list, the same as for no match.
QList<Tag> list(const QString& k, unsigned int target, QString* error) {
    QString why;
    const QMap<unsigned int, unsigned int> counts = tagDao.countTag(target, &why);
    QList<Tag> out = why.isEmpty() ? tagDao.list(k, &why) : QList<Tag>();
    if (!why.isEmpty()) {
        if (error)
            *error =
                QCoreApplication::translate("QObject", "The tags could not be read: %1").arg(why);
        return {};
    }
    // The loop takes references so that the counts land in out itself; a tag without an entry in
    // the map gets 0.
    for (Tag& t : out)
        t.n = counts.value(t.id, 0);
    LOG_TRACE(QStringLiteral("app tagList k %2 target %3").arg(k).arg(target));
    return out;
}

namespace {

QString notSaved(const QString& why) {
    return QCoreApplication::translate("QObject", "Not saved: %1").arg(why);
}

QString notDeleted(const QString& why) {
    return QCoreApplication::translate("QObject", "The tag was not deleted: %1").arg(why);
}

} // namespace

// A failed lookup ends here instead of passing for "not found"; otherwise a name that is already
// stored could be added again.
Result<Added> add(const QString& name) {
    Result<Added> r;
    const Stored<Tag> existing = tagDao.findByName(name);
    if (existing.failed()) {
        r.error = notSaved(existing.error);
        return r;
    }
    if (existing.found) {
        r.value.existed = true;
        r.value.tag = existing.value;
        return r;
    }
    r.value.tag.tag = name;
    if (!tagDao.add(&r.value.tag))
        r.error = notSaved(db.lastError());
    return r;
}

Result<unsigned int> remove(unsigned int tid) {
    Result<unsigned int> r;
    const Stored<unsigned int> items = tagDao.countTag(tid, TagDao::TARGET_PK);
    // A failed first count is carried over into notes, so the one check below covers both reads
    // and the second query is not run after a failure.
    const Stored<unsigned int> notes =
        items.failed() ? items : tagDao.countTag(tid, TagDao::TARGET_NOTE);
    if (notes.failed()) {
        r.error = notDeleted(notes.error);
        return r;
    }
    r.value = items.value + notes.value;
    // The && keeps del from running while the tag is in use: 3 items and 1 note give 4, which is
    // returned without an error.
    if (r.value == 0 && !tagDao.del(tid))
        r.error = notDeleted(db.lastError());
    return r;
}

QString setItemTags(unsigned int pkid, const QString& tags) {
    if (pkDao.updatePKTags(pkid, tags))
        return QString();
    return notSaved(db.lastError());
}

} // namespace tags

void App::tagList(const QString& k, uint target, QObject* obj) {
    answer(obj, "onTagList", [k, target] {
        QString error;
        // After a failure the list is empty but is still sent, so obj gets an answer besides the
        // status line's message; addTag and delTag send none then.
        const QList<Tag> list = tags::list(k, target, &error);
        if (!error.isEmpty())
            st(1, error);
        return reply(k.isEmpty(), toVMaps(list));
    });
}

// A tag that was not stored gets no answer: the panel keeps what was typed, and the status line
// says why.
void App::addTag(const QString& tag, QObject* obj) {
    answer(obj, "onAddTag", [tag]() -> Answer {
        const Result<tags::Added> r = tags::add(tag);
        if (!r.ok()) {
            st(1, r.error);
            return std::nullopt;
        }
        return reply(r.value.existed ? 1 : 0, r.value.tag.toVMap());
    });
}

void App::delTag(uint tid, QObject* obj) {
    answer(obj, "onDelete", [tid]() -> Answer {
        const Result<unsigned int> r = tags::remove(tid);
        if (!r.ok()) {
            st(1, r.error);
            return std::nullopt;
        }
        // The count tells the outcome: 0 means the tag was deleted, more means it is in use and
        // was kept.
        return reply(tid, r.value);
    });
}

// {"pkid", "tags"} as stored, or an empty map when they were not (the status line says why).
void App::updatePKTags(uint pkid, const QString& tags, uint cbid) {
    answerCallback(cbid, [pkid, tags] {
        const QString error = tags::setItemTags(pkid, tags);
        if (!error.isEmpty()) {
            st(1, error);
            return CallbackAnswer(QVariantMap());
        }
        return CallbackAnswer(
            ut::col::createMap(QStringLiteral("pkid"), pkid, QStringLiteral("tags"), tags));
    });
}
