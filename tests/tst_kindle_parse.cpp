// The clippings parser alone, without a database: headers, book lines and whole pieces as the
// Kindle writes them.
#include "core/cfg.h"
#include "features/kindle.h"
#include "features/kindle/typednotes.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// Sample headers shared by several tests, so their numbers are pinned in more than one place. This
// one must read as positions 609 and 610 and as 16:26:36 local time; changing it also changes what
// parseTime, parsePos and readClippings expect.
const QString H_LOC =
    QStringLiteral("- 您在位置 #609-610的标注 | 添加于 2023年3月19日星期日 下午4:26:36");
// Carries a page and a location range together. parsePos reads 22 and 0 from it, while readHeader
// takes the location 335-336 from a header of the same shape and keeps "22" as the page.
const QString H_PAGE = QStringLiteral(
    "- 您在第 22 页（位置 #335-336）的标注 | 添加于 2020年4月12日星期日 下午3:04:05");
// A typed note with a single position, so its second number is 0. The morning marker leaves the
// hour 9 as it is, in contrast to the two afternoon samples above.
const QString H_NOTE =
    QStringLiteral("- 您在位置 #630 的笔记 | 添加于 2023年3月19日星期日 上午9:08:07");
// A bookmark in the same form as the others. isChineseHeader has to give the same answer for it as
// the pattern does, yet readClippings counts it and stores no clipping.
const QString H_MARK =
    QStringLiteral("- 您在位置 #633 的书签 | 添加于 2023年3月19日星期日 下午4:28:20");

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// _data, once per row. A row streams its values in the order of the addColumn calls, and QFETCH
// finds them by column name, so columns, rows and fetches have to be changed together. The slots
// share no data members, but they do share the process's time zone, which initTestCase sets and a
// later test changes for a while and puts back.
class TstKindleParse : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this slot once, before the first test function, so the zone is in force for each
    // row that turns a clock time into seconds.
    void initTestCase() {
        // Clipping times are local: pin the zone so the numbers below hold everywhere.
        qputenv("TZ", "Asia/Shanghai");
        // The C library takes over a changed TZ when tzset is called; setting the variable alone
        // may leave a zone that was loaded earlier in use.
        tzset();
    }

    // Expected values are seconds since 1970 in UTC, for clock times eight hours ahead of it. For
    // the first row 1586675045 is 07:04:05 UTC, which is 15:04:05 in Shanghai. A result of 0
    // stands for a header without a usable time.
    void parseTime_data() {
        QTest::addColumn<QString>("header");
        // The column type is uint and QTest compares types strictly, so the numbers in the rows
        // need their u suffix; a plain int literal would not fit the column.
        QTest::addColumn<uint>("time");
        QTest::newRow("afternoon") << H_PAGE << 1586675045u;              // 15:04:05
        QTest::newRow("afternoon 4pm") << H_LOC << 1679214396u;           // 16:26:36
        QTest::newRow("morning keeps its hour") << H_NOTE << 1679188087u; // 09:08:07
        // Adding 12 to each afternoon hour would turn 12:30 into 24:30. Hour 12 is the exception:
        // with 下午 it stays 12, and with 上午, in the next row, it becomes 0.
        QTest::newRow("noon stays 12")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午12:30:00" << 1586665800u;
        QTest::newRow("midnight hour is 0")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 上午12:05:00" << 1586621100u;
        QTest::newRow("late evening")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午11:59:59" << 1586707199u;
        // No 上午 or 下午 stands before the clock here, so the hour is taken as written, and 0 is a
        // valid hour. The 29th of February has to be accepted in a leap year.
        QTest::newRow("leap day, 24-hour clock")
            << "- 您在位置 #1-2的标注 | 添加于 2020年2月29日星期六 0:00:00" << 1582905600u;
        QTest::newRow("empty") << "" << 0u;
        // The date and clock are well formed, but 添加于 is missing. A time counts only behind that
        // word, so the result is 0 and not the time that could be picked out of the text.
        QTest::newRow("no added-at") << "- 您在位置 #1-2的标注 | 2020年4月12日 下午3:04:05" << 0u;
        // A day the calendar does not have gives 0. It must not roll over into March, which would
        // store a believable but wrong time.
        QTest::newRow("no such day")
            << "- 您在位置 #1-2的标注 | 添加于 2020年2月30日星期日 下午3:04:05" << 0u;
        QTest::newRow("no clock") << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午"
                                  << 0u;
        // 25 lies outside the clock, with or without the twelve hours of the afternoon. The header
        // is refused as a whole, not clamped or carried into the next day.
        QTest::newRow("hour out of range")
            << "- 您在位置 #1-2的标注 | 添加于 2020年4月12日星期日 下午25:04:05" << 0u;
        // Seconds before 1970 are negative and do not fit an unsigned result; a plain conversion
        // would wrap to a date far in the future. The result has to be 0 instead.
        QTest::newRow("before 1970")
            << "- 您在位置 #1-2的标注 | 添加于 1960年4月12日星期日 下午3:04:05" << 0u;
    }
    // A header that cannot be read is reported through the value 0 and not through a separate
    // flag, so callers have to treat 0 as "no time".
    void parseTime() {
        QFETCH(QString, header);
        QFETCH(uint, time);
        QCOMPARE(kindle::parseTime(header), time);
    }

    // The author is the last balanced group of ASCII parentheses, and it has to close the line;
    // the title is what stands before it, trimmed. Matching from the end backwards explains the
    // rows: in "A (B) (C)" the last bracket pairs with the one before C, which leaves "A (B)" as
    // the title.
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
        // The closing bracket at the end pairs with the outermost opening one, not with the
        // nearest. Taking the last "(" would cut this author down and leave a stray bracket in the
        // title.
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
        // The full-width pair inside the author is plain text and takes no part in the balance.
        // Only the ASCII pair around it separates the title from the author.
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
        // Without a balanced group closing the line there is no author (personal documents).
        QTest::newRow("close without open") << "Title Author)"
                                            << "Title Author)"
                                            << "";
        // The last bracket closes nothing: of the two at the end, one pairs with the "(" before B
        // and the other has no partner. The whole line then stays the title and the author is
        // empty.
        QTest::newRow("unbalanced closing group") << "A (B))"
                                                  << "A (B))"
                                                  << "";
        QTest::newRow("not ending with a group") << "A (B) x"
                                                 << "A (B) x"
                                                 << "";
        QTest::newRow("open group at the end") << "A (B) (C"
                                               << "A (B) (C"
                                               << "";
        // The title was cut off and leaves a "(" that is never closed. Counting brackets from the
        // start of the line would end unbalanced and lose the author; looking from the end,
        // (Barbascura X) is balanced by itself and that is enough.
        QTest::newRow("truncated title")
            << "Il genio non esiste (e a volte è un i... (z-lib.org) (Barbascura X)"
            << "Il genio non esiste (e a volte è un i... (z-lib.org)"
            << "Barbascura X";
        // Here the last group holds another one, so the line ends in "))". The depth goes to 2 and
        // back to 0 at the bracket before Clean, and the inner (2008) stays part of the author.
        QTest::newRow("nested last group")
            << "Robert C. Martin (Clean Code A Handbook of Agile Software Craftsmanship-Prentice "
               "Hall (2008))"
            << "Robert C. Martin"
            << "Clean Code A Handbook of Agile Software Craftsmanship-Prentice Hall (2008)";
        QTest::newRow("personal document") << "北岛.失败之书  "
                                           << "北岛.失败之书"
                                           << "";
    }
    // Both functions read the same line separately, so each row checks that they agree on where
    // the title ends and the author begins.
    void bookLine() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, author);
        QCOMPARE(kindle::parseBookName(line), name);
        QCOMPARE(kindle::parseAuthorName(line), author);
    }

    // parsePos takes the first number it meets and, if one follows closely, a second. It does not
    // know pages from locations, which is why "page first" gives 22 and 0 and not 335 and 336. A
    // missing number is 0.
    void parsePos_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<uint>("pos0");
        QTest::addColumn<uint>("pos1");
        QTest::newRow("location range") << H_LOC << 609u << 610u;
        QTest::newRow("page first") << H_PAGE << 22u << 0u;
        QTest::newRow("single location") << H_NOTE << 630u << 0u;
        QTest::newRow("no digits") << "- 您在位置的标注" << 0u << 0u;
        QTest::newRow("empty") << "" << 0u << 0u;
        // The first number is larger than 32 bits can hold and stops at 4294967295, the largest
        // uint, where plain arithmetic would wrap to an unrelated small position. The number after
        // the dash is still read as 7.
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

    // The Chinese form the first importer read is recognised by one scan that accepts exactly
    // what its pattern accepted: every header of a table and of a random walk over the pattern's
    // own characters, compared with the pattern (kept here as the reference).
    void chineseHeaderAsThePattern() {
        // Each ".+" asks for at least one character and does not cross a line feed. The short
        // samples below each miss one such part: in "-您在x1的x|x添加于x" nothing stands between the
        // dash and 您在, and in "-x您在1的x|x添加于x" the single digit cannot serve both ".+" and
        // "[0-9]+". The sample ending in "\nmore" still matches, because the pattern is not
        // anchored to the end.
        const QRegularExpression pattern(QStringLiteral("-.+您在.+[0-9]+.*的.+[|].+添加于.+"));
        QStringList headers{H_LOC,
                            H_PAGE,
                            H_NOTE,
                            H_MARK,
                            "- Your Highlight on page 22 | Location 335-336 | Added on Sunday",
                            "您在位置 #609-610的标注 | 添加于 2023年3月19日星期日 下午4:26:36",
                            "- 我的标注 位置1420-1425 | 已添加至 2014年3月13日 星期四 0:34:59",
                            "-x您在x1的x|x添加于x",
                            "-x您在x1的x|x添加于",
                            "-您在x1的x|x添加于x",
                            "-x您在1的x|x添加于x",
                            "-x您在x1的|x添加于x",
                            "-x您在x1的x|添加于x",
                            "-x您在x1x的x|x添加于x\nmore",
                            "-x您在x1的x|x\n添加于x",
                            ""};
        // Random edits of an accepted header: characters of the pattern, blanks and line breaks
        // inserted, removed and replaced.
        const QString alphabet = QStringLiteral("-您在1的|添加于x \n\r\u2028\u0085");
        // The generator starts from a fixed value, so each run tests the same headers and a
        // failure can be repeated. Unsigned arithmetic wraps by definition, which the
        // multiplication relies on.
        quint32 seed = 7;
        // Gives a number from 0 to n - 1, so n must be above zero. The upper 16 bits are used
        // because the low bits of such a generator repeat after a short cycle.
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<quint32>(n));
        };
        // Each round starts again from an accepted header and makes one to four edits. Staying
        // that close to the pattern keeps both outcomes frequent; purely random strings would
        // hardly ever be accepted.
        for (int i = 0; i < 30000; ++i) {
            QString h = QStringLiteral("-x您在x1x的x|x添加于x");
            for (int edits = 1 + next(4); edits > 0; --edits) {
                // One more than the length is passed so that the end of the string can be drawn
                // too, which lets an insertion append a character.
                const int at = next(h.size() + 1);
                const QChar c = alphabet[next(alphabet.size())];
                switch (next(3)) {
                case 0:
                    h.insert(at, c);
                    break;
                case 1:
                    h.remove(at, 1);
                    break;
                default:
                    h.replace(at, 1, c);
                }
            }
            headers << h;
        }
        // Counted so that the comparison cannot pass without meaning: a scan and a pattern that
        // both refused nearly everything would agree as well.
        int accepted = 0;
        for (const QString& h : headers) {
            const bool expected = pattern.match(h).hasMatch();
            accepted += expected;
            QVERIFY2(kindle::isChineseHeader(h) == expected, qPrintable(h));
        }
        // With 16 fixed and 30000 random headers the list has 30016 entries, so between 1001 and
        // 29015 of them have to be accepted. If the start header or the alphabet is changed, this
        // tells whether the walk still reaches both sides.
        QVERIFY(accepted > 1000 && accepted < headers.size() - 1000);

        // The header that made the pattern backtrack for seconds is turned down in one scan.
        QString crafted = QStringLiteral("- ");
        // A hundred repeats give each ".+" of the pattern many places to stop, and a header that
        // fails at the very end makes a backtracking matcher try their combinations. The reference
        // pattern is therefore not run on this string.
        for (int i = 0; i < 100; ++i)
            crafted += QStringLiteral("-您在1的|");
        // 添加于 is the last thing in the header, so the final ".+" has nothing to match and the
        // answer is no. The next check adds " x" and turns the same long header into an accepted
        // one.
        QVERIFY(!kindle::isChineseHeader(crafted + QStringLiteral("添加于")));
        QVERIFY(kindle::isChineseHeader(crafted + QStringLiteral("添加于 x")));
    }

    // Every header form devices write, one row each: the layout that reads it, the kind, the
    // positions and the local time.
    void headers_data() {
        // Positions are the location when the header has one, otherwise the page numbers, and 0
        // where there is no number. The time is written as a clock time and compared both as date
        // and time and as seconds.
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("kind"); // H highlight, N note, B bookmark, C clipping
        QTest::addColumn<uint>("pos0");
        QTest::addColumn<uint>("pos1");
        QTest::addColumn<QString>("time");
        // Takes plain C strings to keep the rows short. The header goes through fromUtf8 because
        // it holds accents and other scripts; layout, kind and time are ASCII, for which Latin-1
        // is enough.
        auto row = [](const char* name, const char* header, const char* layout, const char* kind,
                      uint p0, uint p1, const char* time) {
            QTest::newRow(name) << QString::fromUtf8(header) << QString::fromLatin1(layout)
                                << QString::fromLatin1(kind) << p0 << p1
                                << QString::fromLatin1(time);
        };
        // English, US: 12-hour clock, month first.
        row("en-US location",
            "- Your Highlight on Location 37-38 | Added on Sunday, March 5, 2023 1:05:34 AM",
            "en-US", "H", 37, 38, "2023-03-05 01:05:34");
        // Page 85 and location 935-936 stand side by side, and the location wins. The page is kept
        // apart from the positions, as the pages test checks.
        row("en-US page and location",
            "- Your Highlight on page 85 | Location 935-936 | Added on Friday, May 12, 2023 "
            "5:44:42 PM",
            "en-US", "H", 935, 936, "2023-05-12 17:44:42");
        row("en-US page only",
            "- Your Highlight on page 9-9 | Added on Friday, May 19, 2023 2:29:12 AM", "en-US", "H",
            9, 9, "2023-05-19 02:29:12");
        // 12 AM is the first hour of the day, so 12:29:12 AM becomes 00:29:12. The Roman page
        // number adds nothing to the positions, which come from the location alone.
        row("en-US roman page",
            "- Your Highlight on page xii | Location 133-133 | Added on Monday, July 18, 2022 "
            "12:29:12 AM",
            "en-US", "H", 133, 133, "2022-07-18 00:29:12");
        row("en-US noon",
            "- Your Note on page 213 | Location 2815 | Added on Monday, July 18, 2022 12:29:12 PM",
            "en-US", "N", 2815, 0, "2022-07-18 12:29:12");
        row("en-US bookmark",
            "- Your Bookmark on page 1 | Location 101 | Added on Monday, July 31, 2017 11:35:31 PM",
            "en-US", "B", 101, 0, "2017-07-31 23:35:31");
        // The end of a range may be cut to the digits that differ. "901-3" means 901 to 903: the 3
        // replaces the last digit of 901. This older form also has two blanks before the bar, a
        // comma after the year and no seconds, which are read as 0.
        row("en-US Kindle 3", "- Highlight Loc. 901-3  | Added on Friday, May 06, 2011, 08:45 AM",
            "en-US", "H", 901, 903, "2011-05-06 08:45:00");
        row("en-US Kindle 3 page",
            "- Highlight on Page 4 | Loc. 59-61  | Added on Friday, May 06, 2011, 08:45 PM",
            "en-US", "H", 59, 61, "2011-05-06 20:45:00");
        row("en-US Kindle 3 bookmark",
            "- Bookmark Page 96  | Added on Friday, May 06, 2011, 08:45 AM", "en-US", "B", 96, 0,
            "2011-05-06 08:45:00");
        // Two digits were kept, so two are replaced: 2816 with its last two digits set to 19 gives
        // 2819.
        row("abbreviated end carries",
            "- Highlight Loc. 2816-19  | Added on Friday, May 06, 2011, 08:45 AM", "en-US", "H",
            2816, 2819, "2011-05-06 08:45:00");
        // Replacing the last digit of 998 by 3 gives 993, which lies before the start. The end
        // therefore belongs to the next ten and becomes 993 + 10 = 1003, so a range does not run
        // backwards.
        row("abbreviated end wraps",
            "- Highlight Loc. 998-3  | Added on Friday, May 06, 2011, 08:45 AM", "en-US", "H", 998,
            1003, "2011-05-06 08:45:00");
        // English, UK: 24-hour clock, day first.
        row("en-GB page, lower-case location",
            "- Your Highlight on page 3 | location 9-9 | Added on Sunday, 19 May 2024 22:27:54",
            "en-GB", "H", 9, 9, "2024-05-19 22:27:54");
        row("en-GB at location",
            "- Your Highlight at location 47-49 | Added on Sunday, 9 July 2023 23:51:27", "en-GB",
            "H", 47, 49, "2023-07-09 23:51:27");
        row("en-GB note", "- Your Note at location 65 | Added on Sunday, 9 July 2023 00:00:00",
            "en-GB", "N", 65, 0, "2023-07-09 00:00:00");
        // The two-digit year 12 is read as 2012. The zone behind the clock is accepted but not
        // applied: 12:15:50 stays the local time, because the clock shows what the reader saw.
        row("en-GB two-digit year, zone",
            "- Highlight Loc. 1701-3  | Added on Friday, 6 April 12 12:15:50 GMT+01:00", "en-GB",
            "H", 1701, 1703, "2012-04-06 12:15:50");
        row("en-GB negative zone",
            "- Note Loc. 12  | Added on Monday, 11 December 23 21:25:21 GMT-10:54", "en-GB", "N",
            12, 0, "2023-12-11 21:25:21");
        // The date given fell on a Monday, not on a Saturday. The weekday has to be a known word
        // but is not checked against the date, which comes from day, month and year alone.
        row("en-GB Greenwich, weekday off",
            "- Highlight Loc. 0-1  | Added on Saturday, 17 April 23 08:37:00 Greenwich Mean Time",
            "en-GB", "H", 0, 1, "2023-04-17 08:37:00");
        // Both fields call themselves a location. The later one, 2665-2666, is the position, so
        // the reader cannot simply stop at the first field that fits.
        row("en-GB page written as location",
            "- Your Highlight at location 174 | location 2665-2666 | Added on Monday, 23 May 2022 "
            "00:05:59",
            "en-GB", "H", 2665, 2666, "2022-05-23 00:05:59");
        row("en-GB article clip",
            "- Clip This Article at Location 850 | Added on Thursday, 27 March 2014 10:01:23",
            "en-GB", "C", 850, 0, "2014-03-27 10:01:23");
        // A Roman page without a location leaves both positions at 0. Such a header is still
        // readable, so 0 here means "no number" and not a failure.
        row("en-GB roman page only",
            "- Highlight on Page ix | Added on Friday, 23 March 12 08:30:33 Greenwich Mean Time",
            "en-GB", "H", 0, 0, "2012-03-23 08:30:33");
        // Minutes beyond 59 are carried into the hours: 232 minutes are 3 hours and 52 minutes, so
        // 10:232:57 becomes 13:52:57. An hour past 23 gets no such treatment and makes the header
        // unreadable.
        row("en-GB minutes past 59",
            "- Highlight Loc. 0-1  | Added on Monday, 29 August 22 10:232:57 GMT+00:59", "en-GB",
            "H", 0, 1, "2022-08-29 13:52:57");
        // German
        row("de location",
            "- Ihre Markierung bei Position 47-48 | Hinzugefügt am Freitag, 22. Mai 2020 06:45:02",
            "de", "H", 47, 48, "2020-05-22 06:45:02");
        row("de page",
            "- Ihre Markierung auf Seite 28 | bei Position 388-393 | Hinzugefügt am Montag, 7. "
            "März 2022 15:47:56",
            "de", "H", 388, 393, "2022-03-07 15:47:56");
        row("de informal",
            "- Deine Markierung auf Seite 4 | bei Position 25-26 | Hinzugefügt am Samstag, 6. Mai "
            "2023 17:36:37",
            "de", "H", 25, 26, "2023-05-06 17:36:37");
        row("de note",
            "- Ihre Notiz bei Position 151 | Hinzugefügt am Samstag, 6. Mai 2023 12:00:00", "de",
            "N", 151, 0, "2023-05-06 12:00:00");
        row("de bookmark roman page",
            "- Dein Lesezeichen auf Seite v | Position 16 | Hinzugefügt am Samstag, 6. Mai 2023 "
            "17:36:37",
            "de", "B", 16, 0, "2023-05-06 17:36:37");
        // The clock stands between "um" and "Uhr" in this form. Both words have to be consumed,
        // because words left over behind the time make a header unreadable.
        row("de 2013 um Uhr",
            "- Ihr Lesezeichen Position 12 | Hinzugefügt am Sonntag, 27. Oktober 2013 um 22:02:21 "
            "Uhr",
            "de", "B", 12, 0, "2013-10-27 22:02:21");
        // French: the apostrophe of lʼemplacement is U+02BC.
        row("fr page",
            "- Votre surlignement sur la page 1 | emplacement 6-6 | Ajouté le jeudi 23 mars 2023 "
            "16:47:35",
            "fr", "H", 6, 6, "2023-03-23 16:47:35");
        row("fr location",
            "- Votre surlignement à lʼemplacement 88-89 | Ajouté le mardi 5 mai 2020 00:03:12",
            "fr", "H", 88, 89, "2020-05-05 00:03:12");
        row("fr note",
            "- Votre note à lʼemplacement 106 | Ajouté le lundi 11 février 2013 à 21:58:56", "fr",
            "N", 106, 0, "2013-02-11 21:58:56");
        row("fr bookmark",
            "- Votre signet sur la page 21 | emplacement 318 | Ajouté le dimanche 19 mars 2023 "
            "10:33:01",
            "fr", "B", 318, 0, "2023-03-19 10:33:01");
        row("fr old capital",
            "- Votre surlignement Emplacement 5-7 | Ajouté le dimanche 19 mars 2023 10:33:01", "fr",
            "H", 5, 7, "2023-03-19 10:33:01");
        // Spanish
        row("es la subrayado",
            "- La subrayado en la página 7 | posición 57-60 | Añadido el lunes, 6 de enero de 2025 "
            "11:07:30",
            "es", "H", 57, 60, "2025-01-06 11:07:30");
        row("es tu resaltado",
            "- Tu resaltado en la posición 538-539 | Añadido el lunes, 6 de enero de 2025 11:07:30",
            "es", "H", 538, 539, "2025-01-06 11:07:30");
        // The position word is English within an otherwise Spanish header. It is accepted there,
        // and the layout is still reported as "es".
        row("es English location",
            "- Tu subrayado en la página 516 | Location 7903-7904 | Añadido el viernes, 11 de "
            "julio de 2014 10:50:35",
            "es", "H", 7903, 7904, "2014-07-11 10:50:35");
        row("es comma after year",
            "- Mi marcador en la página 223 | Posición 3405 | Añadido el lunes 13 de enero de "
            "2014, 11:56:10",
            "es", "B", 3405, 0, "2014-01-13 11:56:10");
        // An H separates hours and minutes, and an apostrophe stands where the seconds would be,
        // so 16H04' gives 16:04:00. The range is abbreviated as well: 401-7 ends at 407.
        row("es legacy clock",
            "- Subrayado Pos. 401-7  | Añadido el martes 5 de mayo de 2020 16H04' GMT", "es", "H",
            401, 407, "2020-05-05 16:04:00");
        row("es legacy note",
            "- Nota Pos. 469  | Añadida el jueves 17 de agosto de 2017 15H56' GMT", "es", "N", 469,
            0, "2017-08-17 15:56:00");
        // This layout may carry a half-day marker, in contrast to the German one. The marker holds
        // a no-break space, which has to count as a blank; with a. m. the hour 8 stays 8.
        row("es a. m. with no-break space",
            "- La nota en la página 6 | posición 47 | Añadido el viernes, 19 de julio de 2024 "
            "8:59:51 a.\u00a0m.",
            "es", "N", 47, 0, "2024-07-19 08:59:51");
        row("es p. m.",
            "- El marcador en la posición 1529 | Añadido el viernes, 19 de julio de 2024 12:00:00 "
            "p.\u00a0m.",
            "es", "B", 1529, 0, "2024-07-19 12:00:00");
        // The hour 12 with a. m. is midnight, so 12:10:00 becomes 00:10:00. The row before shows
        // the other half, where 12 with p. m. stays 12.
        row("es midnight a. m.",
            "- Tu nota en la página 6 | posición 82 | Añadido el viernes, 19 de julio de 2024 "
            "12:10:00 a.\u00a0m.",
            "es", "N", 82, 0, "2024-07-19 00:10:00");
        // Italian: two blanks after the dash for locations.
        row("it page",
            "- La tua evidenziazione a pagina 23 | posizione 329-330 | Aggiunto in data lunedì 1 "
            "maggio 2023 23:26:23",
            "it", "H", 329, 330, "2023-05-01 23:26:23");
        // The two blanks after the dash must not keep the first word from being recognised.
        row("it location",
            "-  La tua evidenziazione alla posizione 2991-2995 | Aggiunto in data martedì 24 "
            "gennaio 2023 01:21:28",
            "it", "H", 2991, 2995, "2023-01-24 01:21:28");
        row("it note",
            "- La tua nota a pagina 210 | posizione 3187 | Aggiunto in data martedì 24 gennaio "
            "2023 01:21:28",
            "it", "N", 3187, 0, "2023-01-24 01:21:28");
        row("it bookmark",
            "- Il tuo segnalibro a pagina 210 | posizione 3186 | Aggiunto in data martedì 24 "
            "gennaio 2023 01:21:28",
            "it", "B", 3186, 0, "2023-01-24 01:21:28");
        // Portuguese (Brazil)
        row("pt ou posição",
            "- Seu destaque ou posição 96-96 | Adicionado: sábado, 7 de maio de 2022 13:45:12",
            "pt-BR", "H", 96, 96, "2022-05-07 13:45:12");
        row("pt page",
            "- Seu destaque na página 6 | posição 38-38 | Adicionado: segunda-feira, 17 de junho "
            "de 2019 20:04:18",
            "pt-BR", "H", 38, 38, "2019-06-17 20:04:18");
        row("pt page only",
            "- Seu destaque na página 2-2 | Adicionado: quarta-feira, 17 de junho de 2020 00:00:01",
            "pt-BR", "H", 2, 2, "2020-06-17 00:00:01");
        row("pt note",
            "- Sua nota ou posição 733 | Adicionado: domingo, 8 de setembro de 2019 19:51:08",
            "pt-BR", "N", 733, 0, "2019-09-08 19:51:08");
        row("pt bookmark",
            "- Seu marcador na página 39 | posição 539 | Adicionado: domingo, 8 de setembro de "
            "2019 19:51:08",
            "pt-BR", "B", 539, 0, "2019-09-08 19:51:08");
        // Dutch: ranges with t/m.
        row("nl page and location",
            "- Je highlight op pagina 1 | locatie 2 t/m 4 | Toegevoegd op maandag 3 juni 2024 "
            "19:46:14",
            "nl", "H", 2, 4, "2024-06-03 19:46:14");
        row("nl location",
            "- Je highlight op locatie 526 t/m 527 | Toegevoegd op maandag 3 juni 2024 19:46:14",
            "nl", "H", 526, 527, "2024-06-03 19:46:14");
        row("nl page only",
            "- Je highlight op pagina 9 t/m 9 | Toegevoegd op maandag 3 juni 2024 19:46:14", "nl",
            "H", 9, 9, "2024-06-03 19:46:14");
        // Roman numbers are not turned into positions, even when they form a range. The page text
        // is checked in the pages test, where the same header gives "xv".
        row("nl roman page",
            "- Je highlight op pagina xv t/m xv | Toegevoegd op maandag 3 juni 2024 19:46:14", "nl",
            "H", 0, 0, "2024-06-03 19:46:14");
        row("nl note",
            "- Je notitie op pagina 7 | locatie 74 | Toegevoegd op vrijdag 26 mei 2023 22:44:29",
            "nl", "N", 74, 0, "2023-05-26 22:44:29");
        row("nl bookmark",
            "- Je bladwijzer op locatie 5607 | Toegevoegd op vrijdag 26 mei 2023 22:44:29", "nl",
            "B", 5607, 0, "2023-05-26 22:44:29");
        // Japanese: the kind after the position.
        row("ja page", "- 5ページ|位置No. 25-28のハイライト |作成日: 2023年8月8日火曜日 3:24:45",
            "ja", "H", 25, 28, "2023-08-08 03:24:45");
        // The kind follows the position directly, without a blank, so words cannot be found by
        // splitting at blanks alone.
        row("ja location", "- 位置No. 6-7のハイライト |作成日: 2021年9月12日日曜日 19:27:52", "ja",
            "H", 6, 7, "2021-09-12 19:27:52");
        row("ja note", "- 57ページ|位置No. 783のメモ |作成日: 2021年9月12日日曜日 0:00:00", "ja",
            "N", 783, 0, "2021-09-12 00:00:00");
        row("ja bookmark", "- 位置 No. 2011のブックマーク |作成日: 2021年11月19日金曜日 21:10:56",
            "ja", "B", 2011, 0, "2021-11-19 21:10:56");
        // Russian: an en dash starts the line and joins ranges.
        row("ru location",
            "– Ваш выделенный отрывок в месте 188–193 | Добавлено: среда, 21 июля 2021 г. в "
            "8:25:31",
            "ru", "H", 188, 193, "2021-07-21 08:25:31");
        row("ru page",
            "– Ваш выделенный отрывок на странице 1 | Место 193–196 | Добавлено: среда, 21 июля "
            "2021 г. в 12:00:00",
            "ru", "H", 193, 196, "2021-07-21 12:00:00");
        row("ru note",
            "– Ваша заметка в месте 142 | Добавлено: понедельник, 16 марта 2015 г. в 21:46:06",
            "ru", "N", 142, 0, "2015-03-16 21:46:06");
        row("ru bookmark",
            "– Ваша закладка на странице 1 | Место 191 | Добавлено: понедельник, 16 марта 2015 г. "
            "в 21:46:06",
            "ru", "B", 191, 0, "2015-03-16 21:46:06");
        // Chinese, all firmware forms. The first form keeps its first reading: a page and
        // location header gives the page and 0.
        row("zh location", "- 您在位置 #4-5的标注 | 添加于 2014年8月6日星期三 上午9:41:25", "zh-CN",
            "H", 4, 5, "2014-08-06 09:41:25");
        // readHeader gives the location 67-68 here, while parsePos meets the page first. The two
        // then differ, and headers() expects the pair from parsePos in oldPos0 and oldPos1.
        row("zh page and location",
            "- 您在第 3 页（位置 #67-68）的标注 | 添加于 2017年2月10日星期五 下午1:13:04", "zh-CN",
            "H", 67, 68, "2017-02-10 13:13:04");
        row("zh page only", "- 您在第 8-8 页的标注 | 添加于 2017年2月10日星期五 下午12:13:04",
            "zh-CN", "H", 8, 8, "2017-02-10 12:13:04");
        row("zh note", "- 您在位置 #65 的笔记 | 添加于 2017年2月10日星期五 上午12:00:00", "zh-CN",
            "N", 65, 0, "2017-02-10 00:00:00");
        row("zh bookmark", "- 您在位置 #76 的书签 | 添加于 2017年2月10日星期五 上午12:00:00",
            "zh-CN", "B", 76, 0, "2017-02-10 00:00:00");
        // This header has no 您在, so isChineseHeader turns it down, although its layout is zh-CN as
        // well. The comparison with parsePos at the end of headers() is skipped for it.
        row("zh article clip", "- 在位置 #327 的文章剪切 | 添加于 2020年3月4日星期三 下午9:18:18",
            "zh-CN", "C", 327, 0, "2020-03-04 21:18:18");
        row("zh old firmware", "- 我的标注 位置1420-1425 | 已添加至 2014年3月13日 星期四 0:34:59",
            "zh-CN", "H", 1420, 1425, "2014-03-13 00:34:59");
        row("zh old note", "- 我的笔记 位置1420 | 已添加至 2014年3月13日 星期四 16:49:48", "zh-CN",
            "N", 1420, 0, "2014-03-13 16:49:48");
        // No blank stands between 添加于 and the year, and the hour has a leading zero. 下午04 is still
        // 4 + 12 = 16.
        row("zh old bookmark page",
            "- 我的书签 在 第 65 页 | 添加于2013年12月18日星期三 下午04:55:44", "zh-CN", "B", 65, 0,
            "2013-12-18 16:55:44");
        row("zh old location #",
            "- 我的标注 位置 #465-466 | 添加于2013年12月18日星期三 下午04:55:44", "zh-CN", "H", 465,
            466, "2013-12-18 16:55:44");
        // Words are compared without regard to case, letters outside ASCII included, and text in
        // decomposed form is composed before it is read.
        row("en upper case",
            "- YOUR HIGHLIGHT ON PAGE 3 | LOCATION 145-146 | ADDED ON MONDAY, JULY 31, 2017 "
            "11:11:20 PM",
            "en-US", "H", 145, 146, "2017-07-31 23:11:20");
        row("fr upper case accents",
            "- VOTRE SURLIGNEMENT SUR LA PAGE 3 | EMPLACEMENT 10-12 | AJOUTÉ LE DIMANCHE 5 FÉVRIER "
            "2017 10:00:00",
            "fr", "H", 10, 12, "2017-02-05 10:00:00");
        row("fr decomposed accents",
            "- Votre surlignement sur la page 3 | emplacement 10-12 | Ajoute\u0301 le dimanche 5 "
            "fe\u0301vrier 2017 10:00:00",
            "fr", "H", 10, 12, "2017-02-05 10:00:00");
        // The first form's positions count the UTF-8 bytes after the first number: one byte
        // moves on to the second number, a second one ends the walk.
        row("zh two-byte character between the numbers",
            "- 您在位置 #12¦13的标注 | 添加于 2020年4月12日星期日 下午3:04:05", "zh-CN", "H", 12, 0,
            "2020-04-12 15:04:05");
        row("zh dash of three bytes",
            "- 您在位置 #12–13的标注 | 添加于 2020年4月12日星期日 下午3:04:05", "zh-CN", "H", 12, 0,
            "2020-04-12 15:04:05");
        row("zh character of four bytes",
            "- 您在位置 #12😀13的标注 | 添加于 2020年4月12日星期日 下午3:04:05", "zh-CN", "H", 12, 0,
            "2020-04-12 15:04:05");
        // The bytes that end the walk are those after the first number. A character of four bytes
        // before it changes nothing, so 12 and 13 are both found.
        row("zh four-byte character before",
            "- 您在😀位置 #12-13的标注 | 添加于 2020年4月12日星期日 下午3:04:05", "zh-CN", "H", 12,
            13, "2020-04-12 15:04:05");
        // A blank is one byte, just like the dash, so the second number is reached and read. A
        // separator need not be a dash.
        row("zh blank then digits",
            "- 您在位置 #12 13的标注 | 添加于 2020年4月12日星期日 下午3:04:05", "zh-CN", "H", 12,
            13, "2020-04-12 15:04:05");
    }
    // Checks one header along two paths: readHeader with its separate fields, and parseTime with
    // its single number. Both have to give the same local time.
    void headers() {
        QFETCH(QString, header);
        QFETCH(QString, layout);
        QFETCH(QString, kind);
        QFETCH(uint, pos0);
        QFETCH(uint, pos1);
        QFETCH(QString, time);
        kindle::Header h;
        // The fields are compared only after this succeeds; QVERIFY leaves the function on
        // failure, so values of a header that was not read are not looked at.
        QVERIFY(kindle::readHeader(header, &h));
        QCOMPARE(h.layout, layout);
        // Maps the kind to its letter by the numeric value of the enum: 0 is H, 1 is N, 2 is B and
        // 3 is C. Reordering the enum, or adding a kind in the middle, breaks this string.
        const char* kinds = "HNBC";
        QCOMPARE(QString(QLatin1Char(kinds[static_cast<int>(h.kind)])), kind);
        QCOMPARE(h.pos0, pos0);
        QCOMPARE(h.pos1, pos1);
        QCOMPARE(QDateTime(h.date, h.time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), time);
        // The expected text is read as local time, so both sides use the zone set in initTestCase.
        // The date and time above are free of zones; this line is what ties them to seconds.
        QCOMPARE(kindle::parseTime(header),
                 uint(QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          .toSecsSinceEpoch()));
        // The first Chinese form keeps the first importer's two numbers, but where it names a
        // page and a location; those it gave stay known for the notes it stored.
        if (kindle::isChineseHeader(header)) {
            // For "第 3 页（位置 #67-68）" the bytes are read up to the page, so this pair differs from
            // the location in pos0 and pos1. oldPos then has to be set and the old pair has to
            // hold these numbers; where oldPos is not set, the main positions themselves must
            // equal them.
            const auto bytes = kindle::parsePos(header);
            QCOMPARE(h.oldPos ? h.oldPos0 : h.pos0, bytes.first);
            QCOMPARE(h.oldPos ? h.oldPos1 : h.pos1, bytes.second);
        }
    }

    // The page as the header writes it, and the positions beside it: the location range when
    // there is one, in every layout.
    void pages_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("page");
        QTest::addColumn<uint>("pos0");
        QTest::addColumn<uint>("pos1");
        auto row = [](const char* name, const char* header, const char* page, uint p0, uint p1) {
            QTest::newRow(name) << QString::fromUtf8(header) << QString::fromUtf8(page) << p0 << p1;
        };
        row("en page and location",
            "- Your Highlight on page 22 | Location 335-336 | Added on Friday, May 12, 2023 "
            "5:44:42 PM",
            "22", 335, 336);
        row("en location only",
            "- Your Highlight on Location 37-38 | Added on Sunday, March 5, 2023 1:05:34 AM", "",
            37, 38);
        // A range whose ends are equal is folded: "9-9" becomes the page "9", while the positions
        // keep both numbers, 9 and 9.
        row("en page range of one",
            "- Your Highlight on page 9-9 | Added on Friday, May 19, 2023 2:29:12 AM", "9", 9, 9);
        row("en page range",
            "- Your Highlight on page 12-13 | Added on Friday, May 19, 2023 2:29:12 AM", "12-13",
            12, 13);
        row("en Roman page",
            "- Your Highlight on page xi | Location 133-133 | Added on Monday, July 18, 2022 "
            "10:02:33 PM",
            "xi", 133, 133);
        row("en abbreviated location",
            "- Highlight on Page 4 | Loc. 59-61  | Added on Friday, May 06, 2011, 08:45 AM", "4",
            59, 61);
        row("de page and location",
            "- Ihre Markierung auf Seite 28 | bei Position 388-393 | Hinzugefügt am Montag, 7. "
            "März 2022 15:47:56",
            "28", 388, 393);
        row("nl Roman range of one",
            "- Je highlight op pagina xv t/m xv | Toegevoegd op maandag 3 juni 2024 19:46:14", "xv",
            0, 0);
        // The page joins its ends with a plain hyphen whatever the header uses, so "xii t/m xiv"
        // becomes "xii-xiv". The numerals are kept as text and the positions stay 0.
        row("nl Roman range",
            "- Je highlight op pagina xii t/m xiv | Toegevoegd op maandag 3 juni 2024 19:46:14",
            "xii-xiv", 0, 0);
        row("ja page and location",
            "- 5ページ|位置No. 25-28のハイライト |作成日: 2023年8月8日火曜日 3:24:45", "5", 25, 28);
        row("ru page and location",
            "– Ваш выделенный отрывок на странице 1 | Место 193–196 | Добавлено: среда, 21 июля "
            "2021 г. в 8:25:31",
            "1", 193, 196);
        row("zh page and location",
            "- 您在第 22 页（位置 #335-336）的标注 | 添加于 2020年4月12日星期日 下午3:04:05", "22",
            335, 336);
        row("zh location only", "- 您在位置 #4-5的标注 | 添加于 2014年8月6日星期三 上午9:41:25", "",
            4, 5);
        row("zh page only", "- 您在第 8-8 页的标注 | 添加于 2017年2月10日星期五 下午12:13:04", "8",
            8, 8);
        // With a single location the second position is 0, and the page is still found. A note of
        // this shape can be matched to a highlight by its location and not by its page.
        row("zh note at a page and location",
            "- 您在第 22 页（位置 #336）的笔记 | 添加于 2020年4月12日星期日 下午3:04:05", "22", 336,
            0);
    }
    void pages() {
        QFETCH(QString, header);
        QFETCH(QString, page);
        QFETCH(uint, pos0);
        QFETCH(uint, pos1);
        kindle::Header h;
        QVERIFY(kindle::readHeader(header, &h));
        QCOMPARE(h.page, page);
        QCOMPARE(h.pos0, pos0);
        QCOMPARE(h.pos1, pos1);
    }

    // The highlight a typed note belongs to: the one of its book whose range holds the note's
    // position, the latest made before the note when several do. Notes are "id:wid:pos0-pos1@time"
    // with a leading "n" for a typed note; the answer lists "note>highlight".
    void typedNotes_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("links");
        QTest::newRow("note at a highlight's end") << "1:1:335-336@10 n2:1:336-0@11"
                                                   << "2>1";
        QTest::newRow("note at its start") << "1:1:335-340@10 n2:1:335-0@11"
                                           << "2>1";
        // A second position of 0 means a single position, not a range that ends at 0. The
        // highlight 50-0 therefore holds position 50 and nothing else.
        QTest::newRow("single position") << "1:1:50-0@10 n2:1:50-0@11"
                                         << "2>1";
        // 337 is one past the end of 335-336. Both ends belong to the range, and nothing beyond
        // them does; a note without a highlight is left out of the answer.
        QTest::newRow("outside every range") << "1:1:335-336@10 n2:1:337-0@11"
                                             << "";
        QTest::newRow("another book") << "1:1:335-336@10 n2:2:336-0@11"
                                      << "";
        // Three ranges hold 336. The highlight made at 50 is later than the note at 40 and drops
        // out; of the two made at 10 and 30 the later one wins, so the answer is 3.
        QTest::newRow("latest before the note")
            << "1:1:300-340@10 3:1:330-336@30 4:1:336-338@50 n2:1:336-0@40"
            << "2>3";
        // Neither highlight is earlier than the note at 40, yet the note is not left alone: the
        // answer is the one made at 50, not the one made at 60.
        QTest::newRow("only one made after it (resized later)")
            << "1:1:335-338@50 3:1:330-340@60 n2:1:336-0@40"
            << "2>1";
        QTest::newRow("two notes, one highlight") << "1:1:10-20@10 n2:1:20-0@11 n3:1:15-0@12"
                                                  << "2>1 3>1";
        // The first entry holds position 15 in its range and is older, but it is a typed note
        // itself and so cannot be an answer.
        QTest::newRow("typed notes are never highlights") << "n1:1:10-20@10 n2:1:15-0@11"
                                                          << "";
        QTest::newRow("no notes") << ""
                                  << "";
    }
    void typedNotes() {
        QFETCH(QString, notes);
        QFETCH(QString, links);
        QList<Note> list;
        // The groups are, in order, the typed mark, id, book, first and second position and time.
        // The anchors make a mistyped row fail loudly at the check below, where it would otherwise
        // be read in part.
        const QRegularExpression re(QStringLiteral("^(n?)(\\d+):(\\d+):(\\d+)-(\\d+)@(\\d+)$"));
        for (const QString& item : notes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = re.match(item);
            QVERIFY2(m.hasMatch(), qPrintable(item));
            Note n;
            n.bj = !m.captured(1).isEmpty();
            n.id = m.captured(2).toUInt();
            n.wid = m.captured(3).toUInt();
            n.pos0 = m.captured(4).toUInt();
            n.pos1 = m.captured(5).toUInt();
            n.time = m.captured(6).toUInt();
            list << n;
        }
        // Maps the id of a typed note to the id of its highlight. Notes without one have no entry,
        // so an empty hash is the expected answer of several rows.
        const QHash<unsigned int, unsigned int> got = kindle::highlightsOfTypedNotes(list);
        QStringList out;
        for (auto it = got.begin(); it != got.end(); ++it)
            out << QStringLiteral("%1>%2").arg(it.key()).arg(it.value());
        // A QHash has no fixed order, so the pairs are sorted before they are joined. The sort
        // compares text, so the ids in the rows are kept to one digit.
        out.sort();
        QCOMPARE(out.join(QLatin1Char(' ')), links);
    }

    // A second position of 0, or one equal to the first, is written as a single number. Positions
    // that only repeat the page are left out: page "9" with 9 and 9 gives "p. 9" and not "p. 9 ·
    // 9".
    void positionText_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<uint>("pos0");
        QTest::addColumn<uint>("pos1");
        QTest::addColumn<QString>("text");
        QTest::newRow("page and location")
            << "22" << 335u << 336u << QString::fromUtf8("p. 22 · 335-336");
        QTest::newRow("page and one location")
            << "22" << 336u << 0u << QString::fromUtf8("p. 22 · 336");
        QTest::newRow("location only") << "" << 335u << 336u << "335-336";
        QTest::newRow("location of one") << "" << 810u << 0u << "810";
        QTest::newRow("range of one") << "" << 9u << 9u << "9";
        QTest::newRow("page only") << "9" << 9u << 9u << "p. 9";
        QTest::newRow("page range only") << "12-13" << 12u << 13u << "p. 12-13";
        QTest::newRow("Roman page only") << "xi" << 0u << 0u << "p. xi";
        // The page cannot be compared with the positions as a number here, so the location is
        // kept. 133-133 is folded to 133 behind the page.
        QTest::newRow("Roman page and location")
            << "xi" << 133u << 133u << QString::fromUtf8("p. xi · 133");
        QTest::newRow("nothing") << "" << 0u << 0u << "";
    }
    void positionText() {
        QFETCH(QString, page);
        QFETCH(uint, pos0);
        QFETCH(uint, pos1);
        QFETCH(QString, text);
        Note n;
        n.page = page;
        n.pos0 = pos0;
        n.pos1 = pos1;
        QCOMPARE(kindle::positionText(n), text);
    }

    // Headers no layout reads: they are counted as unreadable, never stored with a made-up time.
    void unreadableHeaders_data() {
        QTest::addColumn<QString>("header");
        // The layout is known and the rest is well formed, but the four-byte character splits the
        // weekday. It must not be skipped to make the word fit.
        QTest::newRow("a character of four bytes in a word")
            << "- Your Highlight on page 3 | Added on M\U0001F600nday, July 31, 2017 11:11:20 PM";
        // "Juli" is a month in other layouts, not in the English one. Words are looked up within
        // the language of the header, so one from another language does not count.
        QTest::newRow("unknown month")
            << "- Your Highlight at location 47-49 | Added on Sunday, 9 Juli 2023 23:51:27";
        QTest::newRow("unknown weekday") << "- Ihre Markierung bei Position 47-48 | Hinzugefügt am "
                                            "Freetag, 22. Mai 2020 06:45:02";
        QTest::newRow("impossible date")
            << "- Your Highlight on Location 37-38 | Added on Sunday, February 30, 2023 1:05:34 AM";
        // In the layout with the month first, the clock needs AM or PM; without it, 1:05 could be
        // either half of the day. The next row is the reverse, a marker on a German 24-hour clock,
        // and is refused too.
        QTest::newRow("12-hour clock without marker")
            << "- Your Highlight on Location 37-38 | Added on Sunday, March 5, 2023 1:05:34";
        QTest::newRow("24-hour clock with marker")
            << "- Ihre Markierung bei Position 47-48 | Hinzugefügt am Freitag, 22. Mai 2020 "
               "06:45:02 PM";
        // 24 is not read as midnight of the next day.
        QTest::newRow("hour past 23")
            << "- Votre note à lʼemplacement 106 | Ajouté le lundi 11 février 2013 24:58:56";
        QTest::newRow("no clock")
            << "- Votre note à lʼemplacement 106 | Ajouté le lundi 11 février 2013";
        QTest::newRow("no kind word")
            << "- Something on Location 37-38 | Added on Sunday, 9 July 2023 23:51:27";
        // The kind word and the position are both there, but an unknown word comes before them.
        // Finding the known words somewhere in the line is therefore not enough.
        QTest::newRow("other program")
            << "- Koreader Highlight Page 94 | Added on Sunday, 9 July 2023 23:51:27";
        QTest::newRow("no dash")
            << "Your Highlight at location 47-49 | Added on Sunday, 9 July 2023 23:51:27";
        QTest::newRow("no bar")
            << "- Your Highlight at location 47-49 Added on Sunday, 9 July 2023 23:51:27";
        QTest::newRow("trailing words") << "- Your Highlight at location 47-49 | Added on Sunday, "
                                           "9 July 2023 23:51:27 and more";
        // The first field and the words around the date are English, the rest is Italian. One
        // layout has to read the whole header, so neither of the two may accept it.
        QTest::newRow("mixed by hand") << "- Your Highlight on Location 91 | posizione 1584-1585 | "
                                          "Added on sabato 1 ottobre 2022 00:21:20";
        QTest::newRow("empty") << "";
    }
    // The two ways of reading have to fail together: readHeader returns false and parseTime gives
    // 0.
    void unreadableHeaders() {
        QFETCH(QString, header);
        kindle::Header h;
        QVERIFY(!kindle::readHeader(header, &h));
        QCOMPARE(kindle::parseTime(header), 0u);
    }

    // Pieces as real files hold them: marks before titles, CRLF, bookmarks, empty highlights.
    void readClippings() {
        // Pieces end at this line. The text below varies what surrounds it: CRLF and LF line ends,
        // a byte order mark before two of the titles, an extra blank line and two separators with
        // nothing between them.
        const QString sep = QStringLiteral("==========");
        const QString text =
            QStringLiteral("\uFEFF书 (者)\r\n") + H_LOC + "\r\n\r\n第一行\r\n第二行\r\n" + sep +
            "\r\n\uFEFF书 (者)\n" + H_MARK + "\n\n" + sep + "\n书 (者)\n" + H_PAGE + "\n\n\n" +
            sep + "\n书 (者)\n" + H_NOTE + "\n\n  我的笔记  \n" + sep + "\n\n" + sep +
            "\nOther (X)\n- Your Highlight | Added on Sunday\n\ntext\n" + sep + "\n";
        const kindle::Reading r = kindle::readClippings(text);
        const QList<kindle::Clipping>& cs = r.clippings;
        QCOMPARE(cs.size(), 2);
        // The five are a highlight, a bookmark, an empty highlight, a typed note and an unreadable
        // header: 2 stored + 1 + 1 + 1. The blank stretch between two separators is not a piece
        // and is not counted.
        QCOMPARE(r.total, 5);
        QCOMPARE(r.bookmarks, 1);
        QCOMPARE(r.empty, 1);
        QCOMPARE(r.unreadable, 1);
        QCOMPARE(r.firstUnreadable, QStringLiteral("- Your Highlight | Added on Sunday"));
        QCOMPARE(cs[0].name, QStringLiteral("书"));
        QCOMPARE(cs[0].author, QStringLiteral("者"));
        QCOMPARE(cs[0].time, 1679214396u);
        QCOMPARE(cs[0].pos0, 609u);
        QCOMPARE(cs[0].pos1, 610u);
        // The line break inside the content arrives as CRLF and is stored as a plain line feed,
        // while the one that ends the content is gone. The note below loses its outer blanks in
        // the same way.
        QCOMPARE(cs[0].cont, QStringLiteral("第一行\n第二行"));
        QVERIFY(!cs[0].bj);
        QCOMPARE(cs[1].name, QStringLiteral("书"));
        QCOMPARE(cs[1].cont, QStringLiteral("我的笔记"));
        QVERIFY(cs[1].bj);

        // The piece is complete except for its closing separator. Such a tail is dropped, since a
        // file cut off in the middle would otherwise store part of a text as the whole.
        QVERIFY(kindle::readClippings(QStringLiteral("书 (者)\n") + H_LOC + "\n\ntext")
                    .clippings.isEmpty());
    }

    // A whole file's times are read faster than one header at a time, and must come out the same
    // in zones with summer time, half-hour changes and a skipped day: clock times that happen
    // twice or never included, in file order as a device writes them.
    void fileTimesAcrossZoneChanges_data() {
        // Each zone is paired with a year in which its clocks changed, because the headers cover
        // just that year. Lord Howe moves by 30 minutes, which breaks code that assumes whole
        // hours, and Apia left out a whole day.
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
        // The headers are built from a UTC clock, which has no gaps, so their text also holds
        // clock times the tested zone skips. The step of 1027 seconds shares no factor with 3600,
        // so 3600 steps, about 43 days, pass through each second of the hour. The weekday stays
        // 星期一 throughout, as it need not fit the date.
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
            // Changed after the text is built and before it is read. The single readings further
            // down also run in this zone, so both results come from the same rules.
            qputenv("TZ", zone);
            tzset();
            const QList<kindle::Clipping> cs = kindle::readClippings(text).clippings;
            int wrong = 0;
            QString first;
            // The second condition keeps the loop from running when the counts differ, where index
            // i would pair unrelated entries. The difference itself is reported below, after the
            // zone is put back.
            for (int i = 0; i < cs.size() && cs.size() == headers.size(); ++i) {
                const QString& header = headers[backwards ? headers.size() - 1 - i : i];
                const unsigned int one = kindle::parseTime(header);
                // wrong grows on each mismatch, but the text is made for the first one alone: the
                // old value is 0 just once. The count and that first example go into the failure
                // message.
                if (cs[i].time != one && wrong++ == 0)
                    first =
                        QStringLiteral("%1: %2 instead of %3").arg(header).arg(cs[i].time).arg(one);
            }
            // The zone is put back before the checks, because QCOMPARE and QVERIFY2 leave the
            // function on failure. The other way round, one failure here would make later tests
            // run in a foreign zone and fail too.
            qputenv("TZ", "Asia/Shanghai");
            tzset();
            QCOMPARE(cs.size(), headers.size());
            QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 times differ (%2), first %3")
                                                .arg(wrong)
                                                .arg(backwards ? "backwards" : "forwards")
                                                .arg(first)));
        }
    }

    // A large text is read in parts at the same time: what comes out is what reading its pieces
    // one by one gives, in file order, with the counts added up and the first unreadable header
    // the first in the file (here in a later part).
    void largeTextReadInParts() {
        const QString sep = QStringLiteral("==========");
        QString text;
        QStringList pieces;
        // Each piece has its own number in its position and text, so a piece that is lost, doubled
        // or out of order shows up in the comparison. The day 1 + i % 28 stays within 1 to 28 and
        // so is valid in the month used.
        for (int i = 0; i < 12000; ++i) {
            const QString book = QStringLiteral("书 %1 (者 %2)").arg(i % 37).arg(i % 5);
            QString header = QStringLiteral("- 您在位置 #%1-%2的标注 | 添加于 2023年3月%3日星期日 "
                                            "下午4:%4:%5")
                                 .arg(i)
                                 .arg(i + 1)
                                 .arg(1 + i % 28)
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
            QString body = QStringLiteral("文本 %1").arg(i);
            // The uneven divisors scatter bookmarks, empty highlights, unreadable headers and
            // English notes over the text, so they fall at different distances from the places
            // where it is divided. The first branch that fits wins; a bookmark is counted as one
            // although its piece has a body.
            if (i % 101 == 7)
                header = H_MARK;
            else if (i % 103 == 9)
                body.clear();
            else if (i > 7000 && i % 97 == 3)
                header = QStringLiteral("- Your Highlight %1 | Added on Someday").arg(i);
            else if (i % 89 == 5)
                header = QStringLiteral("- Your Note on Location %1 | Added on Sunday, March 5, "
                                        "2023 1:05:34 AM")
                             .arg(i);
            pieces << book + "\n" + header + "\n\n" + body + "\n";
            text += pieces.last() + sep + "\n";
        }
        const kindle::Reading whole = kindle::readClippings(text);
        // Built up piece by piece as the reference. It shows what the joined result of the parts
        // has to be: sums for the counts, appended clippings, and one header that is not a sum.
        kindle::Reading one;
        for (const QString& piece : pieces) {
            const kindle::Reading r = kindle::readClippings(piece + sep);
            one.total += r.total;
            one.bookmarks += r.bookmarks;
            one.empty += r.empty;
            // Has to come before the count is raised below. While no unreadable header has been
            // counted, the text of the current piece is taken over; after the first one it stays,
            // whatever later pieces report.
            if (one.unreadable == 0)
                one.firstUnreadable = r.firstUnreadable;
            one.unreadable += r.unreadable;
            one.clippings += r.clippings;
        }
        QCOMPARE(whole.total, 12000);
        QCOMPARE(whole.total, one.total);
        QCOMPARE(whole.bookmarks, one.bookmarks);
        QCOMPARE(whole.empty, one.empty);
        QCOMPARE(whole.unreadable, one.unreadable);
        // Makes sure the test means something: with a single unreadable header, taking the first
        // or the last would look the same.
        QVERIFY(one.unreadable > 1);
        QCOMPARE(whole.firstUnreadable, one.firstUnreadable);
        QCOMPARE(whole.firstUnreadable, QStringLiteral("- Your Highlight 7084 | Added on Someday"));
        // Comes before the loop because the loop runs over the first list and uses the same index
        // in the second. Unequal lengths would read past the end.
        QCOMPARE(whole.clippings.size(), one.clippings.size());
        // Mismatches are counted and checked once, which spares a comparison macro per field for
        // thousands of clippings.
        int wrong = 0;
        for (int i = 0; i < whole.clippings.size(); ++i) {
            const kindle::Clipping& a = whole.clippings[i];
            const kindle::Clipping& b = one.clippings[i];
            if (a.name != b.name || a.author != b.author || a.time != b.time || a.pos0 != b.pos0 ||
                a.pos1 != b.pos1 || a.cont != b.cont || a.bj != b.bj)
                ++wrong;
        }
        QCOMPARE(wrong, 0);
    }

    void readClippingsFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("My Clippings.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the text holds NUL bytes, at which a plain C string would
        // end; the 21 bytes take in the closing NUL of the literal too. The literal is split after
        // each \xBF because a and b are hex digits and would otherwise become part of the escape.
        f.write("\xEF\xBB\xBF"
                "a\r\n\xEF\xBB\xBF"
                "b\r\nc\0\0\0tail",
                21);
        // Closing writes out what QFile still buffers. The file is opened again by its path next,
        // and could look empty without this.
        f.close();
        bool ok = false;
        // NUL bytes are dropped, and what follows them is read.
        QCOMPARE(kindle::readClippingsFile(path, &ok), QStringLiteral("a\nb\nctail"));
        QVERIFY(ok);
        // ok is still true from the reading before, so the check after this line shows that a
        // missing file sets it to false and does not just leave it alone.
        QVERIFY(kindle::readClippingsFile(dir.filePath("missing.txt"), &ok).isEmpty());
        QVERIFY(!ok);
        // Set to true again so that the directory case cannot pass on the false left by the
        // missing file. A directory exists but cannot be read as a file, and has to be reported in
        // the same way.
        ok = true;
        QVERIFY(kindle::readClippingsFile(dir.path(), &ok).isEmpty());
        QVERIFY(!ok);
    }
};

// Runs the tests with a core application and no GUI, so no display is needed. The moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same unit.
QTEST_GUILESS_MAIN(TstKindleParse)
#include "tst_kindle_parse.moc"
