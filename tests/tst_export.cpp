// Export of a seeded database to HTML, PDF and exchange files; PDFs read back with poppler.
#include "content/docparser.h"
#include "content/export.h"
#include "content/global.h"
#include "content/vy.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/workdao.h"
#include "testenv.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>
#include <memory>

// Seeds one database in initTestCase, exports from it on the database worker and compares the
// files under cfg.file_dir with the seeded texts. Those texts are kept in lists that already have
// the expected order, so a check is mostly a search for one list in one output. The slots share
// the seeded ids and the output folder, and none of them works without initTestCase. Root takes
// the window's place: it is registered through setRootObject, and onGenFile collects the answers
// to genFile, which arrive later through the event loop.
class Root : public QObject {
    Q_OBJECT
public:
    QVariantList files;
    Q_INVOKABLE void onGenFile(const QVariant& file) { files << file; }
};

namespace {

// Store calls belong to the database worker, as in the app.
void onDb(const std::function<void()>& f) {
    // QVERIFY returns from this helper only: a failure is recorded but the calling slot goes on,
    // so initTestCase checks the seeded ids itself.
    QVERIFY(runOnDb(f, 60000));
}

// A gid other than 0 exports a whole collection or book; with gid 0 the id picks a single item or
// note. With batch set, a collection gives one exchange file per item instead of a merged one.
QString exportOnDb(unsigned int fileType, unsigned int type, unsigned int gid, unsigned int id,
                   bool batch = false) {
    QString path;
    // Ends the run instead of returning an empty path, because an empty path is a real answer
    // here: nothing was written.
    if (!runOnDb([&] { path = exportFile(fileType, type, gid, id, batch); }))
        qFatal("the database worker is stuck");
    return path;
}

// A program that cannot be started gives empty output, which then fails the caller's search for
// text. The arguments go as a list, without a shell, so paths need no quoting.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString& pdf) {
    // The final "-" sends the text to standard output, where run() reads it as UTF-8.
    return run("pdftotext", {"-enc", "UTF-8", pdf, "-"});
}

// Every needle in `text`, in the given order.
bool inOrder(const QString& text, const QStringList& needles, QString* missing) {
    int from = 0;
    for (const QString& n : needles) {
        const int at = text.indexOf(n, from);
        if (at < 0) {
            *missing = n;
            return false;
        }
        // Searching goes on behind the last hit, so a needle listed twice must occur twice: in "ab
        // ab" the first is found at 0, the second at 3.
        from = at + n.size();
    }
    return true;
}

QString singleText() {
    // The heading supplies the title and the file name. The image named in the text is also the
    // item's main image, so one export shows it in both places.
    return "# Meeting: 5/6\nAgenda with **bold** words\n!(2024/20240101120000.000.1040.780.png)";
}

// The pieces as the renderer writes them into HTML.
QStringList rendered(const QStringList& texts) {
    QStringList html;
    for (const QString& t : texts)
        html << doc_parser.docToHtml(t, 0);
    return html;
}

QString itemText(int i) {
    // Padded to three digits: 7 gives "entry 007 text".
    return QStringLiteral("entry %1 text").arg(i, 3, 10, QLatin1Char('0'));
}

// The text of an exchange file as the reader gives it; null when it cannot be read.
QString vyText(const QString& path) {
    VYItem item;
    return vy.read(path, QString(), &item) == VYStatus::Ok ? item.cont : QString();
}

} // namespace

