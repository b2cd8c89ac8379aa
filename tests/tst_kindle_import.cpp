// The clippings import end to end: real files from devices, a real database on the database
// worker, the facade as QML calls it, and an import killed halfway in a child process.
#include "../bench/kindle_gen.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "features/kindle/merge.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "testenv.h"
#include "util/ut.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

// Copies of real files from devices, byte for byte.
const QString FIXTURES = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/");
const QString SEP = QStringLiteral("==========");

// The main window as the import sees it.
class Window final : public QObject {
    Q_OBJECT
public:
    QList<QList<int>> finished;
    QVariant lastPath;
    bool typeIsUnsigned = true;
    QStringList stats;

    Q_INVOKABLE void setStat(const QVariant&, const QVariant& text) { stats << text.toString(); }

    Q_INVOKABLE void onFinished(const QVariant& type, const QVariant& done, const QVariant& total,
                                const QVariant& param) {
        typeIsUnsigned = typeIsUnsigned && type.userType() == QMetaType::UInt;
        finished << QList<int>{type.toInt(), done.toInt(), total.toInt(), param.toInt()};
    }
    Q_INVOKABLE void onGetLastPath(const QVariant& v) { lastPath = v; }
};

// Runs f on the database worker and waits for it.
QVariant scalar(const QString& sql) {
    QVariant v;
    runOnDb([&] {
        QSqlQuery q;
        if (q.exec(sql) && q.next())
            v = q.value(0);
    });
    return v;
}

qlonglong count(const QString& sqlTail) {
    return scalar(QStringLiteral("select count(*) ") + sqlTail).toLongLong();
}

QString clipping(const QString& book, const QString& header, const QString& text) {
    return QStringLiteral("\uFEFF") + book + "\r\n" + header + "\r\n\r\n" + text + "\r\n" + SEP +
           "\r\n";
}

QString highlightAt(const QString& clock, int loc) {
    return QStringLiteral("- 您在位置 #%1-%2的标注 | 添加于 2024年1月5日星期五 %3")
        .arg(loc)
        .arg(loc + 1)
        .arg(clock);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The child of the kill test: imports into the given database and stops for good at the first
// progress message, with notes in the open transaction, so that the parent kills it there.
class HaltHalfway final : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void onFinished(const QVariant&, const QVariant& done, const QVariant& total,
                                const QVariant&) {
        if (done.toInt() == 0 || done.toInt() >= total.toInt())
            return;
        std::fputs("half\n", stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
};

int importChild(int argc, char* argv[]) {
    QCoreApplication a(argc, argv);
    cfg.db_file = QString::fromLocal8Bit(argv[2]);
    openDatabase();
    HaltHalfway window;
    kindle::importFile(QString::fromLocal8Bit(argv[3]), &window);
    return 3; // never reached when the parent kills in time
}

} // namespace

class TstKindleImport : public QObject {
    Q_OBJECT

    TestHome home;
    App* facade = nullptr;
    Window window;
    int dbNumber = 0;

    // A fresh, empty database for each test.
    void freshDb() {
        const QString file = home.path() + QStringLiteral("/db%1.data").arg(++dbNumber);
        QVERIFY(openFreshDb(file));
    }

    // Imports through the facade and waits for the end of the import.
    void importFile(const QString& path) {
        window.finished.clear();
        window.stats.clear();
        facade->import(path, &window);
        QVERIFY(DB_Async.finish(120000));
        QTRY_VERIFY(!window.finished.isEmpty() &&
                    window.finished.last()[1] == window.finished.last()[2]);
    }

    // Imports on the database worker as the facade does, with what the import read.
    kindle::ImportStats importWithStats(const QString& path, bool dryRun = false) {
        kindle::ImportStats st;
        window.finished.clear();
        window.stats.clear();
        QPointer<QObject> target(&window);
        runOnDb([&] { kindle::importFile(path, target, &st, dryRun); });
        // The window hears of the end on its own thread.
        (void)QTest::qWaitFor([this] { return !window.stats.isEmpty(); }, 10000);
        return st;
    }

    void checkImportNow() {
        facade->checkImport();
        QVERIFY(DB_Async.finish(120000));
    }

    QString copyFixture(const QString& name) {
        const QString copy = home.path() + QStringLiteral("/copy-%1-").arg(dbNumber) + name;
        QFile::remove(copy);
        QFile::copy(FIXTURES + name, copy);
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return copy;
    }

    // The file changed after the last import: a modification time past "LAST_IMP_TIME".
    void touchAfterImport(const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const uint last = envValue(ENV_K_LAST_IMP_TIME).toUInt();
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(last + 2),
                              QFileDevice::FileModificationTime));
    }

    QString envValue(const QString& k) {
        QString v;
        runOnDb([&] { v = envDao.get(k); });
        return v;
    }

