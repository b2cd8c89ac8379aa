// The clippings parser alone, without a database: headers, book lines and whole pieces as the
// Kindle writes them.
#include "core/cfg.h"
#include "features/kindle.h"
#include "testenv.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

const QString H_LOC =
    QStringLiteral("- 您在位置 #609-610的标注 | 添加于 2023年3月19日星期日 下午4:26:36");
const QString H_PAGE = QStringLiteral(
    "- 您在第 22 页（位置 #335-336）的标注 | 添加于 2020年4月12日星期日 下午3:04:05");
const QString H_NOTE =
    QStringLiteral("- 您在位置 #630 的笔记 | 添加于 2023年3月19日星期日 上午9:08:07");
const QString H_MARK =
    QStringLiteral("- 您在位置 #633 的书签 | 添加于 2023年3月19日星期日 下午4:28:20");

} // namespace

class TstKindleParse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Clipping times are local: pin the zone so the numbers below hold everywhere.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void parseTime_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<uint>("time");
        QTest::newRow("afternoon") << H_PAGE << 1586675045u;              // 15:04:05
        QTest::newRow("afternoon 4pm") << H_LOC << 1679214396u;           // 16:26:36
        QTest::newRow("morning keeps its hour") << H_NOTE << 1679188087u; // 09:08:07
        QTest::newRow("noon stays 12")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午12:30:00" << 1586665800u;
        QTest::newRow("midnight hour is 0")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 上午12:05:00" << 1586621100u;
        QTest::newRow("late evening")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午11:59:59" << 1586707199u;
        QTest::newRow("leap day, 24-hour clock")
            << "- 您在位置 #1-2的标注 | 添加于 2020年2月29日星期六 0:00:00" << 1582905600u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("no added-at") << "- 您在位置 #1-2的标注 | 2020年4月12日 下午3:04:05" << 0u;
        QTest::newRow("no such day")
            << "- 您在位置 #1-2的标注 | 添加于 2020年2月30日星期日 下午3:04:05" << 0u;
        QTest::newRow("no clock") << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午"
                                  << 0u;
        QTest::newRow("hour out of range")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午25:04:05" << 0u;
        QTest::newRow("before 1970")
            << "- 您在位置 #1-2的标注 | 添加于 1960年4月12日星期日 下午3:04:05" << 0u;
    }
    void parseTime() {
        QFETCH(QString, header);
        QFETCH(uint, time);
        QCOMPARE(kindle::parseTime(header), time);
    }

    void bookLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("author");
        QTest::newRow("plain") << "书名 (作者)"
                               << "书名"
                               << "作者";
        QTest::newRow("last group") << "A (B) (C)"
                                    << "A (B)"
                                    << "C";
        QTest::newRow("nested author") << "17496328 ((英)齐格蒙特·鲍曼)"
                                       << "17496328"
                                       << "(英)齐格蒙特·鲍曼";
        QTest::newRow("nested in title and author")
            << "如何阅读一本书 (莫提默．J．艾德勒 (Mortimer J. Adler) etc.) (Z-Library) "
               "([美]莫提默·J·艾德勒 查尔斯·范多伦)"
            << "如何阅读一本书 (莫提默．J．艾德勒 (Mortimer J. Adler) etc.) (Z-Library)"
            << "[美]莫提默·J·艾德勒 查尔斯·范多伦";
        QTest::newRow("groups inside the author")
            << "轻断食 - libgen.li (咪咪·史宾赛 (Mimi Spencer) 麦克尔·莫斯利 (Michael Mosley))"
            << "轻断食 - libgen.li"
            << "咪咪·史宾赛 (Mimi Spencer) 麦克尔·莫斯利 (Michael Mosley)";
        QTest::newRow("full-width parentheses are text")
            << "稀缺-2018--annas-archive (（美）穆来纳森，沙菲尔)"
            << "稀缺-2018--annas-archive"
            << "（美）穆来纳森，沙菲尔";
        QTest::newRow("trailing blank") << "  书名 (作者)  "
                                        << "书名"
                                        << "作者";
        QTest::newRow("no parentheses") << "Just a title"
                                        << "Just a title"
                                        << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("close without open") << "Title Author)"
                                            << "Title Author)"
                                            << "Title Author";
        QTest::newRow("unbalanced closing group") << "A (B))"
                                                  << "A"
                                                  << "B)";
        QTest::newRow("not ending with a group") << "A (B) x"
                                                 << "A"
                                                 << "B";
        QTest::newRow("open group at the end") << "A (B) (C"
                                               << "A (B)"
                                               << "C";
    }
    void bookLine() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, author);
        QCOMPARE(kindle::parseBookName(line), name);
        QCOMPARE(kindle::parseAuthorName(line), author);
    }

    void parsePos_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<uint>("pos0");
        QTest::addColumn<uint>("pos1");
        QTest::newRow("location range") << H_LOC << 609u << 610u;
        QTest::newRow("page first") << H_PAGE << 22u << 0u;
        QTest::newRow("single location") << H_NOTE << 630u << 0u;
        QTest::newRow("no digits") << "- 您在位置的标注" << 0u << 0u;
        QTest::newRow("empty") << "" << 0u << 0u;
        QTest::newRow("too large saturates") << "#99999999999-7的" << 4294967295u << 7u;
    }
    void parsePos() {
        QFETCH(QString, header);
        QFETCH(uint, pos0);
        QFETCH(uint, pos1);
        const auto pos = kindle::parsePos(header);
        QCOMPARE(pos.first, pos0);
        QCOMPARE(pos.second, pos1);
    }

    void headerRecognised_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("matches");
        QTest::newRow("location") << H_LOC << true;
        QTest::newRow("page") << H_PAGE << true;
        QTest::newRow("note") << H_NOTE << true;
        QTest::newRow("bookmark") << H_MARK << true;
        QTest::newRow("english") << "- Your Highlight on page 22 | Location 335-336 | Added on "
                                    "Sunday, 12 April 2020 15:04:05"
                                 << false;
        QTest::newRow("no dash")
            << "您在位置 #609-610的标注 | 添加于 2023年3月19日星期日 下午4:26:36" << false;
    }
    void headerRecognised() {
        QFETCH(QString, header);
        QFETCH(bool, matches);
        QCOMPARE(Reg_Kindle_Note.match(header).hasMatch(), matches);
    }

    // Pieces as real files hold them: marks before titles, CRLF, bookmarks, empty highlights.
    void readClippings() {
        const QString sep = QStringLiteral("==========");
        const QString text =
            QStringLiteral("\uFEFF书 (者)\r\n") + H_LOC + "\r\n\r\n第一行\r\n第二行\r\n" + sep +
            "\r\n\uFEFF书 (者)\n" + H_MARK + "\n\n" + sep + "\n书 (者)\n" + H_PAGE + "\n\n\n" +
            sep + "\n书 (者)\n" + H_NOTE + "\n\n  我的笔记  \n" + sep + "\n\n" + sep +
            "\nOther (X)\n- Your Highlight | Added on Sunday\n\ntext\n" + sep + "\n";
        const QList<kindle::Clipping> cs = kindle::readClippings(text);
        QCOMPARE(cs.size(), 2);
        QCOMPARE(cs[0].name, QStringLiteral("书"));
        QCOMPARE(cs[0].author, QStringLiteral("者"));
        QCOMPARE(cs[0].time, 1679214396u);
        QCOMPARE(cs[0].pos0, 609u);
        QCOMPARE(cs[0].pos1, 610u);
        QCOMPARE(cs[0].cont, QStringLiteral("第一行\n第二行"));
        QVERIFY(!cs[0].bj);
        QCOMPARE(cs[1].name, QStringLiteral("书"));
        QCOMPARE(cs[1].cont, QStringLiteral("我的笔记"));
        QVERIFY(cs[1].bj);

        QVERIFY(kindle::readClippings(QStringLiteral("书 (者)\n") + H_LOC + "\n\ntext").isEmpty());
    }

    // A whole file's times are read faster than one header at a time, and must come out the same
    // in zones with summer time, half-hour changes and a skipped day: clock times that happen
    // twice or never included, in file order as a device writes them.
    void fileTimesAcrossZoneChanges_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("year");
        QTest::newRow("New York") << QByteArray("America/New_York") << 2020;
        QTest::newRow("London") << QByteArray("Europe/London") << 1996;
        QTest::newRow("Lord Howe, half hours") << QByteArray("Australia/Lord_Howe") << 2021;
        QTest::newRow("Apia, a day skipped") << QByteArray("Pacific/Apia") << 2011;
        QTest::newRow("Shanghai, summer time years") << QByteArray("Asia/Shanghai") << 1988;
    }
    void fileTimesAcrossZoneChanges() {
        QFETCH(QByteArray, zone);
        QFETCH(int, year);
        QStringList headers;
        // Every 17 minutes and 7 seconds through the year: each clock minute and second comes up.
        for (QDateTime t(QDate(year, 1, 1), QTime(0, 0), Qt::UTC); t.date().year() == year;
             t = t.addSecs(17 * 60 + 7))
            headers << QStringLiteral("- 您在位置 #1-2的标注 | 添加于 %1年%2月%3日星期一 %4")
                           .arg(t.date().year())
                           .arg(t.date().month())
                           .arg(t.date().day())
                           .arg(t.time().toString(QStringLiteral("H:mm:ss")));
        // Forwards as a device writes them, and backwards as after a clock was set back: a
        // repeated clock time is then met from either side of the change.
        for (const bool backwards : {false, true}) {
            QString text;
            for (int i = 0; i < headers.size(); ++i)
                text += QStringLiteral("书 (者)\n") +
                        headers[backwards ? headers.size() - 1 - i : i] +
                        QStringLiteral("\n\n文本\n==========\n");
            qputenv("TZ", zone);
            tzset();
            const QList<kindle::Clipping> cs = kindle::readClippings(text);
            int wrong = 0;
            QString first;
            for (int i = 0; i < cs.size() && cs.size() == headers.size(); ++i) {
                const QString& header = headers[backwards ? headers.size() - 1 - i : i];
                const unsigned int one = kindle::parseTime(header);
                if (cs[i].time != one && wrong++ == 0)
                    first =
                        QStringLiteral("%1: %2 instead of %3").arg(header).arg(cs[i].time).arg(one);
            }
            qputenv("TZ", "Asia/Shanghai");
            tzset();
            QCOMPARE(cs.size(), headers.size());
            QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 times differ (%2), first %3")
                                                .arg(wrong)
                                                .arg(backwards ? "backwards" : "forwards")
                                                .arg(first)));
        }
    }

    void readClippingsFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("My Clippings.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF"
                "a\r\n\xEF\xBB\xBF"
                "b\r\nc\0\0\0tail",
                21);
        f.close();
        bool ok = false;
        QCOMPARE(kindle::readClippingsFile(path, &ok), QStringLiteral("a\nb\nc"));
        QVERIFY(ok);
        QVERIFY(kindle::readClippingsFile(dir.filePath("missing.txt"), &ok).isEmpty());
        QVERIFY(!ok);
        ok = true;
        QVERIFY(kindle::readClippingsFile(dir.path(), &ok).isEmpty());
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TstKindleParse)
#include "tst_kindle_parse.moc"
