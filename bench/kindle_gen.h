#pragma once

// Writes a Kindle clippings file the way a device does (Chinese layout, a byte-order mark before
// every title, CRLF line ends), for the import benchmark and the tests that need a large file.
// Deterministic: the same arguments give the same bytes.

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kindlegen {

struct Generated {
    QByteArray file;
    // Distinct clippings that become notes (every clipping, bookmarks excluded).
    int notes = 0;
    int books = 0;
};

inline QString clippingHeader(const QString& what, const QString& position, unsigned int time) {
    static const QStringList weekdays{
        QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
        QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(time);
    const int h = dt.time().hour();
    const QString marker = h < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("- 您在%1的%2 | 添加于 %3年%4月%5日星期%6 %7%8:%9:%10")
        .arg(position, what)
        .arg(dt.date().year())
        .arg(dt.date().month())
        .arg(dt.date().day())
        .arg(weekdays[dt.date().dayOfWeek() - 1], marker)
        .arg(h12)
        .arg(dt.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(dt.time().second(), 2, 10, QLatin1Char('0'));
}

// `clippings` highlights and typed notes over `books` books, the first made at `start`. Every
// 97th clipping is a typed note made in the same second as the highlight before it, as the device
// does when the reader types a note on a highlight; a bookmark every 40th clipping.
inline Generated generate(int clippings, int books, unsigned int start = 1577836800u) {
    static const QString words = QStringLiteral(
        "我们的最终目标便是刻意练习有目的的练习主要是积小胜为大胜积跬步以至千里最终达到长期目标"
        "人类一心追求更轻松的生活于是释放出一股巨大的力量改变了世界的面貌但结果并没有任何人料想得"
        "到");
    const QString sep = QStringLiteral("==========");
    Generated g;
    QSet<int> used;
    QStringList titles;
    for (int b = 0; b < books; ++b) {
        // Every sixth book has parentheses in its title and in its author, as real files do.
        titles << (b % 6 == 5
                       ? QStringLiteral("书名 %1 (第%2版) ((英)作者 %1)").arg(b).arg(b % 4 + 1)
                       : QStringLiteral("书名 %1 (作者 %1)").arg(b));
    }
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    QString out;
    out.reserve(clippings * 160);
    unsigned int time = start;
    int book = 0;
    for (int i = 0; i < clippings; ++i) {
        const bool typed = i % 97 == 96;
        if (!typed)
            book = (i / 7 + static_cast<int>(next() % 3)) % books;
        used.insert(book);
        if (!typed)
            time += 17 + next() % 240;
        const unsigned int loc = 100 + static_cast<unsigned int>(i) * 3;
        QString cont;
        const int len = 12 + static_cast<int>(next() % 120);
        for (int k = 0; k < len; ++k)
            cont += words[static_cast<int>(next()) % words.size()];
        cont += QStringLiteral(" #%1").arg(i); // no two texts alike
        QString header;
        if (typed)
            header =
                clippingHeader(QStringLiteral("笔记"), QStringLiteral("位置 #%1 ").arg(loc), time);
        else if (i % 5 == 0)
            header = clippingHeader(
                QStringLiteral("标注"),
                QStringLiteral("第 %1 页（位置 #%2-%3）").arg(loc / 20).arg(loc).arg(loc + 2),
                time);
        else
            header = clippingHeader(QStringLiteral("标注"),
                                    QStringLiteral("位置 #%1-%2").arg(loc).arg(loc + 2), time);
        out += QChar(0xFEFF) + titles[book] + QStringLiteral("\r\n") + header +
               QStringLiteral("\r\n\r\n") + cont + QStringLiteral("\r\n") + sep +
               QStringLiteral("\r\n");
        ++g.notes;
        if (i % 40 == 39) {
            time += 5;
            out +=
                QChar(0xFEFF) + titles[book] + QStringLiteral("\r\n") +
                clippingHeader(QStringLiteral("书签"), QStringLiteral("位置 #%1 ").arg(loc), time) +
                QStringLiteral("\r\n\r\n\r\n") + sep + QStringLiteral("\r\n");
        }
    }
    g.books = used.size();
    g.file = out.toUtf8();
    return g;
}

} // namespace kindlegen
