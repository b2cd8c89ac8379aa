// The temporary files of external editing.
#include "content/external.h"

#include "core/cfg.h"
#include "core/log.h"
#include "store/pkdao.h"
#include "util/ut.h"

#include <QDir>

const QRegularExpression Reg_Text_Img(QStringLiteral(".+[.](txt|png|jpg|jpeg|bmp)$"));
// Ten digits are enough for the largest 32-bit id, 4294967295.
const QRegularExpression Reg_Decimal(QStringLiteral("^[0-9]{1,10}$"));

// removeEncryptedEditFiles reads the id back out of this name, so the two must change together.
QString tmpFilePath(unsigned int id, bool note) {
    return cfg.tmp_dir + QLatin1Char('/') + (note ? cfg.tmp_note_prefix : cfg.tmp_pk_prefix) +
           QString::number(id);
}

// It holds the text of an item, so only its owner may read it.
bool writeTmpFile(const QString& path, const QString& text) {
    const QString err = ut::file::writeData(path, text.toUtf8(), ut::PERM_PRIVATE);
    if (!err.isEmpty())
        logger.error(QStringLiteral("write %1 error %2").arg(path, err));
    return err.isEmpty();
}

void removeEditFile(unsigned int id) {
    const QString path = tmpFilePath(id, false);
    if (!ut::file::exists(path))
        return;
    ut::file::rm(path);
    logger.info(QStringLiteral("removed the edit file of encrypted item %1").arg(id));
}

void removeEncryptedEditFiles() {
    // The list is complete before the first removal, so deleting inside the loop does not disturb
    // it.
    const QStringList names = QDir(cfg.tmp_dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (!name.startsWith(cfg.tmp_pk_prefix))
            continue;
        const QString rest = name.mid(cfg.tmp_pk_prefix.size());
        // Only a bare number after the prefix counts; a file with a further suffix is left alone.
        if (!Reg_Decimal.match(rest).hasMatch())
            continue;
        // A ten-digit number above the 32-bit range converts to 0.
        const unsigned int id = rest.toUInt();
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        // A file whose item no longer exists stays, as does that of an unencrypted item, which may
        // still be in editing.
        if (pk && pk->jm)
            removeEditFile(id);
    }
}
