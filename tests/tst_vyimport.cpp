// Exchange files through the facade: preview (openVYFile) and import (importVY) into a real
// database, with the images copied under permanent names and the references rewritten.
#include "content/vy.h"
#include "content/vyimport.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QDir>
#include <QImage>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>

namespace {

// Takes the place of the application's root object: initTestCase registers it with setRootObject.
// Its methods are Q_INVOKABLE, so they can be called by name, and they do nothing but record their
// arguments, which a test reads once settle() has returned.
class Window final : public QObject {
    Q_OBJECT
public:
    // Keyed by callback id. A missing key means that no answer came, which encryptedFile relies on
    // for the wrong password.
    QMap<unsigned int, QVariant> answers;
    // One entry of type, i, total and param for each call. import() empties the list first, so it
    // holds one import's calls.
    QList<QVariantList> finished;
    QList<QPair<unsigned int, QString>> stats;
    Q_INVOKABLE void onCallback(const QVariant& id, const QVariant& v) {
        answers.insert(id.toUInt(), v);
    }
    Q_INVOKABLE void onFinished(const QVariant& type, const QVariant& i, const QVariant& total,
                                const QVariant& param) {
        finished << QVariantList{type, i, total, param};
    }
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        stats << qMakePair(code.toUInt(), text.toString());
    }
};

// Returns the bytes of the saved file, so that a test can compare a copy byte for byte. Callers
// repeat the width and height in the file name, as in a.4.3.png for 4 by 3, because the tests
// expect the size to reappear in the names made from it.
QByteArray writePng(const QString& path, int w, int h, QRgb color) {
    QDir().mkpath(QFileInfo(path).path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    img.save(path, "PNG");
    return ut::file::toByteArray(path);
}

// A time part of 14 and 3 digits, an optional counter, then width and height:
// 20240101120000.123.4.3.png matches, and so does 20240101120000.123_1.4.3.png.
const QRegularExpression
    PERMANENT(QStringLiteral("^\\d{14}\\.\\d{3}(_\\d+)?\\.\\d+\\.\\d+\\.png$"));

} // namespace

// The home, the facade, the window and the source images are shared by all tests, while init()
// gives each test a new database and removes the year folder. State a test leaves in the shared
// members must be cleared there or in the helpers.
class TstVYImport : public QObject {
    Q_OBJECT

    TestHome home;
    App* facade = nullptr;
    Window window;
    int dbNumber = 0;
    // Raised before each use, so the first id is 101. An id is never used twice, so an answer
    // found under it belongs to that very call.
    unsigned int nextCb = 100;
    QByteArray a, b, c;

    // A job on one worker may hand work to the other or to the main thread, so a single pass could
    // return too early. Three rounds drain both workers and then deliver the queued calls to the
    // window. A failing QVERIFY here leaves only settle(), not the test that called it.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QVERIFY(DB_Async.finish(20000));
            QVERIFY(Com_Async.finish(20000));
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
    }

    // The query goes through runOnDb because a Qt SQL connection may be used only in the thread
    // that opened it. The first column comes back as text. A failed query gives an empty list just
    // as a result without rows does, so an expected empty list doesn't prove that the SQL was
    // valid.
    QStringList column(const QString& sql) {
        QStringList out;
        runOnDb([&] {
            QSqlQuery q;
            q.exec(sql);
            while (q.next())
                out << q.value(0).toString();
        });
        return out;
    }

    // Gives an empty map when no answer arrived, so a failed preview shows up as missing keys in
    // the caller.
    QVariantMap preview(const QString& file, const QString& pwd = QString()) {
        const unsigned int cb = ++nextCb;
        facade->openVYFile(file, pwd, cb);
        settle();
        return window.answers.value(cb).toMap();
    }

    // What the window sends back: the four keys of the previewed item.
    QVariantList import(const QVariantMap& pk) {
        window.finished.clear();
        QVariantMap m;
        m.insert("uuid", pk.value("uuid"));
        m.insert("img", pk.value("img"));
        m.insert("cont", pk.value("cont"));
        // Any non-zero jm becomes 1, so the import receives only 0 or 1.
        m.insert("jm", pk.value("jm").toUInt() ? 1 : 0);
        facade->importVY(m);
        settle();
        // Anything but exactly one onFinished call gives an empty list. Tests that index the
        // result, as in done[3], depend on that single call.
        return window.finished.size() == 1 ? window.finished.first() : QVariantList();
    }

    QString yearDir() const { return cfg.img_dir + '/' + ut::time::getYearStr(); }

    // Sorted by name; a year folder that doesn't exist gives an empty list.
    QStringList yearFiles() const { return QDir(yearDir()).entryList(QDir::Files, QDir::Name); }

    // An empty mainImg makes an item without a main image. With VYContent::Encrypted the caller
    // passes text and image that are already encrypted, as encryptedFile does.
    QString writeItem(const QString& mainImg, QString cont, VYContent content = VYContent::Plain) {
        return vy.createVYFile(QStringLiteral("item"), mainImg, cont, content);
    }

