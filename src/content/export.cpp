// Export of items and notes to HTML, PDF and exchange files.
#include "content/export.h"

#include "content/global.h"
#include "core/cfg.h"

#include <QRegularExpression>

namespace {

// Room for the extension and the exchange file's time stamp within the 255 bytes of a name.
constexpr int MAX_STEM_BYTES = 200;
constexpr int NAME_SOURCE_CHARS = 200;

const QRegularExpression Reg_Heading(QStringLiteral("# (.+)"));
const QString NAME_DROPPED_CHARS = QStringLiteral(",.`:：/\\*?\"'<>|");

// Cuts before a character, never inside a surrogate pair.
QString leftChars(const QString& s, int n) {
    if (n < 0 || n >= s.size())
        return s;
    if (n > 0 && s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

QString leftUtf8Bytes(const QString& s, int maxBytes) {
    int bytes = 0;
    int i = 0;
    while (i < s.size()) {
        const bool pair =
            s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        const uint cp = pair ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode();
        const int len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + len > maxBytes)
            break;
        bytes += len;
        i += pair ? 2 : 1;
    }
    return s.left(i);
}

} // namespace

QString extractName(const QString& text, int length) {
    QString name = text.left(NAME_SOURCE_CHARS);
    const QRegularExpressionMatch m = Reg_Heading.match(text);
    if (m.hasMatch())
        name = m.captured(1);
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        if (NAME_DROPPED_CHARS.contains(c))
            continue;
        cleaned += c == QLatin1Char(' ') ? QLatin1Char('_') : c;
    }
    cleaned = cleaned.trimmed();
    // Line breaks and tabs inside the stem would make names that file managers show broken;
    // other control characters are dropped.
    QString stem;
    stem.reserve(cleaned.size());
    for (const QChar c : cleaned) {
        if (c.isSpace())
            stem += QLatin1Char('_');
        else if (c.category() != QChar::Other_Control)
            stem += c;
    }
    return leftUtf8Bytes(leftChars(stem, length), MAX_STEM_BYTES);
}

QString mainImgConvHtml(const QString& img) {
    if (img.isEmpty())
        return QString();
    const QList<QVariant> size = calWinHeight(img, PDF_IMG_WIDTH);
    return QStringLiteral("<img src='file://%1/%2' width='%3' height='%4'/>")
        .arg(cfg.img_dir, img, size.value(1).toString(), size.value(2).toString());
}
