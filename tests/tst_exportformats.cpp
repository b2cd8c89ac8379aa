// The Markdown, CSV, Anki, JSON and HTML exports read back by their formats' own readers (YAML and
// CommonMark, an RFC 4180 reader, Qt's JSON parser, an HTML5 parser), on imported Kindle books
// in English and Chinese and on items that use every markup rule; and the names exports take.
#include "content/export.h"
#include "content/exportkit.h"
#include "content/exportnotes.h"
#include "content/global.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "features/kindle/typednotes.h"
#include "htmlcheck.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cmark.h>
#include <csv.h>
#include <gumbo.h>
#include <yaml-cpp/yaml.h>

#include <functional>

namespace {

// Runs f on the database worker and waits for its result. v is captured by reference, so a failed
// runOnDb() ends the process through qFatal() instead of returning while the closure may still
// write to it. T has to be named at the call, because it can't be deduced from a lambda through
// std::function, and it needs a default value.
template <typename T> T onDb(const std::function<T()>& f) {
    T v{};
    if (!runOnDb([&] { v = f(); }))
        qFatal("the database worker is stuck");
    return v;
}

// Arguments are captured by value; an export that fails reports it in the returned DataExport, so
// callers check error and path themselves.
DataExport exportOnDb(DataFormat f, DataScope s, unsigned int id, const QString& dir) {
    return onDb<DataExport>([=] { return exportData(f, s, id, dir); });
}

// The caller picks what to export by which id is zero: a whole collection is (cid, 0), a single
// item (0, item id), a book (book id, 0).
QString fileOnDb(unsigned int fileType, unsigned int type, unsigned int gid, unsigned int id,
                 const QString& dir) {
    return onDb<QString>([=] { return exportFile(fileType, type, gid, id, false, dir); });
}

// Brings a note's text to the form CommonMark gives back, since a parser drops spaces at line ends
// and around a paragraph. "a  \r\nb\n" becomes "a\nb"; spaces at the start of an inner line stay.
QString trimLines(const QString& text) {
    QStringList lines = QString(text).remove('\r').split('\n');
    for (QString& l : lines) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
    }
    return lines.join('\n').trimmed();
}

// ---- CommonMark, as cmark reads it ----

struct Block {
    // One top-level block of a document, or one block inside a quote, flattened so that tests can
    // compare plain strings.
    cmark_node_type type;
    // Stays 0 for blocks that aren't headings.
    int level = 0;
    QString text; // inline text; line breaks as "\n"
    QString info;
    // links and linkTexts are filled in pairs, so the same index means the same link. Text inside
    // links, strong and emph is also part of the block's text; for an image only the address is
    // kept.
    QStringList links, linkTexts, images, strong, emph;
    QList<Block> children; // of a block quote
};

// Walks the inline tree depth first. The lists go to the block b whatever the depth, while plain
// text goes to the string of the current level, which the caller then adds to its own. "see [the
// other](x.md) now" gives the text "see the other now", the link "x.md" and the link text "the
// other".
void inlines(cmark_node* n, Block* b, QString* text) {
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
        switch (cmark_node_get_type(c)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            *text += QString::fromUtf8(cmark_node_get_literal(c));
            break;
        // Hard and soft breaks both become "\n", so the tests check that a line break survives,
        // not which kind was written.
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_SOFTBREAK:
            *text += '\n';
            break;
        case CMARK_NODE_LINK: {
            QString t;
            inlines(c, b, &t);
            b->links << QString::fromUtf8(cmark_node_get_url(c));
            b->linkTexts << t;
            *text += t;
            break;
        }
        // The alternative text isn't visited, so a paragraph that holds just an image has empty
        // text.
        case CMARK_NODE_IMAGE:
            b->images << QString::fromUtf8(cmark_node_get_url(c));
            break;
        case CMARK_NODE_STRONG:
        case CMARK_NODE_EMPH: {
            QString t;
            inlines(c, b, &t);
            (cmark_node_get_type(c) == CMARK_NODE_STRONG ? b->strong : b->emph) << t;
            *text += t;
            break;
        }
        // Raw inline HTML ends up here, among others. A <tag> from a note that the export didn't
        // escape therefore turns into "<?>" and fails the text comparison instead of vanishing
        // unseen.
        default:
            *text += QStringLiteral("<?>");
        }
    }
}

// Turns the children of a node into Blocks in document order. A list gets no special case: its
// items fall to the default branch of inlines(), so text wrongly read as a list shows up both by
// its type and by "<?>" in its text.
QList<Block> blocks(cmark_node* parent) {
    QList<Block> out;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
        Block b;
        b.type = cmark_node_get_type(n);
        if (b.type == CMARK_NODE_HEADING)
            b.level = cmark_node_get_heading_level(n);
        // A code block has no inline children; its content is a literal, with the final line feed
        // included.
        if (b.type == CMARK_NODE_CODE_BLOCK) {
            b.text = QString::fromUtf8(cmark_node_get_literal(n));
            b.info = QString::fromUtf8(cmark_node_get_fence_info(n));
        } else if (b.type == CMARK_NODE_BLOCK_QUOTE) {
            b.children = blocks(n);
        } else {
            inlines(n, &b, &b.text);
        }
        out << b;
    }
    return out;
}

// The bytes are kept in a named variable because cmark gets just a pointer and a length. blocks()
// copies each string into a QString, so the tree can be freed before the result is returned.
QList<Block> commonMark(const QString& md) {
    const QByteArray u = md.toUtf8();
    cmark_node* doc = cmark_parse_document(u.constData(), size_t(u.size()), CMARK_OPT_DEFAULT);
    const QList<Block> b = blocks(doc);
    cmark_node_free(doc);
    return b;
}

// The YAML front matter and the body after it.
YAML::Node frontMatter(const QString& text, QString* body) {
    // A default Node isn't a map, so text without front matter fails the callers' IsMap() check.
    // body is left untouched in that case.
    if (!text.startsWith("---\n"))
        return YAML::Node();
    // The search starts at 3, the line feed that ends the opening line. For "---\na: 1\n---\nbody"
    // end is 8, the YAML is the 4 characters from index 4, "a: 1", and the body starts at 8 + 5 =
    // 13.
    const int end = int(text.indexOf("\n---\n", 3));
    if (end < 0)
        return YAML::Node();
    *body = text.mid(end + 5);
    return YAML::Load(text.mid(4, end - 4).toStdString());
}

