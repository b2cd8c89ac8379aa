#pragma once

// The records as they travel through the sync folder: each table's fields in groups that change
// together, each group with the stamp of its last change, and the translation of local ids to
// global identities (uids) and back. Used by the round (sync.cpp) on the database worker.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace syncfolder {

// Which device's change numbers a device had applied when it wrote a change: device -> number.
using Seen = QMap<QString, qint64>;

// When and where a group of fields (or a removal) was last changed: the hybrid logical clock
// (milliseconds << 16 plus a counter), the device, the number of the change file it came in and
// what that device had seen then.
struct Stamp {
    qint64 hlc = 0;
    QString dev;
    qint64 seq = 0;
    Seen seen;

    [[nodiscard]] bool valid() const { return !dev.isEmpty(); }
    // The later change wins: by clock, then by device id, alike on every computer.
    [[nodiscard]] bool after(const Stamp& o) const {
        return hlc != o.hlc ? hlc > o.hlc : dev > o.dev;
    }
    [[nodiscard]] bool same(const Stamp& o) const { return hlc == o.hlc && dev == o.dev; }
    // Whether the device that made this change had seen change o.
    [[nodiscard]] bool covers(const Stamp& o) const {
        // A device's own changes follow one another in the order of its clock (one file may
        // hold a removal and a later change of the same record).
        if (o.dev == dev)
            return hlc >= o.hlc;
        return seen.value(o.dev, 0) >= o.seq;
    }
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static Stamp fromJson(const QJsonObject& o);
};

[[nodiscard]] QString seenText(const Seen& s);
[[nodiscard]] Seen seenFromText(const QString& s);

// How a column's value is translated between this database and the folder.
enum class Ref {
    None,
    // The id of a collection or book: its uid travels.
    Collection,
    Book,
    // "#3#5#": the tags' uids travel.
    Tags,
    // "#12#13#": item ids, as uids.
    Items,
    // Item text: "![12]" and "![12:title]" name the item by uid.
    Text,
};

struct Column {
    const char* name;
    Ref ref;
    bool integer;
};

struct Group {
    const char* name;
    std::vector<Column> columns;
    // Text that two computers may change at once: the loser is kept as a copy, never dropped.
    bool keepsLoser;
};

struct Table {
    const char* name;
    unsigned int kind;
    std::vector<Group> groups;
};

// The tables that travel, parents first.
[[nodiscard]] const std::vector<Table>& tables();
[[nodiscard]] const Table* table(const QString& name);

// The translated values of one group of a row (id -> uid), and the images its text and main
// image name.
struct GroupValue {
    QJsonObject values;
    // The columns as stored here, untranslated.
    QJsonObject local;
    QStringList images;
};

// The row with local id `id` of a table, each group translated; empty when there is no row.
// `uid` receives its uid.
[[nodiscard]] QMap<QString, GroupValue> readRow(const Table& t, qint64 id, QString* uid);
[[nodiscard]] QString groupHash(const QJsonObject& values);

// uid -> local id (0: not here) and back ("" for none).
[[nodiscard]] qint64 localId(const QString& table, const QString& uid);
[[nodiscard]] QString uidOf(const QString& table, qint64 id);

// The local form of a group's values: uids turned back into ids. Whether every reference
// resolved goes to *complete (what did not stays in the folder's form, to be resolved later).
[[nodiscard]] QMap<QString, QVariant> localValues(const Group& g, const QJsonObject& values,
                                                  bool* complete);

// Whether an image name from another computer is a plain relative path under the image folder.
[[nodiscard]] bool safeImageName(const QString& name);

} // namespace syncfolder
