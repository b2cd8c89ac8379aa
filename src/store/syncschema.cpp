/*
 * Prepares a database for change capture, and can be run on each open because existing columns,
 * tables, indexes and triggers are left as they are. A first pass over TABLES adds the uid column
 * and its index, then the sync_ tables are made, and a second pass adds three triggers per table.
 * From then on SQLite itself fills sync_dirty on inserts, updates and deletes, unless sync_mute
 * holds a row.
 */
#include "store/syncschema.h"

#include "core/log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace syncschema {

namespace {

// A failed statement is logged and createSchema goes on with the next one; it returns nothing, so
// the log is where a failure shows.
void run(QSqlQuery& q, const QString& sql) {
    if (!q.exec(sql))
        logger.error(QStringLiteral("init db error %1").arg(q.lastError().text()));
}

// A removed collection or book keeps its last values in its sync_dirty row: a round may have to
// bring it back when another computer put something into it meanwhile.
QString removedValues(const QString& table) {
    // The four values land in the columns a, b, c, d of sync_dirty, so their order and number must
    // match the column list of the delete trigger. A table without kept values still has to supply
    // all four.
    if (table == QLatin1String("col"))
        return QStringLiteral("old.name, '', 0, 0");
    if (table == QLatin1String("work"))
        return QStringLiteral("old.name, old.author, old.time, old.t");
    return QStringLiteral("'', '', 0, 0");
}

} // namespace

void createSchema(QSqlQuery& q) {
    for (const char* t : TABLES) {
        const QString table = QString::fromLatin1(t);
        // SQLite has no "add column if not exists", so the column is looked up first. Only a
        // lookup that ran and found no row leads to the alter; the default '' is required there,
        // as a not null column can't be added to existing rows without one.
        if (q.exec(QStringLiteral("select 1 from pragma_table_info('%1') where name='uid'")
                       .arg(table)) &&
            !q.next())
            run(q, QStringLiteral("alter table %1 add column uid TEXT default '' not null")
                       .arg(table));
        // Not unique, because several rows may hold the empty uid at once.
        run(q, QStringLiteral("create index if not exists %1_uid_index on %1 (uid)").arg(table));
    }
    // The key includes uid: if an id is used again by a row with another uid, the removed row and
    // the new one each keep their own entry.
    run(q, QStringLiteral("create table if not exists sync_dirty(tbl TEXT not null, rid INTEGER "
                          "not null, uid TEXT default '' not null, a TEXT default '' not null, b "
                          "TEXT default '' not null, c INTEGER default 0 not null, d INTEGER "
                          "default 0 not null, gone INTEGER default 0 not null, primary key(tbl, "
                          "rid, uid)) without rowid"));
    run(q, QStringLiteral("create table if not exists sync_mute(x INTEGER)"));
    // The stamp of each group of fields of each record as this database last saw it, with the
    // hash of its values then: what a round compares the row with to find what changed.
    run(q, QStringLiteral("create table if not exists sync_field(tbl TEXT not null, uid TEXT not "
                          "null, g TEXT not null, h TEXT not null, hlc INTEGER not null, dev TEXT "
                          "not null, seq INTEGER not null, vv TEXT default '' not null, v TEXT "
                          "default '' not null, lh TEXT default '' not null, primary key(tbl, uid, "
                          "g)) without rowid"));
    run(q, QStringLiteral(
               "create table if not exists sync_tomb(tbl TEXT not null, uid TEXT not "
               "null, hlc INTEGER not null, dev TEXT not null, seq INTEGER not null, vv "
               "TEXT not null, rec TEXT default '' not null, rid INTEGER default 0 not null, "
               "primary key(tbl, uid, dev)) "
               "without rowid"));
    // References to records that have not arrived yet, resolved by a later round.
    run(q, QStringLiteral("create table if not exists sync_unres(tbl TEXT not null, uid TEXT not "
                          "null, g TEXT not null, v TEXT not null, primary key(tbl, uid, g)) "
                          "without rowid"));
    run(q, QStringLiteral("create table if not exists sync_peer(dev TEXT primary key, seq "
                          "INTEGER default 0 not null, seen INTEGER default 0 not null)"));
    run(q, QStringLiteral("create table if not exists sync_state(k TEXT primary key, v TEXT "
                          "default '' not null)"));
    for (const char* t : TABLES) {
        const QString table = QString::fromLatin1(t);
        const QString when = QStringLiteral("when not exists (select 1 from sync_mute)");
        // Insert or replace keeps one entry per table, id and uid however often a row changes. The
        // columns not named fall back to their defaults, so a row put back under the same id and
        // uid resets gone to 0.
        run(q, QStringLiteral("create trigger if not exists sync_%1_ins after insert on %1 %2 "
                              "begin insert or replace into sync_dirty(tbl, rid, uid) "
                              "values('%1', new.id, new.uid); end")
                   .arg(table, when));
        run(q, QStringLiteral("create trigger if not exists sync_%1_upd after update on %1 %2 "
                              "begin insert or replace into sync_dirty(tbl, rid, uid) "
                              "values('%1', new.id, new.uid); end")
                   .arg(table, when));
        // Deleting book 7 with uid u, name N, author A, time 100 and t 1 leaves ('work', 7, 'u',
        // 'N', 'A', 100, 1, 1), replacing an earlier entry for the same id and uid. An edited
        // trigger text does not reach a database that already has a trigger of this name.
        run(q, QStringLiteral("create trigger if not exists sync_%1_del after delete on %1 %2 "
                              "begin insert or replace into sync_dirty(tbl, rid, uid, a, b, c, d, "
                              "gone) values('%1', old.id, old.uid, %3, 1); end")
                   .arg(table, when, removedValues(table)));
    }
    q.finish();
}

} // namespace syncschema
