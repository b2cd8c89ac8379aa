#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Turns item and note text into the small HTML subset that Qt's rich text shows and that export
// writes: headings, lines that begin with an address, titled links, code blocks, image lines and
// bold, each with a backtick escape. Stateless, so any thread may call it.
class DocParser final {
public:
    // `width` limits image widths; 0 stands for the main window's width.
    [[nodiscard]] QString docToHtml(const QString& text, unsigned int width) const;
    // Blanks and tabs as non-breaking spaces, so that indentation survives (docToHtml lets lines
    // break between words again once the rules have run).
    [[nodiscard]] QString txtKeepPre(const QString& text) const;
    // Which rules markdown runs: every one in turn, or only those whose tags can occur in the
    // text at that point. Both give the same result; Every is the plain reading of the rules.
    enum class Rules { Present, Every };
    // Runs the markup rules; `space` is what a blank became in txtKeepPre.
    [[nodiscard]] QString markdown(const QString& text, const QString& space, unsigned int width,
                                   Rules which = Rules::Present) const;
    // Line feeds as line breaks, except before the block elements the rules wrote.
    [[nodiscard]] QString filter(const QString& text) const;
    // Lets lines break between words: of the non-breaking spaces between two words (bold and
    // link tags do not part them) the last becomes a normal space; runs at the start or end of a
    // line stay as they are, so indentation and runs keep their width.
    [[nodiscard]] QString breakBetweenWords(const QString& html) const;

    // Fills the placeholders of the link, image and titled-link rules.
    static QList<QVariant> eachTag(const QString& startTag, const QString& endTag,
                                   const QString& newStart, const QString& newEnd,
                                   const QString& content, const QString& extra);
};

extern DocParser doc_parser;
