// The document renderer: every markup rule with its escape, the acceptance rules of line and
// inline tags, titled links, images, and HTML that cannot be made to run script.
#include "content/docparser.h"
#include "content/global.h"
#include "core/cfg.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

namespace {

// Markup goes into the shared doc_parser and the HTML that comes out is compared character by
// character. The render table pins the output rule by rule; the later tests check that docToHtml
// equals the chain of escaping, txtKeepPre, markdown, filter and breakBetweenWords, and that
// skipping rules without tags changes nothing. Colours and image folder come from the global cfg,
// which initTestCase sets before the other tests; a test that changes cfg must put it back. The
// last test hands the HTML to Qt's rich text to see that a picture really loads.
const QString QUOTE = QStringLiteral(
    "<p style='background:#F9FAFF;margin:3px;color:#393939;font-family:monospace;'><br/>");

QString img(const QString& name, const QString& w, const QString& h) {
    return QStringLiteral("<p><img src='file:////data/imgs/%1' width='%2' height='%3'/></p>")
        .arg(name, w, h);
}

} // namespace

class TstDocParser final : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this slot before the others; they run in the order declared here.
    void initTestCase();
    void render_data();
    void render();
    void configuration();
    void hostileInputEnds();
    void concurrentCalls();
    void stepsCompose();
    void absentTagsPassedOver_data();
    void absentTagsPassedOver();
    void plainTextInOnePass_data();
    void plainTextInOnePass();
    void richTextShowsImage();
};

void TstDocParser::initTestCase() {
    cfg.img_dir = QStringLiteral("/data/imgs");
    // Both colours also stand in QUOTE and must change together with it. The configuration test
    // uses QUOTE for the built-in defaults too.
    cfg.ui_quote_bg_color = QStringLiteral("#F9FAFF");
    cfg.ui_quote_text_color = QStringLiteral("#393939");
}

