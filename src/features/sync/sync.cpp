/*
 * Keeps the local library in step with other computers through a shared folder, in which a device
 * writes change files and snapshots only under its own id and images under the hash of their
 * bytes. syncNow() runs one round: writeLocal() turns the rows listed in sync_dirty into stamped
 * records, readOthers() applies what other devices wrote, and compactIfDue() folds this device's
 * own files. Values, stamps and hashes last exchanged are in sync_field, removals in sync_tomb,
 * waiting records in sync_unres, and how far each other device was read in sync_peer. Local ids
 * never identify a record between computers; uids do.
 */
#include "features/sync/sync.h"

#include "core/log.h"
#include "features/sync/records.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/syncschema.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <openssl/evp.h>

#include <algorithm>

namespace syncfolder {

namespace {

// Stands in the header of each file and is compared for equality in decodeFile(), so raising it
// makes files of the former number unreadable here rather than converted.
constexpr int FORMAT_VERSION = 1;
// The header is split at single spaces into six fields, so this word must not contain one.
const QString MAGIC = QStringLiteral("vesperly-sync");
const QString DEVICE_FILE = QStringLiteral("sync-device");
// A fixed uid, so that the conflict folders which two computers make on their own are one record
// once they meet.
const QString CONFLICTS_UID = QStringLiteral("col-conflicts");
// This device's change files are folded into a snapshot once together they pass this size.
constexpr qint64 COMPACT_BYTES = 4 * 1024 * 1024;
// Records in one change file or snapshot part at most (VESPERLY_SYNC_FILE_RECORDS for tests).
int recordsPerFile() {
    // Read from the environment once per process. An unset variable, or one that is not a number,
    // gives 0, and 0 or less falls back to 2000.
    static const int n = qEnvironmentVariableIntValue("VESPERLY_SYNC_FILE_RECORDS");
    return n > 0 ? n : 2000;
}

// Holds the replacement set by setIdMaker(). Being a local static it is made at its first use,
// whatever the order in which other statics start. An empty function means random ids.
std::function<QString()>& idMaker() {
    static std::function<QString()> maker;
    return maker;
}

// A random id is 32 lowercase hex digits without braces or dashes, the form validDevice() demands.
// A maker put in its place must give that form too, since deviceId() stores the id and checks it
// when it reads it back.
QString newId() {
    return idMaker() ? idMaker()() : QUuid::createUuid().toString(QUuid::Id128);
}

// Always 64 lowercase hex digits, so results can be compared as plain strings and used as file
// names.
QString sha256Hex(const QByteArray& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &n, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(n)).toHex());
}

// Hashes in pieces of 64 KiB, so a large image is not held in memory whole. An empty string means
// the file could not be opened; no real hash is empty, and putBlob() relies on that.
QString fileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    while (!f.atEnd()) {
        // An empty piece ends the loop as well: after a read error atEnd() may stay false, and the
        // loop would otherwise not finish.
        const QByteArray chunk = f.read(1 << 16);
        if (chunk.isEmpty())
            break;
        EVP_DigestUpdate(ctx, chunk.constData(), size_t(chunk.size()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(n)).toHex());
}

// The id becomes a directory name and a field of the space-separated header, so only 32 lowercase
// hex digits pass. Directories under devices/ with any other name are ignored by readOthers().
bool validDevice(const QString& id) {
    static const QRegularExpression re(QStringLiteral("^[a-f0-9]{32}$"));
    return re.match(id).hasMatch();
}

// Padded to ten digits, so 42 gives "0000000042.change". The patterns in lastOwnSeq() and
// compactIfDue() ask for exactly ten digits, so the width here and there must change together.
QString changeName(qint64 seq) {
    return QStringLiteral("%1.change").arg(seq, 10, 10, QLatin1Char('0'));
}
// Part `part` of the snapshot up to change `seq`.
QString snapshotName(qint64 seq, int part) {
    // Change 42, part 1 gives "snapshot-0000000042-1.snap"; only the sequence number is padded,
    // the part is not.
    return QStringLiteral("snapshot-%1-%2.snap").arg(seq, 10, 10, QLatin1Char('0')).arg(part);
}

// Capture 1 is the number of the last change folded in, capture 2 the part.
const QRegularExpression& snapshotPattern() {
    static const QRegularExpression re(QStringLiteral("^snapshot-(\\d{10})-(\\d+)\\.snap$"));
    return re;
}

// Writes a file whole or not at all: a temporary name, synced, then renamed.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    // The folder may be missing, as before a device's first change file. If it cannot be made, the
    // open() that follows fails and reports it.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    // A failed open or a short write skips commit(), and QSaveFile then drops its temporary file,
    // so an older file at this path stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QCoreApplication::translate("QObject", "Cannot write %1: %2")
                     .arg(path, f.errorString());
        return false;
    }
    return true;
}

// The file form: one header line "vesperly-sync <version> <kind> <device> <seq> <sha256 of the
// rest>", then the body, a JSON object.
QByteArray encodeFile(const QString& kind, const QString& device, qint64 seq,
                      const QJsonObject& body) {
    // The body is serialised once and the hash is taken of these very bytes. decodeFile() hashes
    // everything after the first newline, so nothing may be appended behind the body.
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Six fields parted by single spaces and ended by a newline. Neither kind nor device may
    // contain a space or a newline, or the reader would count the fields wrongly.
    return QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(MAGIC)
               .arg(FORMAT_VERSION)
               .arg(kind, device)
               .arg(seq)
               .arg(sha256Hex(json))
               .toLatin1() +
           json;
}

// One decoded file: the three header fields a caller compares with the place the file was found
// in, and the JSON body.
struct Decoded {
    QString kind, device;
    qint64 seq = 0;
    QJsonObject body;
};

// The file's contents, or why it cannot be read now (cut short, damaged, another version).
bool decodeFile(const QString& path, Decoded* d, QString* why) {
    // The output is filled only after all checks have passed, so on false the caller's object is
    // unchanged and only the reason is set.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    const int nl = bytes.indexOf('\n');
    // Without a newline the list stays empty, so an empty file and one cut inside its header both
    // fail the field count below.
    const QStringList head =
        nl < 0 ? QStringList() : QString::fromLatin1(bytes.left(nl)).split(QLatin1Char(' '));
    if (head.size() != 6 || head[0] != MAGIC) {
        *why = QStringLiteral("no header");
        return false;
    }
    if (head[1].toInt() != FORMAT_VERSION) {
        *why = QStringLiteral("version %1 is unknown").arg(head[1]);
        return false;
    }
    const QByteArray json = bytes.mid(nl + 1);
    // The hash covers the body alone. Kind, device and number come from the header, and
    // readOthers() and readSnapshot() compare them with the file's name and folder.
    if (sha256Hex(json) != head[5]) {
        *why = QStringLiteral("checksum does not match (incomplete or damaged)");
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // A parse error leaves a null document, which is no object either, so one test covers broken
    // JSON and a body of another shape.
    if (!doc.isObject()) {
        *why = pe.errorString();
        return false;
    }
    d->kind = head[2];
    d->device = head[3];
    d->seq = head[4].toLongLong();
    d->body = doc.object();
    return true;
}

// The snapshot up to change `seq` of a device, all its parts, or why it cannot be read now.
bool readSnapshot(const QDir& dir, const QString& dev, qint64 seq, QList<Decoded>* parts,
                  QString* why) {
    parts->clear();
    // Only part 1 tells how many parts there are, so the loop starts with a limit of 1 and raises
    // it after reading that part. With "parts" at 3 it then goes on to parts 2 and 3; a missing or
    // zero count is taken as 1.
    int count = 1;
    for (int part = 1; part <= count; ++part) {
        Decoded d;
        if (!decodeFile(dir.filePath(snapshotName(seq, part)), &d, why))
            return false;
        // Each part must name the same device and change and its own number, so a copied or
        // renamed file is not taken for a part. On false the list may hold the parts read so far,
        // so callers use it only on true.
        if (d.kind != QLatin1String("snapshot") || d.device != dev || d.seq != seq ||
            d.body.value(QStringLiteral("part")).toInt() != part) {
            *why = QStringLiteral("not part %1 of the snapshot").arg(part);
            return false;
        }
        if (part == 1)
            count = std::max(1, d.body.value(QStringLiteral("parts")).toInt());
        *parts << d;
    }
    return true;
}

// ---- the sync state in the database ----

QString stateValue(const QString& k) {
    // A missing key gives an empty string, which the callers turn into 0 with toLongLong(): a new
    // database therefore starts with sequence 0 and clock 0.
    QSqlQuery q;
    q.prepare(QStringLiteral("select v from sync_state where k=:k"));
    q.bindValue(QStringLiteral(":k"), k);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool setState(const QString& k, const QString& v) {
    return db.execute(QStringLiteral("sync state"),
                      QStringLiteral("insert or replace into sync_state(k, v) values(:k, :v)"),
                      [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":k"), k);
                          q.bindValue(QStringLiteral(":v"), v);
                      });
}

// For each other device the number of its last change applied here. This becomes the "seen" part
// of stamps made here. readOthers() skips this device's own folder, so it gets no entry through
// it.
Seen peersSeen() {
    Seen seen;
    QSqlQuery q(QStringLiteral("select dev, seq from sync_peer"));
    while (q.next())
        seen.insert(q.value(0).toString(), q.value(1).toLongLong());
    return seen;
}

// What sync_field holds of one group of a record. The two hashes answer different questions: the
// first whether the group differs from what travelled, the second whether the stored columns were
// touched here at all.
struct FieldState {
    // The hash of the values in the form they travel in, with references by uid, except for an
    // order that has just arrived, where applyOrder() keeps the former hash.
    QString hash;
    // The hash of the columns as stored here when this database last wrote or applied them.
    QString localHash;
    Stamp stamp;
};

// Returns false and leaves the output untouched when the group was never written or applied here.
// Callers pass a fresh object, so an empty hash then stands for "not known".
bool fieldState(const QString& tbl, const QString& uid, const QString& g, FieldState* out) {
    Rows r = db.rows(QStringLiteral(
        "select h, hlc, dev, seq, vv, lh from sync_field where tbl=:t and uid=:u and g=:g"));
    r.bind(":t", tbl);
    r.bind(":u", uid);
    r.bind(":g", g);
    if (!r.next())
        return false;
    out->hash = r.text(0);
    out->stamp.hlc = r.integer(1);
    out->stamp.dev = r.text(2);
    out->stamp.seq = r.integer(3);
    out->stamp.seen = seenFromText(r.text(4));
    out->localHash = r.text(5);
    return true;
}

