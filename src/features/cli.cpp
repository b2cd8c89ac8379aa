/*
 * Runs one command of the command-line tool on the app's own backend, with a CliReceiver standing
 * where the window's root object would be. runCli() parses the arguments against the table in
 * commands(), and only when they are valid does it load the configuration, take the instance guard
 * for commands that write, and start the workers. A handler queues work through the App facade or
 * directly on DB_Async, calls settle() to wait for it, and then picks the answer out of the
 * recorded calls by name. That order matters, since the work runs on other threads and nothing can
 * be read before settle() returns. Wrong input is thrown as UsageError, while other failures are
 * printed to stderr and returned as a status.
 */
#include "features/cli.h"

#include "content/export.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/sm.h"
#include "core/startup.h"
#include "features/clireceiver.h"
#include "features/kindle.h"
#include "store/coldao.h"
#include "store/pkdao.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextStream>

#include <memory>

#include <cstdio>
#include <unistd.h>

namespace {

// These become the exit status of the process and scripts may test them, so the numbers must stay
// in step with the text in printUsage().
enum Status { StatusOk = 0, StatusFailure = 1, StatusUsage = 2, StatusRunning = 3 };

// The command's arguments as sorted by parseArgs(). Option names are kept without their leading
// dashes, and a value option given twice keeps its last value.
struct Args {
    QStringList positional;
    QMap<QString, QString> values;
    QSet<QString> flags;
};

// Declared ahead because Handler needs Ctx, while Ctx in turn points to a Command that holds a
// Handler.
struct Ctx;
using Handler = int (*)(Ctx&);

// One row of the command table. parseArgs() accepts just the options named here, besides json and
// help, and checks the number of positional arguments against minArgs and maxArgs, both inclusive.
struct Command {
    const char* name;
    // Decides whether runCli() takes the instance guard before the command. It belongs to the
    // command and not to its options, so import-kindle needs the guard even with --dry-run.
    bool writes;
    const char* usage;
    const char* summary;
    QStringList valueOptions;
    QStringList flagOptions;
    int minArgs;
    int maxArgs;
    Handler run;
};

// What a handler gets to work with. cmd points into the static list of commands(), and rx stays
// null until runCli() has accepted the arguments, so parsing code must not use it.
struct Ctx {
    const Command* cmd = nullptr;
    Args args;
    bool json = false;
    CliReceiver* rx = nullptr;
    QTextStream out{stdout};
    QTextStream err{stderr};
};

// Thrown by the parser and by handlers for input the user has to correct. runCli() catches it in
// both places, prints the message with the command's usage line and ends with StatusUsage.
class UsageError {
public:
    explicit UsageError(QString m) : message(std::move(m)) {}
    QString message;
};

// ---- output -------------------------------------------------------------------------------

QString timeText(const QVariant& secs) {
    const uint t = secs.toUInt();
    // A time of 0 means none and is shown as a dash instead of a date in 1970. A value that is not
    // a number converts to 0 and looks the same.
    return t == 0
               ? QStringLiteral("-")
               : QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString firstLine(const QString& text, int max = 60) {
    // Cuts at the first line break and then folds runs of white space, so a cell stays on one
    // table line. The ellipsis counts towards max: with the default of 60, a line of 70 characters
    // keeps 59 and gains the ellipsis.
    QString line = text.section(QLatin1Char('\n'), 0, 0).simplified();
    if (line.size() > max)
        line = line.left(max - 1) + QChar(0x2026);
    return line;
}

void printJson(Ctx& c, const QVariant& v) {
    const QJsonValue j = QJsonValue::fromVariant(v);
    // A JSON document holds an array or an object at its top. Lists print as an array, maps as an
    // object, and any other value would come out as an empty object.
    QJsonDocument doc = j.isArray() ? QJsonDocument(j.toArray()) : QJsonDocument(j.toObject());
    c.out << doc.toJson(QJsonDocument::Indented);
    c.out.flush();
}

// Columns padded to their widest cell; the last column is not padded.
void printTable(Ctx& c, const QStringList& head, const QList<QStringList>& rows) {
    // Widths start from the headings, so a column is never narrower than its title. They exist
    // only for the columns of head, so a row must not have more cells than that.
    QVector<int> w(head.size(), 0);
    for (int i = 0; i < head.size(); ++i)
        w[i] = head[i].size();
    for (const QStringList& r : rows)
        for (int i = 0; i < r.size() && i < w.size(); ++i)
            w[i] = qMax(w[i], r[i].size());
    auto line = [&](const QStringList& r) {
        QString s;
        // Two spaces separate the columns: if the widest cell has 5 characters, each cell of that
        // column is padded to 7.
        for (int i = 0; i < r.size(); ++i)
            s += i + 1 < r.size() ? r[i].leftJustified(w[i] + 2) : r[i];
        c.out << s.trimmed() << '\n';
    };
    line(head);
    for (const QStringList& r : rows)
        line(r);
    c.out.flush();
}

// ---- argument helpers ---------------------------------------------------------------------

unsigned int idArg(const QString& text, const char* what) {
    bool ok = false;
    const uint n = text.toUInt(&ok);
    // toUInt() fails on text, on negative numbers and on values too large for the type. 0 is
    // refused as well, because the facade calls use it for "no id": "12" passes, while "0", "-1"
    // and "12a" throw.
    if (!ok || n == 0)
        throw UsageError(QStringLiteral("%1 must be a positive number, not \"%2\"")
                             .arg(QLatin1String(what), text));
    return n;
}

// Unlike idArg(), this accepts 0. The default applies only when the option was not given; a value
// that is no number is an error and does not fall back to it.
unsigned int numberOption(const Ctx& c, const QString& name, unsigned int def) {
    if (!c.args.values.contains(name))
        return def;
    bool ok = false;
    const uint n = c.args.values.value(name).toUInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--%1 needs a number").arg(name));
    return n;
}

QString searchArg(const Ctx& c, int index) {
    // value() gives an empty string for an index past the end, so a search left out needs no check
    // by the caller.
    return c.args.positional.value(index);
}

QVariantList listArg(const QList<CliReceiver::Call>& calls, const CliReceiver& rx, const char* name,
                     int index = 0) {
    const CliReceiver::Call* call = rx.find(calls, name);
    // A call that never came gives an empty list, just as an answer without rows does. The list is
    // copied out, so callers can pass the temporary result of settle() directly.
    return call ? call->args.value(index).toList() : QVariantList();
}

QString readPassword(Ctx& c) {
    if (!c.args.flags.contains(QStringLiteral("password-stdin")))
        return QString();
    // Only the first line is read, and without its line break, so a password piped in from echo
    // matches.
    QTextStream in(stdin);
    return in.readLine();
}

// ---- commands -----------------------------------------------------------------------------

// Every page of a list answer, or only the first when onePage. next(page, cursor) gives the
// cursor of the following page, 0 when there is none.
template <typename Cursor, typename Fetch, typename Next>
QVariantList pages(Ctx& c, const char* answer, Cursor cursor, bool onePage, Fetch fetch,
                   Next next) {
    QVariantList all;
    for (;;) {
        fetch(cursor);
        const QVariantList got = listArg(c.rx->settle(), *c.rx, answer);
        all += got;
        // A page that is not full is the last one. With pages of 50, 120 rows take three fetches
        // (50, 50, 20), and 100 rows also take three, the last one empty. Stopping here also keeps
        // empty pages away from next(), since below() reads the last row of its page.
        if (onePage || got.size() < int(PAGE_SIZE))
            break;
        cursor = next(got, cursor);
        if (cursor == 0)
            break;
    }
    return all;
}

// For newest-first lists paged by the last row's value: a value that does not go down ends.
template <typename Cursor> Cursor below(const QVariantList& page, const char* key, Cursor cursor) {
    // The value of the last row becomes the next upper limit. Starting from 0, a page ending at
    // 900 gives 900; if the next page ended at 900 again, the result would be 0 and pages() would
    // stop instead of asking for the same rows forever.
    const Cursor n = page.last().toMap().value(QLatin1String(key)).value<Cursor>();
    return cursor != 0 && n >= cursor ? 0 : n;
}

// JSON output carries the complete maps, while the table shows just the columns that row picks. An
// empty list is still a success.
int printRows(Ctx& c, const QVariantList& all, const QStringList& head,
              const std::function<QStringList(const QVariantMap&)>& row) {
    if (c.json) {
        printJson(c, all);
        return StatusOk;
    }
    QList<QStringList> rows;
    for (const QVariant& v : all)
        rows << row(v.toMap());
    printTable(c, head, rows);
    return StatusOk;
}

int cmdBooks(Ctx& c) {
    const QString k = searchArg(c, 0);
    // The cursor is the time of the last book received, and 0 starts at the newest. The fetch
    // closure only queues the request; pages() waits for its answer.
    const QVariantList all = pages(
        c, "pushWork", qulonglong(0), false,
        [&](qulonglong from) { app->getWorkList(k, from, c.rx); },
        [](const QVariantList& page, qulonglong from) { return below(page, "time", from); });
    return printRows(c, all, {"ID", "NOTES", "TIME", "AUTHOR", "TITLE"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), m["total"].toString(), timeText(m["time"]),
                           m["author"].toString(), m["name"].toString()};
    });
}

