// The collection and item operations, and the facade methods that run them on the database
// worker and answer the window.
#include "features/items.h"

#include "content/docparser.h"
#include "content/external.h"
#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/cpb.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QImage>

#include <atomic>
#include <map>
#include <memory>

namespace {

constexpr int MAX_COL_NAME = 30;

// The requests of one kind that each list of the window has asked. A list asks again only once
// its earlier requests are stale to it (a search typed key by key asks once a key), so those
// still queued or running get an empty answer, which it drops, instead of a whole search each (a
// key of one or two characters reads every item). Asked on the window's thread.
class LatestAsked final {
public:
    // Records a request of `list`; the function tells, on any thread, whether it is stale.
    std::function<bool()> ask(QObject* list) {
        std::shared_ptr<std::atomic<quint64>>& latest = asked_[list];
        if (!latest)
            latest = std::make_shared<std::atomic<quint64>>(0);
        const quint64 mine = ++*latest;
        return [latest, mine] { return latest->load() != mine; };
    }

private:
    std::map<QObject*, std::shared_ptr<std::atomic<quint64>>> asked_;
};

// Runs `read` on the database worker unless the request is already stale, stopping the statement
// running once it goes stale. False when it is stale: its answer is then empty.
bool readUnlessStale(const std::function<bool()>& stale, const std::function<void()>& read) {
    if (!stale())
        db.cancellable(stale, read);
    return !stale();
}

// Why a folder may not be called name (already trimmed), empty when it may. `self` is the
// folder being renamed, 0 for a new one. The texts are the collections screen's own.
QString colNameError(const QString& name, uint self) {
    if (name.isEmpty())
        return QCoreApplication::translate("Collect", "Name is empty");
    if (name.toUcs4().size() > MAX_COL_NAME)
        return QCoreApplication::translate("Collect", "too long");
    for (const Collect& c : colDao.getAll())
        if (c.id != self && c.name == name)
            return QCoreApplication::translate("Collect", "Exists Already");
    return QString();
}

QList<PK> withExcerpts(QList<PK> list, const QString& key) {
    for (PK& pk : list)
        pk.simple_cont = extractSimpleCont(pk.cont, key);
    return list;
}

} // namespace

