// Handing files to the desktop with real processes: an editor script, stand-ins for xdg-open and
// the terminal found first in PATH, and a FileManager1 service on the test's session bus.
#include "content/export.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "platform/opener.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// Checks how files are handed to outside programs, along with some text, HTML and folder-listing
// helpers, by what reaches the other side. Small shell scripts in a temporary folder, which is the
// whole PATH, play the desktop's programs and write their arguments to log files; FileManager
// records calls made over D-Bus. Root is set as the root object and collects status messages and
// callbacks. Started programs run at their own pace, so cases poll the logs instead of reading
// them once. init() empties the folder and the status list before every case, so a case must first
// write the programs it wants found.
class Root : public QObject {
    Q_OBJECT
public:
    QList<QVariantList> stats;
    QList<QVariantList> callbacks;
    // Takes QVariant arguments like a function written in QML, and Q_INVOKABLE lets it be called
    // by name, so the name and parameter types have to stay as they are.
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        stats << QVariantList{code, text};
    }
    Q_INVOKABLE void onCallback(const QVariant& id, const QVariant& v) {
        callbacks << QVariantList{id, v};
    }
};

// Stands in for the desktop's file manager.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Exported over D-Bus under the interface name given above. The slot's name and argument types
    // form the method a caller addresses, which is why the unused startupId stays.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId)
        shown << uris;
    }
};

