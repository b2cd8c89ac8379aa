// What a list row shows of a long text: the excerpt ends at a word boundary with "…", and a code
// block it cuts open is closed again, so the row shows no raw fence.
#include "content/docparser.h"
#include "content/global.h"

#include <QtTest>

class TstPreview : public QObject {
    Q_OBJECT
private slots:
    void previewText_data() {
        QTest::addColumn<QString>("whole");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("preview");
        const QString words = QStringLiteral("one two three four");
        QTest::newRow("whole text") << words << int(words.size()) << words;
        QTest::newRow("trailing blanks only")
            << words + QStringLiteral("  \n") << int(words.size()) << words;
        QTest::newRow("cut mid-word") << words << 11 << QStringLiteral("one two…");
        QTest::newRow("cut at a blank") << words << 7 << QStringLiteral("one two…");
        QTest::newRow("cut after a blank") << words << 8 << QStringLiteral("one two…");
        // Text without blanks keeps its cut: going back would lose most of it.
        QTest::newRow("no blanks")
            << QStringLiteral("学而不思则罔思而不学则殆") << 6 << QStringLiteral("学而不思则罔…");
        QTest::newRow("one long word")
            << QStringLiteral("a verylongwordindeed") << 12 << QStringLiteral("a verylongwo…");
        const QString code = QStringLiteral("```\nint a;\nint b;\n```\nafter");
        QTest::newRow("cut inside a code block")
            << code << 10 << QStringLiteral("```\nint a;…\n```\n");
        QTest::newRow("closed block kept") << code << int(code.size()) << code;
        QTest::newRow("block closed before the cut")
            << code + QStringLiteral(" more words") << int(code.size()) + 6
            << code + QStringLiteral(" more…");
    }
    void previewText() {
        QFETCH(QString, whole);
        QFETCH(int, cut);
        QFETCH(QString, preview);
        QCOMPARE(::previewText(whole.left(cut), whole), preview);
    }

    // The rendered row: no fence characters, the code in its block.
    void renderedPreviewHasNoRawFence() {
        const QString whole = QStringLiteral("Notes\n```\nline one\nline two\n```\nend");
        const QString excerpt = whole.left(whole.indexOf(QStringLiteral("line two")));
        const QString html = doc_parser.docToHtml(::previewText(excerpt, whole), 0);
        QVERIFY2(!html.contains(QStringLiteral("```")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("font-family:monospace")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("line one")), qPrintable(html));
    }
};

QTEST_GUILESS_MAIN(TstPreview)
#include "tst_preview.moc"
