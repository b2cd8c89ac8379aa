// Item encryption: the two steps (encrypt or decrypt into the user interface and a temporary
// copy of the main image) and the commit that installs them.
#include "content/encrypt.h"

#include "content/external.h"
#include "content/global.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// What the last step on an item produced. The commit installs exactly that, or nothing: a copy
// left by an older step, a step on an item that changed meanwhile, or a text that is not the one
// the step delivered is refused.
struct Step {
    unsigned int jm = 0; // the flag the item had when the step was made
    QString img;
    QString cont;
    bool hasCopy = false;
    QByteArray digest;
};

QMutex stepsMutex;
QHash<unsigned int, Step> steps;

void putStep(unsigned int id, const Step& step) {
    QMutexLocker lock(&stepsMutex);
    steps.insert(id, step);
}

void dropStep(unsigned int id) {
    QMutexLocker lock(&stepsMutex);
    steps.remove(id);
}

bool takeStep(unsigned int id, Step* step) {
    QMutexLocker lock(&stepsMutex);
    if (!steps.contains(id))
        return false;
    *step = steps.take(id);
    return true;
}

QString tmpCopyPath(const QString& img) {
    return cfg.tmp_dir + QLatin1Char('/') + img;
}

QString imgPath(const QString& img) {
    return cfg.img_dir + QLatin1Char('/') + img;
}

QByteArray digestOf(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// Writes the temporary copy for the owner only: it may hold the plain image of an encrypted item.
bool writeCopy(const QString& img, const QByteArray& data) {
    const QString path = tmpCopyPath(img);
    QDir().mkpath(QFileInfo(path).path());
    const QString err = ut::file::writePrivate(path, data);
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("write tmp img error %1 %2").arg(err, path));
        return false;
    }
    return true;
}

QString wrongPassword() {
    return QObject::tr("Wrong password, or the item is damaged.");
}

Result<QVariantMap> failure(const QString& text) {
    Result<QVariantMap> r;
    r.error = text;
    return r;
}

Result<QVariantMap> success(const QVariantMap& m) {
    Result<QVariantMap> r;
    r.value = m;
    return r;
}

} // namespace

Result<QVariantMap> stepEncrypt(PK item, const QString& k) {
    PK* p = &item;
    if (p->jm == 0) {
        Step step;
        step.jm = 0;
        step.img = p->img;
        // One derivation of the key for the text and the image: they share the salt.
        ut::cipher::Password pw(k);
        if (!p->cont.isEmpty()) {
            const int before = p->cont.size();
            QString plain = p->cont;
            p->cont = pw.sealText(plain);
            ut::cipher::wipe(&plain);
            if (p->cont.isEmpty()) {
                logger.error(QStringLiteral("encrypt pk id %1 cont failed").arg(p->id));
                dropStep(p->id);
                return failure(QObject::tr("The item cannot be encrypted."));
            }
            LOG_DEBUG(
                QStringLiteral("encrypt pk cont len %1 -> %2").arg(before).arg(p->cont.size()));
        }
        if (!p->img.isEmpty()) {
            const QString path = imgPath(p->img);
            QByteArray png = ut::img::toByteArray(path, QStringLiteral("PNG"));
            // An empty copy would replace the image with nothing on commit.
            if (png.isEmpty()) {
                logger.error(
                    QStringLiteral("encrypt pk id %1 img unreadable %2").arg(p->id).arg(path));
                dropStep(p->id);
                return failure(QObject::tr("The image of this item cannot be read."));
            }
            const QByteArray data = pw.seal(png);
            const int pngSize = png.size();
            ut::cipher::wipe(&png);
            if (data.isEmpty() || !writeCopy(p->img, data)) {
                dropStep(p->id);
                return failure(QObject::tr("The encrypted image cannot be written."));
            }
            step.hasCopy = true;
            step.digest = digestOf(data);
            LOG_DEBUG(QStringLiteral("encrypt pk img %1 %2 tmp img %3 %4")
                          .arg(QString::number(pngSize), path, QString::number(data.size()),
                               tmpCopyPath(p->img)));
        }
        step.cont = p->cont;
        putStep(p->id, step);
    }
    QVariantMap m;
    m.insert(QStringLiteral("cid"), p->cid);
    m.insert(QStringLiteral("cont"), p->cont);
    m.insert(QStringLiteral("simple_cont"), extractSimpleCont(p->cont, QString()));
    return success(m);
}

