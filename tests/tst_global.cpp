// Item text conventions: image and item references, the stored reference lists, the excerpt
// shown in lists and the display size read from an image name.
#include "content/global.h"

#include <QtTest>

namespace {

QString lines(int from, int to, const QString& stem = QStringLiteral("line ")) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << stem + QString::number(i);
    return out.join(QLatin1Char('\n'));
}

} // namespace

// The functions under test work on plain strings, so no database or window is set up. The one
// shared state is the window width, which the last slot changes and puts back.
class TstGlobal final : public QObject {
    Q_OBJECT

private slots:
    void images_data();
    void images();
    void refIds_data();
    void refIds();
    void simpleCont_data();
    void simpleCont();
    void displaySize_data();
    void displaySize();
    void displaySizeFollowsWindow();
};

void TstGlobal::images_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("all");
    QTest::addColumn<QStringList>("unique");

    const QString a = QStringLiteral("2021/20210314153000.123.800.600.png");
    const QString b = QStringLiteral("2021/20210314153001.456.10.20.png");
    // At index 0 there is no character before the mark, so the look back for an escaping backquote
    // has nothing to read.
    QTest::newRow("at the very start")
        << QStringLiteral("!(%1)").arg(a) << QStringList{a} << QStringList{a};
    QTest::newRow("escaped") << QStringLiteral("`!(%1)").arg(a) << QStringList{} << QStringList{};
    QTest::newRow("escaped mid-line")
        << QStringLiteral("see `!(%1) here").arg(a) << QStringList{} << QStringList{};
    // The names are a, b, a. Without repeats they are a, b, in the order of their first
    // appearance.
    QTest::newRow("duplicates kept unless unique")
        << QStringLiteral("!(%1)\ntext !(%2)\n!(%1)").arg(a, b) << QStringList{a, b, a}
        << QStringList{a, b};
    // The name runs to the last ")" of its line.
    QTest::newRow("greedy on one line")
        << QStringLiteral("!(a.png) and (b)") << QStringList{QStringLiteral("a.png) and (b")}
        << QStringList{QStringLiteral("a.png) and (b")};
    // The bracket closes only on the next line, and a name cannot run past a line feed.
    QTest::newRow("unclosed") << QStringLiteral("!(a.png\n)") << QStringList{} << QStringList{};
    QTest::newRow("empty name") << QStringLiteral("!()") << QStringList{} << QStringList{};
    QTest::newRow("none") << QStringLiteral("plain text") << QStringList{} << QStringList{};
    QTest::newRow("after other exclamation marks")
        << QStringLiteral("Wow! Look!! !(%1)").arg(a) << QStringList{a} << QStringList{a};
    // The mark is the last character, so nothing follows that could be looked at.
    QTest::newRow("mark at the end") << QStringLiteral("done!") << QStringList{} << QStringList{};
}

void TstGlobal::images() {
    QFETCH(QString, text);
    QFETCH(QStringList, all);
    QFETCH(QStringList, unique);
    QCOMPARE(extractImgsAsList(text, false), all);
    QCOMPARE(extractImgsAsList(text, true), unique);
    // The joined form ends with a comma after the last name, "a,b,a," for three. No names give an
    // empty string and not a lone comma.
    const QString joined = all.isEmpty() ? QString() : all.join(QLatin1Char(',')) + ',';
    QCOMPARE(extractImgs(text, false), joined);
}

void TstGlobal::refIds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<unsigned int>>("ids");
    QTest::addColumn<QString>("stored");

    QTest::newRow("twice, once titled, then another")
        << QStringLiteral("see ![12] and ![12:Meeting notes]\nthen ![40]")
        << QList<unsigned int>{12, 40} << QStringLiteral("#12#40#");
    QTest::newRow("at the very start")
        << QStringLiteral("![7]") << QList<unsigned int>{7} << QStringLiteral("#7#");
    // The ids read are 3, 1, 3, 2, 1, 0 and 0, the first 0 from the number that is too large.
    // Dropping repeats leaves 3, 1, 2, 0.
    QTest::newRow("first appearance decides the order")
        << QStringLiteral("![3] ![1:a] ![3:b] ![2]\n![1] ![99999999999] ![0]")
        << QList<unsigned int>{3, 1, 2, 0} << QStringLiteral("#3#1#2#0#");
    QTest::newRow("none: no lone #")
        << QStringLiteral("no references") << QList<unsigned int>{} << QString();
    QTest::newRow("escaped") << QStringLiteral("`![12]") << QList<unsigned int>{} << QString();
    QTest::newRow("links are not item references")
        << QStringLiteral("![http://example.com:Home] ![/tmp/a.txt:A] ![C:\\a.txt:A]")
        << QList<unsigned int>{} << QString();
    QTest::newRow("title ends at the first ]")
        << QStringLiteral("![3:a] b] ![4]") << QList<unsigned int>{3, 4} << QStringLiteral("#3#4#");
    // The number is above 4294967295, the largest 32-bit unsigned value. The reference is kept
    // with id 0 and not dropped.
    QTest::newRow("too large converts to 0")
        << QStringLiteral("![99999999999]") << QList<unsigned int>{0} << QStringLiteral("#0#");
    QTest::newRow("after other exclamation marks")
        << QStringLiteral("Wow! Look!! ![8]") << QList<unsigned int>{8} << QStringLiteral("#8#");
    QTest::newRow("image references are not item references")
        << QStringLiteral("!(12)") << QList<unsigned int>{} << QString();
}