// as<std::string>() throws on a key that isn't there, so a missing field fails the test rather
// than passing as an empty string. An empty author has to be written as a quoted empty string,
// since a bare "author:" is a YAML null.
QString yamlText(const YAML::Node& n) {
    return QString::fromStdString(n.as<std::string>());
}

// ---- CSV, as libcsv reads it (strict RFC 4180) ----

struct CsvRows {
    // Rows already ended.
    QList<QStringList> rows;
    // The row being filled; it moves to rows when libcsv reports the row's end.
    QStringList row;
};

// ok is true only if the parser took every byte and the end of the data was also valid; the rows
// read up to an error are returned either way.
QList<QStringList> readCsv(const QByteArray& data, bool* ok) {
    csv_parser p;
    // CSV_STRICT rejects a stray quote inside a field, and CSV_STRICT_FINI rejects data that ends
    // within a quoted field. Without them libcsv would quietly accept both, and the test would say
    // nothing about RFC 4180.
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL);
    CsvRows r;
    // libcsv takes C function pointers, which only a lambda without captures converts to, so the
    // state travels through the void pointer. The length is given by libcsv and leaves out the
    // added zero byte.
    const auto field = [](void* s, size_t len, void* d) {
        static_cast<CsvRows*>(d)->row << QString::fromUtf8(static_cast<const char*>(s), int(len));
    };
    // Called at each row's end, and by csv_fini() for a last row with no line feed after it.
    // Clearing row is what keeps fields from running on into the next one.
    const auto end = [](int, void* d) {
        auto* r = static_cast<CsvRows*>(d);
        r->rows << r->row;
        r->row.clear();
    };
    *ok = csv_parse(&p, data.constData(), size_t(data.size()), field, end, &r) ==
              size_t(data.size()) &&
          csv_fini(&p, field, end, &r) == 0;
    csv_free(&p);
    return r.rows;
}

// Reads one "Key:   value" line from the output of the pdfinfo tool. If the tool isn't installed
// or prints no such line, the result is an empty string, and the comparison in the test fails.
QString pdfInfo(const QString& pdf, const QString& key) {
    QProcess p;
    p.start("pdfinfo", {"-enc", "UTF-8", pdf});
    p.waitForFinished(30000);
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith(key + ":"))
            return l.mid(key.size() + 1).trimmed();
    return QString();
}

// ---- HTML, as gumbo reads it ----

void walk(const GumboNode* n, const std::function<void(const GumboElement&)>& f) {
    // Text and comment nodes are passed over, so a callback that wants an element's text has to
    // look at its children itself.
    if (n->type != GUMBO_NODE_ELEMENT)
        return;
    // The parent is reported before its children, so the elements come in document order.
    f(n->v.element);
    for (unsigned int i = 0; i < n->v.element.children.length; ++i)
        walk(static_cast<const GumboNode*>(n->v.element.children.data[i]), f);
}

// An absent attribute and an empty one both give a string for which isEmpty() is true. gumbo has
// already decoded character references, so "&amp;" in an address arrives as "&".
QString attr(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

// Folders and hidden entries are listed too, so a temporary file or folder left behind by an
// export would show up in the counts.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                               QDir::Name);
}

} // namespace

// Qt Test runs initTestCase() first, then the slots in the order they are declared, with a slot
// ending in _data supplying the rows of its namesake. initTestCase() fills the database once; the
// later tests read it, export through exportOnDb() or fileOnDb() into a folder of their own from
// dir(), and parse the result. What a book's export should hold comes from expected(), which works
// from the stored notes. The tests also share cfg.base_dir with its templates, so one that changes
// a template has to put it back.
class TstExportFormats final : public QObject {
    Q_OBJECT
    TestHome home;
    // Set by initTestCase(); 0 stands for a book that wasn't found or added.
    unsigned int enBook = 0, zhBook = 0, oddBook = 0;
    // cid is the collection all five items belong to. itemA links to itemB, itemSecret is the
    // encrypted one, and alike1 and alike2 begin with the same words.
    unsigned int cid = 0, itemA = 0, itemB = 0, itemSecret = 0, alike1 = 0, alike2 = 0;
    // Relative to cfg.img_dir, the form in which items refer to images; initTestCase() saves a
    // picture there.
    const QString img = QStringLiteral("2024/20240101120000.000.1040.780.png");
    // Parent of the folders that dir() makes.
    QString out;