private slots:
    // The window is registered and both workers are started before the facade is created, and
    // home.enter() comes before the first use of a path from cfg.
    void initTestCase() {
        home.enter();
        QDir().mkpath(cfg.img_dir);
        QDir().mkpath(cfg.file_dir);
        logger.init(cfg.log_file);
        setRootObject(&window);
        DB_Async.start();
        Com_Async.start();
        facade = new App();
        // The sources lie in 1999, apart from the current year's folder, so yearFiles() counts
        // imported copies only and init() can delete that folder without losing them. The three
        // sizes differ so that a copy can be traced to its source by its name.
        a = writePng(cfg.img_dir + "/1999/a.4.3.png", 4, 3, qRgb(200, 0, 0));
        b = writePng(cfg.img_dir + "/1999/b.5.2.png", 5, 2, qRgb(0, 200, 0));
        c = writePng(cfg.img_dir + "/1999/c.7.1.png", 7, 1, qRgb(0, 0, 200));
    }

    // Qt Test runs this before each test function. The number in the file name gives every test a
    // database of its own: db1.data, db2.data and so on.
    void init() {
        const QString file = home.path() + QStringLiteral("/db%1.data").arg(++dbNumber);
        QVERIFY(openFreshDb(file));
        QDir(yearDir()).removeRecursively();
        QDir(cfg.img_dir + "/tmp").removeRecursively();
        window.answers.clear();
        window.stats.clear();
    }

    // A main image and two references (one of them twice): three files in the year folder, two
    // items in "resources" (created last, as it was not there), one item in the first collection
    // whose text shows the two permanent names.
    void mainImageAndReferences() {
        // Removing "resources" and adding "Other" makes the import create the collection again
        // behind both. With Default at 0 and Other at 1, it has to report position 2.
        runOnDb([] {
            colDao.del(colDao.getIDByName(FOLDER_RESOURCES));
            Collect other;
            other.name = "Other";
            other.i = colDao.getMaxI() + 1;
            colDao.add(&other);
        });
        const QString file = writeItem(
            "1999/a.4.3.png", "see\n!(1999/b.5.2.png)\n!(1999/c.7.1.png)\n!(1999/b.5.2.png)");
        const QVariantMap pk = preview(file);
        QCOMPARE(pk.value("file").toString(), file);
        QCOMPARE(pk.value("id").toUInt(), 0u);
        const QString uuid = pk.value("uuid").toString();
        // The preview's images lie in a folder named after the uuid, and the main image has index
        // 0 there. This path starts with a slash, unlike the year/name form that is stored after
        // the import.
        QCOMPARE(pk.value("img").toString(), "/tmp/" + uuid + "/0.4.3.png");

        const QVariantList done = import(pk);
        QCOMPARE(done.size(), 4);
        // The type is checked separately because toUInt() would also accept a signed number or a
        // text.
        QCOMPARE(done[0].userType(), int(QMetaType::UInt));
        QCOMPARE(done[0].toUInt(), 0u);
        QCOMPARE(done[1].toInt(), -1);
        QCOMPARE(done[2].toInt(), -1);
        const QVariantMap res = done[3].toMap();
        QCOMPARE(res.value("name").toString(), FOLDER_RESOURCES);
        QCOMPARE(res.value("total").toUInt(), 2u);
        QCOMPARE(res.value("i").toUInt(), 2u); // after Default and Other

        const QStringList files = yearFiles();
        QCOMPARE(files.size(), 3);
        const QString year = ut::time::getYearStr();
        QMap<QString, QString> bySize; // "w.h" -> year/name
        for (const QString& f : files) {
            QVERIFY2(PERMANENT.match(f).hasMatch(), qPrintable(f));
            // Counted from the end, so the time part doesn't matter: 20240101120000.123.4.3.png
            // splits into five parts, and the third and second from the end give the key "4.3".
            const QStringList parts = f.split('.');
            bySize.insert(parts[parts.size() - 3] + '.' + parts[parts.size() - 2], year + '/' + f);
        }
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + bySize["4.3"]), a);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + bySize["5.2"]), b);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + bySize["7.1"]), c);

        const QString resId = QString::number(res.value("id").toUInt());
        // Order of creation follows the first appearance in the text, b before c. The second
        // reference to b adds no further item.
        QCOMPARE(column("select img from pk where cid=" + resId + " order by id"),
                 (QStringList{bySize["5.2"], bySize["7.1"]}));
        const QStringList ids = column("select id from pk where cid=" + resId + " order by id");
        QCOMPARE(column("select cont from pk where cid=1"),
                 QStringList{
                     QStringLiteral("see\n!(%1)\n!(%2)\n!(%1)").arg(bySize["5.2"], bySize["7.1"])});
        QCOMPARE(column("select img from pk where cid=1"), QStringList{bySize["4.3"]});
        // Each id has a # on both sides, with neighbours sharing one: ids 2 and 3 are stored as
        // #2#3#.
        QCOMPARE(column("select refimgids from pk where cid=1"),
                 QStringList{'#' + ids[0] + '#' + ids[1] + '#'});
        QCOMPARE(column("select jm from pk where cid=1"), QStringList{"0"});

        // A later import reuses "resources".
        QCOMPARE(import(preview(writeItem(QString(), "!(1999/c.7.1.png)")))[3].toMap().value("id"),
                 res.value("id"));
        QCOMPARE(column("select count(*) from col where name='resources'"), QStringList{"1"});
    }

    // The same previewed file imported twice gives two items with their own images.
    void sameFileTwice() {
        // Previewed once and imported twice, so the first import has to leave the preview's images
        // in place for the second.
        const QVariantMap pk = preview(writeItem("1999/a.4.3.png", "!(1999/b.5.2.png)"));
        import(pk);
        import(pk);
        // Two images for each of the two imports; nothing is shared between the items.
        QCOMPARE(yearFiles().size(), 4);
        const QStringList items = column("select img from pk where cid=1 order by id");
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0] != items[1]);
        QVERIFY(QFile::exists(cfg.img_dir + '/' + items[0]));
        QVERIFY(QFile::exists(cfg.img_dir + '/' + items[1]));
        const QStringList texts = column("select cont from pk where cid=1 order by id");
        // The source text is the same, but each item's reference was rewritten to the name of its
        // own copy.
        QVERIFY(texts[0] != texts[1]);
    }

    // Without images no resources collection is made; the answer carries the existing one, or 0.
    void withoutImages() {
        // The new database already has "resources", so the answer names it although this import
        // stores no image.
        const QVariantMap pk = preview(writeItem(QString(), "just words"));
        QCOMPARE(import(pk)[3].toMap().value("name").toString(), FOLDER_RESOURCES);
        runOnDb([] { colDao.del(colDao.getIDByName(FOLDER_RESOURCES)); });
        const QVariantList done = import(pk);
        QCOMPARE(done[3], QVariant(0));
        QCOMPARE(column("select count(*) from col where name='resources'"), QStringList{"0"});
        QCOMPARE(column("select cont from pk where cid=1"),
                 (QStringList{"just words", "just words"}));
    }

    // References that are not this file's images stay as they are and make no resource item.
    void foreignReferencesUnchanged() {
        const QVariantMap pk = preview(writeItem(QString(), "!(1999/b.5.2.png)"));
        QVariantMap m = pk;
        // Carries the right uuid, but an index and a size that no image of this file has. Matching
        // on the folder alone would wrongly rewrite it.
        const QString other = "tmp/" + pk.value("uuid").toString() + "/7.9.9.png";
        m.insert("cont", pk.value("cont").toString() + "\n!(" + other + ")\n!(2020/x.1.1.png)");
        import(m);
        const QString cont = column("select cont from pk where cid=1").value(0);
        QVERIFY(cont.endsWith("\n!(" + other + ")\n!(2020/x.1.1.png)"));
        QVERIFY(cont.startsWith("!(" + ut::time::getYearStr() + '/'));
        // In a new database collection 2 is "resources". Three references are in the text, but
        // only the file's own image makes an item.
        QCOMPARE(column("select count(*) from pk where cid=2"), QStringList{"1"});
    }

    // An identifier that is no file's is refused: nothing stored, nothing copied.
    void refusesIdentifier() {
        QVariantMap m;
        m.insert("uuid", "../../../../outside");
        m.insert("img", "/tmp/../../../../outside/0.4.3.png");
        m.insert("cont", "x");
        m.insert("jm", 0);
        // A refusal still reports its end, with 0 in place of the collection, and one status text
        // goes to the window.
        const QVariantList done = import(m);
        QCOMPARE(done[3], QVariant(0));
        QCOMPARE(column("select count(*) from pk"), QStringList{"0"});
        QVERIFY(!QDir(yearDir()).exists());
        QCOMPARE(window.stats.size(), 1);
    }

    // Dropped files arrive as percent-encoded URLs.
    void fileUrl() {
        const QString file = writeItem(QString(), "url");
        // The space and the é both change under percent-encoding, so a path that wasn't decoded
        // would not be found.
        const QString spaced = cfg.file_dir + "/with space é.vy";
        QVERIFY(QFile::copy(file, spaced));
        const QString url = QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded);
        QVERIFY(url.contains("%20"));
        QCOMPARE(preview(url).value("cont").toString(), QStringLiteral("url"));
        // The same location as a URL with nothing encoded must open too, and a plain path comes
        // back unchanged.
        QCOMPARE(preview("file://" + spaced).value("cont").toString(), QStringLiteral("url"));
        QCOMPARE(preview(spaced).value("file").toString(), spaced);
        QCOMPARE(ut::file::localPath("file:///tmp/a.vy"), QStringLiteral("/tmp/a.vy"));
    }

    // An encrypted file: without password it is imported encrypted, image bytes as they are;
    // a wrong password is reported and delivers nothing; the right one gives the plain item.
    void encryptedFile() {
        const QString pwd = "pw";
        const QByteArray enc = ut::cipher::encryptAES(pwd, a);
        QDir().mkpath(cfg.img_dir + "/1999");
        ut::file::writeData(cfg.img_dir + "/1999/e.4.3.png", enc, ut::PERM_DATA);
        const QString file = writeItem("1999/e.4.3.png", ut::cipher::encryptTextAES(pwd, "secret"),
                                       VYContent::Encrypted);

        const QVariantMap locked = preview(file);
        QCOMPARE(locked.value("jm").toUInt(), 1u);
        import(locked);
        QCOMPARE(column("select jm from pk where cid=1"), QStringList{"1"});
        const QString img = column("select img from pk where cid=1").value(0);
        // The size can't be read from encrypted bytes, so the permanent name carries 0.0 in place
        // of 4.3.
        QVERIFY(img.endsWith(".0.0.png"));
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + img), enc);

        window.stats.clear();
        // Calls the facade directly because preview() keeps its callback id to itself, and the id
        // is needed to show that no answer came.
        const unsigned int cb = ++nextCb;
        facade->openVYFile(file, "wrong", cb);
        settle();
        QVERIFY(!window.answers.contains(cb));
        QCOMPARE(window.stats.size(), 1);

        const QVariantMap open = preview(file, pwd);
        QCOMPARE(open.value("jm").toUInt(), 0u);
        QCOMPARE(open.value("cont").toString(), QStringLiteral("secret"));
        import(open);
        // The locked item from above is still in collection 1, so jm=0 is needed to pick out the
        // plain one.
        QCOMPARE(column("select cont from pk where cid=1 and jm=0"), QStringList{"secret"});
        const QString plainImg = column("select img from pk where cid=1 and jm=0").value(0);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + plainImg), a);
        QVERIFY(!ut::file::toByteArray(cfg.log_file).contains("secret"));
    }

    // An encrypted file opened with its password and then imported without it: only the
    // encrypted image the item refers to is copied, never the decrypted preview beside it. Its
    // decryption later gives the image the name of its real size.
    void encryptedImportThenDecrypt() {
        const QString pwd = "pw";
        const QByteArray enc = ut::cipher::encryptAES(pwd, a);
        QDir().mkpath(cfg.img_dir + "/1999");
        ut::file::writeData(cfg.img_dir + "/1999/e.4.3.png", enc, ut::PERM_DATA);
        // The template is filled three times: with the exported name, with the name after the
        // import and with the name after decryption.
        const QString text = "secret\n!(%1)";
        const QString file =
            writeItem("1999/e.4.3.png", ut::cipher::encryptTextAES(pwd, text.arg("1999/e.4.3.png")),
                      VYContent::Encrypted);

        const QVariantMap open = preview(file, pwd);
        const QString uuid = open.value("uuid").toString();
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + "/tmp/" + uuid + "/0.4.3.png"), a);
        const QVariantMap locked = preview(file);
        QCOMPARE(locked.value("jm").toUInt(), 1u);
        import(locked);
        // Opening with the password left a decrypted image in the preview folder, so copying that
        // folder's whole content would give more than one file.
        QCOMPARE(yearFiles().size(), 1);
        const QString img = column("select img from pk where cid=1").value(0);
        QVERIFY2(img.endsWith(".0.0.png"), qPrintable(img));
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + img), enc);

        // Decrypted and confirmed: the image gets a name with its size, and so does the item's own
        // reference to it (put into its text here, as an edit before the encryption would).
        const unsigned int id = column("select id from pk where cid=1").value(0).toUInt();
        const QString shown = text.arg(img);
        runOnDb([&] { pkDao.updatePK(id, ut::cipher::encryptTextAES(pwd, shown), 1, 1); });
        unsigned int cb = ++nextCb;
        facade->decrypt(id, pwd, cb);
        settle();
        QCOMPARE(window.answers.value(cb).toMap().value("cont").toString(), shown);
        cb = ++nextCb;
        // decrypt() above only delivered the plain text; this call confirms it, and the stored
        // text, jm and image name are checked after it. An answer of 0 is expected.
        facade->ensureEncryptOrDecrypt(id, shown, cb);
        settle();
        QCOMPARE(window.answers.value(cb), QVariant(0));
        // Under a new name in the same folder (the commit never writes over a file).
        const QString sized = column("select img from pk where cid=1").value(0);
        QVERIFY2(sized.endsWith(".4.3.png") && sized != img, qPrintable(sized));
        QCOMPARE(sized.section('/', 0, 0), img.section('/', 0, 0));
        QCOMPARE(column("select cont from pk where cid=1"), QStringList{text.arg(sized)});
        QCOMPARE(column("select jm from pk where cid=1"), QStringList{"0"});
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + sized), a);
        // The encrypted file must be gone once the item points to the new name, which leaves one
        // file in the year folder.
        QVERIFY(!QFile::exists(cfg.img_dir + '/' + img));
        QCOMPARE(yearFiles().size(), 1);
    }

    // A taken name gets a counter in its time part; the file there is left alone.
    void permanentNamesNeverCollide() {
        const QString dir = home.path() + "/names";
        QDir().mkpath(dir);
        // The content is not a PNG, so any overwriting of the taken name would show in the
        // comparison below.
        ut::file::writeData(dir + "/20240101120000.123.4.3.png", "mine", ut::PERM_DATA);
        const QString from = cfg.img_dir + "/1999/a.4.3.png";
        // The time part and the ending are passed separately because the counter goes between
        // them: _1 for the first copy, _2 once that name is taken too.
        QCOMPARE(copyImageAs(from, dir, "20240101120000.123", ".4.3.png"),
                 QStringLiteral("20240101120000.123_1.4.3.png"));
        QCOMPARE(copyImageAs(from, dir, "20240101120000.123", ".4.3.png"),
                 QStringLiteral("20240101120000.123_2.4.3.png"));
        QCOMPARE(ut::file::toByteArray(dir + "/20240101120000.123.4.3.png"), QByteArray("mine"));
        QCOMPARE(ut::file::toByteArray(dir + "/20240101120000.123_2.4.3.png"), a);
    }

    // The database is closed through its worker while that worker still runs; only then are both
    // told to close and waited for.
    void cleanupTestCase() {
        runOnDb([] { db.close(); });
        DB_Async.close();
        Com_Async.close();
        DB_Async.wait(5000);
        Com_Async.wait(5000);
    }
};

// A main without a GUI application is enough, as QImage can write and read PNG files without one.
QTEST_GUILESS_MAIN(TstVYImport)
#include "tst_vyimport.moc"
