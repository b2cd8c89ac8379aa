// Markdown, CSV, Anki and JSON exports of books, collections and items.
#include "content/exportnotes.h"

#include "content/export.h"
#include "content/exportkit.h"
#include "content/exportmd.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/tagdao.h"

#include <kainjow/mustache.hpp>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace exportkit;
namespace mu = kainjow::mustache;

namespace {

const QString ALL_BOOKS = QStringLiteral("vesperly_books");

std::string s8(const QString& s) {
    return s.toStdString();
}

QString noteDate(const Note& n) {
    return n.time ? isoDay(n.time) : QString();
}

// "p. 22 · 335-336 · 2022-07-18"
QString whereLine(const Note& n) {
    QStringList parts;
    const QString loc = location(n);
    if (!loc.isEmpty())
        parts << loc;
    if (n.time)
        parts << noteDate(n);
    return parts.join(QStringLiteral(" · "));
}

// Tag names as words: blanks as "_".
QStringList tagWords(const QStringList& names) {
    QStringList out;
    for (const QString& t : names) {
        QString w = t.simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
        if (!w.isEmpty())
            out << w;
    }
    return out;
}

// ---- Markdown ----

struct MdOut {
    QString text;
    QStringList images;
};

MdOut bookMarkdown(const Book& b, exportmd::Template& tmpl, QString* error) {
    MdOut out;
    exportmd::Links links;
    links.images = &out.images;
    mu::data d;
    d.set("title", s8(exportmd::escapeInline(b.work.name)));
    d.set("author", s8(exportmd::escapeInline(b.work.author)));
    d.set("has_author", !b.work.author.isEmpty());
    d.set("title_yaml", s8(exportmd::yamlString(b.work.name)));
    d.set("author_yaml", s8(exportmd::yamlString(b.work.author)));
    d.set("notes", s8(QString::number(b.notes)));
    d.set("first_note", s8(b.first ? isoTime(b.first) : QString()));
    d.set("last_note", s8(b.last ? isoTime(b.last) : QString()));
    d.set("exported", s8(isoTime(static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch()))));
    mu::list entries;
    for (const Entry& e : b.entries) {
        mu::data ed;
        const QString md = exportmd::fromMarkup(e.note.cont, links);
        ed.set("highlight", !e.note.bj);
        // A typed note of no highlight stands as a quote of its own.
        ed.set("text", s8(e.note.bj ? exportmd::quote(md) : md));
        ed.set("quote", s8(exportmd::quote(md)));
        ed.set("where", s8(exportmd::escapeInline(whereLine(e.note))));
        ed.set("page", s8(page(e.note)));
        ed.set("location", s8(positions(e.note)));
        ed.set("date", s8(noteDate(e.note)));
        ed.set("time", s8(e.note.time ? isoTime(e.note.time) : QString()));
        QStringList tags;
        for (const QString& w : tagWords(e.tags))
            tags << QLatin1Char('#') + exportmd::escapeInline(w);
        ed.set("tags", s8(tags.join(QLatin1Char(' '))));
        ed.set("has_tags", !tags.isEmpty());
        mu::list typed;
        for (const Note& t : e.typed) {
            mu::data td;
            const QString tmd = exportmd::fromMarkup(t.cont, links);
            td.set("text", s8(tmd));
            td.set("quote", s8(exportmd::quote(tmd)));
            typed.push_back(td);
        }
        ed.set("typed", typed);
        entries.push_back(ed);
    }
    d.set("entries", entries);
    out.text = tmpl.render(d, error);
    return out;
}

QString copyImages(const QStringList& images, const QString& assets) {
    for (const QString& img : images)
        if (!copyImage(img, assets))
            logger.warn(QStringLiteral("export: image %1 not found").arg(img));
    return QString();
}

