// The facade methods of external editing (through the temporary directory) and of handing
// files to the desktop.
#include "content/external.h"

#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "features/pick.h"
#include "features/vyops.h"
#include "platform/opener.h"
#include "platform/tray.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/ut.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextDocument>

namespace {

// Writes the item's or note's text to its temporary file and opens it in the editor.
void editExternally(unsigned int id, bool note) {
    QString text;
    if (note) {
        const std::unique_ptr<Note> n = noteDao.get(id);
        if (!n)
            return;
        text = n->cont;
    } else {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk)
            return;
        text = pk->cont;
    }
    const QString path = tmpFilePath(id, note);
    if (!writeTmpFile(path, text)) {
        st(1, QObject::tr("Cannot write %1").arg(path));
        return;
    }
    opener.openFile(path);
}

// The temporary file drops the carriage returns of Windows line ends; that alone is no edit.
bool sameText(const QString& stored, const QString& read) {
    if (stored == read)
        return true;
    return QString(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) == read;
}

// The file a second start left: a pick (--pick) picks from the clipboard and leaves the window
// as it is; otherwise the exchange file on the first line opens and the window comes up.
void openHandOff(const QString& path) {
    const QString text = ut::file::readFile(path);
    ut::file::rm(path);
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!text.isEmpty())
        LOG_DEBUG(QStringLiteral("act data %1").arg(text));
    if (lines.removeAll(ARG_PICK) > 0) {
        app->pickFromClipboard();
        if (lines.isEmpty())
            return;
    }
    const QString file = lines.value(0).trimmed();
    if (!file.isEmpty())
        openVYInWindow(file);
    showMainWindow();
}

} // namespace

void App::openInExternal(int type, const QString& img, unsigned int obj) {
    DB_Async.exe([type, img, obj] {
        switch (type) {
        case 0:
            opener.openImage(img);
            break;
        case 1: {
            bool ok = false;
            const unsigned int id = img.toUInt(&ok);
            if (ok)
                editExternally(id, obj != 0);
            else
                logger.warn(QStringLiteral("openInExternal no id in %1").arg(img));
            break;
        }
        case 2:
            opener.openFile(img);
            break;
        default:
            logger.warn(QStringLiteral("openInExternal unknown type %1").arg(type));
            break;
        }
    });
}

void App::openDir(const QString& path) {
    opener.reveal(path);
}

void App::plainText(const QString& html, unsigned int cbid) {
    QTextDocument doc;
    doc.setHtml(html);
    sendMsg(cbid, doc.toPlainText());
}

QStringList App::getFilesInDir(const QString& dir) {
    QString folder = ut::file::localPath(dir);
    // The window passes the folder with its trailing "/"; a bare folder name must not glue the
    // folder and the file names together.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                     QDir::Size | QDir::Reversed);
    QStringList files;
    for (const QString& name : names) {
        if (Reg_Text_Img.match(name).hasMatch())
            files << folder + name;
    }
    return files;
}

void App::checkTmpFile() {
    pollTmpDir(true);
}

