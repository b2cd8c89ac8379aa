#pragma once

#include "store/basedao.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

class QByteArray;
class QImage;

inline const QString Tag1 = QStringLiteral("<font color='red'>");
inline const QString Tag2 = QStringLiteral("</font>");

// A temporary file's modification time in milliseconds and its size: a second save within the
// same second still changes one of them.
struct TmpFileStamp {
    qint64 mtimeMs = 0;
    qint64 size = -1;
    bool operator==(const TmpFileStamp& o) const { return mtimeMs == o.mtimeMs && size == o.size; }
    bool operator!=(const TmpFileStamp& o) const { return !(*this == o); }
};

// The one object through which QML reaches the native side ("$app"). Methods that touch data
// post their work to the database worker and answer later (see core/async.h).
class App final : public QObject {
    Q_OBJECT
    Q_PROPERTY(unsigned int pageSize READ getPageSize CONSTANT)
    Q_PROPERTY(QString tag1 READ getTag1 CONSTANT)
    Q_PROPERTY(QString tag2 READ getTag2 CONSTANT)
    Q_PROPERTY(unsigned int maxTag READ getMaxTag CONSTANT)
    Q_PROPERTY(QString dataDir READ getDataDir CONSTANT)
    Q_PROPERTY(QString baseDir READ getBaseDir CONSTANT)
    Q_PROPERTY(QString imgDir READ getImgDir CONSTANT)
    Q_PROPERTY(QString fileDir READ getFileDir CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_SORT READ envLastSort CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_VIEW_TYPE READ envLastViewType CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_WH READ envLastWh CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_COLLECT_LEFT_WIDTH READ envLastCollectLeftWidth CONSTANT)
    Q_PROPERTY(QString ENV_K_LAST_BOOK_LEFT_WIDTH READ envLastBookLeftWidth CONSTANT)
    Q_PROPERTY(QString ENV_K_WALLPAPER_CID READ envWallpaperCid CONSTANT)
    Q_PROPERTY(QString cfgFile READ getCfgFile CONSTANT)

public:
    App();

    // The temporary files as last read back and stored (or found at start-up), by file name.
    QMap<QString, TmpFileStamp> tmpFileTimes;

    unsigned int getPageSize() const { return PAGE_SIZE; }
    QString getTag1() const { return Tag1; }
    QString getTag2() const { return Tag2; }
    unsigned int getMaxTag() const { return 6; }
    QString getDataDir() const;
    QString getBaseDir() const;
    QString getImgDir() const;
    QString getFileDir() const;
    QString getCfgFile() const;
    QString envLastSort() const;
    QString envLastViewType() const;
    QString envLastWh() const;
    QString envLastCollectLeftWidth() const;
    QString envLastBookLeftWidth() const;
    QString envWallpaperCid() const;

    // Runs on the database worker: the start-up settings map, sent as "onInit" to the window.
    void init0();

    Q_INVOKABLE int getPlatform() const;
    Q_INVOKABLE QString getCfgVal(const QString& k) const;
    Q_INVOKABLE void set(const QString& k, const QString& v, bool init = true);
    Q_INVOKABLE void init();
    Q_INVOKABLE void close(int r = 0);
    Q_INVOKABLE void getCfg(QObject* obj);
    Q_INVOKABLE QString getKeyName(int key, int modifiers) const;
    Q_INVOKABLE void setCfg(const QString& k, const QString& v);
    // Life in the desktop's tray (platform/tray.h): whether closing the window should hide it,
    // the window saying that it has, and whether it starts hidden ("--hidden").
    Q_INVOKABLE bool keepInTray() const;
    Q_INVOKABLE void windowHidden();
    Q_INVOKABLE bool startHidden() const;
    // A Wayland session, where the pick hotkey works only while the window has the focus.
    Q_INVOKABLE bool waylandSession() const;
    // The window keeps its width current here: images in rendered text are sized to it.
    Q_INVOKABLE void setWinWidth(int width);

    // Books and notes.
    Q_INVOKABLE void getWorkList(const QString& k, ulong fromTime, QObject* obj);
    Q_INVOKABLE void addWork(const QString& name, const QString& author, uint time, QObject* obj);
    Q_INVOKABLE void updateWork(uint bid, const QString& name, const QString& author, uint time,
                                QObject* obj);
    Q_INVOKABLE void delWork(uint id, uint cbid);
    Q_INVOKABLE void getNoteList(const QString& k, uint wid, uint page, const QString& sort,
                                 QObject* obj);
    Q_INVOKABLE void addNote(uint wid, const QString& cont, uint pos0, uint pos1, uint bj,
                             uint cbid);
    Q_INVOKABLE void updateNote(uint id, const QString& cont, uint pos0, uint pos1, uint bj,
                                uint cbid);
    Q_INVOKABLE void updateNoteTags(uint id, const QString& tags, uint cbid);
    Q_INVOKABLE void deleteNote(uint id, QObject* obj);
    Q_INVOKABLE void getNote(uint id, uint cbid);

