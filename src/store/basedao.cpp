/*
 * Reads single numbers from the database and hands out record ids. firstUInt drops the found and
 * error parts of firstValue's result, while BaseDao counts on from the largest stored id under its
 * mutex.
 */
#include "store/basedao.h"

#include "core/log.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

Stored<unsigned int> firstValue(QSqlQuery& q, const char* failure) {
    const auto failed = [&] {
        const QString why = q.lastError().text();
        logger.error(QString::fromLatin1(failure).arg(why));
        // Stored::failed() goes by a non-empty error, so a failure without text still needs some
        // words.
        return Stored<unsigned int>::failure(why.isEmpty() ? QStringLiteral("unknown error") : why);
    };
    if (!q.exec())
        return failed();
    if (q.next())
        return Stored<unsigned int>::of(q.value(0).toUInt());
    // A step that fails ends the rows as well.
    if (q.lastError().isValid())
        return failed();
    return Stored<unsigned int>::none();
}

Stored<unsigned int> firstValue(const QString& sql, const char* failure) {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(sql);
    return firstValue(q, failure);
}

unsigned int firstUInt(QSqlQuery& q, const char* failure) {
    return firstValue(q, failure).value;
}

unsigned int firstUInt(const QString& sql, const char* failure) {
    return firstValue(sql, failure).value;
}

void BaseDao::init() {
    const unsigned int max = getMaxId();
    QMutexLocker lock(&mutex);
    id = max;
}

unsigned int BaseDao::increID() {
    QMutexLocker lock(&mutex);
    // Incremented before it is read: after a seed of 7 the first id is 8.
    return ++id;
}
