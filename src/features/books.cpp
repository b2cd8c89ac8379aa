// The book and note operations, and the facade methods that run them on the database worker.
#include "features/books.h"

#include "core/app.h"
#include "core/async.h"
#include "features/kindle/typednotes.h"
#include "features/result.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace books {

QList<Work> works(const QString& k, unsigned int fromTime, QString* error) {
    QString why;
    QList<Work> list = noteDao.getWorkList(k, fromTime, &why);
    if (!why.isEmpty() && error)
        *error = QCoreApplication::translate("QObject", "The books could not be read: %1").arg(why);
    return list;
}

Stored<Work> work(unsigned int id) {
    return workDao.find(id);
}

namespace {

QString notSaved(const QString& why) {
    return QCoreApplication::translate("QObject", "Not saved: %1").arg(why);
}

QString bookGone() {
    return QCoreApplication::translate("QObject", "This book no longer exists.");
}

QString noteGone() {
    return QCoreApplication::translate("QObject", "This note no longer exists.");
}

// The note as stored now: read back, or, when the read fails after the write went through, the
// record as it was written.
Result<Note> storedNote(const Note& written) {
    Result<Note> r;
    const Stored<Note> n = noteDao.find(written.id);
    if (n.found)
        r.value = n.value;
    else if (n.failed())
        r.value = written;
    else
        r.error = noteGone();
    return r;
}

// The note to change: found, or the answer that it cannot be.
Result<Note> noteToChange(unsigned int id) {
    Result<Note> r;
    const Stored<Note> n = noteDao.find(id);
    if (n.failed())
        r.error = notSaved(n.error);
    else if (!n.found)
        r.error = noteGone();
    else
        r.value = n.value;
    return r;
}

} // namespace

Result<Work> addWork(const QString& name, const QString& author, unsigned int time) {
    Result<Work> r;
    r.value.name = name;
    r.value.author = author;
    r.value.time = time;
    r.value.t = 1;
    if (!workDao.add(r.value))
        r.error = notSaved(db.lastError());
    return r;
}

Result<Work> updateWork(unsigned int id, const QString& name, const QString& author,
                        unsigned int time) {
    Result<Work> r;
    const Stored<Work> w = workDao.find(id);
    if (w.failed()) {
        r.error = notSaved(w.error);
        return r;
    }
    if (!w.found) {
        r.error = bookGone();
        return r;
    }
    r.value = w.value;
    r.value.name = name;
    r.value.author = author;
    r.value.time = time;
    r.value.t = 1;
    if (!workDao.update(r.value))
        r.error = notSaved(db.lastError());
    return r;
}

QString deleteWork(unsigned int id) {
    if (workDao.del(id))
        return QString();
    return QCoreApplication::translate("QObject", "The book was not deleted: %1")
        .arg(db.lastError());
}

QList<Note> notes(const QString& k, unsigned int wid, unsigned int page, const QString& sort,
                  QString* error) {
    QString why;
    QList<Note> list = noteDao.getNoteList(k, wid, page, sort, &why);
    if (!why.isEmpty() && error)
        *error = QCoreApplication::translate("QObject", "The notes could not be read: %1").arg(why);
    return list;
}

std::unique_ptr<Note> note(unsigned int id) {
    return noteDao.get(id);
}

Result<Note> addNote(unsigned int wid, const QString& cont, unsigned int pos0, unsigned int pos1,
                     bool bj) {
    Note n;
    n.wid = wid;
    n.cont = cont;
    n.pos0 = pos0;
    n.pos1 = pos1;
    n.bj = bj;
    // A note's time is unique; a second note within the same second takes the next free one,
    // as imported clippings do.
    n.time = ut::time::getTime();
    NoteDao::Lookup taken;
    while (taken.idByTime(n.time) != 0)
        ++n.time;
    if (!noteDao.insert(n)) {
        Result<Note> r;
        r.error = notSaved(db.lastError());
        return r;
    }
    return storedNote(n);
}

Result<Note> updateNote(unsigned int id, const QString& cont, unsigned int pos0, unsigned int pos1,
                        bool bj) {
    Result<Note> r = noteToChange(id);
    if (!r.ok())
        return r;
    if (!noteDao.updateNote(id, pos0, pos1, cont, bj)) {
        r.error = notSaved(db.lastError());
        return r;
    }
    r.value.cont = cont;
    r.value.pos0 = pos0;
    r.value.pos1 = pos1;
    r.value.bj = bj;
    return storedNote(r.value);
}

Result<Note> updateNoteTags(unsigned int id, const QString& tags) {
    Result<Note> r = noteToChange(id);
    if (!r.ok())
        return r;
    if (!noteDao.updateTags(id, tags)) {
        r.error = notSaved(db.lastError());
        return r;
    }
    r.value.tags = tags;
    return storedNote(r.value);
}

QString deleteNote(unsigned int id) {
    if (noteDao.deleteNote(id))
        return QString();
    return QCoreApplication::translate("QObject", "The note was not deleted: %1")
        .arg(db.lastError());
}

