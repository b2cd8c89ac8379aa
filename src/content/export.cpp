// Export of items and notes to HTML, PDF and exchange files.
#include "content/export.h"

#include "content/docparser.h"
#include "content/global.h"
#include "content/vy.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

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

constexpr int SINGLE_STEM_CHARS = 16;

unsigned int imgWidth(unsigned int fileType) {
    return fileType == FILE_TYPE_PDF ? PDF_IMG_WIDTH : 0;
}

QString fallbackStem(const QString& stem) {
    return stem.isEmpty() ? QStringLiteral("vesperly_") + ut::time::getCurrentTimeStr() : stem;
}

// The exchange writer reports its path also when the write failed: only a file that is there
// counts as written. The file's flag says what its content is, so that the recipient's password
// is tried on an encrypted item and never on plain text.
QString writeVY(const QString& stem, const QString& img, QString cont,
                VYContent content = VYContent::Plain) {
    const QString path = vy.createVYFile(fallbackStem(stem), img, cont, content);
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0 ? path : QString();
}

QString noteHtml(const Note& n, unsigned int width) {
    const QString html = doc_parser.docToHtml(n.cont, width);
    return n.bj ? QStringLiteral("<p") + NOTE_BJ_STYLE + QLatin1Char('>') + html +
                      QStringLiteral("</p>")
                : html;
}

QString paragraph(const QString& piece) {
    return QStringLiteral("<p>") + piece + QStringLiteral("</p>");
}

// What an export has gathered: the text still to be written, or the file already written.
struct Gathered {
    QString text;
    QString stem;
    QString written;
};

Gathered gatherPK(unsigned int fileType, unsigned int id) {
    Gathered g;
    LOG_DEBUG(QStringLiteral("gen pk file %1 %2").arg(fileType).arg(id));
    const std::unique_ptr<PK> pk = pkDao.getPK(id);
    if (!pk)
        return g;
    g.stem = extractName(pk->cont, SINGLE_STEM_CHARS);
    if (fileType == FILE_TYPE_VY) {
        g.written =
            writeVY(g.stem, pk->img, pk->cont, pk->jm ? VYContent::Encrypted : VYContent::Plain);
        return g;
    }
    // An encrypted item goes out as it is stored: the window offers no export of its plain text.
    if (!pk->img.isEmpty())
        g.text += mainImgConvHtml(pk->img);
    if (!pk->cont.isEmpty())
        g.text += doc_parser.docToHtml(pk->cont, imgWidth(fileType));
    return g;
}

Gathered gatherCollection(unsigned int fileType, unsigned int cid, bool batch) {
    Gathered g;
    unsigned int fromId = 0;
    for (;;) {
        const QList<PK> page = pkDao.getPKList(QString(), cid, fromId);
        if (page.isEmpty())
            break;
        LOG_DEBUG(QStringLiteral("gen pk file %1 %2 %3 fromId %4")
                      .arg(fileType)
                      .arg(cid)
                      .arg(page.size())
                      .arg(fromId));
        for (const PK& pk : page) {
            if (pk.jm)
                continue;
            if (fileType == FILE_TYPE_VY && batch) {
                const QString path =
                    writeVY(extractName(pk.cont, SINGLE_STEM_CHARS), pk.img, pk.cont);
                if (!path.isEmpty())
                    g.written = path;
            } else if (fileType == FILE_TYPE_VY) {
                if (!pk.img.isEmpty())
                    g.text += pk.getImgLink() + QLatin1Char('\n');
                if (!pk.cont.isEmpty())
                    g.text += pk.cont + QStringLiteral("\n\n");
            } else {
                if (!pk.img.isEmpty())
                    g.text += paragraph(mainImgConvHtml(pk.img));
                if (!pk.cont.isEmpty())
                    g.text += paragraph(doc_parser.docToHtml(pk.cont, imgWidth(fileType)));
            }
        }
        // Pages run newest first; the next one starts below the oldest item shown.
        const unsigned int last = page.last().id;
        if (fromId != 0 && last >= fromId)
            break;
        fromId = last;
    }
    const std::unique_ptr<Collect> col = colDao.getCollect(cid);
    if (col)
        g.stem = extractName(col->name, -1);
    return g;
}

