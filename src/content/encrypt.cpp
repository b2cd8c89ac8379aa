// Item encryption: the two steps (encrypt or decrypt into the user interface and a temporary
// copy of the main image) and the commit that installs them.
#include "content/encrypt.h"

#include "content/external.h"
#include "content/global.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/pkdao.h"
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
        if (!p->cont.isEmpty()) {
            const int before = p->cont.size();
            p->cont = ut::cipher::encryptTextAES(k, p->cont);
            LOG_DEBUG(
                QStringLiteral("encrypt pk cont len %1 -> %2").arg(before).arg(p->cont.size()));
        }
        if (!p->img.isEmpty()) {
            const QString path = imgPath(p->img);
            const QByteArray png = ut::img::toByteArray(path, QStringLiteral("PNG"));
            // An empty copy would replace the image with nothing on commit.
            if (png.isEmpty()) {
                logger.error(
                    QStringLiteral("encrypt pk id %1 img unreadable %2").arg(p->id).arg(path));
                dropStep(p->id);
                return failure(QObject::tr("The image of this item cannot be read."));
            }
            const QByteArray data = ut::cipher::encryptAES(k, png);
            if (!writeCopy(p->img, data)) {
                dropStep(p->id);
                return failure(QObject::tr("The encrypted image cannot be written."));
            }
            step.hasCopy = true;
            step.digest = digestOf(data);
            LOG_DEBUG(QStringLiteral("encrypt pk img %1 %2 tmp img %3 %4")
                          .arg(QString::number(png.size()), path, QString::number(data.size()),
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
        if (!p->cont.isEmpty()) {
            const int before = p->cont.size();
            bool ok = false;
            const QString plain = ut::cipher::decryptTextAES(k, p->cont, &ok);
            if (!ok) {
                logger.info(QStringLiteral("decrypt id %1 wrong password").arg(p->id));
                return failure(QObject::tr("Wrong password."));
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
            const QByteArray plain = ut::cipher::decryptAES(k, raw, &ok);
            // The encrypt step always stores PNG: anything else is a wrong password.
            if (!ok || !plain.startsWith(PNG_SIGNATURE)) {
                logger.info(QStringLiteral("decrypt id %1 wrong password").arg(p->id));
                return failure(QObject::tr("Wrong password."));
            }
            if (!writeCopy(p->img, plain)) {
                return failure(QObject::tr("The decrypted image cannot be written."));
            }
            step.hasCopy = true;
            step.digest = digestOf(plain);
            LOG_DEBUG(QStringLiteral("decrypt id %1 img %2 len %3 tmpImg %4 len %5")
                          .arg(QString::number(p->id), path, QString::number(raw.size()),
                               tmpCopyPath(p->img), QString::number(plain.size())));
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

namespace {

// Puts `data` in place of `target` in one rename; the old file stays as `backup` until the
// database has the matching text and flag.
bool installImage(const QString& target, const QByteArray& data, const QString& backup) {
    const QString part = target + QStringLiteral(".part");
    const QString err = ut::file::writeData(part, data, ut::PERM_DATA);
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("ensureEncryptOrDecrypt write error %1 %2").arg(err, part));
        ut::file::rm(part);
        return false;
    }
    const QByteArray t = QFile::encodeName(target);
    const QByteArray b = QFile::encodeName(backup);
    ::unlink(b.constData());
    if (QFileInfo::exists(target) && ::link(t.constData(), b.constData()) != 0 &&
        !QFile::copy(target, backup)) {
        logger.error(QStringLiteral("ensureEncryptOrDecrypt backup error %1").arg(target));
        ut::file::rm(part);
        return false;
    }
    if (std::rename(QFile::encodeName(part).constData(), t.constData()) != 0) {
        logger.error(QStringLiteral("ensureEncryptOrDecrypt rename error %1").arg(target));
        ut::file::rm(part);
        ::unlink(b.constData());
        return false;
    }
    return true;
}

} // namespace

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

// 0 done, 1 no such item, 2 nothing from the last step to commit (or it no longer fits).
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
    bool changed = false;
    if (!cont.isEmpty()) {
        LOG_DEBUG(QStringLiteral("ensureEncryptOrDecrypt id %1 jm %2").arg(id).arg(pk->jm));
        changed = true;
    }
    // A decrypted image may carry the size 0.0 in its name, given while it could not be decoded
    // (an encrypted exchange file imported without its password): it gets its real size.
    QString img = pk->img;
    QString text = cont.isEmpty() ? pk->cont : cont;
    const QString copy = step.hasCopy ? tmpCopyPath(pk->img) : QString();
    QByteArray data;
    if (step.hasCopy) {
        data = ut::file::toByteArray(copy);
        if (data.isEmpty() || digestOf(data) != step.digest) {
            logger.warn(
                QStringLiteral("ensureEncryptOrDecrypt id %1 refused: copy changed").arg(id));
            ut::file::rm(copy);
            return 2;
        }
        if (pk->jm != 0) {
            const QString sized = sizedImageName(pk->img, data);
            if (sized != pk->img && QFileInfo::exists(imgPath(sized)))
                logger.warn(QStringLiteral("ensureEncryptOrDecrypt id %1 keeps %2: %3 is taken")
                                .arg(QString::number(id), pk->img, sized));
            else if (sized != pk->img)
                img = sized;
        }
    }
    const bool renamed = img != pk->img;
    if (renamed)
        text.replace(pk->img, img, Qt::CaseSensitive);
    const QString target = imgPath(img);
    const QString backup = target + QStringLiteral(".bak");
    bool installed = false;
    if (step.hasCopy) {
        LOG_DEBUG(QStringLiteral("ensureEncryptOrDecrypt exists enOrDecryptFile %1 id %2 "
                                 "jm %3")
                      .arg(target, QString::number(id), QString::number(pk->jm)));
        // Under a new name nothing is replaced: the old file stays until the store has the name.
        if (!installImage(target, data, backup))
            return 2;
        installed = true;
        changed = true;
    }
    // Puts back what the image step changed when the store does not follow.
    auto undoImage = [&] {
        if (!installed)
            return;
        if (renamed)
            ut::file::rm(target);
        else
            std::rename(QFile::encodeName(backup).constData(),
                        QFile::encodeName(target).constData());
    };
    if (changed) {
        const unsigned int jm = pk->jm == 0 ? 1 : 0;
        if (renamed)
            pkDao.updateImg(id, img);
        pkDao.updatePK(id, text, jm, ut::time::getTime());
        const std::unique_ptr<PK> after = pkDao.getPK(id);
        if (!after || after->jm != jm || after->cont != text || after->img != img) {
            logger.error(QStringLiteral("ensureEncryptOrDecrypt id %1 store failed").arg(id));
            if (renamed && after && after->img == img) {
                pkDao.updateImg(id, pk->img);
                if (after->jm == jm)
                    pkDao.updatePK(id, pk->cont, pk->jm, pk->lst);
            }
            undoImage();
            return 2;
        }
    }
    if (installed)
        ut::file::rm(backup);
    if (renamed) {
        ut::file::rm(imgPath(pk->img));
        LOG_DEBUG(
            QStringLiteral("ensureEncryptOrDecrypt id %1 img %2 -> %3").arg(id).arg(pk->img, img));
    }
    if (!copy.isEmpty())
        ut::file::rm(copy);
    // The external editor's file of the item holds its plaintext.
    if (changed && pk->jm == 0)
        removeEditFile(id);
    return 0;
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
    DB_Async.exe([] { removeEncryptedEditFiles(); });
}