// Each row holds a markup text and its exact HTML for a width of 800, which render passes and the
// image sizes depend on.
void TstDocParser::render_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    QTest::newRow("empty") << QString() << QString();
    // Shows which line feeds vanish: the heading takes the one after it, the code block the ones
    // before and after its fences. The one after "see below" remains and becomes <br/>.
    QTest::newRow("mixed document")
        << QStringLiteral("# Notes\nsee below\n**a** and ![3:x]\n```\nk = 1\n```\nend")
        << QStringLiteral("<h1>Notes</h1>see below<br/><b>a</b> and <a href='3'>x</a>") + QUOTE +
               QStringLiteral("k = 1<br/></p>end");
    QTest::newRow("escaping, blanks and tabs")
        << QStringLiteral("<i>&\"x\"</i>\ta b")
        << QStringLiteral("&lt;i&gt;&amp;&quot;x&quot;&lt;/i&gt;&nbsp;&nbsp; a b");

    // Lines break between words: of a run of blanks between two words only the last is a
    // normal space; runs at a line's start or end keep every blank. Bold and link tags do not
    // part a run.
    QTest::newRow("blank run between words")
        << QStringLiteral("a  b   c") << QStringLiteral("a&nbsp; b&nbsp;&nbsp; c");
    // A tab counts as three blanks, of which the last is the normal space where the line may
    // break.
    QTest::newRow("tab between words")
        << QStringLiteral("a\tb") << QStringLiteral("a&nbsp;&nbsp; b");
    // The run that opens line two and the one that closes it stay whole as &nbsp;, with no normal
    // space in them.
    QTest::newRow("indentation and trailing blanks")
        << QStringLiteral(" a\n  b \nc") << QStringLiteral("&nbsp;a<br/>&nbsp;&nbsp;b&nbsp;<br/>c");
    // Three blanks with a tag between them count as one run: the first two become &nbsp; and only
    // the last one, inside the bold, is a normal space.
    QTest::newRow("run across bold")
        << QStringLiteral("a **  b** c") << QStringLiteral("a&nbsp;<b>&nbsp; b</b> c");
    QTest::newRow("indented code")
        << QStringLiteral("```\n    x = 1\n```")
        << QUOTE + QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;x = 1<br/></p>");
    // The first blank belongs to the heading mark; the second opens the title and is kept as
    // &nbsp;.
    QTest::newRow("heading with two blanks")
        << QStringLiteral("#  T x") << QStringLiteral("<h1>&nbsp;T x</h1>");
    // Typed entity text is escaped to &amp;nbsp; first, so the one real blank after it is a run of
    // its own and stays a normal space.
    QTest::newRow("entity text is no blank")
        << QStringLiteral("a&nbsp; b") << QStringLiteral("a&amp;nbsp; b");
    // Blanks in an attribute are left alone; turned into &nbsp; they would name another file.
    QTest::newRow("blanks in an image name")
        << QStringLiteral("!(my  pic.png)")
        << img(QStringLiteral("my  pic.png"), QStringLiteral("800"), QStringLiteral("200"));

    // Headings consume their line feed; the next line follows the closing tag.
    QTest::newRow("heading then body")
        << QStringLiteral("# Title\nbody") << QStringLiteral("<h1>Title</h1>body");
    QTest::newRow("two headings") << QStringLiteral("# A\n## B\n### C")
                                  << QStringLiteral("<h1>A</h1><h2>B</h2><h3>C</h3>");
    QTest::newRow("heading mid-line") << QStringLiteral("x# Title") << QStringLiteral("x# Title");
    QTest::newRow("no blank after hash") << QStringLiteral("#Title") << QStringLiteral("#Title");
    // With the escape the line is plain text, so its line feed is no longer consumed and shows as
    // <br/>.
    QTest::newRow("escaped heading, first line")
        << QStringLiteral("`# Title\nbody") << QStringLiteral("# Title<br/>body");
    QTest::newRow("escaped headings later")
        << QStringLiteral("a\n`## B\n`### C") << QStringLiteral("a<br/>## B<br/>### C");
    QTest::newRow("bold inside a heading")
        << QStringLiteral("# **a** b") << QStringLiteral("<h1><b>a</b> b</h1>");

    // Lines that begin with an address.
    QTest::newRow("http line")
        << QStringLiteral("http://example.com/x?y=1&z=2")
        << QStringLiteral("<p><a href='http://example.com/x?y=1&amp;z=2'>http://example.com/"
                          "x?y=1&amp;z=2</a></p>");
    // The address line is a paragraph and takes its line feed with it, so no <br/> comes before
    // "next".
    QTest::newRow("https line, then text")
        << QStringLiteral("https://a.org/p\nnext")
        << QStringLiteral("<p><a href='https://a.org/p'>https://a.org/p</a></p>next");
    // The heading has already consumed the line feed, yet the address still counts as standing at
    // the start of a line.
    QTest::newRow("address after a heading")
        << QStringLiteral("# T\nhttp://a.com")
        << QStringLiteral("<h1>T</h1><p><a href='http://a.com'>http://a.com</a></p>");
    QTest::newRow("address mid-line")
        << QStringLiteral("see http://a.com") << QStringLiteral("see http://a.com");
    QTest::newRow("escaped address") << QStringLiteral("`http://a.com\n`https://b.com\nnext")
                                     << QStringLiteral("http://a.com<br/>https://b.com<br/>next");
    // The whole line is the address, blank included.
    QTest::newRow("ftp line") << QStringLiteral("ftp://host/pub/a b.txt")
                              << QStringLiteral(
                                     "<p><a href='ftp://host/pub/a b.txt'>ftp://host/pub/"
                                     "a b.txt</a></p>");
    QTest::newRow("file line")
        << QStringLiteral("file:///tmp/x.txt\nend")
        << QStringLiteral("<p><a href='file:///tmp/x.txt'>file:///tmp/x.txt</a></p>end");
    QTest::newRow("escaped ftp and file") << QStringLiteral("`ftp://h/a\n`file:///b")
                                          << QStringLiteral("ftp://h/a<br/>file:///b<br/>");

    // Code blocks.
    QTest::newRow("code block") << QStringLiteral("```\ncode\n```")
                                << QUOTE + QStringLiteral("code<br/></p>");
    // The line feeds outside the fences disappear, while each line inside the block ends in <br/>.
    QTest::newRow("code block between lines")
        << QStringLiteral("a\n```\nx\ny\n```\nb")
        << QStringLiteral("a") + QUOTE + QStringLiteral("x<br/>y<br/></p>b");
    // Four backticks are an escape mark and a fence: three remain as text and no block opens.
    QTest::newRow("escaped fence")
        << QStringLiteral("````\ncode") << QStringLiteral("```<br/>code<br/>");

    // Image lines.
    QTest::newRow("image with size") << QStringLiteral("!(2021/20210314153000.123.1600.900.png)")
                                     << img(QStringLiteral("2021/20210314153000.123.1600.900.png"),
                                            QStringLiteral("800"), QStringLiteral("450"));
    // Without a size in the name the image gets the full width of 800 and a height of 200.
    QTest::newRow("image without size")
        << QStringLiteral("!(a.png)")
        << img(QStringLiteral("a.png"), QStringLiteral("800"), QStringLiteral("200"));
    // A picture narrower than the page keeps its own size, here 10 by 20. The line feed before it
    // is consumed, the one after it becomes <br/>.
    QTest::newRow("image after text line")
        << QStringLiteral("look\n!(a.10.20.png)\nafter")
        << QStringLiteral("look") +
               img(QStringLiteral("a.10.20.png"), QStringLiteral("10"), QStringLiteral("20")) +
               QStringLiteral("<br/>after");
    QTest::newRow("escaped image") << QStringLiteral("`!(a.png)") << QStringLiteral("!(a.png)");
    QTest::newRow("image mid-line") << QStringLiteral("x !(a.png)") << QStringLiteral("x !(a.png)");

    // Titled links and item references.
    QTest::newRow("web link with title") << QStringLiteral("![http://example.com:Home]")
                                         << QStringLiteral("<a href='http://example.com'>Home</a>");
    QTest::newRow("item with title")
        << QStringLiteral("![12:Note]") << QStringLiteral("<a href='12'>Note</a>");
    // Without a title the target is shown in its place.
    QTest::newRow("item without title")
        << QStringLiteral("![7]") << QStringLiteral("<a href='7'>7</a>");
    // The first colon after "://" parts target and title, so the link ends at the host and
    // "8080/a" becomes the title.
    QTest::newRow("port is the title") << QStringLiteral("![http://example.org:8080/a]")
                                       << QStringLiteral("<a href='http://example.org'>8080/a</a>");
    QTest::newRow("https without title")
        << QStringLiteral("![https://a.org]")
        << QStringLiteral("<a href='https://a.org'>https://a.org</a>");
    // The colon after the drive letter is part of the path; the next one starts the title.
    QTest::newRow("windows path with title") << QStringLiteral("![C:\\docs\\a.txt:Doc]")
                                             << QStringLiteral("<a href='C:\\docs\\a.txt'>Doc</a>");
    QTest::newRow("windows path alone")
        << QStringLiteral("![D:\\x]") << QStringLiteral("<a href='D:\\x'>D:\\x</a>");
    QTest::newRow("unix path with title")
        << QStringLiteral("![/home/a/b.txt:B]") << QStringLiteral("<a href='/home/a/b.txt'>B</a>");
    // Equal links are both rewritten where they stand, and the line feed between them is kept.
    QTest::newRow("two identical links")
        << QStringLiteral("![12:Note]\n![12:Note]")
        << QStringLiteral("<a href='12'>Note</a><br/><a href='12'>Note</a>");
    QTest::newRow("link in a sentence")
        << QStringLiteral("see ![5:it] now") << QStringLiteral("see <a href='5'>it</a> now");
    QTest::newRow("escaped link") << QStringLiteral("`![12:Note]") << QStringLiteral("![12:Note]");
    // A second "!" in front keeps the tag from being accepted, and nothing is removed from the
    // text.
    QTest::newRow("bang before link") << QStringLiteral("!![3]") << QStringLiteral("!![3]");

    // Bold.
    QTest::newRow("bold") << QStringLiteral("**bold**") << QStringLiteral("<b>bold</b>");
    QTest::newRow("escaped bold") << QStringLiteral("`**bold`**") << QStringLiteral("**bold**");
    // Three asterisks in a row open no bold, so the two at the end have nothing to close and stay
    // as well.
    QTest::newRow("three asterisks") << QStringLiteral("***a**") << QStringLiteral("***a**");
    QTest::newRow("bold across a line end")
        << QStringLiteral("**a\nb**") << QStringLiteral("<b>a<br/>b</b>");
    // A line feed right before the closing mark is dropped, while in the row above, the one in the
    // middle of the span becomes <br/>.
    QTest::newRow("line end before closing")
        << QStringLiteral("**a\n**") << QStringLiteral("<b>a</b>");
    QTest::newRow("line end before bold")
        << QStringLiteral("a\n**b**") << QStringLiteral("a<br/><b>b</b>");
    QTest::newRow("several bold spans")
        << QStringLiteral("**a** **b**") << QStringLiteral("<b>a</b> <b>b</b>");

    // Unclosed spans stay as they are, and so does the rest of that rule.
    QTest::newRow("unclosed bold") << QStringLiteral("a **b") << QStringLiteral("a **b");
    QTest::newRow("unclosed link")
        << QStringLiteral("![12 and more") << QStringLiteral("![12 and more");
    // The escaped mark cannot close the span, so it runs on to the ** before "b". Inside the span
    // the backtick stays in the output.
    QTest::newRow("escaped end only")
        << QStringLiteral("**a`** **b") << QStringLiteral("<b>a`** </b>b");
    QTest::newRow("unclosed code block") << QStringLiteral("```\nx") << QStringLiteral("```<br/>x");

    // Text cannot leave an attribute: "'" is written as &#39; wherever it lands in one.
    QTest::newRow("quote in an address line")
        << QStringLiteral("http://a'onmouseover='x")
        << QStringLiteral("<p><a href='http://a&#39;onmouseover=&#39;x'>http://"
                          "a'onmouseover='x</a></p>");
    // Qt's toHtmlEscaped leaves the single quote as it is, and the attributes are delimited by
    // single quotes. Without the extra step this name would end src and add an onerror handler.
    QTest::newRow("quote in an image name") << QStringLiteral("!(x'/onerror='y'/)")
                                            << img(QStringLiteral("x&#39;/onerror=&#39;y&#39;/"),
                                                   QStringLiteral("800"), QStringLiteral("200"));
    QTest::newRow("quote in a link target")
        << QStringLiteral("![/a'b:T]") << QStringLiteral("<a href='/a&#39;b'>T</a>");
    // A target of this kind is not accepted as a link, so the tag is shown as typed; the data: row
    // below behaves alike.
    QTest::newRow("script link stays text") << QStringLiteral("![javascript:alert(1):click]")
                                            << QStringLiteral("![javascript:alert(1):click]");
    QTest::newRow("data link stays text")
        << QStringLiteral("![data:text/html,x:y]") << QStringLiteral("![data:text/html,x:y]");
    // No rule writes into an attribute value another rule wrote.
    QTest::newRow("titled link in an image name")
        << QStringLiteral("!(a![/x:t]b)")
        << img(QStringLiteral("a![/x:t]b"), QStringLiteral("800"), QStringLiteral("200"));
    // One line goes to two places: in href the asterisks stay part of the address, in the visible
    // text they turn into bold.
    QTest::newRow("bold in a line link")
        << QStringLiteral("http://a.com/**x**")
        << QStringLiteral("<p><a href='http://a.com/**x**'>http://a.com/<b>x</b></a></p>");
    // Braces with a number in a target must come out as typed, even where they look like a place
    // to be filled in.
    QTest::newRow("placeholder text is not expanded")
        << QStringLiteral("![/a{2}b:T]") << QStringLiteral("<a href='/a{2}b'>T</a>");
}