// Notes the hash of each group's columns as they are stored now: a later round takes a row
// whose columns are still these for unchanged, even where the translation of its references
// would come out otherwise (an item it names was removed, its id given to another since).
bool noteLocal(const Table& t, const QString& uid, qint64 id) {
    // Runs after the setField() calls for the row, never before: those replace the whole
    // sync_field row and, given no local hash, store an empty one. The update also touches only
    // groups that already have a row.
    QString rowUid;
    // The row is read back from the database, so the hash is made from the same form that
    // writeLocal() gets from readRow() in a later round.
    const QMap<QString, GroupValue> row = readRow(t, id, &rowUid);
    for (auto it = row.begin(); it != row.end(); ++it)
        if (!db.execute(QStringLiteral("sync field"),
                        QStringLiteral("update sync_field set lh=:l where tbl=:t and uid=:u and "
                                       "g=:g"),
                        [&](QSqlQuery& q) {
                            q.bindValue(QStringLiteral(":l"), groupHash(it.value().local));
                            q.bindValue(QStringLiteral(":t"), QLatin1String(t.name));
                            q.bindValue(QStringLiteral(":u"), uid);
                            q.bindValue(QStringLiteral(":g"), it.key());
                        }))
            return false;
    return true;
}

QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The group's values as they travel, its hash (of those values unless given) and stamp.
bool setField(const QString& tbl, const QString& uid, const QString& g, const QJsonObject& values,
              const Stamp& s, const QString& hash = QString(),
              const QString& localHash = QStringLiteral("")) {
    // Replaces the whole row, so each column must be given again: a caller that wants to keep the
    // old stamp or hash reads it with fieldState() first.
    return db.execute(QStringLiteral("sync field"),
                      QStringLiteral("insert or replace into sync_field(tbl, uid, g, h, hlc, dev, "
                                     "seq, vv, v, lh) values(:t, :u, :g, :h, :c, :d, :s, :v, :x, "
                                     ":l)"),
                      [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":l"), localHash);
                          q.bindValue(QStringLiteral(":t"), tbl);
                          q.bindValue(QStringLiteral(":u"), uid);
                          q.bindValue(QStringLiteral(":g"), g);
                          // An empty hash counts as not given, and the values are then hashed
                          // here. applyOrder() passes "-" where it has no former hash, to keep
                          // that from happening.
                          q.bindValue(QStringLiteral(":h"),
                                      hash.isEmpty() ? groupHash(values) : hash);
                          q.bindValue(QStringLiteral(":x"), compact(values));
                          q.bindValue(QStringLiteral(":c"), s.hlc);
                          q.bindValue(QStringLiteral(":d"), s.dev);
                          q.bindValue(QStringLiteral(":s"), s.seq);
                          q.bindValue(QStringLiteral(":v"), seenText(s.seen));
                      });
}

// The map's keys are the placeholder names without their colon. Each key needs a placeholder of
// that name in the statement.
bool exec(const QString& sql, const QVariantMap& values = {}) {
    return db.execute(QStringLiteral("sync"), sql, [&](QSqlQuery& q) {
        for (auto it = values.begin(); it != values.end(); ++it)
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
    });
}

// One removal by one device. Its stamp tells which changes the remover had seen, and that decides
// which of them are gone with the record.
struct Tomb {
    Stamp stamp;
    // The record's last values at the remover, in the form lastValues() gives, {group: {v, s}}. It
    // can be empty.
    QJsonObject rec;
    // The local id the record had here (0: it was not here), so that a text still naming it
    // names it by uid.
    qint64 rid = 0;
};

// The removals of a record, the last of each device that removed it. A change is gone with the
// record when one of them had seen it.
struct Tombs {
    QList<Tomb> list;
    [[nodiscard]] bool any() const { return !list.isEmpty(); }
    // One remover that had seen the change is enough. With no removals at all the answer is false.
    [[nodiscard]] bool covers(const Stamp& s) const {
        for (const Tomb& t : list)
            if (t.stamp.covers(s))
                return true;
        return false;
    }
};

// Ordered by device, so that the removers' values are merged in the same order wherever the same
// removals are known. An empty list is what a record that was never removed gives.
Tombs tombsOf(const QString& tbl, const QString& uid) {
    Tombs out;
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "select hlc, dev, seq, vv, rec from sync_tomb where tbl=:t and uid=:u order by dev"));
    q.bindValue(QStringLiteral(":t"), tbl);
    q.bindValue(QStringLiteral(":u"), uid);
    if (!q.exec())
        return out;
    while (q.next()) {
        Tomb t;
        t.stamp.hlc = q.value(0).toLongLong();
        t.stamp.dev = q.value(1).toString();
        t.stamp.seq = q.value(2).toLongLong();
        t.stamp.seen = seenFromText(q.value(3).toString());
        t.rec = QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object();
        out.list << t;
    }
    return out;
}

bool setTomb(const QString& tbl, const QString& uid, const Tomb& t) {
    return exec(QStringLiteral("insert or replace into sync_tomb(tbl, uid, hlc, dev, seq, vv, rec, "
                               "rid) values(:t, :u, :c, :d, :s, :v, :r, :i)"),
                {{QStringLiteral("i"), t.rid},
                 {QStringLiteral("t"), tbl},
                 {QStringLiteral("u"), uid},
                 {QStringLiteral("c"), t.stamp.hlc},
                 {QStringLiteral("d"), t.stamp.dev},
                 {QStringLiteral("s"), t.stamp.seq},
                 {QStringLiteral("v"), seenText(t.stamp.seen)},
                 {QStringLiteral("r"),
                  QString::fromUtf8(QJsonDocument(t.rec).toJson(QJsonDocument::Compact))}});
}

// Every group of a record as this database last had it, with its stamps: {g: {v, s}}.
QJsonObject lastValues(const QString& tbl, const QString& uid) {
    // The result has the same form as "g" in a travelling record. It can therefore be stored in a
    // removal as it is and later be passed to applyGroups() or insertRow().
    QJsonObject groups;
    QSqlQuery q;
    q.prepare(
        QStringLiteral("select g, v, hlc, dev, seq, vv from sync_field where tbl=:t and uid=:u"));
    q.bindValue(QStringLiteral(":t"), tbl);
    q.bindValue(QStringLiteral(":u"), uid);
    if (!q.exec())
        return groups;
    while (q.next()) {
        const Stamp s{q.value(2).toLongLong(), q.value(3).toString(), q.value(4).toLongLong(),
                      seenFromText(q.value(5).toString())};
        groups.insert(
            q.value(0).toString(),
            QJsonObject{{QStringLiteral("v"),
                         QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object()},
                        {QStringLiteral("s"), s.toJson()}});
    }
    return groups;
}

// ---- one round ----

class Round {
public:
    // The settings are copied, but the report is kept as a pointer and filled during the round, so
    // it must outlive this object.
    Round(const Where& w, QString me, Report* r) : w_(w), me_(std::move(me)), r_(r) {}

    // Milliseconds since the epoch, from the caller's clock if one was given.
    qint64 now() const { return w_.clock ? w_.clock() : QDateTime::currentMSecsSinceEpoch(); }
    // A device writes change files and snapshots only in devices/<its id>, so no two computers
    // write the same one. The blobs folder is shared, but a file there is named by the hash of its
    // bytes, so two writers of one name write the same content.
    QString devicesDir() const { return w_.syncDir + QStringLiteral("/devices"); }
    QString myDir() const { return devicesDir() + QLatin1Char('/') + me_; }
    QString blobsDir() const { return w_.syncDir + QStringLiteral("/blobs"); }
    QString imgDir() const { return w_.dataDir + QStringLiteral("/imgs"); }

    bool writeLocal(QString* error);
    bool readOthers(QString* error);
    bool compactIfDue(qint64 limit, QString* error);
    bool resolveReferences(QString* error);
    bool dropEmptied(QString* error);

private:
    // The clock is the time in milliseconds shifted up by 16 bits, which leaves room to count
    // inside one millisecond. At time 1000 the first tick gives 65536000 and the next in the same
    // millisecond 65536001. When the system clock was set back, or another device's is ahead, it
    // goes on by one from the last value, so stamps made here always rise.
    qint64 tick() {
        hlc_ = std::max(hlc_ + 1, now() << 16);
        return hlc_;
    }
    // Must run before the first tick(): the stored value also holds what earlier rounds met from
    // other devices, and without it a new stamp could fall behind a change already applied here.
    void loadClock() { hlc_ = stateValue(QStringLiteral("hlc")).toLongLong(); }
    bool saveClock() { return setState(QStringLiteral("hlc"), QString::number(hlc_)); }

    void fillUids();
    qint64 lastOwnSeq() const;
    QJsonArray currentOrder() const;
    bool placeCollections();
    bool putBlob(const QString& name, QJsonObject* blobs, QString* error);
    bool fetchBlobs(const QJsonObject& blobs, QString* why);
    bool applyFile(const QString& dev, const Decoded& d, QString* error, bool advance);
    bool applyRecord(const QJsonObject& rec);
    bool applyGroups(const Table& t, const QString& uid, qint64 id, const QJsonObject& groups);
    bool applyTomb(const Table& t, const QString& uid, const Stamp& s, const QJsonObject& rec);
    bool dropIfGone(const Table& t, const QString& uid);
    bool applyOrder(const QJsonObject& rec);
    bool insertRow(const Table& t, const QString& uid, const QJsonObject& groups);
    bool resurrectParent(const QString& tbl, const QString& uid);
    bool keepLoser(const Table& t, const QString& uid, qint64 id, const QJsonObject& body,
                   const Stamp& loser);
    qint64 conflictsCollection();
    bool retryPending();
    bool parentsHere(const Table& t, const QJsonObject& groups);

    Where w_;
    QString me_;
    Report* r_;
    // The highest clock value made or met so far. It is raised by arriving stamps too and stored
    // by saveClock() inside the same transaction as the changes.
    qint64 hlc_ = 0;
    // Set when a collection was added or removed or a new order arrived. The positions are then
    // worked out once at the end of the transaction instead of after each record.
    bool placeDue_ = false;
};

