// The facade methods of export: the files are written on the database worker.
#include "content/export.h"
#include "content/exportnotes.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/envdao.h"
#include "util/ut.h"

namespace {

// The folder chosen now (remembered for the next export), or the one chosen last.
QString chosenDir(const QString& dir) {
    if (!dir.isEmpty()) {
        const QString path = ut::file::localPath(dir);
        // Not remembered, the export still goes where it was asked to.
        if (!envDao.set(ENV_K_LAST_EXPORT_DIR, path))
            logger.warn(QStringLiteral("the export folder %1 is not remembered").arg(path));
        return path;
    }
    return envDao.get(ENV_K_LAST_EXPORT_DIR, QString());
}

} // namespace

void App::genFile(unsigned int fileType, unsigned int type, unsigned int gid, unsigned int id,
                  bool batch, const QString& pwd, const QString& dir) {
    // Nothing is encrypted at export: an encrypted item goes out as its stored ciphertext and
    // its file is flagged from that, so a password given here has nothing to do.
    Q_UNUSED(pwd);
    LOG_DEBUG(QStringLiteral("genFile fileType %1 type %2 gid %3 id %4")
                  .arg(fileType)
                  .arg(type)
                  .arg(gid)
                  .arg(id));
    // An empty path tells the window that nothing was written. Without a folder the export
    // goes where the last one went.
    answerRoot("onGenFile", [fileType, type, gid, id, batch, dir] {
        return reply(exportFile(fileType, type, gid, id, batch, chosenDir(dir)));
    });
}

void App::exportData(const QString& format, unsigned int scope, unsigned int id,
                     const QString& dir) {
    static const QMap<QString, DataFormat> formats{{QStringLiteral("md"), DataFormat::Markdown},
                                                   {QStringLiteral("csv"), DataFormat::Csv},
                                                   {QStringLiteral("anki"), DataFormat::Anki},
                                                   {QStringLiteral("json"), DataFormat::Json}};
    if (!formats.contains(format) || scope > 3) {
        logger.warn(
            QStringLiteral("exportData unknown format %1 or scope %2").arg(format).arg(scope));
        return;
    }
    const DataFormat f = formats.value(format);
    const auto s = static_cast<DataScope>(scope);
    DB_Async.exe([f, s, id, dir] {
        const DataExport r = ::exportData(f, s, id, chosenDir(dir));
        if (r.path.isEmpty()) {
            st(2, tr("Nothing was exported: %1").arg(r.error));
        } else if (r.leftOut > 0) {
            st(1, tr("Exported %1; encrypted items left out: %2").arg(r.path).arg(r.leftOut));
        } else {
            invokeRoot("onGenFile", {QVariant(r.path)});
        }
    });
}

void App::getExportDir(unsigned int cbid) {
    answerCallback(cbid, [] {
        const QString dir = envDao.get(ENV_K_LAST_EXPORT_DIR, QString());
        return CallbackAnswer(QVariant(dir.isEmpty() ? cfg.file_dir : dir));
    });
}
