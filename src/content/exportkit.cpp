// Names, files, folders, images, times and book reading shared by the export forms.
#include "content/exportkit.h"

#include "content/export.h"
#include "core/cfg.h"
#include "core/log.h"
#include "features/kindle/typednotes.h"
#include "store/notedao.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <climits>

namespace exportkit {

namespace {

// exists() follows links and is false for a dangling one, so the link itself is asked for too;
// otherwise a broken link would pass as a free name.
bool taken(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Only the marker's presence counts, not its content: writeFolder puts an empty one into the
// folders it makes. A folder the user made under the same name lacks it and so is left alone.
bool madeByExport(const QString& folder) {
    return QFileInfo(folder + QLatin1Char('/') + MARKER).isFile();
}

// A name that may be replaced: nothing there, or a file where a file goes, or an export's folder
// where a folder goes.
bool replaceable(const QString& path, bool folder) {
    const QFileInfo fi(path);
    if (!taken(path))
        return true;
    // A link is refused whatever it points to; without this check isDir() and isFile() below would
    // answer for its target.
    if (fi.isSymLink())
        return false;
    return folder ? fi.isDir() && madeByExport(path) : fi.isFile();
}

} // namespace

QString destination(const QString& dir, QString* error) {
    // A given folder is made absolute and loses its "." and ".." parts; the configured files
    // folder is taken as it is. Either is created below, parents included, when missing.
    const QString d = dir.isEmpty() ? cfg.file_dir : QDir::cleanPath(QDir(dir).absolutePath());
    const QFileInfo fi(d);
    if (fi.exists() && !fi.isDir()) {
        *error = QObject::tr("%1 is a file, not a folder").arg(d);
        return QString();
    }
    if (!fi.exists() && !QDir().mkpath(d)) {
        *error = QObject::tr("cannot create the folder %1").arg(d);
        return QString();
    }
    return d;
}

QString freePath(const QString& dir, const QString& stem, const QString& ext,
                 const QString& companion) {
    // Counts up until both names are free at the same number, so a file and its companion keep one
    // stem: with "Name_12_files" there but no "Name_12.html", the result is still "Name_12
    // (2).html". The name is looked up, not reserved, so the caller has to write it before asking
    // for another.
    for (int n = 1;; ++n) {
        const QString s = n == 1 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(n);
        const QString path = dir + QLatin1Char('/') + s + ext;
        if (taken(path))
            continue;
        if (!companion.isEmpty() && taken(dir + QLatin1Char('/') + s + companion))
            continue;
        return path;
    }
}

QString replacePath(const QString& dir, const QString& stem, const QString& ext,
                    const QString& companion) {
    const QString path = dir + QLatin1Char('/') + stem + ext;
    // An empty extension means the export itself is a folder, which must bear the marker to be
    // replaced; with an extension, an ordinary file of that name is enough.
    const bool folder = ext.isEmpty();
    if (replaceable(path, folder) &&
        (companion.isEmpty() || replaceable(dir + QLatin1Char('/') + stem + companion, true)))
        return path;
    return freePath(dir, stem, ext, companion);
}

QString writeFolder(const QString& path, const std::function<QString(const QString& tmp)>& fill) {
    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    // The temporary folder lies beside the target so that the renames below stay within one parent
    // folder. It deletes itself on each early return, which is how a failed export leaves nothing
    // behind.
    QTemporaryDir tmp(parent + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".partial-XXXXXX"));
    if (!tmp.isValid())
        return QObject::tr("cannot write into %1").arg(parent);
    QString err = fill(tmp.path());
    // The marker goes in last, once fill has succeeded; without it the next export could not
    // replace this folder.
    if (err.isEmpty())
        err = writeFile(tmp.path() + QLatin1Char('/') + MARKER, QByteArray());
    if (!err.isEmpty())
        return err;
    // QTemporaryDir makes its folder for the owner alone. The permissions are set before the
    // rename, so the folder already has them when it appears under its final name.
    QFile::setPermissions(tmp.path(), ut::PERM_EXEC);
    QString old;
    if (taken(path)) {
        if (!target.isDir() || !madeByExport(path))
            return QObject::tr("%1 is not an export and stays as it is").arg(path);
        // The earlier export is moved aside rather than deleted, so that it can be put back if the
        // next rename fails.
        old = parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".old-") +
              QString::number(QDateTime::currentMSecsSinceEpoch());
        if (!QDir().rename(path, old))
            return QObject::tr("cannot replace %1").arg(path);
    }
    if (!QDir().rename(tmp.path(), path)) {
        if (!old.isEmpty())
            QDir().rename(old, path);
        return QObject::tr("cannot write %1").arg(path);
    }
    // After the rename nothing is left under the temporary name to remove. The old export goes
    // last, when the new one is already in place.
    tmp.setAutoRemove(false);
    if (!old.isEmpty())
        QDir(old).removeRecursively();
    return QString();
}

