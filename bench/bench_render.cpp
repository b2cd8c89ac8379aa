// Renders item texts of 4 KB, 64 KB and 1 MB and prints microseconds per KB, next to cmark (the
// reference CommonMark renderer) on the same texts in the same run.
#include "content/docparser.h"
#include "core/cfg.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

// A note the way people write them: headings, prose with bold and item references, a link line,
// a code block, an image line, some Chinese.
const char* const BLOCK =
    "# Reading notes\n"
    "The meeting moved to **Thursday**; see ![12:the agenda] and ![40] for the minutes.\n"
    "Prices went up by 3% & the board asked for \"details\" <soon>.\n"
    "https://example.com/reports/2021/q3?lang=en&page=2\n"
    "## Steps\n"
    "1. open the file\n"
    "2. run **make** twice\n"
    "```\n"
    "for (int i = 0; i < n; ++i)\n"
    "\tsum += a[i];\n"
    "```\n"
    "!(2021/20210314153000.123.1600.900.png)\n"
    "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？\n"
    "A longer paragraph follows, so that plain prose dominates the text as it does in real "
    "items: nothing in it is markup, it only has to be escaped and carried over to the output "
    "with its blanks kept.\n"
    "### Links\n"
    "![https://example.org:Example] and ![/home/me/doc.txt:a file]\n\n";

QByteArray makeText(int bytes) {
    QByteArray text;
    while (text.size() < bytes)
        text += BLOCK;
    // Cut at a line end so that no character is split.
    text.truncate(bytes);
    const int lf = text.lastIndexOf('\n');
    if (lf > 0)
        text.truncate(lf + 1);
    return text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median time of one call of each, in microseconds. The two alternate call by call, so that a
// change in the machine's load hits both alike; the run lasts about a second per size.
std::pair<double, double> medianMicros(const std::function<void()>& a,
                                       const std::function<void()>& b) {
    std::vector<double> ta, tb;
    QElapsedTimer total;
    total.start();
    while (ta.size() < 7 || (total.elapsed() < 1000 && ta.size() < 20000)) {
        QElapsedTimer t;
        t.start();
        a();
        ta.push_back(t.nsecsElapsed() / 1000.0);
        t.restart();
        b();
        tb.push_back(t.nsecsElapsed() / 1000.0);
    }
    return {median(ta), median(tb)};
}

} // namespace

int main() {
    cfg.img_dir = QStringLiteral("/home/me/vesperly/vesperly/imgs");
    std::printf("%-8s %14s %14s %8s\n", "size", "ours us/KB", "cmark us/KB", "ratio");
    int worst = 0;
    for (int kb : {4, 64, 1024}) {
        const QByteArray utf8 = makeText(kb * 1024);
        const QString text = QString::fromUtf8(utf8);
        const double sizeKb = utf8.size() / 1024.0;
        volatile int sink = 0;

        const auto [ours, base] =
            medianMicros([&] { sink += doc_parser.docToHtml(text, 800).size(); },
                         [&] {
                             char* html = cmark_markdown_to_html(
                                 utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
                             sink += int(html[0]);
                             std::free(html);
                         });
        const double ratio = ours / base;
        if (ratio > 2.0)
            worst = 1;
        std::printf("%-8s %14.2f %14.2f %8.2f\n", (QByteArray::number(kb) + " KB").constData(),
                    ours / sizeKb, base / sizeKb, ratio);
    }
    // What a list row costs: a short excerpt, and the fixed cost of a call on an empty text.
    std::printf("\n%-20s %10s %10s %8s\n", "per call", "ours us", "cmark us", "ratio");
    for (const QByteArray& utf8 :
         {QByteArray(), QByteArray("The meeting moved to **Thursday**; see ![12:the agenda].\n"
                                   "Prices went up by 3% & the board asked for details.")}) {
        const QString text = QString::fromUtf8(utf8);
        volatile int sink = 0;
        const auto [ours, base] =
            medianMicros([&] { sink += doc_parser.docToHtml(text, 0).size(); },
                         [&] {
                             char* html = cmark_markdown_to_html(
                                 utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
                             sink += int(html[0]);
                             std::free(html);
                         });
        std::printf("%-20s %10.2f %10.2f %8.2f\n", utf8.isEmpty() ? "empty text" : "excerpt", ours,
                    base, ours / base);
    }
    std::printf("baseline: cmark %s, CMARK_OPT_DEFAULT; target ratio <= 2\n",
                cmark_version_string());
    return worst;
}