// Gives every row without an identity one: the first-run folders a fixed one, tags, books and
// notes one made from their content, so that the same tag, book or clipping made on two
// computers is one record; the rest a random one.
void Round::fillUids() {
    // True when some row of that table already has this uid.
    const auto taken = [](const QString& tbl, const QString& uid) {
        return localId(tbl, uid) != 0;
    };
    const auto random = [] { return newId(); };
    const auto set = [](const QString& tbl, qint64 id, const QString& uid) {
        exec(QStringLiteral("update %1 set uid=:u where id=:id").arg(tbl),
             {{QStringLiteral("u"), uid}, {QStringLiteral("id"), id}});
    };
    // A note's uid is made from the uid of its book, so the books must have theirs before the
    // notes are reached: the order of the tables matters here.
    for (const char* t : syncschema::TABLES) {
        const QString tbl = QString::fromLatin1(t);
        QSqlQuery q;
        q.setForwardOnly(true);
        QList<QPair<qint64, QString>> todo;
        if (!q.exec(QStringLiteral("select * from %1 where uid=''").arg(tbl)))
            continue;
        while (q.next()) {
            const qint64 id = q.value(QStringLiteral("id")).toLongLong();
            QString uid;
            if (tbl == QLatin1String("col")) {
                // Either spelling gives the same uid, so folders named in different languages on
                // two computers are one collection. A collection with another name leaves the uid
                // empty and gets a random one below.
                const QString name = q.value(QStringLiteral("name")).toString();
                if (name == QLatin1String("Default") || name == QStringLiteral("默认"))
                    uid = QStringLiteral("col-default");
                else if (name == FOLDER_RESOURCES || name == QStringLiteral("资源"))
                    uid = QStringLiteral("col-resources");
            } else if (tbl == QLatin1String("tag")) {
                // Hashed from the exact text, so two tags that differ only in case stay two
                // records. The first 32 hex digits are kept.
                uid = QStringLiteral("tag-") +
                      sha256Hex(q.value(QStringLiteral("tag")).toString().toUtf8()).left(32);
            } else if (tbl == QLatin1String("work")) {
                // The newline keeps the two parts apart: name "ab" with author "c" and name "a"
                // with author "bc" would otherwise give the same hash.
                uid = QStringLiteral("book-") +
                      sha256Hex((q.value(QStringLiteral("name")).toString() + QLatin1Char('\n') +
                                 q.value(QStringLiteral("author")).toString())
                                    .toUtf8())
                          .left(32);
            } else if (tbl == QLatin1String("note")) {
                // The book goes in by its uid, since its local id may differ from one computer to
                // the next and would give the same note two identities.
                const QString book =
                    uidOf(QStringLiteral("work"), q.value(QStringLiteral("wid")).toLongLong());
                uid = QStringLiteral("note-") +
                      sha256Hex(QStringLiteral("%1\n%2\n%3")
                                    .arg(book)
                                    .arg(q.value(QStringLiteral("bj")).toInt())
                                    .arg(q.value(QStringLiteral("time")).toLongLong())
                                    .toUtf8())
                          .left(32);
            }
            todo << qMakePair(id, uid);
        }
        // The select is closed before the rows it ran over are updated.
        q.finish();
        // The check runs just before each update, so it sees the uids given a moment ago. Of two
        // tags with the same text the first gets the uid made from it and the second a random one.
        for (const auto& [id, wanted] : todo)
            set(tbl, id, wanted.isEmpty() || taken(tbl, wanted) ? random() : wanted);
    }
}

qint64 Round::lastOwnSeq() const {
    // The stored number alone is not enough: a round that broke off after writing a file rolled
    // the number back, but the file is there and others may have read it. With 7 stored and
    // 0000000009.change in the folder the result is 9, and the next file becomes 10. A number used
    // twice would be passed over by devices that had already applied it.
    qint64 last = stateValue(QStringLiteral("seq")).toLongLong();
    // Matches change files and snapshot parts alike, with the sequence number in capture 1 for
    // both. Snapshots count because the change files they replaced are gone.
    static const QRegularExpression re(
        QStringLiteral("^(?:snapshot-)?(\\d{10})(?:-\\d+)?\\.(change|snap)$"));
    for (const QString& name : QDir(myDir()).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = re.match(name);
        if (m.hasMatch())
            last = std::max(last, m.captured(1).toLongLong());
    }
    return last;
}

QJsonArray Round::currentOrder() const {
    QJsonArray order;
    // The id settles equal positions, so the same rows always give the same list and hash.
    QSqlQuery q(QStringLiteral("select uid from col order by i, id"));
    while (q.next())
        order.append(q.value(0).toString());
    return order;
}

