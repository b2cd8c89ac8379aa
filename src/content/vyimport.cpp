// Opening an exchange file for preview, and importing the previewed item: its images get
// permanent names in the year folder, each referenced image also becomes an item of
// "resources", and the item itself goes into the first collection.
#include "content/vyimport.h"

#include "content/global.h"
#include "content/vy.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "features/pick.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

namespace {

// Log lines carry the text's length, never the text: an item opened with its password is the
// plaintext of an encrypted item.
QString forLog(PK pk) {
    pk.cont = QStringLiteral("<%1 chars>").arg(pk.cont.size());
    return pk.toString();
}

QString forLog(QVariantMap map) {
    map.insert(
        QStringLiteral("cont"),
        QStringLiteral("<%1 chars>").arg(map.value(QStringLiteral("cont")).toString().size()));
    return ut::str::mapToStr(map);
}

void finished(const QVariant& param) {
    invokeRoot("onFinished", {QVariant(CONT_TYPE_PK), QVariant(-1), QVariant(-1), param});
}

} // namespace

QString copyImageAs(const QString& from, const QString& dir, const QString& stamp,
                    const QString& suffix) {
    const QByteArray data = ut::file::toByteArray(from);
    if (data.isEmpty())
        return QString();
    QString error;
    const QString name = ut::file::createNew(
        dir, stamp, suffix, [&data](QFile& f) { return f.write(data) == data.size(); }, &error);
    if (name.isEmpty())
        logger.error(QStringLiteral("copy res error %1 %2 in %3").arg(error, from, dir));
    return name;
}

void openVYInWindow(const QString& file) {
    const std::unique_ptr<PK> pk = vy.openFile(ut::file::localPath(file), QString());
    if (pk)
        invokeRoot("openVY", {QVariant(pk->toVMap(true))});
}

