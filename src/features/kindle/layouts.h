#pragma once

// The table of header layouts, one row for each device language, and what the header reader
// shares with it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kindle {

// Where the kind stands in the first fields of a header: at the start ("Your Highlight on …"),
// at the end ("位置No. 6-7のハイライト") or anywhere ("您在位置 #4-5的标注", "我的标注 位置…").
enum class KindAt { Start, End, Anywhere };
// The order of day, month and year in the date. YMD is the East Asian "2015年2月16日".
enum class Order { DMY, MDY, YMD };
enum class Clock { Twelve, TwentyFour, Either };

// The pieces a date is made of.
enum class T { Num, Colon, Weekday, Month, Am, Pm, YearUnit, MonthUnit, DayUnit };

struct Tok {
    T t;
    unsigned int v = 0;
};

struct Entry {
    QString word;
    T t;
    unsigned int v;
    bool zone;
    bool filler;
};

// One device language. Every list holds the alternatives a device writes (older firmware, formal
// and informal wording); words are matched without regard to case.
struct Layout {
    QString id;
    QStringList added; // opens the date field: "Added on"
    QStringList highlight, note, bookmark, clip;
    KindAt kindAt;
    QStringList page;      // before a page number: "page", "Seite"
    QStringList pageAfter; // after a page number: "ページ", "页"
    QStringList location;  // before a location: "Location", "Loc."
    Order order;
    QVector<QStringList> months;   // January first
    QVector<QStringList> weekdays; // Monday first
    Clock clock;
    QStringList am, pm;
    QStringList filler; // date words that carry nothing: "de", "um", "Uhr", "г."
    // Every word of the dates, longest first so that "marzo" is tried before "mar" and "日曜日"
    // before "日". Filled from the lists above.
    QVector<Entry> dict = {};
    // The entries of dict by the folded first character of their word, each list in the order
    // of dict: a word can only stand where its first character does.
    QHash<ushort, QVector<int>> byFirst = {};
    // The folded first characters of the location and page words.
    QVector<ushort> positionFirst = {};
};

// A character folded as QString's comparison without regard to case folds it (a surrogate stays
// as it is: that comparison folds it only together with the one before it).
inline ushort fold(QChar c) {
    const ushort u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? static_cast<ushort>(u + ('a' - 'A')) : u;
    return c.toCaseFolded().unicode();
}

// The rows, in the order they are tried.
[[nodiscard]] const QVector<Layout>& layouts();
// The texts a device writes in place of a highlight once a book's clipping limit is reached.
[[nodiscard]] const QStringList& limitNotices();

} // namespace kindle
