// The facade methods of item encryption: the item is read on the database worker, the cipher
// work runs on the general worker, and the commit again on the database worker.
#include "content/encrypt.h"
#include "core/app.h"
#include "core/async.h"
#include "core/log.h"
#include "store/pkdao.h"

#include <memory>

namespace {

using Step = Result<QVariantMap> (*)(PK, const QString&);

void runStep(unsigned int id, const QString& k, unsigned int cbid, Step step) {
    DB_Async.exe([id, k, cbid, step] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk) {
            st(1, QObject::tr("No such item."));
            return;
        }
        Com_Async.exe([p = *pk, k, cbid, step] {
            const Result<QVariantMap> r = step(p, k);
            if (r.ok())
                sendMsg(cbid, r.value);
            else
                st(1, r.error);
        });
    });
}

} // namespace

void App::encrypt(unsigned int id, const QString& k, unsigned int cbid) {
    LOG_DEBUG(QStringLiteral("encrypt pk id %1").arg(id));
    runStep(id, k, cbid, stepEncrypt);
}

void App::decrypt(unsigned int id, const QString& k, unsigned int cbid) {
    LOG_DEBUG(QStringLiteral("decrypt %1").arg(id));
    runStep(id, k, cbid, stepDecrypt);
}

void App::discardEncryptOrDecrypt(unsigned int id) {
    // After any commit already on its way, which removes the copy itself.
    DB_Async.exe([id] { discardStep(id); });
}

void App::closeVYPreview(const QString& uuid) {
    // After an import already on its way, which copies what it needs first.
    DB_Async.exe([uuid] { removeDecryptedPreview(uuid); });
}

void App::ensureEncryptOrDecrypt(unsigned int id, const QString& cont, unsigned int cbid) {
    DB_Async.exe([id, cont, cbid] {
        const int r = commitStep(id, cont);
        if (r == 2)
            st(1, QObject::tr("Nothing to confirm: encrypt or decrypt the item again."));
        sendMsg(cbid, r);
    });
}
