#include "features/pick.h"

#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "platform/desktop.h"
#include "platform/globalhotkey.h"
#include "store/coldao.h"
#include "store/pk.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "util/cpb.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>

#include <memory>

GlobalHotkey* hk_pk = nullptr;
GlobalHotkey* hk_change_wallpaper = nullptr;

QString savePickedImage(const QImage& image, const QString& imgDir, QString* error,
                        const QByteArray& png) {
    const QString stamp = ut::time::getCurrentTimeStr();
    // From the same moment as the stamp, so a pick at midnight on New Year's Eve files under
    // the year its name says.
    const QString year = stamp.left(4);
    const QString dir = imgDir + QLatin1Char('/') + year;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return {};
    }
    const QString size = QStringLiteral(".%1.%2.png").arg(image.width()).arg(image.height());
    const QString name = ut::file::createNew(
        dir, stamp, size,
        [&](QFile& f) {
            // PNG data counts as saved only when its full length was written; a short write or the
            // -1 of an error fails.
            return png.isEmpty() ? image.save(&f, "PNG") : f.write(png) == png.size();
        },
        error);
    if (name.isEmpty()) {
        // The writing callback gives only true or false, so a failed encoding can arrive here
        // without a reason, and the caller shows this text to the user.
        if (error->isEmpty())
            *error = QStringLiteral("PNG encoding failed");
        return {};
    }
    return year + QLatin1Char('/') + name;
}

bool askStartPK() {
    QObject* root = rootObject();
    QVariant accepted;
    // A direct call, because a queued one cannot hand back a return value. A root object without a
    // callable startPK counts as a refusal.
    if (!root || !QMetaObject::invokeMethod(root, "startPK", Qt::DirectConnection,
                                            Q_RETURN_ARG(QVariant, accepted)))
        return false;
    return accepted.toBool();
}

namespace {

// Sent for failed picks as well as stored ones. The last argument is 0 where an import may pass
// its resource map.
void sendFinished() {
    invokeRoot("onFinished", {QVariant(CONT_TYPE_PK), QVariant(-1), QVariant(-1), QVariant(0)});
}

} // namespace

// Kind 0 is the pick key and 1 the wallpaper key; other values do nothing. The old hotkey is
// deleted before the new one is made, and on the first call that deletes null, which is harmless.
void App::setGlobalHotkey(unsigned int kind) {
    if (kind == 0) {
        delete hk_pk;
        hk_pk = new GlobalHotkey(QKeySequence(cfg.hot_key_pk, QKeySequence::NativeText), true);
        connect(hk_pk, &GlobalHotkey::activated, this, &App::pickFromClipboard);
    } else if (kind == 1) {
        delete hk_change_wallpaper;
        hk_change_wallpaper = new GlobalHotkey(
            QKeySequence(cfg.hot_key_change_wallpaper, QKeySequence::NativeText), true);
        // By name: the wallpaper check posts itself to the database worker.
        connect(hk_change_wallpaper, &GlobalHotkey::activated, this, [this] {
            QMetaObject::invokeMethod(this, "checkWallpaper", Qt::DirectConnection,
                                      Q_ARG(bool, true));
        });
    }
}

// Works the other way round from setGlobalHotkey: the new key is registered first, so a refused
// combination leaves the old hotkey working. The setting itself is not changed here.
bool App::replacePickHotkey(const QString& combo) {
    const QKeySequence seq(combo, QKeySequence::NativeText);
    auto* next = new GlobalHotkey(seq, true);
    if (!next->isRegistered()) {
        delete next;
        logger.warn(QStringLiteral("pick hotkey %1 cannot be registered, %2 stays")
                        .arg(combo, cfg.hot_key_pk));
        st(1,
           tr("%1 cannot be used as the pick hotkey; %2 still picks").arg(combo, cfg.hot_key_pk));
        return false;
    }
    // Deleting the old hotkey also drops its connection, so the new one has to be connected to the
    // pick itself.
    delete hk_pk;
    hk_pk = next;
    connect(hk_pk, &GlobalHotkey::activated, this, &App::pickFromClipboard);
    return true;
}

ClipboardPick readClipboardPick() {
    // Read at the press, on the GUI thread: a press queued behind a running pick still gets what
    // was copied when it was made, not what an earlier pick left on the clipboard. The moment is
    // taken first: whatever is copied after it is not this pick's to empty.
    ClipboardPick c;
    c.asOf = ut::cpb::eventTime();
    c.text = ut::cpb::getText();
    c.png = ut::cpb::getPng();
    c.image = c.png.isEmpty() ? QImage() : QImage::fromData(c.png, "PNG");
    // PNG data that does not decode is dropped along with its image. If it stayed, savePickedImage
    // would write those bytes to the file instead of encoding the image fetched here.
    if (c.image.isNull()) {
        c.png.clear();
        c.image = ut::cpb::getImage();
    }
    LOG_DEBUG(QStringLiteral("pk cont len %1 img [%2x%3]")
                  .arg(c.text.size())
                  .arg(c.image.width())
                  .arg(c.image.height()));
    // An empty clipboard must not start a job: pickFromClipboard returns early for it, and no
    // onFinished would follow.
    if (!c.empty())
        c.counted = askStartPK();
    return c;
}