    // Collections and picked items.
    // obj.onGetCollects(list): the folders, with a search key those holding matches. Where
    // counting a search's matches would read every item, their "total" is -1, and
    // countCollects(k, obj) then answers obj.onCountCollects(list) with the counts. Either is
    // answered only while it is the list's latest request of the two; a stale one gets [].
    Q_INVOKABLE void getCollects(const QString& k, QObject* obj);
    Q_INVOKABLE void countCollects(const QString& k, QObject* obj);
    // A folder name is trimmed and must be non-empty, at most 30 characters and not another
    // folder's: obj.onAdded(error, map) and obj.onUpdated(error) carry the refusal, or "".
    Q_INVOKABLE void addCol(const QString& name, QObject* obj);
    Q_INVOKABLE void editCol(uint id, const QString& name, QObject* obj);
    Q_INVOKABLE void delCol(uint id, uint cbid);
    Q_INVOKABLE void sortingCol(uint id, uint srcIndex, uint dstIndex, uint cbid);
    Q_INVOKABLE void countCol(uint cid, uint cbid);
    Q_INVOKABLE void getNewPKList(uint cid, uint fromId, QObject* obj);
    Q_INVOKABLE void getPKList(const QString& k, uint id, uint fromId, QObject* obj);
    Q_INVOKABLE void getPK(uint id, uint cbid);
    Q_INVOKABLE void deletePK(uint id, QObject* obj);
    Q_INVOKABLE void updatePK(uint id, const QString& cont, const QString& k, uint cbid);
    Q_INVOKABLE void updatePKCid(uint colIndex, uint pkId, uint cid, QObject* obj);
    Q_INVOKABLE void addPK(uint cid, const QString& txt, QObject* obj);
    Q_INVOKABLE void copyPK(uint type, uint id);
    Q_INVOKABLE void copy(const QString& s);

    // Tags.
    Q_INVOKABLE void tagList(const QString& k, uint target, QObject* obj);
    Q_INVOKABLE void addTag(const QString& tag, QObject* obj);
    Q_INVOKABLE void delTag(uint tid, QObject* obj);
    Q_INVOKABLE void updatePKTags(uint pkid, const QString& tags, uint cbid);

    // Wallpaper rotation: whether this desktop takes a wallpaper from us, and setting one (the
    // image's absolute path).
    Q_INVOKABLE bool canSetWallpaper() const;
    // The name of the desktop that takes the wallpaper ("GNOME", "feh", ...); empty when none.
    Q_INVOKABLE QString wallpaperDesktop() const;
    Q_INVOKABLE void setWallpaper(const QString& img);
    Q_INVOKABLE void checkWallpaper(bool now = false);
    // The check itself; runs on the database worker.
    void checkWallpaper0(bool now, unsigned int t);

    // Kindle clippings import (features/kindle/import.cpp).
    Q_INVOKABLE void import(const QString& path, QObject* obj = nullptr);
    Q_INVOKABLE void checkImport();
    Q_INVOKABLE void checkExport();
    Q_INVOKABLE void getLastPath(QObject* obj);

