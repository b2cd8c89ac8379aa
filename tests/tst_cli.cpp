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
#include <QtTest>

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

const QString kClippings = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/zh-location-bom.txt");

Run cli(const TestHome& home, const QStringList& args, const QByteArray& input = QByteArray(),
        bool withTerminalVars = true) {
    QProcess p;
    QProcessEnvironment env = home.env();
    if (!withTerminalVars) {
        // As cron runs it: no terminal, a bare environment.
        env = QProcessEnvironment();
        env.insert("HOME", home.path());
        env.insert("TMPDIR", home.path() + "/tmp");
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("TZ", qEnvironmentVariable("TZ"));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VESPERLY_CLI_BIN), args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    Run r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QJsonValue json(const Run& r) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(r.out.toUtf8(), &e);
    if (e.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << r.out.left(200);
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

} // namespace

class TstCli : public QObject {
    Q_OBJECT
private slots:
    void everyCommand() {
        TestHome home;
        Run r = cli(home, {"--json", "import-kindle", kClippings});
        QCOMPARE(r.status, 0);
        QJsonObject o = json(r).toObject();
        QCOMPARE(o["books_added"].toInt(), 9);
        QCOMPARE(o["notes_added"].toInt(), 334);
        QCOMPARE(o["skipped"].toInt(), 0);
        QVERIFY(!r.err.contains("importing [")); // no bar without a terminal

        r = cli(home, {"import-kindle", kClippings});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QRegularExpression("\\nnotes added +0\\n")) &&
                     r.out.contains(QRegularExpression("\\nknown \\(skipped\\) +334\\n")),
                 qPrintable(r.out));

        r = cli(home, {"--json", "books"});
        const QJsonArray books = json(r).toArray();
        QCOMPARE(books.size(), 9);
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
        for (int i = 1; i < notes.size(); ++i)
            QVERIFY(notes[i - 1]["time"].toInt() >= notes[i]["time"].toInt());
        r = cli(home, {"notes", QString::number(books[0]["id"].toInt())});
        QVERIFY(r.out.startsWith("ID"));

        // Items: text from an argument, from standard input, and an image.
        r = cli(home, {"add", "first item #not-a-tag"});
        QCOMPARE(r.status, 0);
        const int first = r.out.trimmed().toInt();
        QVERIFY(first > 0);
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
        QVERIFY2(stored.endsWith(".6.4.png"), qPrintable(stored));
        QVERIFY(ut::file::exists(home.baseDir() + "/imgs/" + stored));
        r = cli(home, {"add", "--collection", "2", "in resources"});
        QCOMPARE(r.status, 0);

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
        QVERIFY(ut::file::toByteArray(r.out.trimmed()).startsWith("%PDF"));
        r = cli(home, {"export", "vy", "--item", QString::number(first)});
        QCOMPARE(r.status, 0);
        const QString vyFile = r.out.trimmed();
        QVERIFY(vyFile.endsWith(".vy"));
        r = cli(home, {"export", "html", "--item", "999999"});
        QCOMPARE(r.status, 1);

        r = cli(home, {"--json", "open-vy", vyFile});
        QCOMPARE(r.status, 0);
        QCOMPARE(json(r).toObject()["cont"].toString(), QStringLiteral("first item #not-a-tag"));
        r = cli(home, {"--json", "import-vy", vyFile});
        QCOMPARE(r.status, 0);
        const int imported = json(r).toObject()["id"].toInt();
        r = cli(home, {"--json", "show", QString::number(imported)});
        QCOMPARE(json(r).toObject()["cont"].toString(), QStringLiteral("first item #not-a-tag"));
        r = cli(home, {"open-vy", png});
        QCOMPARE(r.status, 1);
        QVERIFY(!r.err.isEmpty());
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << "Usage:";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command";
        QTest::newRow("missing argument") << QStringList{"show"} << "missing argument";
        QTest::newRow("bad id") << QStringList{"show", "12x"} << "must be a positive number";
        QTest::newRow("zero id") << QStringList{"items", "0"} << "must be a positive number";
        QTest::newRow("bad sort") << QStringList{"notes", "1", "--sort", "z"} << "--sort";
        QTest::newRow("unknown option") << QStringList{"books", "--frob"} << "no option --frob";
        QTest::newRow("option value missing")
            << QStringList{"items", "1", "--from"} << "needs a value";
        QTest::newRow("too many") << QStringList{"show", "1", "2"} << "too many";
        QTest::newRow("two targets")
            << QStringList{"export", "html", "--item", "1", "--book", "2"} << "one of";
        QTest::newRow("batch") << QStringList{"export", "pdf", "--collection", "1", "--batch"}
                               << "--batch";
        QTest::newRow("bad format") << QStringList{"export", "doc", "--item", "1"} << "format";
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
        r = cli(home, {"notes", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("--sort p|t"));
    }

    void writingRefusedWhileTheAppRuns() {
        TestHome home;
        home.writeCfg("log.level=info");
        AppProcess running(home);
        QVERIFY(running.waitForLog(home.path() + "/vesperly/log.txt", "vesperly started"));
        Run r = cli(home, {"add", "x"});
        QCOMPARE(r.status, 3);
        QVERIFY(r.err.contains("close the app"));
        r = cli(home, {"import-kindle", kClippings});
        QCOMPARE(r.status, 3);
        r = cli(home, {"--json", "collections"}); // reading works meanwhile
        QCOMPARE(r.status, 0);
        QCOMPARE(json(r).toArray().size(), 2);
        QCOMPARE(running.terminate(), 0);
        QCOMPARE(cli(home, {"add", "x"}).status, 0);
    }

    void importFromCronMatchesTheApp() {
        TestHome byCli;
        const Run r = cli(byCli, {"import-kindle", kClippings}, QByteArray(), false);
        QCOMPARE(r.status, 0);
        QVERIFY(!r.err.contains("importing"));

        // The same file through the facade, as the window imports it.
        TestHome byApp;
        byApp.enter();
        initPath();
        initDB();
        DB_Async.start();
        App a;
        a.import(kClippings, nullptr);
        QVERIFY(DB_Async.finish(60000));
        const QString sqlWork = "select id,name,author,time,t from work order by id";
        const QString sqlNote = "select id,wid,pos0,pos1,time,cont,bj,del from note order by id";
        const QString cliDb = byCli.baseDir() + "/vesperly.data";
        const QString appDb = byApp.baseDir() + "/vesperly.data";
        QCOMPARE(queryRows(cliDb, sqlWork), queryRows(appDb, sqlWork));
        QCOMPARE(queryRows(cliDb, sqlNote).size(), 334);
        QCOMPARE(queryRows(cliDb, sqlNote), queryRows(appDb, sqlNote));
    }
};

QTEST_MAIN(TstCli)
#include "tst_cli.moc"