class TstExport : public QObject {
    Q_OBJECT
    TestHome home;
    Root root;
    unsigned int imgPkId = 0;
    unsigned int bigCid = 0;
    unsigned int emptyCid = 0;
    unsigned int bookId = 0;
    unsigned int markedNoteId = 0;
    // Holds 108 texts, 120 items less the twelve encrypted ones, from entry 119 down to entry 001.
    QStringList bigTexts;   // non-encrypted texts, newest first
    QStringList bookByPos;  // note texts in book order
    QStringList bookByTime; // note texts newest first
    const QString img = QStringLiteral("2024/20240101120000.000.1040.780.png");

private slots:
    void initTestCase() {
        home.enter();
        initPath();
        setRootObject(&root);
        setMainWindowWidth(870); // HTML images: at most 800 wide
        // The database is set up on this thread before the worker starts; from then on the store
        // is reached through onDb and exportOnDb.
        initDB();
        DB_Async.start();

        QDir().mkpath(cfg.img_dir + "/2024");
        // The size matches the numbers in the file name and explains those in the HTML checks: the
        // main image is shown at half size, 520 by 390, while an image in the text is cut to the
        // width of 800, so its height is 780 * 800 / 1040 = 600.
        QImage picture(1040, 780, QImage::Format_RGB32);
        picture.fill(QColor("#2060a0"));
        QVERIFY(picture.save(cfg.img_dir + "/" + img));

        onDb([&] {
            Collect single;
            single.name = "Singles";
            colDao.add(&single);
            PK pk;
            pk.cid = single.id;
            pk.img = img;
            pk.cont = singleText();
            pkDao.add(&pk);
            imgPkId = pk.id;

            Collect big;
            big.name = "Reading list: 2024/Q1";
            colDao.add(&big);
            bigCid = big.id;
            for (int i = 1; i <= 120; ++i) {
                PK p;
                p.cid = big.id;
                p.cont = itemText(i);
                // Only the flag is set and the text stays readable, so an encrypted item that
                // slipped into an export would be found by its text.
                p.jm = i % 10 == 0 ? 1 : 0; // twelve encrypted items
                // Item 7 is not encrypted, so its image has to appear in the collection's exports.
                if (i == 7)
                    p.img = img;
                pkDao.add(&p);
                if (!p.jm)
                    bigTexts.prepend(p.cont);
            }

            Collect empty;
            empty.name = "Empty";
            colDao.add(&empty);
            emptyCid = empty.id;

            Work w;
            w.name = "War and Peace: Volume 1";
            w.author = "Tolstoy";
            w.time = 1600000000;
            workDao.add(w);
            bookId = w.id;
            // 60 notes: more than one page; positions shuffled against the times.
            QMap<unsigned int, QString> byPos;
            for (int i = 0; i < 60; ++i) {
                Note n;
                n.wid = w.id;
                n.time = 1600000000 + static_cast<unsigned int>(i);
                // 37 and 60 share no factor, so each position from 1 to 60 is used exactly once: i
                // = 0, 1, 2 gives 1, 38, 15.
                n.pos0 = static_cast<unsigned int>((i * 37) % 60 + 1);
                n.cont = QStringLiteral("note %1 body").arg(i, 2, 10, QLatin1Char('0'));
                // Only the last and newest note is marked; the style checks count on there being
                // exactly one.
                n.bj = i == 59;
                noteDao.insert(n);
                if (n.bj)
                    markedNoteId = n.id;
                bookByTime.prepend(n.cont);
                byPos.insert(n.pos0, n.cont);
            }
            // QMap keeps its keys sorted, so the values come out by rising position.
            bookByPos = byPos.values();
        });
        QVERIFY(imgPkId && bigCid && bookId && markedNoteId);
    }
    void cleanupTestCase() {
        DB_Async.close();
        DB_Async.wait(5000);
    }