DataExport markdownBooks(const QList<unsigned int>& ids, bool folder, const QString& dest) {
    DataExport r;
    exportmd::Template tmpl(QStringLiteral("book.md.mustache"));
    if (!tmpl.error().isEmpty()) {
        r.error = tmpl.error();
        return r;
    }
    TagNames tags;
    const auto writeBook = [&](const Book& b, const QString& path, QString* err) {
        MdOut md = bookMarkdown(b, tmpl, err);
        if (!err->isEmpty())
            return;
        *err = writeFile(path, md.text.toUtf8());
        if (err->isEmpty())
            copyImages(md.images, QFileInfo(path).absolutePath() + QStringLiteral("/assets"));
    };
    if (!folder) {
        const std::optional<Book> b = readBook(ids.value(0), tags);
        if (!b) {
            r.error = QObject::tr("no book %1").arg(ids.value(0));
            return r;
        }
        const QString path = replacePath(dest, bookStem(b->work), QStringLiteral(".md"));
        writeBook(*b, path, &r.error);
        if (r.error.isEmpty()) {
            r.path = path;
            r.written = 1;
        }
        return r;
    }
    const QString path = replacePath(dest, ALL_BOOKS, QString());
    r.error = writeFolder(path, [&](const QString& tmp) {
        for (unsigned int id : ids) {
            const std::optional<Book> b = readBook(id, tags);
            if (!b)
                continue;
            QString err;
            writeBook(*b, freePath(tmp, bookStem(b->work), QStringLiteral(".md")), &err);
            if (!err.isEmpty())
                return err;
            ++r.written;
        }
        return QString();
    });
    if (r.error.isEmpty())
        r.path = path;
    return r;
}

// One item's Markdown through the item template.
QString itemMarkdown(const PK& pk, const QString& collection, const exportmd::Links& links,
                     exportmd::Template& tmpl, TagNames& tags, QString* error) {
    mu::data d;
    d.set("id", s8(QString::number(pk.id)));
    d.set("created", s8(pk.time ? isoTime(pk.time) : QString()));
    d.set("updated", s8(isoTime(pk.lst ? pk.lst : pk.time)));
    const QStringList names = tags.names(pk.tags);
    d.set("tags_yaml", s8(exportmd::yamlList(names)));
    d.set("collection", s8(exportmd::escapeInline(collection)));
    d.set("collection_yaml", s8(exportmd::yamlString(collection)));
    QString body;
    if (!pk.img.isEmpty()) {
        if (links.images)
            links.images->append(pk.img);
        body = QStringLiteral("![](<") + links.assets + QLatin1Char('/') + flatImageName(pk.img) +
               QStringLiteral(">)");
    }
    const QString text = exportmd::fromMarkup(pk.cont, links);
    if (!text.isEmpty())
        body += (body.isEmpty() ? QString() : QStringLiteral("\n\n")) + text;
    d.set("body", s8(body));
    return tmpl.render(d, error);
}

QString collectionName(unsigned int cid) {
    const std::unique_ptr<Collect> c = colDao.getCollect(cid);
    return c ? c->name : QString();
}

DataExport markdownItem(unsigned int id, const QString& dest) {
    DataExport r;
    const std::unique_ptr<PK> pk = pkDao.getPK(id);
    if (!pk) {
        r.error = QObject::tr("no item %1").arg(id);
        return r;
    }
    if (pk->jm) {
        r.leftOut = 1;
        r.error = QObject::tr("item %1 is encrypted: encrypted items are not exported").arg(id);
        return r;
    }
    exportmd::Template tmpl(QStringLiteral("item.md.mustache"));
    TagNames tags;
    QStringList images;
    exportmd::Links links;
    links.images = &images;
    const QString md = itemMarkdown(*pk, collectionName(pk->cid), links, tmpl, tags, &r.error);
    if (!r.error.isEmpty())
        return r;
    const QString path = freePath(dest, textStem(pk->cont, pk->id), QStringLiteral(".md"));
    r.error = writeFile(path, md.toUtf8());
    if (!r.error.isEmpty())
        return r;
    copyImages(images, dest + QStringLiteral("/assets"));
    r.path = path;
    r.written = 1;
    return r;
}