    // Export and external editing: files written for the user, temporary files edited in
    // another program, and files handed to the desktop (content/export.cpp,
    // content/external.cpp).
    // Into `dir` (a path or a file URL; empty: the last folder chosen, else the files folder).
    Q_INVOKABLE void genFile(unsigned int fileType, unsigned int type, unsigned int gid,
                             unsigned int id, bool batch = false, const QString& pwd = QString(),
                             const QString& dir = QString());
    // A book, all books, a collection or an item as Markdown, CSV, Anki or JSON ("md", "csv",
    // "anki", "json"; scope 0 book, 1 all books, 2 collection, 3 item) into `dir` (a path or a
    // file URL; empty: the last folder chosen, else the files folder). "onGenFile" gets the path,
    // "setStat" the error.
    Q_INVOKABLE void exportData(const QString& format, unsigned int scope, unsigned int id,
                                const QString& dir = QString());
    // The folder exports went to last (the files folder at first), for the folder dialog.
    Q_INVOKABLE void getExportDir(unsigned int cbid);
    Q_INVOKABLE QStringList getFilesInDir(const QString& dir);
    Q_INVOKABLE void openInExternal(int type = 0, const QString& img = QString(),
                                    unsigned int obj = 0);
    Q_INVOKABLE void openDir(const QString& path);
    Q_INVOKABLE void checkTmpFile();
    Q_INVOKABLE void plainText(const QString& html, unsigned int cbid);
    // One poll of the temporary directory; the last one at shutdown leaves the hand-off file.
    // A file's stamp is recorded only once its text is stored (or found to need no storing); a
    // file whose store failed is read again by a later poll.
    void pollTmpDir(bool handOff);
    // Text read back from a temporary file; run on the database worker. False when the text
    // could not be stored (the status line says so): the file is then still to be read back.
    bool updatePK0(unsigned int id, const QString& text);
    bool updateNote0(unsigned int id, const QString& text);
    // On the database worker, at shutdown after the last poll: notes which edit files hold a
    // text that is not stored (the store failed, or the item or note is gone), to be kept.
    void checkEditFiles();
    // At shutdown, once the workers have stopped: removes the temporary directory, except the
    // edit files whose text is not stored (all of them when checkEditFiles did not run); those
    // stay and the log says where. Returns the kept files.
    QStringList removeTmpDir();
    // Clipboard picking and global hotkeys (features/pick.cpp).
    // Kind 0 (re)creates the pick hotkey from "hot_key_pk", kind 1 the change-wallpaper hotkey.
    void setGlobalHotkey(unsigned int kind);
    // Registers `combo` as the pick hotkey in place of the current one; false (and the current
    // one kept, with a status line saying so) when it cannot be registered.
    bool replacePickHotkey(const QString& combo);
    // The pick hotkey's handler: posts a pick of the clipboard to the database worker.
    void pickFromClipboard();
    // Global shortcuts through the desktop portal (features/shortcuts.cpp): on a Wayland
    // session, binds "pick" (and "change wallpaper" where the desktop takes one) with the
    // triggers of the settings; the X11 grab stays for X11 and XWayland windows.
    void startPortalShortcuts();
    // How the pick key reaches us, for the settings popup: "path" is "x11", "portal" or
    // "focus" (Wayland without the portal's shortcuts: only while the window has the focus);
    // "trigger" the trigger the desktop reports for the portal's pick shortcut.
    Q_INVOKABLE QVariantMap shortcutState() const;
    // The pick routine, on the database worker: stores the text and the image as a new item of
    // the first collection. The clipboard is emptied as of `asOf` (the press; 0: now), so a copy
    // made after the press survives the pick. `png`: the image's PNG data when it came as such.
    // `cid`: the collection to store into; 0 is the first collection, as for every pick.
    void pk(QImage* image, const QString& text, unsigned long asOf = 0,
            const QByteArray& png = QByteArray(), unsigned int cid = 0);
    // Stores an image file (a path or a file URL) as a new item.
    Q_INVOKABLE void pk(const QString& file);
    // Item encryption and exchange files (content/encrypt.cpp, content/vyimport.cpp).
    Q_INVOKABLE void encrypt(unsigned int id, const QString& k, unsigned int cbid);
    Q_INVOKABLE void decrypt(unsigned int id, const QString& k, unsigned int cbid);
    Q_INVOKABLE void ensureEncryptOrDecrypt(unsigned int id, const QString& cont,
                                            unsigned int cbid);
    // The user said no to a step (or its row went): its temporary copy goes at once.
    Q_INVOKABLE void discardEncryptOrDecrypt(unsigned int id);
    // The preview of an exchange file closed: its decrypted images go.
    Q_INVOKABLE void closeVYPreview(const QString& uuid);
    Q_INVOKABLE void openVYFile(const QString& file, const QString& pwd, unsigned int cbid);
    Q_INVOKABLE void importVY(const QVariantMap& pkdata);
    // The sync folder (features/syncops.cpp). The state as "onSyncState" on obj (a map of
    // autosync::statusMap, "problem" when the folder cannot be used).
    Q_INVOKABLE void getSyncState(QObject* obj);
    // Makes `dir` the sync folder ("" turns sync off) and syncs with it from now on; returns
    // why it cannot be one (nothing changes then), or "".
    Q_INVOKABLE QString setSyncDir(const QString& dir);
    // A round now.
    Q_INVOKABLE void syncNow();
    // Starts watching and polling the configured sync folder (after the first-run data).
    void startSync();

private:
    // Edit files whose text is on its way to the database worker: not read again meanwhile.
    QSet<QString> tmpPending;
    // Edit files whose store failed, so the status line says it once, not at every poll.
    QSet<QString> tmpFailed;
    // Written by checkEditFiles on the database worker, read after it has stopped.
    QStringList keptEdits;
    std::atomic<bool> editsChecked{false};
};

extern App* app;

// Makes the facade known to QML as the singleton "Host" of the module "Vesperly 1.0" as well,
// for the shared (".pragma library") scripts, which see no context property such as "$app".
// Called once, before the first engine loads.
void registerQmlHost(App* facade);
