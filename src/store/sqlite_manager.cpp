#include "store/sqlite_manager.h"

#include "core/cfg.h"
#include "core/log.h"

#include <QSqlDatabase>
#include <QSqlError>

SQLiteManager db;

bool SQLiteManager::openDB() {
    logger.debug(QStringLiteral("open db"));
    QSqlDatabase d =
        QSqlDatabase::contains()
            ? QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    d.setDatabaseName(cfg.db_file);
    if (!d.open()) {
        logger.error(QStringLiteral("open db %1 error %2").arg(cfg.db_file, d.lastError().text()));
        return false;
    }
    // SQLite opens any file; reading the schema tells whether it is a database at all. A file
    // that is not one is left untouched and the connection closed, so every later call fails.
    QSqlQuery probe(d);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        logger.error(
            QStringLiteral("open db %1 error %2").arg(cfg.db_file, probe.lastError().text()));
        probe.finish();
        probe = QSqlQuery();
        d.close();
        return false;
    }
    return true;
}

bool SQLiteManager::isOpen() const {
    return QSqlDatabase::contains() &&
           QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen();
}

void SQLiteManager::init() {
    logger.debug(QStringLiteral("init db"));
    QSqlQuery q;
    for (const QString& sql : {sql_work_table, sql_note_table, sql_note_script, sql_env_table,
                               sql_col_table, sql_pk_table, sql_tag_table}) {
        // The unique index has no "if not exists" and fails on every start but the first.
        if (!q.exec(sql) && sql != sql_note_script)
            logger.error(QStringLiteral("init db error %1").arg(q.lastError().text()));
    }
}

bool SQLiteManager::execute(const QString& name, const QString& sql,
                            const std::function<void(QSqlQuery&)>& binder) {
    QSqlQuery q;
    if (!q.prepare(sql)) {
        logger.error(QStringLiteral("%1 error %2").arg(name, q.lastError().text()));
        return false;
    }
    if (binder)
        binder(q);
    if (!q.exec()) {
        logger.error(QStringLiteral("%1 error %2").arg(name, q.lastError().text()));
        return false;
    }
    return true;
}

bool SQLiteManager::transaction() {
    return QSqlDatabase::database().transaction();
}
bool SQLiteManager::commit() {
    return QSqlDatabase::database().commit();
}
bool SQLiteManager::rollback() {
    return QSqlDatabase::database().rollback();
}

void SQLiteManager::close() {
    if (QSqlDatabase::contains())
        QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
}
