// The book and note operations, and the facade methods that run them on the database worker.
#include "features/books.h"

#include "core/app.h"
#include "core/async.h"
#include "features/kindle/typednotes.h"
#include "features/result.h"
#include "store/notedao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace books {

QList<Work> works(const QString& k, unsigned int fromTime) {
    return noteDao.getWorkList(k, fromTime);
}

std::unique_ptr<Work> work(unsigned int id) {
    return workDao.get(id);
}

Work addWork(const QString& name, const QString& author, unsigned int time) {
    Work w;
    w.name = name;
    w.author = author;
    w.time = time;
    w.t = 1;
    workDao.add(w);
    return w;
}

std::unique_ptr<Work> updateWork(unsigned int id, const QString& name, const QString& author,
                                 unsigned int time) {
    std::unique_ptr<Work> w = workDao.get(id);
    if (!w)
        return nullptr;
    w->name = name;
    w->author = author;
    w->time = time;
    w->t = 1;
    workDao.update(*w);
    return w;
}

void deleteWork(unsigned int id) {
    workDao.del(id);
}

QList<Note> notes(const QString& k, unsigned int wid, unsigned int page, const QString& sort) {
    return noteDao.getNoteList(k, wid, page, sort);
}

std::unique_ptr<Note> note(unsigned int id) {
    return noteDao.get(id);
}

std::unique_ptr<Note> addNote(unsigned int wid, const QString& cont, unsigned int pos0,
                              unsigned int pos1, bool bj) {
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
    noteDao.insert(n);
    return n.id ? noteDao.get(n.id) : nullptr;
}

std::unique_ptr<Note> updateNote(unsigned int id, const QString& cont, unsigned int pos0,
                                 unsigned int pos1, bool bj) {
    noteDao.updateNote(id, pos0, pos1, cont, bj);
    return noteDao.get(id);
}

std::unique_ptr<Note> updateNoteTags(unsigned int id, const QString& tags) {
    noteDao.updateTags(id, tags);
    return noteDao.get(id);
}

void deleteNote(unsigned int id) {
    noteDao.deleteNote(id);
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

// The note's map, or an empty map when there is none: the window forgets a callback only when
// it is answered, so a missing note still gets an answer.
CallbackAnswer noteAnswer(const std::unique_ptr<Note>& n) {
    return n ? books::noteMaps({*n}).value(0).toMap() : QVariantMap();
}

} // namespace

void App::getWorkList(const QString& k, ulong fromTime, QObject* obj) {
    answer(obj, "pushWork", [k, fromTime] {
        return reply(toVMaps(books::works(k, static_cast<unsigned int>(fromTime))));
    });
}

void App::addWork(const QString& name, const QString& author, uint time, QObject* obj) {
    answer(obj, "onAddWork",
           [name, author, time] { return reply(books::addWork(name, author, time).toVMap()); });
}

void App::updateWork(uint bid, const QString& name, const QString& author, uint time,
                     QObject* obj) {
    answer(obj, "onUpdateWork", [bid, name, author, time]() -> Answer {
        const std::unique_ptr<Work> w = books::updateWork(bid, name, author, time);
        if (!w)
            return std::nullopt;
        return QVariantList{w->toVMap()};
    });
}

void App::delWork(uint id, uint cbid) {
    answerCallback(cbid, [id] {
        books::deleteWork(id);
        return CallbackAnswer(qint64(0));
    });
}

void App::getNoteList(const QString& k, uint wid, uint page, const QString& sort, QObject* obj) {
    answer(obj, "pushNote", [k, wid, page, sort] {
        return reply(books::noteMaps(books::notes(k, wid, page, sort)));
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

void App::updateNoteTags(uint id, const QString& tags, uint cbid) {
    answerCallback(cbid, [id, tags] {
        const std::unique_ptr<Note> n = books::updateNoteTags(id, tags);
        return CallbackAnswer(n ? ut::col::createMap(QStringLiteral("tags"), n->tags)
                                : QVariantMap());
    });
}

void App::deleteNote(uint id, QObject* obj) {
    answer(obj, "onDeletedNote", [id] {
        books::deleteNote(id);
        return reply();
    });
}

void App::getNote(uint id, uint cbid) {
    answerCallback(cbid, [id] { return noteAnswer(books::note(id)); });
}
