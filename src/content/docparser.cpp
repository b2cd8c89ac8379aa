#include "content/docparser.h"

#include "content/global.h"
#include "core/cfg.h"
#include "util/strtag.h"

#include <QRegularExpression>

#include <algorithm>

DocParser doc_parser;

namespace {

const QString FTP_PRE = QStringLiteral("ftp://");
const QString FILE_PRE = QStringLiteral("file://");
const QString DEFAULT_QUOTE_BG = QStringLiteral("#F9FAFF");
const QString DEFAULT_QUOTE_TEXT = QStringLiteral("#393939");

// The renderer writes every attribute value between single quotes, which toHtmlEscaped leaves
// alone; without this a link line could add attributes (an event handler) to exported HTML.
QString attr(const QString& escaped) {
    if (!escaped.contains(QLatin1Char('\'')))
        return escaped;
    QString out = escaped;
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

// A colour from the configuration goes into a style attribute, so only #RGB and #RRGGBB pass.
QString colour(const QString& value, const QString& fallback) {
    static const QRegularExpression hex(QStringLiteral("^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
    return hex.match(value).hasMatch() ? value : fallback;
}

// Where a titled link may lead: web and file addresses, another item (its id) or an absolute
// path, the links the detail view knows how to open. Anything else (javascript:, data:) is shown
// as the text it is.
bool isLinkTarget(const QString& target) {
    for (const QString& scheme : {HTTP_PRE, HTTPS_PRE, FTP_PRE, FILE_PRE}) {
        if (target.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    if (target.isEmpty())
        return false;
    if (std::all_of(target.cbegin(), target.cend(),
                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return true;
    if (target.startsWith(QLatin1Char('/')) && target.size() > 1)
        return true;
    return Reg_Win_Path.match(target).hasMatch();
}

// ![content]: the title after the last colon and the target before it, unless that colon belongs
// to the address itself (http://, https://, a drive letter).
QList<QVariant> titledLink(const QString& content) {
    const int c = content.lastIndexOf(QLatin1Char(':'));
    int s = 0;
    if (content.startsWith(HTTP_PRE))
        s = 4;
    else if (content.startsWith(HTTPS_PRE))
        s = 5;
    else if (Reg_Win_Path.match(content).hasMatch())
        s = 1;
    const QString title = s < c ? content.mid(c + 1) : content;
    const QString target = s < c ? content.left(c) : content;
    if (!isLinkTarget(target))
        return {content, QStringLiteral("!["), QStringLiteral("]")};
    return {title, QStringLiteral("<a href='") + attr(target) + QStringLiteral("'>"),
            QStringLiteral("</a>")};
}

struct TagRule {
    QString startTag;
    QString endTag;
    QString newStart;
    QString newEnd;
    int mode;
    ut::str::TagCallback callback;
};

} // namespace

QList<QVariant> DocParser::eachTag(const QString& startTag, const QString& /*endTag*/,
                                   const QString& /*newStart*/, const QString& /*newEnd*/,
                                   const QString& content, const QString& extra) {
    // Lines that begin with an address: element 0 keeps the shown text, element 1 is the target.
    if (startTag == HTTP_PRE || startTag == HTTPS_PRE || startTag == FTP_PRE ||
        startTag == FILE_PRE)
        return {content, attr(content)};
    if (startTag == QLatin1String("!(")) {
        // The name sits inside the src attribute.
        QList<QVariant> size = calWinHeight(content, extra.toUInt());
        size[0] = attr(content);
        return size;
    }
    if (startTag == QLatin1String("!["))
        return titledLink(content);
    return {};
}

QString DocParser::docToHtml(const QString& text, unsigned int width) const {
    return filter(markdown(txtKeepPre(text.toHtmlEscaped()), QStringLiteral("&nbsp;"), width));
}

QString DocParser::txtKeepPre(const QString& text) const {
    static const QString nbsp = QStringLiteral("&nbsp;");
    QString out;
    out.reserve(text.size() + text.size() / 2);
    const QChar* data = text.constData();
    const int n = text.size();
    int run = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            continue;
        out.append(data + run, i - run);
        out += nbsp;
        if (c == QLatin1Char('\t')) {
            out += nbsp;
            out += nbsp;
        }
        run = i + 1;
    }
    if (run == 0)
        return text;
    out.append(data + run, n - run);
    return out;
}

QString DocParser::markdown(const QString& text, const QString& space, unsigned int width) const {
    const QString lf = QStringLiteral("\n");
    const QString bt = QStringLiteral("`");
    const QString h1 = QStringLiteral("#") + space;
    const QString h2 = QStringLiteral("##") + space;
    const QString h3 = QStringLiteral("###") + space;
    const QString fence = QStringLiteral("```");
    const QString quoteStart =
        QStringLiteral("<p style='background:") + colour(cfg.ui_quote_bg_color, DEFAULT_QUOTE_BG) +
        QStringLiteral(";margin:3px;color:") + colour(cfg.ui_quote_text_color, DEFAULT_QUOTE_TEXT) +
        QStringLiteral(";'><br/>");
    const QString imgStart =
        QStringLiteral("<p><img src='file:///") + attr(cfg.img_dir.toHtmlEscaped()) + '/';
    const QString linkStart = QStringLiteral("<p><a href='");
    const QString linkEnd = QStringLiteral("</a></p>");
    const QString br = QStringLiteral("<br/>");
    const auto each = &DocParser::eachTag;
    using ut::str::TAG_INLINE;
    using ut::str::TAG_LINE;

    // Order matters: each rule sees what the earlier ones wrote, and every escaped form comes
    // right after the form it escapes, which has already skipped it.
    const TagRule rules[] = {
        {h1, lf, QStringLiteral("<h1>"), QStringLiteral("</h1>"), TAG_LINE, nullptr},
        {bt + h1, lf, h1, lf, TAG_LINE, nullptr},
        {h2, lf, QStringLiteral("<h2>"), QStringLiteral("</h2>"), TAG_LINE, nullptr},
        {bt + h2, lf, h2, lf, TAG_LINE, nullptr},
        {h3, lf, QStringLiteral("<h3>"), QStringLiteral("</h3>"), TAG_LINE, nullptr},
        {bt + h3, lf, h3, lf, TAG_LINE, nullptr},
        {HTTP_PRE, lf, linkStart + HTTP_PRE + QStringLiteral("{1}'>") + HTTP_PRE, linkEnd, TAG_LINE,
         each},
        {bt + HTTP_PRE, lf, HTTP_PRE, br, TAG_LINE, nullptr},
        {HTTPS_PRE, lf, linkStart + HTTPS_PRE + QStringLiteral("{1}'>") + HTTPS_PRE, linkEnd,
         TAG_LINE, each},
        {bt + HTTPS_PRE, lf, HTTPS_PRE, br, TAG_LINE, nullptr},
        {FTP_PRE, lf, linkStart + FTP_PRE + QStringLiteral("{1}'>") + FTP_PRE, linkEnd, TAG_LINE,
         each},
        {bt + FTP_PRE, lf, FTP_PRE, br, TAG_LINE, nullptr},
        {FILE_PRE, lf, linkStart + FILE_PRE + QStringLiteral("{1}'>") + FILE_PRE, linkEnd, TAG_LINE,
         each},
        {bt + FILE_PRE, lf, FILE_PRE, br, TAG_LINE, nullptr},
        {fence + lf, fence + lf, quoteStart, QStringLiteral("<br/></p>"), TAG_LINE, each},
        {fence + bt, lf, fence, br, TAG_LINE, nullptr},
        {QStringLiteral("!("), QStringLiteral(")"), imgStart,
         QStringLiteral("' width='{1}' height='{2}'/></p>"), TAG_LINE, each},
        {QStringLiteral("`!("), QStringLiteral(")"), QStringLiteral("!("), QStringLiteral(")"),
         TAG_LINE, nullptr},
        // The titled link writes its own tags: a target that is no link stays plain text.
        {QStringLiteral("!["), QStringLiteral("]"), QStringLiteral("{1}"), QStringLiteral("{2}"),
         TAG_INLINE, each},
        {QStringLiteral("`!["), QStringLiteral("]"), QStringLiteral("!["), QStringLiteral("]"),
         TAG_INLINE, each},
        {QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("<b>"), QStringLiteral("</b>"),
         TAG_INLINE, each},
        {QStringLiteral("`**"), QStringLiteral("`**"), QStringLiteral("**"), QStringLiteral("**"),
         TAG_INLINE, each},
    };

    const QString extra = QString::number(width);
    QString out = text + lf;
    for (const TagRule& r : rules)
        out = ut::str::replaceAllTag(out, r.startTag, r.endTag, r.newStart, r.newEnd, r.mode, extra,
                                     r.callback);
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString DocParser::filter(const QString& text) const {
    // One pass with the outcome of four replacements in a row: "\n<a" and "\n<b>" by "<br/>" plus
    // the tag, then "\n<" by "<", then every other line feed by "<br/>". A line feed followed by
    // one that the first step turns into "<br/>" therefore disappears in the third.
    const int n = text.size();
    if (!text.contains(QLatin1Char('\n')))
        return text;
    const QChar* data = text.constData();
    const auto breaksBefore = [&](int j) {
        // Whether the line feed at j comes before "<a" or "<b>".
        return j + 2 < n && data[j + 1] == QLatin1Char('<') &&
               (data[j + 2] == QLatin1Char('a') ||
                (data[j + 2] == QLatin1Char('b') && j + 3 < n && data[j + 3] == QLatin1Char('>')));
    };
    static const QString br = QStringLiteral("<br/>");
    QString out;
    out.reserve(n + n / 4);
    int run = 0;
    for (int i = 0; i < n; ++i) {
        if (data[i] != QLatin1Char('\n'))
            continue;
        out.append(data + run, i - run);
        run = i + 1;
        if (breaksBefore(i)) {
            out += br;
        } else if (i + 1 < n && data[i + 1] == QLatin1Char('<')) {
            // dropped before a block element
        } else if (i + 1 < n && data[i + 1] == QLatin1Char('\n') && breaksBefore(i + 1)) {
            // the next line feed becomes "<br/>", which starts with "<"
        } else {
            out += br;
        }
    }
    out.append(data + run, n - run);
    return out;
}