    // Collects the pages one by one until an empty page comes back, so it needs no knowledge of
    // the page size. The whole loop runs in a single call on the worker.
    QList<Note> bookNotes(unsigned int wid) {
        return onDb<QList<Note>>([wid] {
            QList<Note> all;
            for (unsigned int p = 0;; ++p) {
                const QList<Note> page = noteDao.getNoteList(QString(), wid, p, "p");
                if (page.isEmpty())
                    break;
                all += page;
            }
            return all;
        });
    }
    // The notes in book order as the export should show them: each highlight (or typed note of
    // no highlight) with the typed notes that belong to it.
    QList<exportkit::Entry> expected(unsigned int wid) {
        // tie maps the id of a typed note to the id of its highlight; bj marks a note as typed. A
        // tied note is skipped as an entry and gathered under its highlight instead, while an
        // untied one stays an entry with an empty typed list. The odd book's 5 notes make 4
        // entries, the last of them with one typed note.
        const QList<Note> notes = bookNotes(wid);
        const QHash<unsigned int, unsigned int> tie = onDb<QHash<unsigned int, unsigned int>>(
            [&] { return kindle::highlightsOfTypedNotes(notes); });
        QList<exportkit::Entry> out;
        for (const Note& n : notes) {
            if (n.bj && tie.contains(n.id))
                continue;
            exportkit::Entry e;
            e.note = n;
            for (const Note& t : notes)
                if (t.bj && tie.value(t.id) == n.id)
                    e.typed << t;
            out << e;
        }
        return out;
    }
    // Returns an existing, empty folder. Anything an earlier data row or test left under that name
    // is removed first, which is what lets tests count files.
    QString dir(const QString& name) {
        const QString d = out + "/" + name;
        QDir(d).removeRecursively();
        QDir().mkpath(d);
        return d;
    }

private slots:
    void initTestCase() {
        home.enter();
        initPath();
        setMainWindowWidth(870);
        initDB(false);
        // The worker has to be running before the first onDb() below.
        DB_Async.start();
        out = home.path() + "/out";
        // QImage::save() doesn't create folders, so the one for the year is made beforehand.
        QDir().mkpath(cfg.img_dir + "/2024");
        QImage picture(1040, 780, QImage::Format_RGB32);
        picture.fill(QColor("#2060a0"));
        QVERIFY(picture.save(cfg.img_dir + "/" + img));

        // The books come in through the real import, so the exports are tested on notes as the
        // importer stores them.
        for (const char* f : {"en-us.txt", "zh-2014-firmware.txt"}) {
            const QString path = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/") + f;
            QVERIFY(onDb<bool>([path] { return kindle::importClippings(path).ok; }));
        }
        // The closure returns true only because onDb() needs a result. QVERIFY can't be used
        // inside it, as it expands to a plain return; missing books leave an id of 0, which is
        // checked after the call.
        onDb<bool>([&] {
            // A book with pages, locations and a typed note.
            const std::unique_ptr<Work> en = workDao.get(
                "Deep Work_ Rules for Focused Success in a Distracted World -- Cal Newport -- "
                "1st, 2016 -- Grand Central Publishing -- 9781455586691 -- "
                "187ce14e5d0a0a93e276565a28dd34a3 -- Anna’s Archive",
                "Cal Newport");
            const std::unique_ptr<Work> zh = workDao.get("北岛.失败之书", "");
            enBook = en ? en->id : 0;
            zhBook = zh ? zh->id : 0;

            // "stoic ideas" has a space on purpose: Markdown and Anki have to write it as
            // stoic_ideas, while CSV and the PDF keep the space.
            Tag t1, t2;
            t1.tag = "stoic ideas";
            t2.tag = "rome";
            tagDao.add(&t1);
            tagDao.add(&t2);
            // Tags are stored in a note as ids between hashes: ids 1 and 2 give "#1#2#". The ids
            // exist only after the two add() calls.
            const QString tags = QStringLiteral("#%1#%2#").arg(t1.id).arg(t2.id);

            // The name holds characters with a meaning in YAML, HTML and file names, and the
            // author a comma for CSV and an apostrophe.
            Work w;
            w.name = "He said \"no\": #1 — a: b";
            w.author = "O'Brien, Flann";
            w.time = 1600000000;
            workDao.add(w);
            oddBook = w.id;
            // One text per danger: quotes, commas and a line feed for CSV; inline markup and an
            // entity; lines that would start a list, a quote or an underlined heading in Markdown;
            // and text with no Latin letters.
            const QStringList texts{
                "A note, with \"quotes\", commas\nand a line feed",
                "*stars* _under_ [br] <tag> & &amp; \\ `tick`",
                "1. not a list\n- nor this\n> nor a quote\n===", "学而时习之，不亦说乎？"};
            // The positions are 100-102, 110-112, 120-122 and 130-132, a day apart from 2020-09-13
            // on. Only the first note has tags and a page, so its values can be checked exactly
            // while the others cover the empty case.
            for (int i = 0; i < texts.size(); ++i) {
                Note n;
                n.wid = w.id;
                n.time = 1600000000 + unsigned(i) * 86400;
                n.pos0 = 100 + unsigned(i) * 10;
                n.pos1 = n.pos0 + 2;
                n.cont = texts.at(i);
                n.tags = i == 0 ? tags : QString();
                n.page = i == 0 ? QStringLiteral("22") : QString();
                noteDao.insert(n);
            }
            // Position 131 lies within the fourth highlight, 130-132, which ties this note to it.
            // Several tests count on that: it is why the note appears on the fourth card and right
            // after the fourth note in JSON.
            Note typed;
            typed.wid = w.id;
            typed.time = 1600000000 + 10 * 86400;
            typed.pos0 = 131;
            typed.cont = "My own thought\non two lines";
            typed.bj = true;
            noteDao.insert(typed);

            Collect c;
            c.name = "Reading: \"list\" #2";
            colDao.add(&c);
            cid = c.id;
            // Added before the main item, whose text needs this item's id for its link.
            PK b;
            b.cid = cid;
            b.cont = "The other item";
            b.time = 1600000100;
            pkDao.add(&b);
            itemB = b.id;
            PK a;
            a.cid = cid;
            a.img = img;
            a.time = 1600000200;
            a.tags = tags;
            // %1 becomes the id of the other item and %2 the image path. The text has one link to
            // an item, one to a web address and one to an id that doesn't exist, an image line, a
            // bare address, a code block whose markup must stay literal, and an unpaired backtick
            // before text in double stars.
            a.cont = QStringLiteral(
                         "# Plan: \"x\" #1\nSome **bold** text and *stars* _under_ [br] <tag> & "
                         "&amp;\n## Sub\n### Third\n```\ncode **not bold**\n# not heading\n```\n"
                         "https://example.org/a?b=1&c=2\nsee ![%1:the other] and "
                         "![http://example.com:Home] and ![999999:gone]\n!(%2)\n1. not a list\n"
                         "- not a list\n`**literal**\n中文的文字\nlast line")
                         .arg(itemB)
                         .arg(img);
            pkDao.add(&a);
            itemA = a.id;
            // jm = 1 makes this the encrypted item, which the Markdown export leaves out and
            // counts in leftOut.
            PK s;
            s.cid = cid;
            s.jm = 1;
            s.cont = "c2VjcmV0";
            pkDao.add(&s);
            itemSecret = s.id;
            // Both texts agree in their first 16 characters, "Paging item numb", the part that
            // goes into a file name, so only the id can keep their files apart.
            PK p1, p2;
            p1.cid = p2.cid = cid;
            p1.cont = "Paging item number one";
            p2.cont = "Paging item number two";
            pkDao.add(&p1);
            pkDao.add(&p2);
            alike1 = p1.id;
            alike2 = p2.id;
            return true;
        });
        QVERIFY(enBook && zhBook && oddBook && itemA);
    }
    void cleanupTestCase() {
        DB_Async.close();
        DB_Async.wait(5000);
    }