int cmdNotes(Ctx& c) {
    const uint wid = idArg(c.args.positional.value(0), "BOOK_ID");
    const QString k = searchArg(c, 1);
    const QString sort = c.args.values.value(QStringLiteral("sort"), QStringLiteral("p"));
    // Checked before anything is requested, so a wrong order is reported as a usage error and not
    // as an empty list.
    if (sort != QLatin1String("p") && sort != QLatin1String("t"))
        throw UsageError(QStringLiteral("--sort is p (book order) or t (newest first)"));
    // Notes are paged by page number, because book order has no falling value to continue from.
    // With --page 2, only page 2 is fetched; without the option, pages are read from 0 until one
    // is not full.
    const QVariantList all = pages(
        c, "pushNote", numberOption(c, QStringLiteral("page"), 0),
        c.args.values.contains(QStringLiteral("page")),
        [&](uint page) { app->getNoteList(k, wid, page, sort, c.rx); },
        [](const QVariantList&, uint page) { return page + 1; });
    return printRows(c, all, {"ID", "POSITION", "TIME", "KIND", "TEXT"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(),
                           m["pos0"].toString() + QLatin1Char('-') + m["pos1"].toString(),
                           timeText(m["time"]),
                           m["bj"].toBool() ? QStringLiteral("note") : QStringLiteral("highlight"),
                           firstLine(m["cont"].toString())};
    });
}

