/*
 * Translates database rows into the values that travel through the sync folder, and back. On the
 * way out, readRow() walks a table's groups and columns as described by tables(), replaces local
 * ids with uids and collects the image names; groupHash() condenses such values into a text that
 * can be compared. On the way in, localValues() looks the uids up again and marks those whose
 * record is not here yet. Both directions have to mirror each other, or a value just taken in
 * would read back as a local change.
 */
#include "features/sync/records.h"

#include "features/sync/sync.h"
#include "store/basedao.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <openssl/evp.h>

namespace syncfolder {

// The clock travels as text because a JSON number is a double, exact only up to 2^53 (about
// 9.0e15), while milliseconds << 16 come to about 1.1e17.
QJsonObject Stamp::toJson() const {
    QJsonObject o{{QStringLiteral("h"), QString::number(hlc)},
                  {QStringLiteral("d"), dev},
                  {QStringLiteral("s"), seq}};
    if (!seen.isEmpty())
        o.insert(QStringLiteral("v"), seenText(seen));
    return o;
}

// Missing fields become 0 or empty; without "d" the stamp is one that valid() refuses.
Stamp Stamp::fromJson(const QJsonObject& o) {
    Stamp s;
    s.hlc = o.value(QStringLiteral("h")).toString().toLongLong();
    s.dev = o.value(QStringLiteral("d")).toString();
    s.seq = qint64(o.value(QStringLiteral("s")).toDouble());
    s.seen = seenFromText(o.value(QStringLiteral("v")).toString());
    return s;
}

// QMap iterates in key order, so equal maps give equal text, such as "a:3,b:7". An empty map gives
// an empty string that is not null, which matters when it is bound in SQL, where Qt turns a null
// QString into NULL.
QString seenText(const Seen& s) {
    QStringList parts;
    for (auto it = s.begin(); it != s.end(); ++it)
        parts << it.key() + QLatin1Char(':') + QString::number(it.value());
    return parts.isEmpty() ? QStringLiteral("") : parts.join(QLatin1Char(','));
}

Seen seenFromText(const QString& s) {
    Seen seen;
    for (const QString& part : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The last colon divides, so "a:b:5" is device "a:b" with number 5. Parts without a colon,
        // or with nothing before it, are skipped.
        const int colon = part.lastIndexOf(QLatin1Char(':'));
        if (colon > 0)
            seen.insert(part.left(colon), part.mid(colon + 1).toLongLong());
    }
    return seen;
}

// The names serve both as SQL names and as JSON keys, and a group's columns decide its hash, so
// moving or renaming a column makes the hashes differ from earlier ones. Collection and book
// columns travel as uid text although they are marked as integers.
const std::vector<Table>& tables() {
    static const std::vector<Table> all{
        {"col", KIND_COLLECTIONS, {{"name", {{"name", Ref::None, false}}, false}}},
        {"tag", KIND_TAGS, {{"tag", {{"tag", Ref::None, false}}, false}}},
        {"work",
         KIND_BOOKS,
         {{"name", {{"name", Ref::None, false}, {"author", Ref::None, false}}, false},
          {"time", {{"time", Ref::None, true}}, false},
          {"t", {{"t", Ref::None, true}}, false}}},
        {"pk",
         KIND_ITEMS,
         {{"cid", {{"cid", Ref::Collection, true}}, false},
          // Text, lock flag and main image change together: encrypting turns all three.
          {"body",
           {{"cont", Ref::Text, false},
            {"jm", Ref::None, true},
            {"img", Ref::None, false},
            {"lst", Ref::None, true},
            {"refids", Ref::Items, false},
            {"refimgids", Ref::Items, false}},
           true},
          {"tags", {{"tags", Ref::Tags, false}}, false},
          {"time", {{"time", Ref::None, true}, {"bj", Ref::None, true}}, false}}},
        {"note",
         KIND_NOTES,
         {{"wid", {{"wid", Ref::Book, true}}, false},
          {"body",
           {{"cont", Ref::Text, false},
            {"refids", Ref::Items, false},
            {"refimgids", Ref::Items, false}},
           true},
          {"place",
           {{"pos0", Ref::None, true}, {"pos1", Ref::None, true}, {"page", Ref::None, false}},
           false},
          {"tags", {{"tags", Ref::Tags, false}}, false},
          {"del", {{"del", Ref::None, true}}, false},
          {"time", {{"time", Ref::None, true}, {"bj", Ref::None, true}}, false}}},
    };
    return all;
}

// The pointer leads into the static list and stays valid; an unknown name gives nullptr, which the
// caller has to check.
const Table* table(const QString& name) {
    for (const Table& t : tables())
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

// A table name cannot be bound as a value, so it becomes part of the statement: pass only names
// from tables(). A failed query also gives 0, like a uid that is not here.
qint64 localId(const QString& table, const QString& uid) {
    if (uid.isEmpty())
        return 0;
    QSqlQuery q;
    q.prepare(QStringLiteral("select id from %1 where uid=:u").arg(table));
    q.bindValue(QStringLiteral(":u"), uid);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

QString uidOf(const QString& table, qint64 id) {
    if (id == 0)
        return QString();
    QSqlQuery q;
    q.prepare(QStringLiteral("select uid from %1 where id=:id").arg(table));
    q.bindValue(QStringLiteral(":id"), id);
    if (q.exec() && q.next())
        return q.value(0).toString();
    // A record removed here is still named by its uid.
    q.prepare(QStringLiteral("select uid from sync_tomb where tbl=:t and rid=:id"));
    q.bindValue(QStringLiteral(":t"), table);
    q.bindValue(QStringLiteral(":id"), id);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

namespace {

// Matches only the start of a reference: of "![12:title]" it takes "![12", so the title and the
// bracket are copied unchanged.
const QRegularExpression& localRef() {
    static const QRegularExpression re(QStringLiteral("!\\[(\\d+)"));
    return re;
}
// The "@" keeps the two forms apart: localRef() wants a digit there, so an unresolved "![@uid"
// passes through toGlobal() untouched.
const QRegularExpression& globalRef() {
    static const QRegularExpression re(QStringLiteral("!\\[@([A-Za-z0-9_-]+)"));
    return re;
}
const QRegularExpression& imageRef() {
    static const QRegularExpression re(QStringLiteral("!\\(([^)\\n]+)\\)"));
    return re;
}

// "#a#b#" -> its parts.
QStringList listParts(const QString& s) {
    return s.split(QLatin1Char('#'), Qt::SkipEmptyParts);
}
QString listText(const QStringList& parts) {
    return parts.isEmpty() ? QString()
                           : QLatin1Char('#') + parts.join(QLatin1Char('#')) + QLatin1Char('#');
}

// With tag 3 known as "a" and tag 5 unknown even among the removed, "#3#5#" becomes "#a#". A text
// instead keeps a reference it cannot translate.
QString toGlobal(Ref ref, const QString& value) {
    switch (ref) {
    case Ref::Tags:
    case Ref::Items: {
        QStringList out;
        const QString table = ref == Ref::Tags ? QStringLiteral("tag") : QStringLiteral("pk");
        for (const QString& p : listParts(value)) {
            // A reference not resolved yet stays in the folder's form ("@uid").
            if (p.startsWith(QLatin1Char('@'))) {
                // In lists the "@" is a mark of this database only; the folder's lists hold the
                // bare uid.
                out << p.mid(1);
                continue;
            }
            const QString uid = uidOf(table, p.toLongLong());
            if (!uid.isEmpty())
                out << uid;
        }
        return listText(out);
    }
    case Ref::Text: {
        if (!value.contains(QLatin1String("![")))
            return value;
        QString out;
        qsizetype last = 0;
        auto it = localRef().globalMatch(value);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString uid = uidOf(QStringLiteral("pk"), m.captured(1).toLongLong());
            // `last` stays behind, so the untranslated reference is copied along with the next
            // stretch of text.
            if (uid.isEmpty())
                continue;
            out += value.mid(last, m.capturedStart() - last);
            out += QStringLiteral("![@") + uid;
            last = m.capturedEnd();
        }
        out += value.mid(last);
        return out;
    }
    default:
        return value;
    }
}

// Only ever sets *complete to false, so that one flag can gather the result of several columns;
// the caller has to start it at true.
QString toLocal(Ref ref, const QString& value, bool* complete) {
    switch (ref) {
    case Ref::Tags:
    case Ref::Items: {
        QStringList out;
        const QString table = ref == Ref::Tags ? QStringLiteral("tag") : QStringLiteral("pk");
        for (const QString& uid : listParts(value)) {
            const qint64 id = localId(table, uid);
            if (id) {
                out << QString::number(id);
            } else {
                // Kept in the folder's form until the record arrives, so that the next round
                // reads the same value back and takes it for no change.
                out << QLatin1Char('@') + uid;
                *complete = false;
            }
        }
        return listText(out);
    }
    case Ref::Text: {
        if (!value.contains(QLatin1String("![@")))
            return value;
        QString out;
        qsizetype last = 0;
        auto it = globalRef().globalMatch(value);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qint64 id = localId(QStringLiteral("pk"), m.captured(1));
            if (!id) {
                *complete = false;
                // The text keeps "![@uid" here, as `last` does not move on.
                continue;
            }
            out += value.mid(last, m.capturedStart() - last);
            out += QStringLiteral("![") + QString::number(id);
            last = m.capturedEnd();
        }
        out += value.mid(last);
        return out;
    }
    default:
        return value;
    }
}

} // namespace

// Without a row, `uid` is left untouched, so the empty map is the sign to go by.
QMap<QString, GroupValue> readRow(const Table& t, qint64 id, QString* uid) {
    QMap<QString, GroupValue> out;
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from %1 where id=:id").arg(QLatin1String(t.name)));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec() || !q.next())
        return out;
    *uid = q.value(QStringLiteral("uid")).toString();
    // Only "pk" has the lock column; for the other tables the name test keeps "jm" from being
    // asked for.
    const bool locked =
        QLatin1String(t.name) == QLatin1String("pk") && q.value(QStringLiteral("jm")).toInt() != 0;
    for (const Group& g : t.groups) {
        GroupValue gv;
        for (const Column& c : g.columns) {
            const QVariant v = q.value(QLatin1String(c.name));
            if (c.integer)
                gv.local.insert(QLatin1String(c.name), v.toLongLong());
            else
                gv.local.insert(QLatin1String(c.name), v.toString());
            if (c.ref == Ref::Collection || c.ref == Ref::Book) {
                const QString table =
                    c.ref == Ref::Collection ? QStringLiteral("col") : QStringLiteral("work");
                // An id of 0 gives an empty uid, which localValues() turns back into 0 without
                // calling it unresolved.
                gv.values.insert(QLatin1String(c.name), uidOf(table, v.toLongLong()));
            } else if (c.integer) {
                gv.values.insert(QLatin1String(c.name), v.toLongLong());
            } else {
                const QString s = v.toString();
                // Ciphertext is carried as stored; only a plain text names items and images.
                const bool plain = !(locked && c.ref == Ref::Text);
                gv.values.insert(QLatin1String(c.name), plain ? toGlobal(c.ref, s) : s);
                if (c.ref == Ref::Text && plain) {
                    auto it = imageRef().globalMatch(s);
                    while (it.hasNext())
                        gv.images << it.next().captured(1);
                }
                // The main image has a column of its own, so it is listed for a locked item too,
                // whose text is not searched.
                if (QLatin1String(c.name) == QLatin1String("img") && !s.isEmpty())
                    gv.images << s;
            }
        }
        gv.images.removeDuplicates();
        out.insert(QLatin1String(g.name), gv);
    }
    return out;
}

// QJsonObject keeps its keys sorted and the compact form adds no spaces, so equal values give
// equal bytes in whatever order they were inserted. The result is 64 hex digits.
QString groupHash(const QJsonObject& values) {
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Compact);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &n, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(n)).toHex());
}

