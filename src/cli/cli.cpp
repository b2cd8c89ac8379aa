// The commands of the command-line tool: each parses its arguments, calls the operations on the
// database worker and prints their results as a table or as JSON.
#include "cli/cli.h"

#include "cli/clisync.h"

#include "content/encrypt.h"
#include "content/export.h"
#include "content/exportkit.h"
#include "content/exportnotes.h"
#include "content/global.h"
#include "content/vyimport.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/channel.h"
#include "core/sm.h"
#include "core/startup.h"
#include "features/books.h"
#include "features/items.h"
#include "features/kindle.h"
#include "features/pick.h"
#include "features/tags.h"
#include "features/vyops.h"
#include "platform/opener.h"
#include "platform/tray.h"
#include "store/basedao.h"
#include "util/ut.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextStream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

#include <uniwidth.h>

namespace {

// Handlers return these values and runCommand passes them on as the exit status, so they must stay
// equal to the CliOk family. StatusRunning comes only from forwardToApp, when the app holds the
// data but does not answer.
enum Status {
    StatusOk = CliOk,
    StatusFailure = CliFailure,
    StatusUsage = CliUsage,
    StatusRunning = CliRunning
};

// The command line after parseArgs has sorted it. Names in values and flags stand without the
// leading "--", and an option given twice keeps its last value, since inserting into the map
// replaces the earlier one.
struct Args {
    QStringList positional;
    QMap<QString, QString> values;
    QSet<QString> flags;
};

// Declared ahead because the types refer to each other: Command holds a Handler that takes a Ctx,
// and Ctx points to its Command.
struct Ctx;
using Handler = int (*)(Ctx&);

// One row of the table in commands(). The rows are filled by position, so a field added or moved
// here has to be changed in every row too.
struct Command {
    const char* name;
    CliNeed need;
    const char* usage;
    const char* summary;
    // Options named here take a value, those in flagOptions take none. parseArgs refuses a name
    // found in neither list, so an option that a handler looks up must also be entered in the
    // command's row. Names are written without dashes.
    QStringList valueOptions;
    QStringList flagOptions;
    // Both limits count the positional arguments after the command name, not the options and their
    // values.
    int minArgs;
    int maxArgs;
    Handler run;
};

// The state of one command from parsing to its result. It holds references to the caller's
// streams, so the CliIo must outlive it.
struct Ctx {
    explicit Ctx(CliIo& io) : io(io), out(io.out), err(io.err) {}
    CliIo& io;
    QTextStream& out;
    QTextStream& err;
    // Null until runParsed has recognised the command's name. usageFailure relies on that to
    // choose between the command's usage line and the general hint.
    const Command* cmd = nullptr;
    Args args;
    bool json = false;
    // The command line as given.
    QStringList all;
    // Standard input once it has been read for the app, which did not take the command after all.
    QString readInput;
    // Reads from readInput, which it only points to. It is declared after that string so that it
    // is destroyed first; keep this order.
    std::unique_ptr<QTextStream> input;