private slots:
    void initTestCase() {
        // Clipping times are local: pin the zone so that the times below hold everywhere.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        home.enter();
        DB_Async.start();
        facade = new App();
    }

    void init() { freshDb(); }

    void fixtures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("books");
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("clippings");
        QTest::addColumn<int>("limits");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("superseded");
        // Real files from devices in each language; the figures were counted by hand. Shown:
        // the notes once resized highlights are merged; superseded: the highlights so hidden.
        auto row = [](const char* file, int books, int notes, int typed, int clippings, int limits,
                      int shown, int superseded) {
            QTest::newRow(file) << QString::fromLatin1(file) + ".txt" << books << notes << typed
                                << clippings << limits << shown << superseded;
        };
        row("en-us", 36, 705, 1, 747, 0, 530, 175);
        row("en-gb-2012", 70, 346, 3, 353, 0, 343, 3);
        row("de", 29, 296, 0, 310, 0, 278, 18);
        row("fr", 6, 351, 0, 351, 0, 344, 7);
        row("es-2013", 32, 116, 26, 128, 0, 115, 1);
        row("it", 1, 4, 0, 4, 0, 4, 0);
        row("pt-br", 37, 499, 10, 503, 0, 454, 45);
        row("nl", 7, 45, 1, 61, 0, 42, 3);
        row("ja", 12, 351, 0, 351, 0, 341, 10);
        row("ru", 22, 131, 4, 138, 0, 123, 8);
        row("zh-2014-firmware", 1, 10, 1, 11, 0, 10, 0);
        row("it-en-mixed", 9, 96, 25, 99, 0, 87, 9);
        row("zh-location-bom", 9, 334, 1, 338, 0, 327, 7);
        row("zh-bom-every-title", 2, 71, 1, 89, 0, 66, 5);
    }
    // Counts, progress and settings of a first import, and a second import that adds nothing.
    void fixtures() {
        QFETCH(QString, file);
        QFETCH(int, books);
        QFETCH(int, notes);
        QFETCH(int, typed);
        QFETCH(int, clippings);
        QFETCH(int, limits);
        QFETCH(int, shown);
        QFETCH(int, superseded);
        const QString path = FIXTURES + file;
        importFile(QStringLiteral("file://") + path);
        QTRY_COMPARE(window.stats.size(), 1);
        QVERIFY2(window.stats[0].startsWith(
                     QStringLiteral("Imported %1 new notes from %2 book").arg(shown).arg(books)),
                 qPrintable(window.stats[0]));
        QCOMPARE(window.stats[0].contains(QStringLiteral("; %1 resized highlight").arg(superseded)),
                 superseded > 0);

        QCOMPARE(count("from work"), books);
        // The superseded versions are kept out of sight, so that a later import knows them.
        QCOMPARE(count("from note"), notes);
        QCOMPARE(count("from note where del=0"), shown);
        QCOMPARE(count("from note where del=2"), superseded);
        QCOMPARE(count("from note where bj=1 and del=0"), typed);
        QCOMPARE(count("from work where name like '%\uFEFF%' or author like '%\uFEFF%'"), 0);
        QCOMPARE(count("from note n left join work w on w.id=n.wid where w.id is null"), 0);
        // Each book's time is its oldest clipping's.
        QCOMPARE(count("from work w where time <> (select min(time) from note where wid=w.id)"), 0);

        // Progress from the first note on, rising, now and then rather than per note; then the
        // end. The type is the unsigned book-notes type.
        QCOMPARE(window.finished.first(), (QList<int>{1, notes > 1 ? 1 : notes, notes, 0}));
        QCOMPARE(window.finished.last(), (QList<int>{1, notes, notes, 0}));
        for (int i = 1; i < window.finished.size(); ++i) {
            QCOMPARE(window.finished[i].mid(2), (QList<int>{notes, 0}));
            QVERIFY(window.finished[i][1] > window.finished[i - 1][1]);
        }
        QVERIFY(window.typeIsUnsigned);

        QCOMPARE(envValue(ENV_K_LAST_IMP_PATH), path);
        const uint now = static_cast<uint>(QDateTime::currentSecsSinceEpoch());
        QVERIFY(qAbs(qint64(envValue(ENV_K_LAST_IMP_TIME).toUInt()) - now) <= 5);
        facade->getLastPath(&window);
        QVERIFY(DB_Async.finish(10000));
        QTRY_COMPARE(window.lastPath.toStringList(),
                     (QStringList{path, envValue(ENV_K_LAST_IMP_TIME)}));

        // Again: every clipping is known, and that is a success.
        const kindle::ImportStats again = importWithStats(path);
        QCOMPARE(window.finished, (QList<QList<int>>{{1, 0, 0, 0}}));
        QCOMPARE(count("from work"), books);
        QCOMPARE(count("from note"), notes);
        QCOMPARE(count("from note where del=0"), shown);
        QVERIFY(again.ok);
        QCOMPARE(again.merged, 0);
        QCOMPARE(again.clippings, clippings);
        QCOMPARE(again.notes, 0);
        QCOMPARE(again.limits, limits);
        QCOMPARE(again.unreadable, 0);
        QCOMPARE(again.known + again.bookmarks + again.empty + again.limits, clippings);
        QVERIFY2(window.stats[0].startsWith(QStringLiteral("No new notes; ")),
                 qPrintable(window.stats[0]));
    }

    // The files the first importer read import note for note as it stored them: text, time,
    // positions, remark flag, book and book time, in id order.
    void sameAsBefore_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("zh-location-bom") << "zh-location-bom";
        QTest::newRow("zh-bom-every-title") << "zh-bom-every-title";
    }
    void sameAsBefore() {
        QFETCH(QString, file);
        importFile(FIXTURES + file + ".txt");
        QFile f(FIXTURES + file + ".expected.tsv");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList expected =
            QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList stored;
        runOnDb([&] {
            QSqlQuery q(QStringLiteral(
                "select n.time, n.pos0, n.pos1, n.bj, w.name, w.author, w.time, n.cont from note "
                "n join work w on w.id=n.wid order by n.id"));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < 8; ++i)
                    cells << (i == 3 ? QString::number(q.value(i).toInt()) : q.value(i).toString());
                cells[7].replace(QLatin1Char('\n'), QLatin1String("\\n"));
                stored << cells.join(QLatin1Char('\t'));
            }
        });
        QCOMPARE(stored.size(), expected.size());
        for (int i = 0; i < stored.size(); ++i)
            QCOMPARE(stored[i], expected[i]);
    }

    // One small file per device language, written to show its forms, against its table of
    // expected notes: book, author, local time, positions, remark flag, text.
    void languages_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : {"lang-en-us.txt", "lang-en-gb.txt", "lang-de.txt", "lang-fr.txt",
                              "lang-es.txt", "lang-it.txt", "lang-pt-br.txt", "lang-nl.txt",
                              "lang-ja.txt", "lang-ru.txt", "lang-zh.txt"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void languages() {
        QFETCH(QString, file);
        QFile table(FIXTURES + "lang-expected.tsv");
        QVERIFY(table.open(QIODevice::ReadOnly));
        QStringList expected;
        for (const QString& line : QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'))) {
            QStringList cells = line.split(QLatin1Char('\t'));
            if (cells.size() != 8 || cells[0] != file)
                continue;
            cells[3] = QString::number(
                QDateTime::fromString(cells[3], QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .toSecsSinceEpoch());
            expected << cells.mid(1).join(QLatin1Char('\t'));
        }
        QVERIFY(expected.size() >= 4);
        const kindle::ImportStats st = importWithStats(FIXTURES + file);
        QVERIFY(st.ok);
        QCOMPARE(st.unreadable, 0);
        QVERIFY(st.bookmarks >= 1);
        QStringList stored;
        runOnDb([&] {
            QSqlQuery q(QStringLiteral("select w.name, w.author, n.time, n.pos0, n.pos1, n.bj, "
                                       "n.cont from note n join work w on w.id=n.wid order by "
                                       "n.id"));
            while (q.next())
                stored << QStringList{q.value(0).toString(), q.value(1).toString(),
                                      q.value(2).toString(), q.value(3).toString(),
                                      q.value(4).toString(), QString::number(q.value(5).toInt()),
                                      q.value(6).toString()}
                              .join(QLatin1Char('\t'));
        });
        QCOMPARE(stored, expected);
    }

    // A file that switches the device language part way: each clipping is read by its own
    // header, and the clipping-limit notices are counted, not stored.
    void mixedLanguages() {
        QByteArray all;
        for (const char* f : {"lang-en-us.txt", "lang-de.txt", "lang-ja.txt", "lang-ru.txt",
                              "lang-zh.txt", "lang-pt-br.txt"}) {
            QFile in(FIXTURES + f);
            QVERIFY(in.open(QIODevice::ReadOnly));
            all += in.readAll();
        }
        const QString path = home.path() + QStringLiteral("/mixed.txt");
        writeFile(path, all);
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(st.ok);
        QCOMPARE(st.clippings, 37);
        QCOMPARE(st.notes, 26);
        QCOMPARE(st.bookmarks, 7);
        QCOMPARE(st.limits, 4);
        QCOMPARE(st.unreadable, 0);
        // One book across the languages: the same title and author in every file.
        QCOMPARE(count("from work"), 2);
        QCOMPARE(count("from note where cont like '<%'"), 0);
        QCOMPARE(window.stats.last(),
                 QStringLiteral("Imported 26 new notes from 2 books; 7 bookmarks; 4 "
                                "clipping-limit notices"));
    }

    void sample_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<uint>("time");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("author");
        QTest::addColumn<uint>("pos0");
        QTest::addColumn<uint>("pos1");
        QTest::addColumn<bool>("bj");
        QTest::addColumn<QString>("start");
        const QString deliberate = QStringLiteral("刻意练习：如何从新手到大师");
        const QString deliberateBy =
            QStringLiteral("安德斯·艾利克森（Anders Ericsson）;罗伯特·普尔（Robert Pool）");
        QTest::newRow("first, behind a mark")
            << "zh-location-bom.txt" << 1679214396u << deliberate << deliberateBy << 609u << 609u
            << false << "我们的最终目标便是刻意练习。";
        QTest::newRow("morning") << "zh-location-bom.txt" << 1679355569u << deliberate
                                 << deliberateBy << 1403u << 1406u << false
                                 << "但如果你对这项运动有所了解";
        QTest::newRow("typed note, no mark")
            << "zh-location-bom.txt" << 1679574328u << deliberate << deliberateBy << 1849u << 0u
            << true << "此处重要.为总结";
        QTest::newRow("page header")
            << "zh-location-bom.txt" << 1681024322u << "浪潮之巅第4版"
            << "吴军" << 225u << 226u << false << "贝尔实验室的天才青年科学家香农提出了信息论。";
        QTest::newRow("nested author") << "zh-location-bom.txt" << 1685966153u << "17496328"
                                       << "(英)齐格蒙特·鲍曼" << 125u << 127u << false
                                       << "工作伦理的幌子之下演化出一种纪律伦理";
        QTest::newRow("nested title, morning 12 is midnight")
            << "zh-location-bom.txt" << 1683043210u
            << "如何阅读一本书 (莫提默．J．艾德勒 (Mortimer J. Adler) etc.) (Z-Library)"
            << "[美]莫提默·J·艾德勒 查尔斯·范多伦" << 319u << 321u << false
            << "阅读的艺术包括了所有非辅助型自我发现学习的技巧";
        QTest::newRow("groups inside the author")
            << "zh-location-bom.txt" << 1684671447u
            << "Michael Mosley, 咪咪·史宾赛, 谢佳真 - 轻断食_正在横扫全球的瘦身革命 (2014, "
               "广东科技出版社) - libgen.li"
            << "咪咪·史宾赛 (Mimi Spencer) 麦克尔·莫斯利 (Michael Mosley)" << 96u << 99u << false
            << "断食，对许多人来说，当然与信仰有关。";
        const QString sapiens =
            QStringLiteral("人类简史：从动物到上帝（图文精编版） (开放历史系列)");
        QTest::newRow("same second: the typed note first")
            << "zh-bom-every-title.txt" << 1495614021u << sapiens << "Yuval Noah Harari" << 1336u
            << 0u << true << "七万年前到今天,了解越多历史,越觉得人类思维方式没怎么变。";
        QTest::newRow("same second: the highlight one second on")
            << "zh-bom-every-title.txt" << 1495614022u << sapiens << "Yuval Noah Harari" << 1335u
            << 1336u << false << "人类一心追求更轻松的生活";
    }
    // Clippings checked by hand against the files.
    void sample() {
        QFETCH(QString, file);
        QFETCH(uint, time);
        QFETCH(QString, name);
        QFETCH(QString, author);
        QFETCH(uint, pos0);
        QFETCH(uint, pos1);
        QFETCH(bool, bj);
        QFETCH(QString, start);
        importFile(FIXTURES + file);
        std::unique_ptr<Note> n;
        std::unique_ptr<Work> w;
        runOnDb([&] {
            n = noteDao.get(noteDao.getIdByTime(time));
            if (n)
                w = workDao.get(n->wid);
        });
        QVERIFY(n);
        QVERIFY(w);
        QCOMPARE(w->name, name);
        QCOMPARE(w->author, author);
        QCOMPARE(n->pos0, pos0);
        QCOMPARE(n->pos1, pos1);
        QCOMPARE(n->bj, bj);
        QVERIFY2(n->cont.startsWith(start), qPrintable(n->cont));
        QCOMPARE(n->cont, n->cont.trimmed());
    }

    // After one clipping is appended, the change check imports exactly that one; a note the user
    // deleted stays deleted; an unchanged file is left alone.
    void changeCheck() {
        const QString copy = copyFixture(QStringLiteral("zh-bom-every-title.txt"));
        importFile(copy);
        QCOMPARE(count("from note"), 71);

        const QString lastTime = envValue(ENV_K_LAST_IMP_TIME);
        checkImportNow();
        QCOMPARE(count("from note"), 71);
        QCOMPARE(envValue(ENV_K_LAST_IMP_TIME), lastTime);

        // The user deletes the first note of the file.
        const uint deletedTime = 1495544710u; // 2017-05-23 21:05:10, the first clipping
        runOnDb([&] { noteDao.deleteNote(noteDao.getIdByTime(deletedTime)); });
        QCOMPARE(count("from note where del=1"), 1);

        QFile f(copy);
        QVERIFY(f.open(QIODevice::Append));
        f.write(clipping(QStringLiteral("未来简史 ([以色列]尤瓦尔·赫拉利)"),
                         highlightAt(QStringLiteral("下午12:30:00"), 4000),
                         QStringLiteral("新添加的一条标注"))
                    .toUtf8());
        f.close();
        touchAfterImport(copy);
        window.finished.clear();
        checkImportNow();
        QCoreApplication::processEvents();
        QVERIFY(window.finished.isEmpty()); // the check has no window to tell

        QCOMPARE(count("from note"), 72);
        QCOMPARE(count("from work"), 2);
        QCOMPARE(count("from note where del=1 and time=1495544710"), 1);
        QCOMPARE(scalar("select cont from note where time=1704429000").toString(),
                 QStringLiteral("新添加的一条标注"));
        QCOMPARE(scalar("select w.name from note n join work w on w.id=n.wid where "
                        "n.time=1704429000")
                     .toString(),
                 QStringLiteral("未来简史"));
        QVERIFY(envValue(ENV_K_LAST_IMP_TIME).toUInt() >= lastTime.toUInt());
    }

    // The change check follows the file, not a clock: a file whose time stands hours ahead (an
    // e-reader's clock) is not imported again and again, and one whose new clippings carry a
    // time before the last import is imported once it has changed.
    void changeCheckFollowsTheFile() {
        const QString path = home.path() + QStringLiteral("/clock.txt");
        QString text =
            clipping(QStringLiteral("书 (者)"), highlightAt(QStringLiteral("上午9:00:00"), 10),
                     QStringLiteral("一"));
        writeFile(path, text.toUtf8());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(3 * 3600),
                                  QFileDevice::FileModificationTime));
        }
        importFile(path);
        QCOMPARE(count("from note"), 1);
        // A second import would write its own end time here.
        runOnDb([] { envDao.set(ENV_K_LAST_IMP_TIME, QStringLiteral("1")); });
        checkImportNow();
        checkImportNow();
        QCOMPARE(envValue(ENV_K_LAST_IMP_TIME), QStringLiteral("1"));

        // A clipping appended, the file's time set back half an hour before the last import.
        runOnDb([] { envDao.set(ENV_K_LAST_IMP_TIME, QString::number(ut::time::getTime())); });
        text += clipping(QStringLiteral("书 (者)"), highlightAt(QStringLiteral("上午9:05:00"), 20),
                         QStringLiteral("二"));
        writeFile(path, text.toUtf8());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-1800),
                                  QFileDevice::FileModificationTime));
        }
        checkImportNow();
        QCOMPARE(count("from note"), 2);
    }

    // A NUL byte in the file does not end the import: the clippings after it are read too.
    void nulInTheFile() {
        QByteArray bytes;
        for (int i = 0; i < 1000; ++i) {
            if (i == 100)
                bytes.append('\0');
            bytes += clipping(QStringLiteral("书 (者)"),
                              highlightAt(QStringLiteral("上午9:00:00"), 10 * i + 10),
                              QStringLiteral("段 %1").arg(i))
                         .toUtf8();
        }
        const QString path = home.path() + QStringLiteral("/nul.txt");
        writeFile(path, bytes);
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(st.ok);
        QCOMPARE(st.clippings, 1000);
        QCOMPARE(st.notes, 1000);
        QCOMPARE(st.unreadable, 0);
    }

    // A file larger than a clippings file can be is refused before it is read, with nothing
    // stored.
    void tooLargeFile() {
        const QString path = home.path() + QStringLiteral("/huge.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(clipping(QStringLiteral("书 (者)"),
                             highlightAt(QStringLiteral("上午9:00:00"), 10), QStringLiteral("一"))
                        .toUtf8());
            QVERIFY(f.resize(kindle::MAX_CLIPPINGS_FILE + 1)); // sparse: no disk is used
        }
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(!st.ok);
        QCOMPARE(st.error, QStringLiteral("The file is too large to be a clippings file."));
        QCOMPARE(window.stats.value(0), st.error);
        QCOMPARE(count("from note"), 0);
        QVERIFY(envValue(ENV_K_LAST_IMP_PATH).isEmpty());
    }

    void sameSecond() {
        const QString book = QStringLiteral("书 (者)");
        const QString at = highlightAt(QStringLiteral("上午9:00:00"), 10);
        const QString text = clipping(book, at, "一") + clipping(book, at, "二") +
                             clipping(book, at, "一") + clipping(book, at, "三") +
                             clipping(book, highlightAt(QStringLiteral("上午9:00:01"), 20), "四");
        const QString path = home.path() + QStringLiteral("/same.txt");
        writeFile(path, text.toUtf8());
        importFile(path);
        // 09:00:00 local is 01:00:00 UTC; "四" keeps its own second, "二" and "三" move on to
        // the next free ones, the second "一" is the same clipping again.
        const QList<QPair<uint, QString>> expected{
            {1704416400u, "一"}, {1704416401u, "四"}, {1704416402u, "二"}, {1704416403u, "三"}};
        QCOMPARE(count("from note"), expected.size());
        for (const auto& e : expected)
            QCOMPARE(scalar(QStringLiteral("select cont from note where time=%1").arg(e.first))
                         .toString(),
                     e.second);
        importFile(path);
        QCOMPARE(count("from note"), expected.size());

        // A burst: 400 clippings of one second, 100 of them repeating an earlier text.
        QString burst;
        for (int i = 0; i < 400; ++i)
            burst += clipping(book, highlightAt(QStringLiteral("上午10:00:00"), 30),
                              QStringLiteral("段 %1").arg(i % 300));
        writeFile(path, burst.toUtf8());
        importFile(path);
        const QString since10 = QStringLiteral("from note where time>=1704420000");
        QCOMPARE(count(since10), 300);
        QCOMPARE(count(since10 + " and time<1704420300"), 300);
        QCOMPARE(count("from (select distinct cont " + since10 + ")"), 300);
    }

    // A file that cannot be read, one without clippings and one whose clippings none can be
    // read are failures the window is told about: they report completion, store nothing and
    // change no setting, so that the change check keeps watching the file imported last.
    void failures() {
        const QString good = copyFixture(QStringLiteral("zh-bom-every-title.txt"));
        importFile(good);
        const QString lastTime = envValue(ENV_K_LAST_IMP_TIME);

        const QString notes = home.path() + QStringLiteral("/notes.txt");
        writeFile(notes, "Shopping\n- milk\n- bread\n");
        const QString empty = home.path() + QStringLiteral("/empty.txt");
        writeFile(empty, "\r\n==========\r\n\r\n==========\r\n");
        const QString foreign = home.path() + QStringLiteral("/foreign.txt");
        writeFile(foreign, "Book (A)\r\n- Koreader Highlight Page 94 | Added on Sunday\r\n\r\nx\r\n"
                           "==========\r\nBook (A)\r\n- Your Highlight on Location 1-2 | Added on "
                           "Sunday, 9 Juli 2023 23:51:27\r\n\r\ny\r\n==========\r\n");
        const QList<QPair<QString, QString>> cases{
            {home.path() + QStringLiteral("/missing.txt"),
             "Cannot read " + home.path() + QStringLiteral("/missing.txt")},
            {notes, "No Kindle clippings found in notes.txt"},
            {empty, "No Kindle clippings found in empty.txt"},
            {foreign, "No clipping in foreign.txt could be read; the first header is \"- "
                      "Koreader Highlight Page 94 | Added on Sunday\""}};
        for (const auto& [path, message] : cases) {
            const kindle::ImportStats st = importWithStats(path);
            QVERIFY(!st.ok);
            QCOMPARE(st.error, message);
            QCOMPARE(window.finished, (QList<QList<int>>{{1, 0, 0, 0}}));
            QCOMPARE(window.stats, QStringList{message});
            QCOMPARE(envValue(ENV_K_LAST_IMP_PATH), good);
            QCOMPARE(envValue(ENV_K_LAST_IMP_TIME), lastTime);
        }
        QCOMPARE(count("from note"), 71);

        // Some clippings unreadable: the rest are stored and the unreadable ones counted.
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::Append));
        f.write(clipping("Book (A)", highlightAt(QStringLiteral("下午1:00:00"), 5), "z").toUtf8());
        f.close();
        const kindle::ImportStats st = importWithStats(foreign);
        QVERIFY(st.ok);
        QCOMPARE(st.notes, 1);
        QCOMPARE(st.unreadable, 2);
        QCOMPARE(window.stats, QStringList{"Imported 1 new note from 1 book; 2 unreadable"});
        QCOMPARE(envValue(ENV_K_LAST_IMP_PATH), foreign);
    }

    // A step that fails in the middle of an import (a note, a book, a setting) leaves the
    // database as it was before the import: no book, no note, the settings of the last import.
    void failureMidwayRollsBack_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("a note") << "before insert on note when new.cont='two'";
        QTest::newRow("a book") << "before insert on work when new.name='Book B'";
        QTest::newRow("a setting") << "before update on env when new.v like '%midway.txt'";
    }
    void failureMidwayRollsBack() {
        QFETCH(QString, trigger);
        const QString good = copyFixture(QStringLiteral("zh-bom-every-title.txt"));
        importFile(good);
        const QString lastTime = envValue(ENV_K_LAST_IMP_TIME);
        const qlonglong notes = count("from note");
        const qlonglong books = count("from work");
        QVERIFY(runOnDb([trigger] {
            QVERIFY(QSqlQuery().exec("create trigger refuse " + trigger +
                                     " begin select raise(abort, 'refused'); end"));
        }));
        const QString path = home.path() + QStringLiteral("/midway.txt");
        writeFile(path,
                  (clipping("Book A (X)", highlightAt(QStringLiteral("上午9:00:00"), 10), "one") +
                   clipping("Book B (Y)", highlightAt(QStringLiteral("上午9:00:01"), 20), "two") +
                   clipping("Book A (X)", highlightAt(QStringLiteral("上午9:00:02"), 30), "three"))
                      .toUtf8());
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(!st.ok);
        QCOMPARE(st.notes, 0);
        QCOMPARE(window.stats, QStringList{"The notes could not be stored; nothing was imported"});
        QCOMPARE(count("from note"), notes);
        QCOMPARE(count("from work"), books);
        QCOMPARE(envValue(ENV_K_LAST_IMP_PATH), good);
        QCOMPARE(envValue(ENV_K_LAST_IMP_TIME), lastTime);

        // Without the refusal the same file imports whole.
        QVERIFY(runOnDb([] { QVERIFY(QSqlQuery().exec("drop trigger refuse")); }));
        QVERIFY(importWithStats(path).ok);
        QCOMPARE(count("from note"), notes + 3);
        QCOMPARE(count("from work"), books + 2);
        QCOMPARE(envValue(ENV_K_LAST_IMP_PATH), path);
    }

    // Headers crafted to make a backtracking pattern run for minutes are read in one pass each:
    // the import ends at once and says what it found.
    void craftedHeaders() {
        QString header = QStringLiteral("- ");
        for (int i = 0; i < 100; ++i)
            header += QStringLiteral("-您在1的|");
        header += QStringLiteral("添加于");
        QString text;
        for (int i = 0; i < 200; ++i)
            text += clipping(QStringLiteral("书 (者)"), header, QStringLiteral("文本"));
        const QString path = home.path() + QStringLiteral("/crafted.txt");
        writeFile(path, text.toUtf8());
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(!st.ok);
        QCOMPARE(st.unreadable, 200);
        QCOMPARE(count("from note"), 0);
    }

    // Even at trace level the log names notes by id, time and length: a note's text is the
    // user's and never goes into the log.
    void logKeepsNoteTexts() {
        const QString logPath = home.path() + QStringLiteral("/trace-log.txt");
        const QString level = cfg.log_level;
        cfg.log_level = QStringLiteral("trace");
        logger.init(logPath);
        const kindle::ImportStats st =
            importWithStats(FIXTURES + QStringLiteral("zh-location-bom.txt"));
        cfg.log_level = level;
        logger.init(cfg.log_file);
        QVERIFY(st.ok);
        QFile f(logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        QVERIFY(log.contains(QStringLiteral("insert note")));
        QStringList texts;
        runOnDb([&] {
            QSqlQuery q(QStringLiteral("select cont from note where length(cont) > 6"));
            while (q.next())
                texts << q.value(0).toString();
        });
        QVERIFY(texts.size() > 100);
        for (const QString& t : texts)
            QVERIFY2(!log.contains(t.left(40)), qPrintable(t.left(40)));
    }

    // The dry run reads and decides as the import does, and stores nothing.
    void dryRun() {
        const QString path = FIXTURES + QStringLiteral("it-en-mixed.txt");
        const kindle::ImportStats dry = importWithStats(path, true);
        QVERIFY(dry.ok);
        QVERIFY(dry.dryRun);
        QCOMPARE(dry.notes, 87);
        QCOMPARE(dry.merged, 9);
        QCOMPARE(dry.booksAdded, 9);
        QCOMPARE(count("from note"), 0);
        QCOMPARE(count("from work"), 0);
        QVERIFY(envValue(ENV_K_LAST_IMP_PATH).isEmpty());
        const kindle::ImportStats real = importWithStats(path);
        QCOMPARE(real.notes, dry.notes);
        QCOMPARE(real.merged, dry.merged);
        QCOMPARE(real.booksAdded, dry.booksAdded);
        QCOMPARE(count("from note"), 96);
        QCOMPARE(count("from note where del=0"), 87);
        const kindle::ImportStats again = importWithStats(path, true);
        QCOMPARE(again.notes, 0);
        QCOMPARE(again.merged, 0);
        QCOMPARE(again.known, 96);
    }

    // A clipping moved on to the next second by a collision does not shut out a later, different
    // clipping really made in that second; a note the user edited or deleted still keeps its
    // clipping out, and importing the file again adds nothing.
    void movedClippingKeepsLaterOne() {
        const QString book = QStringLiteral("书 (者)");
        const QString path = home.path() + QStringLiteral("/moved.txt");
        // 一 and 二 in 09:00:00: 二 moves to 09:00:01.
        QString text = clipping(book, highlightAt(QStringLiteral("上午9:00:00"), 10), "一") +
                       clipping(book, highlightAt(QStringLiteral("上午9:00:00"), 20), "二");
        writeFile(path, text.toUtf8());
        importFile(path);
        const uint t = 1704416400u; // 09:00:00 local
        QCOMPARE(
            scalar(QStringLiteral("select cont from note where time=%1").arg(t + 1)).toString(),
            QStringLiteral("二"));

        // Later the reader highlights 三 in 09:00:01.
        text += clipping(book, highlightAt(QStringLiteral("上午9:00:01"), 30), "三");
        writeFile(path, text.toUtf8());
        kindle::ImportStats st = importWithStats(path);
        QCOMPARE(st.notes, 1);
        QCOMPARE(st.known, 2);
        QCOMPARE(
            scalar(QStringLiteral("select cont from note where time=%1").arg(t + 2)).toString(),
            QStringLiteral("三"));
        // The same from a file of its own.
        const QString only = home.path() + QStringLiteral("/only.txt");
        writeFile(only,
                  clipping(book, highlightAt(QStringLiteral("上午9:00:01"), 40), "四").toUtf8());
        st = importWithStats(only);
        QCOMPARE(st.notes, 1);
        QCOMPARE(
            scalar(QStringLiteral("select cont from note where time=%1").arg(t + 3)).toString(),
            QStringLiteral("四"));

        // The user edits 一 and deletes 二 (moved) and 三 (moved): nothing comes back.
        runOnDb([&] {
            const unsigned int one = noteDao.getIdByTime(t);
            noteDao.updateNote(one, 10, 11, QStringLiteral("一，改过"), false);
            noteDao.deleteNote(noteDao.getIdByTime(t + 1));
            noteDao.deleteNote(noteDao.getIdByTime(t + 2));
        });
        for (const QString& file : {path, only, path}) {
            st = importWithStats(file);
            QVERIFY(st.ok);
            QCOMPARE(st.notes, 0);
        }
        QCOMPARE(count("from note"), 4);
        QCOMPARE(count("from note where del=0"), 2);
    }

    // A stored note the user changed keeps its clipping out as long as it may still be that
    // clipping: its text edited in place, deleted, or deleted with its book. One whose place in
    // the book changed too is another note: the clipping comes back, at the next free second.
    // Alone, the clipping meets only its own second; in a run of 100 clippings of one second,
    // the 51st walks past all the others.
    void changedNoteKeepsItsClipping_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("added");
        for (const int run : {1, 100}) {
            const QByteArray n = QByteArray::number(run);
            QTest::newRow("edited, " + n) << "edit" << run << 0;
            QTest::newRow("edited and moved, " + n) << "move" << run << 1;
            QTest::newRow("deleted, " + n) << "delete" << run << 0;
            QTest::newRow("deleted with its book, " + n) << "delete book" << run << 0;
        }
    }
    void changedNoteKeepsItsClipping() {
        QFETCH(QString, change);
        QFETCH(int, run);
        QFETCH(int, added);
        QString text;
        for (int i = 0; i < run; ++i)
            text += clipping(QStringLiteral("书 (者)"),
                             highlightAt(QStringLiteral("上午9:00:00"), 10 * (i + 1)),
                             QStringLiteral("段 %1").arg(i));
        const QString path = home.path() + QStringLiteral("/changed.txt");
        writeFile(path, text.toUtf8());
        importFile(path);
        QCOMPARE(count("from note"), run);
        const int k = run / 2; // the clipping at 09:00:00 + k
        const uint t = 1704416400u + uint(k);
        runOnDb([&] {
            const unsigned int id = noteDao.getIdByTime(t);
            const std::unique_ptr<Note> n = noteDao.get(id);
            if (change == "edit")
                noteDao.updateNote(id, n->pos0, n->pos1, n->cont + QStringLiteral("，改过"), n->bj);
            else if (change == "move")
                noteDao.updateNote(id, n->pos0 + 1, n->pos1 + 1, QStringLiteral("改过"), n->bj);
            else
                noteDao.deleteNote(id);
            if (change == "delete book")
                workDao.del(n->wid);
        });
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(st.ok);
        QCOMPARE(st.notes, added);
        QCOMPARE(st.known, run - added);
        QCOMPARE(count("from note"), run + added);
        if (added)
            QCOMPARE(scalar(QStringLiteral("select cont from note where time=%1")
                                .arg(1704416400u + uint(run)))
                         .toString(),
                     QStringLiteral("段 %1").arg(k));
    }

    // A Chinese page-and-location header once gave the page as the position and no location: a
    // note stored so and edited since still stands for its clipping, looked at one by one or
    // through the indexes of a long run of taken seconds.
    void editedNoteStoredAtItsPage() {
        for (const int run : {1, 100}) {
            freshDb();
            QString text;
            for (int i = 0; i < run; ++i)
                text += clipping(QStringLiteral("书 (者)"),
                                 QStringLiteral("- 您在第 %1 页（位置 #%2-%3）的标注 | 添加于 "
                                                "2024年1月5日星期五 上午9:00:00")
                                     .arg(i + 2)
                                     .arg(10 * i + 100)
                                     .arg(10 * i + 101),
                                 QStringLiteral("段 %1").arg(i));
            const QString path = home.path() + QStringLiteral("/pages.txt");
            writeFile(path, text.toUtf8());
            importFile(path);
            QCOMPARE(count("from note"), run);
            QCOMPARE(scalar("select pos0||'-'||pos1||' p'||page from note where time=1704416400")
                         .toString(),
                     QStringLiteral("100-101 p2"));
            const uint t = 1704416400u + uint(run / 2);
            runOnDb([&] {
                QSqlQuery q;
                QVERIFY(q.exec(QStringLiteral("update note set pos0=%1+2,pos1=0,page='',"
                                              "cont=cont||'，改过' where time=%2")
                                   .arg(run / 2)
                                   .arg(t)));
            });
            const kindle::ImportStats st = importWithStats(path);
            QVERIFY(st.ok);
            QCOMPARE(st.notes, 0);
            QCOMPARE(count("from note"), run);
        }
    }

    // Every rule of the merge in one small file, against its table of rows (the superseded ones
    // stored out of sight); a second import adds no row and changes nothing.
    void mergeRules() {
        const QString path = FIXTURES + QStringLiteral("merge.txt");
        QFile table(FIXTURES + QStringLiteral("merge.expected.tsv"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        QStringList expected;
        for (const QString& line : QString::fromUtf8(table.readAll()).split(QLatin1Char('\n')))
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                expected << line;
        auto rows = [] {
            QStringList out;
            runOnDb([&] {
                QSqlQuery q(QStringLiteral(
                    "select n.time,w.name,n.page,n.pos0,n.pos1,n.bj,n.del=0,n.cont from note n "
                    "join work w on w.id=n.wid order by n.id"));
                while (q.next()) {
                    QStringList cells{QDateTime::fromSecsSinceEpoch(q.value(0).toLongLong())
                                          .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
                    for (int i = 1; i < 8; ++i)
                        cells << q.value(i).toString();
                    cells[7].replace(QLatin1Char('\n'), QLatin1String("\\n"));
                    out << cells.join(QLatin1Char('\t'));
                }
            });
            return out;
        };
        const kindle::ImportStats dry = importWithStats(path, true);
        QCOMPARE(dry.merged, 6);
        QCOMPARE(dry.notes, 17);
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(st.ok);
        QCOMPARE(st.merged, 6);
        QCOMPARE(st.notes, 17);
        QCOMPARE(st.limits, 1);
        QVERIFY2(window.stats.value(0).startsWith(QStringLiteral(
                     "Imported 17 new notes from 4 books; 6 resized highlights merged")),
                 qPrintable(window.stats.value(0)));
        const QStringList stored = rows();
        QCOMPARE(stored, expected);
        const kindle::ImportStats again = importWithStats(path);
        QCOMPARE(again.notes, 0);
        QCOMPARE(again.merged, 0);
        QCOMPARE(rows(), stored);
    }

    // The first 70 % of a file and then the whole, or the whole twice: the merged notes show,
    // and the second import of the same file adds no row.
    void partThenWhole() {
        QFile f(FIXTURES + QStringLiteral("en-us.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        const QByteArray sep("==========\n");
        int cut = 0;
        for (int i = 0; i < 747 * 7 / 10; ++i)
            cut = whole.indexOf(sep, cut) + sep.size();
        const QString path = home.path() + QStringLiteral("/growing.txt");
        writeFile(path, whole.left(cut));
        QVERIFY(importWithStats(path).ok);
        const qlonglong firstShown = count("from note where del=0");
        const qlonglong firstRows = count("from note");
        writeFile(path, whole);
        const kindle::ImportStats st = importWithStats(path);
        QVERIFY(st.ok);
        QCOMPARE(count("from note"), 705);
        QCOMPARE(count("from note where del=0"), 530);
        QCOMPARE(count("from note where del=2"), 175);
        // Each new clipping of the whole shows or goes out of sight, and notes of the part that
        // the rest supersedes go out of sight now (some do).
        const int newHidden = 705 - int(firstRows) - st.notes;
        const int nowHidden = st.merged - newHidden;
        QVERIFY(nowHidden > 0);
        QCOMPARE(int(firstShown) + st.notes - nowHidden, 530);
        const kindle::ImportStats again = importWithStats(path);
        QCOMPARE(again.notes, 0);
        QCOMPARE(again.merged, 0);
        QCOMPARE(count("from note"), 705);
        QCOMPARE(count("from note where del=0"), 530);
    }

    // A library imported without merging (as before there was a merge) is merged by the next
    // import: the superseded notes go out of sight, but not one the user edited, tagged or
    // deleted; importing without merging shows them again.
    void olderLibraryMerged() {
        const QString path = FIXTURES + QStringLiteral("en-us.txt");
        struct Merging {
            explicit Merging(bool on) { cfg.kindle_merge = on; }
            ~Merging() { cfg.kindle_merge = true; }
        };
        {
            const Merging off(false);
            const kindle::ImportStats st = importWithStats(path);
            QCOMPARE(st.notes, 705);
            QCOMPARE(st.merged, 0);
        }
        QCOMPARE(count("from note where del=0"), 705);
        // Three superseded clippings stored at their own second.
        bool readable = false;
        kindle::Reading r = kindle::readClippings(kindle::readClippingsFile(path, &readable));
        QCOMPARE(kindle::markSuperseded(r.clippings), 175);
        QList<unsigned int> ids;
        runOnDb([&] {
            for (const kindle::Clipping& c : r.clippings) {
                const std::unique_ptr<Note> n = noteDao.get(noteDao.getIdByTime(c.time));
                if (c.superseded && n && n->cont == c.cont && ids.size() < 3)
                    ids << n->id;
            }
            const std::unique_ptr<Note> edited = noteDao.get(ids[0]);
            noteDao.updateNote(ids[0], edited->pos0, edited->pos1, QStringLiteral("edited"), false);
            noteDao.updateTags(ids[1], QStringLiteral("#1#"));
            noteDao.deleteNote(ids[2]);
        });
        QCOMPARE(ids.size(), 3);
        const kindle::ImportStats merged = importWithStats(path);
        QCOMPARE(merged.notes, 0);
        QCOMPARE(merged.merged, 172);
        QCOMPARE(count("from note"), 705);
        QCOMPARE(count("from note where del=0"), 532);
        QCOMPARE(
            count(
                QStringLiteral("from note where del=0 and id in (%1,%2)").arg(ids[0]).arg(ids[1])),
            2);
        QCOMPARE(count(QStringLiteral("from note where del=1 and id=%1").arg(ids[2])), 1);
        {
            const Merging off(false);
            const kindle::ImportStats shown = importWithStats(path);
            QCOMPARE(shown.notes, 0);
        }
        QCOMPARE(count("from note where del=0"), 704);
        QCOMPARE(count("from note where del=2"), 0);
    }

    // Clippings in pairs at consecutive seconds with different texts: every one is stored once,
    // the second of each pair after the run of first ones; a second import adds nothing.
    void pairsAtConsecutiveSeconds() {
        QString text;
        const int pairs = 500;
        for (int i = 0; i < pairs; ++i) {
            const QString clock = QStringLiteral("上午10:%1:%2")
                                      .arg(i / 60, 2, 10, QLatin1Char('0'))
                                      .arg(i % 60, 2, 10, QLatin1Char('0'));
            text += clipping(QStringLiteral("书 (者)"), highlightAt(clock, i),
                             QStringLiteral("甲%1").arg(i)) +
                    clipping(QStringLiteral("书 (者)"), highlightAt(clock, i),
                             QStringLiteral("乙%1").arg(i));
        }
        const QString path = home.path() + QStringLiteral("/pairs.txt");
        writeFile(path, text.toUtf8());
        importFile(path);
        const uint t = 1704420000u; // 10:00:00 local
        QCOMPARE(count("from note"), 2 * pairs);
        QCOMPARE(
            count(QStringLiteral("from note where time>=%1 and time<%2").arg(t).arg(t + 2 * pairs)),
            2 * pairs);
        QCOMPARE(
            scalar(QStringLiteral("select cont from note where time=%1").arg(t + pairs)).toString(),
            QStringLiteral("乙0"));
        const kindle::ImportStats st = importWithStats(path);
        QCOMPARE(st.notes, 0);
        QCOMPARE(st.known, 2 * pairs);
    }

    // An import killed in the middle of its note transaction leaves a sound database, and the
    // next import stores every note exactly once.
    void killedHalfway() {
        const kindlegen::Generated g = kindlegen::generate(20000, 60);
        const QString path = home.path() + QStringLiteral("/big.txt");
        writeFile(path, g.file);
        const QString file = home.path() + QStringLiteral("/killed.data");
        QVERIFY(runOnDb([] { db.close(); }));

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--import-child"), file, path});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        while (!out.contains("half") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains("half"), out.constData());
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The transaction was open: its journal is still there for the next opening to undo.
        QVERIFY(QFile::exists(file + QStringLiteral("-journal")));

        QVERIFY(runOnDb([file] {
            cfg.db_file = file;
            openDatabase();
        }));
        QCOMPARE(scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        // The books were stored in the same transaction as the notes: none are left.
        QCOMPARE(count("from note"), 0);
        QCOMPARE(count("from work"), 0);
        QVERIFY(envValue(ENV_K_LAST_IMP_PATH).isEmpty());

        importFile(path);
        QCOMPARE(window.finished.last(), (QList<int>{1, g.notes, g.notes, 0}));
        QCOMPARE(scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QCOMPARE(count("from note"), g.notes);
        QCOMPARE(count("from (select distinct cont from note)"), g.notes);
        QCOMPARE(count("from work"), g.books);
        importFile(path);
        QCOMPARE(count("from note"), g.notes);
    }

    void cleanupTestCase() {
        runOnDb([] { db.close(); });
        DB_Async.close();
        DB_Async.wait(5000);
    }
};

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--import-child") == 0)
        return importChild(argc, argv);
    QCoreApplication a(argc, argv);
    TstKindleImport t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kindle_import.moc"