void TstDocParser::render() {
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(doc_parser.docToHtml(text, 800), html);
}

void TstDocParser::configuration() {
    // A copy of the whole configuration, put back at the end because the later tests expect the
    // values from initTestCase.
    const Cfg saved = cfg;
    cfg.ui_quote_bg_color = QStringLiteral("#abc");
    cfg.ui_quote_text_color = QStringLiteral("#102030");
    // Colour codes of three and of six digits are both accepted. The width of 0 has no effect
    // here, as the text holds no image.
    QCOMPARE(doc_parser.docToHtml(QStringLiteral("```\nx\n```"), 0),
             QStringLiteral("<p "
                            "style='background:#abc;margin:3px;color:#102030;font-family:monospace;"
                            "'><br/>x<br/></p>"));

    // Anything but a colour code falls back to the defaults rather than reach the style.
    cfg.ui_quote_bg_color = QStringLiteral("red;background-image:url(http://x/)");
    // As long as a proper code, but the last character is a quote and no hex digit, so a check of
    // the length alone would let it into the style attribute.
    cfg.ui_quote_text_color = QStringLiteral("#12345'");
    QCOMPARE(doc_parser.docToHtml(QStringLiteral("```\nx\n```"), 0),
             QUOTE + QStringLiteral("x<br/></p>"));

    // The folder lands in an attribute too, so its quote and ampersand must be escaped just like
    // those in the image name.
    cfg.img_dir = QStringLiteral("/home/o'neil/imgs & more");
    QCOMPARE(doc_parser.docToHtml(QStringLiteral("!(a.png)"), 300),
             QStringLiteral("<p><img src='file:////home/o&#39;neil/imgs &amp; more/a.png' "
                            "width='300' height='200'/></p>"));

    // Width 0: the main window's width less the margins.
    cfg.img_dir = QStringLiteral("/data/imgs");
    // A window of 1070 less the margins of 70 leaves 1000, so the picture of 2000 by 1000 shrinks
    // by half to 1000 by 500.
    setMainWindowWidth(1070);
    QCOMPARE(doc_parser.docToHtml(QStringLiteral("!(a.2000.1000.png)"), 0),
             img(QStringLiteral("a.2000.1000.png"), QStringLiteral("1000"), QStringLiteral("500")));
    // The window width is kept outside cfg, so restoring cfg would not undo the change.
    setMainWindowWidth(800);
    cfg = saved;
}