    // Handlers read standard input through this and not through io.in: after an attempt to
    // forward, inputFor has already taken the text from io.in, and a second read there would find
    // nothing or the wrong line.
    QTextStream& in() { return input ? *input : io.in; }
    // A path of the command line, relative to the caller's working folder.
    [[nodiscard]] QString absolute(const QString& path) const {
        // A path that is already absolute stays as it is. For a forwarded command io.cwd is the
        // folder of the tool's caller, while the current folder of this process would be the
        // app's.
        return QDir(io.cwd.isEmpty() ? QDir::currentPath() : io.cwd).absoluteFilePath(path);
    }
};

// Carries a mistake in the arguments up to runParsed, which catches it around both parseArgs and
// the handler and turns it into StatusUsage. It is thrown on the command's own thread, outside the
// functions handed to onDb; keep it so, because the catch stands on this thread.
class UsageError {
public:
    explicit UsageError(QString m) : message(std::move(m)) {}
    QString message;
};

// ---- output -------------------------------------------------------------------------------

// A failure in the tool's own words on standard error, once: a line of text, or with --json an
// object {"error": message}. A usage error adds the command's usage to the text. Returns status.
int fail(Ctx& c, int status, const QString& message, const QString& usage = QString()) {
    // With --json the usage text is dropped, so that the error is one compact JSON line which a
    // script can parse.
    if (c.json) {
        c.err << QJsonDocument(QJsonObject{{QStringLiteral("error"), message}})
                     .toJson(QJsonDocument::Compact)
              << '\n';
    } else {
        c.err << "vesperly-cli: " << message << '\n';
        if (!usage.isEmpty())
            c.err << usage << '\n';
    }
    c.err.flush();
    return status;
}

int usageFailure(Ctx& c, const QString& message) {
    return fail(c, StatusUsage, message,
                c.cmd ? QStringLiteral("Usage: vesperly-cli ") + QLatin1String(c.cmd->usage)
                      : QStringLiteral("Try 'vesperly-cli --help'."));
}

// Terminal columns of a text: East Asian wide characters take two, combining marks none.
int displayWidth(const QString& text) {
    // The text is turned into whole code points first, so that a character stored as a surrogate
    // pair is measured once. uc_width gives -1 for control characters, which qMax counts as 0. An
    // "a" followed by one wide character gives 1 + 2 = 3.
    int n = 0;
    for (const uint c : text.toUcs4())
        n += qMax(0, uc_width(c, "UTF-8"));
    return n;
}

// Zero stands for "no time" and shows as a dash. A variant that holds no number converts to zero
// and so shows the same. Other values appear in local time.
QString timeText(const QVariant& secs) {
    const uint t = secs.toUInt();
    return t == 0
               ? QStringLiteral("-")
               : QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The result has at most max characters, the ellipsis included: a line of 61 is cut to 59 and gets
// the ellipsis, which makes 60. The length is counted in UTF-16 units, while printTable measures
// the columns on its own.
QString firstLine(const QString& text, int max = 60) {
    QString line = text.section(QLatin1Char('\n'), 0, 0).simplified();
    if (line.size() > max)
        line = line.left(max - 1) + QChar(0x2026);
    return line;
}

// Takes a list or a map. A single value such as a number would come out as an empty object,
// because toObject() gives one for anything that is no object.
void printJson(Ctx& c, const QVariant& v) {
    const QJsonValue j = QJsonValue::fromVariant(v);
    QJsonDocument doc = j.isArray() ? QJsonDocument(j.toArray()) : QJsonDocument(j.toObject());
    c.out << doc.toJson(QJsonDocument::Indented);
    c.out.flush();
}

// Columns padded to their widest cell; the last column is not padded.
void printTable(Ctx& c, const QStringList& head, const QList<QStringList>& rows) {
    QVector<int> w(head.size(), 0);
    for (int i = 0; i < head.size(); ++i)
        w[i] = displayWidth(head[i]);
    // Cells beyond the heading are not measured, so callers give rows with as many cells as the
    // heading; the padding below reads w by the row's own index.
    for (const QStringList& r : rows)
        for (int i = 0; i < r.size() && i < w.size(); ++i)
            w[i] = qMax(w[i], displayWidth(r[i]));
    auto line = [&](const QStringList& r) {
        QString s;
        // The padding is worked out in terminal columns, because padding by character count would
        // shift rows with wide characters. In a column 5 wide, a cell of width 3 gets 5 + 2 - 3 =
        // 4 spaces, which leaves a gap of two after the widest cell.
        for (int i = 0; i < r.size(); ++i)
            s += i + 1 < r.size() ? r[i] + QString(w[i] + 2 - displayWidth(r[i]), QLatin1Char(' '))
                                  : r[i];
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
    // toUInt refuses an empty text, a minus sign, letters and numbers above 4294967295. Zero is
    // refused as well, because the commands use it for "none given", as in the collection of
    // cmdAdd or the ids of cmdExport.
    const uint n = text.toUInt(&ok);
    if (!ok || n == 0)
        throw UsageError(QStringLiteral("%1 must be a positive number, not \"%2\"")
                             .arg(QLatin1String(what), text));
    return n;
}

unsigned int numberOption(const Ctx& c, const QString& name, unsigned int def) {
    // A missing option gives the default without an error, while one that is present must be a
    // number. Unlike idArg this accepts 0, which is the first page or the start of a list.
    if (!c.args.values.contains(name))
        return def;
    const QString text = c.args.values.value(name);
    bool ok = false;
    const uint n = text.toUInt(&ok);
    if (!ok)
        throw UsageError(
            QStringLiteral("--%1 must be a whole number, 0 or more, not \"%2\"").arg(name, text));
    return n;
}

QString searchArg(const Ctx& c, int index) {
    // An argument that was not given yields an empty string, since value() checks the range
    // itself; the list commands pass that on as an empty search.
    return c.args.positional.value(index);
}

QString readPassword(Ctx& c) {
    // Without the option standard input is left alone, so a command on a file without a password
    // does not wait for someone to type.
    if (!c.args.flags.contains(QStringLiteral("password-stdin")))
        return QString();
    return c.in().readLine();
}

// The password of --password-stdin, which these commands need.
QString passwordArg(Ctx& c) {
    if (!c.args.flags.contains(QStringLiteral("password-stdin")))
        throw UsageError(
            QStringLiteral("this command needs the password: add --password-stdin and write "
                           "the password to standard input"));
    const QString pwd = readPassword(c);
    // An empty first line and an input that has already ended look the same here, and both are
    // refused before the item is touched.
    if (pwd.isEmpty())
        throw UsageError(QStringLiteral("the password read from standard input is empty"));
    return pwd;
}

// ---- commands -----------------------------------------------------------------------------

// Runs f on the database worker and waits for its result; directly when already there. While it
// waits, the calls queued for this thread run (the worker's answers and what it hands to the
// GUI thread) and tick runs every few milliseconds (progress output).
template <typename F> auto onDb(F f, const std::function<void()>& tick = {}) -> decltype(f()) {
    // Because this returns only after f has run, f may write to the caller's locals by reference,
    // as the error strings in cmdCollections and cmdTags do.
    return runAndWait(DB_Async, f, Pump::AllCalls, tick);
}

// Every page of a list, or only the first when onePage. fetch(cursor) gives one page (on the
// database worker); next(page, cursor) the cursor of the following page, 0 when there is none.
template <typename Cursor, typename Fetch, typename Next>
QVariantList pages(Cursor cursor, bool onePage, Fetch fetch, Next next) {
    // A page shorter than PAGE_SIZE is the last one. With 50 rows a page, a list of 120 takes
    // three fetches (50, 50, 20), and one of 100 also takes three, the last of them empty. An
    // empty page ends the loop before next is called, so below() can use page.last() without a
    // check.
    QVariantList all;
    for (;;) {
        const QVariantList got = onDb([fetch, cursor] { return fetch(cursor); });
        all += got;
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
    // A cursor of 0 means the list's start, where any value is accepted. After that the last row's
    // value must be smaller: from cursor 900 a page ending at 850 gives 850, but one ending at 900
    // gives 0, which stops pages() from fetching the same rows forever. A row without the key also
    // gives 0.
    const Cursor n = page.last().toMap().value(QLatin1String(key)).value<Cursor>();
    return cursor != 0 && n >= cursor ? 0 : n;
}

int printRows(Ctx& c, const QVariantList& all, const QStringList& head,
              const std::function<QStringList(const QVariantMap&)>& row) {
    // JSON gets the complete maps; row shapes only the table, so what it shortens or hides there
    // is still whole in the JSON.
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
    // Why a page could not be read: the list is then no list, not an empty one.
    const auto error = std::make_shared<QString>();
    // The cursor is the time of the last book on the page, and 0 starts at the top. The error
    // string is shared with the function that runs on the worker, and it is looked at only after
    // the paging, so that rows read before a failure are not printed as if they were the full
    // list.
    const QVariantList all = pages(
        qulonglong(0), false,
        [k, error](qulonglong from) {
            return toVMaps(books::works(k, static_cast<unsigned int>(from), error.get()));
        },
        [](const QVariantList& page, qulonglong from) { return below(page, "time", from); });
    if (!error->isEmpty())
        return fail(c, StatusFailure, *error);
    return printRows(c, all, {"ID", "NOTES", "TIME", "AUTHOR", "TITLE"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), m["total"].toString(), timeText(m["time"]),
                           m["author"].toString(), m["name"].toString()};
    });
}

int cmdNotes(Ctx& c) {
    const uint wid = idArg(c.args.positional.value(0), "BOOK_ID");
    const QString k = searchArg(c, 1);
    const QString sort = c.args.values.value(QStringLiteral("sort"), QStringLiteral("p"));
    // Checked here because parseArgs only knows that --sort takes a value, not which values make
    // sense.
    if (sort != QLatin1String("p") && sort != QLatin1String("t"))
        throw UsageError(QStringLiteral("--sort takes p (book order) or t (newest first)"));
    const uint firstPage = numberOption(c, QStringLiteral("page"), 0);
    // The book is looked up first so that an unknown id is an error and not an empty table. A
    // failed read and a book that is not there are told apart, because only the second means that
    // the id is wrong.
    const Stored<Work> book = onDb([wid] { return books::work(wid); });
    if (book.failed())
        return fail(c, StatusFailure,
                    QCoreApplication::translate("QObject", "The books could not be read: %1")
                        .arg(book.error));
    if (!book.found)
        return fail(
            c, StatusFailure,
            QStringLiteral("there is no book %1; \"vesperly-cli books\" lists the books").arg(wid));
    const auto error = std::make_shared<QString>();
    // Here the cursor is a page number. Without --page it runs upwards from 0 until a page is not
    // full; with --page, that single page is fetched, even if it is page 0.
    const QVariantList all = pages(
        firstPage, c.args.values.contains(QStringLiteral("page")),
        [k, wid, sort, error](uint page) {
            // The same fields as the JSON export's notes; typed notes name their highlight
            // wherever it stands in the book.
            const QList<Note> notes = books::notes(k, wid, page, sort, error.get());
            const QVariantList shown = books::noteMaps(notes);
            exportkit::TagNames tags;
            QVariantList maps;
            // Both lists are walked by one index because the map at i describes the note at i. A
            // note without a highlight gets 0, since value() and toUInt() turn a missing entry
            // into that.
            for (int i = 0; i < notes.size(); ++i)
                maps << noteJson(
                    notes.at(i), tags.names(notes.at(i).tags),
                    shown.value(i).toMap().value(QStringLiteral("highlight")).toUInt());
            return maps;
        },
        [](const QVariantList&, uint page) { return page + 1; });
    if (!error->isEmpty())
        return fail(c, StatusFailure, *error);
    return printRows(
        c, all, {"ID", "PAGE", "POSITION", "TIME", "KIND", "TEXT"}, [](const QVariantMap& m) {
            return QStringList{m["id"].toString(),
                               m["page"].toString().isEmpty() ? QStringLiteral("-")
                                                              : m["page"].toString(),
                               m["pos0"].toString() + QLatin1Char('-') + m["pos1"].toString(),
                               timeText(m["time"]),
                               m["kind"].toString(),
                               firstLine(m["text"].toString())};
        });
}

int cmdCollections(Ctx& c) {
    // Why the list could not be read: it is then no list, not an empty one.
    QString error;
    // The list is read in one call and not through pages(). Its error may be captured by reference
    // because onDb waits for the answer.
    const QVariantList all =
        onDb([k = searchArg(c, 0), &error] { return toVMaps(items::collects(k, &error)); });
    if (!error.isEmpty())
        return fail(c, StatusFailure, error);
    return printRows(c, all, {"ID", "POSITION", "ITEMS", "NAME"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), m["i"].toString(), m["total"].toString(),
                           m["name"].toString()};
    });
}

