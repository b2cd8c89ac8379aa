// VESPERLY_TEST_SERIAL: one case starts the app, which holds the single-instance key.
// The command-line tool as scripts use it: the real executable, a temporary home, exit statuses.
#include "core/app.h"
#include "core/async.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "testenv.h"
#include "util/ut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

using Run = CliRun;

// The counts expected below hang on this fixture: 9 books and 334 clippings, 7 of which are merged
// away. Another file here means new numbers in several tests.
const QString kClippings = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/zh-location-bom.txt");

// Runs the tool once in the environment of the given home, with input on its standard input. This
// process keeps nothing between two calls, so what a later call sees of an earlier one comes from
// the files under home.
Run cli(const TestHome& home, const QStringList& args, const QByteArray& input = QByteArray(),
        bool withTerminalVars = true) {
    QProcessEnvironment env = home.env();
    if (!withTerminalVars) {
        // As cron runs it: no terminal, a bare environment.
        env = QProcessEnvironment();
        env.insert("HOME", home.path());
        env.insert("TMPDIR", home.path() + "/tmp");
        env.insert("PATH", "/usr/bin:/bin");
        // Clipping times are local times without a zone. importFromCronMatchesTheApp compares the
        // stored times with those of an import in this process, so both need the same zone.
        env.insert("TZ", qEnvironmentVariable("TZ"));
    }
    return runCli(env, args, input);
}

// Wraps the array or object from standard output in one value, so callers pick toArray() or
// toObject(). Output that is not JSON draws a warning with its first 200 characters and gives an
// empty object, whose toArray() is empty too; a caller that expects entries then fails at its own
// check.
QJsonValue json(const Run& r) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(r.out.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << r.out.left(200);
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// Two clippings of one book in the same second: the import moves the second one on.
const QByteArray kSameSecond = "Book (Author)\n"
                               "- 您在位置 #1-1的标注 | 添加于 2023年3月19日星期日 下午4:26:36\n\n"
                               "first\n==========\n"
                               "Book (Author)\n"
                               "- 您在位置 #2-2的标注 | 添加于 2023年3月19日星期日 下午4:26:36\n\n"
                               "second\n==========\n";

// Terminal columns of a text: East Asian wide and fullwidth characters take two.
int columns(const QString& s) {
    // Goes by code points and not by QChars: a character above U+FFFF takes two QChars but is one
    // entry in toUcs4(). For example "ID 鲍曼" gives 1+1+1+2+2 = 7 columns, while its size() is 5.
    int n = 0;
    for (const uint c : s.toUcs4()) {
        // A coarse table: whatever falls outside these ranges counts as one column, combining
        // marks included, so the helper suits text without zero-width characters.
        const bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf) ||
                          (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) ||
                          (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
                          (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x20000 && c <= 0x3fffd);
        n += wide ? 2 : 1;
    }
    return n;
}

} // namespace

