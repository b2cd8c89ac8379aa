// The collection and item operations of the facade: every one posts its work to the database
// worker and answers the object (or callback id) it was given.
#include "content/docparser.h"
#include "content/external.h"
#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "util/cpb.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>

namespace {

// Writes simple_cont into the caller's own records, which is why the list is not const. It is set
// before toVMap so that the map is built from the completed record.
QVariantList toMaps(QList<PK>& list, const QString& key) {
    QVariantList out;
    out.reserve(list.size());
    for (PK& pk : list) {
        pk.simple_cont = extractSimpleCont(pk.cont, key);
        out << pk.toVMap(false);
    }
    return out;
}

using Target = QPointer<QObject>;

constexpr int MAX_COL_NAME = 30;

// Why a folder may not be called name (already trimmed), empty when it may. `self` is the
// folder being renamed, 0 for a new one. The texts are the collections screen's own.
QString colNameError(const QString& name, uint self) {
    if (name.isEmpty())
        return QCoreApplication::translate("Collect", "Name is empty");
    // The length is counted in Unicode code points, not UTF-16 units, so a character stored as a
    // surrogate pair counts once. A name of 30 passes, one of 31 is refused.
    if (name.toUcs4().size() > MAX_COL_NAME)
        return QCoreApplication::translate("Collect", "too long");
    // Leaving out self lets a folder be saved under the name it already has. The comparison is
    // case-sensitive, so "Work" and "work" count as different names.
    for (const Collect& c : colDao.getAll())
        if (c.id != self && c.name == name)
            return QCoreApplication::translate("Collect", "Exists Already");
    return QString();
}

} // namespace

void App::getCollects(const QString& k, QObject* obj) {
    DB_Async.exe([k, obj = Target(obj)] {
        QVariantList out;
        if (k.isEmpty()) {
            // Every collection, empty ones with 0, counts taken from the counted list.
            QList<Collect> all = colDao.getAll();
            const QList<Collect> counted = colDao.getCollects(QString());
            // The order is that of getAll, and only n is taken from the counted list. If getAll
            // gives A, B, C and the counted list has A with 4 and C with 1, the answer is A 4, B
            // with the count it came with, C 1.
            for (Collect& c : all) {
                for (const Collect& n : counted)
                    if (n.id == c.id) {
                        c.n = n.n;
                        break;
                    }
                out << c.toVMap();
            }
        } else {
            // With a search text only the collections returned for k are sent; those it leaves out
            // are not added from getAll.
            for (const Collect& c : colDao.getCollects(k))
                out << c.toVMap();
        }
        invoke(obj, "onGetCollects", {QVariant(out)});
    });
}

void App::addCol(const QString& text, QObject* obj) {
    // The name is trimmed once, as it is captured, so the text that is checked is exactly the text
    // that is stored. Check and insert share one job, which keeps other jobs on this worker from
    // adding the same name in between.
    DB_Async.exe([name = text.trimmed(), obj = Target(obj)] {
        const QString error = colNameError(name, 0);
        if (!error.isEmpty()) {
            invoke(obj, "onAdded", {error, QVariantMap()});
            return;
        }
        Collect c;
        c.name = name;
        // The new folder gets the position after the highest one in use: with a maximum of 6 it
        // becomes 7.
        c.i = colDao.getMaxI() + 1;
        colDao.add(&c);
        // The map is built after the insert because the id is read from the record that was passed
        // to add. The empty string in front of it in the answer means there was no error.
        QVariantMap m;
        m.insert(QStringLiteral("id"), c.id);
        m.insert(QStringLiteral("i"), c.i);
        m.insert(QStringLiteral("name"), c.name);
        invoke(obj, "onAdded", {QString(), m});
    });
}

void App::editCol(uint id, const QString& text, QObject* obj) {
    DB_Async.exe([id, name = text.trimmed(), obj = Target(obj)] {
        const QString error = colNameError(name, id);
        if (error.isEmpty())
            colDao.updateName(id, name);
        // Both outcomes are answered here: an empty text means the name was accepted, otherwise it
        // is the reason and the stored name was left alone.
        invoke(obj, "onUpdated", {error});
    });
}

void App::delCol(uint id, uint cbid) {
    DB_Async.exe([id, cbid] {
        colDao.del(id);
        sendMsg(cbid, qint64(0));
    });
}

void App::sortingCol(uint id, uint srcIndex, uint dstIndex, uint cbid) {
    DB_Async.exe([id, srcIndex, dstIndex, cbid] {
        colDao.updateIndex(id, srcIndex, dstIndex);
        sendMsg(cbid, qint64(0));
    });
}

void App::countCol(uint cid, uint cbid) {
    DB_Async.exe([cid, cbid] { sendMsg(cbid, pkDao.countCol(cid)); });
}

void App::getNewPKList(uint cid, uint fromId, QObject* obj) {
    DB_Async.exe([cid, fromId, obj = Target(obj)] {
        QList<PK> list = pkDao.getNewPKList(cid, fromId);
        invoke(obj, "onGetNewPKList", {QVariant(toMaps(list, QString()))});
    });
}

void App::getPKList(const QString& k, uint id, uint fromId, QObject* obj) {
    const QString key = k.trimmed();
    // The level is tested first so that the message is not put together when debug output is off.
    if (logger.isDebug())
        logger.debug(QStringLiteral("getPKList k %1 id %2 fromId %3").arg(key).arg(id).arg(fromId));
    // The same trimmed key selects the items and is then handed to toMaps for their short texts,
    // so both steps work from one search text.
    DB_Async.exe([key, id, fromId, obj = Target(obj)] {
        QList<PK> list = pkDao.getPKList(key, id, fromId);
        invoke(obj, "pushPK", {QVariant(toMaps(list, key))});
    });
}