int cmdCollections(Ctx& c) {
    // Collections come in one answer, so this handler needs no paging.
    app->getCollects(searchArg(c, 0), c.rx);
    const QVariantList all = listArg(c.rx->settle(), *c.rx, "onGetCollects");
    return printRows(c, all, {"ID", "POSITION", "ITEMS", "NAME"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), m["i"].toString(), m["total"].toString(),
                           m["name"].toString()};
    });
}

int cmdItems(Ctx& c) {
    const uint cid = idArg(c.args.positional.value(0), "COLLECTION_ID");
    const QString k = searchArg(c, 1);
    // The cursor is the item id. --from 120 gives the one page below item 120, and without it the
    // list starts at the newest item and runs to the end.
    const QVariantList all = pages(
        c, "pushPK", numberOption(c, QStringLiteral("from"), 0),
        c.args.values.contains(QStringLiteral("from")),
        [&](uint from) { app->getPKList(k, cid, from, c.rx); },
        [](const QVariantList& page, uint from) { return below(page, "id", from); });
    return printRows(c, all, {"ID", "TIME", "IMAGE", "TEXT"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), timeText(m["time"]),
                           m["img"].toString().isEmpty() ? QStringLiteral("-")
                                                         : QStringLiteral("image"),
                           m["jm"].toUInt() != 0 ? QStringLiteral("(encrypted)")
                                                 : firstLine(m["simple_cont"].toString())};
    });
}

void printItem(Ctx& c, const QVariantMap& m) {
    if (c.json) {
        printJson(c, m);
        return;
    }
    QList<QStringList> rows;
    for (const char* key : {"id", "cid", "img", "tags", "jm", "uuid", "file"}) {
        const QString v = m.value(QLatin1String(key)).toString();
        // Fields that are empty or 0 are left out, so the table shows only what is set for this
        // item. The JSON output above keeps them all.
        if (!v.isEmpty() && v != QLatin1String("0"))
            rows << QStringList{QLatin1String(key), v};
    }
    for (const char* key : {"time", "lst"})
        if (m.contains(QLatin1String(key)))
            rows << QStringList{QLatin1String(key), timeText(m.value(QLatin1String(key)))};
    printTable(c, {"FIELD", "VALUE"}, rows);
    // The text follows the table in full, with its line breaks, and is not cut as it is in the
    // lists.
    c.out << '\n' << m.value(QStringLiteral("cont")).toString() << '\n';
    c.out.flush();
}

