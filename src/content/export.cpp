// Export of items and notes to HTML, PDF and exchange files.
#include "content/export.h"

#include "content/docparser.h"
#include "content/exportkit.h"
#include "content/global.h"
#include "content/vy.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

namespace {

// Room for the extension and the exchange file's time stamp within the 255 bytes of a name.
constexpr int MAX_STEM_BYTES = 200;
// Without a heading, extractName looks at no more than this many UTF-16 units of the text; a
// heading is searched for in the whole text.
constexpr int NAME_SOURCE_CHARS = 200;

// The pattern is not anchored, so it also matches inside deeper headings: "## Plan" captures
// "Plan". The dot stops at the line break, which keeps the capture to one line.
const QRegularExpression Reg_Heading(QStringLiteral("# (.+)"));
// These characters are removed, not replaced, so "a/b: c" becomes "ab_c". The path separators are
// among them, which keeps an item's text from naming another folder.
const QString NAME_DROPPED_CHARS = QStringLiteral(",.`:：/\\*?\"'<>|");

// Cuts before a character, never inside a surrogate pair.
QString leftChars(const QString& s, int n) {
    // A negative n means no limit, which extractName relies on when it is called with -1 for book
    // and collection names.
    if (n < 0 || n >= s.size())
        return s;
    // A high surrogate as the last kept unit would lose its other half, so the cut moves one unit
    // back. With n = 1 and a text starting with an emoji the result is empty.
    if (n > 0 && s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

// Counts the bytes each character would take in UTF-8 and cuts before the first one that goes over
// the limit. File name limits count bytes, so with a limit of 200 a name of three-byte characters
// keeps 66 of them, 198 bytes.
QString leftUtf8Bytes(const QString& s, int maxBytes) {
    int bytes = 0;
    int i = 0;
    while (i < s.size()) {
        const bool pair =
            s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        // A surrogate without its partner is counted by its own value, which falls in the
        // three-byte range, as many bytes as the replacement character takes in UTF-8.
        const uint cp = pair ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode();
        const int len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + len > maxBytes)
            break;
        bytes += len;
        // A pair is two units of the string but one character of four bytes, so the index and the
        // byte count advance by different amounts.
        i += pair ? 2 : 1;
    }
    return s.left(i);
}

// Limit for the name of an exchange file that holds a single item or note; it counts UTF-16 units,
// and the byte limit applies on top.
constexpr int SINGLE_STEM_CHARS = 16;

unsigned int imgWidth(unsigned int fileType) {
    return fileType == FILE_TYPE_PDF ? PDF_IMG_WIDTH : 0;
}

QString fallbackStem(const QString& stem) {
    return stem.isEmpty() ? QStringLiteral("vesperly_") + ut::time::getCurrentTimeStr() : stem;
}

// The exchange writer reports its path also when the write failed: only a file that is there
// counts as written. The file's flag says what its content is, so that the recipient's password
// is tried on an encrypted item and never on plain text.
QString writeVY(const QString& stem, const QString& img, QString cont,
                VYContent content = VYContent::Plain) {
    const QString path = vy.createVYFile(fallbackStem(stem), img, cont, content);
    const QFileInfo fi(path);
    // An empty file counts as a failure too, and the empty path is how callers learn of it.
    return fi.isFile() && fi.size() > 0 ? path : QString();
}

// A note with bj set comes back inside its own styled paragraph, any other note as bare HTML.
// gatherBook depends on this difference when it decides whether to add a paragraph.
QString noteHtml(const Note& n, unsigned int width) {
    const QString html = doc_parser.docToHtml(n.cont, width);
    return n.bj ? QStringLiteral("<p") + NOTE_BJ_STYLE + QLatin1Char('>') + html +
                      QStringLiteral("</p>")
                : html;
}

QString paragraph(const QString& piece) {
    return QStringLiteral("<p>") + piece + QStringLiteral("</p>");
}

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// What an export has gathered: the body still to be written, or the file already written.
struct Gathered {
    // HTML for the two document formats, plain text for a collection merged into one exchange
    // file. While this is empty, exportFile writes nothing itself and returns what `written`
    // holds.
    QString text;
    // File name without folder and extension; when it is left empty, exportFile falls back to a
    // time stamp.
    QString stem;
    QString written;
    // The document's title and author (PDF metadata, the HTML title).
    QString title;
    // Filled for notes and books. When it is empty, the PDF keeps the program's name as its
    // creator and gets no author entry.
    QString author;
    // A book's or collection's export replaces the earlier one; others take a free name.
    bool replaces = false;
    // Items whose place is in the document: links to them stay links.
    QSet<unsigned int> items;
};

// A document title from an item's text: its first heading, else its first line.
QString textTitle(const QString& text) {
    // With "intro\n# Plan" the title is "Plan", although the heading is not on the first line;
    // without a heading it would be "intro".
    const QRegularExpressionMatch m = Reg_Heading.match(text);
    const QString t = m.hasMatch() ? m.captured(1) : text.section(QLatin1Char('\n'), 0, 0);
    return leftChars(t.trimmed(), 80);
}

// An exchange file is written here at once and its path returned in `written`; the other formats
// return a body for exportFile to write. An id without an item gives an empty result, so nothing
// is exported.
Gathered gatherPK(unsigned int fileType, unsigned int id) {
    Gathered g;
    LOG_DEBUG(QStringLiteral("gen pk file %1 %2").arg(fileType).arg(id));
    const std::unique_ptr<PK> pk = pkDao.getPK(id);
    if (!pk)
        return g;
    g.stem = exportkit::textStem(pk->cont, pk->id);
    if (fileType == FILE_TYPE_VY) {
        // The flag has to follow pk->jm, since the content is passed on as stored, and for an
        // encrypted item that is ciphertext.
        g.written = writeVY(extractName(pk->cont, SINGLE_STEM_CHARS), pk->img, pk->cont,
                            pk->jm ? VYContent::Encrypted : VYContent::Plain);
        return g;
    }
    // The text of an encrypted item is ciphertext and makes no title; the writers put the
    // program's name in place of an empty one.
    g.title = pk->jm ? QString() : textTitle(pk->cont);
    // An encrypted item goes out as it is stored: the window offers no export of its plain text.
    if (!pk->img.isEmpty())
        g.text +=
            QStringLiteral("<p class='img'>") + mainImgConvHtml(pk->img) + QStringLiteral("</p>");
    if (!pk->cont.isEmpty())
        g.text += QStringLiteral("<div class='text'>") +
                  doc_parser.docToHtml(pk->cont, imgWidth(fileType)) + QStringLiteral("</div>");
    return g;
}

// Walks the collection page by page and handles each item in one of three ways: its own exchange
// file (batch), plain text added to one merged exchange file, or a block of HTML. The heading goes
// in front of the HTML after the loop, once it is known that there is a body.
Gathered gatherCollection(unsigned int fileType, unsigned int cid, bool batch) {
    Gathered g;
    g.replaces = true;
    unsigned int fromId = 0;
    QString body;
    for (;;) {
        const QList<PK> page = pkDao.getPKList(QString(), cid, fromId);
        if (page.isEmpty())
            break;
        LOG_DEBUG(QStringLiteral("gen pk file %1 %2 %3 fromId %4")
                      .arg(fileType)
                      .arg(cid)
                      .arg(page.size())
                      .arg(fromId));
        for (const PK& pk : page) {
            // Encrypted items are left out of a collection's export in every format, so no
            // ciphertext is mixed into the document or the merged text.
            if (pk.jm)
                continue;
            if (fileType == FILE_TYPE_VY && batch) {
                const QString path =
                    writeVY(extractName(pk.cont, SINGLE_STEM_CHARS), pk.img, pk.cont);
                if (!path.isEmpty())
                    g.written = path;
            } else if (fileType == FILE_TYPE_VY) {
                // In the merged text an image is a link on its own line before the item's text,
                // and a blank line separates one item from the next.
                if (!pk.img.isEmpty())
                    g.text += pk.getImgLink() + QLatin1Char('\n');
                if (!pk.cont.isEmpty())
                    g.text += pk.cont + QStringLiteral("\n\n");
            } else if (!pk.img.isEmpty() || !pk.cont.isEmpty()) {
                // The id set and the "item-" attribute belong together: itemLinks turns a link
                // into a jump to "#item-5" only when 5 is in the set, so an item must enter both
                // or neither.
                g.items.insert(pk.id);
                body += QStringLiteral("<div class='item' id='item-%1'>").arg(pk.id);
                if (!pk.img.isEmpty())
                    body += QStringLiteral("<p class='img'>") + mainImgConvHtml(pk.img) +
                            QStringLiteral("</p>");
                if (!pk.cont.isEmpty())
                    body += paragraph(doc_parser.docToHtml(pk.cont, imgWidth(fileType)));
                body += QStringLiteral("</div>");
            }
        }
        // Pages run newest first; the next one starts below the oldest item shown.
        const unsigned int last = page.last().id;
        // Ends the loop if a page does not reach below the previous one; without this, a page that
        // again ended at id 120 after fromId 120 would be fetched forever. On the first round
        // fromId is 0 and there is nothing to compare.
        if (fromId != 0 && last >= fromId)
            break;
        fromId = last;
    }
    // The collection's record may be missing while its items are found; title and stem then stay
    // empty and the fallbacks below apply.
    const std::unique_ptr<Collect> col = colDao.getCollect(cid);
    if (col) {
        g.title = col->name;
        g.stem = extractName(col->name, -1);
    }
    // An empty collection must not get a heading, because any text at all would make exportFile
    // write a document, which could replace an earlier one.
    if (fileType != FILE_TYPE_VY && !body.isEmpty()) {
        g.text = QStringLiteral("<h1>") + esc(g.title) + QStringLiteral("</h1>") + body;
        const QString s = extractName(g.title, 60);
        // The id keeps two collections of the same name apart, since this export replaces the
        // earlier file. "My list" with cid 7 gives "My_list_7", and a name that leaves nothing
        // gives "collection_7".
        g.stem = (s.isEmpty() ? QStringLiteral("collection") : s) + QLatin1Char('_') +
                 QString::number(cid);
    }
    return g;
}

// "p. 22 · 335-336 · 2022-07-18 · #stoic"
QString whereHtml(const Note& n, const QStringList& tags) {
    // Parts that are missing are not added, so no separator is left dangling. The whole line is
    // escaped once when it is joined, so the parts must go in unescaped.
    QStringList parts;
    const QString loc = exportkit::location(n);
    if (!loc.isEmpty())
        parts << loc;
    if (n.time)
        parts << exportkit::isoDay(n.time);
    QStringList t;
    for (const QString& name : tags)
        t << QLatin1Char('#') + name;
    if (!t.isEmpty())
        parts << t.join(QLatin1Char(' '));
    // The colour and slant are also given inline, so they do not depend on the style sheet of the
    // document that takes the line.
    return QStringLiteral("<p class='where' style='color:#808080;font-style:italic;'>") +
           esc(parts.join(QStringLiteral(" · "))) + QStringLiteral("</p>");
}

Gathered gatherNote(unsigned int fileType, unsigned int id) {
    Gathered g;
    if (id == 0)
        return g;
    const std::unique_ptr<Note> n = noteDao.get(id);
    // A missing or empty note returns an empty result, which exportFile reports as an empty path.
    if (!n || n->cont.isEmpty())
        return g;
    g.stem = exportkit::textStem(n->cont, n->id);
    if (fileType == FILE_TYPE_VY) {
        g.written = writeVY(extractName(n->cont, SINGLE_STEM_CHARS), QString(), n->cont);
        return g;
    }
    g.title = textTitle(n->cont);
    // The work may be gone or never set; the note is then exported without the attribution line
    // and without an author.
    const std::unique_ptr<Work> w = workDao.get(n->wid);
    if (w)
        g.author = w->author;
    exportkit::TagNames tags;
    g.text = noteHtml(*n, imgWidth(fileType)) + whereHtml(*n, tags.names(n->tags));
    if (w)
        g.text += QStringLiteral("<p class='where'>— ") + esc(w->name) +
                  (w->author.isEmpty() ? QString() : QStringLiteral(", ") + esc(w->author)) +
                  QStringLiteral("</p>");
    return g;
}

// Builds one document from the book's entries in the chosen order. For an exchange file the plain
// contents are joined and written here, without the source lines; for HTML and PDF the body is
// returned with a heading, author and note count in front.
Gathered gatherBook(unsigned int fileType, unsigned int wid) {
    Gathered g;
    g.replaces = true;
    QString merged;
    // The order the user last chose in the book's list.
    const QString sort = envDao.get(ENV_K_LAST_SORT, QStringLiteral("p"));
    exportkit::TagNames tags;
    const std::optional<exportkit::Book> book = exportkit::readBook(wid, tags, sort);
    if (!book)
        return g;
    QString body;
    for (const exportkit::Entry& e : book->entries) {
        const Note& n = e.note;
        if (fileType == FILE_TYPE_VY) {
            merged += n.cont + QStringLiteral("\n\n");
            // The typed notes of an entry follow it directly, so the merged text keeps them next
            // to the note they belong to.
            for (const Note& t : e.typed)
                merged += t.cont + QStringLiteral("\n\n");
            continue;
        }
        body += QStringLiteral("<div class='note'>");
        // A note with bj set already brings its paragraph from noteHtml; wrapping it again would
        // nest paragraphs, which HTML does not allow.
        body += n.bj ? noteHtml(n, imgWidth(fileType)) : paragraph(noteHtml(n, imgWidth(fileType)));
        body += whereHtml(n, e.tags);
        for (const Note& t : e.typed)
            body += QStringLiteral("<blockquote class='typed'>") +
                    doc_parser.docToHtml(t.cont, imgWidth(fileType)) +
                    QStringLiteral("</blockquote>");
        body += QStringLiteral("</div>");
    }
    const Work& work = book->work;
    g.stem = extractName(work.name, -1);
    if (fileType == FILE_TYPE_VY) {
        if (!merged.isEmpty())
            g.written = writeVY(g.stem, QString(), merged);
        return g;
    }
    // The document formats use bookStem instead of the plain name used for the exchange file
    // above.
    g.stem = exportkit::bookStem(work);
    g.title = work.name;
    g.author = work.author;
    // A book without notes returns with its title set but no text, so no document is written and
    // an earlier export stays in place.
    if (body.isEmpty())
        return g;
    QString span;
    if (book->first)
        span = exportkit::isoDay(book->first);
    // The days are compared as text, so notes from one day show a single date and others a range
    // such as "2022-07-18 – 2022-08-02".
    if (book->last && exportkit::isoDay(book->last) != span)
        span += QStringLiteral(" – ") + exportkit::isoDay(book->last);
    g.text = QStringLiteral("<h1>") + esc(work.name) + QStringLiteral("</h1>");
    if (!work.author.isEmpty())
        g.text += QStringLiteral("<p class='author'>") + esc(work.author) + QStringLiteral("</p>");
    g.text +=
        QStringLiteral("<p class='meta'>") +
        esc((book->notes == 1 ? QObject::tr("1 note") : QObject::tr("%1 notes").arg(book->notes)) +
            (span.isEmpty() ? QString() : QStringLiteral(" · ") + span)) +
        QStringLiteral("</p>") + body;
    return g;
}

// Image names as the renderer wrote them into attributes: entities back to characters.
QString attrText(const QString& v) {
    QString s = v;
    s.replace(QLatin1String("&#10;"), QLatin1String("\n"));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The ampersand must come last. "&amp;lt;" stands for the text "&lt;"; if it were decoded
    // first, the step for "&lt;" would turn the result into "<", which was never in the name.
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Links to other items: to their place when the document holds them (HTML), else their title.
QString itemLinks(const QString& html, const QSet<unsigned int>& items, bool anchors) {
    // Matches links whose target is nothing but digits, in single quotes, so web links pass
    // through unchanged. The lazy group ends at the nearest closing tag, which keeps two links on
    // one line apart.
    static const QRegularExpression link(QStringLiteral("<a href='(\\d+)'>(.*?)</a>"));
    QString out;
    int at = 0;
    auto it = link.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the stretch between the previous match and this one; `at` always stands just
        // behind the last link handled.
        out += QStringView(html).mid(at, m.capturedStart() - at);
        const unsigned int id = m.captured(1).toUInt();
        // The PDF is built without anchors, so there even a link to an item in the document is
        // reduced to its title.
        if (anchors && items.contains(id))
            out += QStringLiteral("<a href='#item-%1'>").arg(id) + m.captured(2) +
                   QStringLiteral("</a>");
        else
            out += m.captured(2);
        at = m.capturedEnd();
    }
    // A match never ends at 0, so 0 here means there was no link and the input can be returned as
    // it is.
    return at == 0 ? html : out + html.mid(at);
}

// The images of the body copied into `folder` and linked relatively as folderName/file; an image
// that is not there (or not in the image folder) is named instead of shown.
QString localImages(const QString& html, const QString& folder, const QString& folderName,
                    int* copied) {
    // Group 1 is the path and group 2 the remaining attributes, such as the size, which are copied
    // to the new tag. The quotes and the closing slash must stay as mainImgConvHtml writes them,
    // or the images would keep their absolute paths.
    static const QRegularExpression img(QStringLiteral("<img src='file://([^']*)'([^>]*)/>"));
    // The folder is escaped just as it was when written into the attribute, so the two can be
    // compared in escaped form; the image name alone is decoded afterwards.
    const QString prefix = htmlAttr(cfg.img_dir.toHtmlEscaped());
    QString out;
    int at = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        QString src = m.captured(1);
        // Reduces several leading slashes to one, so "//home/x" can match a folder given as
        // "/home".
        while (src.startsWith(QLatin1String("//")))
            src.remove(0, 1);
        QString name;
        // The slash after the prefix matters: without it, a file in "/data/img2" would count as
        // lying in "/data/img".
        if (src.startsWith(prefix + QLatin1Char('/')))
            name = attrText(src.mid(prefix.size() + 1));
        if (!name.isEmpty() && exportkit::copyImage(name, folder)) {
            // Counts images really copied; writeHtml removes the folder again when this stays 0.
            ++*copied;
            out +=
                QStringLiteral("<img src='") +
                htmlAttr(esc(exportkit::relativeUrl(folderName, exportkit::flatImageName(name)))) +
                QLatin1Char('\'') + m.captured(2) + QStringLiteral(" alt=''/>");
        } else {
            out += QStringLiteral("<span class='missing'>[") +
                   esc(name.isEmpty() ? attrText(src) : name) + QStringLiteral("]</span>");
        }
    }
    return at == 0 ? html : out + html.mid(at);
}

QString styleSheet() {
    // The percent sign in "100%;" is not followed by a digit, so arg leaves it alone; %1 and %2
    // are the places it fills.
    return QStringLiteral(
               "body{max-width:46em;margin:2em auto;padding:0 1em;font-family:sans-serif;"
               "line-height:1.5;color:#222;}img{max-width:100%;height:auto;}"
               "p.img{margin:1em 0;}.item,.note{margin:1.5em 0;}"
               ".where,.meta,.author{color:#808080;font-style:italic;margin:0.2em 0;}"
               "blockquote{margin:0.5em 0 0.5em 1em;padding-left:0.8em;"
               "border-left:3px solid #ccc;color:#444;}"
               "pre,code{background:%1;color:%2;}.missing{color:#a00;}")
        .arg(cfg.ui_quote_bg_color.toHtmlEscaped(), cfg.ui_quote_text_color.toHtmlEscaped());
}

// The title is escaped here but the body goes in as it is, so whoever builds the body has to
// escape names and other plain text.
QString document(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, "
                          "initial-scale=1\">\n<title>") +
           esc(title.isEmpty() ? QStringLiteral("vesperly") : title) +
           QStringLiteral("</title>\n<style>") + styleSheet() +
           QStringLiteral("</style>\n</head>\n<body>\n") + body +
           QStringLiteral("\n</body>\n</html>\n");
}