bool Round::putBlob(const QString& name, QJsonObject* blobs, QString* error) {
    const QString path = imgDir() + QLatin1Char('/') + name;
    // An image that is not there, or whose name safeImageName() refuses, is left out of the file's
    // list. The record still travels, and the round goes on.
    if (!QFileInfo::exists(path) || !safeImageName(name))
        return true;
    const QString sha = fileSha256(path);
    if (sha.isEmpty())
        return true;
    // Entered before looking whether the blob exists: a reader learns from this list which images
    // the file needs, also when another device stored the bytes earlier.
    blobs->insert(name, sha);
    const QString target = blobsDir() + QLatin1Char('/') + sha;
    // Written once; only a copy that a sync tool left cut short is written again.
    if (QFileInfo::exists(target) && fileSha256(target) == sha)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error =
            QCoreApplication::translate("QObject", "Cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return writeWhole(target, f.readAll(), error);
}

bool Round::writeLocal(QString* error) {
    // The work falls into two transactions. The first only gives rows their uids. The second reads
    // sync_dirty, writes the change files, notes the new stamps and empties sync_dirty. If it
    // fails, the dirty rows are back after the rollback, and a file already written keeps its
    // number, because lastOwnSeq() counts it.
    loadClock();
    // The identities are stored before any file names them: a round that breaks off after
    // writing a file must name the same records by the same uids when it runs again.
    if (!db.transaction()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    fillUids();
    if (!db.commit() || !db.transaction()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    qint64 seq = lastOwnSeq() + 1;
    // Read once for the whole method: nothing of other devices is applied until readOthers(), so
    // all stamps made here share the same view of them.
    const Seen seen = peersSeen();
    QJsonArray records;
    QJsonObject blobs;
    bool ok = true;
    // A first round of a large library writes many files, none of them too large to read.
    const auto flush = [&]() {
        if (!ok || records.isEmpty())
            return;
        const QJsonObject body{{QStringLiteral("seen"), seenText(seen)},
                               {QStringLiteral("blobs"), blobs},
                               {QStringLiteral("records"), records}};
        // The file comes before the stored number, and both before the commit: the database never
        // claims a change whose file was not written.
        ok = writeWhole(myDir() + QLatin1Char('/') + changeName(seq),
                        encodeFile(QStringLiteral("change"), me_, seq, body), error) &&
             setState(QStringLiteral("seq"), QString::number(seq));
        r_->written += records.size();
        records = QJsonArray();
        blobs = QJsonObject();
        // Raised only once the file is out. Stamps made while gathering take the current value, so
        // a new stamp carries the number of the very file its record goes into, which is what
        // other devices compare with what they have seen.
        ++seq;
    };
    struct Dirty {
        QString tbl, uid, a, b;
        qint64 rid, c, d;
    };
    QList<Dirty> dirty;
    {
        // Read in full first, as the loop below writes to the same database; the block closes the
        // query before that.
        QSqlQuery q;
        q.setForwardOnly(true);
        ok = q.exec(QStringLiteral("select tbl, rid, uid, a, b, c, d from sync_dirty"));
        while (ok && q.next())
            dirty << Dirty{q.value(0).toString(),  q.value(2).toString(),   q.value(3).toString(),
                           q.value(4).toString(),  q.value(1).toLongLong(), q.value(5).toLongLong(),
                           q.value(6).toLongLong()};
    }
    // Parents first, so that a reader meets a collection before the items in it.
    std::stable_sort(dirty.begin(), dirty.end(), [](const Dirty& x, const Dirty& y) {
        // A table's rank is its place in TABLES. An unknown name gets the rank after the last one,
        // sorts to the end and is skipped by the loop. The sort is stable, so rows of one table
        // keep the order they were read in.
        const auto rank = [](const QString& t) {
            int i = 0;
            for (const char* n : syncschema::TABLES) {
                if (t == QLatin1String(n))
                    return i;
                ++i;
            }
            return i;
        };
        return rank(x.tbl) < rank(y.tbl);
    });
    for (const Dirty& d : dirty) {
        const Table* t = table(d.tbl);
        if (!t || !ok)
            continue;
        QString uid;
        QMap<QString, GroupValue> row = readRow(*t, d.rid, &uid);
        // The id may have been given again to a new row since: the old one is gone all the same.
        if (!d.uid.isEmpty() && uid != d.uid)
            row.clear();
        // An empty row means the record is gone from the table, or that its local id now belongs
        // to a record with another uid.
        if (row.isEmpty()) {
            // Removed. A row that never had an identity never left this computer.
            if (d.uid.isEmpty())
                continue;
            Tomb tomb;
            // The seen part tells what this device had applied when it removed the record. Had it
            // applied another device up to change 7, that device's change 6 to the record is gone
            // with it, while its change 8 will bring the record back.
            tomb.stamp = Stamp{tick(), me_, seq, seen};
            // The removal keeps the record's last values: a computer that changed it meanwhile
            // keeps it, and one that brings it back then has all of it.
            tomb.rec = lastValues(d.tbl, d.uid);
            tomb.rid = d.rid;
            // lastValues() has read the sync_field rows by now; they go because the removal
            // carries them from here on. Left in place, they would make a record that comes back
            // look already known.
            ok = ok && setTomb(d.tbl, d.uid, tomb) &&
                 exec(QStringLiteral("delete from sync_field where tbl=:t and uid=:u"),
                      {{QStringLiteral("t"), d.tbl}, {QStringLiteral("u"), d.uid}});
            // The key "x" is what makes applyRecord() treat this as a removal; "g" then holds the
            // last values instead of a change.
            QJsonObject rec{{QStringLiteral("t"), d.tbl},
                            {QStringLiteral("u"), d.uid},
                            {QStringLiteral("x"), tomb.stamp.toJson()}};
            if (!tomb.rec.isEmpty())
                rec.insert(QStringLiteral("g"), tomb.rec);
            records.append(rec);
            if (records.size() >= recordsPerFile())
                flush();
            continue;
        }
        bool changed = false;
        QJsonObject groups;
        // Three cases. If the stored columns hash as they last did, nothing was touched here and
        // the values that travelled are repeated under their old stamp. If the travelling form is
        // new or differs, it is a change and gets a new stamp. If only the local form differs, say
        // because a reference has another local id, the new local hash is noted but nothing needs
        // to travel.
        for (const Group& g : t->groups) {
            const GroupValue& gv = row.value(QLatin1String(g.name));
            const QString h = groupHash(gv.values);
            const QString lh = groupHash(gv.local);
            FieldState fs;
            const bool known = fieldState(d.tbl, uid, QLatin1String(g.name), &fs);
            QJsonObject values = gv.values;
            if (known && fs.localHash == lh) {
                // Not changed here: what travelled stands.
                values = lastValues(d.tbl, uid)
                             .value(QLatin1String(g.name))
                             .toObject()
                             .value(QStringLiteral("v"))
                             .toObject();
            } else if (!known || fs.hash != h) {
                // Only groups whose losing text is kept need to tell whether one side had seen the
                // other's change; for the rest the later stamp decides alone, so their seen part
                // stays empty.
                fs.stamp = Stamp{tick(), me_, seq, g.keepsLoser ? seen : Seen()};
                ok = ok && setField(d.tbl, uid, QLatin1String(g.name), gv.values, fs.stamp, h, lh);
                changed = true;
            } else {
                ok = ok && setField(d.tbl, uid, QLatin1String(g.name), gv.values, fs.stamp, h, lh);
            }
            for (const QString& image : gv.images)
                ok = ok && putBlob(image, &blobs, error);
            // All groups go along once one has changed, the unchanged ones with their old stamps.
            // Each record therefore stands for the whole row, which is what lets compactIfDue()
            // keep just the last record of each.
            groups.insert(QLatin1String(g.name),
                          QJsonObject{{QStringLiteral("v"), values},
                                      {QStringLiteral("s"), fs.stamp.toJson()}});
        }
        // A row that was touched and then set back to what it was has no changed group and is not
        // sent.
        if (changed)
            records.append(QJsonObject{{QStringLiteral("t"), d.tbl},
                                       {QStringLiteral("u"), uid},
                                       {QStringLiteral("g"), groups}});
        if (records.size() >= recordsPerFile())
            flush();
    }
    // The order of the collections travels as one value: the list of their uids.
    const QJsonArray order = currentOrder();
    // Wrapped in the same object that setField() hashes, so the result can be compared with the
    // stored hash.
    const QString orderHash = groupHash(QJsonObject{{QStringLiteral("uids"), order}});
    FieldState fs;
    if (ok &&
        (!fieldState(QStringLiteral("order"), QStringLiteral("col"), QStringLiteral("uids"), &fs) ||
         fs.hash != orderHash)) {
        // The list is replaced as a whole and no losing order is kept, so the stamp needs no seen
        // part.
        fs.stamp = Stamp{tick(), me_, seq, Seen()};
        ok = setField(QStringLiteral("order"), QStringLiteral("col"), QStringLiteral("uids"),
                      QJsonObject{{QStringLiteral("uids"), order}}, fs.stamp) &&
             setState(QStringLiteral("order"),
                      QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact)));
        records.append(QJsonObject{{QStringLiteral("t"), QStringLiteral("order")},
                                   {QStringLiteral("u"), QStringLiteral("col")},
                                   {QStringLiteral("o"), order},
                                   {QStringLiteral("s"), fs.stamp.toJson()}});
    }
    // These statements come before the last flush(), which writes nothing once one of them has
    // failed. The commit follows last: should it fail, the files are out but the dirty rows
    // remain, and the next round writes the same changes under a higher number with the same uids.
    ok = ok && exec(QStringLiteral("delete from sync_dirty")) && saveClock();
    flush();
    if (!ok) {
        // A failed file write has already set its own message, which must not be replaced by one
        // about the database.
        if (error->isEmpty())
            *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                         .arg(db.lastError());
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    return true;
}

bool Round::fetchBlobs(const QJsonObject& blobs, QString* why) {
    for (auto it = blobs.begin(); it != blobs.end(); ++it) {
        const QString name = it.key();
        const QString sha = it.value().toString();
        if (!safeImageName(name))
            continue;
        const QString target = imgDir() + QLatin1Char('/') + name;
        // An image already here under this name is kept and not fetched again, which also makes it
        // cheap to go through the same list twice.
        if (QFileInfo::exists(target))
            continue;
        const QString blob = blobsDir() + QLatin1Char('/') + sha;
        // A blob that the folder's sync tool has copied only in part has another hash and counts
        // as not arrived. False makes the caller leave the whole file for a later round, so no
        // text is applied before its images are here.
        if (!QFileInfo::exists(blob) || fileSha256(blob) != sha) {
            *why = QStringLiteral("image %1 has not arrived").arg(name);
            return false;
        }
        QFile f(blob);
        if (!f.open(QIODevice::ReadOnly) || !writeWhole(target, f.readAll(), why))
            return false;
        QFile::setPermissions(target, ut::PERM_DATA);
    }
    return true;
}

bool Round::readOthers(QString* error) {
    const QStringList devices = QDir(devicesDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& dev : devices) {
        if (dev == me_ || !validDevice(dev))
            continue;
        const QDir dir(devicesDir() + QLatin1Char('/') + dev);
        // The number of the last change applied is all that is remembered of another device, so
        // its files must be taken strictly in order without a gap.
        qint64 applied = peersSeen().value(dev, 0);
        // Each pass takes either the next change file or a snapshot that reaches beyond what was
        // applied. With change 5 applied, files 6 to 9 gone and a snapshot up to 9 present, the
        // snapshot is applied, the count moves to 9, and the next pass looks for change 10.
        for (;;) {
            QList<Decoded> files{Decoded()};
            QString why;
            const QString next = dir.filePath(changeName(applied + 1));
            // A file counts only if its header agrees with its name and folder, so one copied to
            // the wrong place is not applied under another number.
            bool have = QFileInfo::exists(next) && decodeFile(next, &files[0], &why) &&
                        files[0].kind == QLatin1String("change") && files[0].device == dev &&
                        files[0].seq == applied + 1;
            if (!have) {
                // The change files up to a snapshot may be gone: the snapshot stands for them.
                qint64 best = 0;
                // Looks for the newest snapshot beyond what was applied. Older ones hold nothing
                // new, and of several the highest number replaces the most change files.
                for (const QString& name : dir.entryList(QDir::Files)) {
                    const QRegularExpressionMatch m = snapshotPattern().match(name);
                    if (m.hasMatch() && m.captured(1).toLongLong() > std::max(best, applied))
                        best = m.captured(1).toLongLong();
                }
                QString swhy;
                // Empties the list first and fills it with all parts. From here on a change file
                // and a snapshot are handled alike, as one or more decoded files.
                if (best > 0 && readSnapshot(dir, dev, best, &files, &swhy)) {
                    have = true;
                } else if (QFileInfo::exists(next) || best > 0) {
                    ++r_->skipped;
                    logger.info(QStringLiteral("sync: %1 left for later: %2")
                                    .arg(QFileInfo::exists(next) ? next : snapshotName(best, 1),
                                         why.isEmpty() ? swhy : why));
                }
            }
            // Ends this device only; the others are still read. What could not be read is tried
            // again in the next round, because its number was not recorded.
            if (!have)
                break;
            QString blobWhy;
            // The images of all parts are fetched before any record is applied. After the first
            // one missing, the remaining parts are not asked for.
            bool blobsHere = true;
            for (const Decoded& d : files)
                blobsHere = blobsHere &&
                            fetchBlobs(d.body.value(QStringLiteral("blobs")).toObject(), &blobWhy);
            if (!blobsHere) {
                ++r_->skipped;
                logger.info(QStringLiteral("sync: %1 %2 left for later: %3")
                                .arg(dev)
                                .arg(files[0].seq)
                                .arg(blobWhy));
                break;
            }
            // A snapshot's parts one after the other; only the last moves this device on, so a
            // round that breaks off between them applies them again (applying is idempotent).
            for (int i = 0; i < files.size(); ++i)
                if (!applyFile(dev, files[i], error, i == files.size() - 1))
                    return false;
            // All parts of a snapshot carry the same number, so the first one serves for both
            // kinds of file.
            applied = files[0].seq;
        }
    }
    // Done once after all devices: a reference may point at a record that came from a device read
    // later, and a collection may have been emptied by one.
    return resolveReferences(error) && dropEmptied(error);
}

// A removed collection or book kept only for what another computer put into it goes once that
// has gone or moved out, here or elsewhere: the same outcome whatever came first.
bool Round::dropEmptied(QString* error) {
    QList<QPair<QString, QString>> kept;
    {
        // Picks the removed collections and books that still have a row here. Since the query
        // gives only these two tables, table() below always finds one to dereference.
        QSqlQuery q(QStringLiteral("select distinct t.tbl, t.uid from sync_tomb t where t.tbl in "
                                   "('col', 'work') and exists (select 1 from col where "
                                   "t.tbl='col' and col.uid=t.uid union all select 1 from work "
                                   "where t.tbl='work' and work.uid=t.uid)"));
        while (q.next())
            kept << qMakePair(q.value(0).toString(), q.value(1).toString());
    }
    if (kept.isEmpty())
        return true;
    if (!db.transaction()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    placeDue_ = false;
    // The row in sync_mute exists only inside this transaction: it is deleted before the commit
    // and goes with a rollback.
    bool ok = exec(QStringLiteral("insert into sync_mute(x) values(1)"));
    for (const auto& [tbl, uid] : kept)
        ok = ok && dropIfGone(*table(tbl), uid);
    // Removing a collection leaves a gap in the positions, which is closed before the commit.
    ok = ok && (!placeDue_ || placeCollections()) && exec(QStringLiteral("delete from sync_mute"));
    if (!ok)
        db.rollback();
    if (!ok || !db.commit()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    return true;
}

bool Round::applyFile(const QString& dev, const Decoded& d, QString* error, bool advance) {
    // One file is one transaction: its records, the raised clock and the number in sync_peer are
    // stored together or not at all. A round that breaks off therefore finds this file either
    // fully applied or still to be applied.
    loadClock();
    if (!db.transaction()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    bool ok = exec(QStringLiteral("insert into sync_mute(x) values(1)"));
    placeDue_ = false;
    const QJsonArray records = d.body.value(QStringLiteral("records")).toArray();
    for (const QJsonValue& v : records) {
        if (!ok)
            break;
        ok = applyRecord(v.toObject());
        // A later change of this computer must come after every change it has seen.
        const QJsonObject rec = v.toObject();
        // This sees the stamp at the top of a record, as an order has it; applyRecord() and
        // applyTomb() do the same for groups and removals. The clock is read as text, since a time
        // in milliseconds shifted by 16 bits is about 10^17 and a JSON number held as a double is
        // exact only up to 2^53, about 9 * 10^15.
        hlc_ = std::max(
            hlc_, rec.value(QStringLiteral("s")).toObject().value("h").toString().toLongLong());
    }
    // Waiting records are tried once the whole file is in, as it may have brought their parents.
    // The positions come last, because both steps can add collections.
    ok = ok && retryPending() && (!placeDue_ || placeCollections());
    // Without the advance, as for all parts of a snapshot but the last, the device's number stays
    // behind and the next round starts with the same snapshot again.
    ok = ok && (!advance ||
                exec(QStringLiteral("insert or replace into sync_peer(dev, seq, seen) values(:d, "
                                    ":s, :n)"),
                     {{QStringLiteral("d"), dev},
                      {QStringLiteral("s"), d.seq},
                      {QStringLiteral("n"), now()}}));
    ok = ok && saveClock() && exec(QStringLiteral("delete from sync_mute"));
    if (!ok) {
        *error = QCoreApplication::translate("QObject", "Changes of %1 could not be applied: %2")
                     .arg(dev, db.lastError());
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = QCoreApplication::translate("QObject", "Changes of %1 could not be applied: %2")
                     .arg(dev, db.lastError());
        return false;
    }
    r_->applied += records.size();
    return true;
}

bool Round::applyRecord(const QJsonObject& rec) {
    // Sorts a record into one of three paths: the order of the collections, a removal, marked by
    // "x", or a change of some groups. All three leave the database as it is when the record was
    // applied before.
    const QString tbl = rec.value(QStringLiteral("t")).toString();
    if (tbl == QLatin1String("order"))
        return applyOrder(rec);
    const Table* t = table(tbl);
    const QString uid = rec.value(QStringLiteral("u")).toString();
    // A record of an unknown table or without a uid is passed over as a success, so that it does
    // not hold up the rest of the file.
    if (!t || uid.isEmpty())
        return true;
    const QJsonObject groups = rec.value(QStringLiteral("g")).toObject();
    if (rec.contains(QStringLiteral("x")))
        return applyTomb(*t, uid, Stamp::fromJson(rec.value(QStringLiteral("x")).toObject()),
                         groups);
    // Raises the clock even for a record that is dropped or kept waiting below, so the next stamp
    // made here is later than all that was met.
    for (const QJsonValue& g : groups)
        hlc_ =
            std::max(hlc_, Stamp::fromJson(g.toObject().value(QStringLiteral("s")).toObject()).hlc);
    const Tombs tombs = tombsOf(tbl, uid);
    if (tombs.any() && !localId(tbl, uid)) {
        // A change the remover had seen is gone with the record; one it had not brings the
        // record back.
        bool covered = true;
        // All groups must be covered for the record to stay gone. If the remover had seen the
        // other device up to change 7, groups stamped with its changes 3 and 6 leave it removed,
        // while a single one stamped with 8 brings the whole record back.
        for (const QJsonValue& g : groups)
            covered = covered && tombs.covers(Stamp::fromJson(g.toObject().value("s").toObject()));
        if (covered)
            return true;
    }
    // This call can itself bring back a removed parent. Where the parent is not known at all, the
    // record waits in sync_unres under "*" and its own hash, so several waiting changes of one
    // record lie side by side and the same one met twice is stored once.
    if (!parentsHere(*t, groups)) {
        // Its collection or book has not arrived yet: kept until it has.
        return exec(QStringLiteral("insert or replace into sync_unres(tbl, uid, g, v) values(:t, "
                                   ":u, :g, :v)"),
                    {{QStringLiteral("t"), tbl},
                     {QStringLiteral("u"), uid},
                     {QStringLiteral("g"), QStringLiteral("*") + groupHash(rec)},
                     {QStringLiteral("v"),
                      QString::fromUtf8(QJsonDocument(rec).toJson(QJsonDocument::Compact))}});
    }
    r_->kinds |= t->kind;
    // With a row here the groups are merged into it one by one; without one a row is made. Either
    // way dropIfGone() has the last word, as a record with removals may only stay if a change to
    // it was unseen by them.
    const qint64 id = localId(tbl, uid);
    if (id)
        return applyGroups(*t, uid, id, groups) && dropIfGone(*t, uid);
    // Brought back: with what the removers last had of it too, unless all that wins of it
    // then is what they had seen.
    if (!insertRow(*t, uid, groups))
        return false;
    // Each remover's last values are merged over the new row. applyGroups() compares stamps group
    // by group, so an older value does not replace a newer one.
    for (const Tomb& tomb : tombs.list)
        if (!applyGroups(*t, uid, localId(tbl, uid), tomb.rec))
            return false;
    return dropIfGone(*t, uid);
}

bool Round::applyGroups(const Table& t, const QString& uid, qint64 id, const QJsonObject& groups) {
    const QString tbl = QLatin1String(t.name);
    if (!id)
        return true;
    QString rowUid;
    // Read before any update, since the values held until now are needed if they turn out to lose.
    const QMap<QString, GroupValue> current = readRow(t, id, &rowUid);
    for (const Group& g : t.groups) {
        const QString gname = QLatin1String(g.name);
        // A group the record does not carry keeps its value and stamp.
        if (!groups.contains(gname))
            continue;
        const QJsonObject in = groups.value(gname).toObject();
        const Stamp v = Stamp::fromJson(in.value(QStringLiteral("s")).toObject());
        const QJsonObject values = in.value(QStringLiteral("v")).toObject();
        FieldState fs;
        const bool known = fieldState(tbl, uid, gname, &fs);
        // The same stamp means this very change is already in. This is what lets a file or a
        // snapshot be applied twice without effect.
        if (known && fs.stamp.same(v))
            continue;
        const bool wins = !known || v.after(fs.stamp);
        const QJsonObject mine = current.value(gname).values;
        // If one side had applied the other's change before making its own, it is a plain
        // replacement and nothing is kept aside. Suppose A writes its change 5 knowing B up to 3,
        // and B writes its change 4 without having A's 5: neither covers the other, and if the
        // values differ the losing one becomes a copy.
        if (g.keepsLoser && known && mine != values && !v.covers(fs.stamp) && !fs.stamp.covers(v)) {
            // Both changed it without seeing the other's change: the later stands, the other
            // is kept beside it.
            if (!keepLoser(t, uid, id, wins ? mine : values, wins ? fs.stamp : v))
                return false;
        }
        if (!wins)
            continue;
        bool complete = true;
        // Turns uids into the ids used here. References to records that are not here yet keep the
        // folder's form in the text, and resolveReferences() looks for them later.
        const QMap<QString, QVariant> local = localValues(g, values, &complete);
        QStringList sets;
        QVariantMap binds{{QStringLiteral("id"), id}};
        for (auto it = local.begin(); it != local.end(); ++it) {
            sets << it.key() + QStringLiteral("=:") + it.key();
            binds.insert(it.key(), it.value());
        }
        if (tbl == QLatin1String("note") && gname == QLatin1String("time")) {
            // Another note here has that time: this one keeps its own.
            const unsigned int at = noteDao.getIdByTime(local.value("time").toUInt());
            if (at != 0 && at != id) {
                // The arriving stamp is noted together with the values kept here, so this change
                // counts as known from now on and is not tried again.
                if (!setField(tbl, uid, gname, mine, v))
                    return false;
                continue;
            }
        }
        if (!exec(QStringLiteral("update %1 set %2 where id=:id").arg(tbl, sets.join(',')),
                  binds) ||
            !setField(tbl, uid, gname, values, v))
            return false;
        // An item that moves changes what its old and its new collection hold, so the report names
        // collections as changed too.
        if (tbl == QLatin1String("pk") && gname == QLatin1String("cid"))
            r_->kinds |= KIND_COLLECTIONS;
    }
    // Stored last, when all groups are in their final form. Without it the next writeLocal() would
    // find an empty local hash and have to compare the values themselves.
    return noteLocal(t, uid, id);
}

bool Round::parentsHere(const Table& t, const QJsonObject& groups) {
    // Only collections and books are asked for; tags and references in texts may be missing, as
    // they can be resolved afterwards. An empty uid names no parent and is no reason to wait.
    for (const Group& g : t.groups)
        for (const Column& c : g.columns) {
            if (c.ref != Ref::Collection && c.ref != Ref::Book)
                continue;
            const QString tbl =
                c.ref == Ref::Collection ? QStringLiteral("col") : QStringLiteral("work");
            const QString uid = groups.value(QLatin1String(g.name))
                                    .toObject()
                                    .value(QStringLiteral("v"))
                                    .toObject()
                                    .value(QLatin1String(c.name))
                                    .toString();
            if (uid.isEmpty() || localId(tbl, uid))
                continue;
            if (!resurrectParent(tbl, uid))
                return false;
        }
    return true;
}

// A collection or book that another computer removed while this record was put into it comes
// back with its last values.
bool Round::resurrectParent(const QString& tbl, const QString& uid) {
    const Tombs tombs = tombsOf(tbl, uid);
    const Table* t = table(tbl);
    if (!t)
        return false;
    // The first removal that holds values makes the row, and those of other devices are then
    // merged into it by stamp. The removals themselves stay, so dropEmptied() can take the parent
    // away again once nothing unseen is left in it.
    for (const Tomb& tomb : tombs.list) {
        if (tomb.rec.isEmpty())
            continue;
        if (!(localId(tbl, uid) ? applyGroups(*t, uid, localId(tbl, uid), tomb.rec)
                                : insertRow(*t, uid, tomb.rec)))
            return false;
    }
    // Also false when there was no removal with values to rebuild from, that is, when the parent
    // is simply not here yet.
    return localId(tbl, uid) != 0;
}

bool Round::insertRow(const Table& t, const QString& uid, const QJsonObject& groups) {
    const QString tbl = QLatin1String(t.name);
    // The id is this computer's own, taken from the table's DAO; only the uid comes from the
    // record.
    qint64 id = 0;
    if (tbl == QLatin1String("col"))
        id = colDao.increID();
    else if (tbl == QLatin1String("tag"))
        id = tagDao.increID();
    else if (tbl == QLatin1String("work"))
        id = workDao.increID();
    else if (tbl == QLatin1String("pk"))
        id = pkDao.increID();
    else
        id = noteDao.increID();
    QStringList cols{QStringLiteral("id"), QStringLiteral("uid")};
    QVariantMap binds{{QStringLiteral("id"), id}, {QStringLiteral("uid"), uid}};
    QList<QPair<QString, QPair<QJsonObject, Stamp>>> fields;
    for (const Group& g : t.groups) {
        const QJsonObject in = groups.value(QLatin1String(g.name)).toObject();
        // A missing group adds no column to the insert, which then takes the table's default, and
        // no sync_field row either. A later change that brings the group counts as unknown and is
        // taken.
        if (in.isEmpty())
            continue;
        const QJsonObject values = in.value(QStringLiteral("v")).toObject();
        bool complete = true;
        const QMap<QString, QVariant> local = localValues(g, values, &complete);
        for (auto it = local.begin(); it != local.end(); ++it) {
            cols << it.key();
            binds.insert(it.key(), it.value());
        }
        fields << qMakePair(
            QString::fromLatin1(g.name),
            qMakePair(values, Stamp::fromJson(in.value(QStringLiteral("s")).toObject())));
    }
    if (tbl == QLatin1String("col")) {
        // Placed at the end until placeCollections() gives it its position.
        cols << QStringLiteral("i");
        binds.insert(QStringLiteral("i"), 1000000 + id);
    }
    if (tbl == QLatin1String("note")) {
        // A note's time is unique here; another note at the same second moves this one on
        // (here only: the next round takes the moved time for the one it had).
        qint64 time = binds.value(QStringLiteral("time")).toLongLong();
        const qint64 wanted = time;
        // Moves on one second at a time until one is free: if 1700000000 and 1700000001 are taken,
        // the note gets 1700000002.
        while (noteDao.getIdByTime(unsigned(time)) != 0)
            ++time;
        binds.insert(QStringLiteral("time"), time);
        if (time != wanted)
            for (auto& f : fields)
                if (f.first == QLatin1String("time"))
                    f.second.first = QJsonObject{
                        {QStringLiteral("time"), time},
                        {QStringLiteral("bj"), binds.value(QStringLiteral("bj")).toLongLong()}};
    }
    QStringList names;
    // A column's name is its placeholder too, so each entry of the column list needs a value bound
    // under the same name.
    for (const QString& c : cols)
        names << QLatin1Char(':') + c;
    if (!exec(QStringLiteral("insert into %1(%2) values(%3)")
                  .arg(tbl, cols.join(','), names.join(',')),
              binds))
        return false;
    // The groups are stored under the stamps they arrived with, not under new ones: taking over a
    // change is not a change of this device and must not travel as one.
    for (const auto& [g, hs] : fields)
        if (!setField(tbl, uid, g, hs.first, hs.second))
            return false;
    if (tbl == QLatin1String("col"))
        placeDue_ = true;
    r_->kinds |= t.kind;
    return noteLocal(t, uid, id);
}

qint64 Round::conflictsCollection() {
    // Found by uid and not by name, so the folder can be renamed and still serves for later
    // conflicts.
    if (const qint64 id = localId(QStringLiteral("col"), CONFLICTS_UID))
        return id;
    const qint64 id = colDao.increID();
    // The name is in the language of this computer. The row is entered in sync_dirty by hand, so
    // that the next round sends the folder along with the copies in it.
    const bool ok =
        exec(QStringLiteral("insert into col(id, name, i, uid) values(:id, :n, :i, :u)"),
             {{QStringLiteral("id"), id},
              {QStringLiteral("n"), QCoreApplication::translate("QObject", "Conflicts")},
              {QStringLiteral("i"), 1000000 + id},
              {QStringLiteral("u"), CONFLICTS_UID}}) &&
        exec(QStringLiteral("insert or replace into sync_dirty(tbl, rid, uid) values('col', :id, "
                            ":u)"),
             {{QStringLiteral("id"), id}, {QStringLiteral("u"), CONFLICTS_UID}});
    placeDue_ = true;
    r_->kinds |= KIND_COLLECTIONS;
    // Returns 0 when either insert failed, and keepLoser() then makes no copy.
    return ok ? id : 0;
}

// The text that lost is kept: an item's in a new item of the "Conflicts" folder, a note's in a
// new note of the same book. Its identity comes from the record and the lost change, so every
// computer that meets the same two changes makes the same copy, and it travels as any record.
bool Round::keepLoser(const Table& t, const QString& uid, qint64 id, const QJsonObject& body,
                      const Stamp& loser) {
    const QString tbl = QLatin1String(t.name);
    // Built from the record's uid and the time and device of the lost change, all of which are the
    // same wherever the two changes meet.
    const QString copy =
        QStringLiteral("cf-") +
        sha256Hex(QStringLiteral("%1\n%2\n%3").arg(uid).arg(loser.hlc).arg(loser.dev).toUtf8())
            .left(32);
    // A copy that exists is not made twice, and one that somebody has removed does not come back
    // when the same conflict is met again.
    if (localId(tbl, copy) || tombsOf(tbl, copy).any())
        return true;
    // The pointer is always set by the loop, since applyGroups() calls this only for a group of
    // this table that keeps its loser.
    const Group* bodyGroup = nullptr;
    for (const Group& g : t.groups)
        if (g.keepsLoser)
            bodyGroup = &g;
    bool complete = true;
    const QMap<QString, QVariant> local = localValues(*bodyGroup, body, &complete);
    QVariantMap binds;
    for (auto it = local.begin(); it != local.end(); ++it)
        binds.insert(it.key(), it.value());
    binds.insert(QStringLiteral("u"), copy);
    QSqlQuery q;
    // The original row supplies what the lost text does not carry: the tags of an item, or the
    // book, place, page and tags of a note.
    q.prepare(QStringLiteral("select * from %1 where id=:id").arg(tbl));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec() || !q.next())
        return true;
    qint64 newId = 0;
    bool ok = false;
    if (tbl == QLatin1String("pk")) {
        const qint64 cid = conflictsCollection();
        newId = pkDao.increID();
        binds.insert(QStringLiteral("id"), newId);
        binds.insert(QStringLiteral("cid"), cid);
        binds.insert(QStringLiteral("tags"), q.value(QStringLiteral("tags")));
        // Undoes the shift of tick() and turns milliseconds into seconds, so the copy is dated by
        // the lost change. A stamp made at 1700000000000 ms gives 1700000000.
        binds.insert(QStringLiteral("time"), (loser.hlc >> 16) / 1000);
        ok = cid && exec(QStringLiteral("insert into pk(id, cid, cont, img, time, lst, tags, jm, "
                                        "refids, refimgids, uid) values(:id, :cid, :cont, :img, "
                                        ":time, :lst, :tags, :jm, :refids, :refimgids, :u)"),
                         binds);
    } else {
        newId = noteDao.increID();
        // Notes are told apart by their time: the copy takes one of its own near the original.
        qint64 time = q.value(QStringLiteral("time")).toLongLong() + 1 +
                      qint64(sha256Hex(copy.toUtf8()).left(4).toUInt(nullptr, 16) % 997);
        // The search starts 1 to 997 seconds after the original, by a number made from the copy's
        // uid, so computers that make the same copy normally choose the same time. If the hash
        // begins with "ffff", 65535 % 997 is 730 and the start is 731 seconds on. Only a time that
        // is already taken moves it further.
        while (noteDao.getIdByTime(unsigned(time)) != 0)
            ++time;
        binds.insert(QStringLiteral("id"), newId);
        binds.insert(QStringLiteral("time"), time);
        for (const char* c : {"wid", "pos0", "pos1", "page", "tags", "bj"})
            binds.insert(QLatin1String(c), q.value(QLatin1String(c)));
        ok = exec(QStringLiteral("insert into note(id, wid, pos0, pos1, page, time, cont, tags, "
                                 "bj, refids, refimgids, uid) values(:id, :wid, :pos0, :pos1, "
                                 ":page, :time, :cont, :tags, :bj, :refids, :refimgids, :u)"),
                  binds);
    }
    // Written out by the next round like a change made here.
    ok = ok && exec(QStringLiteral("insert or replace into sync_dirty(tbl, rid, uid) values(:t, "
                                   ":id, :u)"),
                    {{QStringLiteral("t"), tbl},
                     {QStringLiteral("id"), newId},
                     {QStringLiteral("u"), copy}});
    r_->kinds |= t.kind;
    return ok;
}

bool Round::applyTomb(const Table& t, const QString& uid, const Stamp& s, const QJsonObject& rec) {
    const QString tbl = QLatin1String(t.name);
    // A removal counts for the clock like any change, so what is done here afterwards is stamped
    // later than it.
    hlc_ = std::max(hlc_, s.hlc);
    const Tombs tombs = tombsOf(tbl, uid);
    Tomb tomb{s, rec, localId(tbl, uid)};
    for (const Tomb& old : tombs.list) {
        // Only the last removal of each device is kept. The same one or an older one from that
        // device changes nothing, which makes it harmless to read a removal again.
        if (old.stamp.dev == s.dev && !s.after(old.stamp))
            return true;
        tomb.rid = std::max(tomb.rid, old.rid);
    }
    // The remover's last values are changes like any: a compacted file may carry them only here.
    if (!setTomb(tbl, uid, tomb))
        return false;
    // A row that is here first takes those of the remover's values that are newer than its own, as
    // it may survive the removal. Without a row the removal is still kept, to judge changes that
    // arrive later.
    if (const qint64 id = localId(tbl, uid); id && !rec.isEmpty() && !applyGroups(t, uid, id, rec))
        return false;
    // dropIfGone() reads the removals back from the database, so the new one has to be stored by
    // now.
    return dropIfGone(t, uid);
}

// A removed record stays only while this database has a change of it (or, for a collection or
// book, of what was put into it) that none of its removers had seen; the decision depends on
// the changes alone, not on the order in which they came.
bool Round::dropIfGone(const Table& t, const QString& uid) {
    const QString tbl = QLatin1String(t.name);
    const qint64 id = localId(tbl, uid);
    const Tombs tombs = tombsOf(tbl, uid);
    if (!id || !tombs.any())
        return true;
    // Assumed gone until a change is found that no remover had seen; the loops stop at the first
    // such change.
    bool covered = true;
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("select hlc, dev, seq from sync_field where tbl=:t and uid=:u"));
        q.bindValue(QStringLiteral(":t"), tbl);
        q.bindValue(QStringLiteral(":u"), uid);
        q.exec();
        while (covered && q.next())
            covered = tombs.covers(Stamp{q.value(0).toLongLong(), q.value(1).toString(),
                                         q.value(2).toLongLong(), Seen()});
    }
    // What keeps a collection or book is the change that put something into it, so the child's
    // group for that reference is examined, "cid" for items and "wid" for notes. An item moved in
    // by a change the remover had not seen holds the collection; an unseen change to that item's
    // text alone does not.
    if (covered && (tbl == QLatin1String("col") || tbl == QLatin1String("work"))) {
        const QString child =
            tbl == QLatin1String("col") ? QStringLiteral("pk") : QStringLiteral("note");
        const QString ref =
            tbl == QLatin1String("col") ? QStringLiteral("cid") : QStringLiteral("wid");
        QSqlQuery q;
        q.prepare(QStringLiteral("select f.hlc, f.dev, f.seq from %1 c join sync_field f on "
                                 "f.tbl='%1' and f.uid=c.uid and f.g='%2' where c.%2=:id")
                      .arg(child, ref));
        q.bindValue(QStringLiteral(":id"), id);
        q.exec();
        while (covered && q.next())
            covered = tombs.covers(Stamp{q.value(0).toLongLong(), q.value(1).toString(),
                                         q.value(2).toLongLong(), Seen()});
    }
    if (!covered)
        return true;
    bool ok = true;
    if (tbl == QLatin1String("pk"))
        ok = pkDao.deletePK(unsigned(id));
    else
        ok = exec(QStringLiteral("delete from %1 where id=:id").arg(tbl),
                  {{QStringLiteral("id"), id}});
    // The stamps go with the row, but the removals stay in sync_tomb. A late change that a remover
    // had seen is thus still recognised and does not bring the record back.
    ok = ok && exec(QStringLiteral("delete from sync_field where tbl=:t and uid=:u"),
                    {{QStringLiteral("t"), tbl}, {QStringLiteral("u"), uid}});
    if (tbl == QLatin1String("col"))
        placeDue_ = true;
    r_->kinds |= t.kind;
    return ok;
}

bool Round::applyOrder(const QJsonObject& rec) {
    const Stamp v = Stamp::fromJson(rec.value(QStringLiteral("s")).toObject());
    hlc_ = std::max(hlc_, v.hlc);
    FieldState fs;
    // An order that is not later than the one known here is dropped. The list is one value and is
    // never merged with another.
    if (fieldState(QStringLiteral("order"), QStringLiteral("col"), QStringLiteral("uids"), &fs) &&
        !v.after(fs.stamp))
        return true;
    placeDue_ = true;
    // Only the stamp is of use here. The former hash is kept for the moment, or "-" if there was
    // none, because the order as it comes out on this computer is not known until
    // placeCollections() has run and stored its own hash. The list as it arrived goes into the
    // state, including uids that are not here yet.
    return setField(QStringLiteral("order"), QStringLiteral("col"), QStringLiteral("uids"), {}, v,
                    fs.hash.isEmpty() ? QStringLiteral("-") : fs.hash) &&
           setState(QStringLiteral("order"),
                    QString::fromUtf8(QJsonDocument(rec.value(QStringLiteral("o")).toArray())
                                          .toJson(QJsonDocument::Compact)));
}

// Positions 0, 1, 2, ... from the last order that travelled: the collections it names in its
// order, then those it does not know by uid, alike on every computer.
bool Round::placeCollections() {
    // Suppose the order is A, X, B and this computer has A, B and C. A, B and C get positions 0, 1
    // and 2, and X is passed over. When X arrives, the same list gives A, X, B, C, which is why
    // the wanted order is kept apart from the positions.
    const QJsonArray wanted =
        QJsonDocument::fromJson(stateValue(QStringLiteral("order")).toUtf8()).array();
    // The map is sorted by uid, and the collections missing from the list are appended in that
    // order below, so computers with the same collections append them alike.
    QMap<QString, QPair<qint64, qint64>> here;
    {
        QSqlQuery q(QStringLiteral("select uid, id, i from col"));
        while (q.next())
            here.insert(q.value(0).toString(),
                        qMakePair(q.value(1).toLongLong(), q.value(2).toLongLong()));
    }
    QStringList order;
    QSet<QString> placed;
    // A uid that is not here is skipped, and one named twice counts at its first place only.
    for (const QJsonValue& v : wanted)
        if (here.contains(v.toString()) && !placed.contains(v.toString())) {
            order << v.toString();
            placed.insert(v.toString());
        }
    for (auto it = here.begin(); it != here.end(); ++it)
        if (!placed.contains(it.key()))
            order << it.key();
    bool ok = true;
    // Only rows whose position differs are written.
    for (int i = 0; i < order.size() && ok; ++i)
        if (here.value(order[i]).second != i)
            ok = exec(
                QStringLiteral("update col set i=:i where id=:id"),
                {{QStringLiteral("i"), i}, {QStringLiteral("id"), here.value(order[i]).first}});
    QJsonArray arr;
    for (const QString& u : order)
        arr.append(u);
    FieldState fs;
    // The stamp of the last order is kept and only the hash becomes that of the positions just
    // given. writeLocal() then finds its own list unchanged and does not send an order the user
    // never made.
    fieldState(QStringLiteral("order"), QStringLiteral("col"), QStringLiteral("uids"), &fs);
    r_->kinds |= KIND_COLLECTIONS;
    return ok && setField(QStringLiteral("order"), QStringLiteral("col"), QStringLiteral("uids"),
                          QJsonObject{{QStringLiteral("uids"), arr}}, fs.stamp);
}

// Records that waited for their collection or book, and references to records that had not
// arrived: tried again after each file.
bool Round::retryPending() {
    QList<QPair<QString, QString>> done;
    QList<QJsonObject> records;
    QList<QPair<QString, QString>> keys;
    {
        // Read in full first, because the loop deletes from this table and applyRecord() may add
        // to it.
        QSqlQuery q(QStringLiteral("select tbl, uid, g, v from sync_unres"));
        while (q.next()) {
            keys << qMakePair(q.value(0).toString() + QLatin1Char('\n') + q.value(1).toString(),
                              q.value(2).toString());
            records << QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
        }
    }
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject& rec = records[i];
        const Table* t = table(rec.value(QStringLiteral("t")).toString());
        if (!t)
            continue;
        QList<QString> parts = keys[i].first.split(QLatin1Char('\n'));
        if (keys[i].second.startsWith(QLatin1Char('*'))) {
            if (!parentsHere(*t, rec.value(QStringLiteral("g")).toObject()))
                continue;
            // Deleted before it is applied. If applying fails, the caller rolls back and the
            // waiting record is there again.
            if (!exec(QStringLiteral("delete from sync_unres where tbl=:t and uid=:u and g=:g"),
                      {{QStringLiteral("t"), parts[0]},
                       {QStringLiteral("u"), parts[1]},
                       {QStringLiteral("g"), keys[i].second}}) ||
                !applyRecord(rec))
                return false;
        }
    }
    return true;
}

// Texts and tag lists that named records which had not arrived yet (kept in the folder's form,
// "![@uid" and "#@uid#") point at them once they have.
bool Round::resolveReferences(QString* error) {
    QList<QPair<const Table*, qint64>> rows;
    for (const char* tbl : {"pk", "note"}) {
        QSqlQuery q;
        q.setForwardOnly(true);
        // Picks only rows whose text or lists still hold a uid in the folder's form, so a round
        // with nothing to resolve opens no transaction.
        if (!q.exec(QStringLiteral("select id from %1 where instr(cont, '![@') or instr(tags, "
                                   "'#@') or instr(refids, '#@') or instr(refimgids, '#@')")
                        .arg(QLatin1String(tbl))))
            continue;
        while (q.next())
            rows << qMakePair(table(QLatin1String(tbl)), q.value(0).toLongLong());
    }
    if (rows.isEmpty())
        return true;
    if (!db.transaction()) {
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    bool ok = exec(QStringLiteral("insert into sync_mute(x) values(1)"));
    for (const auto& [t, id] : rows) {
        QString uid;
        const QMap<QString, GroupValue> row = readRow(*t, id, &uid);
        for (const Group& g : t->groups) {
            bool complete = true;
            // readRow() gives the row in its travelling form, and turning that into local values
            // again looks up each uid anew. A record that is still missing leaves its reference as
            // it was, to be tried in a later round.
            const QMap<QString, QVariant> local =
                localValues(g, row.value(QLatin1String(g.name)).values, &complete);
            QStringList sets;
            QVariantMap binds{{QStringLiteral("id"), id}};
            for (auto it = local.begin(); it != local.end(); ++it) {
                // The group that names the collection or book is left alone: a row is only made
                // once its parent is here, so that reference needs no second try.
                if (g.columns.front().ref == Ref::Collection || g.columns.front().ref == Ref::Book)
                    continue;
                sets << it.key() + QStringLiteral("=:") + it.key();
                binds.insert(it.key(), it.value());
            }
            if (!sets.isEmpty())
                ok = ok && exec(QStringLiteral("update %1 set %2 where id=:id")
                                    .arg(QLatin1String(t->name), sets.join(',')),
                                binds);
        }
        // The text now reads differently here although nobody edited it. With the new local hash
        // the next round takes it as unchanged, and it keeps its old stamp.
        ok = ok && noteLocal(*t, uid, id);
        r_->kinds |= t->kind;
    }
    ok = ok && exec(QStringLiteral("delete from sync_mute"));
    if (!ok) {
        db.rollback();
        *error = QCoreApplication::translate("QObject", "The database could not be written: %1")
                     .arg(db.lastError());
        return false;
    }
    return db.commit();
}

// Folds this device's change files into one snapshot once they pass `limit` bytes: for each
// record the last form this device wrote of it. A computer that reads the snapshot has read
// every change file it replaces, so the files go.
bool Round::compactIfDue(qint64 limit, QString* error) {
    static const QRegularExpression change(QStringLiteral("^(\\d{10})\\.change$"));
    const QDir dir(myDir());
    QList<qint64> changes;
    qint64 snapshot = 0;
    qint64 bytes = 0;
    // Only change files count towards the limit, not the snapshot, so a large snapshot alone does
    // not cause it to be written again each round.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files)) {
        if (const QRegularExpressionMatch m = change.match(fi.fileName()); m.hasMatch()) {
            changes << m.captured(1).toLongLong();
            bytes += fi.size();
        } else if (const QRegularExpressionMatch s = snapshotPattern().match(fi.fileName());
                   s.hasMatch()) {
            snapshot = std::max(snapshot, s.captured(1).toLongLong());
        }
    }
    if (bytes < limit || changes.isEmpty())
        return true;
    std::sort(changes.begin(), changes.end());
    QStringList order;
    QMap<QString, QJsonObject> folded;
    QJsonObject blobs;
    // The last record of a uid replaces earlier ones. That loses nothing, since writeLocal() puts
    // all groups of a row into each record and the last values into a removal. Images are gathered
    // from all files by name.
    const auto fold = [&](const Decoded& d) {
        const QJsonObject b = d.body.value(QStringLiteral("blobs")).toObject();
        for (auto it = b.begin(); it != b.end(); ++it)
            blobs.insert(it.key(), it.value());
        for (const QJsonValue& v : d.body.value(QStringLiteral("records")).toArray()) {
            const QJsonObject rec = v.toObject();
            const QString key = rec.value(QStringLiteral("t")).toString() + QLatin1Char('\n') +
                                rec.value(QStringLiteral("u")).toString();
            if (!folded.contains(key))
                order << key;
            folded.insert(key, rec);
        }
    };
    QString why;
    QList<Decoded> previous;
    if (snapshot > 0) {
        // Without the former snapshot the new one would lack records that are found nowhere else.
        // All files are left as they are and the round still succeeds.
        if (!readSnapshot(dir, me_, snapshot, &previous, &why)) {
            logger.warn(
                QStringLiteral("sync: not compacted, %1: %2").arg(snapshotName(snapshot, 1), why));
            return true;
        }
        for (const Decoded& d : previous)
            fold(d);
    }
    qint64 upto = snapshot;
    for (const qint64 seq : changes) {
        if (seq <= snapshot)
            continue;
        Decoded d;
        // Stops at the first gap or unreadable file. With a snapshot up to 9 and changes 10, 11
        // and 13 the new one reaches 11 and 13 stays, since a reader takes a snapshot as holding
        // everything up to its number.
        if (seq != upto + 1 || !decodeFile(dir.filePath(changeName(seq)), &d, &why))
            break;
        fold(d);
        upto = seq;
    }
    if (upto == snapshot)
        return true;
    // Parents before what is in them, as in the change files.
    QJsonArray records;
    for (const char* t : {"col", "tag", "work", "pk", "note", "order"})
        for (const QString& key : order)
            if (key.startsWith(QLatin1String(t) + QLatin1Char('\n')))
                records.append(folded.value(key));
    // In parts of at most so many records, each a file of its own; the images all in the first.
    const int per = recordsPerFile();
    // Rounded up, and at least one: 4500 records at 2000 a part make 3 parts, the last with the
    // records at 4000 to 4499.
    const int parts = std::max(1, int((records.size() + per - 1) / per));
    for (int part = 1; part <= parts; ++part) {
        QJsonArray some;
        for (int i = (part - 1) * per; i < std::min(int(records.size()), part * per); ++i)
            some.append(records[i]);
        const QJsonObject body{{QStringLiteral("part"), part},
                               {QStringLiteral("parts"), parts},
                               {QStringLiteral("blobs"), part == 1 ? blobs : QJsonObject()},
                               {QStringLiteral("records"), some}};
        // The new number is higher than the old one, so no part overwrites the former snapshot. If
        // a write fails, all earlier files are still there, and a reader that finds a part missing
        // falls back on them.
        if (!writeWhole(dir.filePath(snapshotName(upto, part)),
                        encodeFile(QStringLiteral("snapshot"), me_, upto, body), error))
            return false;
    }
    // Old files go only after all new parts are written. Change files the former snapshot already
    // held, perhaps left from a removal that failed, go as well.
    for (const qint64 seq : changes)
        if (seq <= upto)
            QFile::remove(dir.filePath(changeName(seq)));
    for (int part = 1; part <= previous.size(); ++part)
        QFile::remove(dir.filePath(snapshotName(snapshot, part)));
    r_->compacted = true;
    return true;
}

} // namespace

