// `vesperly-cli import-kindle` as a user runs it: the report of what was read, the dry run, and
// files that hold no readable clippings.
#include "testenv.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

const QString FIXTURES = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/");

using Run = CliRun;

Run cli(const TestHome& home, const QStringList& args) {
    return runCli(home.env(), args);
}

// The JSON document of an output; on standard error it is the line that holds it.
QJsonObject json(const QString& text) {
    const int at = text.indexOf(QLatin1Char('{'));
    return QJsonDocument::fromJson(text.mid(qMax(at, 0)).toUtf8()).object();
}

} // namespace

class TstKindleCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "Asia/Shanghai"); }

    // The dry run prints the report the import will give and stores nothing; the import then
    // gives it; a dry run after that finds every clipping known.
    void dryRunThenImport() {
        TestHome home;
        const QString file = FIXTURES + QStringLiteral("nl.txt");
        Run r = cli(home, {"import-kindle", "--dry-run", file});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("DRY RUN (NOTHING STORED)"), qPrintable(r.out));
        for (const char* line :
             {"\nclippings +61\n", "\nnew notes +42\n", "\nnew books +7\n", "\nbookmarks +16\n",
              "\nunreadable +0\n", "\nmerged \\(resized highlights\\) +3\n"})
            QVERIFY2(r.out.contains(QRegularExpression(QLatin1String(line))), line);

        r = cli(home, {"--json", "import-kindle", file});
        QCOMPARE(r.status, 0);
        QJsonObject o = json(r.out);
        QCOMPARE(o["dry_run"].toBool(), false);
        QCOMPARE(o["clippings"].toInt(), 61);
        QCOMPARE(o["notes_added"].toInt(), 42);
        QCOMPARE(o["merged"].toInt(), 3);
        QCOMPARE(o["books_added"].toInt(), 7);
        QCOMPARE(o["known"].toInt(), 0);
        QCOMPARE(o["bookmarks"].toInt(), 16);
        QCOMPARE(o["limit_notices"].toInt(), 0);
        QCOMPARE(o["unreadable"].toInt(), 0);

        r = cli(home, {"--json", "import-kindle", "--dry-run", file});
        QCOMPARE(r.status, 0);
        o = json(r.out);
        QCOMPARE(o["dry_run"].toBool(), true);
        QCOMPARE(o["notes_added"].toInt(), 0);
        QCOMPARE(o["merged"].toInt(), 0);
        QCOMPARE(o["known"].toInt(), 45);
        r = cli(home, {"--json", "books"});
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 7);
    }

    // The notes of a book give their page in a column of their own and in --json, and a typed
    // note the highlight it belongs to; superseded highlights are not listed.
    void notesWithPagesAndHighlights() {
        TestHome home;
        QCOMPARE(cli(home, {"import-kindle", FIXTURES + QStringLiteral("merge.txt")}).status, 0);
        Run r = cli(home, {"--json", "books", "b Merge"});
        QCOMPARE(r.status, 0);
        const QString wid = QString::number(
            QJsonDocument::fromJson(r.out.toUtf8()).array().first().toObject()["id"].toInt());
        r = cli(home, {"--json", "notes", wid});
        QCOMPARE(r.status, 0);
        const QJsonArray notes = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(notes.size(), 13);
        QHash<QString, QJsonObject> byText;
        for (const QJsonValue& v : notes)
            byText.insert(v.toObject()["text"].toString(), v.toObject());
        QVERIFY(!byText.contains("The quick brown fox"));
        const QJsonObject typed = byText.value("annotated passage");
        QCOMPARE(typed["highlight"].toInt(),
                 byText.value("An annotated passage here.")["id"].toInt());
        QCOMPARE(byText.value("An annotated passage here.")["highlight"].toInt(), 0);
        QCOMPARE(byText.value("From the preface.")["page"].toString(), QStringLiteral("xi"));
        QCOMPARE(byText.value("A long sentence that the reader cut")["page"].toString(),
                 QStringLiteral("12"));
        r = cli(home, {"notes", wid});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("ID  PAGE  POSITION"), qPrintable(r.out));
        QVERIFY2(r.out.contains(QRegularExpression("\\n\\d+ +xi +133-134 ")), qPrintable(r.out));
    }

    // A file without clippings, or whose clippings none can be read, is a failure (status 1)
    // with a message; with --json the message is JSON too.
    void notAClippingsFile() {
        TestHome home;
        const QString notes = home.path() + QStringLiteral("/notes.txt");
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Shopping\n- milk\n");
        f.close();
        Run r = cli(home, {"import-kindle", notes});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("vesperly-cli: No Kindle clippings found in notes.txt\n"),
                 qPrintable(r.err));
        r = cli(home, {"--json", "import-kindle", notes});
        QCOMPARE(r.status, 1);
        QCOMPARE(json(r.err)["error"].toString(),
                 QStringLiteral("No Kindle clippings found in notes.txt"));

        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Book (A)\n- Koreader Highlight Page 94 | Added on Sunday\n\nx\n==========\n");
        f.close();
        r = cli(home, {"import-kindle", notes});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("- Koreader Highlight Page 94 | Added on Sunday"),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstKindleCli)
#include "tst_kindle_cli.moc"