QString writeHtml(const QString& path, const Gathered& g) {
    const QFileInfo fi(path);
    // For "a.b.html" the folder is "a.b_files". The suffix must equal the companion that
    // exportFile passes when it chooses the path, or the folder could meet one that belongs to
    // another document.
    const QString folderName = fi.completeBaseName() + QStringLiteral("_files");
    const QString folder = fi.absolutePath() + QLatin1Char('/') + folderName;
    int copied = 0;
    QString html;
    // The page is built inside the callback because building it is what copies the images: they go
    // into the temporary folder `tmp`, while the links already carry the final folder name. The
    // empty string returned reports success, even if some images were missing.
    const QString err = exportkit::writeFolder(folder, [&](const QString& tmp) {
        html = document(g.title,
                        localImages(itemLinks(g.text, g.items, true), tmp, folderName, &copied));
        return QString();
    });
    // Without its image folder the page would show broken links, so no HTML is written at all.
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("export images error %1 %2").arg(err, folder));
        return QString();
    }
    // A document without images has no folder beside it.
    if (copied == 0)
        QDir(folder).removeRecursively();
    const QString werr = ut::file::writeData(path, html.toUtf8(), ut::PERM_DATA);
    if (!werr.isEmpty()) {
        logger.error(QStringLiteral("writeData error %1 %2").arg(werr, path));
        return QString();
    }
    return path;
}

