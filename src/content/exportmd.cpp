// Item and note text as CommonMark, YAML scalars, and the Markdown templates.
#include "content/exportmd.h"

#include "content/exportkit.h"
#include "core/cfg.h"
#include "core/log.h"
#include "util/ut.h"

#include <kainjow/mustache.hpp>

#include <QDir>
#include <QFileInfo>

namespace exportmd {

namespace {

const QString HTTP = QStringLiteral("http://");
const QString HTTPS = QStringLiteral("https://");
const QString FTP = QStringLiteral("ftp://");
const QString FILE_SCHEME = QStringLiteral("file://");
const QString FENCE = QStringLiteral("```");

// ASCII digits only, and false for an empty text, so that a target accepted here can go to toUInt
// as an item id.
bool isDigits(const QString& s) {
    return !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// A line of text: its leading blanks kept (CommonMark would drop them or read code), and the
// characters that would open a block at its start escaped.
QString textLine(const QString& line) {
    // Blanks become character references, which CommonMark does not count as indentation: four
    // plain spaces would otherwise start a code block. "  - a" comes out as "&#32;&#32;\- a".
    int lead = 0;
    QString out;
    while (lead < line.size() &&
           (line.at(lead) == QLatin1Char(' ') || line.at(lead) == QLatin1Char('\t'))) {
        out += line.at(lead) == QLatin1Char(' ') ? QStringLiteral("&#32;") : QStringLiteral("&#9;");
        ++lead;
    }
    // The inline escapes come first; a backslash added before them would itself be escaped and
    // show up in the text.
    QString rest = escapeInline(line.mid(lead));
    if (!rest.isEmpty()) {
        const QChar c = rest.at(0);
        // These characters open headings, quotes, lists, underlined headings, fences and tables.
        // The star, backtick and "<" are missing because escapeInline has already dealt with them.
        if (QStringLiteral("#>+-=~|").contains(c))
            rest.prepend(QLatin1Char('\\'));
        else if (c.isDigit()) {
            // A number followed by "." or ")" would start an ordered list, so the mark after the
            // digits is escaped: "12. May" becomes "12\. May", while "12 May" stays as it is.
            int i = 0;
            while (i < rest.size() && rest.at(i).isDigit())
                ++i;
            if (i < rest.size() &&
                (rest.at(i) == QLatin1Char('.') || rest.at(i) == QLatin1Char(')')))
                rest.insert(i, QLatin1Char('\\'));
        }
    }
    return out + rest;
}

// A link destination in angle brackets (blanks allowed), its brackets and backslashes escaped.
QString destination(const QString& target) {
    // Within angle brackets blanks and parentheses need no escape, so "a (2).md" becomes "<a
    // (2).md>".
    QString d;
    for (const QChar c : target) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('\\'))
            d += QLatin1Char('\\');
        d += c;
    }
    return QLatin1Char('<') + d + QLatin1Char('>');
}

// Besides the four schemes in either case, a path from the root counts as an address, but a lone
// "/" does not.
bool isAddress(const QString& target) {
    for (const QString& s : {HTTP, HTTPS, FTP, FILE_SCHEME})
        if (target.startsWith(s, Qt::CaseInsensitive))
            return true;
    return target.startsWith(QLatin1Char('/')) && target.size() > 1;
}

// ![content]: the title after the last colon and the target before it, unless that colon is the
// address's own.
QString titledLink(const QString& content, const Links& links) {
    const int c = int(content.lastIndexOf(QLatin1Char(':')));
    int s = 0;
    if (content.startsWith(HTTP))
        s = 4;
    else if (content.startsWith(HTTPS))
        s = 5;
    const QString title = s < c ? content.mid(c + 1) : content;
    const QString target = s < c ? content.left(c) : content;
    // A number names another item. Without a lookup function, or when it finds no file, only the
    // title remains as plain text, so that no dead link is written.
    if (isDigits(target)) {
        const QString file = links.itemFile ? links.itemFile(target.toUInt()) : QString();
        if (file.isEmpty())
            return escapeInline(title);
        return QLatin1Char('[') + escapeInline(title) + QStringLiteral("](") + destination(file) +
               QLatin1Char(')');
    }
    // Neither an item nor an address: the brackets go back around the content and are escaped, so
    // the reader sees what was typed.
    if (!isAddress(target))
        return escapeInline(QStringLiteral("![") + content + QLatin1Char(']'));
    return QLatin1Char('[') + escapeInline(title) + QStringLiteral("](") + destination(target) +
           QLatin1Char(')');
}

// Bold and titled links within a line; everything else escaped.
QString inlineMarkup(const QString& line, const Links& links, bool lineStart) {
    QString out;
    QString plain;
    // Plain text is gathered and escaped in one go when markup or the end of the line is reached.
    // Only the first piece of output at a line's start goes through textLine; once something
    // stands before it, a "-" or "#" can no longer open a block.
    const auto flush = [&] {
        if (plain.isEmpty())
            return;
        out += out.isEmpty() && lineStart ? textLine(plain) : escapeInline(plain);
        plain.clear();
    };
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        const QStringView rest = QStringView(line).mid(i);
        if (rest.startsWith(QLatin1String("`![")) || rest.startsWith(QLatin1String("`**"))) {
            // The backtick makes the markup literal and is dropped.
            plain += rest.mid(1, 2);
            i += 3;
            continue;
        }
        if (rest.startsWith(QLatin1String("!["))) {
            const int end = int(line.indexOf(QLatin1Char(']'), i + 2));
            // Needs a closing bracket and something before it. With "![]" or no bracket at all the
            // "!" is added as plain text below and the scan goes on.
            if (end > i + 2) {
                flush();
                out += titledLink(line.mid(i + 2, end - i - 2), links);
                i = end + 1;
                continue;
            }
        }
        // At three stars the first is taken as text and the check repeats one place further, so
        // "***a**" gives an escaped star followed by a bold "a".
        if (rest.startsWith(QLatin1String("**")) && !rest.startsWith(QLatin1String("***"))) {
            const int end = int(line.indexOf(QLatin1String("**"), i + 2));
            if (end > i + 2) {
                flush();
                // The bold text is escaped as a whole; a link inside it is not recognised and
                // stays literal.
                out += QStringLiteral("**") + escapeInline(line.mid(i + 2, end - i - 2)) +
                       QStringLiteral("**");
                i = end + 2;
                continue;
            }
        }
        plain += line.at(i);
        ++i;
    }
    flush();
    return out;
}