void App::pollTmpDir(bool handOff) {
    const QFileInfoList entries =
        QDir(cfg.tmp_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // A file that is gone (the edit file of an item encrypted since) is no longer watched.
    QSet<QString> present;
    for (const QFileInfo& fi : entries)
        present.insert(fi.fileName());
    for (auto it = tmpFileTimes.begin(); it != tmpFileTimes.end();)
        it = present.contains(it.key()) ? std::next(it) : tmpFileTimes.erase(it);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        if (name == cfg.act_file_name) {
            if (handOff)
                openHandOff(fi.filePath());
            continue;
        }
        const bool isPK = name.startsWith(cfg.tmp_pk_prefix);
        if (!isPK && !name.startsWith(cfg.tmp_note_prefix))
            continue;
        // Editors leave backups and swap files next to the file ("pk_3~", "pk_3.swp").
        const QString rest = name.mid((isPK ? cfg.tmp_pk_prefix : cfg.tmp_note_prefix).size());
        bool ok = false;
        const unsigned int id = rest.toUInt(&ok);
        if (!ok || id == 0 || !Reg_Decimal.match(rest).hasMatch())
            continue;
        const TmpFileStamp stamp{fi.lastModified().toMSecsSinceEpoch(), fi.size()};
        const auto known = tmpFileTimes.constFind(name);
        if (known != tmpFileTimes.constEnd() && *known == stamp)
            continue;
        // Its text is still on its way to the database (which may be waiting for a lock).
        if (tmpPending.contains(name))
            continue;
        // Unreadable, or caught between an editor's truncation and its write: the text is never
        // taken as empty; the next poll tries again.
        const QString text = ut::file::readFile(fi.filePath());
        if (text.isEmpty()) {
            LOG_TRACE(QStringLiteral("tmp file %1 unreadable or empty, kept for the next "
                                     "poll")
                          .arg(name));
            continue;
        }
        // The stamp moves only once the text is stored: a store that fails (the database locked
        // by another program) leaves the file to be read again by a later poll.
        tmpPending.insert(name);
        DB_Async.exe([this, isPK, id, text, name, stamp] {
            const bool stored = isPK ? updatePK0(id, text) : updateNote0(id, text);
            QMetaObject::invokeMethod(
                this,
                [this, name, stamp, stored] {
                    tmpPending.remove(name);
                    if (stored) {
                        tmpFileTimes.insert(name, stamp);
                        tmpFailed.remove(name);
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

namespace {

// Says once per file that an edit made in the editor is not stored yet.
void editNotStored(const QString& name, const QString& why) {
    logger.error(QStringLiteral("tmp file %1 not stored: %2").arg(name, why));
}

} // namespace

bool App::updatePK0(unsigned int id, const QString& text) {
    const QString name = cfg.tmp_pk_prefix + QString::number(id);
    const Stored<PK> pk = pkDao.find(id);
    if (pk.failed()) {
        editNotStored(name, pk.error);
        st(1, QObject::tr("The edit of %1 is not stored yet: %2").arg(name, pk.error));
        return false;
    }
    if (!pk.found || sameText(pk.value.cont, text))
        return true;
    // What the editor saved cannot be stored as the item; it is most likely the plaintext,
    // saved again after the encryption, and does not stay on disk.
    if (pk.value.jm) {
        logger.warn(QStringLiteral("tmp file of encrypted item %1 ignored").arg(id));
        removeEditFile(id);
        st(1, QObject::tr("Encrypted items are not changed from the editor"));
        return true;
    }
    if (!pkDao.updatePK(id, text, 0, ut::time::getTime())) {
        editNotStored(name, db.lastError());
        st(1, QObject::tr("The edit of %1 is not stored yet: %2").arg(name, db.lastError()));
        return false;
    }
    const std::unique_ptr<PK> saved = pkDao.getPK(id);
    if (!saved)
        return true;
    saved->simple_cont = extractSimpleCont(saved->cont, QString());
    invokeRoot("onUpdatedPK", {saved->toVMap(true)});
    return true;
}

bool App::updateNote0(unsigned int id, const QString& text) {
    const QString name = cfg.tmp_note_prefix + QString::number(id);
    const Stored<Note> n = noteDao.find(id);
    if (n.failed()) {
        editNotStored(name, n.error);
        st(1, QObject::tr("The edit of %1 is not stored yet: %2").arg(name, n.error));
        return false;
    }
    if (!n.found || sameText(n.value.cont, text))
        return true;
    if (!noteDao.updateNote(id, n.value.pos0, n.value.pos1, text, n.value.bj)) {
        editNotStored(name, db.lastError());
        st(1, QObject::tr("The edit of %1 is not stored yet: %2").arg(name, db.lastError()));
        return false;
    }
    const std::unique_ptr<Note> saved = noteDao.get(id);
    if (saved)
        invokeRoot("onUpdatedNote", {saved->toVMap()});
    return true;
}

void App::checkEditFiles() {
    QStringList kept;
    const QFileInfoList entries = QDir(cfg.tmp_dir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        const bool isPK = name.startsWith(cfg.tmp_pk_prefix);
        if (!isPK && !name.startsWith(cfg.tmp_note_prefix))
            continue;
        const QString rest = name.mid((isPK ? cfg.tmp_pk_prefix : cfg.tmp_note_prefix).size());
        bool ok = false;
        const unsigned int id = rest.toUInt(&ok);
        if (!ok || id == 0 || !Reg_Decimal.match(rest).hasMatch())
            continue;
        const QString text = ut::file::readFile(fi.filePath());
        if (text.isEmpty())
            continue;
        bool same = false;
        if (isPK) {
            const Stored<PK> pk = pkDao.find(id);
            // An encrypted item's file is the plaintext, which never stays.
            same = pk.found && (pk.value.jm != 0 || sameText(pk.value.cont, text));
        } else {
            const Stored<Note> n = noteDao.find(id);
            same = n.found && sameText(n.value.cont, text);
        }
        if (!same)
            kept << name;
    }
    keptEdits = kept;
    editsChecked = true;
}

QStringList App::removeTmpDir() {
    QStringList kept = keptEdits;
    if (!editsChecked) {
        // The database worker did not get that far: every edit file stays.
        kept.clear();
        for (const QString& name : QDir(cfg.tmp_dir).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith(cfg.tmp_pk_prefix) || name.startsWith(cfg.tmp_note_prefix))
                kept << name;
    }
    const QString root = cfg.data_dir + QLatin1Char('/') + cfg.app_name;
    if (kept.isEmpty()) {
        ut::file::removeTreeInside(cfg.tmp_dir, root);
        return kept;
    }
    const QFileInfoList entries =
        QDir(cfg.tmp_dir)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& fi : entries) {
        if (kept.contains(fi.fileName()))
            continue;
        // A link goes itself; what it points at stays.
        if (fi.isDir() && !fi.isSymLink())
            ut::file::removeTreeInside(fi.filePath(), root);
        else
            QFile::remove(fi.filePath());
    }
    for (const QString& name : kept)
        logger.warn(QStringLiteral("edit file %1 kept: its text is not stored")
                        .arg(cfg.tmp_dir + QLatin1Char('/') + name));
    return kept;
}