// The PDF's text string as Qt writes it into the document information: UTF-16 big-endian after
// a byte order mark, parentheses and backslashes escaped.
QByteArray pdfString(const QString& s) {
    // An empty string has no byte order mark, so it needs its own form for the search in
    // setPdfAuthor to match.
    if (s.isEmpty())
        return QByteArrayLiteral("()");
    QByteArray a("(\xfe\xff");
    for (const QChar c : s) {
        // The escape is decided for each byte, not for each character: the high byte of U+5C0F is
        // 0x5C, a backslash, and needs one in front just like a real backslash in the text.
        for (const char b : {char(c.unicode() >> 8), char(c.unicode() & 0xff)}) {
            if (b == '(' || b == ')' || b == '\\')
                a.append('\\');
            a.append(b);
        }
    }
    return a + ')';
}

// QPdfWriter writes no author: its creator entry, set to the author, is renamed to /Author in
// place (the same length, so the cross-reference offsets stay right). Unchanged when the
// information is not where and as Qt writes it.
void setPdfAuthor(QByteArray* pdf, const QString& title, const QString& author) {
    // The search needs the exact bytes, so title and author must be the same strings that were
    // given to the writer, including the fallback title.
    const QByteArray head = QByteArrayLiteral("<<\n/Title ") + pdfString(title) +
                            QByteArrayLiteral("\n/Creator ") + pdfString(author) +
                            QByteArrayLiteral("\n/Producer ");
    // Searches from the end and takes the last place where the entries stand in this order.
    const int at = int(pdf->lastIndexOf(head));
    if (at < 0) {
        logger.warn(QStringLiteral("pdf: no document information to name the author in"));
        return;
    }
    const int creator = at + int(QByteArrayLiteral("<<\n/Title ").size() + pdfString(title).size());
    // Both keys take 10 bytes: a line break, "/Creator" and one space, or a line break, "/Author"
    // and two spaces. A different length would shift everything behind it and break the offsets.
    pdf->replace(creator, 10, QByteArrayLiteral("\n/Author  "));
}