DataExport markdownCollection(unsigned int cid, const QString& dest) {
    DataExport r;
    const std::unique_ptr<Collect> col = colDao.getCollect(cid);
    if (!col) {
        r.error = QObject::tr("no collection %1").arg(cid);
        return r;
    }
    exportmd::Template tmpl(QStringLiteral("item.md.mustache"));
    if (!tmpl.error().isEmpty()) {
        r.error = tmpl.error();
        return r;
    }
    // Every item first, so that links between them know the other's file.
    QList<PK> items;
    unsigned int fromId = 0;
    for (;;) {
        const QList<PK> page = pkDao.getPKList(QString(), cid, fromId);
        if (page.isEmpty())
            break;
        for (const PK& pk : page) {
            if (pk.jm)
                ++r.leftOut;
            else
                items << pk;
        }
        const unsigned int last = page.last().id;
        if (fromId != 0 && last >= fromId)
            break;
        fromId = last;
    }
    QMap<unsigned int, QString> files;
    QSet<QString> names;
    for (const PK& pk : items) {
        QString name = textStem(pk.cont, pk.id) + QStringLiteral(".md");
        for (int n = 2; names.contains(name); ++n)
            name = QStringLiteral("%1 (%2).md").arg(textStem(pk.cont, pk.id)).arg(n);
        names.insert(name);
        files.insert(pk.id, name);
    }
    exportmd::Links links;
    links.itemFile = [&files](unsigned int id) { return files.value(id); };
    const QString stem = extractName(col->name, 60);
    const QString path = replacePath(dest,
                                     (stem.isEmpty() ? QStringLiteral("collection") : stem) +
                                         QLatin1Char('_') + QString::number(cid),
                                     QString());
    TagNames tags;
    r.error = writeFolder(path, [&](const QString& tmp) {
        QStringList images;
        links.images = &images;
        for (const PK& pk : items) {
            QString err;
            const QString md = itemMarkdown(pk, col->name, links, tmpl, tags, &err);
            if (!err.isEmpty())
                return err;
            err = writeFile(tmp + QLatin1Char('/') + files.value(pk.id), md.toUtf8());
            if (!err.isEmpty())
                return err;
            ++r.written;
        }
        copyImages(images, tmp + QStringLiteral("/assets"));
        return QString();
    });
    if (r.error.isEmpty())
        r.path = path;
    return r;
}

// ---- CSV, Anki, JSON ----

QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char(',')) &&
        !v.contains(QLatin1Char('\n')) && !v.contains(QLatin1Char('\r')))
        return v;
    return QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString csvRow(const QStringList& fields) {
    QStringList out;
    for (const QString& f : fields)
        out << csvField(f);
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString joinTyped(const QList<Note>& typed) {
    QStringList texts;
    for (const Note& t : typed)
        texts << t.cont;
    return texts.join(QStringLiteral("\n\n"));
}

QString csvBook(const Book& b) {
    QString out;
    for (const Entry& e : b.entries)
        out += csvRow({b.work.name, b.work.author,
                       e.note.bj ? QStringLiteral("note") : QStringLiteral("highlight"),
                       e.note.cont, joinTyped(e.typed), page(e.note), positions(e.note),
                       e.note.time ? isoTime(e.note.time) : QString(),
                       e.tags.join(QStringLiteral("; "))});
    return out;
}

QString ankiHtml(const QString& text) {
    QString h = text.toHtmlEscaped();
    h.replace(QLatin1Char('\t'), QLatin1Char(' '));
    h.remove(QLatin1Char('\r'));
    h.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return h;
}

QString ankiBook(const Book& b) {
    QString out;
    const QString titleTag = tagWords({b.work.name}).value(0);
    for (const Entry& e : b.entries) {
        QStringList back;
        for (const Note& t : e.typed)
            back << ankiHtml(t.cont);
        QStringList source{b.work.name};
        if (!b.work.author.isEmpty())
            source << b.work.author;
        const QString loc = location(e.note);
        if (!loc.isEmpty())
            source << loc;
        back << QStringLiteral("— ") + ankiHtml(source.join(QStringLiteral(", ")));
        QStringList tags = tagWords(e.tags);
        if (!titleTag.isEmpty())
            tags << titleTag;
        out += ankiHtml(e.note.cont) + QLatin1Char('\t') + back.join(QStringLiteral("<br><br>")) +
               QLatin1Char('\t') + tags.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return out;
}

QJsonObject jsonBook(const Book& b, TagNames& tags) {
    QJsonArray notes;
    for (const Entry& e : b.entries) {
        notes.append(QJsonObject::fromVariantMap(noteJson(e.note, e.tags)));
        for (const Note& t : e.typed)
            notes.append(QJsonObject::fromVariantMap(noteJson(t, tags.names(t.tags), e.note.id)));
    }
    QJsonObject o;
    o.insert(QStringLiteral("id"), int(b.work.id));
    o.insert(QStringLiteral("title"), b.work.name);
    o.insert(QStringLiteral("author"), b.work.author);
    o.insert(QStringLiteral("first_note"), b.first ? isoTime(b.first) : QString());
    o.insert(QStringLiteral("last_note"), b.last ? isoTime(b.last) : QString());
    o.insert(QStringLiteral("notes"), notes);
    return o;
}

DataExport flatBooks(DataFormat format, const QList<unsigned int>& ids, bool all,
                     const QString& dest) {
    DataExport r;
    TagNames tags;
    QString text;
    QJsonArray books;
    QString stem = ALL_BOOKS;
    if (format == DataFormat::Csv)
        text =
            csvRow({"book", "author", "kind", "text", "note", "page", "location", "date", "tags"});
    else if (format == DataFormat::Anki)
        text = QStringLiteral("#separator:tab\n#html:true\n#tags column:3\n");
    for (unsigned int id : ids) {
        const std::optional<Book> b = readBook(id, tags);
        if (!b) {
            if (!all) {
                r.error = QObject::tr("no book %1").arg(id);
                return r;
            }
            continue;
        }
        if (!all)
            stem = bookStem(b->work);
        ++r.written;
        if (format == DataFormat::Csv)
            text += csvBook(*b);
        else if (format == DataFormat::Anki)
            text += ankiBook(*b);
        else
            books.append(jsonBook(*b, tags));
    }
    QByteArray data;
    QString ext;
    if (format == DataFormat::Json) {
        QJsonObject doc;
        doc.insert(QStringLiteral("format"), QStringLiteral("vesperly-notes"));
        doc.insert(QStringLiteral("version"), 1);
        doc.insert(QStringLiteral("exported"),
                   isoTime(static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch())));
        doc.insert(QStringLiteral("books"), books);
        data = QJsonDocument(doc).toJson(QJsonDocument::Indented);
        ext = QStringLiteral(".json");
    } else {
        data = text.toUtf8();
        ext = format == DataFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".anki.txt");
    }
    const QString path = replacePath(dest, stem, ext);
    r.error = writeFile(path, data);
    if (r.error.isEmpty())
        r.path = path;
    return r;
}

} // namespace

bool dataScopeFits(DataFormat format, DataScope scope) {
    return format == DataFormat::Markdown || scope == DataScope::Book ||
           scope == DataScope::AllBooks;
}

DataExport exportData(DataFormat format, DataScope scope, unsigned int id, const QString& dir) {
    DataExport r;
    if (!dataScopeFits(format, scope)) {
        r.error = QObject::tr("CSV, Anki and JSON exports are of books");
        return r;
    }
    const QString dest = destination(dir, &r.error);
    if (dest.isEmpty())
        return r;
    const bool all = scope == DataScope::AllBooks;
    if (scope == DataScope::Book || all) {
        const QList<unsigned int> ids = all ? allBooks() : QList<unsigned int>{id};
        if (ids.isEmpty()) {
            r.error = QObject::tr("there are no books to export");
            return r;
        }
        r = format == DataFormat::Markdown ? markdownBooks(ids, all, dest)
                                           : flatBooks(format, ids, all, dest);
    } else if (scope == DataScope::Collection) {
        r = markdownCollection(id, dest);
    } else {
        r = markdownItem(id, dest);
    }
    if (!r.error.isEmpty())
        logger.error(QStringLiteral("export error %1").arg(r.error));
    return r;
}

QVariantMap noteJson(const Note& n, const QStringList& tags, unsigned int highlight) {
    QVariantMap m{{"id", n.id},
                  {"wid", n.wid},
                  {"kind", n.bj ? QStringLiteral("note") : QStringLiteral("highlight")},
                  {"text", n.cont},
                  {"page", page(n)},
                  {"pos0", n.pos0},
                  {"pos1", n.pos1},
                  {"time", n.time},
                  {"date", n.time ? isoTime(n.time) : QString()},
                  {"tags", tags}};
    if (n.bj)
        m.insert(QStringLiteral("highlight"), highlight);
    return m;
}