namespace {

// Success is an empty string from writeData(). QCOMPARE returns from this helper only, so after a
// failure the calling case is marked failed but still runs on.
void writeScript(const QString& path, const QString& body) {
    QCOMPARE(ut::file::writeData(path, ("#!/bin/sh\n" + body).toUtf8(), ut::PERM_EXEC), QString());
}

// A program that writes each of its arguments as one line to `log`.
void recorder(const QString& path, const QString& log) {
    // The quoted "$@" keeps an argument with blanks in one piece, hence on one line. Output is
    // appended, so a case that starts the program twice has to remove the log in between.
    writeScript(path, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " + Opener::shellQuote(log) +
                          "; done\n");
}

QStringList lines(const QString& path) {
    QStringList l = ut::file::allLines(path);
    // Text ending in a newline can split into an empty last element. One such element is dropped;
    // blank lines before it still count, so an empty argument in the middle would show.
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

class TstOpener : public QObject {
    Q_OBJECT
    TestHome home;
    QTemporaryDir bin; // the only folder in PATH: programs not put there do not exist
    Root root;
    QByteArray oldPath;

    // Logs lie in the same folder as the scripts, so init() clears both together.
    QString log(const QString& name) const { return bin.path() + "/" + name + ".log"; }

private slots:
    void initTestCase() {
        home.enter();
        initPath();
        setRootObject(&root);
        // The old PATH is saved before it is replaced, for cleanupTestCase() to put back. The
        // worker starts after that, so it sees the final environment.
        oldPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        DB_Async.start();
    }
    void cleanupTestCase() {
        qputenv("PATH", oldPath);
        DB_Async.close();
        DB_Async.wait(2000);
    }
    // Qt runs this before every data row as well, so no script or log passes from one row to the
    // next. The callbacks list is not cleared here; plainText() does that itself.
    void init() {
        root.stats.clear();
        for (const QString& f : QDir(bin.path()).entryList(QDir::Files))
            QFile::remove(bin.path() + "/" + f);
        cfg.editor = "TextEdit";
    }

    void shellQuote_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/tmp/pk_1"
                               << "'/tmp/pk_1'";
        QTest::newRow("empty") << ""
                               << "''";
        // A single quote cannot be escaped inside single quotes: the word is closed, an escaped
        // quote is added, and a new quoted part opens. So it's becomes 'it', \' and 's' joined
        // together.
        QTest::newRow("quote") << "it's"
                               << "'it'\\''s'";
        QTest::newRow("substitution") << "$(rm -rf x) `y` \"z\""
                                      << "'$(rm -rf x) `y` \"z\"'";
    }
    void shellQuote() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(Opener::shellQuote(text), quoted);
        // The shell reads it back as the very same word.
        QProcess sh;
        // printf '%s' adds no newline, so the output has to equal the text exactly, down to no
        // output at all for the empty row.
        sh.start("/bin/sh", {"-c", "printf '%s' " + quoted});
        QVERIFY(sh.waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), text);
    }

    // The editor setting names a program that gets the path as its only argument.
    void editorProgramEditsTheFile() {
        // The blank in the program's own name shows that the setting is taken as one path and is
        // not split into a command with arguments.
        const QString editor = bin.path() + "/my editor";
        // The script logs its argument count and then appends to "$1". A file name split at its
        // blanks would give a count above 1 and leave the real file unchanged.
        writeScript(editor, "printf '%s\\n' \"$#\" > " + Opener::shellQuote(log("argc")) +
                                "\necho 'added by the editor' >> \"$1\"\n");
        cfg.editor = editor;
        const QString file = home.path() + "/a b 'c' $(x).txt";
        ut::file::writeText(file, "first\n", ut::PERM_DATA);
        QVERIFY(opener.openFile(file));
        QTRY_COMPARE(ut::file::readFile(file), QString("first\nadded by the editor\n"));
        QTRY_COMPARE(lines(log("argc")), QStringList{"1"});
        QVERIFY(root.stats.isEmpty());
    }

    void defaultEditorAndImagesUseXdgOpen() {
        recorder(bin.path() + "/xdg-open", log("xdg"));
        // Naming an application here lets the default editor go on to xdg-open. With no answer
        // from xdg-mime, openFile() fails, as noTextEditorIsReported() shows.
        writeScript(bin.path() + "/xdg-mime", "echo org.gnome.TextEditor.desktop\n");
        QVERIFY(opener.openFile("/data/tmp/pk_7"));
        QTRY_COMPARE(lines(log("xdg")), QStringList{"/data/tmp/pk_7"});
        // The recorder appends, so without this the next comparison would find two lines.
        QFile::remove(log("xdg"));
        app->openInExternal(0, "file:///data/imgs/2024/a b.png");
        QTRY_COMPARE(lines(log("xdg")), QStringList{"/data/imgs/2024/a b.png"});
        QFile::remove(log("xdg"));
        // An empty setting behaves like "TextEdit": the path goes to xdg-open.
        cfg.editor = "";
        app->openInExternal(2, "/data/files/x.txt");
        QTRY_COMPARE(lines(log("xdg")), QStringList{"/data/files/x.txt"});
    }

    // "vi" runs vim in a terminal through a script; no path can break out of its quotes.
    void viRunsInATerminal_data() {
        QTest::addColumn<QString>("terminal");
        // Just one of the two terminals exists in each row, so the second row passes only if the
        // search goes on after x-terminal-emulator is not found.
        QTest::newRow("x-terminal-emulator") << "x-terminal-emulator";
        QTest::newRow("xterm fallback") << "xterm";
    }
    void viRunsInATerminal() {
        QFETCH(QString, terminal);
        // Logs its arguments, drops a leading -e and then becomes the command that follows, so the
        // generated script really runs and reaches the vim recorder.
        writeScript(bin.path() + "/" + terminal, "printf '%s\\n' \"$@\" > " +
                                                     Opener::shellQuote(log("term")) +
                                                     "\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n");
        recorder(bin.path() + "/vim", log("vim"));
        cfg.editor = "vi";
        // The folder name holds a single quote, a $( ) and backticks. The home path inside it
        // brings slashes of its own, so this is a chain of nested folders and needs mkpath().
        const QString dir = home.path() + "/it's $(touch " + home.path() + "/pwned) `touch x`";
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + "/pk_12";
        QVERIFY(opener.openFile(file));
        const QString script = cfg.tmp_dir + "/vi.command";
        // The "--" ends vim's options, so a file name starting with a dash would still be read as
        // a file. The terminal itself is given just the script's path.
        QTRY_COMPARE(lines(log("vim")), (QStringList{"--", file}));
        QCOMPARE(lines(log("term")), (QStringList{"-e", script}));
        QCOMPARE(fileMode(script), 0700);
        QVERIFY(!QFile::exists(home.path() + "/pwned"));
        QVERIFY(root.stats.isEmpty());
    }

    void programsThatCannotStartAreReported_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("message");
        QTest::newRow("editor") << "/nonexistent/editor"
                                << "Cannot start /nonexistent/editor";
        // init() has emptied the PATH folder, so xdg-mime is missing too. That gives the message
        // about xdg-open, not the one about no text editor.
        QTest::newRow("no xdg-open") << "TextEdit"
                                     << "Cannot start xdg-open";
        QTest::newRow("no terminal") << "vi"
                                     << "Cannot start a terminal";
    }
    void programsThatCannotStartAreReported() {
        QFETCH(QString, editor);
        QFETCH(QString, message);
        cfg.editor = editor;
        QVERIFY(!opener.openFile(home.path() + "/pk_1"));
        // Read without waiting: the failure has to be reported before openFile() returns, and
        // exactly once.
        QCOMPARE(root.stats.size(), 1);
        QCOMPARE(root.stats[0][0].toUInt(), 1u);
        QCOMPARE(root.stats[0][1].toString(), message);
    }

    // With the default editor and no application for text on the desktop, the status line says
    // so and names the setting; nothing is started.
    void noTextEditorIsReported() {
        recorder(bin.path() + "/xdg-open", log("xdg"));
        writeScript(bin.path() + "/xdg-mime", "exit 0\n"); // knows no application
        QVERIFY(!opener.openFile(home.path() + "/pk_1"));
        QCOMPARE(root.stats.size(), 1);
        QCOMPARE(root.stats[0][0].toUInt(), 1u);
        QVERIFY2(root.stats[0][1].toString().contains("No text editor was found") &&
                     root.stats[0][1].toString().contains("Settings → Editor"),
                 qPrintable(root.stats[0][1].toString()));
        // Nothing signals that a program was not started, so this gives a wrongly started xdg-open
        // time to write its log before the check.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(log("xdg")));
    }

    void openDirShowsTheFileOrItsFolder() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QFAIL("no session bus: run the tests under dbus-run-session");
        recorder(bin.path() + "/xdg-open", log("xdg"));
        // The blank and the ü have to arrive percent-encoded, since the file manager is given a
        // URI and not a path.
        const QString file = home.path() + "/files/My notes ü.pdf";
        QDir().mkpath(home.path() + "/files");
        ut::file::writeText(file, "x", ut::PERM_DATA);

        FileManager fm;
        // The object is registered before the service name, so whoever sees the name can already
        // reach the object.
        QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &fm,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
        app->openDir(file);
        QTRY_COMPARE(fm.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
        bus.unregisterService("org.freedesktop.FileManager1");
        bus.unregisterObject("/org/freedesktop/FileManager1");

        // Without a file manager on the bus the folder opens.
        app->openDir(file);
        QTRY_COMPARE(lines(log("xdg")), QStringList{home.path() + "/files"});
        // Still 1 from the first call: the second openDir() went to xdg-open alone.
        QCOMPARE(fm.shown.size(), 1);
        QVERIFY(root.stats.isEmpty());
    }

    void getFilesInDir() {
        const QString dir = home.path() + "/drop/";
        QDir().mkpath(dir);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(dir + "a.png"));
        ut::file::writeText(dir + "b.TXT", "upper-case extension", ut::PERM_DATA);
        ut::file::writeText(dir + "c.txt", "c", ut::PERM_DATA);
        ut::file::writeText(dir + ".hidden.txt", "hidden, larger than c", ut::PERM_DATA);
        ut::file::writeText(dir + "d.pdf", "d", ut::PERM_DATA);
        QFile::link(dir + "c.txt", dir + "link.txt");
        QDir().mkpath(dir + "sub.txt");
        // The expected order fits growing size: 1 byte, 21 bytes, then the PNG. Left out are the
        // upper-case extension, the PDF, the symbolic link and the folder whose name ends in .txt.
        const QStringList want{dir + "c.txt", dir + ".hidden.txt", dir + "a.png"};
        QCOMPARE(app->getFilesInDir(dir), want);
        // A file URL and a path without the final slash give the same entries, each with a single
        // slash before the name.
        QCOMPARE(app->getFilesInDir(QUrl::fromLocalFile(dir).toString()), want);
        QCOMPARE(app->getFilesInDir(home.path() + "/drop"), want);
        QCOMPARE(app->getFilesInDir(home.path() + "/missing/"), QStringList());
    }

    void plainText() {
        root.callbacks.clear();
        app->plainText("<p>one <b>two</b></p><p>three&amp;</p>", 42);
        // The answer comes through onCallback() before plainText() returns, carrying the number
        // that was passed in, so no wait is needed.
        QCOMPARE(root.callbacks.size(), 1);
        QCOMPARE(root.callbacks[0][0].toUInt(), 42u);
        QCOMPARE(root.callbacks[0][1].toString(), QString("one two\nthree&"));
    }

    void extractName_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("stem");
        QTest::newRow("heading") << "# Meeting: 5/6\nbody" << 16 << "Meeting_56";
        // A heading further down wins over the first line; without one, as in the rows below, the
        // name comes from the start of the text.
        QTest::newRow("heading later") << "intro\n# Plan *B*?\n" << 16 << "Plan_B";
        QTest::newRow("cut to length") << "a rather long first line" << 16 << "a_rather_long_fi";
        QTest::newRow("punctuation only") << ",.:/?" << 16 << "";
        QTest::newRow("full width colon") << "标题：二" << -1 << "标题二";
        QTest::newRow("line break") << "ab\ncd" << 16 << "ab_cd";
        QTest::newRow("surrounding breaks") << "\n\nab\n" << 16 << "ab";
        // The emoji takes two UTF-16 units, so a limit of 4 would cut it in half after "abc"; it
        // is dropped whole.
        QTest::newRow("no half emoji") << "abc😀" << 4 << "abc";
        QTest::newRow("first 200 characters") << QString(300, 'x') << -1 << QString(200, 'x');
        // 200 bytes of UTF-8 hold 66 three-byte characters.
        QTest::newRow("long book name")
            << "# " + QString(120, QChar(0x4E66)) << -1 << QString(66, QChar(0x4E66));
    }
    void extractName() {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, stem);
        // The leading :: is needed because this method has the same name and would hide the
        // function under test.
        QCOMPARE(::extractName(text, length), stem);
    }

    void mainImgConvHtml() {
        QCOMPARE(::mainImgConvHtml(""), QString());
        // Width and height come from the last two numbers in the file name: 1040 by 780 is shown
        // at 520 by 390, while 300 by 100 below keeps its size.
        QCOMPARE(::mainImgConvHtml("2024/20240101120000.000.1040.780.png"),
                 "<img src='file://" + cfg.img_dir +
                     "/2024/20240101120000.000.1040.780.png' width='520' height='390'/>");
        QCOMPARE(::mainImgConvHtml("2024/x.300.100.png"),
                 "<img src='file://" + cfg.img_dir +
                     "/2024/x.300.100.png' width='300' height='100'/>");
        // A quote in the folder or the name cannot end the attribute.
        const QString dir = cfg.img_dir;
        cfg.img_dir = "/home/o'neil/imgs & more";
        const QString html = ::mainImgConvHtml("2024/it's.300.100.png");
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed folder to later code.
        cfg.img_dir = dir;
        QCOMPARE(html, QStringLiteral("<img src='file:///home/o&#39;neil/imgs &amp; more/2024/"
                                      "it&#39;s.300.100.png' width='300' height='100'/>"));
    }
};

int main(int argc, char** argv) {
    QGuiApplication a(argc, argv);
    app = new App();
    TstOpener t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_opener.moc"
