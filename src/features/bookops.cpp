// The book and note operations of the facade.
#include "core/app.h"
#include "core/async.h"
#include "core/log.h"
#include "store/notedao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QPointer>

namespace {

using Target = QPointer<QObject>;

// The note as stored now, or an empty map when there is none: the window forgets a callback only
// when it is answered, so a missing note still gets an answer.
QVariantMap noteMap(unsigned int id) {
    // The lookup returns an owning pointer that is null when no row has this id, so the null test
    // has to come before toVMap.
    const std::unique_ptr<Note> n = noteDao.get(id);
    return n ? n->toVMap() : QVariantMap();
}

} // namespace

void App::getWorkList(const QString& k, ulong fromTime, QObject* obj) {
    // The job runs later on the database worker, so it takes copies of its arguments and holds the
    // receiver as a QPointer, which turns null if the object is destroyed in the meantime.
    DB_Async.exe([k, fromTime, obj = Target(obj)] {
        QVariantList out;
        for (const Work& w : noteDao.getWorkList(k, static_cast<unsigned int>(fromTime)))
            out << w.toVMap();
        // Wrapping the list in a QVariant makes it one argument of pushWork; a bare list in the
        // braces could be taken as the argument list itself, one argument per book.
        invoke(obj, "pushWork", {QVariant(out)});
    });
}

void App::addWork(const QString& name, const QString& author, uint time, QObject* obj) {
    DB_Async.exe([name, author, time, obj = Target(obj)] {
        Work w;
        w.name = name;
        w.author = author;
        w.time = time;
        w.t = 1;
        workDao.add(w);
        invoke(obj, "onAddWork", {w.toVMap()});
    });
}

void App::updateWork(uint bid, const QString& name, const QString& author, uint time,
                     QObject* obj) {
    DB_Async.exe([bid, name, author, time, obj = Target(obj)] {
        const std::unique_ptr<Work> w = workDao.get(bid);
        // When the book is gone the job ends here, without a call to onUpdateWork.
        if (!w)
            return;
        // Only these four fields are replaced. The record was read first so that its other fields
        // keep their stored values, both in the update and in the map sent back.
        w->name = name;
        w->author = author;
        w->time = time;
        w->t = 1;
        workDao.update(*w);
        invoke(obj, "onUpdateWork", {w->toVMap()});
    });
}

void App::delWork(uint id, uint cbid) {
    DB_Async.exe([id, cbid] {
        workDao.del(id);
        sendMsg(cbid, qint64(0));
    });
}

void App::getNoteList(const QString& k, uint wid, uint page, const QString& sort, QObject* obj) {
    DB_Async.exe([k, wid, page, sort, obj = Target(obj)] {
        QVariantList out;
        for (Note& n : noteDao.getNoteList(k, wid, page, sort))
            out << n.toVMap();
        invoke(obj, "pushNote", {QVariant(out)});
    });
}

void App::addNote(uint wid, const QString& cont, uint pos0, uint pos1, uint bj, uint cbid) {
    DB_Async.exe([wid, cont, pos0, pos1, bj, cbid] {
        Note n;
        n.wid = wid;
        n.cont = cont;
        n.pos0 = pos0;
        n.pos1 = pos1;
        n.bj = bj != 0;
        // A note's time is unique; a second note within the same second takes the next free one,
        // as imported clippings do.
        n.time = ut::time::getTime();
        // With notes stored at 1000 and 1001, a note added at second 1000 tries both and takes
        // 1002. The search and the insert stay in one job, so no other job on this worker can take
        // the free time between them.
        NoteDao::Lookup taken;
        while (taken.idByTime(n.time) != 0)
            ++n.time;
        noteDao.insert(n);
        // An id still at 0 after the insert is answered with an empty map; otherwise the row is
        // read back.
        sendMsg(cbid, n.id ? noteMap(n.id) : QVariantMap());
    });
}

void App::updateNote(uint id, const QString& cont, uint pos0, uint pos1, uint bj, uint cbid) {
    DB_Async.exe([id, cont, pos0, pos1, bj, cbid] {
        noteDao.updateNote(id, pos0, pos1, cont, bj != 0);
        // The answer is what the database holds after the update, not an echo of the arguments; an
        // unknown id gives an empty map.
        sendMsg(cbid, noteMap(id));
    });
}

void App::updateNoteTags(uint id, const QString& tags, uint cbid) {
    DB_Async.exe([id, tags, cbid] {
        noteDao.updateTags(id, tags);
        const std::unique_ptr<Note> n = noteDao.get(id);
        sendMsg(cbid, n ? ut::col::createMap(QStringLiteral("tags"), n->tags) : QVariantMap());
    });
}

void App::deleteNote(uint id, QObject* obj) {
    DB_Async.exe([id, obj = Target(obj)] {
        noteDao.deleteNote(id);
        invoke(obj, "onDeletedNote");
    });
}

void App::getNote(uint id, uint cbid) {
    DB_Async.exe([id, cbid] { sendMsg(cbid, noteMap(id)); });
}
