#include "content/docparser.h"

#include "content/global.h"
#include "core/cfg.h"
#include "util/strtag.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

DocParser doc_parser;

namespace {

const QString FTP_PRE = QStringLiteral("ftp://");
const QString FILE_PRE = QStringLiteral("file://");
const QString DEFAULT_QUOTE_BG = QStringLiteral("#F9FAFF");
const QString DEFAULT_QUOTE_TEXT = QStringLiteral("#393939");

// A colour from the configuration goes into a style attribute, so only #RGB and #RRGGBB pass.
QString colour(const QString& value, const QString& fallback) {
    static const QRegularExpression hex(QStringLiteral("^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
    return hex.match(value).hasMatch() ? value : fallback;
}

// Reg_Win_Path, asked only when the second character is the drive colon (titled links are
// frequent, the pattern is dear).
bool isWinPath(const QString& text) {
    return text.size() > 2 && text.at(1) == QLatin1Char(':') && Reg_Win_Path.match(text).hasMatch();
}

// Attribute values the rules write during one render. Later rules scan the whole text, so a
// value left in place could be rewritten by them (a titled link inside an image name would put
// its own quoted href into the src and end it early). Each value therefore stands in the text as
// a token of digits between "<" and ">" (no rule matches either, and escaped text holds no "<")
// and goes in only when all rules have run.
struct AttrValues {
    QStringList values;
};
thread_local AttrValues* attrValues = nullptr;

// Tokens replaced by the values they stand for; tokens of no value stay as they are.
QString fillValues(const QString& text, const QStringList& values) {
    if (values.isEmpty() || !text.contains(QLatin1Char('<')))
        return text;
    QString out;
    out.reserve(text.size());
    const int n = int(text.size());
    int run = 0;
    for (int i = int(text.indexOf(QLatin1Char('<'))); i >= 0 && i < n;
         i = int(text.indexOf(QLatin1Char('<'), i + 1))) {
        int j = i + 1;
        qsizetype index = 0;
        while (j < n && j - i <= 9 && text.at(j).isDigit() && text.at(j).unicode() < 128) {
            index = index * 10 + (text.at(j).unicode() - '0');
            ++j;
        }
        if (j == i + 1 || j >= n || text.at(j) != QLatin1Char('>') || index >= values.size())
            continue;
        out.append(QStringView(text).mid(run, i - run));
        out.append(values.at(int(index)));
        run = j + 1;
        i = j;
    }
    if (run == 0)
        return text;
    out.append(QStringView(text).mid(run));
    return out;
}

// An attribute value made from rendered text: blanks as typed (txtKeepPre made them
// non-breaking), no quote that could end the attribute and no line feed that the line-break step
// would turn into markup. Tokens of earlier values in it are filled at once.
QString attrValue(const QString& rendered) {
    const QString v = attrValues ? fillValues(rendered, attrValues->values) : rendered;
    const auto special = [](QChar c) {
        return c == QLatin1Char('&') || c == QLatin1Char('\'') || c == QLatin1Char('\n');
    };
    if (std::none_of(v.cbegin(), v.cend(), special))
        return v;
    const QLatin1String nbsp("&nbsp;");
    QString out;
    out.reserve(v.size() + 16);
    const QStringView src(v);
    for (int i = 0; i < src.size(); ++i) {
        const QChar c = src[i];
        if (c == QLatin1Char('&') && src.mid(i, nbsp.size()) == nbsp) {
            out.append(QLatin1Char(' '));
            i += int(nbsp.size()) - 1;
        } else if (c == QLatin1Char('\'')) {
            out.append(QLatin1String("&#39;"));
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("&#10;"));
        } else {
            out.append(c);
        }
    }
    return out;
}

// What a rule writes for an attribute value: during a render its token, otherwise the value.
QString attr(const QString& value) {
    if (!attrValues)
        return value;
    attrValues->values.append(value);
    // Written digit by digit: a text can hold many links, and each token is one allocation.
    char16_t token[16];
    int k = 16;
    token[--k] = u'>';
    auto index = static_cast<unsigned int>(attrValues->values.size() - 1);
    do {
        token[--k] = char16_t(u'0' + index % 10);
        index /= 10;
    } while (index);
    token[--k] = u'<';
    return QString(reinterpret_cast<const QChar*>(token + k), 16 - k);
}

// Where image names are found: "file:///" and the image folder, whose path begins with "/".
QString imgSrcPrefix() {
    return QStringLiteral("file:///") + cfg.img_dir.toHtmlEscaped() + QLatin1Char('/');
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
    return isWinPath(target);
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
    else if (isWinPath(content))
        s = 1;
    const QString title = s < c ? content.mid(c + 1) : content;
    const QString target = s < c ? content.left(c) : content;
    if (!isLinkTarget(target))
        return {content, QStringLiteral("!["), QStringLiteral("]")};
    return {title, QStringLiteral("<a href='") + attr(attrValue(target)) + QStringLiteral("'>"),
            QStringLiteral("</a>")};
}

// What an ASCII character becomes: with `escape` the entities of QString::toHtmlEscaped, then
// (as txtKeepPre does) a blank as one non-breaking space and a tab as three. Empty for itself.
struct Replacements {
    const char* text[128] = {};
    unsigned char size[128] = {};

    constexpr explicit Replacements(bool escape) {
        set(' ', "&nbsp;");
        set('\t', "&nbsp;&nbsp;&nbsp;");
        if (escape) {
            set('<', "&lt;");
            set('>', "&gt;");
            set('&', "&amp;");
            set('"', "&quot;");
        }
    }
    constexpr void set(char c, const char* r) {
        text[int(c)] = r;
        int n = 0;
        while (r[n])
            ++n;
        size[int(c)] = static_cast<unsigned char>(n);
    }
};

constexpr Replacements ESCAPE_KEEP(true);
constexpr Replacements KEEP(false);

// One pass to size the result, one to write it: item texts reach megabytes, and growing a
// string piece by piece costs more than the work itself.
QString keepPre(const QString& text, const Replacements& r, bool lineFeed = false) {
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = int(text.size());
    qsizetype size = lineFeed ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = src[i];
        size += (c < 128 && r.size[c]) ? r.size[c] : 1;
    }
    if (size == n)
        return text;
    QString out(int(size), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (int i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 128 && r.size[c]) {
            for (const char* p = r.text[c]; *p; ++p)
                *dst++ = char16_t(*p);
        } else {
            *dst++ = c;
        }
    }
    if (lineFeed)
        *dst = u'\n';
    return out;
}

// The ASCII characters that occur in a text (and, for each character beyond ASCII, the one of
// its low seven bits: a few too many, never one too few). A span needs its start and end tags in
// the text, so a rule with a tag character the text lacks can replace nothing: most rules look
// for marks that prose seldom holds ("#", "`", "*", "!", "://"), and such a rule is passed over
// without a scan of its own.
struct CharSet {
    unsigned char seen[128] = {};