void TstDocParser::hostileInputEnds() {
    // Inputs that keep spans open or pile up tags; each must come back whole and in one piece.
    const QString stars(200000, QLatin1Char('*'));
    // A run of asterisks opens no bold, so all 200000 must come back unchanged.
    QCOMPARE(doc_parser.docToHtml(stars, 800), stars);

    QString pairs;
    for (int i = 0; i < 50000; ++i)
        pairs += QStringLiteral("**a");
    const QString html = doc_parser.docToHtml(pairs, 800);
    // The 50000 marks pair up as opening and closing in turn, which makes 25000 spans.
    QCOMPARE(html.count(QStringLiteral("<b>")), 25000);

    // A single line of 1048576 characters, written out twice: once in href and once as the text.
    const QString address(1 << 20, QLatin1Char('x'));
    QCOMPARE(doc_parser.docToHtml(QStringLiteral("http://") + address, 800),
             QStringLiteral("<p><a href='http://%1'>http://%1</a></p>").arg(address));

    // Each round opens a link, an image and a fence that nothing closes, and starts a new line
    // with a heading mark. A rule that searched to the end of the text for each of them would take
    // time that grows with the square of the length.
    QString opens;
    for (int i = 0; i < 100000; ++i)
        opens += QStringLiteral("![!(```\n# ");
    QVERIFY(!doc_parser.docToHtml(opens, 800).isEmpty());
}

