// Opening an exchange file for preview, and importing the previewed item: its images get
// permanent names in the year folder, each referenced image also becomes an item of
// "resources", and the item itself goes into the first collection.
#include "content/vyimport.h"

#include "content/global.h"
#include "content/vy.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <memory>
#include <new>
#include <optional>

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

// Stores an item inside the import's transaction; one that fails (the store logged why)
// dooms the transaction, so the import is stored whole or not at all.
bool addChecked(PK* pk) {
    if (pkDao.add(pk))
        return true;
    db.fail();
    return false;
}

// The record of an import's copies in the year folder while the import is not stored: the year
// and the stamp that their names begin with, in a file of the folder "importing". It goes once
// the import is stored or undone; one left behind names an import that was cut short (the
// process killed), whose copies no item refers to, and the next start removes those.
QString pendingDir() {
    return cfg.base_dir + QStringLiteral("/importing");
}

class PendingCopies final {
public:
    explicit PendingCopies(const ImportPlaces& at)
        : path(pendingDir() + QLatin1Char('/') + at.stamp + QLatin1Char('-') +
               QString::number(QCoreApplication::applicationPid())) {
        QDir().mkpath(pendingDir());
        const QString err = ut::file::writeData(
            path, (at.year + QLatin1Char('\n') + at.stamp).toUtf8(), ut::PERM_DATA);
        written = err.isEmpty();
        if (!written)
            logger.error(QStringLiteral("importVY cannot write %1: %2").arg(path, err));
    }
    // The record stays when the import ended without deciding (out of memory half-way): the
    // next start looks at its copies then.
    ~PendingCopies() {
        if (settled)
            ut::file::rm(path);
    }
    PendingCopies(const PendingCopies&) = delete;
    PendingCopies& operator=(const PendingCopies&) = delete;

    // Without the record a cut-short import could leave copies nobody removes: nothing is copied.
    bool written = false;
    // The import was stored, or its copies removed.
    bool settled = false;

private:
    QString path;
};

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
        if (addChecked(&res))
            ++added;
        LOG_DEBUG(QStringLiteral("add ref pk %1").arg(res.toString()));
    }
    return added;
}

VYImport importChecked(const QVariantMap& pkdata) {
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
    const bool hasImages = !pk.img.isEmpty() || !refs.isEmpty();
    std::optional<PendingCopies> pending;
    if (hasImages) {
        pending.emplace(at);
        if (!pending->written) {
            result.failed = true;
            return result;
        }
    }
    // The images are copied first, then the item and its resource items are stored in one
    // transaction: a failure or a crash never leaves resource items without their item.
    const QMap<QString, QString> nameMap = copyShownImages(at, pk, refs);
    LOG_DEBUG(QStringLiteral("exists main img %1 refs size %2")
                  .arg(pk.img.isEmpty() ? 0 : 1)
                  .arg(refs.size()));
    const bool began = db.transaction();
    const unsigned int resId = resourcesCollection(hasImages);
    if (hasImages && resId == 0)
        db.fail();
    const unsigned int added = rewriteReferences(at, nameMap, refs, resId, &pk);

    // The item itself goes into the first collection, after the resource items of its images.
    const Stored<unsigned int> first = colDao.firstID();
    bool stored = false;
    if (first.failed() || first.value == 0) {
        // Never into collection 0, where no list shows it.
        logger.error(QStringLiteral("importVY error no first collection %1").arg(first.error));
        db.fail();
    } else {
        pk.cid = first.value;
        stored = addChecked(&pk);
    }
    LOG_DEBUG(QStringLiteral("add pk %1").arg(forLog(pk)));
    if (!began || !db.commit() || !stored) {
        logger.error(QStringLiteral("importVY error: the item and its images were not stored"));
        for (const QString& name : nameMap)
            ut::file::rm(at.yearDir + QLatin1Char('/') + name);
        result.failed = true;
    } else {
        result.id = pk.id;
        result.added = added + 1;
    }
    if (pending)
        pending->settled = true;

    if (const std::unique_ptr<Collect> res = resId ? colDao.getCollect(resId) : nullptr) {
        res->n = pkDao.countCol(resId);
        LOG_DEBUG(QStringLiteral("ret resCol %1").arg(res->toString()));
        result.resources = *res;
    }
    return result;
}

} // namespace

VYImport importVYItem(const QVariantMap& pkdata) {
    // An image too large for the memory there is an import that fails, not the end of the
    // program.
    try {
        return importChecked(pkdata);
    } catch (const std::bad_alloc&) {
        logger.error(QStringLiteral("importVY error: out of memory"));
        if (db.inTransaction())
            db.rollback();
        VYImport failed;
        failed.accepted = true;
        failed.failed = true;
        return failed;
    }
}

void removeInterruptedImports() {
    const QDir dir(pendingDir());
    const QStringList records = dir.entryList(QDir::Files | QDir::NoSymLinks);
    for (const QString& record : records) {
        const QStringList lines = ut::file::readFile(dir.filePath(record)).split(QLatin1Char('\n'));
        const QString year = lines.value(0).trimmed(), stamp = lines.value(1).trimmed();
        // Names as the import forms them: digits only, so nothing outside the year folder.
        static const QRegularExpression yearForm(QStringLiteral("^\\d{4}$"));
        static const QRegularExpression stampForm(QStringLiteral("^\\d{14}\\.\\d{3}$"));
        if (!yearForm.match(year).hasMatch() || !stampForm.match(stamp).hasMatch()) {
            ut::file::rm(dir.filePath(record));
            continue;
        }
        const QDir yearDir(cfg.img_dir + QLatin1Char('/') + year);
        bool answered = true;
        int removed = 0;
        for (const QString& name :
             yearDir.entryList({stamp + QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks)) {
            const QChar after = name.at(stamp.size());
            if (after != QLatin1Char('.') && after != QLatin1Char('_'))
                continue;
            // Only a clear "no item shows it" removes a copy; a database that does not answer
            // keeps it, and the record, for the next start.
            QSqlQuery q;
            q.prepare(QStringLiteral("select count(*) from pk where img=:img"));
            q.bindValue(QStringLiteral(":img"), year + QLatin1Char('/') + name);
            if (!q.exec() || !q.next()) {
                answered = false;
                continue;
            }
            if (q.value(0).toLongLong() == 0 && QFile::remove(yearDir.filePath(name)))
                ++removed;
        }
        if (answered)
            ut::file::rm(dir.filePath(record));
        logger.log(LOG_LEVEL_WARN,
                   QStringLiteral("an import of %1 was cut short: %2 copied images removed")
                       .arg(stamp)
                       .arg(removed));
    }
}