    CharSet() = default;
    explicit CharSet(QStringView text) {
        // One independent store per character: texts reach megabytes.
        for (const QChar c : text)
            seen[c.unicode() & 127] = 1;
    }
};

// A set of ASCII characters as two words, bit c for character c.
struct Mask {
    quint64 low = 0;
    quint64 high = 0;

    Mask() = default;
    explicit Mask(const CharSet& set) {
        for (int c = 0; c < 64; ++c) {
            low |= quint64(set.seen[c]) << c;
            high |= quint64(set.seen[c + 64]) << c;
        }
    }
    void add(char16_t c) { (c < 64 ? low : high) |= quint64(1) << (c & 63); }
    [[nodiscard]] bool within(const Mask& other) const {
        return (low & ~other.low) == 0 && (high & ~other.high) == 0;
    }
};

// The characters of a rule's tags, or none known when a tag goes beyond ASCII.
struct Needs {
    Mask chars;
    bool known = true;

    void add(QStringView tag) {
        for (const QChar c : tag) {
            if (c.unicode() >= 128)
                known = false;
            else
                chars.add(c.unicode());
        }
    }
    [[nodiscard]] bool metBy(const Mask& present) const { return !known || chars.within(present); }
};

struct TagRule {
    TagRule(QString start, QString end, QString replacedStart, QString replacedEnd, int how,
            ut::str::TagCallback fill)
        : startTag(std::move(start)), endTag(std::move(end)), newStart(std::move(replacedStart)),
          newEnd(std::move(replacedEnd)), mode(how), callback(fill) {
        need.add(startTag);
        need.add(endTag);
    }

