/*
 * Stores and reads the books of the table work. The lookups prepare their own query and pass it to
 * readWork, which runs it and turns the first row into a Work, while single writes go through
 * db.execute with a function that binds the values. The list form of add wraps the single form in
 * one transaction.
 */
#include "store/workdao.h"

#include "core/log.h"
#include "store/sqlite_manager.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

WorkDao workDao;

namespace {

// Expects a prepared and bound query and runs it itself. Null with error left empty means that no
// row matched; error is filled on a failure but not cleared on success, so it must come in empty.
std::unique_ptr<Work> readWork(QSqlQuery& q, QString* error = nullptr) {
    if (!q.exec()) {
        const QString why = q.lastError().text();
        logger.error(QStringLiteral("get work error %1").arg(why));
        // An empty reason is replaced because find takes an empty text to mean that nothing
        // failed.
        if (error)
            *error = why.isEmpty() ? QStringLiteral("unknown error") : why;
        return nullptr;
    }
    if (!q.next()) {
        if (error && q.lastError().isValid())
            *error = q.lastError().text();
        return nullptr;
    }
    // Lookup by column name serves both the explicit column list and select *. The field total has
    // no column here and stays 0.
    const QSqlRecord r = q.record();
    auto w = std::make_unique<Work>();
    w->id = q.value(r.indexOf(QStringLiteral("id"))).toUInt();
    w->name = q.value(r.indexOf(QStringLiteral("name"))).toString();
    w->author = q.value(r.indexOf(QStringLiteral("author"))).toString();
    w->time = q.value(r.indexOf(QStringLiteral("time"))).toUInt();
    w->t = q.value(r.indexOf(QStringLiteral("t"))).toUInt();
    return w;
}

} // namespace

unsigned int WorkDao::getMaxId() const {
    return firstUInt(QStringLiteral("select max(id) as maxid from work"), "getMaxId error %1");
}

// Name and author must both be equal, so the same title by another author is another book. Should
// several rows match, the first one delivered is taken.
std::unique_ptr<Work> WorkDao::get(const QString& name, const QString& author) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "select id,name,author,time,t from work where name=:name and author=:author"));
    q.bindValue(QStringLiteral(":name"), notNull(name));
    q.bindValue(QStringLiteral(":author"), notNull(author));
    return readWork(q);
}

// A missing book and a failed read both give null; find tells them apart.
std::unique_ptr<Work> WorkDao::get(unsigned int id) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from work where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    return readWork(q);
}

Stored<Work> WorkDao::find(unsigned int id) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from work where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    QString error;
    const std::unique_ptr<Work> w = readWork(q, &error);
    if (!error.isEmpty())
        return Stored<Work>::failure(error);
    return w ? Stored<Work>::of(*w) : Stored<Work>::none();
}

bool WorkDao::add(Work& work) {
    // The id is set on the caller's object before the insert and remains there even if the insert
    // fails.
    if (work.id == 0)
        work.id = increID();
    LOG_TRACE(QStringLiteral("add work %1").arg(work.toString()));
    return db.execute(QStringLiteral("add work"),
                      QStringLiteral("insert into work(id,name,author,time,t) "
                                     "values(:id,:name,:author,:time,:t)"),
                      [&work](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), work.id);
                          q.bindValue(QStringLiteral(":name"), notNull(work.name));
                          q.bindValue(QStringLiteral(":author"), notNull(work.author));
                          q.bindValue(QStringLiteral(":time"), work.time);
                          q.bindValue(QStringLiteral(":t"), work.t);
                      });
}

bool WorkDao::add(QList<Work>& works) {
    // If no transaction can be started nothing is inserted and no ids are given out.
    if (!db.transaction()) {
        logger.error(
            QStringLiteral("add workds failed to start transaction mode %1").arg(works.size()));
        return false;
    }
    // Iterates by reference, so the new ids land in the caller's list; a later rollback takes back
    // the rows but not these ids.
    for (Work& w : works)
        add(w);
    if (!db.commit()) {
        db.rollback();
        logger.error(QStringLiteral("add works error %1").arg(works.size()));
        return false;
    }
    return true;
}

// Writes all four columns of the row with this id, so a caller that changes one field has to pass
// the others with their current values. The uid column is left alone. The update trigger notes the
// row in sync_dirty even when the values are the same, unless it is muted.
bool WorkDao::update(const Work& work) {
    return db.execute(
        QStringLiteral("update work"),
        QStringLiteral("update work set name=:name, author=:author, time=:time, t=:t where id=:id"),
        [&work](QSqlQuery& q) {
            q.bindValue(QStringLiteral(":id"), work.id);
            q.bindValue(QStringLiteral(":name"), notNull(work.name));
            q.bindValue(QStringLiteral(":author"), notNull(work.author));
            q.bindValue(QStringLiteral(":time"), work.time);
            q.bindValue(QStringLiteral(":t"), work.t);
        });
}

bool WorkDao::del(unsigned int id) {
    return db.execute(QStringLiteral("del work"), QStringLiteral("delete from work where id=:id"),
                      [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
}
