// The tag engine: its scanning rules on hand-picked cases, and agreement with a plain
// character-by-character reading of those rules on many random texts.
#include "content/docparser.h"
#include "tagoracle.h"
#include "util/strtag.h"

#include <QRandomGenerator>
#include <QtTest>

using ut::str::TAG_INLINE;
using ut::str::TAG_LINE;

namespace {

// Grows or shrinks the content and hands out a value for {1}, to exercise the content swap.
QList<QVariant> reshape(const QString&, const QString&, const QString&, const QString&,
                        const QString& content, const QString& extra) {
    // The three return shapes, traced: "abc" gives an empty list, "bcd" (odd length) gives "b"
    // with extra, "bc" gives "bcbc" with "v". Empty content counts as even and gives an empty text
    // with "v".
    if (content.startsWith(QLatin1Char('a')))
        return {};
    if (content.size() % 2)
        return {content.left(1), extra};
    return {content + content, QStringLiteral("v")};
}

// Plain literals, turned into QString with fromUtf8 when a round picks the pair; mode is
// TAG_INLINE or TAG_LINE.
struct Tags {
    const char* start;
    const char* end;
    int mode;
};

// Several pairs share characters on purpose: "*" is part of "**", which is part of "`**"; "ab" and
// "ba" overlap in "aba"; and the last pair's end tag also occurs inside its own start tag. A new
// row changes which pair each seeded round picks.
const Tags TAGS[] = {
    {"**", "**", TAG_INLINE}, {"`**", "`**", TAG_INLINE},   {"![", "]", TAG_INLINE},
    {"#_", "\n", TAG_LINE},   {"```\n", "```\n", TAG_LINE}, {"!(", ")", TAG_LINE},
    {"ab", "ba", TAG_INLINE}, {"*", "*", TAG_INLINE},       {"aba", "a", TAG_LINE},
};

// Texts made of tag pieces and single characters, so that tags meet, repeat and overlap often.
QString randomText(QRandomGenerator& rng, int maxTokens) {
    // Holds the single characters of the tags beside the whole tags, so broken and half-finished
    // tags turn up too.
    static const QStringList tokens = {
        QStringLiteral("**"), QStringLiteral("`**"),   QStringLiteral("!["), QStringLiteral("]"),
        QStringLiteral("#_"), QStringLiteral("```\n"), QStringLiteral("!("), QStringLiteral(")"),
        QStringLiteral("ab"), QStringLiteral("ba"),    QStringLiteral("*"),  QStringLiteral("`"),
        QStringLiteral("!"),  QStringLiteral("\n"),    QStringLiteral(">"),  QStringLiteral("a"),
        QStringLiteral("b"),  QStringLiteral("x"),     QStringLiteral("#"),  QStringLiteral("1")};
    QString s;
    // bounded() excludes its limit, hence the + 1: with maxTokens 24 the length is 0 to 24 tokens,
    // and an empty text is possible.
    const int len = rng.bounded(maxTokens + 1);
    for (int i = 0; i < len; ++i)
        s += tokens.at(rng.bounded(tokens.size()));
    return s;
}

} // namespace

// replaceTag pins exact results by hand; the two random tests compare the engine with the oracle
// and so cover combinations nobody listed.
class TstStrTag final : public QObject {
    Q_OBJECT

private slots:
    void replaceTag_data();
    void replaceTag();
    void agreesWithPlainReading();
    void filterAgreesWithReplacements();
};

