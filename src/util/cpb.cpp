/*
 * Reads, sets and empties the clipboard through Qt, except that clearAsOf talks to the X server
 * directly when running on X11. There eventTime supplies the moment that clearAsOf hands to the
 * server, which decides whether the clipboard has changed hands since.
 */
#include "util/cpb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ut::cpb {

namespace {

QClipboard* board() {
    return QGuiApplication::clipboard();
}

// xcb allocates its replies with malloc and leaves them to the caller, hence free as the deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t clipboardAtom(xcb_connection_t* c) {
    // Kept between calls, as an atom stays the same for the life of the server. After a failed
    // request it is still NONE, so the next call asks again.
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        const char* name = "CLIPBOARD";
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
            &std::free);
        if (r)
            atom = r->atom;
    }
    return atom;
}

} // namespace

QString getText() {
    return board()->text(QClipboard::Clipboard).trimmed();
}

void setText(const QString& text) {
    board()->setText(text, QClipboard::Clipboard);
}

QImage getImage() {
    return board()->image(QClipboard::Clipboard);
}

void setImage(const QImage& image) {
    board()->setImage(image, QClipboard::Clipboard);
}

QByteArray getPng() {
    const QMimeData* data = board()->mimeData(QClipboard::Clipboard);
    const QString png = QStringLiteral("image/png");
    return data && data->hasFormat(png) ? data->data(png) : QByteArray();
}

void clear() {
    board()->clear(QClipboard::Clipboard);
}

unsigned long eventTime() {
    return QX11Info::isPlatformX11() ? QX11Info::appTime() : 0;
}

bool clearAsOf(unsigned long when) {
    xcb_connection_t* c = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    const xcb_atom_t atom = c ? clipboardAtom(c) : xcb_atom_t(XCB_ATOM_NONE);
    // Without X11, the atom or a time there is nothing to compare, so the clipboard is emptied
    // unconditionally.
    if (!c || atom == XCB_ATOM_NONE || when == 0) {
        clear();
        return true;
    }
    // Qt stamps its own requests with the newest time it has seen, which may already be that of
    // a later copy; X itself refuses a change older than the current owner's claim, atomically.
    xcb_set_selection_owner(c, XCB_NONE, atom, static_cast<xcb_timestamp_t>(when));
    // The request above has no reply of its own, so the owner is asked for. No owner means it took
    // effect; a newer owner or a missing reply gives false.
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr), &std::free);
    return r && r->owner == XCB_NONE;
}

} // namespace ut::cpb