void importVY0(const QVariantMap& pkdata) {
    const bool debug = logger.isDebug();
    PK pk;
    pk.fill(pkdata);
    if (debug)
        logger.trace(QStringLiteral("importVY pkdata %1 -> %2").arg(forLog(pkdata), forLog(pk)));
    const QString uuid = pk.uuid;
    if (!isVYIdentifier(uuid)) {
        logger.error(QStringLiteral("importVY error uuid"));
        finished(QVariant(0));
        st(1, QObject::tr("This exchange file cannot be imported."));
        return;
    }
    const QString stamp0 = ut::time::getCurrentTimeStr();
    const QString year = stamp0.left(4);
    const QString tmpDir = cfg.img_dir + QStringLiteral("/tmp/") + uuid;
    const QString yearDir = cfg.img_dir + QLatin1Char('/') + year;

    // Only names inside this file's temporary folder are the file's images; any other text
    // that looks like an image name is left as it is.
    const QString prefix = QStringLiteral("tmp/") + uuid + QLatin1Char('/');
    auto tmpName = [&prefix](QString name) -> QString {
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        return name.startsWith(prefix) ? name.mid(prefix.size()) : QString();
    };
    const QStringList refs = extractImgsAsList(pk.cont, false);
    // The folder can hold more than this item shows: a preview opened with the password adds
    // the decrypted main image next to the encrypted one. Only what the item refers to is
    // copied, so a decrypted image never becomes a permanent plain file of an encrypted item.
    QSet<QString> wanted;
    if (!pk.img.isEmpty())
        wanted.insert(tmpName(pk.img));
    for (const QString& ref : refs)
        wanted.insert(tmpName(ref));

    QMap<QString, QString> nameMap;
    const QStringList entries = QDir(tmpDir).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& entry : entries) {
        if (!entry.endsWith(QStringLiteral(".png")) || !wanted.contains(entry))
            continue;
        const int dot = entry.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            continue;
        QDir().mkpath(yearDir);
        // One stamp for the whole import, the one the year folder comes from; the counter keeps
        // the names apart.
        const QString name =
            copyImageAs(tmpDir + QLatin1Char('/') + entry, yearDir, stamp0, entry.mid(dot));
        if (name.isEmpty())
            continue;
        nameMap.insert(entry, name);
        if (debug) {
            logger.debug(QStringLiteral("nameMap k %1 v %2").arg(entry, name));
            logger.debug(
                QStringLiteral("copy res %1 to %2")
                    .arg(tmpDir + QLatin1Char('/') + entry, yearDir + QLatin1Char('/') + name));
        }
    }
    if (debug)
        logger.debug(QStringLiteral("nameMap %1").arg(ut::str::mapToStr(nameMap)));

    if (debug)
        logger.debug(QStringLiteral("exists main img %1 refs size %2")
                         .arg(pk.img.isEmpty() ? 0 : 1)
                         .arg(refs.size()));
    unsigned int resId = colDao.getIDByName(FOLDER_RESOURCES);
    if (debug)
        logger.debug(QStringLiteral("find res folder %1 %2").arg(resId).arg(FOLDER_RESOURCES));
    if ((!pk.img.isEmpty() || !refs.isEmpty()) && resId == 0) {
        Collect col;
        col.name = FOLDER_RESOURCES;
        col.i = colDao.getMaxI() + 1;
        colDao.add(&col);
        resId = colDao.getIDByName(FOLDER_RESOURCES);
        if (debug)
            logger.debug(QStringLiteral("add folder %1").arg(col.toString()));
    }

    auto permanent = [&](const QString& name) -> QString {
        const QString entry = tmpName(name);
        const QString mapped = entry.isEmpty() ? QString() : nameMap.value(entry);
        return mapped.isEmpty() ? QString() : year + QLatin1Char('/') + mapped;
    };

    if (!pk.img.isEmpty()) {
        // A main image that was not copied is dropped rather than left pointing at a
        // temporary folder that goes at shutdown.
        const QString img = permanent(pk.img);
        if (debug)
            logger.debug(QStringLiteral("rename main img %1 to %2").arg(pk.img, img));
        pk.img = img;
    }
    QStringList seen;
    for (const QString& ref : refs) {
        if (seen.contains(ref))
            continue;
        seen << ref;
        const QString img = permanent(ref);
        if (img.isEmpty())
            continue;
        pk.cont.replace(ref, img, Qt::CaseSensitive);
        if (debug)
            logger.debug(QStringLiteral("replace ref %1 to %2").arg(ref, img));
        PK res;
        res.cid = resId;
        res.img = img;
        pkDao.add(&res);
        if (debug)
            logger.debug(QStringLiteral("add ref pk %1").arg(res.toString()));
    }

    const std::unique_ptr<Collect> first = colDao.getCollectByIndex(0);
    if (first)
        pk.cid = first->id;
    pkDao.add(&pk);
    if (debug)
        logger.debug(QStringLiteral("add pk %1").arg(forLog(pk)));

    const std::unique_ptr<Collect> res = resId ? colDao.getCollect(resId) : nullptr;
    if (res) {
        res->n = pkDao.countCol(resId);
        if (debug)
            logger.debug(QStringLiteral("ret resCol %1").arg(res->toString()));
        finished(QVariant(res->toVMap()));
    } else {
        finished(QVariant(0));
    }
}

void App::openVYFile(const QString& file, const QString& pwd, unsigned int cbid) {
    const QString path = ut::file::localPath(file);
    VYStatus status = VYStatus::Ok;
    const std::unique_ptr<PK> pk = vy.openFile(path, pwd, &status);
    if (pk) {
        sendMsg(cbid, pk->toVMap(true));
        return;
    }
    st(1, status == VYStatus::WrongPassword ? QObject::tr("Wrong password.")
                                            : QObject::tr("This is no readable exchange file."));
}

void App::importVY(const QVariantMap& pkdata) {
    DB_Async.exe([pkdata] { importVY0(pkdata); });
}
