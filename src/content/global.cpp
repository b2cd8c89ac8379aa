#include "content/global.h"

#include "core/cfg.h"
#include "util/strtag.h"

#include <QSet>

#include <algorithm>
#include <atomic>

namespace {

constexpr int DEFAULT_WINDOW_WIDTH = 800;
// Room the views keep beside an image: scroll bar and margins.
constexpr int WINDOW_MARGIN = 70;
constexpr int SIMPLE_MAX_CHARS = 200;
// Height of an image whose name carries no size.
constexpr int UNSIZED_IMG_HEIGHT = 200;

std::atomic<int> mainWinWidth{DEFAULT_WINDOW_WIDTH};

// Compiles at once, so that threads sharing the pattern only ever read it.
QRegularExpression compiled(const QString& pattern) {
    QRegularExpression re(pattern);
    re.optimize();
    return re;
}

// The patterns need one character in front of the markup that is not a backtick; the blank lets
// a reference at the very start be found.
QString padded(const QString& text) {
    return QLatin1Char(' ') + text;
}

// Whether `first` stands directly before `second` somewhere in the text. Looking for the mark
// alone is one vectorised scan, where a search for the two-character string walks the text
// character by character.
bool holdsPair(const QString& text, QChar first, QChar second) {
    const int n = int(text.size());
    for (int i = int(text.indexOf(first)); i >= 0 && i + 1 < n;
         i = int(text.indexOf(first, i + 1))) {
        if (text.at(i + 1) == second)
            return true;
    }
    return false;
}

} // namespace

const QRegularExpression Reg_Find_Img = compiled(QStringLiteral("[^`]![(](.+)[)]"));
const QRegularExpression Reg_Find_Refid = compiled(QStringLiteral("[^`]![[](\\d+):?.*?[]]"));
const QRegularExpression Reg_Win_Path = compiled(QStringLiteral("^[a-zA-Z]:.+$"));

QStringList extractImgsAsList(const QString& text, bool unique) {
    QStringList names;
    // Most texts show no image: the pattern needs "!(" in any case.
    if (!holdsPair(text, QLatin1Char('!'), QLatin1Char('(')))
        return names;
    QSet<QString> seen;
    auto it = Reg_Find_Img.globalMatch(padded(text));
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (name.isEmpty())
            continue;
        if (unique) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
        }
        names.append(name);
    }
    return names;
}

QString extractImgs(const QString& text, bool unique) {
    QString result;
    for (const QString& name : extractImgsAsList(text, unique))
        result += name + QLatin1Char(',');
    return result;
}

QList<unsigned int> extractRefIDsAsList(const QString& text) {
    QList<unsigned int> ids;
    // Most texts refer to no item: the pattern needs "![" in any case.
    if (!holdsPair(text, QLatin1Char('!'), QLatin1Char('[')))
        return ids;
    // The list keeps the order of first appearance, the set answers "seen before?" at once.
    QSet<unsigned int> seen;
    auto it = Reg_Find_Refid.globalMatch(padded(text));
    while (it.hasNext()) {
        // An id too large for 32 bits converts to 0, as every unparsable id does.
        const unsigned int id = it.next().capturedRef(1).toUInt();
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QString extractRefIDs(const QString& text) {
    const QList<unsigned int> ids = extractRefIDsAsList(text);
    QString result;
    result.reserve(ids.size() * 8);
    for (unsigned int id : ids) {
        result.append(QLatin1Char('#'));
        result.append(QString::number(id));
    }
    if (!result.isEmpty())
        result += QLatin1Char('#');
    return result;
}

QString extractSimpleCont(const QString& text, const QString& key) {
    QString excerpt;
    if (key.isEmpty()) {
        excerpt = text.left(SIMPLE_MAX_CHARS);
    } else {
        int p = text.indexOf(key, 0, Qt::CaseInsensitive);
        if (p > 0)
            p = ut::str::findFrontLine(text, cfg.simple_lines_before, p);
        excerpt = text.mid(std::max(p, 0), SIMPLE_MAX_CHARS);
    }
    return ut::str::frontLine(excerpt, cfg.simple_max_lines);
}

QString previewText(const QString& excerpt, const QString& whole) {
    const QString fence = QStringLiteral("```");
    const int at = whole.indexOf(excerpt);
    const bool cut = at >= 0 && !excerpt.isEmpty() &&
                     !QStringView(whole).mid(at + excerpt.size()).trimmed().isEmpty();
    QString out = excerpt;
    if (cut) {
        const QChar next = whole.at(at + excerpt.size());
        if (!next.isSpace() && !out.isEmpty() && !out.back().isSpace()) {
            // Back to the last blank, unless the words are not parted by blanks (Chinese, a
            // long link): then the cut stays where it is.
            int blank = out.size() - 1;
            while (blank >= 0 && !out.at(blank).isSpace())
                --blank;
            if (blank > out.size() / 2)
                out.truncate(blank);
        }
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        out += QChar(0x2026);
    }
    int fences = 0;
    for (const QStringView line : QStringView(out).split(QLatin1Char('\n'))) {
        if (line.startsWith(fence) && line.trimmed() == fence)
            ++fences;
    }
    if (fences % 2 == 1)
        out += QLatin1Char('\n') + fence + QLatin1Char('\n');
    return out;
}

QList<QVariant> calWinHeight(const QString& img, unsigned int maxWidth) {
    const QStringList parts = img.split(QLatin1Char('.'));
    if (maxWidth == 0)
        maxWidth = static_cast<unsigned int>(std::max(mainWindowWidth() - WINDOW_MARGIN, 0));
    if (parts.size() < 3)
        return {img, maxWidth, UNSIZED_IMG_HEIGHT};
    const unsigned int w = parts.at(parts.size() - 3).toUInt();
    const unsigned int h = parts.at(parts.size() - 2).toUInt();
    if (w == 0 || h == 0)
        return {img, 0.0, 0.0};
    const double width = std::min(maxWidth, w);
    const double height = width / (static_cast<double>(w) / h);
    return {img, width, height};
}

QString htmlAttr(const QString& escaped) {
    if (!escaped.contains(QLatin1Char('\'')))
        return escaped;
    QString out = escaped;
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QString getFilePre() {
    return QStringLiteral("file://");
}

void setMainWindowWidth(int width) {
    mainWinWidth.store(width, std::memory_order_relaxed);
}

int mainWindowWidth() {
    return mainWinWidth.load(std::memory_order_relaxed);
}