// The column next is the index just past the replacement, counted in the result and not in the
// input; it is -1 when nothing was replaced, and the text then stays as it was.
void TstStrTag::replaceTag_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("next");

    const auto row = [](const char* name, const char* text, int from, const char* start,
                        const char* end, int mode, const char* result, int next) {
        QTest::newRow(name) << QString::fromUtf8(text) << from << QString::fromUtf8(start)
                            << QString::fromUtf8(end) << mode << QString::fromUtf8(result) << next;
    };
    // In "x [b] y" the closing bracket is at index 4, so next is 5, although the span in the input
    // ended at 7.
    row("inline span", "x **b** y", 0, "**", "**", TAG_INLINE, "x [b] y", 5);
    // Scanning from 3 never sees the first "**", so the old end tag at 3 opens a span that the tag
    // at 6 closes.
    row("from inside a span", "**b** **c**", 3, "**", "**", TAG_INLINE, "**b[ ]c**", 6);
    row("from past the span", "**b** **c**", 5, "**", "**", TAG_INLINE, "**b** [c]", 9);
    row("from outside the text", "**b**", 5, "**", "**", TAG_INLINE, "**b**", -1);
    row("after a backtick", "`**b**", 0, "**", "**", TAG_INLINE, "`**b**", -1);
    // The "**" after the backtick doesn't close the span; the content runs on to the last "**" and
    // keeps the backtick.
    row("escaped end skipped", "**a`**b**", 0, "**", "**", TAG_INLINE, "[a`**b]", 7);
    row("three in a row", "***b**", 0, "**", "**", TAG_INLINE, "***b**", -1);
    row("unclosed", "**b", 0, "**", "**", TAG_INLINE, "**b", -1);
    // The newline is the end tag here, so it is replaced as well and "b" moves up behind the
    // bracket.
    row("line tag at line start", "a\n#_t\nb", 0, "#_", "\n", TAG_LINE, "a\n[t]b", 5);
    row("line tag after >", "</h1>#_t\n", 0, "#_", "\n", TAG_LINE, "</h1>[t]", 8);
    row("line tag mid-line", "a#_t\n", 0, "#_", "\n", TAG_LINE, "a#_t\n", -1);
    // A partial tag that meets a wrong character drops it, so "hhttp://" holds no tag.
    row("overlapping partial match", "hhttp://x\n", 0, "http://", "\n", TAG_LINE, "hhttp://x\n",
        -1);
    // The backtick at index 2 breaks the partial "`*" and is dropped with it, so the full tag
    // starting there is missed. The one at 6 then opens a span that nothing closes.
    row("tag right after a partial one", "`*`**x`**", 0, "`**", "`**", TAG_INLINE, "`*`**x`**", -1);
    // The character after a refused tag is dropped as well.
    row("after a refused line tag", "x```\n```\nc```\n", 0, "```\n", "```\n", TAG_LINE,
        "x```\n```\nc```\n", -1);
    // The backtick refuses the first "**", so the second one, at index 4, opens the span instead
    // of closing it.
    row("after a refused tag", "`**b**c**", 0, "**", "**", TAG_INLINE, "`**b[c]", 7);
}

void TstStrTag::replaceTag() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, mode);
    QFETCH(QString, result);
    QFETCH(int, next);
    // No callback and an empty extra: these rows test the scanning alone, and the brackets show
    // where the span was cut.
    const QList<QVariant> r = ut::str::replaceTag(text, from, start, end, QStringLiteral("["),
                                                  QStringLiteral("]"), mode, QString(), nullptr);
    QCOMPARE(r.at(0).toString(), result);
    QCOMPARE(r.at(1).toInt(), next);
}

void TstStrTag::agreesWithPlainReading() {
    // A fixed seed repeats the same texts on every run, so a failing round can be reproduced.
    QRandomGenerator rng(20240501);
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(rng, 24);
        const Tags& t = TAGS[rng.bounded(int(std::size(TAGS)))];
        const QString start = QString::fromUtf8(t.start);
        const QString end = QString::fromUtf8(t.end);
        const ut::str::TagCallback cb = rng.bounded(2) ? reshape : nullptr;
        const QString ns = QStringLiteral("<{1}|");
        const QString ne = QStringLiteral("|{0}>");
        const QString extra = QStringLiteral("e");

        const QString all = ut::str::replaceAllTag(text, start, end, ns, ne, t.mode, extra, cb);
        const QString expected = oracle::replaceAllTag(text, start, end, ns, ne, t.mode, extra, cb);
        // Logged before QCOMPARE, which leaves the function on a mismatch and wouldn't show the
        // input or the tags.
        if (all != expected)
            qWarning() << "text" << text << "tags" << start << end << "callback" << bool(cb);
        QCOMPARE(all, expected);

        // Gives -1 to text.size() inclusive, so the positions just outside both ends are tried; an
        // empty text gets -1 or 0.
        const int from = rng.bounded(text.size() + 2) - 1;
        const QList<QVariant> one =
            ut::str::replaceTag(text, from, start, end, ns, ne, t.mode, extra, cb);
        // Compares the whole lists, so the text and the next position must both agree.
        QCOMPARE(one, oracle::replaceTag(text, from, start, end, ns, ne, t.mode, extra, cb));
    }
}

void TstStrTag::filterAgreesWithReplacements() {
    QRandomGenerator rng(7);
    // Repeated characters are weights: a newline comes up three times in nine and "<" twice, which
    // makes line breaks next to tag brackets frequent.
    static const QString alphabet = QStringLiteral("\n\n\n<<ab>x");
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int len = rng.bounded(30);
        for (int i = 0; i < len; ++i)
            text += alphabet.at(rng.bounded(alphabet.size()));
        QCOMPARE(doc_parser.filter(text), oracle::filter(text));
    }
}

QTEST_GUILESS_MAIN(TstStrTag)
#include "tst_strtag.moc"