    QString startTag;
    QString endTag;
    QString newStart;
    QString newEnd;
    int mode;
    ut::str::TagCallback callback;
    // The characters of both tags.
    Needs need;
};

} // namespace

QList<QVariant> DocParser::eachTag(const QString& startTag, const QString& /*endTag*/,
                                   const QString& /*newStart*/, const QString& /*newEnd*/,
                                   const QString& content, const QString& extra) {
    // Lines that begin with an address: element 0 keeps the shown text, element 1 is the target.
    if (startTag == HTTP_PRE || startTag == HTTPS_PRE || startTag == FTP_PRE ||
        startTag == FILE_PRE)
        return {content, attr(startTag + attrValue(content))};
    if (startTag == QLatin1String("!(")) {
        // The name becomes the src attribute, the size fills the width and height.
        QList<QVariant> size = calWinHeight(content, extra.toUInt());
        size[0] = attr(attrValue(imgSrcPrefix() + content));
        return size;
    }
    if (startTag == QLatin1String("!["))
        return titledLink(content);
    return {};
}

QString DocParser::txtKeepPre(const QString& text) const {
    return keepPre(text, KEEP);
}

namespace {

// The style of a code block: the configured colours, asked for on every render, yet the pattern
// that checks them runs only when they change; the desktop's fixed-width font ("monospace" is
// what fontconfig and browsers resolve to it).
QString quoteStyle() {
    thread_local QString bg;
    thread_local QString text;
    thread_local QString style;
    if (style.isNull() || bg != cfg.ui_quote_bg_color || text != cfg.ui_quote_text_color) {
        bg = cfg.ui_quote_bg_color;
        text = cfg.ui_quote_text_color;
        style = QStringLiteral("background:") + colour(bg, DEFAULT_QUOTE_BG) +
                QStringLiteral(";margin:3px;color:") + colour(text, DEFAULT_QUOTE_TEXT) +
                QStringLiteral(";font-family:monospace;");
    }
    return style;
}

// The markup rules for one form of a blank. They stay the same from render to render, so each
// thread builds them once per form (renders use one or two).
std::vector<TagRule> buildRules(const QString& space) {
    const QString lf = QStringLiteral("\n");
    const QString bt = QStringLiteral("`");
    const QString h1 = QStringLiteral("#") + space;
    const QString h2 = QStringLiteral("##") + space;
    const QString h3 = QStringLiteral("###") + space;
    const QString fence = QStringLiteral("```");
    // The code block's style is each render's first attribute value, so its token is "<0>".
    const QString quoteStart = QStringLiteral("<p style='<0>'><br/>");
    const QString linkStart = QStringLiteral("<p><a href='");
    const QString linkEnd = QStringLiteral("</a></p>");
    const QString br = QStringLiteral("<br/>");
    const auto each = &DocParser::eachTag;
    using ut::str::TAG_INLINE;
    using ut::str::TAG_LINE;

    // Order matters: each rule sees what the earlier ones wrote, and every escaped form comes
    // right after the form it escapes, which has already skipped it. eachTag fills nothing for
    // code blocks, escaped links and bold, so those rules go without it and save a call per span.
    return {
        {h1, lf, QStringLiteral("<h1>"), QStringLiteral("</h1>"), TAG_LINE, nullptr},
        {bt + h1, lf, h1, lf, TAG_LINE, nullptr},
        {h2, lf, QStringLiteral("<h2>"), QStringLiteral("</h2>"), TAG_LINE, nullptr},
        {bt + h2, lf, h2, lf, TAG_LINE, nullptr},
        {h3, lf, QStringLiteral("<h3>"), QStringLiteral("</h3>"), TAG_LINE, nullptr},
        {bt + h3, lf, h3, lf, TAG_LINE, nullptr},
        {HTTP_PRE, lf, linkStart + QStringLiteral("{1}'>") + HTTP_PRE, linkEnd, TAG_LINE, each},
        {bt + HTTP_PRE, lf, HTTP_PRE, br, TAG_LINE, nullptr},
        {HTTPS_PRE, lf, linkStart + QStringLiteral("{1}'>") + HTTPS_PRE, linkEnd, TAG_LINE, each},
        {bt + HTTPS_PRE, lf, HTTPS_PRE, br, TAG_LINE, nullptr},
        {FTP_PRE, lf, linkStart + QStringLiteral("{1}'>") + FTP_PRE, linkEnd, TAG_LINE, each},
        {bt + FTP_PRE, lf, FTP_PRE, br, TAG_LINE, nullptr},
        {FILE_PRE, lf, linkStart + QStringLiteral("{1}'>") + FILE_PRE, linkEnd, TAG_LINE, each},
        {bt + FILE_PRE, lf, FILE_PRE, br, TAG_LINE, nullptr},
        {fence + lf, fence + lf, quoteStart, QStringLiteral("<br/></p>"), TAG_LINE, nullptr},
        {fence + bt, lf, fence, br, TAG_LINE, nullptr},
        {QStringLiteral("!("), QStringLiteral(")"), QStringLiteral("<p><img src='"),
         QStringLiteral("' width='{1}' height='{2}'/></p>"), TAG_LINE, each},
        {QStringLiteral("`!("), QStringLiteral(")"), QStringLiteral("!("), QStringLiteral(")"),
         TAG_LINE, nullptr},
        // The titled link writes its own tags: a target that is no link stays plain text.
        {QStringLiteral("!["), QStringLiteral("]"), QStringLiteral("{1}"), QStringLiteral("{2}"),
         TAG_INLINE, each},
        {QStringLiteral("`!["), QStringLiteral("]"), QStringLiteral("!["), QStringLiteral("]"),
         TAG_INLINE, nullptr},
        {QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("<b>"), QStringLiteral("</b>"),
         TAG_INLINE, nullptr},
        {QStringLiteral("`**"), QStringLiteral("`**"), QStringLiteral("**"), QStringLiteral("**"),
         TAG_INLINE, nullptr},
    };
}

const std::vector<TagRule>& rulesFor(const QString& space) {
    struct Set {
        QString space;
        std::vector<TagRule> rules;
    };
    thread_local std::vector<std::unique_ptr<Set>> sets;
    for (const auto& set : sets) {
        if (set->space == space)
            return set->rules;
    }
    sets.push_back(std::make_unique<Set>(Set{space, buildRules(space)}));
    return sets.back()->rules;
}

} // namespace

