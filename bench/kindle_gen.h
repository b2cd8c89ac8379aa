/*
 * Builds a synthetic clippings text in memory and counts the notes and books it holds. generate()
 * prepares the titles, then loops over the clippings, drawing book, time and text from one seeded
 * number sequence and appending each record to a single string that becomes UTF-8 at the end.
 * Header lines come from clippingHeader() for the Chinese layout, or from languageHeader() for a
 * mixed file, which hands language 0 back to clippingHeader(). Because all draws share one seed,
 * adding, removing or reordering a draw changes everything generated after it.
 */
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

// The bytes of the file together with the counts a caller can compare an import against.
struct Generated {
    QByteArray file;
    // Distinct clippings that become notes (every clipping, bookmarks excluded).
    int notes = 0;
    // Distinct books that received at least one clipping; with few clippings this is lower than
    // the number of books asked for.
    int books = 0;
};

// Fills the Chinese header template. Each arg() call replaces the lowest-numbered markers still
// left, so the calls must stay in the order of the numbers; %10 is read as marker ten, not as
// marker one followed by a zero.
inline QString clippingHeader(const QString& what, const QString& position, unsigned int time) {
    static const QStringList weekdays{
        QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
        QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    // This is local time, so the hour and date printed for a given timestamp follow the time zone
    // of the process.
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(time);
    const int h = dt.time().hour();
    const QString marker = h < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
    // Hours 0 and 12 both print as 12 and only the marker tells them apart: 0 gives 上午12, 12 gives
    // 下午12, 13 gives 下午1.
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

// A header in one of the device languages (0 Chinese, then en-US, en-GB, de, fr, es, it, pt-BR,
// nl, ja, ru): a highlight on a page and a location range, or a typed note at a location.
inline QString languageHeader(int language, bool typed, unsigned int page, unsigned int loc,
                              unsigned int time) {
    // The Chinese layout has no row in the table below, so it must leave here; otherwise the row
    // index would be -1.
    if (language == 0)
        return typed
                   ? clippingHeader(QStringLiteral("笔记"), QStringLiteral("位置 #%1 ").arg(loc),
                                    time)
                   : clippingHeader(
                         QStringLiteral("标注"),
                         QStringLiteral("第 %1 页（位置 #%2-%3）").arg(page).arg(loc).arg(loc + 2),
                         time);
    // Wording of one language as UTF-8. %P, %L and %E stand for the page, the first location and
    // the last location.
    struct L {
        const char* highlight;
        const char* note;
        const char* added;
        const char* months;   // twelve, '|' between
        const char* weekdays; // Monday first
    };
    // The row order is tied to the language numbers: language n reads row n - 1, and the switch
    // below picks the date layout by the same number. A row inserted in the middle shifts both.
    static const L rows[] = {
        {"- Your Highlight on page %P | Location %L-%E", "- Your Note on Location %L", "Added on",
         "January|February|March|April|May|June|July|August|September|October|November|December",
         "Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday"},
        {"- Your Highlight on page %P | location %L-%E", "- Your Note at location %L", "Added on",
         "January|February|March|April|May|June|July|August|September|October|November|December",
         "Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday"},
        {"- Ihre Markierung auf Seite %P | bei Position %L-%E", "- Ihre Notiz bei Position %L",
         "Hinzugefügt am",
         "Januar|Februar|März|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember",
         "Montag|Dienstag|Mittwoch|Donnerstag|Freitag|Samstag|Sonntag"},
        {"- Votre surlignement sur la page %P | emplacement %L-%E",
         "- Votre note à lʼemplacement %L", "Ajouté le",
         "janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|décembre",
         "lundi|mardi|mercredi|jeudi|vendredi|samedi|dimanche"},
        {"- Tu subrayado en la página %P | posición %L-%E", "- Tu nota en la posición %L",
         "Añadido el",
         "enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|octubre|noviembre|"
         "diciembre",
         "lunes|martes|miércoles|jueves|viernes|sábado|domingo"},
        {"- La tua evidenziazione a pagina %P | posizione %L-%E", "- La tua nota alla posizione %L",
         "Aggiunto in data",
         "gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|novembre|"
         "dicembre",
         "lunedì|martedì|mercoledì|giovedì|venerdì|sabato|domenica"},
        {"- Seu destaque na página %P | posição %L-%E", "- Sua nota ou posição %L", "Adicionado:",
         "janeiro|fevereiro|março|abril|maio|junho|julho|agosto|setembro|outubro|novembro|"
         "dezembro",
         "segunda-feira|terça-feira|quarta-feira|quinta-feira|sexta-feira|sábado|domingo"},
        {"- Je highlight op pagina %P | locatie %L t/m %E", "- Je notitie op locatie %L",
         "Toegevoegd op",
         "januari|februari|maart|april|mei|juni|juli|augustus|september|oktober|november|"
         "december",
         "maandag|dinsdag|woensdag|donderdag|vrijdag|zaterdag|zondag"},
        {"- %Pページ|位置No. %L-%Eのハイライト ", "- 位置No. %Lのメモ ", "作成日:", "",
         "月曜日|火曜日|水曜日|木曜日|金曜日|土曜日|日曜日"},
        {"– Ваш выделенный отрывок на странице %P | Место %L–%E", "– Ваша заметка в месте %L",
         "Добавлено:",
         "января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря",
         "понедельник|вторник|среда|четверг|пятница|суббота|воскресенье"},
    };
    const L& l = rows[(language - 1) % 10];
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(time);
    const QDate d = dt.date();
    const QTime t = dt.time();
    // value() returns an empty string when the index is out of range. Japanese needs this: its
    // month list is empty, so the split yields a single empty entry, and its date prints the month
    // as a number.
    const QString month = QString::fromUtf8(l.months).split(QLatin1Char('|')).value(d.month() - 1);
    // Qt numbers the days 1 for Monday to 7 for Sunday, hence the minus one. Every row must list
    // seven names, since this index has no fallback.
    const QString day = QString::fromUtf8(l.weekdays).split(QLatin1Char('|'))[d.dayOfWeek() - 1];
    // 24-hour clock without a leading zero on the hour, such as 0:05:09; every layout but en-US
    // uses it.
    const QString hms = t.toString(QStringLiteral("H:mm:ss"));
    QString date;
    switch (language) {
    // Midnight and noon both print as 12, so five past midnight becomes 12:05:00 AM.
    case 1: // en-US, 12-hour
        date = QStringLiteral("%1, %2 %3, %4 %5:%6 %7")
                   .arg(day, month)
                   .arg(d.day())
                   .arg(d.year())
                   .arg(t.hour() % 12 == 0 ? 12 : t.hour() % 12)
                   .arg(t.toString(QStringLiteral("mm:ss")),
                        t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
        break;
    case 2:
        date = QStringLiteral("%1, %2 %3 %4 %5")
                   .arg(day)
                   .arg(d.day())
                   .arg(month)
                   .arg(d.year())
                   .arg(hms);
        break;
    case 3:
        date = QStringLiteral("%1, %2. %3 %4 %5")
                   .arg(day)
                   .arg(d.day())
                   .arg(month)
                   .arg(d.year())
                   .arg(hms);
        break;
    // es and pt-BR share the layout with "de" around the month.
    case 5:
    case 7:
        date = QStringLiteral("%1, %2 de %3 de %4 %5")
                   .arg(day)
                   .arg(d.day())
                   .arg(month)
                   .arg(d.year())
                   .arg(hms);
        break;
    // Year first with a numeric month; the weekday follows the date directly, without a space.
    case 9:
        date = QStringLiteral("%1年%2月%3日%4 %5")
                   .arg(d.year())
                   .arg(d.month())
                   .arg(d.day())
                   .arg(day, hms);
        break;
    case 10:
        date = QStringLiteral("%1, %2 %3 %4 г. в %5")
                   .arg(day)
                   .arg(d.day())
                   .arg(month)
                   .arg(d.year())
                   .arg(hms);
        break;
    default: // fr, it, nl
        date = QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(day)
                   .arg(d.day())
                   .arg(month)
                   .arg(d.year())
                   .arg(hms);
    }
    QString head = QString::fromUtf8(typed ? l.note : l.highlight);
    // replace() edits head in place, so the chain works on one string. Typed notes contain neither
    // %P nor %E, and those replacements then change nothing. The range ends two past its start:
    // location 100 gives 100-102.
    head.replace(QLatin1String("%P"), QString::number(page))
        .replace(QLatin1String("%L"), QString::number(loc))
        .replace(QLatin1String("%E"), QString::number(loc + 2));
    return head + QStringLiteral("| ") + QString::fromUtf8(l.added) + QLatin1Char(' ') + date;
}

// `clippings` highlights and typed notes over `books` books, the first made at `start`. Every
// 97th clipping is a typed note made in the same second as the highlight before it, as the device
// does when the reader types a note on a highlight; a bookmark every 40th clipping.
// With `mixed`, each run of clippings is written in another device language (a reader who
// changed the device language now and then).
inline Generated generate(int clippings, int books, unsigned int start = 1577836800u,
                          bool mixed = false) {
    static const QString words = QStringLiteral(
        "我们的最终目标便是刻意练习有目的的练习主要是积小胜为大胜积跬步以至千里最终达到长期目标"
        "人类一心追求更轻松的生活于是释放出一股巨大的力量改变了世界的面貌但结果并没有任何人料想得"
        "到");
    // Closes every record, bookmarks included.
    const QString sep = QStringLiteral("==========");
    Generated g;
    QSet<int> used;
    QStringList titles;
    // Book 5 is the first with the longer form: 5 % 4 + 1 gives edition 2, so its title reads 书名 5
    // (第2版) ((英)作者 5).
    for (int b = 0; b < books; ++b) {
        // Every sixth book has parentheses in its title and in its author, as real files do.
        titles << (b % 6 == 5
                       ? QStringLiteral("书名 %1 (第%2版) ((英)作者 %1)").arg(b).arg(b % 4 + 1)
                       : QStringLiteral("书名 %1 (作者 %1)").arg(b));
    }
    // A linear congruential generator that relies on unsigned wrap-around. Its high bits are
    // returned as a value from 0 to 32767, so results don't depend on a library's random source.
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    QString out;
    // A size estimate per clipping that saves repeated reallocation; a longer text still grows the
    // string.
    out.reserve(clippings * 160);
    unsigned int time = start;
    int book = 0;
    for (int i = 0; i < clippings; ++i) {
        // The first typed note is at i = 96, so there is always an earlier clipping whose book it
        // can take over.
        const bool typed = i % 97 == 96;
        // The book drifts forward by one every seven clippings, with a jitter of 0 to 2, so
        // neighbours mix a few books. With 5 books, i = 70 gives 10 to 12, hence book 0, 1 or 2.
        // `books` must be at least 1 here because of the modulo.
        if (!typed)
            book = (i / 7 + static_cast<int>(next() % 3)) % books;
        used.insert(book);
        // Moves the clock on by 17 to 256 seconds, so highlights never share a second with one
        // another.
        if (!typed)
            time += 17 + next() % 240;
        // Steps of three keep the ranges apart: 100-102, then 103-105. The page is derived as loc
        // / 20, so location 100 is on page 5.
        const unsigned int loc = 100 + static_cast<unsigned int>(i) * 3;
        QString cont;
        // Between 12 and 131 characters, picked one at a time from the sample text.
        const int len = 12 + static_cast<int>(next() % 120);
        for (int k = 0; k < len; ++k)
            cont += words[static_cast<int>(next()) % words.size()];
        cont += QStringLiteral(" #%1").arg(i); // no two texts alike
        QString header;
        // Runs of 50 clippings share a language: 0 to 49 are Chinese, 50 to 99 en-US, and after
        // Russian at 500 to 549 it starts over with Chinese. Highlights here always name a page,
        // while the Chinese-only file does so for every fifth index.
        if (mixed)
            header = languageHeader((i / 50) % 11, typed, loc / 20, loc, time);
        else if (typed)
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
        // Record order is title, header, blank line, text, separator. The U+FEFF in front of the
        // title turns into the three-byte UTF-8 mark in toUtf8().
        out += QChar(0xFEFF) + titles[book] + QStringLiteral("\r\n") + header +
               QStringLiteral("\r\n\r\n") + cont + QStringLiteral("\r\n") + sep +
               QStringLiteral("\r\n");
        ++g.notes;
        // First at i = 39. The bookmark reuses the book and location just written, five seconds
        // later, and leaves the text line empty. It isn't added to notes, and its header stays
        // Chinese even in a mixed file.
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