int cmdItems(Ctx& c) {
    const uint cid = idArg(c.args.positional.value(0), "COLLECTION_ID");
    const QString k = searchArg(c, 1);
    const uint from = numberOption(c, QStringLiteral("from"), 0);
    // Without this check a mistyped id would give an empty table, just like a collection that has
    // no items.
    if (!onDb([cid] { return items::collectExists(cid); }))
        return fail(
            c, StatusFailure,
            QStringLiteral(
                "there is no collection %1; \"vesperly-cli collections\" lists the collections")
                .arg(cid));
    // Items come by descending id, so the last id of a page is the cursor for the next. Giving
    // --from, even as 0, limits the output to one page; its rows are below that id.
    const QVariantList all = pages(
        from, c.args.values.contains(QStringLiteral("from")),
        [k = k.trimmed(), cid](uint from) { return toVMaps(items::list(k, cid, from), false); },
        [](const QVariantList& page, uint from) { return below(page, "id", from); });
    // An encrypted item shows a fixed word in place of its stored text, which would fill the
    // column with unreadable characters.
    return printRows(c, all, {"ID", "TIME", "IMAGE", "TEXT"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), timeText(m["time"]),
                           m["img"].toString().isEmpty() ? QStringLiteral("-")
                                                         : QStringLiteral("image"),
                           m["jm"].toUInt() != 0 ? QStringLiteral("(encrypted)")
                                                 : firstLine(m["simple_cont"].toString())};
    });
}

// Shared by the commands that show one item. The caller's extra rows go between the item's fields
// and its times.
void printItem(Ctx& c, const QVariantMap& m, const QList<QStringList>& extra = {}) {
    if (c.json) {
        printJson(c, m);
        return;
    }
    QList<QStringList> rows;
    // Empty fields and those holding 0 are left out, so an item without a picture that is not
    // encrypted has neither an img nor a jm row.
    for (const char* key : {"id", "cid", "img", "tags", "jm", "uuid", "file"}) {
        const QString v = m.value(QLatin1String(key)).toString();
        if (!v.isEmpty() && v != QLatin1String("0"))
            rows << QStringList{QLatin1String(key), v};
    }
    rows += extra;
    for (const char* key : {"time", "lst"})
        if (m.contains(QLatin1String(key)))
            rows << QStringList{QLatin1String(key), timeText(m.value(QLatin1String(key)))};
    printTable(c, {"FIELD", "VALUE"}, rows);
    // The text follows the table after a blank line, in full, because a cell with line breaks
    // would tear the columns apart.
    c.out << '\n' << m.value(QStringLiteral("cont")).toString() << '\n';
    c.out.flush();
}

// The item's full map, or an empty map when there is none.
QVariantMap itemMap(uint id) {
    // Reads the database, so it has to be called inside onDb, as cmdShow and printStored do.
    const std::unique_ptr<PK> pk = items::get(id);
    return pk ? pk->toVMap(true) : QVariantMap();
}

int cmdShow(Ctx& c) {
    const uint id = idArg(c.args.positional.value(0), "ITEM_ID");
    const QVariantMap m = onDb([id] { return itemMap(id); });
    if (m.isEmpty())
        return fail(c, StatusFailure, QStringLiteral("there is no item %1").arg(id));
    printItem(c, m);
    return StatusOk;
}

int cmdTags(Ctx& c) {
    // The target chooses whose tags are counted: 1 for book notes, 0 for items.
    const uint target = c.args.flags.contains(QStringLiteral("notes")) ? 1 : 0;
    QString error;
    const QVariantList all = onDb(
        [k = searchArg(c, 0), target, &error] { return toVMaps(tags::list(k, target, &error)); });
    if (!error.isEmpty())
        return fail(c, StatusFailure, error);
    return printRows(c, all, {"ID", "USED", "TAG"}, [](const QVariantMap& m) {
        return QStringList{m["id"].toString(), m["n"].toString(), m["tag"].toString()};
    });
}

// The format decides between two roads: md, csv, anki and json go through exportData, while html,
// pdf and vy go through exportFile or, for a vy file with a cipher to choose, exportLockedVY. The
// target option is read once for both. Options that do not fit the chosen road are refused, not
// ignored, so that nobody believes a password was used when it was not.
int cmdExport(Ctx& c) {
    static const QMap<QString, uint> files{
        {"pdf", FILE_TYPE_PDF}, {"html", FILE_TYPE_HTML}, {"vy", FILE_TYPE_VY}};
    static const QMap<QString, DataFormat> data{{"md", DataFormat::Markdown},
                                                {"csv", DataFormat::Csv},
                                                {"anki", DataFormat::Anki},
                                                {"json", DataFormat::Json}};
    const QString format = c.args.positional.value(0);
    if (!files.contains(format) && !data.contains(format))
        throw UsageError(
            QStringLiteral(
                "unknown export format \"%1\"; choose html, pdf, vy, md, csv, anki or json")
                .arg(format));
    // The group field tells whether the id names a container, such as a book, or one single thing.
    // The scope is what exportData needs, and it also marks the one target that has no id.
    struct Target {
        const char* option;
        uint type;
        bool group;
        DataScope scope;
    };
    const Target targets[] = {{"item", EXPORT_TYPE_PK, false, DataScope::Item},
                              {"collection", EXPORT_TYPE_PK, true, DataScope::Collection},
                              {"note", EXPORT_TYPE_BOOK, false, DataScope::Item},
                              {"book", EXPORT_TYPE_BOOK, true, DataScope::Book},
                              {"all-books", EXPORT_TYPE_BOOK, true, DataScope::AllBooks}};
    const QString one = QStringLiteral(
        "say what to export with one of --item, --collection, --note, --book or --all-books");
    const Target* chosen = nullptr;
    uint id = 0;
    // The loop goes on after the first match in order to find a second one: "--item 3 --book 5" is
    // refused and does not silently export only one of them. --all-books is a plain flag, so its
    // id stays 0.
    for (const Target& t : targets) {
        const QString opt = QLatin1String(t.option);
        const bool given = t.scope == DataScope::AllBooks ? c.args.flags.contains(opt)
                                                          : c.args.values.contains(opt);
        if (!given)
            continue;
        if (chosen)
            throw UsageError(one);
        chosen = &t;
        if (t.scope != DataScope::AllBooks)
            id = idArg(c.args.values.value(opt), t.option);
    }
    if (!chosen)
        throw UsageError(one);
    // An empty folder means the default place; otherwise the path is taken from the caller's
    // working folder.
    const QString out = c.args.values.contains(QStringLiteral("out"))
                            ? c.absolute(c.args.values.value(QStringLiteral("out")))
                            : QString();
    const bool batch = c.args.flags.contains(QStringLiteral("batch"));
    QString path;
    if (data.contains(format)) {
        const DataFormat f = data.value(format);
        const DataScope scope = chosen->scope;
        if (batch)
            throw UsageError(QStringLiteral("--batch works only for vy exports of a --collection"));
        if (c.args.flags.contains(QStringLiteral("password-stdin")) ||
            c.args.flags.contains(QStringLiteral("legacy-cipher")))
            throw UsageError(QStringLiteral(
                "--password-stdin and --legacy-cipher work only for vy exports of an --item"));
        // The option's name is compared because --note has the same scope as --item in the table,
        // so dataScopeFits alone could not refuse it.
        if (qstrcmp(chosen->option, "note") == 0 || !dataScopeFits(f, scope))
            throw UsageError(
                format == QLatin1String("md")
                    ? QStringLiteral(
                          "md exports only a --book, --all-books, a --collection or an --item")
                    : QStringLiteral("%1 exports only a --book or --all-books").arg(format));
        const DataExport r = onDb([=] { return exportData(f, scope, id, out); });
        if (r.path.isEmpty())
            return fail(c, StatusFailure, QStringLiteral("nothing was exported: %1").arg(r.error));
        // The notice goes to standard error, which leaves the written path alone on standard
        // output for a script to read.
        if (r.leftOut > 0)
            c.err << (r.leftOut == 1
                          ? QStringLiteral("vesperly-cli: 1 encrypted item was left out")
                          : QStringLiteral("vesperly-cli: %1 encrypted items were left out")
                                .arg(r.leftOut))
                  << '\n';
        path = r.path;
        if (c.json) {
            printJson(c,
                      QVariantMap{{"path", path}, {"written", r.written}, {"left_out", r.leftOut}});
            return StatusOk;
        }
    } else {
        if (chosen->scope == DataScope::AllBooks)
            throw UsageError(
                QStringLiteral("--all-books works only for md, csv, anki and json exports"));
        const uint fileType = files.value(format);
        if (batch && !(chosen->group && chosen->type == EXPORT_TYPE_PK && fileType == FILE_TYPE_VY))
            throw UsageError(QStringLiteral("--batch works only for vy exports of a --collection"));
        // Exactly one of the two ids is set: "--collection 7" gives gid 7 and single 0, "--item 7"
        // gives gid 0 and single 7. Since idArg refuses 0, the zero clearly means "not this one".
        const uint type = chosen->type, gid = chosen->group ? id : 0,
                   single = chosen->group ? 0 : id;
        const bool withPassword = c.args.flags.contains(QStringLiteral("password-stdin"));
        const bool legacy = c.args.flags.contains(QStringLiteral("legacy-cipher"));
        const bool oneItemVy = fileType == FILE_TYPE_VY && type == EXPORT_TYPE_PK && !chosen->group;
        if ((withPassword || legacy) && !oneItemVy)
            throw UsageError(QStringLiteral(
                "--password-stdin and --legacy-cipher work only for vy exports of an --item"));
        // An encrypted item's exchange file: its cipher is chosen here (see exportLockedVY).
        const bool locked = oneItemVy && onDb([single] {
                                const std::unique_ptr<PK> pk = items::get(single);
                                return pk && pk->jm != 0;
                            });
        // An item that is already encrypted takes this way even without a password, with pwd left
        // empty; any other item does so only with --password-stdin. passwordArg is called only
        // with that option, because it throws without it.
        if (locked || withPassword) {
            const QString pwd = withPassword ? passwordArg(c) : QString();
            const bool old = legacy || cfg.vy_legacy_cipher;
            const Result<QString> r =
                onDb([single, pwd, old] { return exportLockedVY(single, pwd, old); });
            if (!r.ok())
                return fail(c, StatusFailure, r.error);
            path = r.value;
            // exportLockedVY is given no target folder, so its file is moved afterwards.
            // QFile::rename refuses to replace an existing file, so a file of the same name in the
            // folder is kept and the command fails.
            if (!out.isEmpty()) {
                const QString moved = out + QLatin1Char('/') + QFileInfo(path).fileName();
                if (!QDir().mkpath(out) || !QFile::rename(path, moved))
                    return fail(c, StatusFailure,
                                QStringLiteral("cannot write into the folder %1").arg(out));
                path = moved;
            }
        } else {
            path = onDb([=] { return exportFile(fileType, type, gid, single, batch, out); });
        }
        if (path.isEmpty())
            return fail(c, StatusFailure,
                        QStringLiteral(
                            "nothing was exported: there is no %1 %2, or it has nothing to export")
                            .arg(QLatin1String(chosen->option))
                            .arg(id));
        if (c.json) {
            printJson(c, QVariantMap{{"path", path}});
            return StatusOk;
        }
    }
    c.out << path << '\n';
    return StatusOk;
}

