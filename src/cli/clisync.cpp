/*
 * Reports the state of the sync folder, or runs one sync round, as readable text or JSON. Both
 * paths hand a closure to the database worker, wait for its result, and only then format it on the
 * calling thread, so the streams in `io` are never touched by the worker. Results go to `io.out`
 * and failures to `io.err`, each flushed before the exit status is returned.
 */
#include "cli/clisync.h"

#include "core/async.h"
#include "core/cfg.h"
#include "features/sync/autosync.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

namespace {

// Local time, 19 characters long, so it fits the 20-wide SEEN column; zero or a negative value
// means it has not happened yet.
QString when(qint64 ms) {
    return ms <= 0
               ? QStringLiteral("never")
               : QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString isoWhen(qint64 ms) {
    return ms <= 0 ? QString() : QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
}

// Keys come out sorted by name, since QVariantMap and QJsonObject both order them, whatever order
// the caller lists them in.
void printJson(CliIo& io, const QVariantMap& m) {
    io.out << QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Indented);
    io.out.flush();
}

// Compact JSON has no line end of its own, unlike the indented form in printJson, so one is added
// here. Returns the status so that callers can end with `return failed(...)`.
int failed(CliIo& io, bool json, const QString& message) {
    if (json)
        io.err << QJsonDocument(QJsonObject{{QStringLiteral("error"), message}})
                      .toJson(QJsonDocument::Compact)
               << '\n';
    else
        io.err << "vesperly-cli: " << message << '\n';
    io.err.flush();
    return CliFailure;
}

const QString kOff =
    QStringLiteral("sync is off: choose a sync folder in the settings, or set sync_dir in %1");

// The folder and its problem are put into the same map as the counters, so everything printed
// comes from one look at the folder on the worker.
int status(bool json, CliIo& io) {
    const QVariantMap m = runAndWait(
        DB_Async,
        [] {
            const syncfolder::Where w = autosync::here();
            QVariantMap s = autosync::statusMap(syncfolder::status(w));
            s.insert(QStringLiteral("folder"), w.syncDir);
            s.insert(QStringLiteral("problem"), autosync::folderProblem(w.syncDir));
            return s;
        },
        Pump::AllCalls);
    const QString folder = m.value(QStringLiteral("folder")).toString();
    const QVariantList devices = m.value(QStringLiteral("devices")).toList();
    // Answered before the check for an empty folder, so a script gets the same keys when sync is
    // off, with "on" false.
    if (json) {
        QVariantList seen;
        for (const QVariant& v : devices) {
            const QVariantMap d = v.toMap();
            seen << QVariantMap{{"id", d.value("id")},
                                {"seen", isoWhen(d.value("seen").toLongLong())},
                                {"seq", d.value("seq")}};
        }
        printJson(io, {{"on", !folder.isEmpty()},
                       {"folder", folder},
                       {"problem", m.value("problem")},
                       {"device", m.value("device")},
                       {"seq", m.value("seq")},
                       {"pending", m.value("pending")},
                       {"last_sync", isoWhen(m.value("last_sync").toLongLong())},
                       {"last_error", m.value("last_error")},
                       {"devices", seen}});
        return CliOk;
    }
    // Sync being off is a valid answer to a status question: it goes to `out` with status 0,
    // whereas now() reports the same text as a failure with status 1.
    if (folder.isEmpty()) {
        io.out << kOff.arg(cfg.cfg_file) << '\n';
        io.out.flush();
        return CliOk;
    }
    // Labels are padded to 12 characters; the longest, "last error", has 10 and so keeps two
    // blanks before its value.
    auto row = [&io](const char* name, const QString& value) {
        io.out << QString::fromLatin1(name).leftJustified(12) << value << '\n';
    };
    const QString problem = m.value(QStringLiteral("problem")).toString();
    const QString error = m.value(QStringLiteral("last_error")).toString();
    row("folder", folder);
    if (!problem.isEmpty())
        row("problem", problem);
    row("device", m.value(QStringLiteral("device")).toString());
    row("written", QStringLiteral("up to change %1, %2 waiting")
                       .arg(m.value(QStringLiteral("seq")).toULongLong())
                       .arg(m.value(QStringLiteral("pending")).toInt()));
    row("last sync", when(m.value(QStringLiteral("last_sync")).toLongLong()));
    row("last error", error.isEmpty() ? QStringLiteral("-") : error);
    if (devices.isEmpty()) {
        io.out << "\nNo other computer has written to the folder yet.\n";
    } else {
        io.out << "\nDEVICE                                SEEN                 LAST CHANGE\n";
        for (const QVariant& v : devices) {
            const QVariantMap d = v.toMap();
            io.out << d.value(QStringLiteral("id")).toString().leftJustified(37) << ' '
                   << when(d.value(QStringLiteral("seen")).toLongLong()).leftJustified(20) << ' '
                   << d.value(QStringLiteral("seq")).toULongLong() << '\n';
        }
    }
    io.out.flush();
    return CliOk;
}

int now(bool json, CliIo& io) {
    if (cfg.sync_dir.isEmpty())
        return failed(io, json, kOff.arg(cfg.cfg_file));
    const bool inApp = io.inApp;
    const syncfolder::Report r = runAndWait(
        DB_Async, [inApp] { return autosync::round(inApp); }, Pump::AllCalls);
    if (!r.ok)
        return failed(io, json, r.message);
    // The round's message is part of a successful answer only in JSON; the text form prints just
    // the three counts.
    if (json) {
        printJson(io, {{"applied", r.applied},
                       {"written", r.written},
                       {"skipped", r.skipped},
                       {"compacted", r.compacted},
                       {"message", r.message}});
        return CliOk;
    }
    io.out << QStringLiteral("applied %1, written %2, left for later %3")
                  .arg(r.applied)
                  .arg(r.written)
                  .arg(r.skipped)
           << '\n';
    io.out.flush();
    return CliOk;
}

} // namespace

// Any word other than "status" starts a round, which can change data, so the caller must have
// checked `what` beforehand.
int runSyncCommand(const QString& what, bool json, CliIo& io) {
    if (what == QLatin1String("status"))
        return status(json, io);
    return now(json, io);
}
