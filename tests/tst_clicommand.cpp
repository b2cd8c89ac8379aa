// The tool's commands run in this process with captured streams, as the running app runs a
// forwarded command: the same output and statuses, from any thread but the database worker's.
#include "cli/cli.h"
#include "content/vy.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "store/pkdao.h"
#include "testenv.h"
#include "util/cipher.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <thread>

namespace {

// What one in-process command left behind. The status starts at -1, a value none of the tests
// expects, so a result that was never filled in cannot pass for success.
struct Captured {
    int status = -1;
    QString out;
    QString err;
    QList<bool> starts; // the `writes` of each start call
};

// Runs one command on string streams and records each time it asks to start. The answer to such a
// request is allow for a write and yes for a read, so allow = false plays a running app that
// cannot be reached while reading still works. input is taken by value because the stream needs a
// string it can point to.
Captured run(const QStringList& args, QString input = QString(), bool allow = true) {
    Captured c;
    QTextStream out(&c.out), err(&c.err), in(&input);
    CliIo io{out, err, in, false};
    c.status = runCommand(args, io, [&c, allow](CliNeed need) {
        // Whatever is not a plain read counts as a write, so a further kind of need would be
        // refused along with the writes.
        const bool writes = need != CliNeed::Read;
        c.starts << writes;
        return allow || !writes;
    });
    return c;
}

// Lists files at any depth, hidden ones included. Folders are not listed, so a tree of empty
// folders gives an empty list, which is how lockCommands uses it.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

// The slots share one home, one database and one worker, started in initTestCase and ended in
// cleanupTestCase. Items from one slot are still there in the next, so tests take ids from a
// command's output and use high numbers such as 999 for what must not exist. Commands run on the
// test's thread or on a thread of their own, while database work goes to the worker.
class TstCliCommand : public QObject {
    Q_OBJECT
    TestHome home;

private slots:
    void initTestCase() {
        // The order matters: the home is entered before the paths are worked out, the database is
        // set up after that, and the worker has to run before the first command.
        home.enter();
        initPath();
        initDB();
        DB_Async.start();
    }

    // A command writes, reads its text from the given input and prints to the given output;
    // another reads what it stored back.
    void capturedStreams() {
        const Captured added = run({"--json", "add", "-"}, "a note\nfrom a script\n");
        QCOMPARE(added.status, 0);
        QCOMPARE(added.err, QString());
        // An accepted write asks to start exactly once; compare the refused one in statuses_data.
        QCOMPARE(added.starts, QList<bool>{true});
        const QJsonObject item = QJsonDocument::fromJson(added.out.toUtf8()).object();
        // The newline inside the text is kept and the one at its end is dropped.
        QCOMPARE(item.value("cont").toString(), QStringLiteral("a note\nfrom a script"));
        const QString id = QString::number(item.value("id").toInt());
        QVERIFY(id != "0");

        const Captured shown = run({"show", id});
        QCOMPARE(shown.status, 0);
        QCOMPARE(shown.starts, QList<bool>{false});
        // show prints other lines first, so just the ending is compared; the newline in front
        // makes sure the text begins on a line of its own.
        QVERIFY2(shown.out.endsWith("\na note\nfrom a script\n"), qPrintable(shown.out));
    }

    // Help and a command line of the wrong shape are answered without starting anything (values
    // are read by the command); a refused start is status 3.
    void statuses_data() {
        // The starts column counts how often the command asked to start. It is 0 where the command
        // line is settled by its shape alone, and 1 for a bad id, because values are read after
        // the start.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << true << 0 << 0 << QString();
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << true << 2 << 0 << "unknown command \"frobnicate\"";
        QTest::newRow("bad id") << QStringList{"show", "x"} << true << 2 << 1
                                << "ITEM_ID must be a positive number";
        // A refused write asks twice before it gives up with status 3, so two requests are
        // recorded here.
        QTest::newRow("refused write") << QStringList{"add", "text"} << false << 3 << 2
                                       << "Vesperly is running but cannot be reached";
        // allow is false here too, but show is a read and run() lets reads through. The command
        // therefore gets as far as looking for the item and ends with 1 instead of 3.
        QTest::newRow("missing item")
            << QStringList{"show", "999"} << false << 1 << 1 << "no item 999";
    }
    void statuses() {
        QFETCH(QStringList, args);
        QFETCH(bool, allow);
        QFETCH(int, status);
        QFETCH(int, starts);
        QFETCH(QString, err);
        const Captured c = run(args, QString(), allow);
        QCOMPARE(c.status, status);
        QCOMPARE(c.starts.size(), starts);
        QVERIFY2(c.err.contains(err), qPrintable(c.err));
    }