QString writePdf(const QString& path, const Gathered& g) {
    QByteArray pdf;
    // Fixed once, because the writer and the later search for the title must use the same text.
    const QString title = g.title.isEmpty() ? QStringLiteral("vesperly") : g.title;
    {
        // The block ends the life of the writer and the buffer before the bytes are changed and
        // saved. The PDF is built in memory, so a failed print leaves no file behind.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The author is entered as creator on purpose; setPdfAuthor later renames that entry.
        writer.setCreator(g.author.isEmpty() ? QStringLiteral("vesperly") : g.author);
        writer.setTitle(title);
        QTextDocument doc;
        doc.setDefaultStyleSheet(
            QStringLiteral(".where,.meta,.author{color:#808080;font-style:italic;}"
                           "blockquote{color:#444;}"));
        doc.setHtml(itemLinks(g.text, g.items, false));
        doc.print(&writer);
    }
    if (!g.author.isEmpty() && !pdf.isEmpty())
        setPdfAuthor(&pdf, title, g.author);
    const QString err = pdf.isEmpty() ? QStringLiteral("nothing printed")
                                      : ut::file::writeData(path, pdf, ut::PERM_DATA);
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("write pdf error %1 %2").arg(err, path));
        return QString();
    }
    return path;
}

// An exchange file moved from the files folder to the destination, under a free name there.
QString moveTo(const QString& written, const QString& dest) {
    // An empty path is passed on as the failure it stands for. A file already in the destination
    // stays put, since looking for a free name there would find its own name taken.
    if (written.isEmpty() || QFileInfo(written).absolutePath() == QDir(dest).absolutePath())
        return written;
    const QFileInfo fi(written);
    const QString to =
        exportkit::freePath(dest, fi.completeBaseName(), QLatin1Char('.') + fi.suffix());
    // Copying and removing is the second try when renaming fails. Neither call overwrites an
    // existing file, which is why the target has to be a free name.
    if (!QFile::rename(written, to) && !(QFile::copy(written, to) && QFile::remove(written))) {
        logger.error(QStringLiteral("export move error %1 %2").arg(written, to));
        return QString();
    }
    return to;
}

} // namespace