void TstDocParser::concurrentCalls() {
    // The record maps render on several workers at once.
    const QString text =
        QStringLiteral("# T\n**b** ![12:n] ![C:\\x:y]\n!(a.10.20.png)\n```\nc\n```\n"
                       "http://a.com\n");
    const QString expected = doc_parser.docToHtml(text, 0);
    // The workers only count; the comparison is made on the test's own thread after they are done.
    QAtomicInt mismatches = 0;
    QList<QThread*> threads;
    for (int t = 0; t < 8; ++t) {
        // The lambda reads text, expected and mismatches by reference from this stack frame, so
        // the threads must have ended before the function returns. Eight threads with 300 rounds
        // each give 2400 renders.
        threads << QThread::create([&] {
            for (int i = 0; i < 300; ++i) {
                if (doc_parser.docToHtml(text, 0) != expected)
                    mismatches.ref();
            }
        });
        threads.last()->start();
    }
    for (QThread* t : threads) {
        // A QThread must not be deleted while it runs, hence the wait first; the limit of 30
        // seconds turns a deadlock into a failure.
        QVERIFY(t->wait(30000));
        delete t;
    }
    // A relaxed load is enough, since the waits above have already made the workers' counts
    // visible.
    QCOMPARE(mismatches.loadRelaxed(), 0);
}