QString writeFile(const QString& path, const QByteArray& data) {
    return ut::file::writeData(path, data, ut::PERM_DATA);
}

QString imageFile(const QString& name) {
    // Absolute names, backslashes and the parts "", "." and ".." are refused before the disk is
    // asked: "a//b.png" and "a/../b.png" both give an empty result.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return QString();
    const QString path = cfg.img_dir + QLatin1Char('/') + name;
    const QFileInfo fi(path);
    if (!fi.isFile())
        return QString();
    // A link inside the folder must not lead out of it either.
    const QString root = QFileInfo(cfg.img_dir).canonicalFilePath();
    // The slash added to the root matters: without it a folder "img2" beside "img" would pass as
    // lying inside it.
    if (root.isEmpty() || !fi.canonicalFilePath().startsWith(root + QLatin1Char('/')))
        return QString();
    return path;
}

QString flatImageName(const QString& name) {
    return QString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool copyImage(const QString& name, const QString& into) {
    const QString from = imageFile(name);
    if (from.isEmpty())
        return false;
    const QString to = into + QLatin1Char('/') + flatImageName(name);
    const QFileInfo there(to);
    // Image names hold their time and size: one of that name and length is the same picture.
    if (there.isFile() && there.size() == QFileInfo(from).size())
        return true;
    if (!QDir().mkpath(into))
        return false;
    const QString err = writeFile(to, ut::file::toByteArray(from));
    if (!err.isEmpty()) {
        logger.error(QStringLiteral("export image error %1 %2").arg(err, to));
        return false;
    }
    return true;
}

QString relativeUrl(const QString& folder, const QString& file) {
    // Each part is encoded before the slash is put between them, as a slash within a part comes
    // out as "%2F". "Name_files" and "a b.png" give "Name_files/a%20b.png".
    const QByteArray enc = QUrl::toPercentEncoding(file, QByteArray("-._~()"));
    return folder.isEmpty() ? QString::fromLatin1(enc)
                            : QString::fromLatin1(QUrl::toPercentEncoding(folder, "-._~()")) +
                                  QLatin1Char('/') + QString::fromLatin1(enc);
}

namespace {

// Local time at a fixed offset. Asking the time zone reads the zone file each time (a third of a
// book's export went there); a day whose offset is the same at both ends has no change of it in
// between, so one answer serves the whole day.
QDateTime localTime(unsigned int seconds) {
    constexpr int MIXED = INT_MIN;
    // One table per thread, so no lock is needed. The key is the UTC day since 1970: 1658075352
    // falls on day 19190.
    thread_local QHash<unsigned int, int> offsets;
    const unsigned int day = seconds / 86400;
    auto it = offsets.constFind(day);
    if (it == offsets.constEnd()) {
        const qint64 start = qint64(day) * 86400;
        const int first = QDateTime::fromSecsSinceEpoch(start).offsetFromUtc();
        const int last = QDateTime::fromSecsSinceEpoch(start + 86399).offsetFromUtc();
        // MIXED marks a day whose offset changes; its times are then asked for one by one. INT_MIN
        // cannot be a real offset.
        it = offsets.insert(day, first == last ? first : MIXED);
    }
    const int offset = *it == MIXED ? QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc() : *it;
    // The fixed offset is also what makes Qt::ISODate print "+08:00"; for a plain local time Qt
    // leaves the offset out.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
}

} // namespace

QString isoTime(unsigned int seconds) {
    return localTime(seconds).toString(Qt::ISODate);
}

QString isoDay(unsigned int seconds) {
    return localTime(seconds).date().toString(Qt::ISODate);
}

QString positions(const Note& n) {
    if (n.pos0 == 0 && n.pos1 == 0)
        return QString();
    const QString where = n.pos1 == 0 || n.pos1 == n.pos0
                              ? QString::number(n.pos0 ? n.pos0 : n.pos1)
                              : QStringLiteral("%1-%2").arg(n.pos0).arg(n.pos1);
    // A header with a page only gives its numbers as the positions too: no location then.
    return where == n.page ? QString() : where;
}

QString page(const Note& n) {
    return n.page;
}

QString location(const Note& n) {
    return kindle::positionText(n);
}

QStringList TagNames::names(const QString& tags) {
    QStringList out;
    for (const QString& part : tags.split(QLatin1Char('#'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const unsigned int id = part.toUInt(&ok);
        if (!ok || id == 0)
            continue;
        auto it = known.find(id);
        // An id without a tag is remembered as an empty name, so it is not looked up again, and is
        // left out of the result.
        if (it == known.end()) {
            const std::unique_ptr<Tag> t = tagDao.get(id);
            it = known.insert(id, t ? t->tag : QString());
        }
        if (!it->isEmpty())
            out << *it;
    }
    return out;
}

std::optional<Book> readBook(unsigned int wid, TagNames& tags, const QString& sort) {
    const std::unique_ptr<Work> w = workDao.get(wid);
    if (!w)
        return std::nullopt;
    Book b;
    b.work = *w;
    QList<Note> all;
    for (unsigned int page = 0;; ++page) {
        const QList<Note> notes = noteDao.getNoteList(QString(), wid, page, sort);
        if (notes.isEmpty())
            break;
        for (const Note& n : notes) {
            if (n.cont.isEmpty())
                continue;
            // Counts typed notes too, so the number can exceed that of the entries. Notes without
            // text were skipped above and affect neither the count nor the dates.
            ++b.notes;
            if (n.time && (b.first == 0 || n.time < b.first))
                b.first = n.time;
            b.last = qMax(b.last, n.time);
            all << n;
        }
    }
    // Typed notes go under the highlight they annotate; those of none stand on their own.
    const QHash<unsigned int, unsigned int> tie = kindle::highlightsOfTypedNotes(all);
    // Two passes, because a typed note may come before its highlight in the list. The table holds
    // indexes, not pointers, since appending can move the entries.
    QHash<unsigned int, int> entryOf;
    for (const Note& n : all) {
        if (n.bj && tie.contains(n.id))
            continue;
        Entry e;
        e.note = n;
        e.tags = tags.names(n.tags);
        entryOf.insert(n.id, int(b.entries.size()));
        b.entries << e;
    }
    for (const Note& n : all) {
        const auto it = tie.constFind(n.id);
        if (!n.bj || it == tie.constEnd())
            continue;
        const auto at = entryOf.constFind(*it);
        // The highlight has no entry of its own, so the typed note gets one at the end of the book
        // instead of being lost.
        if (at == entryOf.constEnd()) {
            Entry e;
            e.note = n;
            e.tags = tags.names(n.tags);
            b.entries << e;
        } else {
            b.entries[*at].typed << n;
        }
    }
    return b;
}

QList<unsigned int> allBooks() {
    QList<unsigned int> ids;
    unsigned int from = 0;
    for (;;) {
        const QList<Work> page = noteDao.getWorkList(QString(), from);
        for (const Work& w : page)
            ids << w.id;
        // The last book's time is the start of the next page. The loop ends on an empty page, when
        // that time no longer goes down, or at 0, which would ask for the first page again.
        if (page.isEmpty() || (from != 0 && page.last().time >= from) || page.last().time == 0)
            break;
        from = page.last().time;
    }
    return ids;
}

QString bookStem(const Work& w) {
    // The id keeps books of the same title apart; a title that leaves no usable characters gives
    // "book_12".
    const QString s = extractName(w.name, 60);
    return (s.isEmpty() ? QStringLiteral("book") : s) + QLatin1Char('_') + QString::number(w.id);
}

QString textStem(const QString& text, unsigned int id) {
    const QString s = extractName(text, 16);
    return (s.isEmpty() ? QStringLiteral("vesperly") : s) + QLatin1Char('_') + QString::number(id);
}

} // namespace exportkit