namespace items {

namespace {

// The message of a list of folders that could not be read, empty when it was.
QString foldersUnread(const QString& why) {
    return why.isEmpty()
               ? QString()
               : QCoreApplication::translate("QObject", "The folders could not be read: %1")
                     .arg(why);
}

} // namespace

QList<Collect> findCollects(const QString& k, bool* counted, QString* error) {
    QString why;
    QList<Collect> found = colDao.findCollects(k, counted, &why);
    if (error)
        *error = foldersUnread(why);
    return found;
}

QList<Collect> collects(const QString& k, QString* error) {
    QString why;
    if (!k.isEmpty()) {
        QList<Collect> found = colDao.getCollects(k, &why);
        if (error)
            *error = foldersUnread(why);
        return found;
    }
    // Every collection, empty ones with 0, counts taken from the counted list.
    QList<Collect> all = colDao.getAll();
    const QList<Collect> counted = colDao.getCollects(QString(), &why);
    if (error)
        *error = foldersUnread(why);
    for (Collect& c : all)
        for (const Collect& n : counted)
            if (n.id == c.id) {
                c.n = n.n;
                break;
            }
    return all;
}

Result<Collect> addCollect(const QString& text) {
    const QString name = text.trimmed();
    Result<Collect> r;
    r.error = colNameError(name, 0);
    if (!r.ok())
        return r;
    r.value.name = name;
    r.value.i = colDao.getMaxI() + 1;
    if (!colDao.add(&r.value))
        r.error = QCoreApplication::translate("QObject", "Not saved: %1").arg(db.lastError());
    return r;
}

QString renameCollect(unsigned int id, const QString& text) {
    const QString name = text.trimmed();
    const QString error = colNameError(name, id);
    if (error.isEmpty() && !colDao.updateName(id, name))
        return QCoreApplication::translate("QObject", "Not saved: %1").arg(db.lastError());
    return error;
}

QString deleteCollect(unsigned int id) {
    if (colDao.del(id))
        return QString();
    return QCoreApplication::translate("QObject", "The collection was not deleted: %1")
        .arg(db.lastError());
}

QString moveCollect(unsigned int id, unsigned int srcIndex, unsigned int dstIndex) {
    if (colDao.updateIndex(id, srcIndex, dstIndex))
        return QString();
    return QCoreApplication::translate("QObject", "The collections were not reordered: %1")
        .arg(db.lastError());
}

unsigned int countCollect(unsigned int cid) {
    return pkDao.countCol(cid);
}

bool collectExists(unsigned int id) {
    return colDao.getCollect(id) != nullptr;
}

QList<PK> newItems(unsigned int cid, unsigned int fromId) {
    return withExcerpts(pkDao.getNewPKList(cid, fromId), QString());
}

QList<PK> list(const QString& k, unsigned int cid, unsigned int fromId) {
    LOG_DEBUG(QStringLiteral("getPKList k %1 id %2 fromId %3").arg(k).arg(cid).arg(fromId));
    return withExcerpts(pkDao.getPKList(k, cid, fromId), k);
}

std::unique_ptr<PK> get(unsigned int id) {
    std::unique_ptr<PK> pk = pkDao.getPK(id);
    if (pk)
        pk->simple_cont = extractSimpleCont(pk->cont, QString());
    return pk;
}

Result<PK> add(unsigned int cid, const QString& text) {
    PK pk;
    pk.cont = text;
    pk.cid = cid;
    Result<PK> r;
    if (!pkDao.add(&pk)) {
        r.error = QCoreApplication::translate("QObject", "Not saved: %1").arg(db.lastError());
        return r;
    }
    const std::unique_ptr<PK> stored = pk.id ? get(pk.id) : nullptr;
    if (stored)
        r.value = *stored;
    else
        r.error = QCoreApplication::translate("QObject", "Failure.Not found the doc!");
    return r;
}

TextUpdate update(unsigned int id, const QString& cont, const QString& k) {
    TextUpdate u;
    const auto notSaved = [&u](const QString& why) {
        u.status = TextUpdate::Failed;
        u.error = QCoreApplication::translate("QObject", "Not saved: %1").arg(why);
    };
    const Stored<PK> pk = pkDao.find(id);
    if (pk.failed()) {
        notSaved(pk.error);
    } else if (!pk.found) {
        u.status = TextUpdate::NotFound;
    } else if (pk.value.cont == cont) {
        u.status = TextUpdate::Unchanged;
    } else if (pk.value.jm != 0) {
        u.status = TextUpdate::Encrypted;
    } else if (!pkDao.updatePK(id, cont, 0, ut::time::getTime())) {
        notSaved(db.lastError());
    } else {
        const QString tmp = tmpFilePath(id, false);
        if (ut::file::exists(tmp))
            writeTmpFile(tmp, cont);
        u.status = TextUpdate::Saved;
        u.cont = cont;
        u.simpleCont = extractSimpleCont(cont, k);
        u.simpleHtml = doc_parser.docToHtml(u.simpleCont, 0);
        u.html = doc_parser.docToHtml(cont, 0);
        u.imgs = extractImgs(cont, false);
    }
    return u;
}

QString move(unsigned int pkId, unsigned int cid) {
    if (pkDao.updateCid(pkId, cid))
        return QString();
    return QCoreApplication::translate("QObject", "The item was not moved: %1").arg(db.lastError());
}

int remove(unsigned int id, QString* error) {
    const auto failed = [error](const QString& why) {
        *error = QCoreApplication::translate("QObject", "The item was not deleted: %1").arg(why);
        return -2;
    };
    const Stored<PK> pk = pkDao.find(id);
    if (pk.failed())
        return failed(pk.error);
    if (!pk.found)
        return -1;
    if (!pk.value.img.isEmpty()) {
        // Unknown whether other texts show its image: it stays.
        const Stored<unsigned int> refs = pkDao.imgRefrences(pk.value.getImgLink(), pk.value.id);
        if (refs.failed())
            return failed(refs.error);
        if (refs.value != 0)
            return int(refs.value);
    }
    if (!pkDao.deletePK(id))
        return failed(db.lastError());
    return 0;
}

bool copy(unsigned int type, unsigned int id) {
    const std::unique_ptr<PK> pk = pkDao.getPK(id);
    if (!pk) {
        LOG_DEBUG(QStringLiteral("copy type %1 id %2 pk is null").arg(type).arg(id));
        return false;
    }
    LOG_DEBUG(QStringLiteral("copy type %1 id %2 cont len %3 img %4")
                  .arg(type)
                  .arg(id)
                  .arg(pk->cont.size())
                  .arg(pk->img.isEmpty() ? 0 : 1));
    switch (type) {
    case 0:
        if (!pk->img.isEmpty()) {
            const QImage img(cfg.img_dir + QLatin1Char('/') + pk->img);
            ft.exec([img] { ut::cpb::setImage(img); });
        }
        return true;
    case 1:
        if (pk->img.isEmpty())
            return false;
        ft.exec([link = pk->getImgLink()] { ut::cpb::setText(link); });
        return true;
    case 2:
        ft.exec([cont = pk->cont] { ut::cpb::setText(cont); });
        return true;
    default:
        return false;
    }
}

} // namespace items