namespace {

const QString NBSP = QStringLiteral("&nbsp;");

// What each character of a text that no rule changes becomes in its HTML: the entity, one
// "&nbsp;" for a blank and three for a tab, "<br/>" for a line feed; null for itself. Index 128
// stands for every character beyond ASCII.
struct PlainForms {
    const char* text[129] = {};
    unsigned char width[129] = {};

    constexpr PlainForms() {
        for (int c = 0; c < 129; ++c)
            width[c] = 1;
        for (int c = 0; c < 128; ++c) {
            if (ESCAPE_KEEP.size[c]) {
                text[c] = ESCAPE_KEEP.text[c];
                width[c] = ESCAPE_KEEP.size[c];
            }
        }
        text[int('\n')] = "<br/>";
        width[int('\n')] = 5;
    }
};

constexpr PlainForms PLAIN;

// The characters that ESCAPE_KEEP replaces, every one of them.
constexpr char REPLACED[] = {' ', '\t', '<', '>', '&', '"'};
constexpr bool replacesExactly(const Replacements& r) {
    int count = 0;
    for (int c = 0; c < 128; ++c)
        count += r.size[c] != 0 ? 1 : 0;
    for (const char c : REPLACED)
        count -= r.size[int(c)] != 0 ? 1 : 0;
    return count == 0;
}
static_assert(replacesExactly(ESCAPE_KEEP),
              "REPLACED must name every character ESCAPE_KEEP replaces");

// The characters that escaping and keepPre write for a text, and the line feed markdown adds
// (some more, never fewer); `size` gets the length of the text's plain HTML (see plainHtml).
Mask renderedChars(const QString& text, qsizetype* size) {
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = int(text.size());
    CharSet chars;
    qsizetype width = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = src[i];
        chars.seen[c & 127] = 1;
        width += PLAIN.width[c < 128 ? c : 128];
    }
    *size = width;
    Mask present(chars);
    present.add(u'\n');
    for (const char c : REPLACED) {
        if (chars.seen[int(c)]) {
            for (const char* p = ESCAPE_KEEP.text[int(c)]; *p; ++p)
                present.add(char16_t(*p));
        }
    }
    return present;
}