    // The app runs forwarded commands off its GUI thread; a JSON error stays one object.
    void fromAnotherThread() {
        Captured c;
        // The lambda writes to c by reference, so c may be read only after join().
        std::thread t([&c] { c = run({"items", "1", "--json"}); });
        t.join();
        QCOMPARE(c.status, 0);
        QVERIFY(QJsonDocument::fromJson(c.out.toUtf8()).isArray());
        std::thread u([&c] { c = run({"items", "99", "--json"}); });
        u.join();
        QCOMPARE(c.status, 1);
        QCOMPARE(
            QJsonDocument::fromJson(c.err.toUtf8()).object().value("error").toString(),
            QStringLiteral(
                "there is no collection 99; \"vesperly-cli collections\" lists the collections"));
    }

    // encrypt and decrypt with the password on standard input, and exchange files of an
    // encrypted item in either cipher: what each answers, and what it leaves stored.
    void lockCommands() {
        ut::cipher::testing::fixRandom(QByteArray(), QByteArray(), ut::cipher::Cost{1, 8});
        QImage picture(6, 4, QImage::Format_RGB32);
        picture.fill(qRgb(1, 2, 3));
        QVERIFY(picture.save(home.path() + "/pic.png"));
        const Captured added =
            run({"add", "--image", home.path() + "/pic.png", "a secret line 秘密"});
        QCOMPARE(added.status, 0);
        const QString id = added.out.trimmed();
        // Reads the stored text straight from the database, past the command layer. The DAO is
        // called on the worker through runOnDb(), which has to return after the lambda has run,
        // since pk is a local of this function. An item that is gone gives an empty string.
        auto cont = [&] {
            std::unique_ptr<PK> pk;
            runOnDb([&] { pk = pkDao.getPK(id.toUInt()); });
            return pk ? pk->cont : QString();
        };

        // No password option and an empty password are usage errors, 2; a good password for an
        // item that does not exist is 1. The check after these calls shows that none of them
        // changed the stored text.
        QCOMPARE(run({"encrypt", id}).status, 2);
        QCOMPARE(run({"encrypt", id, "--password-stdin"}, "\n").status, 2);
        QCOMPARE(run({"encrypt", "999", "--password-stdin"}, "pw\n").status, 1);
        QCOMPARE(cont(), QStringLiteral("a secret line 秘密"));
        // A password given for an item that is not encrypted is turned down and not silently
        // ignored.
        const Captured plainExport =
            run({"export", "vy", "--item", id, "--password-stdin"}, "pw\n");
        QCOMPARE(plainExport.status, 1);
        QVERIFY2(plainExport.err.contains("not encrypted"), qPrintable(plainExport.err));

        const Captured locked = run({"encrypt", id, "--password-stdin"}, "pw\n");
        QCOMPARE(locked.status, 0);
        QCOMPARE(locked.out.trimmed(), id);
        const QString stored = cont();
        // The prefix marks text in the new cipher; the export checks below tell the two ciphers
        // apart by it.
        QVERIFY2(stored.startsWith("vy2:"), qPrintable(stored));
        // A second encrypt is refused, so the text cannot end up wrapped in two layers.
        const Captured again = run({"encrypt", id, "--password-stdin"}, "pw\n");
        QCOMPARE(again.status, 1);
        QVERIFY2(again.err.contains("already encrypted"), qPrintable(again.err));

        const Captured wrong = run({"decrypt", id, "--password-stdin"}, "not it\n");
        QCOMPARE(wrong.status, 1);
        QVERIFY2(wrong.err.contains("Wrong password, or the item is damaged."),
                 qPrintable(wrong.err));
        // With --keep-encrypted the text is only printed. The stored text must stay the same to
        // the last character, not merely be encrypted again.
        const Captured shown = run({"decrypt", id, "--password-stdin", "--keep-encrypted"}, "pw\n");
        QCOMPARE(shown.status, 0);
        QVERIFY2(shown.out.endsWith("\na secret line 秘密\n"), qPrintable(shown.out));
        QCOMPARE(cont(), stored);
        // The decrypted image was only shown: it is not left in the temporary folder.
        QCOMPARE(filesUnder(cfg.tmp_dir), QStringList());

        // As stored, the new cipher; the old one for old readers needs the password.
        auto fileText = [](const QString& out) {
            VYItem item;
            // Reading an exchange file leaves a preview folder named after the item's uuid. It is
            // removed here, or the check of the tmp folder at the end of the test would find the
            // test's own files.
            const bool read = vy.read(out.trimmed(), QString(), &item) == VYStatus::Ok;
            // The preview this read made is the test's own.
            QDir(cfg.img_dir + "/tmp/" + item.uuid).removeRecursively();
            return read ? item.cont : QString();
        };
        // No password is needed, because the stored cipher text goes into the file as it is.
        const Captured asStored = run({"export", "vy", "--item", id});
        QCOMPARE(asStored.status, 0);
        QCOMPARE(fileText(asStored.out), stored);
        const Captured oldNoPassword = run({"export", "vy", "--item", id, "--legacy-cipher"});
        QCOMPARE(oldNoPassword.status, 1);
        QVERIFY2(oldNoPassword.err.contains("password"), qPrintable(oldNoPassword.err));
        // The old cipher means decrypting and encrypting again, hence the password. The result is
        // decrypted with decryptTextAES() directly, which shows that the file holds the old form
        // and not merely text without the vy2: prefix.
        const Captured old =
            run({"export", "vy", "--item", id, "--legacy-cipher", "--password-stdin"}, "pw\n");
        QCOMPARE(old.status, 0);
        const QString oldText = fileText(old.out);
        QVERIFY(!oldText.startsWith("vy2:"));
        bool ok = false;
        QCOMPARE(ut::cipher::decryptTextAES("pw", oldText, &ok),
                 QStringLiteral("a secret line 秘密"));
        QVERIFY(ok);
        const Captured fresh = run({"export", "vy", "--item", id, "--password-stdin"}, "pw\n");
        QCOMPARE(fresh.status, 0);
        const QString freshText = fileText(fresh.out);
        // With the password the text is encrypted anew: still the new cipher, but different from
        // what is stored.
        QVERIFY(freshText.startsWith("vy2:") && freshText != stored);
        QCOMPARE(run({"export", "vy", "--item", id, "--password-stdin"}, "bad\n").status, 1);
        // The option belongs to vy exports, so with html it is a usage error, 2, before any
        // question of a password.
        QCOMPARE(run({"export", "html", "--item", id, "--legacy-cipher"}).status, 2);

        const Captured unlocked = run({"--json", "decrypt", id, "--password-stdin"}, "pw\n");
        QCOMPARE(unlocked.status, 0);
        QCOMPARE(QJsonDocument::fromJson(unlocked.out.toUtf8()).object().value("jm").toInt(), 0);
        QCOMPARE(cont(), QStringLiteral("a secret line 秘密"));
        // The item is plain again, so there is nothing left to decrypt.
        QCOMPARE(run({"decrypt", id, "--password-stdin"}, "pw\n").status, 1);
        // Nothing of it is left in the temporary folders.
        QCOMPARE(filesUnder(cfg.tmp_dir), QStringList());
        QCOMPARE(filesUnder(cfg.img_dir + "/tmp"), QStringList());
    }