// Each test makes its own TestHome and starts from an empty database, while the calls inside a
// test build on one another. A slot ending in _data fills the table for the slot of the same name,
// which runs once per row. The expected statuses follow one scheme: 0 for success, 1 for a
// well-formed command that failed, 2 for a wrong command line, 3 for a write refused because the
// running app cannot be reached.
class TstCli : public QObject {
    Q_OBJECT
private slots:
    // One walk through the commands on a single database. Later steps use what earlier ones
    // returned (wid from the book list, first from the first add, vyFile from the exchange
    // export), so a step cannot move above the one that sets its value.
    void everyCommand() {
        TestHome home;
        Run r = cli(home, {"--json", "import-kindle", kClippings});
        QCOMPARE(r.status, 0);
        QJsonObject o = json(r).toObject();
        QCOMPARE(o["books_added"].toInt(), 9);
        // 334 clippings, 7 of them highlights resized later: kept out of sight.
        QCOMPARE(o["notes_added"].toInt(), 327);
        // Added, merged and skipped account for the whole file: 327 + 7 + 0 = 334.
        QCOMPARE(o["merged"].toInt(), 7);
        QCOMPARE(o["skipped"].toInt(), 0);
        QVERIFY(!r.err.contains("importing [")); // no bar without a terminal

        // Importing the same file again must add nothing. All 334 clippings are known, the 7
        // merged ones included; if those were not remembered, they would come back as new notes
        // here.
        r = cli(home, {"import-kindle", kClippings});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QRegularExpression("\\nnotes added +0\\n")) &&
                     r.out.contains(QRegularExpression("\\nknown \\(skipped\\) +334\\n")),
                 qPrintable(r.out));

        r = cli(home, {"--json", "books"});
        const QJsonArray books = json(r).toArray();
        QCOMPARE(books.size(), 9);
        // Stays 0 if the loop finds no such book, and the check after it fails before a wrong id
        // reaches the later commands.
        int wid = 0;
        for (const QJsonValue& b : books)
            if (b["name"].toString() == "17496328") {
                QCOMPARE(b["author"].toString(), QStringLiteral("(英)齐格蒙特·鲍曼"));
                wid = b["id"].toInt();
            }
        QVERIFY(wid > 0);
        r = cli(home, {"--json", "books", "a 鲍曼"});
        QCOMPARE(json(r).toArray().size(), 1);

        r = cli(home, {"notes", QString::number(wid), "--sort", "t", "--json"});
        QCOMPARE(r.status, 0);
        const QJsonArray notes = json(r).toArray();
        QVERIFY(notes.size() > 0);
        // Comparing neighbours proves the whole order: --sort t is newest first, so no time may be
        // larger than the one before it. Equal times pass.
        for (int i = 1; i < notes.size(); ++i)
            QVERIFY(notes[i - 1]["time"].toInt() >= notes[i]["time"].toInt());
        r = cli(home, {"notes", QString::number(books[0]["id"].toInt())});
        QVERIFY(r.out.startsWith("ID"));

        // Items: text from an argument, from standard input, and an image.
        r = cli(home, {"add", "first item #not-a-tag"});
        QCOMPARE(r.status, 0);
        // Without --json, add prints the bare id. Any other text becomes 0 in toInt(), which the
        // next check rejects.
        const int first = r.out.trimmed().toInt();
        QVERIFY(first > 0);
        // A lone - makes add read the text from standard input. The closing newline of the input
        // does not become part of the item.
        r = cli(home, {"--json", "add", "-"}, "from standard input\n");
        QCOMPARE(json(r).toObject()["cont"].toString(), QStringLiteral("from standard input"));
        QTemporaryDir dir;
        const QString png = dir.filePath("p.png");
        QImage img(6, 4, QImage::Format_RGB32);
        img.fill(Qt::green);
        QVERIFY(img.save(png));
        r = cli(home, {"--json", "add", "--image", png, "with image"});
        QCOMPARE(r.status, 0);
        const QString stored = json(r).toObject()["img"].toString();
        // The stored name ends in width, height and type, so the 6 by 4 picture gives .6.4.png.
        // The answer holds the name without its folder.
        QVERIFY2(stored.endsWith(".6.4.png"), qPrintable(stored));
        QVERIFY(ut::file::exists(home.baseDir() + "/imgs/" + stored));
        r = cli(home, {"add", "--collection", "2", "in resources"});
        QCOMPARE(r.status, 0);

        // The same words are looked up in collections 2 and 1. One hit and then none shows that
        // --collection placed the item and that a search stays inside its collection.
        r = cli(home, {"--json", "items", "2", "in resources"});
        QCOMPARE(json(r).toArray().size(), 1);
        r = cli(home, {"--json", "items", "1", "in resources"});
        QCOMPARE(json(r).toArray().size(), 0);
        r = cli(home, {"--json", "items", "1"});
        QJsonArray items = json(r).toArray();
        QVERIFY(items.size() >= 3);
        r = cli(home, {"--json", "items", "1", "standard"});
        QCOMPARE(json(r).toArray().size(), 1);
        r = cli(home, {"--json", "collections"});
        QCOMPARE(json(r).toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("Default"));

        r = cli(home, {"show", QString::number(first)});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("first item #not-a-tag"));
        // A well-formed id that names nothing is a failed operation, status 1, and not a usage
        // error.
        r = cli(home, {"show", "999999"});
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("no item 999999"));

        r = cli(home, {"--json", "tags"});
        QCOMPARE(r.status, 0);
        QVERIFY(json(r).isArray());

        r = cli(home, {"export", "html", "--item", QString::number(first)});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.trimmed().endsWith(".html"));
        QVERIFY(ut::file::readFile(r.out.trimmed()).contains("not-a-tag"));
        r = cli(home, {"export", "pdf", "--book", QString::number(wid)});
        QCOMPARE(r.status, 0);
        // PDF files begin with these bytes, which tells a real document from an empty file or an
        // error text.
        QVERIFY(ut::file::toByteArray(r.out.trimmed()).startsWith("%PDF"));
        r = cli(home, {"export", "vy", "--item", QString::number(first)});
        QCOMPARE(r.status, 0);
        const QString vyFile = r.out.trimmed();
        QVERIFY(vyFile.endsWith(".vy"));
        r = cli(home, {"export", "html", "--item", "999999"});
        QCOMPARE(r.status, 1);
        // Markdown, CSV, Anki and JSON of books into a folder of the user's; the same book twice
        // leaves one file.
        const QString exports = home.path() + "/exports";
        for (const char* f : {"md", "csv", "anki", "json"}) {
            for (int twice = 0; twice < 2; ++twice) {
                r = cli(home, {"export", f, "--book", QString::number(wid), "--out", exports});
                QCOMPARE(r.status, 0);
                QVERIFY2(r.out.startsWith(exports + "/"), qPrintable(r.out));
            }
        }
        // Eight exports ran, four formats twice each. Four files mean that the formats differ in
        // file name and that a repeat takes the place of the earlier file.
        QCOMPARE(QDir(exports).entryList(QDir::Files).size(), 4);
        r = cli(home, {"--json", "export", "md", "--all-books", "--out", exports});
        QCOMPARE(r.status, 0);
        // For all books the path in the answer is a folder, where a single book gives a file.
        QVERIFY(QFileInfo(json(r).toObject()["path"].toString()).isDir());
        QVERIFY(json(r).toObject()["written"].toInt() > 0);
        r = cli(home, {"export", "json", "--book", "999999"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("no book 999999"), qPrintable(r.err));

        r = cli(home, {"--json", "open-vy", vyFile});
        QCOMPARE(r.status, 0);
        QCOMPARE(json(r).toObject()["cont"].toString(), QStringLiteral("first item #not-a-tag"));
        r = cli(home, {"--json", "import-vy", vyFile});
        QCOMPARE(r.status, 0);
        // import-vy is checked by reading the new item back. A missing id would become 0 here, and
        // show could not return the text.
        const int imported = json(r).toObject()["id"].toInt();
        r = cli(home, {"--json", "show", QString::number(imported)});
        QCOMPARE(json(r).toObject()["cont"].toString(), QStringLiteral("first item #not-a-tag"));
        // A picture can be read but is no exchange file. The wording is left open; the tool just
        // has to say something.
        r = cli(home, {"open-vy", png});
        QCOMPARE(r.status, 1);
        QVERIFY(!r.err.isEmpty());
    }

    // Failures say so once, in the tool's own words, with status 1; with --json the message
    // is a JSON object on standard error and the status is the same.
    // The tool leaves the text indexes to the app: what it writes waits in their queues, and its
    // searches find it all the same.
    void searchesFindWhatTheToolQueued() {
        // No app is started in this home, so nothing works off the index queues between the writes
        // and the searches.
        TestHome home;
        QCOMPARE(cli(home, {"import-kindle", kClippings}).status, 0);
        QCOMPARE(cli(home, {"add", "a zzqueuedzz item"}).status, 0);
        Run r = cli(home, {"--json", "items", "1", "zzqueuedzz"});
        QCOMPARE(json(r).toArray().size(), 1);
        // The word stands in an item and not in a collection's name, so this search has to look
        // into the items as well.
        r = cli(home, {"--json", "collections", "zzqueuedzz"});
        QCOMPARE(json(r).toArray().size(), 1);
        r = cli(home, {"--json", "books", "积跬步以至千里"});
        const QJsonArray books = json(r).toArray();
        QCOMPARE(books.size(), 1);
        r = cli(home,
                {"--json", "notes", QString::number(books[0]["id"].toInt()), "积跬步以至千里"});
        QCOMPARE(json(r).toArray().size(), 1);
        {
            // The inner block ends the lives of d and q before removeDatabase(). Qt demands that
            // order: a connection removed while still in use draws a warning and its queries stop
            // working.
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "queued");
            d.setDatabaseName(home.baseDir() + "/vesperly.data");
            QVERIFY(d.open());
            QSqlQuery q(d);
            // One row with three counts: items queued, notes queued, and hits in the note index
            // itself. The last must be 0 although the notes search above found the passage, which
            // proves that its hit did not come from the index.
            QVERIFY(q.exec("select (select count(*) from pk_fts_queue),(select count(*) from "
                           "note_fts_queue),(select count(*) from note_fts where note_fts match "
                           "'\"积跬步\"')"));
            QVERIFY(q.next());
            QVERIFY(q.value(0).toInt() > 0);
            // The queue holds the whole file, 327 visible notes and 7 merged ones.
            QCOMPARE(q.value(1).toInt(), 334);
            QCOMPARE(q.value(2).toInt(), 0);
        }
        QSqlDatabase::removeDatabase("queued");
    }

    // A row gives the command line, its status and a piece of the message. An id such as 9999 is
    // well-formed but not there, hence 1; 12x or a negative page is wrong in itself, hence 2. For
    // missing files the row asks for the path, which leaves the rest of the wording free.
    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such item") << QStringList{"show", "9999"} << 1 << "no item 9999";
        QTest::newRow("no such collection")
            << QStringList{"items", "999"} << 1 << "no collection 999";
        QTest::newRow("no such book") << QStringList{"notes", "999"} << 1 << "no book 999";
        QTest::newRow("missing file")
            << QStringList{"open-vy", "/nonexistent/shared.vy"} << 1 << "/nonexistent/shared.vy";
        QTest::newRow("missing kindle file")
            << QStringList{"import-kindle", "/nonexistent/My Clippings.txt"} << 1
            << "/nonexistent/My Clippings.txt";
        // The -1 has to be read as the value of --page. Taken for an option of its own, it would
        // lead to a different message.
        QTest::newRow("negative page") << QStringList{"notes", "1", "--page", "-1"} << 2
                                       << "--page must be a whole number, 0 or more";
        QTest::newRow("negative from") << QStringList{"items", "1", "--from", "-5"} << 2
                                       << "--from must be a whole number, 0 or more";
        QTest::newRow("usage") << QStringList{"show", "12x"} << 2 << "must be a positive number";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        TestHome home;
        Run r = cli(home, args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Exactly once: a text that came from both the log and the tool would count 2.
        QVERIFY2(r.err.count(message) == 1, qPrintable(r.err));
        QVERIFY2(!r.err.contains("[ERROR]"), qPrintable(r.err));
        QCOMPARE(r.out, QString());

        // The kindle report is its own; the others answer in JSON.
        if (args.first() == "import-kindle")
            return;
        // The option is accepted before the command and after it, and both places must give the
        // same status and message.
        for (const bool after : {false, true}) {
            r = cli(home, after ? args + QStringList{"--json"} : QStringList{"--json"} + args);
            QCOMPARE(r.status, status);
            QCOMPARE(r.out, QString());
            QJsonParseError e;
            // All of standard error has to parse, so a stray line beside the object fails here.
            const QJsonDocument d = QJsonDocument::fromJson(r.err.toUtf8(), &e);
            QVERIFY2(e.error == QJsonParseError::NoError && d.isObject(), qPrintable(r.err));
            QCOMPARE(d.object().keys(), QStringList{"error"});
            QVERIFY2(d.object().value("error").toString().contains(message), qPrintable(r.err));
        }
    }

    // The log's lines (duplicate clippings resolved, say) reach the terminal only with
    // --verbose; the log file has them either way.
    void logLinesOnlyWhenVerbose() {
        TestHome home;
        // Debug lines have to exist for their absence on the terminal to mean anything. This level
        // lets them into the log file, where they are counted below.
        home.writeCfg("log.level=debug");
        QTemporaryDir dir;
        const QString file = dir.filePath("My Clippings.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kSameSecond);
        // Another process reads the file next, so the buffered bytes have to be written out first.
        f.close();
        Run r = cli(home, {"import-kindle", file});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        QVERIFY(countInFile(home.path() + "/vesperly/log.txt", "[DEBUG]") > 0);
        // The home was empty, so the only book of the import has id 1. Both clippings survive the
        // clash of their times.
        r = cli(home, {"--json", "notes", "1"});
        QCOMPARE(json(r).toArray().size(), 2);
        QCOMPARE(r.err, QString());
        r = cli(home, {"notes", "1", "--verbose"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains("[DEBUG]"), qPrintable(r.err));
        // Log lines go to standard error, so the table on standard output begins just as it does
        // without --verbose.
        QVERIFY(r.out.startsWith("ID"));
    }

    // Columns line up on a terminal whatever script the cells are in.
    void chineseColumnsLineUp() {
        TestHome home;
        QCOMPARE(cli(home, {"import-kindle", kClippings}).status, 0);
        const QJsonArray books = json(cli(home, {"--json", "books"})).toArray();
        QCOMPARE(books.size(), 9);
        const QStringList lines = cli(home, {"books"}).out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 10);
        // The column where titles begin, taken from the header line. The title is the last cell of
        // a row, which is why the rows below can be found by their ending.
        const int titleAt = columns(lines[0].left(lines[0].indexOf("TITLE")));
        int wide = 0;
        for (const QJsonValue& b : books) {
            const QString title = b["name"].toString();
            const QString author = b["author"].toString();
            if (columns(author) != author.size())
                ++wide;
            // The space after the id keeps book 1 from matching the row of book 10.
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.startsWith(QString::number(b["id"].toInt()) + " ") && l.endsWith(title);
            });
            QVERIFY2(line != lines.end(), qPrintable(title));
            // The part before the title must be as wide on screen as the header's part before
            // TITLE. An author 鲍曼 has 2 characters but 4 columns: padding by character count would
            // add 2 spaces too many and push the title to the right.
            QCOMPARE(columns(line->left(line->size() - title.size())), titleAt);
        }
        // Authors with wide characters are what puts the padding to the test; with too few of
        // them, counting plain characters would pass as well.
        QVERIFY(wide > 3); // the fixture's authors are mostly written in Chinese
    }

    // The images of a previewed exchange file are written only where the user asks; a path
    // printed is a file that exists.
    void openVyImages() {
        TestHome home;
        QTemporaryDir dir;
        const QString png = dir.filePath("p.png");
        QImage img(6, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(png));
        Run r = cli(home, {"add", "--image", png, "with an image"});
        QCOMPARE(r.status, 0);
        r = cli(home, {"export", "vy", "--item", r.out.trimmed()});
        QCOMPARE(r.status, 0);
        const QString vyFile = r.out.trimmed();

        // Collects absolute .png paths from text and JSON output alike. A path starts at the
        // beginning, after white space or after a quote, and runs up to .png without white space,
        // quotes or commas. Group 1 leaves out the character in front, so "img":"/a/p.png" gives
        // /a/p.png. A path with a space in it would be missed.
        auto printedPaths = [](const QString& text) {
            QStringList paths;
            QRegularExpressionMatchIterator it =
                QRegularExpression("(?:^|\\s|\")(/[^\\s\",]*\\.png)").globalMatch(text);
            while (it.hasNext())
                paths << it.next().captured(1);
            return paths;
        };
        for (const bool asJson : {false, true}) {
            // This local list hides the helper json(), which is why the helper is called as
            // ::json() further down.
            const QStringList json = asJson ? QStringList{"--json"} : QStringList();
            r = cli(home, json + QStringList{"open-vy", vyFile});
            QCOMPARE(r.status, 0);
            QVERIFY(r.out.contains("with an image"));
            // Without --save-images the output may name no path at all; one that it does name has
            // to exist.
            for (const QString& p : printedPaths(r.out))
                QVERIFY2(QFile::exists(p), qPrintable(p));
            // Nothing is left behind in the data folder either.
            QCOMPARE(QDir(home.baseDir() + "/imgs/tmp")
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                         .size(),
                     0);

            // Each round saves to a folder of its own, so the JSON round cannot pass on the file
            // left by the text round.
            const QString saved = dir.filePath(asJson ? "json" : "text");
            r = cli(home, json + QStringList{"open-vy", vyFile, "--save-images", saved});
            QCOMPARE(r.status, 0);
            const QStringList paths = printedPaths(r.out);
            QCOMPARE(paths.size(), 1);
            QVERIFY2(paths[0].startsWith(saved + "/"), qPrintable(paths[0]));
            QCOMPARE(QImage(paths[0]).size(), QSize(6, 4));
            if (asJson)
                QCOMPARE(::json(r).toObject().value("img").toString(), paths[0]);
        }
    }

    // The messages are fragments here; tst_clicommand.cpp compares full sentences for many of the
    // same mistakes. The rows work on an empty database because status 2 is about the command line
    // alone, whether or not an item 1 or book 1 exists.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << "Usage:";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command";
        QTest::newRow("missing argument") << QStringList{"show"} << "missing argument";
        QTest::newRow("bad id") << QStringList{"show", "12x"} << "must be a positive number";
        // Ids start at 1, so 0 is turned down as a value and not reported as a missing collection.
        QTest::newRow("zero id") << QStringList{"items", "0"} << "must be a positive number";
        QTest::newRow("bad sort") << QStringList{"notes", "1", "--sort", "z"} << "--sort";
        QTest::newRow("unknown option")
            << QStringList{"books", "--frob"} << "unknown option --frob";
        QTest::newRow("option value missing")
            << QStringList{"items", "1", "--from"} << "needs a value";
        QTest::newRow("too many") << QStringList{"show", "1", "2"} << "too many";
        QTest::newRow("two targets")
            << QStringList{"export", "html", "--item", "1", "--book", "2"} << "one of";
        QTest::newRow("batch") << QStringList{"export", "pdf", "--collection", "1", "--batch"}
                               << "--batch";
        QTest::newRow("bad format") << QStringList{"export", "doc", "--item", "1"} << "format";
        QTest::newRow("csv of a collection")
            << QStringList{"export", "csv", "--collection", "1"} << "--book or --all-books";
        QTest::newRow("md of a note") << QStringList{"export", "md", "--note", "1"} << "md exports";
        QTest::newRow("pdf of all books")
            << QStringList{"export", "pdf", "--all-books"} << "--all-books works only for";
        QTest::newRow("add nothing") << QStringList{"add"} << "TEXT";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TestHome home;
        const Run r = cli(home, args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void help() {
        TestHome home;
        Run r = cli(home, {"--help"});
        QCOMPARE(r.status, 0);
        for (const char* c : {"import-kindle", "books", "notes", "collections", "items", "show",
                              "tags", "add", "export", "open-vy", "import-vy"})
            QVERIFY2(r.out.contains(QLatin1String(c)), c);
        // The descriptions fit a terminal of 80 columns; only a command's synopsis may not.
        const auto wide = [](const QString& help) {
            // Returns the lines longer than 79 characters, apart from the exempt ones. A synopsis
            // of export may be indented, hence trimmed() in that test.
            QStringList lines;
            for (const QString& l : help.split(QLatin1Char('\n')))
                if (l.size() > 79 && !l.trimmed().startsWith(QLatin1String("export")) &&
                    !l.startsWith(QLatin1String("Usage:")))
                    lines << l;
            return lines;
        };
        QCOMPARE(wide(r.out), QStringList());
        // The book id that notes needs is left out on purpose: --help is answered before arguments
        // are missed.
        r = cli(home, {"notes", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("--sort p|t"));
        r = cli(home, {"export", "--help"});
        QCOMPARE(r.status, 0);
        QCOMPARE(wide(r.out), QStringList());
    }

    // While the app runs it takes the commands that change data; one that cannot reach it (its
    // socket gone) is refused with status 3 and says why.
    void writingWhileTheAppRuns() {
        TestHome home;
        home.writeCfg("log.level=info");
        AppProcess running(home);
        const QString log = home.path() + "/vesperly/log.txt";
        // An add sent before the app listens could not be handed over, so the test waits for this
        // line.
        QVERIFY(running.waitForLog(log, "channel listening"));
        Run r = cli(home, {"add", "x"});
        QCOMPARE(r.status, 0);
        // The line in the app's log proves that the app carried out the add. Status 0 alone would
        // look the same if the tool had written by itself.
        QCOMPARE(countInFile(log, "channel command add status 0"), 1);
        r = cli(home, {"--json", "collections"}); // reading works directly meanwhile
        QCOMPARE(r.status, 0);
        QCOMPARE(json(r).toArray().size(), 2);

        const QString socket = QRegularExpression("channel listening on (\\S+)")
                                   .match(ut::file::readFile(log))
                                   .captured(1);
        // Removing the socket file cuts new clients off while the app keeps running.
        QVERIFY(QFile::remove(socket));
        r = cli(home, {"import-kindle", kClippings});
        QCOMPARE(r.status, 3);
        QVERIFY2(r.err.contains("Vesperly is running but cannot be reached") &&
                     r.err.contains("close the app"),
                 qPrintable(r.err));
        // The refusal comes before any writing: not one of the fixture's notes has reached the
        // database.
        QCOMPARE(queryRows(home.baseDir() + "/vesperly.data", "select count(*) from note"),
                 QStringList{"0"});
        QCOMPARE(running.terminate(), 0);
        // With the app gone the tool writes by itself again, so a refusal leaves nothing behind
        // that blocks later runs.
        QCOMPARE(cli(home, {"add", "y"}).status, 0);
    }

    // The operations' messages come in the language of the settings whether the tool runs the
    // command or hands it to the running app, which shows its texts in that language.
    void messagesInTheAppsLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("message");
        QTest::newRow("Chinese") << "zh_CN" << QStringLiteral("这不是有效的VY文件。");
        QTest::newRow("English") << "en_US"
                                 << "This file is not a readable exchange file.";
    }
    void messagesInTheAppsLanguage() {
        QFETCH(QString, lang);
        QFETCH(QString, message);
        TestHome home;
        // Written before either program starts, so that both read the same language.
        home.writeCfg("log.level=info\nlang=" + lang);
        const QString bad = home.path() + "/not-an-exchange-file.vy";
        QCOMPARE(ut::file::writeData(bad, "plain words", ut::PERM_DATA), QString());
        // This is the whole of standard error, so an extra line from either route fails the
        // comparison.
        const QString expected = "vesperly-cli: " + bad + ": " + message + "\n";
        Run r = cli(home, {"import-vy", bad});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, expected);
        AppProcess running(home);
        QVERIFY(running.waitForLog(home.path() + "/vesperly/log.txt", "channel listening"));
        r = cli(home, {"import-vy", bad});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, expected);
        QCOMPARE(running.terminate(), 0);
    }

    void importFromCronMatchesTheApp() {
        TestHome byCli;
        const Run r = cli(byCli, {"import-kindle", kClippings}, QByteArray(), false);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString()); // nothing for cron to mail: no bar, no warnings from Qt

        // The same file through the facade, as the window imports it.
        TestHome byApp;
        // The order matters: the home is entered before the paths are worked out, the database is
        // set up after that, and the worker runs before import() has work for it.
        byApp.enter();
        initPath();
        initDB();
        DB_Async.start();
        App a;
        a.import(kClippings, nullptr);
        // The worker does the import, so the tables can be compared once it has finished.
        QVERIFY(DB_Async.finish(60000));
        // Ids are selected too, so both ways have to store books and notes in the same order and
        // not just with the same content.
        const QString sqlWork = "select id,name,author,time,t from work order by id";
        const QString sqlNote = "select id,wid,pos0,pos1,time,cont,bj,del from note order by id";
        const QString cliDb = byCli.baseDir() + "/vesperly.data";
        const QString appDb = byApp.baseDir() + "/vesperly.data";
        QCOMPARE(queryRows(cliDb, sqlWork), queryRows(appDb, sqlWork));
        // Without this count two empty results would compare equal. The 334 rows include the 7
        // merged clippings, which stay in the table.
        QCOMPARE(queryRows(cliDb, sqlNote).size(), 334);
        QCOMPARE(queryRows(cliDb, sqlNote), queryRows(appDb, sqlNote));
    }
};

QTEST_MAIN(TstCli)
#include "tst_cli.moc"