Gathered gatherNote(unsigned int fileType, unsigned int id) {
    Gathered g;
    if (id == 0)
        return g;
    const std::unique_ptr<Note> n = noteDao.get(id);
    if (!n || n->cont.isEmpty())
        return g;
    g.stem = extractName(n->cont, SINGLE_STEM_CHARS);
    if (fileType == FILE_TYPE_VY)
        g.written = writeVY(g.stem, QString(), n->cont);
    else
        g.text = noteHtml(*n, imgWidth(fileType));
    return g;
}

Gathered gatherBook(unsigned int fileType, unsigned int wid) {
    Gathered g;
    QString merged;
    // The order the user last chose in the book's list.
    const QString sort = envDao.get(ENV_K_LAST_SORT, QStringLiteral("p"));
    for (unsigned int page = 0;; ++page) {
        const QList<Note> notes = noteDao.getNoteList(QString(), wid, page, sort);
        if (notes.isEmpty())
            break;
        for (const Note& n : notes) {
            if (n.cont.isEmpty())
                continue;
            if (fileType == FILE_TYPE_VY)
                merged += n.cont + QStringLiteral("\n\n");
            else if (n.bj)
                g.text += noteHtml(n, imgWidth(fileType));
            else
                g.text += paragraph(noteHtml(n, imgWidth(fileType)));
        }
    }
    const std::unique_ptr<Work> work = workDao.get(wid);
    if (work)
        g.stem = extractName(work->name, -1);
    if (fileType == FILE_TYPE_VY && !merged.isEmpty())
        g.written = writeVY(g.stem, QString(), merged);
    return g;
}

QString writeHtml(const QString& path, const QString& html) {
    const QString err = ut::file::writeData(path, html.toUtf8(), ut::PERM_DATA);
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("writeData error %1 %2").arg(err, path));
        return QString();
    }
    return path;
}

QString writePdf(const QString& path, const QString& html) {
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setCreator(QStringLiteral("vesperly"));
        writer.setTitle(QStringLiteral("vesperly"));
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(&writer);
    }
    const QString err = pdf.isEmpty() ? QStringLiteral("nothing printed")
                                      : ut::file::writeData(path, pdf, ut::PERM_DATA);
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("write pdf error %1 %2").arg(err, path));
        return QString();
    }
    return path;
}

} // namespace

QString exportFile(unsigned int fileType, unsigned int type, unsigned int gid, unsigned int id,
                   bool batch) {
    if (fileType != FILE_TYPE_PDF && fileType != FILE_TYPE_HTML && fileType != FILE_TYPE_VY) {
        logger.warn(QStringLiteral("genFile unknown file type %1").arg(fileType));
        return QString();
    }
    Gathered g;
    if (type == EXPORT_TYPE_PK)
        g = gid == 0 ? gatherPK(fileType, id) : gatherCollection(fileType, gid, batch);
    else if (type == EXPORT_TYPE_BOOK)
        g = gid == 0 ? gatherNote(fileType, id) : gatherBook(fileType, gid);
    else
        logger.warn(QStringLiteral("genFile unknown type %1").arg(type));
    if (g.text.isEmpty())
        return g.written;
    const QString stem = fallbackStem(g.stem);
    switch (fileType) {
    case FILE_TYPE_VY:
        return writeVY(stem, QString(), g.text);
    case FILE_TYPE_HTML:
        return writeHtml(cfg.file_dir + QLatin1Char('/') + stem + QStringLiteral(".html"), g.text);
    default:
        return writePdf(cfg.file_dir + QLatin1Char('/') + stem + QStringLiteral(".pdf"), g.text);
    }
}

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
        .arg(htmlAttr(cfg.img_dir.toHtmlEscaped()), htmlAttr(img.toHtmlEscaped()),
             size.value(1).toString(), size.value(2).toString());
}