    // The worker ends as at shutdown, with what its thread holds (the cipher library's state).
    // The common mistakes get a message that says what is wrong and what to do, word for word;
    // a usage error is followed by the command's usage (or the hint to --help). "ID" stands for
    // an item that is not encrypted.
    void messages_data() {
        // Rows here hold the full first line of the message, where statuses_data is content with a
        // part. The input column is what the command reads from standard input.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString none;
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << none << 2 << "unknown command \"frobnicate\"";
        QTest::newRow("missing argument")
            << QStringList{"show"} << none << 2 << "missing argument for show";
        QTest::newRow("too many arguments")
            << QStringList{"show", "1", "2"} << none << 2 << "too many arguments for show";
        QTest::newRow("bad id") << QStringList{"show", "x"} << none << 2
                                << "ITEM_ID must be a positive number, not \"x\"";
        QTest::newRow("unknown option")
            << QStringList{"books", "--frob"} << none << 2 << "unknown option --frob for books";
        QTest::newRow("bad page") << QStringList{"notes", "1", "--page", "x"} << none << 2
                                  << "--page must be a whole number, 0 or more, not \"x\"";
        QTest::newRow("bad sort") << QStringList{"notes", "1", "--sort", "z"} << none << 2
                                  << "--sort takes p (book order) or t (newest first)";
        QTest::newRow("no item") << QStringList{"show", "999"} << none << 1
                                 << "there is no item 999";
        QTest::newRow("no collection")
            << QStringList{"items", "99"} << none << 1
            << "there is no collection 99; \"vesperly-cli collections\" lists the collections";
        QTest::newRow("no book") << QStringList{"notes", "999"} << none << 1
                                 << "there is no book 999; \"vesperly-cli books\" lists the books";
        QTest::newRow("bad format")
            << QStringList{"export", "doc", "--item", "1"} << none << 2
            << "unknown export format \"doc\"; choose html, pdf, vy, md, csv, anki or json";
        QTest::newRow("nothing to export")
            << QStringList{"export", "html"} << none << 2
            << "say what to export with one of --item, --collection, --note, --book or "
               "--all-books";
        // One message covers both a missing item and an item without content, so the row does not
        // tell the two apart.
        QTest::newRow("export of no item")
            << QStringList{"export", "html", "--item", "99999"} << none << 1
            << "nothing was exported: there is no item 99999, or it has nothing to export";
        QTest::newRow("nothing to add")
            << QStringList{"add"} << none << 2
            << "nothing to add: give a TEXT, - to read the text from standard input, or "
               "--image FILE";
        QTest::newRow("unreadable image")
            << QStringList{"add", "--image", "/nonexistent/x.png"} << none << 1
            << "cannot read the image /nonexistent/x.png: it is missing or not a picture";
        QTest::newRow("no password")
            << QStringList{"encrypt", "ID"} << none << 2
            << "this command needs the password: add --password-stdin and write the password "
               "to standard input";
        QTest::newRow("empty password") << QStringList{"encrypt", "ID", "--password-stdin"} << "\n"
                                        << 2 << "the password read from standard input is empty";
        QTest::newRow("not encrypted")
            << QStringList{"decrypt", "ID", "--password-stdin"} << "pw\n"
            << 1 << "item ID is not encrypted, so there is nothing to decrypt";
    }
    void messages() {
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Every row adds an item of its own, so "ID" names one that no other test has encrypted.
        const Captured added = run({"add", "plain words"});
        QCOMPARE(added.status, 0);
        const QString id = added.out.trimmed();
        // This replaces the letters ID wherever they occur in an argument, so a new row must not
        // use them for anything else.
        args.replaceInStrings(QStringLiteral("ID"), id);
        // Replaces "item ID" and not a bare "ID", because messages such as "ITEM_ID must be a
        // positive number" have to stay as they are. With id 12 the last row expects "item 12 is
        // not encrypted, so there is nothing to decrypt".
        message.replace(QStringLiteral("item ID"), QStringLiteral("item ") + id);
        const Captured c = run(args, input);
        QCOMPARE(c.status, status);
        const QStringList lines = c.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), qPrintable(c.err));
        QCOMPARE(lines.first(), QStringLiteral("vesperly-cli: ") + message);
        if (status == 2) {
            // The message is followed by one line of usage or the hint, and by two for export.
            QCOMPARE(lines.size(), args.first() == QLatin1String("export") ? 3 : 2);
            QVERIFY2(lines.at(1).startsWith(QLatin1String("Usage: vesperly-cli ")) ||
                         lines.at(1) == QLatin1String("Try 'vesperly-cli --help'."),
                     qPrintable(c.err));
        } else {
            // A failed operation prints its message alone: the command line was right, so usage
            // would not help.
            QCOMPARE(lines.size(), 1);
        }
    }

    // With --json every failure is one JSON object on a line of its own, as scripts read it.
    void jsonErrorsAreLines() {
        // Three failures from different places: an item that is not there, a file that cannot be
        // opened and a command that is not known.
        for (const QStringList& args : {QStringList{"--json", "show", "999"},
                                        QStringList{"--json", "import-kindle", "/nonexistent.txt"},
                                        QStringList{"--json", "frobnicate"}}) {
            const Captured c = run(args);
            QVERIFY2(c.status != 0, qPrintable(args.join(' ')));
            // One newline, and that at the end, means a single line. A script can then read
            // standard error line by line and parse each as an object.
            QVERIFY2(c.err.endsWith(QLatin1Char('\n')) && c.err.count(QLatin1Char('\n')) == 1,
                     qPrintable(c.err));
            // Text that does not parse gives an empty object and so an empty error, which means
            // this check covers broken JSON too.
            QVERIFY2(!QJsonDocument::fromJson(c.err.toUtf8())
                          .object()
                          .value("error")
                          .toString()
                          .isEmpty(),
                     qPrintable(c.err));
        }
    }

    void cleanupTestCase() {
        // Closing comes before waiting, as the wait is for the worker to end. Both happen here
        // because home is a member and goes away with the test object, and the worker's database
        // lies in it.
        DB_Async.close();
        DB_Async.wait(5000);
    }
};

// This creates a core application without a GUI, which is enough for QImage to fill and save
// pictures.
QTEST_GUILESS_MAIN(TstCliCommand)
#include "tst_clicommand.moc"