int cmdShow(Ctx& c) {
    const uint id = idArg(c.args.positional.value(0), "ITEM_ID");
    app->getPK(id, 1);
    const CliReceiver::Call* call = nullptr;
    // The calls are kept in a variable of their own because the found call is used until the item
    // is printed. No onCallback among them means that no such item exists.
    const QList<CliReceiver::Call> calls = c.rx->settle();
    call = c.rx->find(calls, "onCallback");
    if (!call) {
        c.err << "vesperly-cli: no item " << id << '\n';
        return StatusFailure;
    }
    printItem(c, call->args.value(1).toMap());
    return StatusOk;
}

int cmdTags(Ctx& c) {
    // The target selects whose tags are counted: 1 for book notes, 0 for items. The rows are the
    // second argument of the answer, hence the index 1 below.
    const uint target = c.args.flags.contains(QStringLiteral("notes")) ? 1 : 0;
    app->tagList(searchArg(c, 0), target, c.rx);
    const QVariantList all = listArg(c.rx->settle(), *c.rx, "onTagList", 1);
    return printRows(c, all, {"ID", "USED", "TAG"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), m["n"].toString(), m["tag"].toString()};
    });
}

int cmdExport(Ctx& c) {
    static const QMap<QString, uint> formats{
        {"pdf", FILE_TYPE_PDF}, {"html", FILE_TYPE_HTML}, {"vy", FILE_TYPE_VY}};
    const QString format = c.args.positional.value(0);
    if (!formats.contains(format))
        throw UsageError(QStringLiteral("the format is html, pdf or vy, not \"%1\"").arg(format));
    const uint fileType = formats.value(format);
    struct Target {
        const char* option;
        uint type;
        bool group;
    };
    // Four options map to two export types, each for a single entry or for the whole group around
    // it. The option name is also the word used in the error message.
    const Target targets[] = {{"item", EXPORT_TYPE_PK, false},
                              {"collection", EXPORT_TYPE_PK, true},
                              {"note", EXPORT_TYPE_BOOK, false},
                              {"book", EXPORT_TYPE_BOOK, true}};
    const Target* chosen = nullptr;
    uint id = 0;
    // Runs through all the targets even after a match, so that a second option such as --item
    // together with --book is refused instead of being ignored.
    for (const Target& t : targets) {
        const QString opt = QLatin1String(t.option);
        if (!c.args.values.contains(opt))
            continue;
        if (chosen)
            throw UsageError(QStringLiteral("give one of --item, --collection, --note, --book"));
        chosen = &t;
        id = idArg(c.args.values.value(opt), t.option);
    }
    if (!chosen)
        throw UsageError(QStringLiteral("give one of --item, --collection, --note, --book"));
    const bool batch = c.args.flags.contains(QStringLiteral("batch"));
    if (batch && !(chosen->group && chosen->type == EXPORT_TYPE_PK && fileType == FILE_TYPE_VY))
        throw UsageError(QStringLiteral("--batch is for vy exports of a --collection"));
    // A group id and a single id go into different parameters, with 0 in the other: --collection 7
    // passes 7 and 0, --item 7 passes 0 and 7.
    app->genFile(fileType, chosen->type, chosen->group ? id : 0, chosen->group ? 0 : id, batch,
                 QString());
    const QList<CliReceiver::Call> calls = c.rx->settle();
    const CliReceiver::Call* done = c.rx->find(calls, "onGenFile");
    const QString path = done ? done->args.value(0).toString() : QString();
    // A missing answer and an empty path both mean that no file was written.
    if (path.isEmpty()) {
        c.err << "vesperly-cli: nothing was exported (no such " << chosen->option
              << ", or nothing to write)\n";
        return StatusFailure;
    }
    if (c.json)
        printJson(c, QVariantMap{{"path", path}});
    else
        c.out << path << '\n';
    return StatusOk;
}