int cmdImportKindle(Ctx& c) {
    const QString path = c.absolute(c.args.positional.value(0));
    const bool bar = c.io.errIsTerminal;
    const bool dry = c.args.flags.contains(QStringLiteral("dry-run"));
    // The progress is reported on the database worker; the bar is drawn here, on the waiting
    // thread, from what was reported last.
    auto progress = std::make_shared<std::atomic<qint64>>(-1);
    // Drawing is separate from reporting so that only the waiting thread writes to the stream. The
    // lambda is mutable because drawn remembers the last value shown, and an unchanged value is
    // not drawn again.
    auto draw = [&c, bar, progress, drawn = qint64(-1)]() mutable {
        const qint64 now = progress->load();
        if (!bar || now == drawn || now < 0)
            return;
        drawn = now;
        // One number carries both counts, done in the upper 32 bits and total in the lower, so a
        // read never mixes two reports. 3 of 10 is stored as 3 * 4294967296 + 10 = 12884901898 and
        // comes apart here as 3 and 10. The starting value -1 means that nothing has been reported
        // yet.
        const int done = int(now >> 32), total = int(now & 0xffffffff);
        if (total <= 0)
            return;
        // Whole-number division rounds down: 45 of 60 gives 45 * 30 / 60 = 22 marks and 8 spaces,
        // and the bar is full only when done equals total.
        const int width = 30, filled = done * width / total;
        // The carriage return puts the cursor back at the start of the line, so each drawing
        // covers the one before.
        c.err << "\rimporting [" << QString(filled, QLatin1Char('#'))
              << QString(width - filled, QLatin1Char(' ')) << "] " << done << '/' << total;
        c.err.flush();
    };
    const kindle::ImportStats s = onDb(
        [path, dry, progress] {
            const auto heard = [progress](int done, int total) {
                // The total is made unsigned before it is joined in, because a negative int would
                // be widened with ones and spoil the upper half.
                progress->store((qint64(done) << 32) | quint32(total));
            };
            // What is stored shows in the window at once, with its progress, when the app runs
            // the command; a dry run stores nothing and tells nobody.
            kindle::ImportStats r = dry ? kindle::importClippings(path, true, heard)
                                        : kindle::importToWindow(path, heard);
            // The last report sets both counts to the planned number, so the bar ends full. With
            // nothing planned the total is 0 and draw() shows nothing.
            progress->store((qint64(r.planned) << 32) | quint32(r.planned));
            return r;
        },
        draw);
    // onDb was given a copy of draw, so this one's own drawn is still -1. It therefore shows the
    // final count even if the waiting ended before the last tick.
    draw();
    if (bar)
        c.err << '\n';
    if (!s.ok)
        return fail(c, StatusFailure, s.error);
    if (c.json) {
        // The keys known and skipped both carry s.known, so a change to one has to be made to the
        // other as well.
        QVariantMap m{{"file", path},
                      {"dry_run", s.dryRun},
                      {"clippings", s.clippings},
                      {"notes_added", s.notes},
                      {"books", s.books},
                      {"books_added", s.booksAdded},
                      {"known", s.known},
                      {"skipped", s.known},
                      {"bookmarks", s.bookmarks},
                      {"empty", s.empty},
                      {"limit_notices", s.limits},
                      {"unreadable", s.unreadable},
                      {"not_stored", s.dropped},
                      {"merged", s.merged}};
        if (!s.firstUnreadable.isEmpty())
            m.insert(QStringLiteral("first_unreadable"), s.firstUnreadable);
        printJson(c, m);
        return StatusOk;
    }
    QList<QStringList> rows{{"clippings", QString::number(s.clippings)},
                            {s.dryRun ? "new notes" : "notes added", QString::number(s.notes)},
                            {s.dryRun ? "new books" : "books added", QString::number(s.booksAdded)},
                            {"known (skipped)", QString::number(s.known)},
                            {"merged (resized highlights)", QString::number(s.merged)},
                            {"bookmarks", QString::number(s.bookmarks)},
                            {"empty highlights", QString::number(s.empty)},
                            {"clipping-limit notices", QString::number(s.limits)},
                            {"unreadable", QString::number(s.unreadable)}};
    // The table mentions this only when it happened, while the JSON above has not_stored every
    // time, so that its readers can count on the key.
    if (s.dropped)
        rows << QStringList{"not stored (no free second)", QString::number(s.dropped)};
    printTable(c, {s.dryRun ? "DRY RUN (NOTHING STORED)" : "READ", "COUNT"}, rows);
    if (!s.firstUnreadable.isEmpty())
        c.out << "first unreadable header: " << s.firstUnreadable << '\n';
    c.out.flush();
    return StatusOk;
}

