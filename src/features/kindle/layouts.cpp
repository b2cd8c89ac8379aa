/*
 * Builds the table of words and date rules by which a clipping header is recognised in each device
 * language, and the list of clipping-limit notices. The words are written as strings with "|"
 * between alternatives; w splits them and names groups them by position, so that a place in the
 * list gives a month or weekday its number. On its first call layouts assembles the rows, has
 * dictionary flatten the date words of each into one sorted list, and then indexes that list by
 * first character. The index holds positions in the sorted list, so it can only be built after the
 * sort. Later calls return the same finished table.
 */
#include "features/kindle/layouts.h"

#include <algorithm>
#include <initializer_list>

namespace kindle {

namespace {

// Splits alternatives at "|": "Your Highlight|Highlight" gives two entries, in the order written.
// Spaces are kept as part of a word, and a word cannot itself contain a bar.
QStringList w(const char* words) {
    // The bytes are decoded as UTF-8, which the accented, Cyrillic and East Asian words depend on.
    // Empty parts are skipped, so a stray bar adds no empty word and an empty string gives an
    // empty list.
    return QString::fromUtf8(words).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Makes one inner list for each argument, so the index stands for the month or day and the
// alternatives share it. In the Spanish months "septiembre|setiembre" is the ninth argument, and
// both spellings become month 9. Leaving an argument out would shift the number of every name
// after it.
QVector<QStringList> names(std::initializer_list<const char*> list) {
    QVector<QStringList> out;
    for (const char* n : list)
        out << w(n);
    return out;
}

// These four lists are set up during the program's static initialisation, and the rows copy them.
// The first call of layouts must therefore come after that, not from the initialiser of a static
// object in another source file, or the rows could be built from empty lists.
const QVector<QStringList> EN_MONTHS =
    names({"January", "February", "March", "April", "May", "June", "July", "August", "September",
           "October", "November", "December"});
// Monday comes first because dictionary numbers the days from 1 by position: Monday is 1 and
// Sunday 7. The other weekday lists have to keep the same order.
const QVector<QStringList> EN_DAYS =
    names({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
// Both words for Sunday stand in the seventh place and so get the same number, 7.
const QVector<QStringList> CJK_DAYS_ZH =
    names({"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日|星期天"});
// The Japanese and Chinese rows have weekday names but no month names: their month is a number
// followed by the unit 月, which dictionary adds for the YMD order.
const QVector<QStringList> CJK_DAYS_JA =
    names({"月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日", "日曜日"});

// Makes an English row from the three things in which the two differ, so that a word added here
// reaches both.
Layout english(const char* id, Order order, Clock clock) {
    // The values are matched to the fields of Layout by position, and the comments only name them,
    // so a field added to the struct in between needs a value at the same place here and in each
    // row below. The last three fields are left at their empty defaults until layouts fills them.
    return Layout{
        /* id */ QString::fromLatin1(id),
        /* added */ w("Added on"),
        /* highlight */ w("Your Highlight|Highlight"),
        /* note */ w("Your Note|Note"),
        /* bookmark */ w("Your Bookmark|Bookmark"),
        /* clip */ w("Clip This Article"),
        /* kindAt */ KindAt::Start,
        /* page */ w("page"),
        /* pageAfter */ {},
        /* location */ w("Location|Loc."),
        /* order */ order,
        /* months */ EN_MONTHS,
        /* weekdays */ EN_DAYS,
        /* clock */ clock,
        /* am */ w("AM"),
        /* pm */ w("PM"),
        /* filler */ w("GMT|Greenwich Mean Time"),
    };
}

// Flattens the date words of one row into a single list in which each entry carries its type and
// value. It reads only the hand-written lists and the order, so those must be complete before it
// is called.
QVector<Entry> dictionary(const Layout& l) {
    QVector<Entry> d;
    // The index is zero-based and the stored month is not: "March" at index 2 gets the value 3. A
    // row without month names adds nothing here.
    for (int m = 0; m < l.months.size(); ++m)
        for (const QString& n : l.months[m])
            d << Entry{n, T::Month, static_cast<unsigned int>(m + 1), false, false};
    // Days are numbered the same way, so "Sonntag" at index 6 becomes 7.
    for (int day = 0; day < l.weekdays.size(); ++day)
        for (const QString& n : l.weekdays[day])
            d << Entry{n, T::Weekday, static_cast<unsigned int>(day + 1), false, false};
    for (const QString& n : l.am)
        d << Entry{n, T::Am, 0, false, false};
    for (const QString& n : l.pm)
        d << Entry{n, T::Pm, 0, false, false};
    // Filler has no type of its own: it is entered as T::Num with the value 0, and only the filler
    // flag, the last field, tells it from a real number. The zone flag is set for the exact
    // spelling "GMT" alone, so "Greenwich Mean Time" is filler without it.
    for (const QString& n : l.filler)
        d << Entry{n, T::Num, 0, n == QLatin1String("GMT"), true};
    // Only a YMD date writes a unit after each number, as in 2015年2月16日. Rows with another order
    // do not get these entries.
    if (l.order == Order::YMD) {
        d << Entry{QStringLiteral("年"), T::YearUnit, 0, false, false}
          << Entry{QStringLiteral("月"), T::MonthUnit, 0, false, false}
          << Entry{QStringLiteral("日"), T::DayUnit, 0, false, false};
    }
    // Longer words go first, so a short word cannot be taken where a longer one begins with it: in
    // the Russian row "вторник" comes before the filler "в", and "г." before "г". The sort is
    // stable, so words of equal length stay in the order they were added above.
    std::stable_sort(d.begin(), d.end(),
                     [](const Entry& a, const Entry& b) { return a.word.size() > b.word.size(); });
    return d;
}

} // namespace

// The rows, in the order they are tried. The two English rows share their words and differ in
// the order of the date and the clock.
const QVector<Layout>& layouts() {
    // A function-local static is built once, on the first call, even if several threads arrive
    // together. The lambda lets the rows be changed while they are being completed and be const
    // afterwards.
    static const QVector<Layout> rows = [] {
        // An empty list means that the language has no such word in that place. In ja and zh-CN
        // the page word follows the number, so page is empty and pageAfter is filled. The rows
        // with Clock::Either also list their words for the two halves of the day. A new row needs
        // only these written fields, as the loops below derive the rest.
        QVector<Layout> list = {
            english("en-US", Order::MDY, Clock::Twelve),
            english("en-GB", Order::DMY, Clock::TwentyFour),
            {
                /* id */ QStringLiteral("de"),
                /* added */ w("Hinzugefügt am"),
                /* highlight */ w("Ihre Markierung|Deine Markierung"),
                /* note */ w("Ihre Notiz|Deine Notiz"),
                /* bookmark */ w("Ihr Lesezeichen|Dein Lesezeichen"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("Seite"),
                /* pageAfter */ {},
                /* location */ w("Position"),
                /* order */ Order::DMY,
                /* months */
                names({"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August",
                       "September", "Oktober", "November", "Dezember"}),
                /* weekdays */
                names({"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag",
                       "Sonntag"}),
                /* clock */ Clock::TwentyFour,
                /* am */ {},
                /* pm */ {},
                /* filler */ w("um|Uhr"),
            },
            {
                /* id */ QStringLiteral("fr"),
                /* added */ w("Ajouté le"),
                /* highlight */ w("Votre surlignement"),
                /* note */ w("Votre note"),
                /* bookmark */ w("Votre signet"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("page"),
                /* pageAfter */ {},
                /* location */ w("emplacement"),
                /* order */ Order::DMY,
                /* months */
                names({"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
                       "septembre", "octobre", "novembre", "décembre"}),
                /* weekdays */
                names({"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"}),
                /* clock */ Clock::TwentyFour,
                /* am */ {},
                /* pm */ {},
                /* filler */ w("à"),
            },
            {
                /* id */ QStringLiteral("es"),
                /* added */ w("Añadido el|Añadida el"),
                /* highlight */ w("La subrayado|Tu subrayado|Mi subrayado|Tu resaltado|Subrayado"),
                /* note */ w("La nota|Tu nota|Mi nota|Nota"),
                /* bookmark */ w("El marcador|Tu marcador|Mi marcador|Marcador"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("página"),
                /* pageAfter */ {},
                /* location */ w("posición|Pos.|Location"),
                /* order */ Order::DMY,
                /* months */
                names({"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto",
                       "septiembre|setiembre", "octubre", "noviembre", "diciembre"}),
                /* weekdays */
                names({"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"}),
                /* clock */ Clock::Either,
                /* am */ w("a. m.|a.m."),
                /* pm */ w("p. m.|p.m."),
                /* filler */ w("de|GMT"),
            },
            {
                /* id */ QStringLiteral("it"),
                /* added */ w("Aggiunto in data"),
                /* highlight */ w("La tua evidenziazione"),
                /* note */ w("La tua nota"),
                /* bookmark */ w("Il tuo segnalibro"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("pagina"),
                /* pageAfter */ {},
                /* location */ w("posizione"),
                /* order */ Order::DMY,
                /* months */
                names({"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio",
                       "agosto", "settembre", "ottobre", "novembre", "dicembre"}),
                /* weekdays */
                names(
                    {"lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato", "domenica"}),
                /* clock */ Clock::TwentyFour,
                /* am */ {},
                /* pm */ {},
                /* filler */ {},
            },
            {
                /* id */ QStringLiteral("pt-BR"),
                /* added */ w("Adicionado:"),
                /* highlight */ w("Seu destaque"),
                /* note */ w("Sua nota"),
                /* bookmark */ w("Seu marcador"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("página"),
                /* pageAfter */ {},
                /* location */ w("posição"),
                /* order */ Order::DMY,
                /* months */
                names({"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto",
                       "setembro", "outubro", "novembro", "dezembro"}),
                /* weekdays */
                names({"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                       "sexta-feira", "sábado", "domingo"}),
                /* clock */ Clock::TwentyFour,
                /* am */ {},
                /* pm */ {},
                /* filler */ w("de"),
            },
            {
                /* id */ QStringLiteral("nl"),
                /* added */ w("Toegevoegd op"),
                /* highlight */ w("Je highlight"),
                /* note */ w("Je notitie"),
                /* bookmark */ w("Je bladwijzer"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("pagina"),
                /* pageAfter */ {},
                /* location */ w("locatie"),
                /* order */ Order::DMY,
                /* months */
                names({"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus",
                       "september", "oktober", "november", "december"}),
                /* weekdays */
                names({"maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag",
                       "zondag"}),
                /* clock */ Clock::TwentyFour,
                /* am */ {},
                /* pm */ {},
                /* filler */ {},
            },
            {
                /* id */ QStringLiteral("ja"),
                /* added */ w("作成日:|作成日："),
                /* highlight */ w("ハイライト"),
                /* note */ w("メモ"),
                /* bookmark */ w("ブックマーク"),
                /* clip */ {},
                /* kindAt */ KindAt::End,
                /* page */ {},
                /* pageAfter */ w("ページ"),
                /* location */ w("位置No.|位置 No.|位置"),
                /* order */ Order::YMD,
                /* months */ {},
                /* weekdays */ CJK_DAYS_JA,
                /* clock */ Clock::Either,
                /* am */ w("午前"),
                /* pm */ w("午後"),
                /* filler */ {},
            },
            {
                /* id */ QStringLiteral("ru"),
                /* added */ w("Добавлено:"),
                /* highlight */ w("Ваш выделенный отрывок"),
                /* note */ w("Ваша заметка"),
                /* bookmark */ w("Ваша закладка"),
                /* clip */ {},
                /* kindAt */ KindAt::Start,
                /* page */ w("странице"),
                /* pageAfter */ {},
                /* location */ w("месте|место"),
                /* order */ Order::DMY,
                /* months */
                names({"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
                       "сентября", "октября", "ноября", "декабря"}),
                /* weekdays */
                names({"понедельник", "вторник", "среда", "четверг", "пятница", "суббота",
                       "воскресенье"}),
                /* clock */ Clock::TwentyFour,
                /* am */ {},
                /* pm */ {},
                /* filler */ w("г.|г|в"),
            },
            {
                /* id */ QStringLiteral("zh-CN"),
                /* added */ w("添加于|已添加至"),
                /* highlight */ w("标注"),
                /* note */ w("笔记"),
                /* bookmark */ w("书签"),
                /* clip */ w("文章剪切"),
                /* kindAt */ KindAt::Anywhere,
                /* page */ {},
                /* pageAfter */ w("页"),
                /* location */ w("位置"),
                /* order */ Order::YMD,
                /* months */ {},
                /* weekdays */ CJK_DAYS_ZH,
                /* clock */ Clock::Either,
                /* am */ w("上午"),
                /* pm */ w("下午"),
                /* filler */ {},
            },
        };
        // This has to run before the next loop, which stores indexes into the sorted dict.
        // Changing dict after that would leave the indexes pointing at the wrong words.
        for (Layout& l : list)
            l.dict = dictionary(l);
        // Entries are visited in dict order, so each list keeps the longest word first. In the
        // Japanese row the key 日 gets 6 for 日曜日 and then 11 for the unit 日. The keys are folded,
        // so a character of the text must go through fold before it is looked up.
        for (Layout& l : list)
            for (int e = 0; e < l.dict.size(); ++e)
                if (!l.dict[e].word.isEmpty())
                    l.byFirst[fold(l.dict[e].word.at(0))] << e;
        // Each character is kept once. The Spanish location words give "p" and "l", and "página"
        // then adds nothing. The pageAfter words are left out because they stand behind the number
        // and cannot open a position.
        for (Layout& l : list)
            for (const QStringList* words : {&l.location, &l.page})
                for (const QString& word : *words)
                    if (!word.isEmpty() && !l.positionFirst.contains(fold(word.at(0))))
                        l.positionFirst << fold(word.at(0));
        // The index holds numbers and not pointers into dict, so it stays valid when the rows are
        // copied or moved.
        return list;
    }();
    return rows;
}

// The notices belong to no row and form one list for all languages. It too is built on the first
// call and then shared.
const QStringList& limitNotices() {
    // The compiler joins these literals into one string, so only the bars separate the notices.
    // The German text runs over two literals without a bar between them because it is one notice.
    // The angle brackets are part of each text.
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

} // namespace kindle
