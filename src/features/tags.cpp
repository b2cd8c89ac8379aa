// The tag operations, and the facade methods that run them on the database worker.
#include "features/tags.h"

#include "core/app.h"
#include "core/async.h"
#include "core/log.h"
#include "features/result.h"
#include "store/pkdao.h"
#include "store/tagdao.h"
#include "util/ut.h"

namespace tags {

QList<Tag> list(const QString& k, unsigned int target) {
    const QMap<unsigned int, unsigned int> counts = tagDao.countTag(target);
    QList<Tag> out = tagDao.list(k);
    for (Tag& t : out)
        t.n = counts.value(t.id, 0);
    LOG_TRACE(QStringLiteral("app tagList k %2 target %3").arg(k).arg(target));
    return out;
}

Added add(const QString& name) {
    Added r;
    if (std::unique_ptr<Tag> existing = tagDao.getByName(name)) {
        r.existed = true;
        r.tag = *existing;
        return r;
    }
    r.tag.tag = name;
    tagDao.add(&r.tag);
    return r;
}

unsigned int remove(unsigned int tid) {
    const unsigned int n =
        tagDao.countTag(tid, TagDao::TARGET_PK) + tagDao.countTag(tid, TagDao::TARGET_NOTE);
    if (n == 0)
        tagDao.del(tid);
    return n;
}

void setItemTags(unsigned int pkid, const QString& tags) {
    pkDao.updatePKTags(pkid, tags);
}

} // namespace tags

void App::tagList(const QString& k, uint target, QObject* obj) {
    answer(obj, "onTagList",
           [k, target] { return reply(k.isEmpty(), toVMaps(tags::list(k, target))); });
}

void App::addTag(const QString& tag, QObject* obj) {
    answer(obj, "onAddTag", [tag] {
        const tags::Added r = tags::add(tag);
        return reply(r.existed ? 1 : 0, r.tag.toVMap());
    });
}

void App::delTag(uint tid, QObject* obj) {
    answer(obj, "onDelete", [tid] { return reply(tid, tags::remove(tid)); });
}

void App::updatePKTags(uint pkid, const QString& tags, uint cbid) {
    answerCallback(cbid, [pkid, tags] {
        tags::setItemTags(pkid, tags);
        return CallbackAnswer(
            ut::col::createMap(QStringLiteral("pkid"), pkid, QStringLiteral("tags"), tags));
    });
}
