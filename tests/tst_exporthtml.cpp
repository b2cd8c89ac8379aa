// What exported HTML and PDF files hold for texts a user did not write for them: hostile texts
// read back with an HTML5 parser, and long paragraphs whose PDF lines must end between words.
#include "content/docparser.h"
#include "content/export.h"
#include "content/global.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "htmlcheck.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "testenv.h"
#include "util/ut.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>

namespace {

unsigned int addItem(unsigned int cid, const QString& text) {
    unsigned int id = 0;
    if (!runOnDb([&] {
            PK pk;
            pk.cid = cid;
            pk.cont = text;
            pkDao.add(&pk);
            id = pk.id;
        }))
        qFatal("the database worker is stuck");
    return id;
}

QString exportOnDb(unsigned int fileType, unsigned int gid, unsigned int id) {
    QString path;
    if (!runOnDb([&] { path = exportFile(fileType, EXPORT_TYPE_PK, gid, id, false); }))
        qFatal("the database worker is stuck");
    return path;
}

QStringList pdfLines(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QStringList lines;
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QString t = l.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

const QString ENGLISH = QStringLiteral(
    "Searching through the collected snippets, the reader noticed that every image reference "
    "kept its original name, while the keyboard shortcut Ctrl+Alt+X picked whatever the "
    "clipboard happened to hold at that moment. Afterwards she exported the whole collection "
    "as a document, printed it on paper, and compared the paragraphs line by line with the "
    "notes she had written down in the margins of her favourite books during the long winter.");

const QString CHINESE = QStringLiteral(
    "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？我在 Kindle "
    "上读完了这本书，把喜欢的句子摘录到 Vesperly 里面，又按照标签整理成一份笔记。"
    "温故而知新，可以为师矣。学而不思则罔，思而不学则殆。知之为知之，不知为不知，是知也。"
    "三人行，必有我师焉，择其善者而从之，其不善者而改之。");

} // namespace

class TstExportHtml final : public QObject {
    Q_OBJECT
    TestHome home;
    unsigned int cid = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileTexts_data();
    void hostileTexts();
    void hostileCollection();
    void pdfWrapsBetweenWords();
    void listWrapsBetweenWords();
};

void TstExportHtml::initTestCase() {
    home.enter();
    initPath();
    setMainWindowWidth(870);
    initDB();
    DB_Async.start();
    QVERIFY(runOnDb([&] {
        Collect c;
        c.name = QStringLiteral("Hostile");
        colDao.add(&c);
        cid = c.id;
    }));
    QVERIFY(cid);
}

void TstExportHtml::cleanupTestCase() {
    DB_Async.close();
    DB_Async.wait(5000);
}

void TstExportHtml::hostileTexts_data() {
    QTest::addColumn<QString>("text");
    // Each would put an attribute of its own into the output if one rule wrote into the
    // attribute value of another, or if text could close a quoted value.
    QTest::newRow("titled link in an image name")
        << QStringLiteral("!(a![/onerror=alert`1`//:t]b)");
    QTest::newRow("titled link in a line link") << QStringLiteral("http://a![/onerror=x//:t]b");
    QTest::newRow("titled link in a file line") << QStringLiteral("file:///a![/onerror=x//:t]");
    QTest::newRow("titled link in a titled link")
        << QStringLiteral("![http://a![/onerror=x//:t]:u]");
    QTest::newRow("line link in a line link after headings")
        << QStringLiteral("# http://a\n# https://onerror=alert(1)//\nx");
    QTest::newRow("bold in an image name") << QStringLiteral("!(a**b onerror=x//**c)");
    QTest::newRow("escaped link in an image name")
        << QStringLiteral("!(a`![/onerror=x//:t]b)\n![/c:d]");
    QTest::newRow("titled link across an image")
        << QStringLiteral("![/x\n!(a.png)\n' onerror='y:t]");
    QTest::newRow("titled link across a code block")
        << QStringLiteral("![/x\n```\n' onload='y\n```\n]");
    QTest::newRow("quotes in an image name") << QStringLiteral("!(x' onerror='alert(1)')");
    QTest::newRow("quotes in a link target") << QStringLiteral("![/a' onclick='x:t]");
    QTest::newRow("quotes in an address line") << QStringLiteral("https://a' onmouseover='x");
    QTest::newRow("markup") << QStringLiteral("<script>alert(1)</script>\"><svg onload=x>");
    QTest::newRow("script target") << QStringLiteral("![javascript:alert(1)]\n![data:x,y:z]");
    QTest::newRow("entity-like text") << QStringLiteral("&#39; onerror=&#39;x !(a&#39;b)");
}

void TstExportHtml::hostileTexts() {
    QFETCH(QString, text);
    // Stored first, so that the collection below holds every row whatever this one finds.
    const unsigned int id = addItem(cid, text);
    for (unsigned int width : {0u, PDF_IMG_WIDTH}) {
        const QString html = doc_parser.docToHtml(text, width);
        QVERIFY2(htmlcheck::foreignMarkup(html).isEmpty(),
                 qPrintable(htmlcheck::foreignMarkup(html).join("; ") + " in " + html));
    }
    const QString path = exportOnDb(FILE_TYPE_HTML, 0, id);
    QVERIFY(path.endsWith(QLatin1String(".html")));
    const QString file = ut::file::readFile(path);
    QVERIFY(!file.isEmpty());
    QVERIFY2(htmlcheck::foreignMarkup(file, true).isEmpty(),
             qPrintable(htmlcheck::foreignMarkup(file, true).join("; ") + " in " + file));
}

void TstExportHtml::hostileCollection() {
    // The whole collection in one file (the rows above have filled it), as a browser opens it.
    const QString file = ut::file::readFile(exportOnDb(FILE_TYPE_HTML, cid, 0));
    QVERIFY(file.contains(QLatin1String("onerror")));
    QCOMPARE(htmlcheck::foreignMarkup(file, true), QStringList());
}

void TstExportHtml::pdfWrapsBetweenWords() {
    // A long English and a long Chinese paragraph through the PDF export, read back as text: the
    // lines must end between words, never inside one.
    const QString text =
        QStringLiteral("# Wrapping\n") + ENGLISH + QStringLiteral("\n\n") + CHINESE;
    const QString path = exportOnDb(FILE_TYPE_PDF, 0, addItem(cid, text));
    QVERIFY(path.endsWith(QLatin1String(".pdf")));
    // VESPERLY_TEST_KEEP names a folder that receives the PDF, to be looked at.
    const QString keep = qEnvironmentVariable("VESPERLY_TEST_KEEP");
    if (!keep.isEmpty()) {
        QFile::remove(keep + QStringLiteral("/wrap.pdf"));
        QFile::copy(path, keep + QStringLiteral("/wrap.pdf"));
        ut::file::writeText(keep + QStringLiteral("/wrap.html"), doc_parser.docToHtml(text, 0),
                            ut::PERM_DATA);
    }
    const QStringList lines = pdfLines(path);
    QVERIFY2(lines.size() > 4, qPrintable(lines.join('\n')));

    const QStringList words = ENGLISH.split(QLatin1Char(' '));
    const QSet<QString> known(words.cbegin(), words.cend());
    QStringList english;
    int englishLines = 0;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (!known.contains(parts.first()) && !known.contains(parts.last()))
            continue;
        ++englishLines;
        for (const QString& w : parts)
            QVERIFY2(known.contains(w), qPrintable("broken word " + w + " in: " + line));
        english << parts;
    }
    QVERIFY2(englishLines >= 3, qPrintable(lines.join('\n')));
    QCOMPARE(english, words);

