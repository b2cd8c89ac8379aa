#pragma once

// The header lines of a Kindle clippings file in every device language we know. A header says
// what the clipping is, where it stands in the book and when it was made, in the words of the
// language the device was set to:
//   - Your Highlight on page 3 | Location 145-145 | Added on Monday, July 31, 2017 11:11:20 PM
//   - 位置No. 1009-1010のハイライト |作成日: 2015年2月16日月曜日 13:10:30
//   - 您在第 22 页（位置 #335-336）的标注 | 添加于 2020年4月12日星期日 下午3:04:05
// Every reader here walks the header once from left to right: no pattern that backtracks.

#include <QDate>
#include <QString>
#include <QTime>

#include <utility>

namespace kindle {

enum class Kind { Highlight, Note, Bookmark, Clip };

struct Header {
    Kind kind = Kind::Highlight;
    // The location range, or the page range when the header names no location; the end is 0
    // for a single position.
    unsigned int pos0 = 0;
    unsigned int pos1 = 0;
    // The page as the header writes it ("22", "xi"), a range only when its ends differ ("12-13";
    // "22-22" is "22"); empty when the header names no page.
    QString page;
    // The positions the first importer read from a Chinese header of the first form, when they
    // differ from pos0 and pos1: notes it stored keep them.
    unsigned int oldPos0 = 0;
    unsigned int oldPos1 = 0;
    bool oldPos = false;
    // The local date and clock the header gives.
    QDate date;
    QTime time;
    // The layout that read it, for example "en-US".
    QString layout;
};

// True for the header form of the Chinese firmware that the first importer read: a dash, then
// "您在", a digit, "的", a bar and "添加于" in this order, each after the one before with at least
// one character between (none needed between the digit and "的"), and text after "添加于".
[[nodiscard]] bool isChineseHeader(const QString& header);
[[nodiscard]] bool isChineseHeader(const QStringRef& header);

// Reads a header in any known layout. False when it is in none, or its date or clock cannot be
// read (unknown month or weekday names, an impossible date).
[[nodiscard]] bool readHeader(const QString& header, Header* out);
// The same for a header inside a larger text; *chinese (may be null) tells whether it is in the
// form isChineseHeader describes.
[[nodiscard]] bool readHeader(const QStringRef& header, Header* out, bool* chinese = nullptr);

// True when a clipping's text is only the device's notice that the book's clipping limit was
// reached (in any language we know).
[[nodiscard]] bool isClippingLimit(const QString& text);

// The first two numbers of a header (page or location) as the first importer read them: digits
// gather into a number, anything else after a digit moves on to the next, and the walk ends
// when it would move on a second time; 0 when missing.
[[nodiscard]] std::pair<unsigned int, unsigned int> parsePos(const QString& header);

// The ids of the layouts, in the order they are tried.
[[nodiscard]] QStringList layoutIds();

} // namespace kindle