// The stored item's id, or with --json its map; a failure when nothing was stored, with the
// reason when there is one.
int printStored(Ctx& c, uint id, const QString& why = QString()) {
    // An id of 0 is the sign that nothing was stored, which is why real ids have to be positive.
    if (id == 0)
        return fail(
            c, StatusFailure,
            why.isEmpty()
                ? QStringLiteral("the item was not stored; the log %1 says why").arg(cfg.log_file)
                : why);
    const QVariantMap m = onDb([id] { return itemMap(id); });
    if (c.json)
        printJson(c, m);
    else
        c.out << id << '\n';
    return StatusOk;
}

int cmdAdd(Ctx& c) {
    // The id's form is checked before standard input is read, so a typing mistake shows at once.
    // Without the option cid stays 0, which stands for the default collection.
    const uint cid = c.args.values.contains(QStringLiteral("collection"))
                         ? idArg(c.args.values.value(QStringLiteral("collection")), "--collection")
                         : 0;
    QString text = c.args.positional.value(0);
    // A single dash reaches this point as an ordinary argument, because parseArgs treats only
    // words with two dashes as options. The codec is set before the first read so that the text
    // does not depend on the locale.
    if (text == QLatin1String("-")) {
        c.in().setCodec("UTF-8");
        text = c.in().readAll();
    }
    text = text.trimmed(); // as the clipboard's text is taken for a pick
    QImage image;
    const QString imageFile = c.args.values.value(QStringLiteral("image"));
    if (!imageFile.isEmpty() && !image.load(c.absolute(imageFile)))
        return fail(c, StatusFailure,
                    QStringLiteral("cannot read the image %1: it is missing or not a picture")
                        .arg(imageFile));
    // Comes after the trimming, so a text of nothing but spaces counts as no text. An image alone
    // is enough.
    if (text.isEmpty() && image.isNull())
        throw UsageError(QStringLiteral("nothing to add: give a TEXT, - to read the text from "
                                        "standard input, or --image FILE"));
    if (cid != 0 && !onDb([cid] { return items::collectExists(cid); }))
        return fail(
            c, StatusFailure,
            QStringLiteral(
                "there is no collection %1; \"vesperly-cli collections\" lists the collections")
                .arg(cid));
    // The image is captured by value and its address is taken inside the function, so the pointer
    // refers to a copy that lives as long as the call. A null pointer says that there is no image.
    const PickResult picked = onDb(
        [image, text, cid] { return storePick(image.isNull() ? nullptr : &image, text, {}, cid); });
    // In the app the window shows it on top at once; in the tool only the notification is left.
    finishPick(picked, false, false);
    return printStored(c, picked.id, picked.note);
}

// Stores what the clipboard holds as the pick hotkey does: through the app's clipboard when it
// runs, through this process's otherwise.
int cmdPick(Ctx& c) {
    ClipboardPick clip;
    // clip is filled through a reference and tested right afterwards, so this call must have
    // finished by the time it returns.
    ft.exec([&clip] { clip = readClipboardPick(); });
    if (clip.empty())
        return fail(
            c, StatusFailure,
            QStringLiteral("nothing was picked: the clipboard holds neither text nor an image"));
    const PickResult picked = onDb([clip] {
        return storePick(clip.image.isNull() ? nullptr : &clip.image, clip.text, clip.png);
    });
    // Emptied as of now: no key press of this process tells the moment of the request, and the
    // last event the app has seen may be older than the copy being picked.
    finishPick(picked, clip.counted, true);
    return printStored(c, picked.id, picked.note);
}

QProcessEnvironment& userEnvironment() {
    // The static is set up at the first call, from this process's environment, and kept from then
    // on; setUserEnvironment replaces it as a whole.
    static QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return env;
}

} // namespace

// Has to be called before cmdWindow starts the app, because the environment is handed over at that
// moment and a later change does not reach a running process.
void setUserEnvironment(const QProcessEnvironment& env) {
    userEnvironment() = env;
}

namespace {

// In the app: shows and raises the window, waiting for it while the app is still starting, and
// answers once the window is on the screen.
int showWindowInApp(Ctx& c) {
    // Asks again every 50 milliseconds for up to 20 seconds. The sleep holds up the calling
    // thread, so this must not run on the thread that draws the window, which could then never
    // appear.
    QElapsedTimer t;
    t.start();
    bool asked = false;
    for (;;) {
        bool shown = false;
        ft.exec([&shown, &asked] {
            // While the app is still starting there may be no root object, or none that is a
            // window; the round then ends without asking and the next one tries again.
            auto* w = qobject_cast<QWindow*>(rootObject());
            if (!w)
                return;
            // The window is raised once only; later rounds just look whether it has appeared, so
            // they do not pull it to the front again and again.
            if (!asked) {
                showMainWindow();
                asked = true;
            }
            // A window can be visible to Qt before the system has put it on the screen;
            // isExposed() covers that second part.
            shown = w->isVisible() && w->isExposed();
        });
        if (shown)
            return StatusOk;
        if (t.elapsed() > 20000)
            return fail(c, StatusFailure,
                        QStringLiteral("the window did not appear within 20 seconds"));
        QThread::msleep(50);
    }
}

// Shows and raises the app's window; without a running app, starts it (with the environment and
// file mask the tool was started with) and answers once its window is shown.
int cmdWindow(Ctx& c) {
    if (c.io.inApp)
        return showWindowInApp(c);
    // The app beside this tool is preferred, so that both come from the same installation; the
    // bare name leaves the search to the system's path.
    const QString here = QCoreApplication::applicationDirPath() + QStringLiteral("/vesperly");
    const QString program = QFileInfo(here).isExecutable() ? here : QStringLiteral("vesperly");
    qint64 pid = 0;
    if (!Opener::startAsUser(program, {}, userEnvironment(), &pid))
        return fail(c, StatusFailure,
                    QStringLiteral("cannot start %1; is Vesperly installed?").arg(program));
    // The app takes the data folder and opens its socket first; the window follows.
    channel::Request r;
    // The started app receives "window" as a forwarded command, so it ends up in showWindowInApp
    // there, and its answer becomes the status of this command.
    r.args = QStringList{QStringLiteral("window")};
    r.cwd = QDir::currentPath();
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Any outcome but Done leads to another try, since the socket is not there until the app
        // has opened it. Repeating is harmless because the request only shows a window.
        const channel::Forwarded f = channel::forward(r, c.io.out, c.io.err);
        if (f.outcome == channel::Forwarded::Done)
            return f.status;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH is the one answer
        // that says it is gone; a refusal for lack of rights would still mean that it is there.
        // This ends the wait early when the app fails at its start.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return fail(
                c, StatusFailure,
                QStringLiteral("Vesperly ended before its window was shown; the log %1 says why")
                    .arg(cfg.log_file));
        // Comes after the try, so an answer that arrives late still counts. The last connection
        // error goes into the message.
        if (t.elapsed() > 30000)
            return fail(
                c, StatusFailure,
                QStringLiteral("Vesperly started, but its window did not appear: %1").arg(f.error));
        QThread::msleep(100);
    }
}

// The item for encrypt or decrypt: it must exist and be in the other state.
std::unique_ptr<PK> lockable(Ctx& c, uint id, bool encrypted, int* status) {
    // The encrypted argument is the state the item must be in now: false for cmdEncrypt, true for
    // cmdDecrypt. On a mismatch the reason has already been printed, the status is set and the
    // result is null, so the caller only returns the status.
    std::unique_ptr<PK> pk = onDb([id] { return items::get(id); });
    *status = StatusOk;
    // The order matters: the null test comes first because the later conditions look into the
    // item. Being one chain, it prints a single reason at most.
    if (!pk)
        *status = fail(c, StatusFailure, QStringLiteral("there is no item %1").arg(id));
    else if ((pk->jm != 0) != encrypted)
        *status = fail(
            c, StatusFailure,
            encrypted
                ? QStringLiteral("item %1 is not encrypted, so there is nothing to decrypt").arg(id)
                : QStringLiteral("item %1 is already encrypted").arg(id));
    else if (pk->cont.isEmpty() && pk->img.isEmpty())
        *status = fail(c, StatusFailure,
                       QStringLiteral("item %1 is empty: it has no text and no picture").arg(id));
    return *status == StatusOk ? std::move(pk) : nullptr;
}