// The lock flag is read from the same group's values, which is why "jm" has to stay in one group
// with the text. A group without it counts as not locked.
QMap<QString, QVariant> localValues(const Group& g, const QJsonObject& values, bool* complete) {
    QMap<QString, QVariant> out;
    const bool locked = values.value(QStringLiteral("jm")).toInt() != 0;
    for (const Column& c : g.columns) {
        const QJsonValue v = values.value(QLatin1String(c.name));
        if (c.ref == Ref::Collection || c.ref == Ref::Book) {
            const QString table =
                c.ref == Ref::Collection ? QStringLiteral("col") : QStringLiteral("work");
            const qint64 id = localId(table, v.toString());
            // An empty uid means no parent and is complete; a uid not found here is stored as 0,
            // so only *complete tells that the parent is still to come.
            if (!id && !v.toString().isEmpty())
                *complete = false;
            out.insert(QLatin1String(c.name), id);
        } else if (c.integer) {
            out.insert(QLatin1String(c.name), qint64(v.toDouble()));
        } else {
            const bool plain = !(locked && c.ref == Ref::Text);
            // Every text column is NOT NULL.
            const QString text = plain ? toLocal(c.ref, v.toString(), complete) : v.toString();
            // toLocal() returns a null string for an empty list, which would be bound as NULL and
            // refused by the column.
            out.insert(QLatin1String(c.name), text.isNull() ? QStringLiteral("") : text);
        }
    }
    return out;
}

// The pattern wants parts joined by single slashes: "ab/c.png" passes, while "/c.png", "ab//c.png"
// and names with a backslash or a colon do not.
bool safeImageName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*$"));
    if (name.isEmpty() || name.size() > 255 || !re.match(name).hasMatch())
        return false;
    // The pattern allows dots, so "ab/../c.png" matches it and is turned down only here; a name
    // like "a..b" passes.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace syncfolder
