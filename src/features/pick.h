#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class GlobalHotkey;

// The pick hotkey (from "hot_key_pk") and the change-wallpaper hotkey; null until registered
// by App::setGlobalHotkey, deleted by App::close.
extern GlobalHotkey* hk_pk;
extern GlobalHotkey* hk_change_wallpaper;

// The start-up argument that picks from the clipboard: a second start hands it to the running
// app, a first one picks once its window is up.
inline const QString ARG_PICK = QStringLiteral("--pick");

// "onFinished" type of picked items (books use CONT_TYPE_BOOK).
constexpr unsigned int CONT_TYPE_PK = 0;

// Saves a picked image as PNG under imgDir as year/stamp.width.height.png and returns that
// relative name. The display size is read back from the last three dot-separated parts, so a
// name that is taken (two picks in one millisecond) gets a counter in the time part
// (stamp_1.width.height.png): no file is ever overwritten. On failure nothing is left behind,
// the result is empty and *error says why. When the image came as PNG data (png), those bytes
// are the file, as they are: no second encoding, nothing lost.
[[nodiscard]] QString savePickedImage(const QImage& image, const QString& imgDir, QString* error,
                                      const QByteArray& png = QByteArray());

// What a pick stored: the new item's id (0 when nothing was stored), whether it all went well,
// the notification's text, and the link of its image for the clipboard.
struct PickResult {
    unsigned int id = 0;
    bool success = false;
    QString note;
    QString link;
};

// Stores the text and the image (may be null) as a new item of the collection cid (0: the
// first), as a pick does; the clipboard and the notification are the caller's.
[[nodiscard]] PickResult storePick(const QImage* image, const QString& text,
                                   const QByteArray& png = QByteArray(), unsigned int cid = 0);

// The desktop notification of a pick: "Pick Success" or "Pick Failure" with the result's text.
// Runs on the GUI thread.
void announcePick(const PickResult& r);

// Asks the window to count a pick or an import of one item as a new job ("startPK"): false when
// it is busy counting an import, or when there is no window. Runs on the GUI thread.
[[nodiscard]] bool askStartPK();

// What the clipboard held when a pick read it.
struct ClipboardPick {
    QString text;
    QImage image;
    // The image's PNG data when it came as such.
    QByteArray png;
    // The moment of the read (the X server's clock; 0: unknown).
    unsigned long asOf = 0;
    // The window took the pick as a new job ("startPK").
    bool counted = false;
    [[nodiscard]] bool empty() const { return text.isEmpty() && image.isNull(); }
};

// Reads the clipboard as the pick hotkey does and, when it holds something, asks the window to
// count the pick as a new job. Runs on the GUI thread.
[[nodiscard]] ClipboardPick readClipboardPick();

// What follows a stored pick, on the GUI thread (from another thread the caller waits): the
// window counts the finished pick and shows the new item on top ("onFinished"; it is asked
// "startPK" first unless `counted`), with `clipboard` the clipboard is emptied as of asOf and
// holds the image link and the desktop notification says what was stored (a pick from the
// clipboard is the user's act; an item added by a script is not announced).
void finishPick(const PickResult& r, bool counted, bool clipboard, unsigned long asOf = 0);