// Stores the step's result as "yes" in the window does, and shows the item there at once.
int commitLock(Ctx& c, uint id, const QString& cont) {
    // Committing, reading back and telling the window happen in one call on the worker. An empty
    // map stands for every kind of failure, and a step that cannot be committed is discarded so
    // that nothing of it is left waiting.
    const QVariantMap m = onDb([id, cont] {
        if (commitStep(id, cont) != 0) {
            discardStep(id);
            return QVariantMap();
        }
        std::unique_ptr<PK> pk = items::get(id);
        if (!pk)
            return QVariantMap();
        // The excerpt is made anew from the stored text, so that the map sent to the window does
        // not show the state before the step.
        pk->simple_cont = extractSimpleCont(pk->cont, QString());
        const QVariantMap map = pk->toVMap(true);
        invokeRoot("onUpdatedPK", {QVariant(map)});
        return map;
    });
    if (m.isEmpty())
        return fail(
            c, StatusFailure,
            QStringLiteral("item %1 was not stored: it changed meanwhile or could not be written "
                           "(the log %2 says which); run the command again")
                .arg(id)
                .arg(cfg.log_file));
    if (c.json)
        printJson(c, m);
    else
        c.out << id << '\n';
    c.out.flush();
    return StatusOk;
}

int cmdEncrypt(Ctx& c) {
    const uint id = idArg(c.args.positional.value(0), "ITEM_ID");
    const QString pwd = passwordArg(c);
    int status = StatusOk;
    const std::unique_ptr<PK> pk = lockable(c, id, false, &status);
    if (!pk)
        return status;
    // The step only prepares the encrypted content; the stored item changes in commitLock. A
    // failure here therefore leaves the item as it was.
    const Result<QVariantMap> step = stepEncrypt(*pk, pwd);
    if (!step.ok())
        return fail(c, StatusFailure, step.error);
    return commitLock(c, id, step.value.value(QStringLiteral("cont")).toString());
}

int cmdDecrypt(Ctx& c) {
    const uint id = idArg(c.args.positional.value(0), "ITEM_ID");
    const QString pwd = passwordArg(c);
    int status = StatusOk;
    const std::unique_ptr<PK> pk = lockable(c, id, true, &status);
    if (!pk)
        return status;
    const Result<QVariantMap> step = stepDecrypt(*pk, pwd);
    if (!step.ok())
        return fail(c, StatusFailure, step.error);
    // Without --keep-encrypted the decrypted text replaces the stored one. With it the step is
    // dropped instead of committed, and the item stays encrypted.
    if (!c.args.flags.contains(QStringLiteral("keep-encrypted")))
        return commitLock(c, id, step.value.value(QStringLiteral("cont")).toString());
    // Only shown: the decrypted image leaves the temporary folder at once.
    onDb([id] {
        discardStep(id);
        return true;
    });
    QVariantMap m = step.value;
    m.remove(QStringLiteral("html"));
    m.remove(QStringLiteral("simple_html"));
    printItem(c, m);
    return StatusOk;
}