// Decides how fromMarkup joins a line to the next: two Text lines need a hard break, a Block
// (heading or code) needs an empty line beside it, and Blank has no text of its own.
enum class Kind { Text, Block, Blank };

struct Line {
    Kind kind;
    QString text;
};

// Counts the backticks among the leading backticks and blanks of each line, as an indented run can
// close a fence too. Counting too many does no harm: the fence merely gets longer.
int longestFenceRun(const QStringList& lines) {
    int most = 0;
    for (const QString& l : lines) {
        int run = 0;
        while (run < l.size() && (l.at(run) == QLatin1Char('`') || l.at(run) == QLatin1Char(' ')))
            ++run;
        most = qMax(most, int(l.left(run).count(QLatin1Char('`'))));
    }
    return most;
}

} // namespace

// Escapes what has a meaning anywhere in a line; what matters only at its start is left to
// textLine. "!" and parentheses need no escape, since a link or image cannot form once its "[" is
// escaped. Carriage returns are dropped.
QString escapeInline(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '<':
        case '>':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '&':
            // Only what could read as an entity.
            if (i + 1 < text.size() && (text.at(i + 1).isLetter() || text.at(i + 1) == '#'))
                out += QLatin1Char('\\');
            out += c;
            break;
        case '\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Works in two steps: each source line, or whole code block, is turned into a Line, the first
// matching rule winning; then the Lines are joined with the breaks their kinds call for. Code
// comes first so that nothing inside it is read as markup or dropped as blank.
QString fromMarkup(const QString& text, const Links& links) {
    const QStringList src = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    QList<Line> lines;
    for (int i = 0; i < src.size(); ++i) {
        const QString& l = src.at(i);
        if (l == FENCE) {
            // A code block runs to the next line of three backticks; without one it is text.
            int end = i + 1;
            while (end < src.size() && src.at(end) != FENCE)
                ++end;
            if (end < src.size()) {
                const QStringList code = src.mid(i + 1, end - i - 1);
                // The fence must be longer than any run that could close it: code with a line of
                // four backticks gets a fence of five, ordinary code one of three.
                const QString fence(qMax(3, longestFenceRun(code) + 1), QLatin1Char('`'));
                lines.append({Kind::Block, fence + QLatin1Char('\n') +
                                               (code.isEmpty() ? QString()
                                                               : code.join(QLatin1Char('\n')) +
                                                                     QLatin1Char('\n')) +
                                               fence});
                // Moves to the closing fence, which the loop's own increment then steps over.
                i = end;
                continue;
            }
        }
        if (l.trimmed().isEmpty()) {
            lines.append({Kind::Blank, QString()});
            continue;
        }
        bool heading = false;
        for (const QString& h :
             {QStringLiteral("# "), QStringLiteral("## "), QStringLiteral("### ")}) {
            if (l.startsWith(h)) {
                // The rest is not treated as a line start, because the heading mark already stands
                // before it: "# 1. Plan" needs no escape after the number.
                lines.append({Kind::Block, h + inlineMarkup(l.mid(h.size()), links, false)});
                heading = true;
                break;
            }
        }
        if (heading)
            continue;
        if (l.startsWith(QLatin1String("````"))) {
            // The first of the four backticks is an escape and is dropped; the remaining three are
            // escaped one by one and so open no code block.
            lines.append({Kind::Text, textLine(l.mid(1))});
            continue;
        }
        bool address = false;
        // A line that begins with an address is a link as a whole, to its end, with the full line
        // as both label and target.
        for (const QString& s : {HTTP, HTTPS, FTP, FILE_SCHEME}) {
            if (l.startsWith(s)) {
                lines.append({Kind::Text, QLatin1Char('[') + escapeInline(l) +
                                              QStringLiteral("](") + destination(l) +
                                              QLatin1Char(')')});
                address = true;
                break;
            }
        }
        if (address)
            continue;
        if (l.startsWith(QLatin1String("!("))) {
            const int end = int(l.indexOf(QLatin1Char(')'), 2));
            if (end > 2) {
                const QString name = l.mid(2, end - 2);
                // The name is reported as it was written, for finding the file, while the link
                // uses the flat name that copyImage gives the copy. The two must keep using
                // flatImageName alike or the links lead nowhere.
                if (links.images)
                    links.images->append(name);
                const QString img =
                    QStringLiteral("![](") +
                    destination(links.assets + QLatin1Char('/') + exportkit::flatImageName(name)) +
                    QLatin1Char(')');
                lines.append({Kind::Text, img + inlineMarkup(l.mid(end + 1), links, false)});
                continue;
            }
        }
        // A backtick before markup that works only at a line's start takes its meaning away. The
        // whole line is then literal: "`# **a**" shows the hash and the stars. "`![" and "`**" are
        // left out here because inlineMarkup handles them anywhere in a line.
        if (l.startsWith(QLatin1Char('`')) &&
            (l.startsWith(QLatin1String("`# ")) || l.startsWith(QLatin1String("`## ")) ||
             l.startsWith(QLatin1String("`### ")) || l.startsWith(QLatin1String("`!(")) ||
             l.startsWith(QLatin1String("`http://")) || l.startsWith(QLatin1String("`https://")) ||
             l.startsWith(QLatin1String("`ftp://")) || l.startsWith(QLatin1String("`file://")))) {
            lines.append({Kind::Text, textLine(l.mid(1))});
            continue;
        }
        lines.append({Kind::Text, inlineMarkup(l, links, true)});
    }
    // Drop blank lines at both ends; between text lines a hard break keeps each line.
    while (!lines.isEmpty() && lines.first().kind == Kind::Blank)
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().kind == Kind::Blank)
        lines.removeLast();
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        const Line& l = lines.at(i);
        out += l.text;
        // No break follows the last line: a backslash there would be printed, as a hard break
        // needs a line after it.
        if (i + 1 == lines.size())
            break;
        const Line& next = lines.at(i + 1);
        // "a" and "b" on adjoining lines become "a\" and "b". With a blank line between them each
        // side adds one newline, which makes the empty line that separates paragraphs.
        if (l.kind == Kind::Text && next.kind == Kind::Text)
            out += QStringLiteral("\\\n");
        else if (l.kind == Kind::Block || next.kind == Kind::Block)
            out += QStringLiteral("\n\n");
        else
            out += QLatin1Char('\n');
    }
    return out;
}