QString dump(const QString& dataDir) {
    // One line per record with its uid, values and image hashes, but without its local id, so the
    // texts of two computers can be compared.
    QStringList lines;
    for (const Table& t : tables()) {
        QSqlQuery q;
        q.setForwardOnly(true);
        // Collections have a position, the other tables do not; a constant 0 keeps the result in
        // the same two columns.
        q.exec(QStringLiteral("select id, %1 from %2")
                   .arg(QLatin1String(t.name) == QLatin1String("col") ? "i" : "0",
                        QLatin1String(t.name)));
        QList<QPair<qint64, qint64>> ids;
        while (q.next())
            ids << qMakePair(q.value(0).toLongLong(), q.value(1).toLongLong());
        for (const auto& [id, i] : ids) {
            QString uid;
            const QMap<QString, GroupValue> row = readRow(t, id, &uid);
            QJsonObject all;
            QStringList images;
            const QJsonObject synced = lastValues(QLatin1String(t.name), uid);
            for (auto it = row.begin(); it != row.end(); ++it) {
                // A row unchanged since it travelled shows what travelled (its references by
                // the uids they had then).
                FieldState fs;
                const bool same = fieldState(QLatin1String(t.name), uid, it.key(), &fs) &&
                                  fs.localHash == groupHash(it.value().local);
                all.insert(it.key(), same ? synced.value(it.key()).toObject().value("v")
                                          : QJsonValue(it.value().values));
                // An image is shown with the hash of its content, so a different file under the
                // same name is noticed. One that cannot be opened has an empty hash.
                for (const QString& name : it.value().images)
                    images << name + QLatin1Char('=') +
                                  fileSha256(dataDir + QStringLiteral("/imgs/") + name);
            }
            if (QLatin1String(t.name) == QLatin1String("col"))
                all.insert(QStringLiteral("i"), i);
            images.sort();
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(QLatin1String(t.name), uid,
                              QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)),
                              images.join(QLatin1Char(' ')));
        }
    }
    // Rows come in the order of each database, which can differ between computers; sorting takes
    // that difference out.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