// docToHtml is compared with its parts on 3000 random texts, which reach combinations of tags that
// the table does not list. The fixed seed brings the same texts on every run.
void TstDocParser::stepsCompose() {
    // docToHtml does Qt's escaping and the blank keeping in one pass; it must equal the steps.
    QRandomGenerator rng(11);
    static const QString alphabet = QStringLiteral("<>&\"' \t\n#*`!()[]:ab\u4e2d");
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Lengths run from 0 to 39, so the empty text comes up as well.
        const int len = rng.bounded(40);
        for (int i = 0; i < len; ++i)
            text += alphabet.at(rng.bounded(alphabet.size()));
        // The order matters: escaping comes first, because after markdown it would turn the tags
        // just written into visible text. breakBetweenWords comes last, as blank runs are judged
        // across the finished bold and link tags.
        const QString steps = doc_parser.breakBetweenWords(doc_parser.filter(doc_parser.markdown(
            doc_parser.txtKeepPre(text.toHtmlEscaped()), QStringLiteral("&nbsp;"), 800)));
        QCOMPARE(doc_parser.docToHtml(text, 800), steps);
        // Passing over the rules whose tags are absent changes nothing.
        const QString kept = doc_parser.txtKeepPre(text.toHtmlEscaped());
        QCOMPARE(doc_parser.markdown(kept, QStringLiteral("&nbsp;"), 800),
                 doc_parser.markdown(kept, QStringLiteral("&nbsp;"), 800, DocParser::Rules::Every));
    }
}