void App::pickFromClipboard() {
    ClipboardPick c = readClipboardPick();
    if (c.empty()) {
        st(1, tr("The clipboard holds neither text nor a picture: nothing was picked."));
        return;
    }
    DB_Async.exe([this, c]() mutable {
        pk(&c.image, c.text, c.asOf, c.png);
        if (!c.counted)
            logger.error(QStringLiteral("pk failure cont len %1 img [%2*%3]")
                             .arg(c.text.size())
                             .arg(c.image.width())
                             .arg(c.image.height()));
    });
}

PickResult storePick(const QImage* image, const QString& text, const QByteArray& png,
                     unsigned int cid) {
    PK p;
    p.cont = text;
    p.bj = false;
    PickResult r;
    if (cid == 0) {
        // No collection, or none that can be read now: the pick is refused, never stored in
        // collection 0 where no list shows it.
        Stored<unsigned int> first = colDao.firstID();
        // A new home whose first-run data is not in yet (a pick handed over right at start)
        // gets it now: its default collection takes the pick.
        if (!first.failed() && first.value == 0 && seedDatabase()) {
            invokeRoot("onSeeded");
            first = colDao.firstID();
        }
        if (first.failed() || first.value == 0) {
            r.note = first.failed()
                         ? QObject::tr("Nothing was stored: the database cannot be read (%1)")
                               .arg(first.error)
                         : QObject::tr("Nothing was stored: there is no collection");
            logger.error(QStringLiteral("pk not stored: %1").arg(r.note));
            return r;
        }
        cid = first.value;
    }
    p.cid = cid;

    // The notification's lines: what was stored, then what went wrong.
    QStringList msg;
    if (!text.isEmpty())
        msg << (text.size() == 1 ? QObject::tr("Text, 1 character")
                                 : QObject::tr("Text, %1 characters").arg(text.size()));
    QString failure;
    if (image && !image->isNull()) {
        QString error;
        p.img = savePickedImage(*image, cfg.img_dir, &error, png);
        if (p.img.isEmpty()) {
            failure = QObject::tr("Image, %1 × %2, not saved: %3")
                          .arg(image->width())
                          .arg(image->height())
                          .arg(error);
            logger.error(QStringLiteral("pk image not saved: %1").arg(error));
        } else {
            msg << QObject::tr("Image, %1 × %2").arg(image->width()).arg(image->height());
            r.link = p.getImgLink();
        }
    }

    bool stored = false;
    if (!p.cont.isEmpty() || !p.img.isEmpty()) {
        stored = pkDao.add(&p);
        LOG_DEBUG(QStringLiteral("add pk %1").arg(p.toString()));
        if (stored) {
            r.id = p.id;
        } else {
            if (!p.img.isEmpty())
                ut::file::rm(cfg.img_dir + QLatin1Char('/') + p.img);
            failure = QObject::tr("The item could not be stored (%1).").arg(db.lastError());
        }
    }

    if (!stored && failure.isEmpty())
        failure = QObject::tr("The clipboard holds nothing to pick.");
    r.success = stored && failure.isEmpty();
    if (!stored)
        msg.clear();
    if (!failure.isEmpty())
        msg << failure;
    r.note = msg.join(QLatin1Char('\n'));
    return r;
}

void App::pk(QImage* image, const QString& text, unsigned long asOf, const QByteArray& png,
             unsigned int cid) {
    finishPick(storePick(image, text, png, cid), true, true, asOf);
}

void finishPick(const PickResult& r, bool counted, bool clipboard, unsigned long asOf) {
    ft.exec([&] {
        if (!counted)
            static_cast<void>(askStartPK());
        sendFinished();
        // On failure the clipboard keeps what was copied, so the user can try again; the user
        // may keep it after every pick.
        if (clipboard && r.success && !cfg.keep_clipboard && ut::cpb::clearAsOf(asOf) &&
            !r.link.isEmpty())
            ut::cpb::setText(r.link);
        if (!r.success)
            st(1, r.note);
        // A pick from the clipboard (the hotkey, the tray, the pick command) tells the desktop
        // what it stored; an item a script adds does not pop up anything.
        if (clipboard)
            announcePick(r);
    });
}

void announcePick(const PickResult& r) {
    desktop.notification(r.success ? QObject::tr("Pick Success") : QObject::tr("Pick Failure"),
                         r.note);
}

void App::pk(const QString& file) {
    const QString path = ut::file::localPath(file);
    // Taken before the job is queued, so anything copied while the job waits is later than this
    // moment.
    const unsigned long dropped = ut::cpb::eventTime();
    DB_Async.exe([this, path, dropped] {
        QImage image(path);
        if (image.isNull()) {
            logger.warn(QStringLiteral("pk %1: not a readable image").arg(path));
            st(1, QObject::tr("%1 is not a readable image").arg(path));
            // The early return skips finishPick, so the window has to be told here that the job is
            // over.
            sendFinished();
            return;
        }
        pk(&image, QString(), dropped);
    });
}
