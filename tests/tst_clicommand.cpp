// The tool's commands run in this process with captured streams, as the running app runs a
// forwarded command: the same output and statuses, from any thread but the database worker's.
#include "cli/cli.h"
#include "core/app.h"
#include "core/async.h"
#include "core/startup.h"
#include "testenv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <thread>

namespace {

struct Captured {
    int status = -1;
    QString out;
    QString err;
    QList<bool> starts; // the `writes` of each start call
};

Captured run(const QStringList& args, QString input = QString(), bool allow = true) {
    Captured c;
    QTextStream out(&c.out), err(&c.err), in(&input);
    CliIo io{out, err, in, false};
    c.status = runCommand(args, io, [&c, allow](CliNeed need) {
        const bool writes = need != CliNeed::Read;
        c.starts << writes;
        return allow || !writes;
    });
    return c;
}

} // namespace

class TstCliCommand : public QObject {
    Q_OBJECT
    TestHome home;

private slots:
    void initTestCase() {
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
        QCOMPARE(added.starts, QList<bool>{true});
        const QJsonObject item = QJsonDocument::fromJson(added.out.toUtf8()).object();
        QCOMPARE(item.value("cont").toString(), QStringLiteral("a note\nfrom a script"));
        const QString id = QString::number(item.value("id").toInt());
        QVERIFY(id != "0");

        const Captured shown = run({"show", id});
        QCOMPARE(shown.status, 0);
        QCOMPARE(shown.starts, QList<bool>{false});
        QVERIFY2(shown.out.endsWith("\na note\nfrom a script\n"), qPrintable(shown.out));
    }

    // Help and a command line of the wrong shape are answered without starting anything (values
    // are read by the command); a refused start is status 3.
    void statuses_data() {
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
        QTest::newRow("refused write") << QStringList{"add", "text"} << false << 3 << 2
                                       << "Vesperly is running but cannot be reached";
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
        std::thread t([&c] { c = run({"items", "1", "--json"}); });
        t.join();
        QCOMPARE(c.status, 0);
        QVERIFY(QJsonDocument::fromJson(c.out.toUtf8()).isArray());
        std::thread u([&c] { c = run({"items", "99", "--json"}); });
        u.join();
        QCOMPARE(c.status, 1);
        QCOMPARE(QJsonDocument::fromJson(c.err.toUtf8()).object().value("error").toString(),
                 QStringLiteral("no collection 99"));
    }
};

QTEST_GUILESS_MAIN(TstCliCommand)
#include "tst_clicommand.moc"