QString deviceId(const QString& dataDir, QString* error) {
    const QString path = dataDir + QLatin1Char('/') + DEVICE_FILE;
    QFile f(path);
    if (f.exists()) {
        // A device file that exists but cannot be read, or holds something else, is an error and
        // is not replaced: a new id would make this computer a new device with a folder and a
        // numbering of its own.
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QCoreApplication::translate("QObject", "Cannot read %1: %2")
                             .arg(path, f.errorString());
            return QString();
        }
        const QString id = QString::fromLatin1(f.readAll()).trimmed();
        if (validDevice(id))
            return id;
        if (error)
            *error =
                QCoreApplication::translate("QObject", "%1 does not hold a device id").arg(path);
        return QString();
    }
    const QString id = newId();
    QString why;
    // The id is returned only after it has been stored, since one used but not stored would be
    // another one at the next start.
    if (!writeWhole(path, id.toLatin1() + '\n', &why)) {
        if (error)
            *error = why;
        return QString();
    }
    QFile::setPermissions(path, ut::PERM_DATA);
    return id;
}

QString checkFolder(const QString& dataDir, const QString& syncDir) {
    // An empty path means that sync is off and is no error; an empty result means that the folder
    // can be used.
    if (syncDir.isEmpty())
        return QString();
    // Both paths are made absolute and their ".." parts resolved, since the comparison below is
    // made on plain text.
    const QString data = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    const QString sync = QDir::cleanPath(QFileInfo(syncDir).absoluteFilePath());
    // The slash is added so that only whole names count: "/home/data2" begins with "/home/data"
    // but is not inside it.
    const auto inside = [](const QString& a, const QString& b) {
        return a == b || a.startsWith(b + QLatin1Char('/'));
    };
    if (inside(sync, data))
        return QCoreApplication::translate("QObject",
                                           "The sync folder %1 is the data folder or inside it")
            .arg(syncDir);
    if (inside(data, sync))
        return QCoreApplication::translate("QObject", "The sync folder %1 contains the data folder")
            .arg(syncDir);
    // The folder is made if it is missing, so this check can change the disk. It comes after the
    // nesting tests, so nothing is created inside the data folder.
    if (!QDir().mkpath(sync))
        return QCoreApplication::translate("QObject", "The sync folder %1 cannot be made")
            .arg(syncDir);
    if (!QFileInfo(sync).isWritable())
        return QCoreApplication::translate("QObject", "The sync folder %1 is not writable")
            .arg(syncDir);
    return QString();
}