// Checks the request, gathers the content and writes it, returning the path or an empty string
// when nothing was written. A gid of 0 selects the single item or note given by id; otherwise gid
// is the collection or book and id is not used.
QString exportFile(unsigned int fileType, unsigned int type, unsigned int gid, unsigned int id,
                   bool batch, const QString& dir) {
    if (fileType != FILE_TYPE_PDF && fileType != FILE_TYPE_HTML && fileType != FILE_TYPE_VY) {
        logger.warn(QStringLiteral("genFile unknown file type %1").arg(fileType));
        return QString();
    }
    QString derr;
    // The destination is settled before anything is gathered, because gathering may already write
    // an exchange file.
    const QString dest = exportkit::destination(dir, &derr);
    if (dest.isEmpty()) {
        logger.error(QStringLiteral("genFile %1").arg(derr));
        return QString();
    }
    Gathered g;
    if (type == EXPORT_TYPE_PK)
        g = gid == 0 ? gatherPK(fileType, id) : gatherCollection(fileType, gid, batch);
    else if (type == EXPORT_TYPE_BOOK)
        g = gid == 0 ? gatherNote(fileType, id) : gatherBook(fileType, gid);
    else
        logger.warn(QStringLiteral("genFile unknown type %1").arg(type));
    // No text means that gathering wrote the file itself or found nothing; in the second case the
    // empty path comes back unchanged.
    if (g.text.isEmpty())
        return moveTo(g.written, dest);
    const QString stem = fallbackStem(g.stem);
    // What arrives here as an exchange file is a collection merged into one text; the other
    // exchange files were written while gathering.
    if (fileType == FILE_TYPE_VY)
        return moveTo(writeVY(stem, QString(), g.text), dest);
    const QString ext =
        fileType == FILE_TYPE_HTML ? QStringLiteral(".html") : QStringLiteral(".pdf");
    const QString companion = fileType == FILE_TYPE_HTML ? QStringLiteral("_files") : QString();
    // A book or collection takes over the path of its earlier export, while a single item or note
    // gets a free name and leaves existing files alone.
    const QString path = g.replaces ? exportkit::replacePath(dest, stem, ext, companion)
                                    : exportkit::freePath(dest, stem, ext, companion);
    return fileType == FILE_TYPE_HTML ? writeHtml(path, g) : writePdf(path, g);
}