int cmdImportKindle(Ctx& c) {
    const QString path = QFileInfo(c.args.positional.value(0)).absoluteFilePath();
    // The bar redraws one line with carriage returns, which suits only a terminal. When stderr is
    // redirected, nothing of it is written.
    const bool bar = ::isatty(STDERR_FILENO) != 0;
    c.rx->onCall = [&c, bar](const CliReceiver::Call& call) {
        if (call.name != "onFinished" || !bar)
            return;
        const int done = call.args.value(1).toInt(), total = call.args.value(2).toInt();
        if (total <= 0)
            return;
        // Integer division rounds down, so the bar is full only at the end: 45 of 90 fills 15 of
        // the 30 places, and 89 of 90 fills 29. The check for total above keeps the division from
        // meeting 0.
        const int width = 30, filled = done * width / total;
        c.err << "\rimporting [" << QString(filled, QLatin1Char('#'))
              << QString(width - filled, QLatin1Char(' ')) << "] " << done << '/' << total;
        c.err.flush();
    };
    // Shared with the closure, so the counters live as long as either side needs them. The worker
    // fills them in, and this thread reads them only after settle().
    auto stats = std::make_shared<kindle::ImportStats>();
    QPointer<QObject> target(c.rx);
    const bool dry = c.args.flags.contains(QStringLiteral("dry-run"));
    DB_Async.exe(
        [path, target, stats, dry] { kindle::importFile(path, target, stats.get(), dry); });
    c.rx->settle();
    // The progress callback refers to this call's context, so it is taken off the receiver before
    // the results are printed.
    c.rx->onCall = nullptr;
    if (bar)
        c.err << '\n';
    const kindle::ImportStats& s = *stats;
    // Failures go to stderr in both formats, so stdout stays empty and a script never takes an
    // error for a result.
    if (!s.ok) {
        if (c.json)
            c.err << QJsonDocument(QJsonObject{{"error", s.error}}).toJson(QJsonDocument::Compact);
        else
            c.err << "vesperly-cli: " << s.error << '\n';
        return StatusFailure;
    }
    if (c.json) {
        QVariantMap m{
            {"file", path},           {"dry_run", s.dryRun},       {"clippings", s.clippings},
            {"notes_added", s.notes}, {"books", s.books},          {"books_added", s.booksAdded},
            {"known", s.known},       {"skipped", s.known},        {"bookmarks", s.bookmarks},
            {"empty", s.empty},       {"limit_notices", s.limits}, {"unreadable", s.unreadable},
            {"not_stored", s.dropped}};
        if (!s.firstUnreadable.isEmpty())
            m.insert(QStringLiteral("first_unreadable"), s.firstUnreadable);
        printJson(c, m);
        return StatusOk;
    }
    QList<QStringList> rows{{"clippings", QString::number(s.clippings)},
                            {s.dryRun ? "new notes" : "notes added", QString::number(s.notes)},
                            {s.dryRun ? "new books" : "books added", QString::number(s.booksAdded)},
                            {"known (skipped)", QString::number(s.known)},
                            {"bookmarks", QString::number(s.bookmarks)},
                            {"empty highlights", QString::number(s.empty)},
                            {"clipping-limit notices", QString::number(s.limits)},
                            {"unreadable", QString::number(s.unreadable)}};
    // This row appears only when some clippings found no free second; the JSON output has its
    // count in every case.
    if (s.dropped)
        rows << QStringList{"not stored (no free second)", QString::number(s.dropped)};
    printTable(c, {s.dryRun ? "DRY RUN (NOTHING STORED)" : "READ", "COUNT"}, rows);
    if (!s.firstUnreadable.isEmpty())
        c.out << "first unreadable header: " << s.firstUnreadable << '\n';
    c.out.flush();
    return StatusOk;
}

// Runs f on the database worker and waits for it.
template <typename F> auto onDb(CliReceiver* rx, F f) {
    // The worker writes the result through its own share of the pointer. The type that f returns
    // must have a default constructor, as the object exists before f has run.
    auto result = std::make_shared<decltype(f())>();
    DB_Async.exe([result, f] { *result = f(); });
    // Without this wait the result could be read before the worker has written it.
    rx->settle();
    return *result;
}

