#include "features/clireceiver.h"

#include "core/async.h"

#include <QCoreApplication>
#include <QEventLoop>

void CliReceiver::record(const char* name, const QVariantList& args) {
    calls.append({QByteArray(name), args});
    if (onCall)
        onCall(calls.last());
}

QList<CliReceiver::Call> CliReceiver::settle() {
    settled = false;
    // Deliveries from the database worker are queued in order, so the barrier posted behind the
    // work arrives after every answer of that work.
    DB_Async.exe([] { invokeRoot("barrier"); });
    while (!settled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QList<Call> fresh = calls.mid(seen);
    seen = calls.size();
    return fresh;
}

const CliReceiver::Call* CliReceiver::find(const QList<Call>& list, const char* name) const {
    for (const Call& c : list)
        if (c.name == name)
            return &c;
    return nullptr;
}