void App::getPK(uint id, uint cbid) {
    DB_Async.exe([id, cbid] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk)
            return;
        pk->simple_cont = extractSimpleCont(pk->cont, QString());
        sendMsg(cbid, pk->toVMap(true));
    });
}

void App::addPK(uint cid, const QString& txt, QObject* obj) {
    DB_Async.exe([cid, txt, obj = Target(obj)] {
        PK pk;
        pk.cont = txt;
        pk.cid = cid;
        // An id still at 0 after add skips the read and counts as not stored. The answer is then
        // built from the row read back, not from the local record.
        pkDao.add(&pk);
        // Read back, so the answer never carries an id that was not stored.
        const std::unique_ptr<PK> stored = pk.id ? pkDao.getPK(pk.id) : nullptr;
        if (!stored) {
            invoke(obj, "onAdded",
                   {QCoreApplication::translate("QObject", "Failure.Not found the doc!"),
                    QVariantMap()});
            return;
        }
        stored->simple_cont = extractSimpleCont(stored->cont, QString());
        invoke(obj, "onAdded", {QString(), stored->toVMap(false)});
    });
}

void App::updatePK(uint id, const QString& cont, const QString& k, uint cbid) {
    DB_Async.exe([id, cont, k, cbid] {
        // The answer's "st" tells the outcome: 1 no such item, 2 text unchanged, 3 jm is not 0, 0
        // stored. The tests run in that order, so unchanged text on an item with a non-zero jm
        // gives 2, not 3. The texts and images are added only with 0.
        QVariantMap m;
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk) {
            m.insert(QStringLiteral("st"), 1);
        } else if (pk->cont == cont) {
            m.insert(QStringLiteral("st"), 2);
        } else if (pk->jm != 0) {
            m.insert(QStringLiteral("st"), 3);
        } else {
            pkDao.updatePK(id, cont, 0, ut::time::getTime());
            const QString tmp = tmpFilePath(id, false);
            // The temporary file is rewritten only if it already exists, so that it follows the
            // new text; an edit does not create one.
            if (ut::file::exists(tmp))
                writeTmpFile(tmp, cont);
            // The short text is made with the caller's k, so it is cut for the search the caller
            // passed in. Short and full text are both sent as plain text and as HTML.
            const QString simple = extractSimpleCont(cont, k);
            m.insert(QStringLiteral("st"), 0);
            m.insert(QStringLiteral("simple_cont"), simple);
            m.insert(QStringLiteral("cont"), cont);
            m.insert(QStringLiteral("simple_html"), doc_parser.docToHtml(simple, 0));
            m.insert(QStringLiteral("html"), doc_parser.docToHtml(cont, 0));
            m.insert(QStringLiteral("imgs"), extractImgs(cont, false));
        }
        sendMsg(cbid, m);
    });
}

void App::updatePKCid(uint colIndex, uint pkId, uint cid, QObject* obj) {
    DB_Async.exe([colIndex, pkId, cid, obj = Target(obj)] {
        pkDao.updateCid(pkId, cid);
        // colIndex plays no part in the move; it is handed back unchanged so that the receiver can
        // tell which entry the answer is about.
        invoke(obj, "onMoved", {colIndex});
    });
}

void App::deletePK(uint id, QObject* obj) {
    DB_Async.exe([id, obj = Target(obj)] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk)
            return;
        // An item with an image is deleted only when the count for its image link is 0. With a
        // count of 2 the row stays and onDeleted receives 2; after a deletion it receives 0. Items
        // without an image skip the count.
        if (!pk->img.isEmpty()) {
            const unsigned int refs = pkDao.countImgRefrence(pk->getImgLink(), pk->id);
            if (refs != 0) {
                invoke(obj, "onDeleted", {refs});
                return;
            }
        }
        pkDao.deletePK(id);
        invoke(obj, "onDeleted", {0});
    });
}

void App::copyPK(uint type, uint id) {
    DB_Async.exe([type, id] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk) {
            logger.debug(QStringLiteral("copy type %1 id %2 pk is null").arg(type).arg(id));
            return;
        }
        if (logger.isDebug())
            logger.debug(
                QStringLiteral("copy type %1 id %2 pk %3").arg(type).arg(id).arg(pk->toString()));
        // Type 0 copies the picture, 1 the image link and 2 the item's text; other values do
        // nothing.
        switch (type) {
        case 0:
            if (!pk->img.isEmpty()) {
                // The file is decoded here on the worker, which QImage allows, and the clipboard
                // call is passed to ft because Qt's clipboard is meant for the GUI thread. The
                // lambda holds its own copy of the image, as it may run after this job has ended.
                const QImage img(cfg.img_dir + QLatin1Char('/') + pk->img);
                ft.exec([img] { ut::cpb::setImage(img); });
            }
            st(0);
            break;
        case 1:
            // Without an image there is no link to copy, and both the clipboard and the status are
            // left as they were.
            if (!pk->img.isEmpty()) {
                const QString link = pk->getImgLink();
                ft.exec([link] { ut::cpb::setText(link); });
                st(0);
            }
            break;
        case 2: {
            const QString cont = pk->cont;
            ft.exec([cont] { ut::cpb::setText(cont); });
            st(0);
            break;
        }
        default:
            break;
        }
    });
}

void App::copy(const QString& s) {
    // The text is already at hand, so this runs directly on the calling thread, with no database
    // job and no detour through ft.
    ut::cpb::setText(s);
    st(0);
}
