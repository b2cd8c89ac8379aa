#include "features/kindle_layouts.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <limits>
#include <tuple>

namespace kindle {

namespace {

// Where the kind stands in the first fields of a header: at the start ("Your Highlight on …"),
// at the end ("位置No. 6-7のハイライト") or anywhere ("您在位置 #4-5的标注", "我的标注 位置…").
enum class KindAt { Start, End, Anywhere };
// The order of day, month and year in the date. YMD is the East Asian "2015年2月16日".
enum class Order { DMY, MDY, YMD };
// Twelve demands an AM or PM word and TwentyFour refuses one. Either takes both forms: "3:05"
// alone stays 3:05, after "午後" it becomes 15:05.
enum class Clock { Twelve, TwentyFour, Either };

// The pieces a date is made of.
enum class T { Num, Colon, Weekday, Month, Am, Pm, YearUnit, MonthUnit, DayUnit };

// v is the value of a number, or counts from 1 for a month (January) and a weekday (Monday); it
// stays 0 for the other kinds.
struct Tok {
    T t;
    unsigned int v = 0;
};

// A filler word is in the dictionary only so that the date does not fail on it; it yields no
// token, so its T::Num goes unused. zone marks a word that an offset such as "+01:00" may follow.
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

// Empty parts are dropped because wordAt looks at the last character of a word and so needs at
// least one.
QStringList w(const char* words) {
    return QString::fromUtf8(words).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// One string per month or weekday, with its alternatives joined by bars: "septiembre|setiembre"
// puts two words at index 8, and both come out as month 9.
QVector<QStringList> names(std::initializer_list<const char*> list) {
    QVector<QStringList> out;
    for (const char* n : list)
        out << w(n);
    return out;
}

// layouts() copies these lists on its first call, so that call must not come from the static
// initialization of another source file, where they may still be empty.
const QVector<QStringList> EN_MONTHS =
    names({"January", "February", "March", "April", "May", "June", "July", "August", "September",
           "October", "November", "December"});
const QVector<QStringList> EN_DAYS =
    names({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
const QVector<QStringList> CJK_DAYS_ZH =
    names({"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日|星期天"});
const QVector<QStringList> CJK_DAYS_JA =
    names({"月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日", "日曜日"});

// The values follow the order of the fields in Layout, here and in the rows below; a field added
// in the middle has to be added at the same place in each of them. dict is left out and filled by
// layouts().
Layout english(const char* id, Order order, Clock clock) {
    return Layout{QString::fromLatin1(id),
                  w("Added on"),
                  w("Your Highlight|Highlight"),
                  w("Your Note|Note"),
                  w("Your Bookmark|Bookmark"),
                  w("Clip This Article"),
                  KindAt::Start,
                  w("page"),
                  {},
                  w("Location|Loc."),
                  order,
                  EN_MONTHS,
                  EN_DAYS,
                  clock,
                  w("AM"),
                  w("PM"),
                  w("GMT|Greenwich Mean Time")};
}

QVector<Entry> dictionary(const Layout& l);

// A character folded as QString's comparison without regard to case folds it (a surrogate stays
// as it is: that comparison folds it only together with the one before it).
inline ushort fold(QChar c) {
    const ushort u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? static_cast<ushort>(u + ('a' - 'A')) : u;
    return c.toCaseFolded().unicode();
}

// Where `word` (not empty) first stands in `s` at or after `from`, -1 when nowhere: the same as
// QStringRef::indexOf, found through its first character, which the library finds fast.
int indexIn(const QStringRef& s, const QString& word, int from = 0) {
    const int last = s.size() - word.size();
    const QChar first = word.at(0);
    for (int i = qMax(from, 0); i <= last; ++i) {
        i = s.indexOf(first, i);
        if (i < 0 || i > last)
            return -1;
        int k = 1;
        while (k < word.size() && s.at(i + k) == word.at(k))
            ++k;
        if (k == word.size())
            return i;
    }
    return -1;
}

// The rows, in the order they are tried. The two English rows share their words and differ in
// the order of the date and the clock.
const QVector<Layout>& layouts() {
    static const QVector<Layout> rows = [] {
        QVector<Layout> list = {
            english("en-US", Order::MDY, Clock::Twelve),
            english("en-GB", Order::DMY, Clock::TwentyFour),
            {QStringLiteral("de"),
             w("Hinzugefügt am"),
             w("Ihre Markierung|Deine Markierung"),
             w("Ihre Notiz|Deine Notiz"),
             w("Ihr Lesezeichen|Dein Lesezeichen"),
             {},
             KindAt::Start,
             w("Seite"),
             {},
             w("Position"),
             Order::DMY,
             names({"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August",
                    "September", "Oktober", "November", "Dezember"}),
             names(
                 {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"}),
             Clock::TwentyFour,
             {},
             {},
             w("um|Uhr")},
            {QStringLiteral("fr"),
             w("Ajouté le"),
             w("Votre surlignement"),
             w("Votre note"),
             w("Votre signet"),
             {},
             KindAt::Start,
             w("page"),
             {},
             w("emplacement"),
             Order::DMY,
             names({"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
                    "septembre", "octobre", "novembre", "décembre"}),
             names({"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"}),
             Clock::TwentyFour,
             {},
             {},
             w("à")},
            {QStringLiteral("es"),
             w("Añadido el|Añadida el"),
             w("La subrayado|Tu subrayado|Mi subrayado|Tu resaltado|Subrayado"),
             w("La nota|Tu nota|Mi nota|Nota"),
             w("El marcador|Tu marcador|Mi marcador|Marcador"),
             {},
             KindAt::Start,
             w("página"),
             {},
             w("posición|Pos.|Location"),
             Order::DMY,
             names({"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto",
                    "septiembre|setiembre", "octubre", "noviembre", "diciembre"}),
             names({"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"}),
             Clock::Either,
             w("a. m.|a.m."),
             w("p. m.|p.m."),
             w("de|GMT")},
            {QStringLiteral("it"),
             w("Aggiunto in data"),
             w("La tua evidenziazione"),
             w("La tua nota"),
             w("Il tuo segnalibro"),
             {},
             KindAt::Start,
             w("pagina"),
             {},
             w("posizione"),
             Order::DMY,
             names({"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio",
                    "agosto", "settembre", "ottobre", "novembre", "dicembre"}),
             names({"lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato", "domenica"}),
             Clock::TwentyFour,
             {},
             {},
             {}},
            {QStringLiteral("pt-BR"),
             w("Adicionado:"),
             w("Seu destaque"),
             w("Sua nota"),
             w("Seu marcador"),
             {},
             KindAt::Start,
             w("página"),
             {},
             w("posição"),
             Order::DMY,
             names({"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto",
                    "setembro", "outubro", "novembro", "dezembro"}),
             names({"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira",
                    "sábado", "domingo"}),
             Clock::TwentyFour,
             {},
             {},
             w("de")},
            {QStringLiteral("nl"),
             w("Toegevoegd op"),
             w("Je highlight"),
             w("Je notitie"),
             w("Je bladwijzer"),
             {},
             KindAt::Start,
             w("pagina"),
             {},
             w("locatie"),
             Order::DMY,
             names({"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus",
                    "september", "oktober", "november", "december"}),
             names(
                 {"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag", "zondag"}),
             Clock::TwentyFour,
             {},
             {},
             {}},
            {QStringLiteral("ja"),
             w("作成日:|作成日："),
             w("ハイライト"),
             w("メモ"),
             w("ブックマーク"),
             {},
             KindAt::End,
             {},
             w("ページ"),
             w("位置No.|位置 No.|位置"),
             Order::YMD,
             {},
             CJK_DAYS_JA,
             Clock::Either,
             w("午前"),
             w("午後"),
             {}},
            {QStringLiteral("ru"),
             w("Добавлено:"),
             w("Ваш выделенный отрывок"),
             w("Ваша заметка"),
             w("Ваша закладка"),
             {},
             KindAt::Start,
             w("странице"),
             {},
             w("месте|место"),
             Order::DMY,
             names({"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
                    "сентября", "октября", "ноября", "декабря"}),
             names({"понедельник", "вторник", "среда", "четверг", "пятница", "суббота",
                    "воскресенье"}),
             Clock::TwentyFour,
             {},
             {},
             w("г.|г|в")},
            {QStringLiteral("zh-CN"),
             w("添加于|已添加至"),
             w("标注"),
             w("笔记"),
             w("书签"),
             w("文章剪切"),
             KindAt::Anywhere,
             {},
             w("页"),
             w("位置"),
             Order::YMD,
             {},
             CJK_DAYS_ZH,
             Clock::Either,
             w("上午"),
             w("下午"),
             {}},
        };
        for (Layout& l : list)
            l.dict = dictionary(l);
        for (Layout& l : list)
            for (int e = 0; e < l.dict.size(); ++e)
                if (!l.dict[e].word.isEmpty())
                    l.byFirst[fold(l.dict[e].word.at(0))] << e;
        for (Layout& l : list)
            for (const QStringList* words : {&l.location, &l.page})
                for (const QString& word : *words)
                    if (!word.isEmpty() && !l.positionFirst.contains(fold(word.at(0))))
                        l.positionFirst << fold(word.at(0));
        return list;
    }();
    return rows;
}

const QStringList& limitNotices() {
    static const QStringList notices = w("<You have reached the clipping limit for this item>|"
                                         "<Has llegado al límite de recortes para este elemento>|"
                                         "<Você alcançou o limite de recortes para este item>|"
                                         "<Je hebt de knipsellimiet bereikt voor dit item>|"
                                         "<Sie haben die maximale Anzahl an "
                                         "Clipboard-Einträgen für diesen Inhalt erreicht>|"
                                         "<このアイテムのクリップの上限に達しました>|"
                                         "<您已达到本内容的剪贴上限>");
    return notices;
}

// Numbers too large for a position stop here instead of wrapping round to a small one.
constexpr unsigned int MAX = std::numeric_limits<unsigned int>::max();

// ASCII digits only, unlike QChar::isDigit: readNumber subtracts '0', which would give wrong
// values for the digits of other scripts.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A letter of a script that writes blanks between words: a word of it must not run on into
// another letter.
bool isWordLetter(QChar c) {
    // The East Asian blocks start at U+2E80. There a word may touch the next one, so "页" directly
    // before "的" still counts as a whole word.
    return c.isLetter() && c.unicode() < 0x2E80;
}

// `word` at `at` in `s`, without regard to case (the same as comparing that part with
// Qt::CaseInsensitive).
bool foldedAt(const QStringRef& s, int at, const QString& word) {
    if (at + word.size() > s.size())
        return false;
    // Character by character, folded as QString's comparison without regard to case folds them.
    // That comparison folds a surrogate together with the one before it; a word of ours holds
    // none, so a surrogate in the text never matches (and a word that held one would go the
    // long way).
    for (int k = 0; k < word.size(); ++k) {
        const QChar a = s.at(at + k);
        const QChar b = word.at(k);
        if (a == b)
            continue;
        if (b.isSurrogate()) {
            if (s.mid(at, word.size()).compare(word, Qt::CaseInsensitive))
                return false;
            break;
        }
        if (a.isSurrogate() || fold(a) != fold(b))
            return false;
    }
    return true;
}

// `word` at `at` in `s`, without regard to case, not running on into a letter.
bool wordAt(const QStringRef& s, int at, const QString& word) {
    if (!foldedAt(s, at, word))
        return false;
    const int end = at + word.size();
    return end == s.size() || !isWordLetter(word.back()) || !isWordLetter(s.at(end));
}

// The longest word of the list at `at`, or -1.
int longestAt(const QStringRef& s, int at, const QStringList& words) {
    // The longest match matters because the caller reads on right behind it: with "位置" taken from
    // "位置No. 6" the number would not come next.
    int best = -1;
    for (const QString& word : words)
        if (word.size() > best && wordAt(s, at, word))
            best = word.size();
    return best;
}

// A decimal number at *i (saturating), moving *i past it; false when there is no digit.
bool readNumber(const QStringRef& s, int* i, unsigned int* n) {
    if (*i >= s.size() || !isDigit(s.at(*i)))
        return false;
    // v is at most MAX before each step, so the product fits in 64 bits. Digits beyond the ceiling
    // are still passed over, which leaves *i behind the whole number. Without a digit neither *i
    // nor *n is touched.
    quint64 v = 0;
    for (; *i < s.size() && isDigit(s.at(*i)); ++*i)
        v = qMin<quint64>(v * 10 + static_cast<quint64>(s.at(*i).unicode() - '0'), MAX);
    *n = static_cast<unsigned int>(v);
    return true;
}

// A page written in Roman numerals ("xii"): front matter, read as 0 so that it sorts first.
bool readRoman(const QStringRef& s, int* i) {
    int j = *i;
    while (j < s.size() && QStringLiteral("ivxlcdmIVXLCDM").contains(s.at(j)))
        ++j;
    // A run of these letters counts even when it is no well-formed numeral, but it must not go on
    // into another letter: "xii" passes, "image" fails at its "a".
    if (j == *i || (j < s.size() && s.at(j).isLetter()))
        return false;
    *i = j;
    return true;
}

// "#" counts as a blank because Chinese headers write "位置 #4-5".
void skipBlanks(const QStringRef& s, int* i) {
    while (*i < s.size() && (s.at(*i).isSpace() || s.at(*i) == QLatin1Char('#')))
        ++*i;
}

// "901-3" is 901 to 903: the device leaves out the digits the end shares with the start.
unsigned int rangeEnd(unsigned int start, unsigned int end, int endDigits) {
    if (end >= start)
        return end;
    quint64 unit = 1;
    for (int k = 0; k < endDigits && unit <= MAX; ++k)
        unit *= 10;
    // Replaces the last digits of the start by the end's. For 1998 and "03" unit is 100, and 1900
    // + 3 = 1903 lies before the start, so the next hundred is meant: 2003.
    quint64 e = static_cast<quint64>(start) - static_cast<quint64>(start) % unit + end;
    if (e < start)
        e += unit;
    return static_cast<unsigned int>(qMin<quint64>(e, MAX));
}

struct Range {
    bool found = false;
    unsigned int start = 0;
    unsigned int end = 0; // 0 for a single position
    // A Roman range as written ("xv", "xii-xiv"), start and end 0.
    QString roman;
};

// A page range as the header writes it: one end when both are the same.
QString pageText(const Range& r) {
    if (!r.found)
        return QString();
    if (!r.roman.isEmpty())
        return r.roman;
    if (r.end == 0 || r.end == r.start)
        return QString::number(r.start);
    return QString::number(r.start) + QLatin1Char('-') + QString::number(r.end);
}

// "N", "N-N", "N–N", "N t/m N"; Roman page numbers when `roman`.
Range readRange(const QStringRef& s, int* i, bool roman) {
    Range r;
    int j = *i;
    if (readNumber(s, &j, &r.start)) {
        r.found = true;
    } else if (roman && readRoman(s, &j)) {
        const QString first = s.mid(*i, j - *i).toString();
        r.roman = first;
        *i = j;
        r.found = true;
        int k = j;
        while (k < s.size() && s.at(k).isSpace())
            ++k;
        // "xv t/m xv": the end of a Roman range carries nothing either.
        if (s.mid(k).startsWith(QLatin1String("t/m")) || (k < s.size() && s.at(k) == '-')) {
            k += s.at(k) == '-' ? 1 : 3;
            while (k < s.size() && s.at(k).isSpace())
                ++k;
            const int endAt = k;
            if (readRoman(s, &k)) {
                const QString last = s.mid(endAt, k - endAt).toString();
                if (last.compare(first, Qt::CaseInsensitive) != 0)
                    r.roman += QLatin1Char('-') + last;
                *i = k;
            }
        }
        return r;
    } else {
        return r;
    }
    *i = j;
    int k = j;
    while (k < s.size() && s.at(k).isSpace())
        ++k;
    int after = -1;
    if (k < s.size() && (s.at(k) == QLatin1Char('-') || s.at(k) == QChar(0x2013)))
        after = k + 1;
    else if (s.mid(k).startsWith(QLatin1String("t/m")))
        after = k + 3;
    if (after < 0)
        return r;
    while (after < s.size() && s.at(after).isSpace())
        ++after;
    const int endAt = after;
    unsigned int end = 0;
    if (readNumber(s, &after, &end)) {
        r.end = rangeEnd(r.start, end, after - endAt);
        *i = after;
    }
    return r;
}

// Gathered over all the fields before the date, so a page and a location may come from different
// fields.
struct Positions {
    Range page;
    Range location;
};

// The page and location named in one field of a header. A later location wins: in "at location
// 174 | location 2665-2666" the first is the page, written as a location.
void readPositions(const Layout& l, const QStringRef& field, Positions* p) {
    int i = 0;
    while (i < field.size()) {
        if (isDigit(field.at(i))) {
            const Range r = readRange(field, &i, false);
            int k = i;
            skipBlanks(field, &k);
            const int after = longestAt(field, k, l.pageAfter);
            if (after > 0) {
                if (!p->page.found)
                    p->page = r;
                i = k + after;
            }
            continue;
        }
        // Only where one of the words can start.
        if (!l.positionFirst.contains(fold(field.at(i)))) {
            ++i;
            continue;
        }
        const int loc = longestAt(field, i, l.location);
        const int page = loc > 0 ? -1 : longestAt(field, i, l.page);
        if (loc <= 0 && page <= 0) {
            ++i;
            continue;
        }
        int k = i + qMax(loc, page);
        skipBlanks(field, &k);
        const Range r = readRange(field, &k, page > 0);
        if (r.found) {
            if (loc > 0)
                p->location = r;
            else if (!p->page.found)
                p->page = r;
        }
        i = k;
    }
}

// Expects trimmed fields, as blanks at the edges would hide a word from the Start and End tests.
// Only Start checks that the word does not run on into a letter; the other two serve the Japanese
// and Chinese rows, whose words touch their neighbours. An empty list matches nothing, which is
// how rows without a clip word never report one.
bool kindAt(const Layout& l, const QStringRef& field, const QStringList& words) {
    for (const QString& word : words) {
        switch (l.kindAt) {
        case KindAt::Start:
            if (wordAt(field, 0, word))
                return true;
            break;
        case KindAt::End:
            if (field.endsWith(word, Qt::CaseInsensitive))
                return true;
            break;
        case KindAt::Anywhere:
            if (field.contains(word, Qt::CaseInsensitive))
                return true;
            break;
        }
    }
    return false;
}

// The kind named in the fields before the date; false when none of the layout's words is there.
using Fields = QVarLengthArray<QStringRef, 8>;

bool readKind(const Layout& l, const Fields& fields, Kind* kind) {
    const std::pair<const QStringList*, Kind> kinds[] = {{&l.note, Kind::Note},
                                                         {&l.bookmark, Kind::Bookmark},
                                                         {&l.clip, Kind::Clip},
                                                         {&l.highlight, Kind::Highlight}};
    for (const auto& [words, k] : kinds) {
        // At the start: the first field only. Elsewhere: any field before the date.
        const int n = l.kindAt == KindAt::Start ? 1 : fields.size();
        for (int f = 0; f < n; ++f)
            if (kindAt(l, fields[f], *words)) {
                *kind = k;
                return true;
            }
    }
    return false;
}

// ---- dates ----------------------------------------------------------------------------------

QVector<Entry> dictionary(const Layout& l) {
    QVector<Entry> d;
    for (int m = 0; m < l.months.size(); ++m)
        for (const QString& n : l.months[m])
            d << Entry{n, T::Month, static_cast<unsigned int>(m + 1), false, false};
    for (int day = 0; day < l.weekdays.size(); ++day)
        for (const QString& n : l.weekdays[day])
            d << Entry{n, T::Weekday, static_cast<unsigned int>(day + 1), false, false};
    for (const QString& n : l.am)
        d << Entry{n, T::Am, 0, false, false};
    for (const QString& n : l.pm)
        d << Entry{n, T::Pm, 0, false, false};
    for (const QString& n : l.filler)
        d << Entry{n, T::Num, 0, n == QLatin1String("GMT"), true};
    // In these rows the unit signs tell year, month and day apart, and readDate insists on them.
    if (l.order == Order::YMD) {
        d << Entry{QStringLiteral("年"), T::YearUnit, 0, false, false}
          << Entry{QStringLiteral("月"), T::MonthUnit, 0, false, false}
          << Entry{QStringLiteral("日"), T::DayUnit, 0, false, false};
    }
    // tokenize takes the first entry that fits, so this order is part of the result: with "г"
    // before "г." or "日" before "日曜日" the shorter word would win and leave a rest behind.
    std::stable_sort(d.begin(), d.end(),
                     [](const Entry& a, const Entry& b) { return a.word.size() > b.word.size(); });
    return d;
}

// Splits a date into numbers, colons and the layout's words; false at a word it does not know.
using Toks = QVarLengthArray<Tok, 32>;

bool tokenize(const Layout& l, const QStringRef& s, Toks* out) {
    const QVector<Entry>& dict = l.dict;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('.') ||
            c == QLatin1Char('\'') || c == QLatin1Char(';')) {
            ++i;
            continue;
        }
        if (isDigit(c)) {
            const int start = i;
            unsigned int n = 0;
            readNumber(s, &i, &n);
            if (i - start > 9)
                return false;
            *out << Tok{T::Num, n};
            // "16H04'": an hour and its minutes.
            if (i + 1 < s.size() && (s.at(i) == QLatin1Char('H') || s.at(i) == QLatin1Char('h')) &&
                isDigit(s.at(i + 1))) {
                *out << Tok{T::Colon};
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char(':')) {
            *out << Tok{T::Colon};
            ++i;
            continue;
        }
        const Entry* hit = nullptr;
        const auto first = l.byFirst.constFind(fold(c));
        if (first != l.byFirst.constEnd())
            for (const int e : first.value())
                if (wordAt(s, i, dict[e].word)) {
                    hit = &dict[e];
                    break;
                }
        if (!hit)
            return false;
        i += hit->word.size();
        if (hit->zone) {
            // "GMT+01:00", "GMT-10:54"
            if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
                ++i;
                unsigned int n = 0;
                if (!readNumber(s, &i, &n))
                    return false;
                if (i < s.size() && s.at(i) == QLatin1Char(':')) {
                    ++i;
                    if (!readNumber(s, &i, &n))
                        return false;
                }
            }
        }
        if (!hit->filler)
            *out << Tok{hit->t, hit->v};
    }
    return true;
}

bool readDate(const Layout& l, const QStringRef& s, QDate* date, QTime* time) {
    Toks toks;
    if (!tokenize(l, s, &toks))
        return false;
    // The clock: h:mm or h:mm:ss.
    int at = -1;
    for (int i = 0; i + 2 < toks.size(); ++i)
        if (toks[i].t == T::Num && toks[i + 1].t == T::Colon && toks[i + 2].t == T::Num) {
            at = i;
            break;
        }
    if (at < 0)
        return false;
    const unsigned int hour = toks[at].v, minute = toks[at + 2].v;
    unsigned int second = 0;
    int clockLen = 3;
    if (at + 4 < toks.size() && toks[at + 3].t == T::Colon && toks[at + 4].t == T::Num) {
        second = toks[at + 4].v;
        clockLen = 5;
    }
    toks.remove(at, clockLen);
    int am = 0, pm = 0, weekdays = 0;
    Toks rest;
    for (const Tok& t : toks) {
        if (t.t == T::Am)
            ++am;
        else if (t.t == T::Pm)
            ++pm;
        else if (t.t == T::Weekday)
            ++weekdays;
        else
            rest << t;
    }
    if (am + pm > 1 || weekdays > 1)
        return false;
    if ((l.clock == Clock::Twelve && am + pm == 0) || (l.clock == Clock::TwentyFour && am + pm))
        return false;
    unsigned int y = 0, m = 0, d = 0;
    auto is = [&rest](std::initializer_list<T> shape) {
        if (rest.size() != static_cast<int>(shape.size()))
            return false;
        int i = 0;
        for (T t : shape)
            if (rest[i++].t != t)
                return false;
        return true;
    };
    switch (l.order) {
    case Order::DMY:
        if (!is({T::Num, T::Month, T::Num}))
            return false;
        d = rest[0].v, m = rest[1].v, y = rest[2].v;
        break;
    case Order::MDY:
        if (!is({T::Month, T::Num, T::Num}))
            return false;
        m = rest[0].v, d = rest[1].v, y = rest[2].v;
        break;
    case Order::YMD:
        if (!is({T::Num, T::YearUnit, T::Num, T::MonthUnit, T::Num, T::DayUnit}))
            return false;
        y = rest[0].v, m = rest[2].v, d = rest[4].v;
        break;
    }
    if (y < 100)
        y += 2000; // "Friday, 6 April 12"
    unsigned int h = hour;
    // After the afternoon marker 1 to 11 gain 12 hours; before noon, 12 is the hour after
    // midnight.
    if (pm && h >= 1 && h <= 11)
        h += 12;
    else if (am && h == 12)
        h = 0;
    // Minutes and seconds past 59 carry into the next minute or hour, within the day: a device
    // once wrote "10:232:57" (a clipping of its own, the next one is 10:23:57 with the same text).
    const quint64 secs = quint64(h) * 3600 + quint64(minute) * 60 + second;
    if (y > 9999 || h > 23 || minute > 9999 || second > 9999 || secs >= 86400)
        return false;
    *date = QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    *time = QTime(0, 0).addSecs(static_cast<int>(secs));
    return date->isValid() && time->isValid();
}

const Layout& chinese() {
    return layouts().back();
}

// Only this wording belongs to the form readChinese takes; a header with "已添加至" alone goes through
// the table, whose Chinese row lists both.
const QString ADDED_AT = QStringLiteral("添加于");

const QString NOTE_WORD = QStringLiteral("笔记");
const QString YOU_AT = QStringLiteral("您在");
const QString BOOKMARK_WORD = QStringLiteral("书签");

// parsePos over the text itself instead of its UTF-8 form: what counts there is whether a
// character that is not a digit takes one byte (ASCII) or more. A surrogate, whose byte count
// depends on its neighbour, sends the header the long way.
bool parsePosRef(const QStringRef& header, unsigned int* pos0, unsigned int* pos1) {
    unsigned int pos[2] = {0, 0};
    int n = 0;
    bool seen = false;
    for (const QChar ch : header) {
        const ushort c = ch.unicode();
        if (c >= '0' && c <= '9') {
            const unsigned int d = static_cast<unsigned int>(c - '0');
            pos[n] = pos[n] > (MAX - d) / 10 ? MAX : pos[n] * 10 + d;
            seen = true;
            continue;
        }
        if (ch.isSurrogate())
            return false;
        if (!seen)
            continue;
        // The first byte moves on to the second number; a second byte (of the same
        // character or the next one) ends the walk.
        if (n == 1 || c >= 0x80)
            break;
        n = 1;
    }
    *pos0 = pos[0];
    *pos1 = pos[1];
    return true;
}

bool readChinese(const QStringRef& header, Header* out) {
    Header h;
    h.layout = chinese().id;
    h.kind = indexIn(header, NOTE_WORD) >= 0       ? Kind::Note
             : indexIn(header, BOOKMARK_WORD) >= 0 ? Kind::Bookmark
                                                   : Kind::Highlight;
    unsigned int old0 = 0;
    unsigned int old1 = 0;
    if (!parsePosRef(header, &old0, &old1))
        std::tie(old0, old1) = parsePos(header.toString());
    // The page and the location as the words around them say, in the part before the date. A
    // header with both ("第 22 页（位置 #335-336）") gives the location, where the first
    // importer's two numbers were the page and nothing; any other keeps those two numbers.
    const int bar = header.indexOf(QLatin1Char('|'));
    Positions p;
    readPositions(chinese(), bar < 0 ? header : header.left(bar), &p);
    h.page = pageText(p.page);
    if (p.page.found && p.location.found) {
        h.pos0 = p.location.start;
        h.pos1 = p.location.end;
    } else {
        h.pos0 = old0;
        h.pos1 = old1;
    }
    if (h.pos0 != old0 || h.pos1 != old1) {
        h.oldPos0 = old0;
        h.oldPos1 = old1;
        h.oldPos = true;
    }
    const int at = indexIn(header, ADDED_AT);
    if (!readDate(chinese(), header.mid(at + ADDED_AT.size()), &h.date, &h.time))
        return false;
    *out = h;
    return true;
}

// One line of a header (no line breaks in it) in the form isChineseHeader describes.
bool chineseLine(const QStringRef& s) {
    const int dash = s.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return false;
    const int you = indexIn(s, YOU_AT, dash + 2);
    if (you < 0)
        return false;
    int digit = you + 3;
    while (digit < s.size() && !isDigit(s.at(digit)))
        ++digit;
    if (digit >= s.size())
        return false;
    const int of = s.indexOf(QChar(0x7684), digit + 1); // 的
    if (of < 0)
        return false;
    const int bar = s.indexOf(QLatin1Char('|'), of + 2);
    if (bar < 0)
        return false;
    const int added = indexIn(s, ADDED_AT, bar + 2);
    return added >= 0 && added + ADDED_AT.size() < s.size();
}

} // namespace

std::pair<unsigned int, unsigned int> parsePos(const QString& header) {
    unsigned int pos[2] = {0, 0};
    int n = 0;
    bool seen = false;
    // In UTF-8 each byte of a character outside ASCII is 0x80 or higher, so none can be taken for
    // a digit.
    const QByteArray bytes = header.toUtf8();
    for (const char c : bytes) {
        if (c >= '0' && c <= '9') {
            const unsigned int d = static_cast<unsigned int>(c - '0');
            // Tested before multiplying, since the product could wrap: 4294967295 still fits,
            // 4294967296 is cut to MAX, and further digits leave it there.
            pos[n] = pos[n] > (MAX - d) / 10 ? MAX : pos[n] * 10 + d;
            seen = true;
        } else if (seen) {
            // seen stays true, so a second non-digit byte in a row ends the reading: the second
            // number counts only when a single byte parts it from the first. "#4-5的" gives 4 and
            // 5, while "#4的标注 | 添加于 2015年" stops inside "的" and gives 4 and 0, which keeps the
            // year from becoming an end.
            if (n == 1)
                break;
            n = 1;
        }
    }
    return {pos[0], pos[1]};
}

bool isChineseHeader(const QStringRef& header) {
    // A match never spans a line break.
    int from = 0;
    for (;;) {
        const int end = header.indexOf(QLatin1Char('\n'), from);
        if (chineseLine(header.mid(from, end < 0 ? -1 : end - from)))
            return true;
        if (end < 0)
            return false;
        from = end + 1;
    }
}

bool isChineseHeader(const QString& header) {
    return isChineseHeader(QStringRef(&header));
}

bool readHeader(const QString& header, Header* out) {
    return readHeader(QStringRef(&header), out);
}

bool readHeader(const QStringRef& header, Header* out, bool* chinese) {
    // The form the first importer read keeps its reading: positions from the first two numbers,
    // a typed note wherever "笔记" stands.
    const bool first = isChineseHeader(header);
    if (chinese)
        *chinese = first;
    if (first)
        return readChinese(header, out);
    QString h = header.toString();
    // Below U+0300 every text is in its composed form already.
    if (std::any_of(h.cbegin(), h.cend(), [](QChar c) { return c.unicode() >= 0x300; }))
        h = h.normalized(QString::NormalizationForm_C);
    h.replace(QChar(0xA0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    QStringRef s = h.midRef(0).trimmed();
    // "- …" and the Russian "– …"
    if (s.isEmpty() || (s.at(0) != QLatin1Char('-') && s.at(0) != QChar(0x2013)))
        return false;
    s = s.mid(1).trimmed();
    Fields fields;
    for (int from = 0;;) {
        const int bar = s.indexOf(QLatin1Char('|'), from);
        fields << s.mid(from, bar < 0 ? -1 : bar - from).trimmed();
        if (bar < 0)
            break;
        from = bar + 1;
    }
    if (fields.size() < 2)
        return false;
    const QStringRef dateField = fields.back();
    fields.removeLast();
    for (const Layout& l : layouts()) {
        int added = -1;
        for (const QString& a : l.added)
            if (foldedAt(dateField, 0, a))
                added = qMax(added, a.size());
        if (added < 0)
            continue;
        Header r;
        if (!readDate(l, dateField.mid(added), &r.date, &r.time) || !readKind(l, fields, &r.kind))
            continue;
        Positions p;
        for (const QStringRef& f : fields)
            readPositions(l, f, &p);
        const Range& pos = p.location.found ? p.location : p.page;
        r.pos0 = pos.start;
        r.pos1 = pos.end;
        r.page = pageText(p.page);
        r.layout = l.id;
        *out = r;
        return true;
    }
    return false;
}

// Apart from blanks around it the text must equal a notice exactly, case included, so a longer
// clipping that quotes one is not counted.
bool isClippingLimit(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('<')) && limitNotices().contains(t);
}

// In the order the rows are tried. readChinese takes its id from the table as well, so a layout
// set by readHeader is always in this list.
QStringList layoutIds() {
    QStringList ids;
    for (const Layout& l : layouts())
        ids << l.id;
    return ids;
}

} // namespace kindle