QVariantList noteMaps(QList<Note> notes) {
    // The typed notes and highlights of the books shown, wherever they stand in the book.
    QHash<unsigned int, unsigned int> highlightOf;
    QHash<unsigned int, QList<unsigned int>> remarksOf;
    QSet<unsigned int> books;
    for (const Note& n : notes)
        books.insert(n.wid);
    for (const unsigned int wid : books) {
        QList<Note> places = noteDao.getPlaces(wid);
        std::sort(places.begin(), places.end(),
                  [](const Note& a, const Note& b) { return a.time < b.time; });
        const QHash<unsigned int, unsigned int> links = kindle::highlightsOfTypedNotes(places);
        for (const Note& p : places)
            if (links.contains(p.id)) {
                highlightOf.insert(p.id, links.value(p.id));
                remarksOf[links.value(p.id)] << p.id;
            }
    }
    QHash<unsigned int, QString> texts;
    auto text = [&texts](unsigned int id) {
        auto it = texts.find(id);
        if (it == texts.end()) {
            const std::unique_ptr<Note> n = noteDao.get(id);
            it = texts.insert(id, n ? toLineFeeds(n->cont) : QString());
        }
        return it.value();
    };
    QVariantList out;
    out.reserve(notes.size());
    for (Note& n : notes) {
        QVariantMap m = n.toVMap();
        m.insert(QStringLiteral("place"), kindle::positionText(n));
        const unsigned int h = highlightOf.value(n.id, 0);
        m.insert(QStringLiteral("highlight"), h);
        m.insert(QStringLiteral("highlight_cont"), h ? text(h) : QString());
        QStringList remarks;
        for (const unsigned int r : remarksOf.value(n.id))
            remarks << text(r);
        m.insert(QStringLiteral("remarks"), remarks);
        out << m;
    }
    return out;
}

} // namespace books

namespace {

// The note's map, or, when it was not stored, an empty map with the reason on the status line:
// the window forgets a callback only when it is answered, so a failure still gets an answer.
CallbackAnswer noteAnswer(const Result<Note>& n) {
    if (!n.ok()) {
        st(1, n.error);
        return QVariantMap();
    }
    return books::noteMaps({n.value}).value(0).toMap();
}

} // namespace

void App::getWorkList(const QString& k, ulong fromTime, QObject* obj) {
    // A list that could not be read is answered empty, so that the list may ask again, and the
    // status line says why.
    answer(obj, "pushWork", [k, fromTime] {
        QString error;
        const QList<Work> list = books::works(k, static_cast<unsigned int>(fromTime), &error);
        if (!error.isEmpty())
            st(1, error);
        return reply(toVMaps(list));
    });
}

// A book that was not stored gets no answer: its form stays open with what was typed, and the
// status line says why.
void App::addWork(const QString& name, const QString& author, uint time, QObject* obj) {
    answer(obj, "onAddWork", [name, author, time]() -> Answer {
        const Result<Work> w = books::addWork(name, author, time);
        if (!w.ok()) {
            st(1, w.error);
            return std::nullopt;
        }
        return QVariantList{w.value.toVMap()};
    });
}

void App::updateWork(uint bid, const QString& name, const QString& author, uint time,
                     QObject* obj) {
    answer(obj, "onUpdateWork", [bid, name, author, time]() -> Answer {
        const Result<Work> w = books::updateWork(bid, name, author, time);
        if (!w.ok()) {
            st(1, w.error);
            return std::nullopt;
        }
        return QVariantList{w.value.toVMap()};
    });
}

// 0 when deleted, -1 when not (the status line says why).
void App::delWork(uint id, uint cbid) {
    answerCallback(cbid, [id] {
        const QString error = books::deleteWork(id);
        if (!error.isEmpty())
            st(1, error);
        return CallbackAnswer(qint64(error.isEmpty() ? 0 : -1));
    });
}

void App::getNoteList(const QString& k, uint wid, uint page, const QString& sort, QObject* obj) {
    answer(obj, "pushNote", [k, wid, page, sort] {
        QString error;
        const QList<Note> list = books::notes(k, wid, page, sort, &error);
        if (!error.isEmpty())
            st(1, error);
        return reply(books::noteMaps(list));
    });
}

void App::addNote(uint wid, const QString& cont, uint pos0, uint pos1, uint bj, uint cbid) {
    answerCallback(cbid, [wid, cont, pos0, pos1, bj] {
        return noteAnswer(books::addNote(wid, cont, pos0, pos1, bj != 0));
    });
}

void App::updateNote(uint id, const QString& cont, uint pos0, uint pos1, uint bj, uint cbid) {
    answerCallback(cbid, [id, cont, pos0, pos1, bj] {
        return noteAnswer(books::updateNote(id, cont, pos0, pos1, bj != 0));
    });
}

// {"tags"} as stored, or an empty map when they were not (the status line says why).
void App::updateNoteTags(uint id, const QString& tags, uint cbid) {
    answerCallback(cbid, [id, tags] {
        const Result<Note> n = books::updateNoteTags(id, tags);
        if (!n.ok()) {
            st(1, n.error);
            return CallbackAnswer(QVariantMap());
        }
        return CallbackAnswer(ut::col::createMap(QStringLiteral("tags"), n.value.tags));
    });
}

// "onDeletedNote" with whether the note was deleted (the status line says why not).
void App::deleteNote(uint id, QObject* obj) {
    answer(obj, "onDeletedNote", [id] {
        const QString error = books::deleteNote(id);
        if (!error.isEmpty())
            st(1, error);
        return reply(error.isEmpty());
    });
}

void App::getNote(uint id, uint cbid) {
    answerCallback(cbid, [id]() -> CallbackAnswer {
        const std::unique_ptr<Note> n = books::note(id);
        return n ? books::noteMaps({*n}).value(0).toMap() : QVariantMap();
    });
}
