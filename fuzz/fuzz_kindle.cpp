// Clippings files come from a device and from whatever the user drops on the window: the parser
// must take any bytes without crashing, hanging or leaking marks into titles, and an import of
// them into a real database must leave nothing for a second import to add.
#include "core/cfg.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

qlonglong count(const char* sql) {
    QSqlQuery q;
    check(q.exec(QString::fromLatin1(sql)) && q.next());
    return q.value(0).toLongLong();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Never destroyed: the database connection outlives every input, and Qt's SQL module must
    // not be torn down under it at exit.
    new QCoreApplication(*argc, *argv);
    cfg.db_file = QStringLiteral(":memory:");
    openDatabase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString text = QString::fromUtf8(ut::byte::removeBom(bytes));

    const QList<kindle::Clipping> clippings = kindle::readClippings(text);
    check(clippings.size() <= text.count(QStringLiteral("==========")) + 1);
    for (const kindle::Clipping& c : clippings) {
        check(!c.name.contains(QChar(0xFEFF)) && !c.author.contains(QChar(0xFEFF)));
        check(c.name == c.name.trimmed() && c.author == c.author.trimmed());
        check(c.cont == c.cont.trimmed());
    }

    // The single-line readers on every line, also lines that are no header or book line.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        (void)kindle::parseTime(line);
        (void)kindle::parsePos(line);
        const QString name = kindle::parseBookName(line);
        const QString author = kindle::parseAuthorName(line);
        check(name.size() <= line.size() && author.size() <= line.size());
    }

    // The store side of an import: every clipping ends up stored or dropped as a repeat, books
    // and notes match, and the same text imported again adds nothing.
    if (!clippings.isEmpty()) {
        auto [works, notes] = kindle::parseNote(text);
        check(notes.size() == clippings.size());
        workDao.add(works);
        const QList<Note> collided = noteDao.insert(notes);
        const int moved = kindle::redoDuplicates(collided);
        check(count("select count(*) from note") == notes.size() - collided.size() + moved);
        check(count("select count(*) from note n left join work w on w.id=n.wid where w.id is "
                    "null") == 0);
        const auto again = kindle::parseNote(text);
        check(again.first.isEmpty() && again.second.isEmpty());
        QSqlQuery q;
        q.exec(QStringLiteral("delete from note"));
        q.exec(QStringLiteral("delete from work"));
        workDao.init();
        noteDao.init();
    }
    return 0;
}