// The preview folder of an exchange file's images (under the image folder's "tmp"), removed
// when the command ends unless it was there before (the app may be showing that file).
class PreviewImages final {
public:
    // Notes which preview folders exist already, so the object must be created before the exchange
    // file is opened. Both commands declare it ahead of readVy; created later, it would take the
    // new folder for an old one and leave it behind.
    PreviewImages() : root(cfg.img_dir + QStringLiteral("/tmp")) {
        before = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The test for an empty uuid is essential: dir() would then name the whole "tmp" folder, and
    // everything in it would be removed. This is the case when the file could not be read, because
    // setFile is not called then.
    ~PreviewImages() {
        if (!uuid.isEmpty() && !before.contains(uuid))
            QDir(dir()).removeRecursively();
    }
    // A copy would remove the folder a second time, or while the other object still needs it.
    PreviewImages(const PreviewImages&) = delete;
    PreviewImages& operator=(const PreviewImages&) = delete;

    // Called once the file has been read, since the folder is named after the uuid found in it.
    void setFile(const QString& id) { uuid = id; }
    [[nodiscard]] QString dir() const { return root + QLatin1Char('/') + uuid; }
    // Only the png files, sorted by name, which keeps the order of the printed paths the same from
    // run to run.
    [[nodiscard]] QStringList names() const {
        return uuid.isEmpty()
                   ? QStringList()
                   : QDir(dir()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

private:
    QString root;
    QString uuid;
    QStringList before;
};

// The item of an exchange file, or an empty map (the reason on stderr).
QVariantMap readVy(Ctx& c, PreviewImages& images) {
    // The password is read before the file is opened, and is empty without --password-stdin. On
    // failure the reason has been printed, and callers only test the map for being empty.
    const QString file = c.absolute(c.args.positional.value(0));
    const QString pwd = readPassword(c);
    Result<PK> read = openExchangeFile(file, pwd);
    if (!read.ok()) {
        fail(c, StatusFailure, file + QStringLiteral(": ") + read.error);
        return QVariantMap();
    }
    const QVariantMap m = read.value.toVMap(true);
    images.setFile(m.value(QStringLiteral("uuid")).toString());
    return m;
}

// The preview's images are the app's own, in a folder that goes with the command: they are
// written out only with --save-images DIR, and only paths of files written there are shown.
int cmdOpenVy(Ctx& c) {
    PreviewImages images;
    QVariantMap m = readVy(c, images);
    if (m.isEmpty())
        return StatusFailure;
    const QStringList names = images.names();
    // The item's main picture is recognised by its file name, which separates it from the pictures
    // the text refers to when the paths are printed.
    const QString mainName = QFileInfo(m.value(QStringLiteral("img")).toString()).fileName();
    const bool save = c.args.values.contains(QStringLiteral("save-images"));
    QString mainPath;
    QStringList refPaths;
    if (save) {
        const QString target = c.absolute(c.args.values.value(QStringLiteral("save-images")));
        if (!QDir().mkpath(target))
            return fail(c, StatusFailure,
                        QStringLiteral("cannot create the folder %1").arg(target));
        for (const QString& name : names) {
            const QString to = target + QLatin1Char('/') + name;
            const QString from = images.dir() + QLatin1Char('/') + name;
            // Same permissions: a decrypted image stays the owner's only.
            const QString err =
                ut::file::writeData(to, ut::file::toByteArray(from), QFile::permissions(from));
            if (!err.isEmpty())
                return fail(c, StatusFailure, QStringLiteral("cannot write %1: %2").arg(to, err));
            if (name == mainName)
                mainPath = to;
            else
                refPaths << to;
        }
        // The rendering shows the written copies.
        for (const char* key : {"html", "simple_html"})
            m.insert(QLatin1String(key),
                     m.value(QLatin1String(key)).toString().replace(images.dir(), target));
    } else {
        // The renderings point to pictures in the preview folder, which is gone when the command
        // ends, so without saved copies they are left out.
        m.remove(QStringLiteral("html"));
        m.remove(QStringLiteral("simple_html"));
    }
    // Replaces the path inside the preview folder. It is empty when nothing was saved or there is
    // no main picture, and printItem then leaves the row out. The count in images includes the
    // main picture.
    m.insert(QStringLiteral("img"), mainPath);
    m.insert(QStringLiteral("imgs"), refPaths.join(QLatin1Char(',')));
    m.insert(QStringLiteral("images"), names.size());
    if (c.json) {
        printJson(c, m);
        return StatusOk;
    }
    QList<QStringList> extra;
    if (!save && !names.isEmpty())
        extra << QStringList{
            QStringLiteral("images"),
            QStringLiteral("%1 (--save-images DIR writes them)").arg(names.size())};
    for (const QString& p : refPaths)
        extra << QStringList{QStringLiteral("image"), p};
    printItem(c, m, extra);
    return StatusOk;
}

int cmdImportVy(Ctx& c) {
    // Lives until the command returns, so the preview folder is still there while importVYItem
    // runs and is cleared away afterwards.
    PreviewImages images;
    const QVariantMap m = readVy(c, images);
    if (m.isEmpty())
        return StatusFailure;
    const VYImport imported = onDb([m] { return importVYItem(m); });
    // Two separate results are tested: accepted decides whether the window is told, and an id of 0
    // decides whether the command failed.
    if (imported.accepted)
        showImportedVY(imported);
    if (imported.id == 0)
        return fail(c, StatusFailure,
                    QStringLiteral("nothing was imported from the file; the log %1 says why")
                        .arg(cfg.log_file));
    if (c.json)
        printJson(c, QVariantMap{{"id", imported.id}, {"added", imported.added}});
    else
        c.out << imported.id << '\n';
    return StatusOk;
}

int cmdSync(Ctx& c) {
    const QString what = c.args.positional.value(0);
    // parseArgs has only made sure that there is one argument, so the word itself is checked here.
    if (what != QLatin1String("status") && what != QLatin1String("now"))
        throw UsageError(QStringLiteral("sync is \"sync status\" or \"sync now\""));
    return runSyncCommand(what, c.json, c.io);
}

const QList<Command>& commands() {
    // Built once and never changed, so the pointer that runParsed keeps in c.cmd stays valid. The
    // help lists the commands in this order.
    static const QList<Command> list = {
        {"import-kindle",
         CliNeed::Write,
         "import-kindle FILE [--dry-run]",
         "Import a Kindle \"My Clippings.txt\" (any device language): prints what it read, the "
         "notes and books added and the clippings skipped as known. --dry-run stores nothing.",
         {},
         {"dry-run"},
         1,
         1,
         cmdImportKindle},
        {"books",
         CliNeed::Read,
         "books [SEARCH]",
         "List books. SEARCH as in the app: text, \"a NAME\" for authors, \"b NAME\" for titles.",
         {},
         {},
         0,
         1,
         cmdBooks},
        {"notes",
         CliNeed::Read,
         "notes BOOK_ID [SEARCH] [--sort p|t] [--page N]",
         "List a book's notes (p: book order, t: newest first); all pages unless --page.",
         {"sort", "page"},
         {},
         1,
         2,
         cmdNotes},
        {"collections",
         CliNeed::Read,
         "collections [SEARCH]",
         "List collections with their item counts (with SEARCH: only those with matches).",
         {},
         {},
         0,
         1,
         cmdCollections},
        {"items",
         CliNeed::Read,
         "items COLLECTION_ID [SEARCH] [--from ID]",
         "List a collection's items, newest first; SEARCH is text or \"#tag\". With --from, one "
         "page of 50 below that id.",
         {"from"},
         {},
         1,
         2,
         cmdItems},
        {"show",
         CliNeed::Read,
         "show ITEM_ID",
         "Print one item with its text.",
         {},
         {},
         1,
         1,
         cmdShow},
        {"tags",
         CliNeed::Read,
         "tags [SEARCH] [--notes]",
         "List tags with how often items (or, with --notes, book notes) carry them.",
         {},
         {"notes"},
         0,
         1,
         cmdTags},
        {"add",
         CliNeed::Write,
         "add [--collection ID] [--image FILE] [TEXT | -]",
         "Store a new item as a pick does (text, \"-\" for standard input, and/or an image); "
         "prints its id. Default collection: the first.",
         {"collection", "image"},
         {},
         0,
         1,
         cmdAdd},
        {"pick",
         CliNeed::Write,
         "pick",
         "Pick what the clipboard holds as the pick hotkey does (through the running app, which "
         "shows it at once); prints the new item's id. Bind it to a desktop shortcut where the "
         "hotkey cannot work (Wayland).",
         {},
         {},
         0,
         0,
         cmdPick},
        {"window",
         CliNeed::App,
         "window",
         "Show and raise the app's window; start the app when it is not running.",
         {},
         {},
         0,
         0,
         cmdWindow},
        {"open-vy",
         CliNeed::Read,
         "open-vy FILE [--password-stdin] [--save-images DIR]",
         "Print the item of a .vy exchange file (the password, if any, from standard input); "
         "--save-images writes its images into DIR and prints their paths.",
         {"save-images"},
         {"password-stdin"},
         1,
         1,
         cmdOpenVy},
        {"import-vy",
         CliNeed::Write,
         "import-vy FILE [--password-stdin]",
         "Import a .vy exchange file with its images; prints the new item's id.",
         {},
         {"password-stdin"},
         1,
         1,
         cmdImportVy},
        {"encrypt",
         CliNeed::Write,
         "encrypt ITEM_ID --password-stdin",
         "Lock an item with the password read from standard input (its text and main image are "
         "stored encrypted); prints its id.",
         {},
         {"password-stdin"},
         1,
         1,
         cmdEncrypt},
        {"decrypt",
         CliNeed::Write,
         "decrypt ITEM_ID --password-stdin [--keep-encrypted]",
         "Unlock an item with the password read from standard input and store it decrypted; "
         "with --keep-encrypted only print its text and change nothing.",
         {},
         {"password-stdin", "keep-encrypted"},
         1,
         1,
         cmdDecrypt},
        {"sync",
         CliNeed::Write,
         "sync status|now",
         "The sync folder (sync_dir, see the settings): status shows the folder, this "
         "computer's device id, the other computers seen and when, and the last error; now "
         "writes this computer's changes and applies the others' at once.",
         {},
         {},
         1,
         1,
         cmdSync},
        {"export",
         CliNeed::Read,
         "export html|pdf|vy (--item ID | --collection ID [--batch] | --note ID | --book ID) "
         "[--out DIR] [--password-stdin] [--legacy-cipher]\n"
         "       export md|csv|anki|json (--book ID | --all-books | --collection ID | --item ID) "
         "[--out DIR]",
         "Export into DIR (default: the files folder) and print the written path. md writes a "
         "book as one file, all books or a collection as a folder; csv, anki and json write "
         "books. A book's or collection's export replaces its earlier one in the same place; "
         "other exports never overwrite a file. An encrypted --item goes into a vy file as "
         "stored; with --password-stdin its content is encrypted anew for the file, and "
         "--legacy-cipher (or vy_legacy_cipher=1) writes the old, weaker cipher.",
         {"item", "collection", "note", "book", "out"},
         {"batch", "all-books", "password-stdin", "legacy-cipher"},
         1,
         1,
         cmdExport},
    };
    return list;
}

// A text in lines of at most 79 columns, each after the indent.
QString wrapped(const QString& text, int indent) {
    const QString pad(indent, QLatin1Char(' '));
    QString out, line;
    // Words are never split, so one longer than the line stands alone and sticks out. With indent
    // 6 and 67 characters on the line, a word of 5 still fits (6 + 67 + 1 + 5 = 79), while one of
    // 6 makes 80 and starts a new line.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > 79) {
            out += pad + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        out += pad + line + QLatin1Char('\n');
    return out;
}

void printUsage(QTextStream& s) {
    s << "Usage: vesperly-cli [--json] [--verbose] COMMAND [ARGS]\n\n"
         "Works on the same data as the Vesperly app (~/vesperly.cfg decides where).\n"
         "While the app runs, commands that change data go to it and it runs them (its\n"
         "window shows the result at once); reading commands read the data directly.\n\n"
         "Commands:\n";
    // The list comes from the same table that runParsed searches, so a new command appears in the
    // help without any change here.
    for (const Command& c : commands())
        s << "  " << c.usage << '\n' << wrapped(QString::fromUtf8(c.summary), 6);
    s << "\nOptions:\n  --json     machine-readable output (one JSON document; errors as\n"
         "             {\"error\": MESSAGE} on standard error)\n"
         "  --verbose  also show the log's lines on standard error\n"
         "  --help     show this help, or a command's help with COMMAND --help\n\n"
         "Exit status: 0 success, 1 failure, 2 usage error, 3 the app is running but\n"
         "cannot be reached.\n";
    s.flush();
}

// What the command reads from standard input, read here so that it can go to the app: all of
// it for a text ("add -"), the first line for a password.
QString inputFor(Ctx& c) {
    // Only commands that need input read it; for others a read could wait on a terminal for text
    // that nobody is going to type. The line break that readLine() removed is put back, so the
    // receiver reads a complete line again.
    if (c.args.flags.contains(QStringLiteral("password-stdin")))
        return c.io.in.readLine() + QLatin1Char('\n');
    if (QLatin1String(c.cmd->name) == QLatin1String("add") &&
        c.args.positional.value(0) == QLatin1String("-")) {
        c.io.in.setCodec("UTF-8");
        return c.io.in.readAll();
    }
    return QString();
}

// The command goes to the running app, which holds the data folder; its answer is this
// command's. std::nullopt: the app let go of the folder meanwhile, the command runs here.
std::optional<int> forwardToApp(Ctx& c, const CliStart& start) {
    // No app of this user holds the folder, but another user's process does.
    if (sm.heldByAnotherUser())
        return fail(c, StatusFailure, sm.otherUserMessage());
    // The whole command line travels, --json included, because the app parses it afresh and shapes
    // the output itself. The folder goes along for relative paths, and tty tells it whether a
    // progress bar makes sense.
    channel::Request r;
    r.args = c.all;
    r.in = inputFor(c);
    r.cwd = c.io.cwd.isEmpty() ? QDir::currentPath() : c.io.cwd;
    r.tty = c.io.errIsTerminal;
    const channel::Forwarded f = channel::forward(r, c.io.out, c.io.err);
    switch (f.outcome) {
    case channel::Forwarded::Done:
        return f.status;
    case channel::Forwarded::TooLarge:
        return fail(c, StatusFailure,
                    QStringLiteral(
                        "the command cannot go to the running Vesperly (%1); close the app, then "
                        "run this command again")
                        .arg(f.error));
    case channel::Forwarded::Broken:
        // There is no second try here: the app may already have carried out the command, and
        // running it again could store an item twice.
        return fail(c, StatusFailure,
                    QStringLiteral("the connection to Vesperly ended before the command finished "
                                   "(%1); check whether it took effect before running it again")
                        .arg(f.error));
    case channel::Forwarded::Unreachable:
        break;
    }
    // The app may have ended since the first attempt, so the start is tried once more. Only
    // Unreachable gets here, because the other outcomes have returned above.
    if (start(c.cmd->need)) {
        // Standard input was used up by inputFor, so its text is kept and offered to the handler
        // through in(). The string has to be set before the stream is created on it.
        c.readInput = r.in;
        c.input = std::make_unique<QTextStream>(&c.readInput);
        return std::nullopt;
    }
    return fail(c, StatusRunning,
                QStringLiteral("Vesperly is running but cannot be reached (%1); close the app, "
                               "then run this command again.")
                    .arg(f.error));
}

Args parseArgs(const QStringList& raw, const Command& cmd) {
    Args a;
    bool onlyPositional = false;
    for (int i = 0; i < raw.size(); ++i) {
        const QString& s = raw[i];
        // Words with a single dash count as arguments, so a text may begin with one. After a lone
        // "--" everything does: "add -- --draft" stores the text "--draft".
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
        // Split at the first equals sign only, so "--out=a=b" gives the name out and the value
        // a=b.
        const int eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        // These work after every command without standing in its lists. For json the effect has
        // already come from runCommand; help is acted on by runParsed.
        if (name == QLatin1String("json") || name == QLatin1String("help") ||
            name == QLatin1String("verbose")) {
            a.flags << name;
        } else if (cmd.valueOptions.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= raw.size())
                    throw UsageError(QStringLiteral("--%1 needs a value").arg(name));
                // The next word is taken whatever it looks like, even with leading dashes, and the
                // index moves on so that it is not read again as an argument.
                value = raw[++i];
            }
            a.values.insert(name, value);
        } else if (cmd.flagOptions.contains(name) && !inlineValue) {
            a.flags << name;
        } else {
            // A plain flag written with a value, such as "--batch=1", also ends here.
            throw UsageError(
                QStringLiteral("unknown option --%2 for %1").arg(QLatin1String(cmd.name), name));
        }
    }
    // Comes before the counting, so that "show --help" works without an ITEM_ID.
    if (a.flags.contains(QStringLiteral("help")))
        return a;
    if (a.positional.size() < cmd.minArgs)
        throw UsageError(QStringLiteral("missing argument for %1").arg(QLatin1String(cmd.name)));
    if (a.positional.size() > cmd.maxArgs)
        throw UsageError(QStringLiteral("too many arguments for %1").arg(QLatin1String(cmd.name)));
    return a;
}

int runParsed(Ctx& c, QStringList raw, const CliStart& start) {
    // Global options before the command.
    while (!raw.isEmpty() && raw.first().startsWith(QLatin1String("--"))) {
        const QString opt = raw.takeFirst();
        if (opt == QLatin1String("--json")) {
            c.json = true;
        } else if (opt == QLatin1String("--help")) {
            printUsage(c.out);
            return StatusOk;
        } else if (opt != QLatin1String("--verbose")) {
            return usageFailure(c, QStringLiteral("unknown option %1").arg(opt));
        }
    }
    if (raw.isEmpty()) {
        // A caller that asked for JSON gets a JSON error and not the long help text. Without a
        // command the status is a usage error, while --help returns success.
        if (c.json)
            return usageFailure(c, QStringLiteral("no command given"));
        printUsage(c.err);
        return StatusUsage;
    }
    const QString name = raw.takeFirst();
    for (const Command& cmd : commands())
        if (name == QLatin1String(cmd.name))
            c.cmd = &cmd;
    if (!c.cmd)
        return usageFailure(c, QStringLiteral("unknown command \"%1\"").arg(name));
    // Parsing is finished before start is called, so a mistake in the arguments is reported
    // without touching the data folder or the app.
    try {
        c.args = parseArgs(raw, *c.cmd);
    } catch (const UsageError& e) {
        return usageFailure(c, e.message);
    }
    // Answered before start as well, which is why help works while the app holds the data.
    if (c.args.flags.contains(QStringLiteral("help"))) {
        c.out << "Usage: vesperly-cli " << c.cmd->usage << "\n\n"
              << wrapped(QString::fromUtf8(c.cmd->summary), 0);
        return StatusOk;
    }
    // An empty start function means that there is nothing to prepare. When start refuses, the
    // command goes to the app; if forwardToApp comes back without a status, its second start has
    // succeeded and the command goes on here.
    if (start && !start(c.cmd->need)) {
        const std::optional<int> status = forwardToApp(c, start);
        if (status)
            return *status;
    }
    // A database that cannot be opened gives no empty lists and stores nothing.
    if (c.cmd->need != CliNeed::App) {
        const QString closed = onDb([] { return databaseOpenError(); });
        if (!closed.isEmpty())
            return fail(c, StatusFailure, closed);
    }
    // Handlers check the meaning of their options themselves and throw the same UsageError, so a
    // second catch is needed here.
    try {
        return c.cmd->run(c);
    } catch (const UsageError& e) {
        return usageFailure(c, e.message);
    }
}

} // namespace

int runCommand(const QStringList& args, CliIo& io, const CliStart& start) {
    Ctx c(io);
    c.all = args;
    // --json counts wherever it stands before "--", also for errors before the command.
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            break;
        c.json = c.json || a == QLatin1String("--json");
    }
    // Several handlers write their result without flushing, so both streams are flushed here,
    // after every way out of runParsed.
    const int status = runParsed(c, args, start);
    io.out.flush();
    io.err.flush();
    return status;
}

int runForwardedCommand(const channel::Request& r, QTextStream& out, QTextStream& err,
                        QTextStream& in) {
    // The streams belong to the caller, and in must already hold the input that came with the
    // request, because r.in is not read here.
    CliIo io{out, err, in, r.tty};
    io.cwd = r.cwd;
    // Makes cmdWindow show the window of this process instead of starting another app.
    io.inApp = true;
    // The start function agrees to everything, because the app already has the data folder. A
    // forwarded command is therefore never forwarded a second time.
    return runCommand(r.args, io, [](CliNeed) { return true; });
}
