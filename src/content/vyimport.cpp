// Opening an exchange file for preview, and importing the previewed item: its images get
// permanent names in the year folder, each referenced image also becomes an item of
// "resources", and the item itself goes into the first collection.
#include "content/vyimport.h"

#include "content/global.h"
#include "content/vy.h"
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

namespace {

// Where the images of one import come from and go to. Only names inside this file's temporary
// folder are the file's images; any other text that looks like an image name is left as it is.
struct ImportPlaces {
    explicit ImportPlaces(const QString& uuid)
        : stamp(ut::time::getCurrentTimeStr()), year(stamp.left(4)),
          tmpDir(cfg.img_dir + QStringLiteral("/tmp/") + uuid),
          yearDir(cfg.img_dir + QLatin1Char('/') + year),
          prefix(QStringLiteral("tmp/") + uuid + QLatin1Char('/')) {}

    // The file name inside the temporary folder, or empty for a name from elsewhere.
    [[nodiscard]] QString tmpName(QString name) const {
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        return name.startsWith(prefix) ? name.mid(prefix.size()) : QString();
    }

    // One stamp for the whole import, the one the year folder comes from; the counter of
    // copyImageAs keeps the names apart.
    const QString stamp;
    const QString year;
    const QString tmpDir;
    const QString yearDir;
    const QString prefix;
};

// Copies the images the item shows into the year folder; temporary name to permanent name. The
// folder can hold more than this item shows: a preview opened with the password adds the
// decrypted main image next to the encrypted one. Only what the item refers to is copied, so a
// decrypted image never becomes a permanent plain file of an encrypted item.
QMap<QString, QString> copyShownImages(const ImportPlaces& at, const PK& pk,
                                       const QStringList& refs) {
    QSet<QString> wanted;
    if (!pk.img.isEmpty())
        wanted.insert(at.tmpName(pk.img));
    for (const QString& ref : refs)
        wanted.insert(at.tmpName(ref));
    QMap<QString, QString> nameMap;
    const QStringList entries =
        QDir(at.tmpDir).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& entry : entries) {
        if (!entry.endsWith(QStringLiteral(".png")) || !wanted.contains(entry))
            continue;
        const int dot = entry.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            continue;
        QDir().mkpath(at.yearDir);
        const QString from = at.tmpDir + QLatin1Char('/') + entry;
        const QString name = copyImageAs(from, at.yearDir, at.stamp, entry.mid(dot));
        if (name.isEmpty())
            continue;
        nameMap.insert(entry, name);
        LOG_DEBUG(
            QStringLiteral("copy res %1 to %2").arg(from, at.yearDir + QLatin1Char('/') + name));
    }
    LOG_DEBUG(QStringLiteral("nameMap %1").arg(ut::str::mapToStr(nameMap)));
    return nameMap;
}

// The id of the "resources" collection; created when `needed` and missing, else 0 when missing.
unsigned int resourcesCollection(bool needed) {
    unsigned int resId = colDao.getIDByName(FOLDER_RESOURCES);
    LOG_DEBUG(QStringLiteral("find res folder %1 %2").arg(resId).arg(FOLDER_RESOURCES));
    if (needed && resId == 0) {
        Collect col;
        col.name = FOLDER_RESOURCES;
        col.i = colDao.getMaxI() + 1;
        colDao.add(&col);
        resId = colDao.getIDByName(FOLDER_RESOURCES);
        LOG_DEBUG(QStringLiteral("add folder %1").arg(col.toString()));
    }
    return resId;
}

// Points the item's main image and references at the permanent copies; each copied reference
// also becomes an item of the resources collection. A main image that was not copied is dropped
// rather than left pointing at a temporary folder that goes at shutdown. Returns the number of
// resource items added.
unsigned int rewriteReferences(const ImportPlaces& at, const QMap<QString, QString>& nameMap,
                               const QStringList& refs, unsigned int resId, PK* pk) {
    auto permanent = [&](const QString& name) -> QString {
        const QString entry = at.tmpName(name);
        const QString mapped = entry.isEmpty() ? QString() : nameMap.value(entry);
        return mapped.isEmpty() ? QString() : at.year + QLatin1Char('/') + mapped;
    };
    if (!pk->img.isEmpty()) {
        const QString img = permanent(pk->img);
        LOG_DEBUG(QStringLiteral("rename main img %1 to %2").arg(pk->img, img));
        pk->img = img;
    }
    unsigned int added = 0;
    QStringList seen;
    for (const QString& ref : refs) {
        if (seen.contains(ref))
            continue;
        seen << ref;
        const QString img = permanent(ref);
        if (img.isEmpty())
            continue;
        pk->cont.replace(ref, img, Qt::CaseSensitive);
        LOG_DEBUG(QStringLiteral("replace ref %1 to %2").arg(ref, img));
        PK res;
        res.cid = resId;
        res.img = img;
        pkDao.add(&res);
        if (res.id != 0)
            ++added;
        LOG_DEBUG(QStringLiteral("add ref pk %1").arg(res.toString()));
    }
    return added;
}

} // namespace

VYImport importVYItem(const QVariantMap& pkdata) {
    PK pk;
    pk.fill(pkdata);
    LOG_TRACE(QStringLiteral("importVY pkdata %1 -> %2").arg(forLog(pkdata), forLog(pk)));
    VYImport result;
    if (!isVYIdentifier(pk.uuid)) {
        logger.error(QStringLiteral("importVY error uuid"));
        return result;
    }
    result.accepted = true;
    const ImportPlaces at(pk.uuid);
    const QStringList refs = extractImgsAsList(pk.cont, false);
    const QMap<QString, QString> nameMap = copyShownImages(at, pk, refs);
    LOG_DEBUG(QStringLiteral("exists main img %1 refs size %2")
                  .arg(pk.img.isEmpty() ? 0 : 1)
                  .arg(refs.size()));
    const unsigned int resId = resourcesCollection(!pk.img.isEmpty() || !refs.isEmpty());
    result.added = rewriteReferences(at, nameMap, refs, resId, &pk);

    // The item itself goes into the first collection, after the resource items of its images.
    const Stored<unsigned int> first = colDao.firstID();
    if (first.failed() || first.value == 0) {
        // Never into collection 0, where no list shows it.
        logger.error(QStringLiteral("importVY error no first collection %1").arg(first.error));
        return result;
    }
    pk.cid = first.value;
    pkDao.add(&pk);
    LOG_DEBUG(QStringLiteral("add pk %1").arg(forLog(pk)));
    if (pk.id != 0) {
        result.id = pk.id;
        ++result.added;
    }

    if (const std::unique_ptr<Collect> res = resId ? colDao.getCollect(resId) : nullptr) {
        res->n = pkDao.countCol(resId);
        LOG_DEBUG(QStringLiteral("ret resCol %1").arg(res->toString()));
        result.resources = *res;
    }
    return result;
}