namespace {

// The folder lists' requests, of both kinds: a new list of folders makes the counts asked for the
// last one stale.
LatestAsked& folderLists() {
    static LatestAsked lists;
    return lists;
}

} // namespace

void App::getCollects(const QString& k, QObject* obj) {
    // The folders holding hits of a search are asked once a key as it is typed, and a key of one
    // or two characters reads every item: a search is answered only while it is the list's
    // latest request, and as soon as the folders are known, before their counts where counting
    // reads every item. The plain list of folders is always answered.
    answer(
        obj, "onGetCollects", [k, search = !k.trimmed().isEmpty(), stale = folderLists().ask(obj)] {
            // An empty list from a database that did not open says so each time it is shown.
            const QString closed = databaseOpenError();
            if (!closed.isEmpty())
                st(1, closed);
            // A list that could not be read otherwise is answered empty, so that the list may ask
            // again, and the status line says why.
            QString error;
            if (!search) {
                const QList<Collect> all = items::collects(k, &error);
                if (!error.isEmpty() && closed.isEmpty())
                    st(1, error);
                return reply(toVMaps(all));
            }
            QList<Collect> found;
            bool counted = true;
            if (!readUnlessStale(stale, [&] { found = items::findCollects(k, &counted, &error); }))
                return reply(QVariantList());
            if (!error.isEmpty() && closed.isEmpty())
                st(1, error);
            QVariantList maps = toVMaps(found);
            if (!counted)
                for (QVariant& m : maps) {
                    QVariantMap folder = m.toMap();
                    folder.insert(QStringLiteral("total"), -1);
                    m = folder;
                }
            return reply(maps);
        });
}

void App::countCollects(const QString& k, QObject* obj) {
    answer(obj, "onCountCollects", [k, stale = folderLists().ask(obj)] {
        QList<Collect> found;
        QString error;
        if (!readUnlessStale(stale, [&] { found = items::collects(k, &error); }))
            return reply(QVariantList());
        if (!error.isEmpty())
            st(1, error);
        return reply(toVMaps(found));
    });
}

void App::addCol(const QString& name, QObject* obj) {
    answer(obj, "onAdded", [name] {
        const Result<Collect> r = items::addCollect(name);
        if (!r.ok())
            return reply(r.error, QVariantMap());
        // The new folder as the list shows it, without a count.
        QVariantMap m;
        m.insert(QStringLiteral("id"), r.value.id);
        m.insert(QStringLiteral("i"), r.value.i);
        m.insert(QStringLiteral("name"), r.value.name);
        return reply(QString(), m);
    });
}

void App::editCol(uint id, const QString& name, QObject* obj) {
    answer(obj, "onUpdated", [id, name] { return reply(items::renameCollect(id, name)); });
}

