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
#include <QRegularExpression>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(ok) checkAt((ok), __LINE__)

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

    const kindle::Reading r = kindle::readClippings(text);
    // Carriage returns and byte-order marks go before the split, and may join separators.
    QString clean = text;
    clean.remove(QLatin1Char('\r')).remove(QChar(0xFEFF));
    check(r.total <= clean.count(QStringLiteral("==========")) + 1);
    check(r.clippings.size() + r.bookmarks + r.empty + r.limits + r.unreadable == r.total);
    check(r.unreadable == 0 || !r.firstUnreadable.isNull());
    for (const kindle::Clipping& c : r.clippings) {
        check(!c.name.contains(QChar(0xFEFF)) && !c.author.contains(QChar(0xFEFF)));
        check(c.name == c.name.trimmed() && c.author == c.author.trimmed());
        check(c.cont == c.cont.trimmed() && !c.cont.isEmpty() && !kindle::isClippingLimit(c.cont));
        check(c.time != 0);
    }

    // The single-line readers on every line, also lines that are no header or book line. The
    // Chinese scan accepts exactly what its pattern did (the pattern only on short lines: on long
    // ones it backtracks for seconds, which is why it went).
    static const QRegularExpression pattern(QStringLiteral("-.+您在.+[0-9]+.*的.+[|].+添加于.+"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        kindle::Header h;
        if (kindle::readHeader(line, &h)) {
            check(h.date.isValid() && h.time.isValid());
            check(kindle::layoutIds().contains(h.layout));
        }
        (void)kindle::parseTime(line);
        (void)kindle::parsePos(line);
        if (line.size() <= 64 && line.isValidUtf16())
            check(kindle::isChineseHeader(line) == pattern.match(line).hasMatch());
        const QString name = kindle::parseBookName(line);
        const QString author = kindle::parseAuthorName(line);
        check(name.size() <= line.size() && author.size() <= line.size());
    }

    // The store side of an import: every new clipping is stored, books and notes match, the
    // dry run decides the same, and the same text imported again adds nothing.
    if (!r.clippings.isEmpty()) {
        const kindle::Plan dry = kindle::plan(r.clippings, false);
        auto [works, notes] = kindle::parseNote(text);
        check(notes.size() == dry.notes.size() && works.size() == dry.works.size());
        check(notes.size() + dry.known + dry.dropped == r.clippings.size());
        workDao.add(works);
        const QList<Note> collided = noteDao.insert(notes);
        check(collided.isEmpty());
        check(count("select count(*) from note") == notes.size());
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