QString quote(const QString& markdown) {
    QStringList lines = markdown.split(QLatin1Char('\n'));
    // An empty line gets a bare ">" so that the quote goes on through it; left empty, it would
    // split the quote in two.
    for (QString& l : lines)
        l = l.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + l;
    return lines.join(QLatin1Char('\n'));
}

QString yamlString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029 ||
                   u == 0xfeff) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString yamlList(const QStringList& items) {
    QStringList quoted;
    // Quoting each item keeps a comma or bracket in a tag from splitting the list; no items give
    // "[]".
    for (const QString& s : items)
        quoted << yamlString(s);
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString builtInTemplate(const QString& name) {
    // Names ending in "_yaml" stand in the front matter and the plain ones in the body, since the
    // two need different escaping. An unknown template name gives an empty text.
    if (name == QLatin1String("book.md.mustache"))
        return QStringLiteral("---\n"
                              "title: {{title_yaml}}\n"
                              "author: {{author_yaml}}\n"
                              "notes: {{notes}}\n"
                              "first_note: {{first_note}}\n"
                              "last_note: {{last_note}}\n"
                              "source: kindle\n"
                              "exported: {{exported}}\n"
                              "---\n"
                              "\n"
                              "# {{title}}\n"
                              "\n"
                              // Sections stand inside lines: the library leaves a blank line where
                              // a section on lines of its own is skipped.
                              "{{#has_author}}*{{author}}*\n"
                              "\n"
                              "{{/has_author}}{{#entries}}{{text}}\n"
                              "\n"
                              "*{{where}}*{{#has_tags}} {{tags}}{{/has_tags}}{{#typed}}\n"
                              "\n"
                              "{{quote}}{{/typed}}\n"
                              "\n"
                              "{{/entries}}");
    if (name == QLatin1String("item.md.mustache"))
        return QStringLiteral("---\n"
                              "id: {{id}}\n"
                              "created: {{created}}\n"
                              "updated: {{updated}}\n"
                              "tags: {{tags_yaml}}\n"
                              "collection: {{collection_yaml}}\n"
                              "---\n"
                              "\n"
                              "{{body}}\n");
    return QString();
}

Template::Template(const QString& name)
    : file(cfg.base_dir + QStringLiteral("/templates/") + name) {
    // On first use the built-in text is written out, and from then on the file is what gets read,
    // so edits to it take effect. A failed write is only logged, because the built-in text still
    // serves below.
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QString e = exportkit::writeFile(file, builtInTemplate(name).toUtf8());
        if (!e.isEmpty())
            logger.warn(QStringLiteral("template %1 not written: %2").arg(file, e));
    }
    const QByteArray text =
        QFileInfo(file).isFile() ? ut::file::toByteArray(file) : builtInTemplate(name).toUtf8();
    source = text.toStdString();
    tmpl = std::make_unique<kainjow::mustache::mustache>(source);
    if (!tmpl->is_valid()) {
        // Its messages end with the offset ("Unclosed section \"x\" at 45"); users count lines.
        const QString msg = QString::fromStdString(tmpl->error_message());
        const int at = int(msg.lastIndexOf(QLatin1String(" at ")));
        bool ok = false;
        const int offset = at >= 0 ? msg.mid(at + 4).toInt(&ok) : -1;
        const int line =
            ok ? int(std::count(source.begin(),
                                source.begin() + qBound(0, offset, int(source.size())), '\n')) +
                     1
               : 0;
        err = line > 0 ? QObject::tr("%1, line %2: %3").arg(file).arg(line).arg(msg.left(at))
                       : QObject::tr("%1: %2").arg(file, msg);
        return;
    }
    // The values are Markdown and YAML already.
    tmpl->set_custom_escape([](const std::string& s) { return s; });
}

Template::~Template() = default;

QString Template::render(const kainjow::mustache::data& data, QString* error) {
    if (!err.isEmpty()) {
        *error = err;
        return QString();
    }
    const std::string out = tmpl->render(data);
    // Rendering can fail on its own, so validity is asked again afterwards; *error is written only
    // on failure, and a template with nothing to show also returns an empty text.
    if (!tmpl->is_valid()) {
        *error = QObject::tr("%1: %2").arg(file, QString::fromStdString(tmpl->error_message()));
        return QString();
    }
    return QString::fromStdString(out);
}

} // namespace exportmd
