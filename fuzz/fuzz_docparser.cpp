// Renders arbitrary text: the renderer must end, stay in bounds and never recurse deeply, and a
// browser's parser must find in the output only the elements and attributes the rules write. On
// short inputs the tag engine is also checked against the plain character-by-character reading,
// and the renderer against its steps run one by one with every rule.
#include "../tests/support/htmlcheck.h"
#include "../tests/support/tagoracle.h"
#include "content/docparser.h"
#include "core/cfg.h"
#include "util/strtag.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

struct Rule {
    const char* start;
    const char* end;
    int mode;
};

const Rule RULES[] = {
    {"**", "**", ut::str::TAG_INLINE},     {"`**", "`**", ut::str::TAG_INLINE},
    {"![", "]", ut::str::TAG_INLINE},      {"#&nbsp;", "\n", ut::str::TAG_LINE},
    {"```\n", "```\n", ut::str::TAG_LINE}, {"!(", ")", ut::str::TAG_LINE},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cfg.img_dir = QStringLiteral("/data/imgs");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned int width = data[0] % 4 == 0 ? 0 : data[0] * 7u;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const QString html = doc_parser.docToHtml(text, width);
    if (!text.isEmpty() && html.isEmpty())
        std::abort();
    const QStringList foreign = htmlcheck::foreignMarkup(html);
    if (!foreign.isEmpty()) {
        std::fprintf(stderr, "%s\n in %s\n", qPrintable(foreign.join("; ")), qPrintable(html));
        std::abort();
    }

    // The quick paths (one pass for text no rule changes, rules passed over when their tags
    // cannot occur) give what every step and every rule give.
    if (text.size() <= 4096 &&
        html != doc_parser.breakBetweenWords(doc_parser.filter(
                    doc_parser.markdown(doc_parser.txtKeepPre(text.toHtmlEscaped()),
                                        QStringLiteral("&nbsp;"), width, DocParser::Rules::Every))))
        std::abort();

    if (text.size() <= 1024) {
        const Rule& r = RULES[data[0] % std::size(RULES)];
        const QString start = QString::fromUtf8(r.start);
        const QString end = QString::fromUtf8(r.end);
        const QString ns = QStringLiteral("<{1}|");
        const QString ne = QStringLiteral("|{2}>");
        const QString extra = QString::number(width);
        const auto cb = &DocParser::eachTag;
        if (ut::str::replaceAllTag(text, start, end, ns, ne, r.mode, extra, cb) !=
            oracle::replaceAllTag(text, start, end, ns, ne, r.mode, extra, cb))
            std::abort();
    }
    return 0;
}