Report syncNow(const Where& where) {
    Report r;
    // Stores the reason as well, where status() finds it as the last error until a round succeeds.
    const auto fail = [&r](const QString& why) {
        r.ok = false;
        r.message = why;
        setState(QStringLiteral("error"), why);
        logger.error(QStringLiteral("sync error %1").arg(why));
        return r;
    };
    // Returns with a message but stores nothing, so the last error and the time of the last sync
    // stay as they were.
    if (where.syncDir.isEmpty()) {
        r.message = QCoreApplication::translate("QObject", "Sync is off: no sync folder is set");
        return r;
    }
    if (!db.isOpen())
        return fail(QCoreApplication::translate("QObject", "The database is not open"));
    QString error = checkFolder(where.dataDir, where.syncDir);
    if (!error.isEmpty())
        return fail(error);
    const QString me = deviceId(where.dataDir, &error);
    if (me.isEmpty())
        return fail(error);
    Round round(where, me, &r);
    // Writing comes first. Edits made here must have their stamps before anything arrives:
    // applyGroups() compares stamps, and an edit not yet noted would look like the older value it
    // replaced and be overwritten without a copy.
    if (!round.writeLocal(&error) || !round.readOthers(&error))
        return fail(error);
    qint64 limit = COMPACT_BYTES;
    // Set to 0, or to something that is no number, it makes every round fold as soon as there is a
    // change file.
    if (qEnvironmentVariableIsSet("VESPERLY_SYNC_COMPACT_BYTES"))
        limit = qEnvironmentVariableIntValue("VESPERLY_SYNC_COMPACT_BYTES");
    if (!round.compactIfDue(limit, &error))
        return fail(error);
    r.ok = true;
    r.message = QCoreApplication::translate("QObject", "Synced: %1 changes written, %2 applied")
                    .arg(r.written)
                    .arg(r.applied);
    // The stored error is cleared only after all steps went through, compaction included.
    setState(QStringLiteral("error"), QString());
    setState(QStringLiteral("last"),
             QString::number(where.clock ? where.clock() : QDateTime::currentMSecsSinceEpoch()));
    return r;
}

Status status(const Where& where) {
    Status s;
    s.folder = where.syncDir;
    // This makes the device file if there is none yet, so asking for the status can write to the
    // data folder. No reason is asked for; a failure shows as an empty id.
    s.device = deviceId(where.dataDir);
    s.seq = stateValue(QStringLiteral("seq")).toLongLong();
    s.lastError = stateValue(QStringLiteral("error"));
    s.lastSync = stateValue(QStringLiteral("last")).toLongLong();
    s.pending = pendingChanges();
    QSqlQuery q(QStringLiteral("select dev, seq, seen from sync_peer order by dev"));
    while (q.next())
        s.devices << Device{q.value(0).toString(), q.value(2).toLongLong(),
                            quint64(q.value(1).toLongLong())};
    return s;
}

// Affects the random uids of fillUids() and a device id not yet stored. An empty function brings
// back the random ids.
void setIdMaker(std::function<QString()> maker) {
    idMaker() = std::move(maker);
}

int pendingChanges() {
    // Counts the rows noted as touched, which can be more than the next round sends: one that was
    // set back to its former values is counted here and gives no record.
    return int(
        firstUInt(QStringLiteral("select count(*) from sync_dirty"), "sync pending error %1"));
}

} // namespace syncfolder