int cmdAdd(Ctx& c) {
    // 0 means that no collection was named, which leaves the choice to the default. An explicit
    // --collection 0 is refused by idArg().
    const uint cid = c.args.values.contains(QStringLiteral("collection"))
                         ? idArg(c.args.values.value(QStringLiteral("collection")), "--collection")
                         : 0;
    QString text = c.args.positional.value(0);
    if (text == QLatin1String("-")) {
        QTextStream in(stdin);
        // Piped text is read as UTF-8, whatever the locale of the shell.
        in.setCodec("UTF-8");
        text = in.readAll();
    }
    text = text.trimmed(); // as the clipboard's text is taken for a pick
    QImage image;
    const QString imageFile = c.args.values.value(QStringLiteral("image"));
    if (!imageFile.isEmpty() && !image.load(imageFile)) {
        c.err << "vesperly-cli: " << imageFile << " is not a readable image\n";
        return StatusFailure;
    }
    // Tested after trimming, so text of nothing but white space counts as none. Either text or an
    // image is enough, and both may be given.
    if (text.isEmpty() && image.isNull())
        throw UsageError(QStringLiteral("give a TEXT, - (standard input) or --image FILE"));
    // The collection is checked before storing, so a mistyped id gives a clear message and adds
    // nothing.
    if (cid != 0 && !onDb(c.rx, [cid] { return colDao.getCollect(cid) != nullptr; })) {
        c.err << "vesperly-cli: no collection " << cid << '\n';
        return StatusFailure;
    }
    // The highest item id before and after tells whether an item was stored: 41 and then 42 means
    // item 42 is new, and 41 twice means nothing was added. This works because the command holds
    // the instance guard, which keeps the app from adding items in between.
    const uint before = onDb(c.rx, [] { return pkDao.getMaxId(); });
    // The image is copied into the closure, which is mutable because pk() gets a pointer to that
    // copy. A null pointer stands for an item without an image.
    DB_Async.exe([image, text, cid]() mutable {
        app->pk(image.isNull() ? nullptr : &image, text, 0, QByteArray(), cid);
    });
    c.rx->settle();
    const uint id = onDb(c.rx, [] { return pkDao.getMaxId(); });
    if (id == before) {
        c.err << "vesperly-cli: the item was not stored (see the log)\n";
        return StatusFailure;
    }
    // Reads the item back so that JSON output shows it as stored. The plain output needs only the
    // id.
    app->getPK(id, 1);
    const QList<CliReceiver::Call> calls = c.rx->settle();
    const CliReceiver::Call* got = c.rx->find(calls, "onCallback");
    const QVariantMap m = got ? got->args.value(1).toMap() : QVariantMap();
    if (c.json)
        printJson(c, m);
    else
        c.out << id << '\n';
    return StatusOk;
}

// The item of an exchange file, or an empty map (the reason on stderr).
QVariantMap readVy(Ctx& c) {
    // Used by open-vy and import-vy alike. A caller that gets an empty map just returns a failure,
    // as the message has already been printed here.
    const QString file = QFileInfo(c.args.positional.value(0)).absoluteFilePath();
    const QString pwd = readPassword(c);
    app->openVYFile(file, pwd, 2);
    const QList<CliReceiver::Call> calls = c.rx->settle();
    // Success and failure arrive as different calls: onCallback brings the item as its second
    // argument, setStat the reason as its second.
    if (const CliReceiver::Call* got = c.rx->find(calls, "onCallback"))
        return got->args.value(1).toMap();
    const CliReceiver::Call* stat = c.rx->find(calls, "setStat");
    c.err << "vesperly-cli: " << file << ": "
          << (stat ? stat->args.value(1).toString() : QStringLiteral("cannot be read")) << '\n';
    return QVariantMap();
}

int cmdOpenVy(Ctx& c) {
    const QVariantMap m = readVy(c);
    if (m.isEmpty())
        return StatusFailure;
    printItem(c, m);
    return StatusOk;
}

int cmdImportVy(Ctx& c) {
    const QVariantMap m = readVy(c);
    if (m.isEmpty())
        return StatusFailure;
    // Comparing the highest id before and after shows both the new item and how many were added.
    // With 10 before, an item with two images ends at 13, so the output is id 13 and added 3.
    const uint before = onDb(c.rx, [] { return pkDao.getMaxId(); });
    app->importVY(m);
    c.rx->settle();
    const uint after = onDb(c.rx, [] { return pkDao.getMaxId(); });
    if (after == before) {
        c.err << "vesperly-cli: nothing was imported (see the log)\n";
        return StatusFailure;
    }
    // The item itself is stored last, after the resource items of its images.
    if (c.json)
        printJson(c, QVariantMap{{"id", after}, {"added", after - before}});
    else
        c.out << after << '\n';
    return StatusOk;
}