// Turns a text into a file name stem: "# My list: a/b" gives "My_list_ab". A negative length sets
// no character limit, and the result can be empty, so callers need a fallback.
QString extractName(const QString& text, int length) {
    QString name = text.left(NAME_SOURCE_CHARS);
    const QRegularExpressionMatch m = Reg_Heading.match(text);
    if (m.hasMatch())
        name = m.captured(1);
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        if (NAME_DROPPED_CHARS.contains(c))
            continue;
        cleaned += c == QLatin1Char(' ') ? QLatin1Char('_') : c;
    }
    // Spaces are underscores by now, so this takes off line breaks, tabs and other white space at
    // the ends before the next loop would turn them into underscores too.
    cleaned = cleaned.trimmed();
    // Line breaks and tabs inside the stem would make names that file managers show broken;
    // other control characters are dropped.
    QString stem;
    stem.reserve(cleaned.size());
    for (const QChar c : cleaned) {
        if (c.isSpace())
            stem += QLatin1Char('_');
        else if (c.category() != QChar::Other_Control)
            stem += c;
    }
    // The byte limit comes last and holds for every length, so even a name without a character
    // limit leaves room for what is appended to it.
    return leftUtf8Bytes(leftChars(stem, length), MAX_STEM_BYTES);
}

QString mainImgConvHtml(const QString& img) {
    if (img.isEmpty())
        return QString();
    // PDF_IMG_WIDTH is used for HTML as well; the style sheet there shrinks images that are wider
    // than the page.
    const QList<QVariant> size = calWinHeight(img, PDF_IMG_WIDTH);
    // All four values are filled in by one call, so an image name containing "%3" is not mistaken
    // for a place to fill, as it could be with a chain of calls.
    return QStringLiteral("<img src='file://%1/%2' width='%3' height='%4'/>")
        .arg(htmlAttr(cfg.img_dir.toHtmlEscaped()), htmlAttr(img.toHtmlEscaped()),
             size.value(1).toString(), size.value(2).toString());
}