    // The column is an index into the list {enBook, zhBook, oddBook} that the tests build, so the
    // rows have to keep that order.
    void books_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("English") << 0;
        QTest::newRow("Chinese") << 1;
        QTest::newRow("quotes, colons and hashes") << 2;
    }

    // One Markdown file per book: the front matter by a YAML parser, the body by cmark.
    void markdownBook_data() { books_data(); }
    // Checks the front matter against the stored book, then walks the blocks with the index i,
    // which moves past everything recognised. Ending exactly at the last block proves there is
    // nothing extra.
    void markdownBook() {
        QFETCH(int, which);
        const unsigned int wid = QList<unsigned int>{enBook, zhBook, oddBook}.at(which);
        const Work work = onDb<Work>([wid] { return *workDao.get(wid); });
        const QList<Note> notes = bookNotes(wid);
        QVERIFY(!notes.isEmpty());
        const QString d = dir("md");
        const DataExport r = exportOnDb(DataFormat::Markdown, DataScope::Book, wid, d);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(QFileInfo(r.path).absolutePath(), d);
        QVERIFY(r.path.endsWith(QStringLiteral("_%1.md").arg(wid)));

        QString body;
        const YAML::Node fm = frontMatter(ut::file::readFile(r.path), &body);
        QVERIFY(fm.IsMap());
        QCOMPARE(yamlText(fm["title"]), work.name);
        QCOMPARE(yamlText(fm["author"]), work.author);
        QCOMPARE(fm["notes"].as<int>(), notes.size());
        QCOMPARE(yamlText(fm["source"]), QStringLiteral("kindle"));
        // The notes are in book order, not by date, so the earliest and latest times have to be
        // searched for.
        unsigned int first = UINT_MAX, last = 0;
        for (const Note& n : notes) {
            first = qMin(first, n.time);
            last = qMax(last, n.time);
        }
        // Compared in seconds since the epoch, so the test doesn't depend on the time zone the
        // date is written in.
        QCOMPARE(QDateTime::fromString(yamlText(fm["first_note"]), Qt::ISODate).toSecsSinceEpoch(),
                 qint64(first));
        QCOMPARE(QDateTime::fromString(yamlText(fm["last_note"]), Qt::ISODate).toSecsSinceEpoch(),
                 qint64(last));
        // The time of the export changes with each run, so only its form can be checked.
        QVERIFY(QDateTime::fromString(yamlText(fm["exported"]), Qt::ISODate).isValid());

        const QList<Block> b = commonMark(body);
        QVERIFY(b.size() > 2);
        QCOMPARE(b[0].type, CMARK_NODE_HEADING);
        QCOMPARE(b[0].level, 1);
        QCOMPARE(b[0].text, work.name);
        int i = 1;
        if (!work.author.isEmpty()) {
            QCOMPARE(b[i].emph, QStringList{work.author});
            ++i;
        }
        // Each note: its text (a typed note of no highlight as a quote), then its place in
        // italics with its tags, then the typed notes that belong to it as quotes.
        const QList<exportkit::Entry> entries = expected(wid);
        int typed = 0;
        for (const exportkit::Entry& e : entries) {
            const Note& n = e.note;
            // Each entry takes at least two blocks. The check stops the test before an index past
            // the end and names the note where the document broke off.
            QVERIFY2(i + 1 < b.size(), qPrintable(n.cont));
            // In a quote the text sits one level down, in its first child. value(0) gives an empty
            // Block if the quote has none, so the comparison fails rather than the access.
            const Block& text = n.bj ? b[i].children.value(0) : b[i];
            QCOMPARE(b[i].type, n.bj ? CMARK_NODE_BLOCK_QUOTE : CMARK_NODE_PARAGRAPH);
            QCOMPARE(text.text, trimLines(n.cont));
            const Block& where = b[i + 1];
            QCOMPARE(where.emph.size(), 1);
            // For the odd book's first note this is "p. 22 · 100-102 · 2020-09-13".
            QCOMPARE(where.emph[0],
                     QStringList({kindle::positionText(n), exportkit::isoDay(n.time)}).join(" · "));
            if (!n.tags.isEmpty())
                QVERIFY2(where.text.endsWith(" #stoic_ideas #rome"), qPrintable(where.text));
            i += 2;
            // Each typed note has to be a quote block of its own; two quotes run together would be
            // read as one and shift all that follows. b.value(i) makes a missing block fail the
            // comparison before b[i] is used.
            for (const Note& t : e.typed) {
                QCOMPARE(b.value(i).type, CMARK_NODE_BLOCK_QUOTE);
                QCOMPARE(b[i].children.value(0).text, trimLines(t.cont));
                ++i;
                ++typed;
            }
        }
        // Every stored note must be accounted for, either as an entry or under one.
        QCOMPARE(entries.size() + typed, notes.size());
        // Without this a book with no tied notes would pass while the loop above checked none. The
        // Chinese book isn't held to it.
        if (which != 1)
            QVERIFY(typed > 0);
        QCOMPARE(i, b.size());
    }

    // A collection as a folder of items: front matter, every markup rule, links between the
    // items, images in assets/; the encrypted item left out and counted.
    void markdownCollection() {
        const QString d = dir("mdcol");
        const DataExport r = exportOnDb(DataFormat::Markdown, DataScope::Collection, cid, d);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Five items are in the collection; the encrypted one is left out, and the other four are
        // written.
        QCOMPARE(r.leftOut, 1);
        QCOMPARE(r.written, 4);
        QVERIFY(QFileInfo(r.path).isDir());
        const QStringList files = QDir(r.path).entryList({"*.md"}, QDir::Files);
        QCOMPARE(files.size(), 4);
        // The title "Plan: \"x\" #1" loses its colon and quotes, and its spaces become
        // underscores; the id at the end keeps names apart.
        const QString fileA = r.path + "/Plan_x_#1_" + QString::number(itemA) + ".md";
        QVERIFY2(QFileInfo::exists(fileA), qPrintable(files.join(", ")));

        QString body;
        const YAML::Node fm = frontMatter(ut::file::readFile(fileA), &body);
        QVERIFY(fm.IsMap());
        QCOMPARE(fm["id"].as<unsigned int>(), itemA);
        // Read back from the database rather than taken from initTestCase(), so the test holds
        // whatever time add() stores.
        const unsigned int created = onDb<unsigned int>([&] { return pkDao.getPK(itemA)->time; });
        QCOMPARE(QDateTime::fromString(yamlText(fm["created"]), Qt::ISODate).toSecsSinceEpoch(),
                 qint64(created));
        QVERIFY(QDateTime::fromString(yamlText(fm["updated"]), Qt::ISODate).isValid());
        QCOMPARE(fm["tags"].size(), size_t(2));
        QCOMPARE(yamlText(fm["tags"][0]), QStringLiteral("stoic ideas"));
        QCOMPARE(yamlText(fm["collection"]), QStringLiteral("Reading: \"list\" #2"));

        const QList<Block> b = commonMark(body);
        QStringList headings, paragraphs, links, linkTexts, images, strong;
        QString code, info;
        // Gathers the parts of all blocks in document order, which is what gives the indexes into
        // links below their meaning: the bare address, the other item, the web address.
        for (const Block& x : b) {
            if (x.type == CMARK_NODE_HEADING)
                headings << QString::number(x.level) + " " + x.text;
            if (x.type == CMARK_NODE_PARAGRAPH)
                paragraphs << x.text;
            if (x.type == CMARK_NODE_CODE_BLOCK) {
                code = x.text;
                info = x.info;
            }
            links += x.links;
            linkTexts += x.linkTexts;
            images += x.images;
            strong += x.strong;
        }
        // The "# not heading" line in the code block must not appear in this list.
        QCOMPARE(headings, (QStringList{"1 Plan: \"x\" #1", "2 Sub", "3 Third"}));
        QCOMPARE(code, QStringLiteral("code **not bold**\n# not heading\n"));
        QCOMPARE(info, QString());
        QCOMPARE(strong, QStringList{"bold"});
        const QString text = paragraphs.join('\n');
        // Only the text in double stars has lost its marks, as it was meant to be bold. The other
        // marks must come back as plain characters, which shows that the export escaped them.
        for (const char* literal : {"Some bold text and *stars* _under_ [br] <tag> & &amp;",
                                    "1. not a list", "- not a list", "**literal**", "中文的文字",
                                    "last line", "see the other and Home and gone"})
            QVERIFY2(text.contains(QString::fromUtf8(literal)), qPrintable(text));
        // The link to item 999999 isn't among them: its target doesn't exist, so only its title
        // "gone" is left in the text.
        QCOMPARE(links.size(), 3);
        QCOMPARE(links[0], QStringLiteral("https://example.org/a?b=1&c=2"));
        QCOMPARE(linkTexts[1], QStringLiteral("the other"));
        // The link is relative to the collection's folder and has to lead to a file that the same
        // export wrote.
        QVERIFY2(QFileInfo(r.path + "/" + links[1]).isFile(), qPrintable(links[1]));
        QCOMPARE(links[2], QStringLiteral("http://example.com"));
        QCOMPARE(images.size(), 2); // the main image and the image line
        for (const QString& i : images) {
            QVERIFY(i.startsWith("assets/"));
            QVERIFY2(QFileInfo(r.path + "/" + i).isFile(), qPrintable(i));
        }

        // Once more to the same place: the folder is replaced whole, nothing piles up.
        ut::file::writeText(r.path + "/stale.md", "left from before", ut::PERM_DATA);
        const DataExport again = exportOnDb(DataFormat::Markdown, DataScope::Collection, cid, d);
        QCOMPARE(again.path, r.path);
        QCOMPARE(filesIn(d), QStringList{QFileInfo(r.path).fileName()});
        QVERIFY(!QFileInfo::exists(r.path + "/stale.md"));
        // A folder of that name that no export made stays as it is.
        QVERIFY(QDir(r.path).removeRecursively());
        QVERIFY(QDir().mkpath(r.path));
        ut::file::writeText(r.path + "/mine.txt", "the user's", ut::PERM_DATA);
        const DataExport third = exportOnDb(DataFormat::Markdown, DataScope::Collection, cid, d);
        QCOMPARE(third.path, r.path + " (2)");
        QVERIFY(QFileInfo::exists(r.path + "/mine.txt"));
    }

    void markdownItems() {
        const QString d = dir("mditem");
        const DataExport a = exportOnDb(DataFormat::Markdown, DataScope::Item, itemA, d);
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        QString body;
        QVERIFY(frontMatter(ut::file::readFile(a.path), &body).IsMap());
        // Exported alone, the link to the other item is its title.
        const QList<Block> b = commonMark(body);
        QStringList links;
        for (const Block& x : b)
            links += x.links;
        // The same item had three links in the collection's export.
        QCOMPARE(links, (QStringList{"https://example.org/a?b=1&c=2", "http://example.com"}));
        // For a single item the assets folder lies beside the file, directly in the folder asked
        // for.
        QVERIFY(QFileInfo(d + "/assets/" + exportkit::flatImageName(img)).isFile());
        // The same item again gets a name of its own; so does an item that begins alike.
        const DataExport again = exportOnDb(DataFormat::Markdown, DataScope::Item, itemA, d);
        // A single item doesn't replace its earlier export, unlike a collection or a book.
        QCOMPARE(again.path, d + "/Plan_x_#1_" + QString::number(itemA) + " (2).md");
        const DataExport p1 = exportOnDb(DataFormat::Markdown, DataScope::Item, alike1, d);
        const DataExport p2 = exportOnDb(DataFormat::Markdown, DataScope::Item, alike2, d);
        QVERIFY(p1.path != p2.path && QFileInfo::exists(p1.path) && QFileInfo::exists(p2.path));
        // With nothing else to write, leaving out the encrypted item is an error: no path, a count
        // of one and a message that says why.
        const DataExport secret = exportOnDb(DataFormat::Markdown, DataScope::Item, itemSecret, d);
        QVERIFY(secret.path.isEmpty());
        QCOMPARE(secret.leftOut, 1);
        QVERIFY(secret.error.contains("encrypted"));
    }

    // A template the user broke: a clear error naming the file and the line; nothing written.
    void brokenTemplate() {
        const QString d = dir("mdbroken");
        const QString file = cfg.base_dir + "/templates/book.md.mustache";
        // A good export runs first; after it the book template is expected on disk with its
        // entries section, and its text is kept for the end of the test.
        QVERIFY(exportOnDb(DataFormat::Markdown, DataScope::Book, oddBook, d).error.isEmpty());
        const QString good = ut::file::readFile(file);
        QVERIFY(good.contains("{{#entries}}"));
        // The entries section opens on the fifth line, after the three lines of front matter and a
        // blank one, and is never closed. The message has to name that line and that section.
        ut::file::writeText(file, "---\ntitle: {{title_yaml}}\n---\n\n{{#entries}}\n{{text}}\n",
                            ut::PERM_DATA);
        // Goes to a subfolder, so the good export above can't be mistaken for output of the broken
        // template.
        const DataExport r = exportOnDb(DataFormat::Markdown, DataScope::Book, oddBook, d + "/x");
        QVERIFY(r.path.isEmpty());
        QVERIFY2(r.error.contains(file) && r.error.contains("line 5") &&
                     r.error.contains("entries"),
                 qPrintable(r.error));
        QVERIFY(!QFileInfo::exists(d + "/x") || filesIn(d + "/x").isEmpty());
        // A template of the user's own is used as it stands.
        ut::file::writeText(file, "# {{title}} by {{author}}: {{notes}}\n", ut::PERM_DATA);
        // The title and author come out with their quotes and apostrophe unescaped, and the count
        // of 5 includes the typed note.
        const DataExport own = exportOnDb(DataFormat::Markdown, DataScope::Book, oddBook, d);
        QCOMPARE(ut::file::readFile(own.path),
                 QStringLiteral("# He said \"no\": #1 — a: b by O'Brien, Flann: 5\n"));
        // Later tests export Markdown through the same file, so the original text goes back.
        ut::file::writeText(file, good, ut::PERM_DATA);
    }

    // CSV: as many rows as notes, each field as it was, read by a strict RFC 4180 reader.
    void csv_data() { books_data(); }
    void csv() {
        QFETCH(int, which);
        const unsigned int wid = QList<unsigned int>{enBook, zhBook, oddBook}.at(which);
        const Work work = onDb<Work>([wid] { return *workDao.get(wid); });
        const QList<Note> notes = bookNotes(wid);
        const QString d = dir("csv");
        const DataExport r = exportOnDb(DataFormat::Csv, DataScope::Book, wid, d);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        bool ok = false;
        const QList<QStringList> rows = readCsv(ut::file::toByteArray(r.path), &ok);
        QVERIFY(ok);
        QCOMPARE(rows.value(0), (QStringList{"book", "author", "kind", "text", "note", "page",
                                             "location", "date", "tags"}));
        const QList<exportkit::Entry> entries = expected(wid);
        QVERIFY(entries.size() <= notes.size());
        // One row for each entry plus the header. A typed note tied to a highlight fills that
        // row's note column and gets no row of its own, so the odd book's 5 notes make 4 rows.
        QCOMPARE(rows.size(), entries.size() + 1);
        for (int i = 0; i < entries.size(); ++i) {
            const QStringList& row = rows.at(i + 1);
            const Note& n = entries.at(i).note;
            QStringList typed;
            for (const Note& t : entries.at(i).typed)
                typed << t.cont;
            QCOMPARE(row.size(), 9);
            QCOMPARE(row[0], work.name);
            QCOMPARE(row[1], work.author);
            QCOMPARE(row[2], n.bj ? QStringLiteral("note") : QStringLiteral("highlight"));
            // Compared without trimLines(): unlike Markdown, CSV has to keep line feeds and spaces
            // exactly.
            QCOMPARE(row[3], n.cont);
            QCOMPARE(row[4], typed.join("\n\n"));
            QCOMPARE(row[5], n.page);
            // The location is the last part of the position text: "p. 22 · 100-102" gives
            // "100-102". If that last part is itself the page, as in "p. 22", the note has no
            // location and the field must be empty.
            QCOMPARE(row[6], kindle::positionText(n).section(" · ", -1).startsWith("p. ")
                                 ? QString()
                                 : kindle::positionText(n).section(" · ", -1));
            QCOMPARE(QDateTime::fromString(row[7], Qt::ISODate).toSecsSinceEpoch(), qint64(n.time));
            QCOMPARE(row[8], n.tags.isEmpty() ? QString() : QStringLiteral("stoic ideas; rome"));
        }
        // Twice to the same place: one file.
        const DataExport again = exportOnDb(DataFormat::Csv, DataScope::Book, wid, d);
        // A book's export replaces the one before it, so the path is the same and no second file
        // appears.
        QCOMPARE(again.path, r.path);
        QCOMPARE(filesIn(d).size(), 1);
    }

    void csvAllBooks() {
        const QString d = dir("csvall");
        const DataExport r = exportOnDb(DataFormat::Csv, DataScope::AllBooks, 0, d);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        bool ok = false;
        const QList<QStringList> rows = readCsv(ut::file::toByteArray(r.path), &ok);
        QVERIFY(ok);
        // The expected number of rows is the sum of the entries over all books, read in one call
        // on the worker.
        const int total = onDb<int>([] {
            int n = 0;
            for (unsigned int id : exportkit::allBooks()) {
                exportkit::TagNames t;
                n += int(exportkit::readBook(id, t)->entries.size());
            }
            return n;
        });
        QCOMPARE(rows.size(), total + 1);
        // written counts books here, not rows.
        QCOMPARE(r.written, onDb<int>([] { return int(exportkit::allBooks().size()); }));
    }

    // Anki's import file: its header lines, then three tab-separated fields a card.
    void anki() {
        const QString d = dir("anki");
        const DataExport r = exportOnDb(DataFormat::Anki, DataScope::Book, oddBook, d);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Splitting at line feeds works because a line feed inside a text is written as <br>, so a
        // card always takes one line. SkipEmptyParts drops the empty piece after the last one.
        const QStringList lines = ut::file::readFile(r.path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.mid(0, 3), (QStringList{"#separator:tab", "#html:true", "#tags column:3"}));
        const QList<exportkit::Entry> entries = expected(oddBook);
        QCOMPARE(lines.size(), 3 + entries.size());
        // The typed note is the back of its highlight's card.
        QCOMPARE(lines[6].split('\t').value(1),
                 QStringLiteral("My own thought<br>on two lines<br><br>— He said &quot;no&quot;: "
                                "#1 — a: b, O'Brien, Flann, 130-132"));
        const QStringList first = lines[3].split('\t');
        QCOMPARE(first.size(), 3);
        QCOMPARE(first[0],
                 QStringLiteral("A note, with &quot;quotes&quot;, commas<br>and a line feed"));
        // With no typed note the back holds the source line alone.
        QCOMPARE(
            first[1],
            QStringLiteral("— He said &quot;no&quot;: #1 — a: b, O'Brien, Flann, p. 22 · 100-102"));
        // Anki separates tags by spaces, so spaces within a name have to become underscores. The
        // book's title is added as a tag of its own.
        QCOMPARE(first[2].split(' '),
                 (QStringList{"stoic_ideas", "rome", "He_said_\"no\":_#1_—_a:_b"}));
    }

    // JSON: the documented shape, field for field what the tool's notes list gives.
    void json() {
        const QString d = dir("json");
        const DataExport r = exportOnDb(DataFormat::Json, DataScope::AllBooks, 0, d);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(ut::file::toByteArray(r.path), &err);
        QCOMPARE(err.error, QJsonParseError::NoError);
        QCOMPARE(doc["format"].toString(), QStringLiteral("vesperly-notes"));
        QCOMPARE(doc["version"].toInt(), 1);
        const QJsonArray books = doc["books"].toArray();
        QJsonObject odd;
        // The export holds all books, so the odd one is found by its id. If it's missing, odd
        // stays empty and the title comparison fails.
        for (const QJsonValue& b : books)
            if (b["id"].toInt() == int(oddBook))
                odd = b.toObject();
        QCOMPARE(odd["title"].toString(), QStringLiteral("He said \"no\": #1 — a: b"));
        const QJsonArray notes = odd["notes"].toArray();
        QCOMPARE(notes.size(), bookNotes(oddBook).size());
        const QList<exportkit::Entry> entries = expected(oddBook);
        // Builds the expected list in the order of the export: each highlight, then its typed
        // notes, which are given the highlight's id as well.
        const QVariantList list = onDb<QVariantList>([&] {
            exportkit::TagNames t;
            QVariantList l;
            for (const exportkit::Entry& e : entries) {
                l << noteJson(e.note, t.names(e.note.tags));
                for (const Note& n : e.typed)
                    l << noteJson(n, t.names(n.tags), e.note.id);
            }
            return l;
        });
        for (int i = 0; i < notes.size(); ++i) {
            const QJsonObject n = notes[i].toObject();
            // The expected map takes a trip through QJsonObject first, so that both sides hold the
            // number types JSON gives and not, say, an unsigned int against a double.
            QCOMPARE(n.toVariantMap(), QJsonObject::fromVariantMap(list[i].toMap()).toVariantMap());
            QCOMPARE(n["seconds"].isUndefined(), true);
            QCOMPARE(QDateTime::fromString(n["date"].toString(), Qt::ISODate).toSecsSinceEpoch(),
                     qint64(n["time"].toInt()));
        }
        QCOMPARE(notes[0]["tags"].toArray().size(), 2);
        QCOMPARE(notes[0]["page"].toString(), QStringLiteral("22"));
        // The typed note follows the highlight it belongs to and names it.
        QCOMPARE(notes[4]["kind"].toString(), QStringLiteral("note"));
        QCOMPARE(notes[4]["highlight"].toInt(), notes[3]["id"].toInt());
        QVERIFY(!notes[0].toObject().contains("highlight"));
    }

    // HTML as a document a browser reads: one html element, a charset, a title, every image a
    // relative path that exists; links to items in the document lead there, others are text.
    void htmlDocument() {
        const QString d = dir("html");
        const QString path = fileOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, cid, 0, d);
        QVERIFY(QFileInfo::exists(path));
        const QByteArray utf8 = ut::file::toByteArray(path);
        QVERIFY(utf8.startsWith("<!DOCTYPE html>"));
        QCOMPARE(htmlcheck::foreignMarkup(QString::fromUtf8(utf8), true), QStringList());
        // gumbo reads up to a zero byte, which QByteArray always keeps after its data, and its
        // tree refers back to this buffer, so utf8 has to outlive g.
        GumboOutput* g = gumbo_parse(utf8.constData());
        int htmls = 0, charsets = 0;
        QString title;
        QStringList srcs, hrefs, ids;
        walk(g->root, [&](const GumboElement& e) {
            if (e.tag == GUMBO_TAG_HTML)
                ++htmls;
            if (e.tag == GUMBO_TAG_META && attr(e, "charset").toLower() == "utf-8")
                ++charsets;
            // A title with other than one child leaves the string empty and fails the comparison
            // below.
            if (e.tag == GUMBO_TAG_TITLE && e.children.length == 1)
                title = QString::fromUtf8(
                    static_cast<const GumboNode*>(e.children.data[0])->v.text.text);
            if (e.tag == GUMBO_TAG_IMG)
                srcs << attr(e, "src");
            if (e.tag == GUMBO_TAG_A)
                hrefs << attr(e, "href");
            if (!attr(e, "id").isEmpty())
                ids << attr(e, "id");
        });
        // Everything collected is a QString copy, so the tree is freed before the checks, and a
        // failing one, which returns early, can't leak it.
        gumbo_destroy_output(&kGumboDefaultOptions, g);
        QCOMPARE(htmls, 1);
        QCOMPARE(charsets, 1);
        QCOMPARE(title, QStringLiteral("Reading: \"list\" #2"));
        QCOMPARE(srcs.size(), 2);
        // Moved elsewhere together with its folder, the document still shows its images.
        const QString moved = out + "/moved";
        // QDir::rename() fails if the target exists, so the result of an earlier run goes first.
        QDir(moved).removeRecursively();
        QVERIFY(QDir().rename(d, moved));
        for (const QString& s : srcs) {
            // No colon means no scheme and no leading slash means no absolute path. The address is
            // percent-decoded before it is looked up, as the file on disk has the plain name.
            QVERIFY2(!s.contains(':') && !s.startsWith('/'), qPrintable(s));
            QVERIFY2(QFileInfo(moved + "/" + QUrl::fromPercentEncoding(s.toUtf8())).isFile(),
                     qPrintable(s));
        }
        QVERIFY(hrefs.contains("#item-" + QString::number(itemB)));
        QVERIFY(ids.contains("item-" + QString::number(itemB)));
        // mid(1) drops the "#", so every link within the document must match the id of some
        // element in it.
        for (const QString& h : hrefs)
            QVERIFY2(h.startsWith("http") || ids.contains(h.mid(1)), qPrintable(h));
        // The id that doesn't exist must not become a link, yet its title has to stay readable.
        QVERIFY(!QString::fromUtf8(utf8).contains("href='999999'"));
        QVERIFY(QString::fromUtf8(utf8).contains("gone"));
    }

    // Exports of items that begin alike, and the same item twice, never take each other's
    // place; the same book twice to the same place leaves one export.
    void names() {
        const QString d = dir("names");
        const QString a = fileOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, 0, alike1, d);
        const QString b = fileOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, 0, alike2, d);
        QCOMPARE(a, d + "/Paging_item_numb_" + QString::number(alike1) + ".html");
        QCOMPARE(b, d + "/Paging_item_numb_" + QString::number(alike2) + ".html");
        // Checks the content as well as the names, since two paths alone wouldn't show that each
        // file holds its own item.
        QVERIFY(ut::file::readFile(a).contains("number one"));
        QVERIFY(ut::file::readFile(b).contains("number two"));
        const QString a2 = fileOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, 0, alike1, d);
        QCOMPARE(a2, d + "/Paging_item_numb_" + QString::number(alike1) + " (2).html");

        // An exchange file goes where it is asked to as well.
        QVERIFY(fileOnDb(FILE_TYPE_VY, EXPORT_TYPE_PK, 0, alike1, d).startsWith(d + "/"));

        const QString books = dir("namesbook");
        // Six formats, each exported twice, are twelve exports but must leave six files, as each
        // second run replaces the first. The formats differ in their extension, so none takes
        // another's place.
        for (unsigned int t : {FILE_TYPE_HTML, FILE_TYPE_PDF, FILE_TYPE_HTML, FILE_TYPE_PDF})
            QVERIFY(!fileOnDb(t, EXPORT_TYPE_BOOK, enBook, 0, books).isEmpty());
        for (DataFormat f :
             {DataFormat::Markdown, DataFormat::Csv, DataFormat::Anki, DataFormat::Json})
            for (int twice = 0; twice < 2; ++twice)
                QVERIFY(exportOnDb(f, DataScope::Book, enBook, books).error.isEmpty());
        QCOMPARE(filesIn(books).size(), 6);
    }

    // A book's PDF names its title and author; its first page shows the heading and the notes
    // with their places.
    void bookPdf() {
        const QString d = dir("pdf");
        const QString path = fileOnDb(FILE_TYPE_PDF, EXPORT_TYPE_BOOK, oddBook, 0, d);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(pdfInfo(path, "Title"), QStringLiteral("He said \"no\": #1 — a: b"));
        QCOMPARE(pdfInfo(path, "Author"), QStringLiteral("O'Brien, Flann"));
        // A second book checks that a title outside Latin script survives in the PDF's metadata.
        const QString zh = fileOnDb(FILE_TYPE_PDF, EXPORT_TYPE_BOOK, zhBook, 0, d);
        QCOMPARE(pdfInfo(zh, "Title"), QStringLiteral("北岛.失败之书"));
        QProcess p;
        // "-l 1" stops after the first page and "-" sends the text to standard output.
        p.start("pdftotext", {"-enc", "UTF-8", "-l", "1", path, "-"});
        p.waitForFinished(30000);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The tag keeps its space here, unlike in Markdown. "5 notes" counts the typed note along
        // with the four highlights.
        for (const char* s :
             {"He said \"no\": #1 — a: b", "O'Brien, Flann", "5 notes",
              "p. 22 · 100-102 · 2020-09-13 · #stoic ideas #rome", "My own thought"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), qPrintable(text));
        // If this variable names a folder, a PDF and a Markdown export are kept there to be looked
        // at by eye. QFile::copy() doesn't overwrite, hence the remove() before each copy.
        const QString keep = qEnvironmentVariable("VESPERLY_TEST_KEEP");
        if (!keep.isEmpty()) {
            QFile::remove(keep + "/book.pdf");
            QFile::copy(path, keep + "/book.pdf");
            const DataExport md = exportOnDb(DataFormat::Markdown, DataScope::Book, enBook, keep);
            QFile::remove(keep + "/book.md");
            QFile::copy(md.path, keep + "/book.md");
        }
    }
};

// The application object is declared before the test object and so outlives it. The exit code is
// the number of failed tests, 0 if all passed.
int main(int argc, char** argv) {
    QGuiApplication a(argc, argv);
    TstExportFormats t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_exportformats.moc"