// The single source for lookup, option checks and help texts; a new command needs a row here and a
// handler. The list is built once and never changed, so the pointer in Ctx::cmd stays valid.
const QList<Command>& commands() {
    static const QList<Command> list = {
        {"import-kindle",
         true,
         "import-kindle FILE [--dry-run]",
         "Import a Kindle \"My Clippings.txt\" (any device language): prints what it read, the "
         "notes and books added and the clippings skipped as known. --dry-run stores nothing.",
         {},
         {"dry-run"},
         1,
         1,
         cmdImportKindle},
        {"books",
         false,
         "books [SEARCH]",
         "List books. SEARCH as in the app: text, \"a NAME\" for authors, \"b NAME\" for titles.",
         {},
         {},
         0,
         1,
         cmdBooks},
        {"notes",
         false,
         "notes BOOK_ID [SEARCH] [--sort p|t] [--page N]",
         "List a book's notes (p: book order, t: newest first); all pages unless --page.",
         {"sort", "page"},
         {},
         1,
         2,
         cmdNotes},
        {"collections",
         false,
         "collections [SEARCH]",
         "List collections with their item counts (with SEARCH: only those with matches).",
         {},
         {},
         0,
         1,
         cmdCollections},
        {"items",
         false,
         "items COLLECTION_ID [SEARCH] [--from ID]",
         "List a collection's items, newest first; SEARCH is text or \"#tag\". With --from, one "
         "page of 50 below that id.",
         {"from"},
         {},
         1,
         2,
         cmdItems},
        {"show", false, "show ITEM_ID", "Print one item with its text.", {}, {}, 1, 1, cmdShow},
        {"tags",
         false,
         "tags [SEARCH] [--notes]",
         "List tags with how often items (or, with --notes, book notes) carry them.",
         {},
         {"notes"},
         0,
         1,
         cmdTags},
        {"add",
         true,
         "add [--collection ID] [--image FILE] [TEXT | -]",
         "Store a new item as a pick does (text, \"-\" for standard input, and/or an image); "
         "prints its id. Default collection: the first.",
         {"collection", "image"},
         {},
         0,
         1,
         cmdAdd},
        {"open-vy",
         false,
         "open-vy FILE [--password-stdin]",
         "Print the item of a .vy exchange file (the password, if any, from standard input).",
         {},
         {"password-stdin"},
         1,
         1,
         cmdOpenVy},
        {"import-vy",
         true,
         "import-vy FILE [--password-stdin]",
         "Import a .vy exchange file with its images; prints the new item's id.",
         {},
         {"password-stdin"},
         1,
         1,
         cmdImportVy},
        {"export",
         false,
         "export html|pdf|vy (--item ID | --collection ID [--batch] | --note ID | --book ID)",
         "Export into the files folder and print the written path.",
         {"item", "collection", "note", "book"},
         {"batch"},
         1,
         1,
         cmdExport},
    };
    return list;
}

// The caller picks the stream: stdout when help was asked for, stderr when the command is missing.
void printUsage(QTextStream& s) {
    s << "Usage: vesperly-cli [--json] COMMAND [ARGS]\n\n"
         "Works on the same data as the Vesperly app (~/vesperly.cfg decides where).\n"
         "Commands that change data refuse to run while the app is open (status 3).\n\n"
         "Commands:\n";
    for (const Command& c : commands())
        s << "  " << c.usage << "\n      " << c.summary << '\n';
    s << "\nOptions:\n  --json   machine-readable output (one JSON document)\n"
         "  --help   this text, or a command's with COMMAND --help\n\n"
         "Exit status: 0 success, 1 failure, 2 usage error, 3 the app is running.\n";
    s.flush();
}

// Sorts the words after the command name into positional arguments, values and flags, and throws
// UsageError for whatever the command does not know.
Args parseArgs(const QStringList& raw, const Command& cmd) {
    Args a;
    bool onlyPositional = false;
    for (int i = 0; i < raw.size(); ++i) {
        const QString& s = raw[i];
        // A single dash is a positional argument, which "add" takes as standard input, and so is a
        // word with one dash such as "-5". After a bare "--" everything is positional, so text
        // that starts with two dashes can be stored.
        if (onlyPositional || !s.startsWith(QLatin1String("--")) || s == QLatin1String("-")) {
            a.positional << s;
            continue;
        }
        if (s == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        QString name = s.mid(2);
        QString value;
        // Only the first equals sign splits: "--image=a=b.png" gives the name "image" and the
        // value "a=b.png".
        const int eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        // Both are accepted after any command and so need no entry in the table.
        if (name == QLatin1String("json") || name == QLatin1String("help")) {
            a.flags << name;
        } else if (cmd.valueOptions.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= raw.size())
                    throw UsageError(QStringLiteral("--%1 needs a value").arg(name));
                // The next word is taken as the value even if it starts with dashes, and the loop
                // skips it.
                value = raw[++i];
            }
            a.values.insert(name, value);
        } else if (cmd.flagOptions.contains(name) && !inlineValue) {
            a.flags << name;
        } else {
            throw UsageError(
                QStringLiteral("%1 has no option --%2").arg(QLatin1String(cmd.name), name));
        }
    }
    // Returns before the counts are checked, so "show --help" works without an ITEM_ID.
    if (a.flags.contains(QStringLiteral("help")))
        return a;
    if (a.positional.size() < cmd.minArgs)
        throw UsageError(QStringLiteral("missing argument: %1").arg(QLatin1String(cmd.usage)));
    if (a.positional.size() > cmd.maxArgs)
        throw UsageError(QStringLiteral("too many arguments: %1").arg(QLatin1String(cmd.usage)));
    return a;
}