Result<QVariantMap> stepDecrypt(PK item, const QString& k) {
    PK* p = &item;
    Step step;
    const bool encrypted = p->jm != 0;
    if (encrypted) {
        step.jm = p->jm;
        step.img = p->img;
        ut::cipher::Password pw(k);
        if (!p->cont.isEmpty()) {
            const int before = p->cont.size();
            bool ok = false;
            const QString plain = pw.decryptText(p->cont, &ok);
            if (!ok) {
                logger.info(QStringLiteral("decrypt id %1 wrong password").arg(p->id));
                return failure(wrongPassword());
            }
            p->cont = plain;
            LOG_DEBUG(QStringLiteral("decrypt id %1 cont len %2 -> %3")
                          .arg(p->id)
                          .arg(before)
                          .arg(p->cont.size()));
        }
        if (!p->img.isEmpty()) {
            const QString path = imgPath(p->img);
            const QByteArray raw = ut::file::toByteArray(path);
            if (raw.isEmpty()) {
                logger.error(
                    QStringLiteral("decrypt id %1 img unreadable %2").arg(p->id).arg(path));
                return failure(QObject::tr("The image of this item cannot be read."));
            }
            bool ok = false;
            QByteArray plain = pw.decrypt(raw, &ok);
            // The encrypt step always stores PNG: in the old format, which has no tag, anything
            // else is a wrong password.
            if (!ok || (!ut::cipher::isV2(raw) && !plain.startsWith(PNG_SIGNATURE))) {
                logger.info(QStringLiteral("decrypt id %1 wrong password").arg(p->id));
                return failure(wrongPassword());
            }
            step.digest = digestOf(plain);
            const bool written = writeCopy(p->img, plain);
            ut::cipher::wipe(&plain);
            if (!written)
                return failure(QObject::tr("The decrypted image cannot be written."));
            step.hasCopy = true;
            LOG_DEBUG(QStringLiteral("decrypt id %1 img %2 len %3 tmpImg %4")
                          .arg(QString::number(p->id), path, QString::number(raw.size()),
                               tmpCopyPath(p->img)));
        }
    }
    p->simple_cont = extractSimpleCont(p->cont, QString());
    const QVariantMap m = p->toVMap(true);
    if (encrypted) {
        // The text as delivered (the map normalises line ends) is what the commit gets back.
        step.cont = m.value(QStringLiteral("cont")).toString();
        putStep(p->id, step);
    }
    return success(m);
}

QString sizedImageName(const QString& img, const QByteArray& data) {
    QStringList parts = img.split(QLatin1Char('.'));
    if (parts.size() < 3 || parts.last() != QLatin1String("png"))
        return img;
    const int n = parts.size();
    if (parts.at(n - 3).toUInt() != 0 && parts.at(n - 2).toUInt() != 0)
        return img;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (size.width() <= 0 || size.height() <= 0)
        return img;
    parts[n - 3] = QString::number(size.width());
    parts[n - 2] = QString::number(size.height());
    return parts.join(QLatin1Char('.'));
}