void App::delCol(uint id, uint cbid) {
    answerCallback(cbid, [id] {
        const QString error = items::deleteCollect(id);
        if (!error.isEmpty())
            st(1, error);
        return CallbackAnswer(qint64(error.isEmpty() ? 0 : -1));
    });
}

void App::sortingCol(uint id, uint srcIndex, uint dstIndex, uint cbid) {
    answerCallback(cbid, [id, srcIndex, dstIndex] {
        const QString error = items::moveCollect(id, srcIndex, dstIndex);
        if (!error.isEmpty())
            st(1, error);
        return CallbackAnswer(qint64(error.isEmpty() ? 0 : -1));
    });
}

void App::countCol(uint cid, uint cbid) {
    answerCallback(cbid, [cid] { return CallbackAnswer(items::countCollect(cid)); });
}

void App::getNewPKList(uint cid, uint fromId, QObject* obj) {
    answer(obj, "onGetNewPKList",
           [cid, fromId] { return reply(toVMaps(items::newItems(cid, fromId), false)); });
}

void App::getPKList(const QString& k, uint id, uint fromId, QObject* obj) {
    static LatestAsked pages;
    answer(obj, "pushPK", [key = k.trimmed(), id, fromId, stale = pages.ask(obj)] {
        QList<PK> found;
        if (!readUnlessStale(stale, [&] { found = items::list(key, id, fromId); }))
            return reply(QVariantList());
        return reply(toVMaps(found, false));
    });
}

void App::getPK(uint id, uint cbid) {
    answerCallback(cbid, [id]() -> CallbackAnswer {
        const std::unique_ptr<PK> pk = items::get(id);
        if (!pk)
            return std::nullopt;
        return pk->toVMap(true);
    });
}

void App::addPK(uint cid, const QString& txt, QObject* obj) {
    answer(obj, "onAdded", [cid, txt] {
        Result<PK> r = items::add(cid, txt);
        return r.ok() ? reply(QString(), r.value.toVMap(false)) : reply(r.error, QVariantMap());
    });
}

namespace {

// The answer the window reads: "st" the status; "error" when the database failed; the text,
// excerpt, their HTML and the images when saved.
QVariantMap toVMap(const items::TextUpdate& u) {
    QVariantMap m;
    m.insert(QStringLiteral("st"), int(u.status));
    if (u.status == items::TextUpdate::Failed)
        m.insert(QStringLiteral("error"), u.error);
    if (u.status == items::TextUpdate::Saved) {
        m.insert(QStringLiteral("simple_cont"), u.simpleCont);
        m.insert(QStringLiteral("cont"), u.cont);
        m.insert(QStringLiteral("simple_html"), u.simpleHtml);
        m.insert(QStringLiteral("html"), u.html);
        m.insert(QStringLiteral("imgs"), u.imgs);
    }
    return m;
}

} // namespace

void App::updatePK(uint id, const QString& cont, const QString& k, uint cbid) {
    answerCallback(cbid,
                   [id, cont, k] { return CallbackAnswer(toVMap(items::update(id, cont, k))); });
}

void App::updatePKCid(uint colIndex, uint pkId, uint cid, QObject* obj) {
    answer(obj, "onMoved", [colIndex, pkId, cid] {
        const QString error = items::move(pkId, cid);
        if (!error.isEmpty())
            st(1, error);
        return reply(colIndex, error.isEmpty());
    });
}

void App::deletePK(uint id, QObject* obj) {
    answer(obj, "onDeleted", [id]() -> Answer {
        QString error;
        const int refs = items::remove(id, &error);
        if (refs == -1)
            return std::nullopt;
        // A refusal of the database: the row stays, and the status line says why.
        if (refs < 0) {
            st(1, error);
            return QVariantList{-1};
        }
        return QVariantList{uint(refs)};
    });
}

void App::copyPK(uint type, uint id) {
    DB_Async.exe([type, id] {
        if (items::copy(type, id))
            st(0);
    });
}

void App::copy(const QString& s) {
    ut::cpb::setText(s);
    st(0);
}
