/*
 * Runs queries for a single number, giving 0 on failure or no row, and hands out ids from a
 * counter that init() must seed first.
 */
#include "store/basedao.h"

#include "core/log.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

unsigned int firstUInt(QSqlQuery& q, const char* failure) {
    if (!q.exec()) {
        logger.error(QString::fromLatin1(failure).arg(q.lastError().text()));
        return 0;
    }
    return q.next() ? q.value(0).toUInt() : 0;
}

unsigned int firstUInt(const QString& sql, const char* failure) {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(sql);
    return firstUInt(q, failure);
}

void BaseDao::init() {
    const unsigned int max = getMaxId();
    QMutexLocker lock(&mutex);
    id = max;
}

unsigned int BaseDao::increID() {
    QMutexLocker lock(&mutex);
    // With a stored maximum of 41 the first id is 42; the lock keeps concurrent callers from
    // getting the same one.
    return ++id;
}