void TstDocParser::absentTagsPassedOver_data() {
    // Texts where what one rule writes is what a later rule looks for, or where a character
    // beyond ASCII shares its low bits with a mark: markdown that passes over the rules whose
    // tags cannot occur must give what running every rule gives.
    QTest::addColumn<QString>("text");
    QTest::newRow("plain prose") << QStringLiteral("Nothing but words, and a full stop.");
    QTest::newRow("empty") << QString();
    // Every mark stands alone here, so a quick look for single characters finds them although no
    // rule has a full tag to work on.
    QTest::newRow("lone marks") << QStringLiteral("# * ! ` : ( [ ] ) # ");
    // Taking off the escape leaves "# " or "## " in the text, which no later heading rule may pick
    // up, while the last line is a real heading.
    QTest::newRow("escaped headings give back their marks")
        << QStringLiteral("`# a\n`## b\n`### c\n## d");
    QTest::newRow("escaped line links") << QStringLiteral("`http://a\n`ftp://b\nfile://c\nx");
    // The escaped image and the real one need the same rule, so it must not be passed over because
    // of the first.
    QTest::newRow("escaped image, then image") << QStringLiteral("`!(a.png)\n!(b.10.20.png)\n");
    // A refused link, an escaped one and a good one side by side; just the last becomes a link.
    QTest::newRow("titled link that is no link") << QStringLiteral("![javascript:x] `![3] ![4:t]");
    QTest::newRow("escaped bold") << QStringLiteral("`**a`** **b** ***c**");
    QTest::newRow("code block with markup") << QStringLiteral("```\n# x\n**y**\n```\n````z\n");
    QTest::newRow("heading holds bold and a reference")
        << QStringLiteral("# **a** ![5]\nhttp://x/**y**");
    QTest::newRow("image name holds a titled link") << QStringLiteral("!(a![/x:t]b)");
    // U+0123, U+00A1, U+00AA and U+00E0 have the low bits of "#", "!", "*" and "`".
    QTest::newRow("characters beyond ASCII")
        << QStringLiteral("\u0123 x \u00a1(a) \u00aa\u00aab\u00aa\u00aa \u00e0!(c)\n\u4e2d# y");
    // The mark is the last character, so a look at what follows it has to stop at the end of the
    // text.
    QTest::newRow("marks only after a line feed at the end") << QStringLiteral("a\n#");
}

void TstDocParser::absentTagsPassedOver() {
    QFETCH(QString, text);
    // Both calls get the same prepared text, so a difference can come from the choice of rules
    // alone.
    const QString kept = doc_parser.txtKeepPre(text.toHtmlEscaped());
    const QString space = QStringLiteral("&nbsp;");
    QCOMPARE(doc_parser.markdown(kept, space, 800, DocParser::Rules::Present),
             doc_parser.markdown(kept, space, 800, DocParser::Rules::Every));
}

void TstDocParser::plainTextInOnePass_data() {
    // Text that no rule changes is rendered in one pass; it must give what the steps give.
    QTest::addColumn<QString>("text");
    QTest::newRow("prose") << QStringLiteral("The meeting moved to Thursday, see you.");
    QTest::newRow("no blank at all") << QStringLiteral("word");
    QTest::newRow("blanks only") << QStringLiteral("   ");
    QTest::newRow("line feeds only") << QStringLiteral("\n\n");
    // Covers runs in the middle of a line, at its end and at its start, with tabs and blanks
    // mixed.
    QTest::newRow("runs of blanks and tabs") << QStringLiteral("a  b\t\tc \t d\t e  \n  f \t\n\tg");
    QTest::newRow("blank run at line ends") << QStringLiteral("a \n b\n \nc ");
    QTest::newRow("trailing line feed") << QStringLiteral("a b\n");
    // Holds characters that need escaping next to text that already looks like entities, which
    // must be escaped once more and not passed through.
    QTest::newRow("escaped characters")
        << QStringLiteral("<i>&\"x\"</i> 'q' a&nbsp;b a &amp; b <0> <12>");
    // A carriage return is neither a line feed nor a blank, and the single pass must treat it just
    // as the steps do.
    QTest::newRow("carriage returns") << QStringLiteral("a\r\nb \r c");
    // U+00A0 and U+3000 look like blanks but are other characters than the ASCII space, and
    // U+1F600 takes two UTF-16 units.
    QTest::newRow("beyond ASCII") << QStringLiteral(
        "\u4e2d\u6587 \u00a0 \U0001F600 x\u3000y \u0123 \u00e0");
    QTest::newRow("marks that open nothing") << QStringLiteral("a-b (c) [d] e/f g:h 100% ~x");
    // Headings with prose after them: only the heading rule applies, the rest are passed over.
    QTest::newRow("heading, then prose") << QStringLiteral("# Title  here\nbody  text \n\nend");
    // The heading ends with the text here, with no line feed to consume.
    QTest::newRow("heading alone") << QStringLiteral("# T");
    QTest::newRow("heading and line feed") << QStringLiteral("# T\n");
    QTest::newRow("heading starting with blanks") << QStringLiteral("#   T x\n y");
    // Nothing stands between the heading mark and the line feed, so the title is empty.
    QTest::newRow("empty heading") << QStringLiteral("# \nx");
    QTest::newRow("heading of blanks") << QStringLiteral("#  \n\tx");
    QTest::newRow("heading, then another") << QStringLiteral("# A\n# B");
    // The backtick sits right before the line feed that closes the heading, where it could be
    // taken for the start of an escape.
    QTest::newRow("heading with a backtick at its end") << QStringLiteral("# A`\nb\nc");
    QTest::newRow("heading with escapes") << QStringLiteral("# <a> & \"b\"\n<c>");
    QTest::newRow("heading, then bold") << QStringLiteral("# A\n**b**");
    // The address inside the heading stands mid-line and stays text; the one on the next line
    // begins its line and becomes a link.
    QTest::newRow("heading with an address") << QStringLiteral("# see http://x\nhttp://y");
    QTest::newRow("second level") << QStringLiteral("## A\nb");
}