namespace {

// The commit never writes over an image: the transformed image gets a new name next to the old
// one, the row is switched to it in one transaction, and the old file goes after. A journal entry
// (one small file per item, written before the new image) lets the next start finish or undo a
// commit that a crash interrupted: the row's image name says which side won.
struct Journal {
    unsigned int id = 0;
    QString oldImg;
    QString newImg;
    // The old file is still shown by other items or notes (or is their main image): it stays.
    bool keepOld = false;
};

QString journalDir() {
    return cfg.base_dir + QStringLiteral("/commits");
}

QString journalPath(unsigned int id) {
    return journalDir() + QLatin1Char('/') + QString::number(id);
}

bool writeJournal(const Journal& j) {
    QDir().mkpath(journalDir());
    const QString path = journalPath(j.id);
    const QByteArray text =
        (QString::number(j.id) + QLatin1Char('\n') + j.oldImg + QLatin1Char('\n') + j.newImg +
         QLatin1Char('\n') + (j.keepOld ? QStringLiteral("keep") : QStringLiteral("drop")) +
         QLatin1Char('\n'))
            .toUtf8();
    // Whole or not there: written aside, then renamed into place.
    const QString part = path + QStringLiteral(".part");
    const QString err = ut::file::writeData(part, text, ut::PERM_PRIVATE);
    if (!err.isEmpty() || std::rename(QFile::encodeName(part).constData(),
                                      QFile::encodeName(path).constData()) != 0) {
        logger.error(QStringLiteral("ensureEncryptOrDecrypt journal error %1 %2").arg(err, path));
        ut::file::rm(part);
        return false;
    }
    return true;
}

bool readJournal(const QString& path, Journal* j) {
    const QStringList lines =
        QString::fromUtf8(ut::file::toByteArray(path)).split(QLatin1Char('\n'));
    if (lines.size() < 4)
        return false;
    bool ok = false;
    j->id = lines[0].toUInt(&ok);
    j->oldImg = lines[1];
    j->newImg = lines[2];
    j->keepOld = lines[3] == QLatin1String("keep");
    return ok && j->id != 0 && !j->newImg.isEmpty();
}

// A name under img_dir that stays inside it.
bool insideImgDir(const QString& img) {
    const QString root = QDir::cleanPath(cfg.img_dir);
    return !img.isEmpty() &&
           QDir::cleanPath(root + QLatin1Char('/') + img).startsWith(root + QLatin1Char('/'));
}

// The new name: the old one's folder, a fresh time stamp, the old one's size part (".w.h.png",
// the last three parts of the name). Empty when no free name is found.
QString newImageName(const QString& img) {
    const int slash = img.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? img.left(slash + 1) : QString();
    const QStringList parts = img.mid(slash + 1).split(QLatin1Char('.'));
    const QString suffix =
        parts.size() >= 4 ? QLatin1Char('.') + parts.mid(parts.size() - 3).join(QLatin1Char('.'))
                          : QStringLiteral(".png");
    const QString stamp = ut::time::getCurrentTimeStr();
    for (int n = 0; n < 1000; ++n) {
        const QString name =
            folder + stamp + (n ? QLatin1Char('_') + QString::number(n) : QString()) + suffix;
        if (name != img && !QFileInfo::exists(imgPath(name)) &&
            !QFileInfo::exists(imgPath(name) + QStringLiteral(".part")))
            return name;
    }
    return QString();
}

void (*commitHook)(CommitStage) = nullptr;

void reached(CommitStage stage) {
    if (commitHook)
        commitHook(stage);
}

// Writes the new image file aside and moves it to its name, never over an existing file.
bool writeNewImage(const QString& img, const QByteArray& data) {
    const QString target = imgPath(img);
    const QString part = target + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(target).path());
    const QString err = ut::file::writeData(part, data, ut::PERM_DATA);
    reached(CommitStage::ImagePart);
    const QByteArray p = QFile::encodeName(part);
    const QByteArray t = QFile::encodeName(target);
    if (!err.isEmpty() || ::link(p.constData(), t.constData()) != 0) {
        logger.error(QStringLiteral("ensureEncryptOrDecrypt write error %1 %2").arg(err, target));
        ::unlink(p.constData());
        return false;
    }
    ::unlink(p.constData());
    return true;
}

// Whether texts other than the item's own ciphertext show `img`, or other items have it as their
// main image. A decrypting item's kept reference list may name the item itself; its text is
// rewritten to the new name, so that one does not count.
bool shownElsewhere(const PK& pk) {
    const QString link = QStringLiteral("!(") + pk.img + QLatin1Char(')');
    unsigned int shows = pkDao.countImgRefrence(link, pk.id);
    const QString self = QLatin1Char('#') + QString::number(pk.id) + QLatin1Char('#');
    if (pk.jm != 0 && pk.refimgids.contains(self) && shows > 0)
        --shows;
    return shows > 0 || pkDao.countImg(pk.img) > 1;
}

// The item's row as stored: false when the database cannot say.
bool storedImage(unsigned int id, bool* exists, QString* img) {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select img from pk where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec())
        return false;
    *exists = q.next();
    *img = *exists ? q.value(0).toString() : QString();
    return true;
}

} // namespace