    // Chinese breaks between characters; the Latin words among them stay whole, and the lines
    // together give the paragraph back.
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString chinese;
    int chineseLines = 0;
    for (const QString& line : lines) {
        if (!std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() >= 0x3000; }))
            continue;
        ++chineseLines;
        for (const QString& latin : {QStringLiteral("Kindle"), QStringLiteral("Vesperly")}) {
            for (int k = 1; k < latin.size(); ++k) {
                QVERIFY2(!line.endsWith(latin.left(k)) || line.endsWith(latin),
                         qPrintable("broken word at the end of: " + line));
                QVERIFY2(!line.startsWith(latin.mid(k)) || line.startsWith(latin),
                         qPrintable("broken word at the start of: " + line));
            }
        }
        chinese += QString(line).remove(blanks);
    }
    QVERIFY2(chineseLines >= 2, qPrintable(lines.join('\n')));
    QCOMPARE(chinese, QString(CHINESE).remove(blanks));
}

void TstExportHtml::listWrapsBetweenWords() {
    // The list and the detail view show the HTML in Qt's rich text at their width: every line of
    // the laid-out paragraph must hold whole words.
    QTextDocument doc;
    doc.setHtml(doc_parser.docToHtml(ENGLISH, 0));
    const QStringList words = ENGLISH.split(QLatin1Char(' '));
    const QSet<QString> known(words.cbegin(), words.cend());
    for (qreal width : {240.0, 360.0, 520.0}) {
        doc.setTextWidth(width);
        QVERIFY(doc.size().height() > 0); // lays the document out
        QStringList laidOut;
        int lines = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = b.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const QString text =
                    b.text().mid(line.textStart(), line.textLength()).replace(QChar(0xa0), ' ');
                ++lines;
                for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    QVERIFY2(known.contains(w), qPrintable("broken word " + w + " in: " + text));
                    laidOut << w;
                }
            }
        }
        QVERIFY(lines >= 3);
        QCOMPARE(laidOut, words);
    }
}

QTEST_MAIN(TstExportHtml)
#include "tst_exporthtml.moc"