void TstDocParser::plainTextInOnePass() {
    QFETCH(QString, text);
    // The reference runs every rule, so neither the single pass nor the skipping of rules has a
    // part in it.
    const QString steps = doc_parser.breakBetweenWords(doc_parser.filter(
        doc_parser.markdown(doc_parser.txtKeepPre(text.toHtmlEscaped()), QStringLiteral("&nbsp;"),
                            800, DocParser::Rules::Every)));
    QCOMPARE(doc_parser.docToHtml(text, 800), steps);

    // The same on random text of characters that open no rule.
    QRandomGenerator rng(qHash(text));
    // None of the marks # * ! ` ( [ or : is in this set, so the heading put in front in every
    // second round is the one tag that can occur.
    static const QString alphabet = QStringLiteral("<>&\"' \t\n\rab;\u4e2d\u00a0-");
    for (int round = 0; round < 400; ++round) {
        // Half of them behind a heading.
        QString t = round % 2 ? QStringLiteral("# ") : QString();
        const int len = rng.bounded(30);
        for (int i = 0; i < len; ++i)
            t += alphabet.at(rng.bounded(alphabet.size()));
        QCOMPARE(doc_parser.docToHtml(t, 800),
                 doc_parser.breakBetweenWords(doc_parser.filter(
                     doc_parser.markdown(doc_parser.txtKeepPre(t.toHtmlEscaped()),
                                         QStringLiteral("&nbsp;"), 800, DocParser::Rules::Every))));
    }
}

void TstDocParser::richTextShowsImage() {
    // The HTML goes to Qt's rich text; an image line must load the picture from the image folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Cfg saved = cfg;
    cfg.img_dir = dir.path();
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/2021")));
    // The picture is 40 by 20, the same size its file name states, and the final check reads that
    // size from the loaded file.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.path() + QStringLiteral("/2021/20210314153000.123.40.20.png")));

    QTextDocument doc;
    doc.setHtml(doc_parser.docToHtml(QStringLiteral("!(2021/20210314153000.123.40.20.png)"), 800));
    QString name;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Rich text keeps an image as a fragment whose character format carries the address from
        // src as its name.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                name = it.fragment().charFormat().toImageFormat().name();
        }
    }
    QVERIFY(!name.isEmpty());
    const QUrl src(name);
    // Asks the document to load the address itself, so the four slashes and the path must lead Qt
    // to the real file.
    const QVariant loaded = doc.resource(QTextDocument::ImageResource, src);
    QVERIFY(loaded.isValid());
    // A picture of the right size shows that the file itself was read and decoded.
    QCOMPARE(qvariant_cast<QImage>(loaded).size(), QSize(40, 20));
    cfg = saved;
}

// Unlike the database tests this one needs a GUI application, because it lays out rich text with
// images.
QTEST_MAIN(TstDocParser)
#include "tst_docparser.moc"