// docToHtml of a text that no rule changes, in one pass: what escaping, keepPre, filter and
// breakBetweenWords make of it. Each character becomes its plain form, except that the last
// blank of a run between two words (within a line) is a normal space. `size` is the length
// renderedChars gave.
QString plainHtml(const QString& text, qsizetype size) {
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = int(text.size());
    if (size == n)
        return text;

    QString out(int(size), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* dst = begin;
    const auto put = [&dst](const char* p) {
        while (*p)
            *dst++ = char16_t(*p++);
    };
    const auto plain = [&](int i) { return src[i] >= 128 || !PLAIN.text[src[i]]; };
    int i = 0;
    for (;;) {
        const int from = i;
        while (i < n && plain(i))
            ++i;
        dst = std::copy(src + from, src + i, dst);
        if (i == n)
            break;
        const char16_t c = src[i];
        if (c != u' ' && c != u'\t') {
            put(PLAIN.text[c]);
            ++i;
            continue;
        }
        const bool afterWord = i > 0 && src[i - 1] != u'\n';
        while (i < n && (src[i] == u' ' || src[i] == u'\t'))
            put(PLAIN.text[src[i++]]);
        if (afterWord && i < n && src[i] != u'\n') {
            dst -= NBSP.size();
            *dst++ = u' ';
        }
    }
    out.truncate(int(dst - begin));
    return out;
}

} // namespace

namespace {

// Runs the rules over `out`, which ends with a line feed; with `skip` only those whose tags'
// characters are all in `present`, the characters of `out` (or more).
QString runRules(QString out, const std::vector<TagRule>& rules, unsigned int width, bool skip,
                 Mask present) {
    // Attribute values wait as tokens until every rule has run (see AttrValues).
    AttrValues values;
    values.values.append(quoteStyle());
    AttrValues* const outer = attrValues;
    attrValues = &values;

    QString extra;
    // Two buffers take turns, so a rule that changes the text allocates nothing new.
    QString spare;
    for (const TagRule& r : rules) {
        if (skip && !r.need.metBy(present))
            continue;
        // The width is only for the rules that fill values.
        if (r.callback && extra.isNull())
            extra = QString::number(width);
        if (ut::str::replaceAllTagInto(out, r.startTag, r.endTag, r.newStart, r.newEnd, r.mode,
                                       extra, r.callback, &spare)) {
            out.swap(spare);
            // What the rule wrote may hold the tags of later rules; the set follows the text.
            if (skip)
                present = Mask(CharSet(out));
        }
    }
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    attrValues = outer;
    return fillValues(out, values.values);
}

} // namespace

QString DocParser::docToHtml(const QString& text, unsigned int width) const {
    const std::vector<TagRule>& rules = rulesFor(NBSP);
    const auto noneMet = [&](const Mask& present) {
        return std::none_of(rules.cbegin(), rules.cend(),
                            [&](const TagRule& r) { return r.need.metBy(present); });
    };
    qsizetype size = 0;
    const Mask present = renderedChars(text, &size);
    if (noneMet(present))
        return plainHtml(text, size);
    return breakBetweenWords(
        filter(runRules(keepPre(text, ESCAPE_KEEP, true), rules, width, true, present)));
}

QString DocParser::markdown(const QString& text, const QString& space, unsigned int width,
                            Rules which) const {
    const QString out = text + QLatin1Char('\n');
    const bool skip = which == Rules::Present;
    return runRules(out, rulesFor(space), width, skip, skip ? Mask(CharSet(out)) : Mask());
}