    void singleItemHtml() {
        // The name comes from the title "Meeting: 5/6": colon and slash are dropped, the space
        // becomes an underscore and the id is added.
        const QString stem = "Meeting_56_" + QString::number(imgPkId);
        const QString path = exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, 0, imgPkId);
        QCOMPARE(path, cfg.file_dir + "/" + stem + ".html");
        QCOMPARE(fileMode(path), 0644);
        const QString html = ut::file::readFile(path);
        QVERIFY(html.startsWith("<!DOCTYPE html>"));
        QVERIFY(html.contains("<title>Meeting: 5/6</title>"));
        // The image is copied beside the document and shown on a line of its own, above the text.
        const QString copied = stem + "_files/" + QString(img).replace('/', '_');
        QVERIFY(html.contains("<p class='img'><img src='" + copied +
                              "' width='520' height='390' alt=''/></p><div class='text'><h1>"));
        // The copy must be the stored file byte for byte; the smaller size is only an attribute in
        // the HTML.
        QCOMPARE(ut::file::toByteArray(cfg.file_dir + "/" + copied),
                 ut::file::toByteArray(cfg.img_dir + "/" + img));
        QVERIFY(html.contains("<b>bold</b>"));
        QVERIFY(!html.contains("file://"));
        // Images of the text follow the window's width in HTML.
        QVERIFY(html.contains("<img src='" + copied + "' width='800' height='600' alt=''/>"));
    }

    void singleItemPdf() {
        const QString path = exportOnDb(FILE_TYPE_PDF, EXPORT_TYPE_PK, 0, imgPkId);
        QCOMPARE(path, cfg.file_dir + "/Meeting_56_" + QString::number(imgPkId) + ".pdf");
        QCOMPARE(fileMode(path), 0644);
        const QString info = run("pdfinfo", {path});
        QVERIFY2(info.contains(QRegularExpression("Title:\\s+Meeting: 5/6\\n")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Creator:\\s+vesperly\\n")), qPrintable(info));
        QVERIFY2(info.contains("(A4)"), qPrintable(info));
        const QString text = pdfText(path);
        QString missing;
        // The words are expected without the asterisks, so the markup must have been rendered
        // rather than printed.
        QVERIFY2(inOrder(text, {"Meeting: 5/6", "Agenda with bold words"}, &missing),
                 qPrintable(missing + " in " + text));
        // The main image is in the page.
        const QStringList images =
            run("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
        // pdfimages prints two header lines before its entries, so three lines mean at least one
        // image.
        QVERIFY2(images.size() >= 3, qPrintable(images.join('\n')));
    }

    void collectionHtmlAndPdf() {
        const QString stem = "Reading_list_2024Q1_" + QString::number(bigCid);
        const QString html = exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, bigCid, 0);
        QCOMPARE(html, cfg.file_dir + "/" + stem + ".html");
        const QString h = ut::file::readFile(html);
        QString missing;
        QVERIFY2(inOrder(h, rendered(bigTexts), &missing), qPrintable(missing));
        // The image's paragraph opens with "<p class='img'>" and is not counted by this search,
        // which leaves one "<p>" for each of the 108 texts.
        QCOMPARE(h.count("<p>"), bigTexts.size()); // one paragraph each
        QVERIFY(h.contains("<p class='img'><img src='" + stem + "_files/" +
                           QString(img).replace('/', '_') +
                           "' width='520' height='390' alt=''/></p>"));
        // Items 10, 20 and so on up to 120 carry the encrypted flag and must be left out.
        for (int i = 10; i <= 120; i += 10)
            QVERIFY(!h.contains(doc_parser.docToHtml(itemText(i), 0)));

        const QString pdf = exportOnDb(FILE_TYPE_PDF, EXPORT_TYPE_PK, bigCid, 0);
        QCOMPARE(pdf, cfg.file_dir + "/" + stem + ".pdf");
        const QString text = pdfText(pdf);
        QVERIFY2(inOrder(text, bigTexts, &missing), qPrintable(missing));
        QVERIFY(!text.contains(itemText(120)));
        QVERIFY(!text.contains(itemText(10)));
    }

    void collectionExchangeFiles() {
        const QString merged = exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_PK, bigCid, 0);
        QVERIFY2(merged.startsWith(cfg.file_dir + "/Reading_list_2024Q1_") &&
                     merged.endsWith(".vy"),
                 qPrintable(merged));
        // Reading unpacks the image into a folder named by 32 hex digits that the test cannot
        // foresee, so the reference is turned back into the stored name before comparing.
        QString cont = vyText(merged);
        QString want;
        for (const QString& t : bigTexts) {
            if (t == itemText(7))
                want += "!(" + img + ")\n";
            // Each text is followed by a blank line, the last one included.
            want += t + "\n\n";
        }
        // The image reference now names the copy that came with the file.
        cont.replace(QRegularExpression("!\\(tmp/[0-9a-f]{32}/0\\.1040\\.780\\.png\\)"),
                     "!(" + img + ")");
        QCOMPARE(cont, want);

        // The merged file from above is already in the folder, so the batch is measured by the
        // difference: 108 new files, one for each unencrypted item.
        const QStringList before = QDir(cfg.file_dir).entryList({"*.vy"});
        const QString last = exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_PK, bigCid, 0, true);
        const QStringList after = QDir(cfg.file_dir).entryList({"*.vy"});
        QCOMPARE(after.size() - before.size(), bigTexts.size());
        // The oldest item comes last.
        QVERIFY2(QFileInfo(last).fileName().startsWith("entry_001_text_"), qPrintable(last));
        QCOMPARE(vyText(last), itemText(1));
    }

    // A single item's exchange file carries the flag of what it holds: an encrypted item's file
    // opens with the recipient's password, a plain item's file is never decrypted.
    void exchangeFileFlag() {
        const QString pwd = QStringLiteral("pass wört");
        const QByteArray png = ut::img::toByteArray(cfg.img_dir + "/" + img, "PNG");
        const QString lockedImg = QStringLiteral("2024/locked.1040.780.png");
        // Unlike the flagged items of the big collection, this one has both its image and its text
        // really encrypted, with the same password.
        ut::file::writeData(cfg.img_dir + "/" + lockedImg, ut::cipher::encryptAES(pwd, png),
                            ut::PERM_DATA);
        unsigned int locked = 0;
        onDb([&] {
            PK pk;
            pk.cid = emptyCid + 2000; // no collection shows it
            pk.img = lockedImg;
            pk.cont = ut::cipher::encryptTextAES(pwd, "the secret text");
            pk.jm = 1;
            pkDao.add(&pk);
            locked = pk.id;
        });
        const QString path = exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_PK, 0, locked);
        VYItem item;
        // Reading without a password still succeeds; the flag of 1 tells the caller that the
        // content is locked.
        QCOMPARE(vy.read(path, QString(), &item), VYStatus::Ok);
        QCOMPARE(item.jm, 1u);
        QCOMPARE(vy.read(path, pwd, &item), VYStatus::Ok);
        // Once the password has opened the content, the item read back counts as plain.
        QCOMPARE(item.jm, 0u);
        QCOMPARE(item.cont, QStringLiteral("the secret text"));
        // The path is relative to cfg.img_dir and names the unpacked copy, which the next check
        // finds already decrypted.
        QCOMPARE(item.img, "/tmp/" + item.uuid + "/0.1040.780.png");
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + item.img), png);

        const QString plain = exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_PK, 0, imgPkId);
        // A password given for a plain file must change nothing: the status is Ok and the text
        // comes back as it was stored.
        QCOMPARE(vy.read(plain, pwd, &item), VYStatus::Ok);
        QCOMPARE(item.jm, 0u);
        QVERIFY(item.cont.startsWith("# Meeting: 5/6\n"));
    }

    void bookInBothSortOrders_data() {
        QTest::addColumn<QString>("sort");
        QTest::newRow("book order") << "p";
        QTest::newRow("newest first") << "t";
    }
    void bookInBothSortOrders() {
        QFETCH(QString, sort);
        // The order is no argument of the export but a stored setting, so it has to be written
        // before the first export; "p" goes by position, "t" by time.
        onDb([&] { envDao.set(ENV_K_LAST_SORT, sort); });
        const QStringList want = sort == "p" ? bookByPos : bookByTime;
        const QString html = exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_BOOK, bookId, 0);
        QCOMPARE(html,
                 cfg.file_dir + "/War_and_Peace_Volume_1_" + QString::number(bookId) + ".html");
        const QString h = ut::file::readFile(html);
        QString missing;
        QVERIFY2(inOrder(h, rendered(want), &missing), qPrintable(missing));
        QVERIFY(h.contains("<p" + NOTE_BJ_STYLE + ">" + doc_parser.docToHtml("note 59 body", 0) +
                           "</p>"));
        // Of the 60 notes the marked one has a styled tag, which this search does not match.
        QCOMPARE(h.count("<p>"), 59);

        const QString pdf = exportOnDb(FILE_TYPE_PDF, EXPORT_TYPE_BOOK, bookId, 0);
        // The notes fill more than one page, so this also shows that the order holds across page
        // breaks.
        QVERIFY2(inOrder(pdfText(pdf), want, &missing), qPrintable(missing));

        const QString vyFile = exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_BOOK, bookId, 0);
        // The same shape as a merged collection: a blank line after each note, also after the
        // last.
        QCOMPARE(vyText(vyFile), want.join("\n\n") + "\n\n");
    }

    void singleNote() {
        const QString path = exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_BOOK, 0, markedNoteId);
        QCOMPARE(path, cfg.file_dir + "/note_59_body_" + QString::number(markedNoteId) + ".html");
        const QString html = ut::file::readFile(path);
        QVERIFY(html.contains("<body>\n<p" + NOTE_BJ_STYLE + ">" +
                              doc_parser.docToHtml("note 59 body", 0) + "</p>"));
        QVERIFY(html.contains("— War and Peace: Volume 1, Tolstoy"));
        const QString v = exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_BOOK, 0, markedNoteId);
        // A single note is written without the trailing blank line that a whole book gets.
        QCOMPARE(vyText(v), QString("note 59 body"));
    }

    void emptyStemGetsTheId() {
        unsigned int id = 0;
        onDb([&] {
            PK p;
            p.cid = emptyCid + 1000; // no collection shows it
            // None of these characters may stay in a file name, so nothing is left of the title
            // and a fixed word stands before the id.
            p.cont = ":/.?";
            pkDao.add(&p);
            id = p.id;
        });
        const QString path = exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, 0, id);
        QCOMPARE(path, cfg.file_dir + "/vesperly_" + QString::number(id) + ".html");
    }

    // Nothing written, or a write that fails, answers with an empty path.
    void nothingWrittenGivesEmptyPath() {
        // The cases in turn: a collection without items, the same as a batch, an item that does
        // not exist, neither book nor note given, and a book that does not exist.
        QCOMPARE(exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_PK, emptyCid, 0), QString());
        QCOMPARE(exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_PK, emptyCid, 0, true), QString());
        QCOMPARE(exportOnDb(FILE_TYPE_PDF, EXPORT_TYPE_PK, 0, 999999), QString());
        QCOMPARE(exportOnDb(FILE_TYPE_HTML, EXPORT_TYPE_BOOK, 0, 0), QString());
        QCOMPARE(exportOnDb(FILE_TYPE_VY, EXPORT_TYPE_BOOK, 999999, 0), QString());

        const QString files = cfg.file_dir;
        QVERIFY(QDir(files).removeRecursively());
        // A plain file in the folder's place makes every write below that path fail, whatever
        // rights the user running the test has.
        ut::file::writeText(files, "a file where the folder should be", ut::PERM_DATA);
        for (unsigned int t : {FILE_TYPE_HTML, FILE_TYPE_PDF, FILE_TYPE_VY})
            QCOMPARE(exportOnDb(t, EXPORT_TYPE_PK, 0, imgPkId), QString());
        QFile::remove(files);
        // The folder has to be back for the slots that follow, since genFileAnswersTheWindow
        // writes into it. The earlier exports are gone by now.
        QVERIFY(QDir().mkpath(files));
    }

    void genFileAnswersTheWindow() {
        root.files.clear();
        app->genFile(FILE_TYPE_HTML, EXPORT_TYPE_PK, 0, imgPkId);
        // An export that writes nothing must be answered too, with an empty string, or the window
        // would wait for ever.
        app->genFile(FILE_TYPE_HTML, EXPORT_TYPE_PK, emptyCid, 0);
        // Runs the event loop until both answers are in; the size is checked before the list is
        // indexed, and the answers are expected in the order of the requests.
        QTRY_COMPARE(root.files.size(), 2);
        QCOMPARE(root.files[0].toString(),
                 cfg.file_dir + "/Meeting_56_" + QString::number(imgPkId) + ".html");
        QCOMPARE(root.files[1].toString(), QString());
    }
};

int main(int argc, char** argv) {
    QGuiApplication a(argc, argv);
    // Created after the application object and before the slots run, because
    // genFileAnswersTheWindow calls through this pointer.
    app = new App();
    TstExport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_export.moc"