// Needs initCfg() to have run, because the paths and the log file come from cfg. startWorkers()
// queues the opening of the database first, so whatever a handler posts to that worker later runs
// after it.
void startBackend(CliReceiver* rx) {
    initPath();
    initLog();
    startWorkers();
    app = new App();
    // From here on, answers meant for the window's root object reach the receiver. This has to be
    // in place before a handler makes its first request.
    setRootObject(rx);
}

// The app's own shutdown removes its temporary folders, which a running app may be using; the
// tool only lets the queued work finish and closes the database on its worker.
void stopBackend() {
    stopWorkers(5000);
    // The guard is released last; otherwise the app could start on a database that is still being
    // closed. For commands that never took it, this does nothing.
    sm.close();
}

} // namespace

int runCli(int argc, char* argv[]) {
    // No window is ever shown; rendering (PDF export) works without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because Qt keeps a reference to the count for as long as the application object
    // lives.
    static int qtArgc = argc;
    QGuiApplication application(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesperly"));

    Ctx c;
    QStringList raw = QCoreApplication::arguments().mid(1);
    // Global options before the command.
    while (!raw.isEmpty() && raw.first().startsWith(QLatin1String("--"))) {
        // Options up to the first word without dashes belong to the tool itself. An unknown one
        // ends the run at once, since the command it might belong to is not known yet.
        const QString opt = raw.takeFirst();
        if (opt == QLatin1String("--json")) {
            c.json = true;
        } else if (opt == QLatin1String("--help")) {
            printUsage(c.out);
            return StatusOk;
        } else {
            c.err << "vesperly-cli: unknown option " << opt << "\nTry 'vesperly-cli --help'.\n";
            return StatusUsage;
        }
    }
    if (raw.isEmpty()) {
        printUsage(c.err);
        return StatusUsage;
    }
    const QString name = raw.takeFirst();
    for (const Command& cmd : commands())
        if (name == QLatin1String(cmd.name))
            c.cmd = &cmd;
    if (!c.cmd) {
        c.err << "vesperly-cli: unknown command \"" << name << "\"\nTry 'vesperly-cli --help'.\n";
        return StatusUsage;
    }
    // Parsing comes before the configuration and the backend, so a usage error found here leaves
    // no folder, log or database touched.
    try {
        c.args = parseArgs(raw, *c.cmd);
    } catch (const UsageError& e) {
        c.err << "vesperly-cli: " << e.message << "\nUsage: vesperly-cli " << c.cmd->usage << '\n';
        return StatusUsage;
    }
    if (c.args.flags.contains(QStringLiteral("help"))) {
        c.out << "Usage: vesperly-cli " << c.cmd->usage << "\n\n" << c.cmd->summary << '\n';
        return StatusOk;
    }
    // --json counts both before and after the command name.
    c.json = c.json || c.args.flags.contains(QStringLiteral("json"));

    // Has to come before the guard, whose default folder is cfg.base_dir.
    initCfg();
    // Commands that only read skip the guard and can run beside the open app. For the others, a
    // guard held elsewhere ends the run before any worker starts.
    if (c.cmd->writes && !sm.createShareMemory()) {
        c.err << "vesperly-cli: Vesperly is running; close the app, then run this command again.\n";
        return StatusRunning;
    }
    // Lives on this stack frame until runCli() returns, so it outlasts the workers, which
    // stopBackend() ends first.
    CliReceiver rx;
    c.rx = &rx;
    startBackend(&rx);
    int status = StatusOk;
    // A handler may still reject its input, such as an id of 0, when the backend is already
    // running. Catching the error here lets control reach stopBackend(), which finishes the queued
    // work and closes the database.
    try {
        status = c.cmd->run(c);
    } catch (const UsageError& e) {
        c.err << "vesperly-cli: " << e.message << "\nUsage: vesperly-cli " << c.cmd->usage << '\n';
        status = StatusUsage;
    }
    stopBackend();
    return status;
}