QString DocParser::filter(const QString& text) const {
    // The outcome of four replacements in a row, in one pass: "\n<a" and "\n<b>" by "<br/>" plus
    // the tag, then "\n<" by "<", then every other line feed by "<br/>". A line feed followed by
    // one that the first step turns into "<br/>" therefore disappears in the third.
    const QStringView src(text);
    const int n = int(text.size());
    const auto beforeInline = [&](int j) {
        return j + 2 < n && src[j + 1] == QLatin1Char('<') &&
               (src[j + 2] == QLatin1Char('a') ||
                (src[j + 2] == QLatin1Char('b') && j + 3 < n && src[j + 3] == QLatin1Char('>')));
    };
    const auto breaks = [&](int i) {
        if (beforeInline(i))
            return true;
        if (i + 1 < n && src[i + 1] == QLatin1Char('<'))
            return false;
        return !(i + 1 < n && src[i + 1] == QLatin1Char('\n') && beforeInline(i + 1));
    };
    const QLatin1String br("<br/>");
    int size = n;
    int lf = int(src.indexOf(QLatin1Char('\n')));
    if (lf < 0)
        return text;
    for (int i = lf; i >= 0; i = int(src.indexOf(QLatin1Char('\n'), i + 1)))
        size += breaks(i) ? int(br.size()) - 1 : -1;
    QString out;
    out.reserve(size);
    int run = 0;
    for (int i = lf; i >= 0; i = int(src.indexOf(QLatin1Char('\n'), i + 1))) {
        out.append(src.mid(run, i - run));
        if (breaks(i))
            out.append(br);
        run = i + 1;
    }
    out.append(src.mid(run));
    return out;
}

QString DocParser::breakBetweenWords(const QString& html) const {
    const QLatin1String nbsp("&nbsp;");
    const int blank = int(nbsp.size());
    if (!html.contains(nbsp))
        return html;
    // The result is never longer than the HTML, so it is written in place of a copy's characters.
    const char16_t* src = reinterpret_cast<const char16_t*>(html.utf16());
    const int n = int(html.size());
    QString out(n, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* dst = begin;
    // Where the last blank of the current run was written; whether it may break is known only
    // at the next character. After it the output holds at most the inline tags of the run.
    char16_t* lastBlank = nullptr;
    bool afterWord = false;
    const auto flush = [&](bool beforeWord) {
        if (lastBlank && afterWord && beforeWord) {
            char16_t* tail = lastBlank + blank;
            std::copy(tail, dst, lastBlank + 1);
            *lastBlank = u' ';
            dst -= blank - 1;
        }
        lastBlank = nullptr;
    };
    const auto isBlank = [&](int i) {
        if (i + blank > n)
            return false;
        for (int k = 0; k < blank; ++k) {
            if (src[i + k] != char16_t(nbsp.data()[k]))
                return false;
        }
        return true;
    };
    int i = 0;
    while (i < n) {
        const char16_t c = src[i];
        if (c == u'&' && isBlank(i)) {
            lastBlank = dst;
            dst = std::copy(src + i, src + i + blank, dst);
            i += blank;
        } else if (c == u'<') {
            // Every "<" opens a tag the rules wrote (text was escaped); its values are quoted.
            int end = i + 1;
            bool quoted = false;
            while (end < n && (quoted || src[end] != u'>')) {
                if (src[end] == u'\'')
                    quoted = !quoted;
                ++end;
            }
            end = std::min(end + 1, n);
            int name = i + 1;
            if (name < n && src[name] == u'/')
                ++name;
            const bool inlineTag = name + 1 < n && (src[name] == u'a' || src[name] == u'b') &&
                                   (src[name + 1] == u' ' || src[name + 1] == u'>');
            if (!inlineTag) {
                flush(false);
                afterWord = false;
            }
            dst = std::copy(src + i, src + end, dst);
            i = end;
        } else if (c == u'\n') {
            flush(false);
            afterWord = false;
            *dst++ = c;
            ++i;
        } else {
            flush(true);
            afterWord = true;
            int end = i + 1;
            while (end < n && src[end] != u'&' && src[end] != u'<' && src[end] != u'\n')
                ++end;
            dst = std::copy(src + i, src + end, dst);
            i = end;
        }
    }
    flush(false);
    out.truncate(int(dst - begin));
    return out;
}
