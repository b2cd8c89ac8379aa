/*
 * Stores settings as text in the table env, one row per key. The reads all end in find(), which
 * keeps a missing key apart from a database failure; the functions built on it give up some of
 * that detail. Numbers are written as decimal text and parsed again on reading.
 */
#include "store/envdao.h"

#include "core/log.h"
#include "store/sqlite_manager.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

EnvDao envDao;

Stored<QString> EnvDao::find(const QString& k) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select v from env where k=:k"));
    q.bindValue(QStringLiteral(":k"), k);
    const auto failed = [&q] {
        const QString why = q.lastError().text();
        logger.error(QStringLiteral("get env error %1").arg(why));
        return Stored<QString>::failure(why.isEmpty() ? QStringLiteral("unknown error") : why);
    };
    if (!q.exec())
        return failed();
    if (q.next())
        return Stored<QString>::of(q.value(0).toString());
    // next() is false after the last row and on a failed step alike, so the error decides between
    // the two.
    if (q.lastError().isValid())
        return failed();
    return Stored<QString>::none();
}

Stored<unsigned int> EnvDao::findUInt(const QString& k) const {
    const Stored<QString> v = find(k);
    if (v.failed())
        return Stored<unsigned int>::failure(v.error);
    if (!v.found)
        return Stored<unsigned int>::none();
    bool ok = false;
    const unsigned int n = v.value.toUInt(&ok);
    // Text such as "12a" or "-1" does not parse as unsigned and counts as not found, not as a
    // failure.
    return ok ? Stored<unsigned int>::of(n) : Stored<unsigned int>::none();
}

QString EnvDao::get(const QString& k) const {
    return find(k).value;
}

QString EnvDao::get(const QString& k, const QString& def) const {
    const QString v = get(k);
    // A value stored as empty gives the default too.
    return v.isEmpty() ? def : v;
}

unsigned int EnvDao::getUInt(const QString& k) const {
    return findUInt(k).value;
}

bool EnvDao::set(const QString& k, const QString& v) {
    // One statement: a value read first and written after could meet another program's lock in
    // between.
    return db.execute(QStringLiteral("set env"),
                      QStringLiteral("insert into env(k,v) values(:k,:v) on conflict(k) do update "
                                     "set v=excluded.v"),
                      [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":k"), k);
                          q.bindValue(QStringLiteral(":v"), notNull(v));
                      });
}

bool EnvDao::set(const QString& k, unsigned int n) {
    return set(k, QString::number(n));
}