void TstGlobal::refIds() {
    QFETCH(QString, text);
    QFETCH(QList<unsigned int>, ids);
    QFETCH(QString, stored);
    QCOMPARE(extractRefIDsAsList(text), ids);
    QCOMPARE(extractRefIDs(text), stored);
}

void TstGlobal::simpleCont_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("excerpt");

    const QString fifteen = lines(1, 15);
    QTest::newRow("empty key: cut before the 10th line feed")
        << fifteen << QString() << lines(1, 10);
    const QString longLine = QString(300, QLatin1Char('x'));
    QTest::newRow("empty key: 200 characters")
        << longLine << QString() << QString(200, QLatin1Char('x'));
    // The hit's line and the two before it, opened by the line feed that ends the line before.
    const QString five = QStringLiteral("a1\na2\na3\na4\nthe Needle\na6");
    QTest::newRow("hit on the fifth line")
        << five << QStringLiteral("needle") << QStringLiteral("\na3\na4\nthe Needle\na6");
    QTest::newRow("key case ignored")
        << five << QStringLiteral("NEEDLE") << QStringLiteral("\na3\na4\nthe Needle\na6");
    // There are not enough lines before the hit to cut any, so the excerpt is the text from its
    // start.
    QTest::newRow("hit in the first three lines") << five << QStringLiteral("a3") << five;
    QTest::newRow("hit at index 0") << five << QStringLiteral("A1") << five;
    // A key that is not found gives the same excerpt as an empty one, taken from the start.
    QTest::newRow("no hit") << five << QStringLiteral("absent") << five;
    // 60 short lines: "line 40" lies far beyond the 200th character.
    const QString sixty = lines(1, 60);
    // Guards the row below. Nine lines of 7 characters and thirty of 8 come first, so the hit is
    // at 9 * 7 + 30 * 8 = 303.
    QVERIFY(sixty.indexOf(QStringLiteral("line 40")) > 200);
    QTest::newRow("hit after 200 characters")
        << sixty << QStringLiteral("line 40") << QLatin1Char('\n') + lines(38, 46);
    // The nine characters up to and including "key " count towards the limit, so 191 of the 300 x
    // remain.
    QTest::newRow("excerpt limited to 200 characters")
        << QStringLiteral("a\nb\nc\nd\nkey ") + longLine << QStringLiteral("KEY")
        << (QStringLiteral("\nc\nd\nkey ") + longLine).left(200);
}

void TstGlobal::simpleCont() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, excerpt);
    QCOMPARE(extractSimpleCont(text, key), excerpt);
}

void TstGlobal::displaySize_data() {
    QTest::addColumn<QString>("img");
    QTest::addColumn<unsigned int>("maxWidth");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    const QString big = QStringLiteral("2021/20210314153000.123.1600.900.png");
    // The last two numbers in the name are width and height. 1600 is reduced to 800, and 900 * 800
    // / 1600 gives 450.
    QTest::newRow("scaled down") << big << 800u << 800.0 << 450.0;
    QTest::newRow("never scaled up") << big << 2000u << 1600.0 << 900.0;
    QTest::newRow("no size parts") << QStringLiteral("a.png") << 800u << 800.0 << 200.0;
    // Size parts that are there but cannot be used give 0 by 0. A name without such parts gets the
    // full width and a height of 200 instead.
    QTest::newRow("sizes not numbers") << QStringLiteral("x.ab.cd.png") << 800u << 0.0 << 0.0;
    QTest::newRow("zero height") << QStringLiteral("x.100.0.png") << 800u << 0.0 << 0.0;
}

void TstGlobal::displaySize() {
    QFETCH(QString, img);
    QFETCH(unsigned int, maxWidth);
    QFETCH(double, width);
    QFETCH(double, height);
    const QList<QVariant> size = calWinHeight(img, maxWidth);
    // The answer is the name, the width and the height, in this order.
    QCOMPARE(size.size(), 3);
    QCOMPARE(size.at(0).toString(), img);
    QCOMPARE(size.at(1).toDouble(), width);
    QCOMPARE(size.at(2).toDouble(), height);
}

void TstGlobal::displaySizeFollowsWindow() {
    const QString big = QStringLiteral("a.1600.900.png");
    // Before any window: the default window width less the margins.
    QCOMPARE(calWinHeight(QStringLiteral("a.png"), 0).at(1).toUInt(), 730u);
    // The checks for the default width have to come before the first call of setMainWindowWidth(),
    // as the width is shared by the whole process.
    QCOMPARE(calWinHeight(big, 0).at(1).toDouble(), 730.0);

    // The width is set on the GUI thread and read by the workers that render.
    QThread* setter = QThread::create([] { setMainWindowWidth(1000); });
    setter->start();
    // Waiting for the thread to end makes sure the new width is set before it is read below, and
    // that the thread is no longer running when it is deleted.
    QVERIFY(setter->wait(5000));
    delete setter;
    const QList<QVariant> size = calWinHeight(big, 0);
    QCOMPARE(size.at(1).toDouble(), 930.0);
    // The height is 523.125, so fractions are kept and not rounded.
    QCOMPARE(size.at(2).toDouble(), 930.0 * 900 / 1600);
    // Puts back the default, 730 plus the margins of 70.
    setMainWindowWidth(800);
}

// Nothing here needs a screen, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TstGlobal)
#include "tst_global.moc"
