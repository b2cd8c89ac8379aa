// The facade method of export: the file is written on the database worker.
#include "content/export.h"
#include "core/app.h"
#include "core/async.h"
#include "core/log.h"

void App::genFile(unsigned int fileType, unsigned int type, unsigned int gid, unsigned int id,
                  bool batch, const QString& pwd) {
    // Nothing is encrypted at export: an encrypted item goes out as its stored ciphertext and
    // its file is flagged from that, so a password given here has nothing to do.
    Q_UNUSED(pwd);
    LOG_DEBUG(QStringLiteral("genFile fileType %1 type %2 gid %3 id %4")
                  .arg(fileType)
                  .arg(type)
                  .arg(gid)
                  .arg(id));
    // An empty path tells the window that nothing was written.
    answerRoot("onGenFile", [fileType, type, gid, id, batch] {
        return reply(exportFile(fileType, type, gid, id, batch));
    });
}
