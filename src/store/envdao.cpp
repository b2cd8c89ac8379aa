/*
 * Keeps settings as text in the table env. Reads and writes share one lookup, which tells set
 * whether the key already has a row.
 */
#include "store/envdao.h"

#include "core/log.h"
#include "store/sqlite_manager.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

EnvDao envDao;

namespace {

// The stored row for k: whether there is one, and its value.
bool lookup(const QString& k, QString* value) {
    QSqlQuery q;
    q.prepare(QStringLiteral("select v from env where k=:k"));
    q.bindValue(QStringLiteral(":k"), k);
    if (!q.exec()) {
        logger.error(QStringLiteral("get env error %1").arg(q.lastError().text()));
        // A failed query is reported like a missing key; value is left untouched in both cases.
        return false;
    }
    if (!q.next())
        return false;
    *value = q.value(0).toString();
    return true;
}

} // namespace

QString EnvDao::get(const QString& k) const {
    QString v;
    lookup(k, &v);
    return v;
}

QString EnvDao::get(const QString& k, const QString& def) const {
    const QString v = get(k);
    // A stored empty text counts as missing, so def replaces it too.
    return v.isEmpty() ? def : v;
}

unsigned int EnvDao::getUInt(const QString& k) const {
    bool ok = false;
    // Text that is not a whole unsigned number, such as "12px", gives 0, as does a missing key.
    const unsigned int n = get(k).toUInt(&ok);
    return ok ? n : 0;
}

void EnvDao::set(const QString& k, const QString& v) {
    QString old;
    // Updating an existing row keeps a key from getting a second one.
    const QString sql = lookup(k, &old) ? QStringLiteral("update env set v=:v where k=:k")
                                        : QStringLiteral("insert into env(k,v) values(:k,:v)");
    db.execute(QStringLiteral("set env"), sql, [&](QSqlQuery& q) {
        q.bindValue(QStringLiteral(":k"), k);
        q.bindValue(QStringLiteral(":v"), v);
    });
}

void EnvDao::set(const QString& k, unsigned int n) {
    set(k, QString::number(n));
}