int commitStep(unsigned int id, const QString& cont) {
    const std::unique_ptr<PK> pk = pkDao.getPK(id);
    if (!pk)
        return 1;
    Step step;
    if (!takeStep(id, &step) || step.jm != pk->jm || step.img != pk->img || step.cont != cont) {
        logger.warn(
            QStringLiteral("ensureEncryptOrDecrypt id %1 refused: no matching step").arg(id));
        return 2;
    }
    const bool decrypting = pk->jm != 0;
    QString text = cont.isEmpty() ? pk->cont : cont;
    const QString copy = step.hasCopy ? tmpCopyPath(pk->img) : QString();
    bool changed = !cont.isEmpty();
    if (changed)
        LOG_DEBUG(QStringLiteral("ensureEncryptOrDecrypt id %1 jm %2").arg(id).arg(pk->jm));
    Journal journal;
    journal.id = id;
    journal.oldImg = pk->img;
    if (step.hasCopy) {
        QByteArray data = ut::file::toByteArray(copy);
        if (data.isEmpty() || digestOf(data) != step.digest) {
            logger.warn(
                QStringLiteral("ensureEncryptOrDecrypt id %1 refused: copy changed").arg(id));
            ut::file::rm(copy);
            return 2;
        }
        if (!insideImgDir(pk->img)) {
            logger.error(QStringLiteral("ensureEncryptOrDecrypt id %1 refused: image %2 outside "
                                        "the image folder")
                             .arg(QString::number(id), pk->img));
            return 2;
        }
        // A decrypted image may carry the size 0.0 in its name, given while it could not be
        // decoded (an encrypted exchange file imported without its password): it gets its real
        // size.
        const QString sized = decrypting ? sizedImageName(pk->img, data) : pk->img;
        journal.newImg = newImageName(sized);
        journal.keepOld = shownElsewhere(*pk);
        LOG_DEBUG(QStringLiteral("ensureEncryptOrDecrypt exists enOrDecryptFile %1 id %2 "
                                 "jm %3 -> %4")
                      .arg(imgPath(pk->img), QString::number(id), QString::number(pk->jm),
                           journal.newImg));
        const bool noted = !journal.newImg.isEmpty() && writeJournal(journal);
        if (noted)
            reached(CommitStage::Journal);
        const bool written = noted && writeNewImage(journal.newImg, data);
        if (written)
            reached(CommitStage::Image);
        if (decrypting)
            ut::cipher::wipe(&data);
        if (!written) {
            if (!journal.newImg.isEmpty())
                ut::file::rm(imgPath(journal.newImg));
            ut::file::rm(journalPath(id));
            return 2;
        }
        // The plaintext shows its own image under the new name.
        if (decrypting)
            text.replace(pk->img, journal.newImg, Qt::CaseSensitive);
        changed = true;
    }
    if (changed) {
        const unsigned int jm = pk->jm == 0 ? 1 : 0;
        db.transaction();
        if (!journal.newImg.isEmpty())
            pkDao.updateImg(id, journal.newImg);
        reached(CommitStage::InTransaction);
        pkDao.updatePK(id, text, jm, ut::time::getTime());
        if (!db.commit()) {
            logger.error(QStringLiteral("ensureEncryptOrDecrypt id %1 store failed").arg(id));
            if (!journal.newImg.isEmpty()) {
                ut::file::rm(imgPath(journal.newImg));
                ut::file::rm(journalPath(id));
            }
            return 2;
        }
        reached(CommitStage::Stored);
    }
    if (!journal.newImg.isEmpty()) {
        if (!journal.keepOld)
            ut::file::rm(imgPath(journal.oldImg));
        else
            logger.info(QStringLiteral("ensureEncryptOrDecrypt id %1 keeps %2: other items show "
                                       "it")
                            .arg(QString::number(id), journal.oldImg));
        reached(CommitStage::OldRemoved);
        ut::file::rm(journalPath(id));
        LOG_DEBUG(QStringLiteral("ensureEncryptOrDecrypt id %1 img %2 -> %3")
                      .arg(QString::number(id), journal.oldImg, journal.newImg));
    }
    if (!copy.isEmpty())
        ut::file::rm(copy);
    // The external editor's file of the item holds its plaintext.
    if (changed && pk->jm == 0)
        removeEditFile(id);
    return 0;
}

namespace testing {
void setCommitHook(void (*hook)(CommitStage)) {
    commitHook = hook;
}
} // namespace testing

void finishInterruptedCommits() {
    const QStringList names = QDir(journalDir()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = journalDir() + QLatin1Char('/') + name;
        Journal j;
        if (name.endsWith(QStringLiteral(".part")) || !readJournal(path, &j)) {
            // Cut short before it was in place: no image was written after it.
            ut::file::rm(path);
            continue;
        }
        bool exists = false;
        QString img;
        if (!storedImage(j.id, &exists, &img)) {
            logger.error(QStringLiteral("interrupted commit of item %1 left for the next start: "
                                        "the database cannot be read")
                             .arg(j.id));
            continue;
        }
        const bool switched = exists && img == j.newImg;
        if (switched && !j.keepOld && insideImgDir(j.oldImg))
            ut::file::rm(imgPath(j.oldImg));
        if (!switched && insideImgDir(j.newImg)) {
            ut::file::rm(imgPath(j.newImg));
            ut::file::rm(imgPath(j.newImg) + QStringLiteral(".part"));
        }
        ut::file::rm(path);
        logger.info(QStringLiteral("interrupted commit of item %1 %2")
                        .arg(QString::number(j.id),
                             switched ? QStringLiteral("finished") : QStringLiteral("undone")));
    }
}

void removeStaleImageCopies() {
    // The steps' copies keep the image's relative name, so they live in sub-folders; the files
    // directly in tmp_dir belong to external editing.
    const QStringList dirs = QDir(cfg.tmp_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString root = cfg.data_dir + QLatin1Char('/') + cfg.app_name;
    for (const QString& d : dirs)
        ut::file::removeTreeInside(cfg.tmp_dir + QLatin1Char('/') + d, root);
    ut::file::removeTreeInside(cfg.img_dir + QStringLiteral("/tmp"), root);
    // The edit files stay for the items still being edited, but not the plaintext of items
    // encrypted since; which those are the database says, once it is open (the worker opens it
    // first).
    DB_Async.exe([] {
        finishInterruptedCommits();
        removeEncryptedEditFiles();
    });
}
