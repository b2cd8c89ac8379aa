// The tag operations of the facade.
#include "core/app.h"
#include "core/async.h"
#include "core/log.h"
#include "store/pkdao.h"
#include "store/tagdao.h"
#include "util/ut.h"

#include <QPointer>

namespace {
using Target = QPointer<QObject>;
} // namespace

void App::tagList(const QString& k, uint target, QObject* obj) {
    DB_Async.exe([k, target, obj = Target(obj)] {
        // One count query serves the whole list; a tag missing from the map shows 0.
        const QMap<unsigned int, unsigned int> counts = tagDao.countTag(target);
        QVariantList out;
        for (Tag& t : tagDao.list(k)) {
            t.n = counts.value(t.id, 0);
            out << t.toVMap();
        }
        logger.trace(QStringLiteral("app tagList k %2 target %3").arg(k).arg(target));
        invoke(obj, "onTagList", {k.isEmpty(), out});
    });
}

void App::addTag(const QString& tag, QObject* obj) {
    DB_Async.exe([tag, obj = Target(obj)] {
        // The name is looked up first, so a known name answers code 1 with its stored tag and adds
        // nothing; a new one answers 0.
        std::unique_ptr<Tag> existing = tagDao.getByName(tag);
        if (existing) {
            invoke(obj, "onAddTag", {1, existing->toVMap()});
            return;
        }
        Tag t;
        t.tag = tag;
        tagDao.add(&t);
        invoke(obj, "onAddTag", {0, t.toVMap()});
    });
}

void App::delTag(uint tid, QObject* obj) {
    DB_Async.exe([tid, obj = Target(obj)] {
        // Use on items and on notes both count: 2 items and 1 note give 3, so the tag stays and
        // the answer carries the 3.
        const unsigned int n =
            tagDao.countTag(tid, TagDao::TARGET_PK) + tagDao.countTag(tid, TagDao::TARGET_NOTE);
        if (n == 0)
            tagDao.del(tid);
        invoke(obj, "onDelete", {tid, n});
    });
}

// Answers through the callback id, with the tags string as it was passed in.
void App::updatePKTags(uint pkid, const QString& tags, uint cbid) {
    DB_Async.exe([pkid, tags, cbid] {
        pkDao.updatePKTags(pkid, tags);
        sendMsg(cbid,
                ut::col::createMap(QStringLiteral("pkid"), pkid, QStringLiteral("tags"), tags));
    });
}
