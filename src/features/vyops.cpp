// The facade methods of exchange files: preview and import.
#include "features/vyops.h"

#include "content/vy.h"
#include "content/vyimport.h"
#include "core/app.h"
#include "core/async.h"
#include "features/pick.h"
#include "util/ut.h"

#include <memory>

Result<PK> openExchangeFile(const QString& file, const QString& pwd) {
    VYStatus status = VYStatus::Ok;
    // status matters only when no item came back; a wrong password has its own message, and every
    // other failure shares the second one.
    const std::unique_ptr<PK> pk = vy.openFile(ut::file::localPath(file), pwd, &status);
    Result<PK> r;
    if (pk)
        r.value = *pk;
    else
        r.error = status == VYStatus::WrongPassword
                      ? QObject::tr("Wrong password, or the item is damaged.")
                      : QObject::tr("This file is not a readable exchange file.");
    return r;
}

void openVYInWindow(const QString& file) {
    Result<PK> r = openExchangeFile(file, QString());
    if (r.ok())
        invokeRoot("openVY", {QVariant(r.value.toVMap(true))});
}

// Reads the file on the calling thread. After a failure cbid gets no message; the reason goes to
// the status line.
void App::openVYFile(const QString& file, const QString& pwd, unsigned int cbid) {
    Result<PK> r = openExchangeFile(file, pwd);
    if (r.ok())
        sendMsg(cbid, r.value.toVMap(true));
    else
        st(1, r.error);
}

namespace {

// Without resources the last argument is a plain 0 instead of a map.
void sendImported(const VYImport& r) {
    const QVariant param = r.resources ? QVariant(r.resources->toVMap()) : QVariant(0);
    invokeRoot("onFinished", {QVariant(CONT_TYPE_PK), QVariant(-1), QVariant(-1), param});
}

} // namespace

// The lambda holds r by reference, so it must have run before this function returns. askStartPK
// comes before onFinished, so the job is counted before its end is reported.
void showImportedVY(const VYImport& r) {
    ft.exec([&r] {
        static_cast<void>(askStartPK());
        sendImported(r);
    });
}

void App::importVY(const QVariantMap& pkdata) {
    DB_Async.exe([pkdata] {
        const VYImport r = importVYItem(pkdata);
        // Sent before the result is checked, so a refused or failed import reaches onFinished too.
        sendImported(r);
        if (!r.accepted)
            st(1, QObject::tr("This exchange file cannot be imported."));
        else if (r.failed)
            st(1,
               QObject::tr("The exchange file could not be imported; nothing of it was stored."));
    });
}
