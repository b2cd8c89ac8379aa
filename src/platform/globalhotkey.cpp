#include "platform/globalhotkey.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QHash>
#include <QX11Info>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The extension's header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace {

// Qt's names for the modifier bits of the core protocol.
constexpr quint16 ModShift = XCB_MOD_MASK_SHIFT;
constexpr quint16 ModLock = XCB_MOD_MASK_LOCK;
constexpr quint16 ModControl = XCB_MOD_MASK_CONTROL;
constexpr quint16 ModAll = 0xff;

struct KeyMap {
    int qt;
    quint32 sym;
};

// Keys whose keysym is not their Latin-1 code.
const KeyMap specialKeys[] = {
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_SysReq, XK_Sys_Req},
    {Qt::Key_Clear, XK_Clear},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_CapsLock, XK_Caps_Lock},
    {Qt::Key_NumLock, XK_Num_Lock},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
    {Qt::Key_Menu, XK_Menu},
    {Qt::Key_Help, XK_Help},
    {Qt::Key_VolumeDown, XF86XK_AudioLowerVolume},
    {Qt::Key_VolumeMute, XF86XK_AudioMute},
    {Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
    {Qt::Key_MediaPlay, XF86XK_AudioPlay},
    {Qt::Key_MediaTogglePlayPause, XF86XK_AudioPlay},
    {Qt::Key_MediaStop, XF86XK_AudioStop},
    {Qt::Key_MediaPrevious, XF86XK_AudioPrev},
    {Qt::Key_MediaNext, XF86XK_AudioNext},
    {Qt::Key_MediaPause, XF86XK_AudioPause},
    {Qt::Key_HomePage, XF86XK_HomePage},
    {Qt::Key_LaunchMail, XF86XK_Mail},
    {Qt::Key_Search, XF86XK_Search},
    {Qt::Key_Calculator, XF86XK_Calculator},
    {Qt::Key_Explorer, XF86XK_Explorer},
};

// Keys of the numeric keypad (Qt marks them with the keypad modifier).
const KeyMap keypadKeys[] = {
    {Qt::Key_Asterisk, XK_KP_Multiply}, {Qt::Key_Plus, XK_KP_Add},
    {Qt::Key_Comma, XK_KP_Separator},   {Qt::Key_Minus, XK_KP_Subtract},
    {Qt::Key_Period, XK_KP_Decimal},    {Qt::Key_Slash, XK_KP_Divide},
    {Qt::Key_Enter, XK_KP_Enter},       {Qt::Key_Equal, XK_KP_Equal},
};

// How many hotkeys of this process hold each grab (keycode << 16 | modifiers): X knows one grab
// per client, so it may only be released when the last of them goes.
QHash<quint32, int> grabCount;

quint32 grabKey(quint8 keycode, quint16 modifiers) {
    return (quint32(keycode) << 16) | modifiers;
}

struct KeySymbols {
    explicit KeySymbols(xcb_connection_t* c) : syms(xcb_key_symbols_alloc(c)) {}
    ~KeySymbols() {
        if (syms)
            xcb_key_symbols_free(syms);
    }
    KeySymbols(const KeySymbols&) = delete;
    KeySymbols& operator=(const KeySymbols&) = delete;

    QVector<quint8> keycodes(quint32 sym) const {
        QVector<quint8> out;
        if (!syms)
            return out;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, sym);
        for (xcb_keycode_t* c = codes; c && *c != XCB_NO_SYMBOL; ++c)
            out.append(*c);
        std::free(codes);
        return out;
    }
    quint32 keysym(quint8 keycode, int col) const {
        return syms ? xcb_key_symbols_get_keysym(syms, keycode, col) : 0;
    }

    xcb_key_symbols_t* syms;
};

// The modifier bit (Mod1 ... Mod5) to which one of the keysyms is bound, 0 when none is.
quint16 modifierFor(xcb_connection_t* c, const KeySymbols& syms,
                    std::initializer_list<quint32> keysyms) {
    QVector<quint8> wanted;
    for (quint32 s : keysyms)
        wanted += syms.keycodes(s);
    if (wanted.isEmpty())
        return 0;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    if (!reply)
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perMod = reply->keycodes_per_modifier;
    for (int mod = 3; mod < 8; ++mod) { // Mod1 ... Mod5
        for (int i = 0; i < perMod; ++i) {
            if (wanted.contains(codes[mod * perMod + i]))
                return quint16(1u << mod);
        }
    }
    return 0;
}

bool warnedNoDisplay = false;

// The first event code of the keyboard extension on this connection, 0 without it. A client
// that uses the extension (Qt does) gets no core MappingNotify for a new layout, only the
// extension's own notifications, so those are asked for here as well.
quint8 xkbFirstEvent(xcb_connection_t* c) {
    static xcb_connection_t* known = nullptr;
    static quint8 first = 0;
    if (c == known)
        return first;
    known = c;
    first = 0;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!ext || !ext->present)
        return 0;
    std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
        xcb_xkb_use_extension_reply(
            c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr),
        &std::free);
    if (!use || !use->supported)
        return 0;
    // Only the bits named here change; what Qt selected for itself stays.
    constexpr quint16 events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr quint16 parts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, 0, parts, parts, &details);
    xcb_flush(c);
    first = ext->first_event;
    return first;
}

} // namespace

quint32 qtKeyToKeysym(int key, bool keypad) {
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return XK_KP_0 + quint32(key - Qt::Key_0);
        for (const KeyMap& k : keypadKeys) {
            if (k.qt == key)
                return k.sym;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + quint32(key - Qt::Key_F1);
    for (const KeyMap& k : specialKeys) {
        if (k.qt == key)
            return k.sym;
    }
    // Printable Latin-1: the keysym is the character; letters by their unshifted (lower) form,
    // which is the one a keyboard shows first.
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff)) {
        const QChar ch(key);
        return ch.isLetter() ? quint32(ch.toLower().unicode()) : quint32(key);
    }
    return 0;
}

GlobalHotkey::GlobalHotkey(const QKeySequence& shortcut, bool autoRegister, QObject* parent)
    : QObject(parent), seq(shortcut) {
    if (autoRegister)
        setRegistered(true);
}

GlobalHotkey::~GlobalHotkey() {
    setRegistered(false);
}

bool GlobalHotkey::setRegistered(bool on) {
    if (on == registered)
        return true;
    if (!on) {
        ungrab();
        QCoreApplication::instance()->removeNativeEventFilter(this);
        registered = false;
        return true;
    }
    if (!grab())
        return false;
    QCoreApplication::instance()->installNativeEventFilter(this);
    registered = true;
    return true;
}

bool GlobalHotkey::grab() {
    const QString name = seq.toString(QKeySequence::PortableText);
    if (!QCoreApplication::instance() || !QX11Info::isPlatformX11() || !QX11Info::connection()) {
        if (!warnedNoDisplay) {
            warnedNoDisplay = true;
            logger.warn(QStringLiteral("global hotkeys need an X11 display; %1 is not registered")
                            .arg(name));
        }
        return false;
    }
    if (seq.isEmpty()) {
        logger.warn(QStringLiteral("global hotkey [%1] is no key combination").arg(name));
        return false;
    }
    xcb_connection_t* c = QX11Info::connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    xkbEvent = xkbFirstEvent(c);
    const KeySymbols syms(c);

    const int combined = seq[0];
    const auto qtMods = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
    const int key = combined & ~Qt::KeyboardModifierMask;
    const quint32 sym = qtKeyToKeysym(key, qtMods & Qt::KeypadModifier);
    const QVector<quint8> codes = sym ? syms.keycodes(sym) : QVector<quint8>();
    if (codes.isEmpty()) {
        logger.warn(QStringLiteral("global hotkey %1: the key is not on this keyboard").arg(name));
        return false;
    }
    keycode = codes.first();

    const quint16 alt = modifierFor(c, syms, {XK_Alt_L, XK_Alt_R, XK_Meta_L});
    const quint16 super = modifierFor(c, syms, {XK_Super_L, XK_Super_R});
    const quint16 numLock = modifierFor(c, syms, {XK_Num_Lock});
    mods = 0;
    if (qtMods & Qt::ShiftModifier)
        mods |= ModShift;
    if (qtMods & Qt::ControlModifier)
        mods |= ModControl;
    if (qtMods & Qt::AltModifier)
        mods |= alt ? alt : quint16(XCB_MOD_MASK_1);
    if (qtMods & Qt::MetaModifier)
        mods |= super ? super : quint16(XCB_MOD_MASK_4);
    // A symbol that only the shifted level of its key gives (such as "!") needs Shift held.
    if (syms.keysym(keycode, 0) != sym && syms.keysym(keycode, 1) == sym)
        mods |= ModShift;
    lockMask = ModLock | numLock;

    QVector<quint16> sets;
    for (quint16 locks : {quint16(0), ModLock, numLock, quint16(ModLock | numLock)}) {
        const quint16 m = mods | locks;
        if (!sets.contains(m))
            sets.append(m);
    }

    // Grab what this process does not hold yet, then learn whether X agreed to all of it.
    QVector<QPair<quint16, xcb_void_cookie_t>> pending;
    for (quint16 m : sets) {
        if (grabCount.value(grabKey(keycode, m)) == 0)
            pending.append({m, xcb_grab_key_checked(c, 0, root, m, keycode, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC)});
    }
    QVector<quint16> done;
    bool taken = false;
    for (const auto& p : pending) {
        if (xcb_generic_error_t* err = xcb_request_check(c, p.second)) {
            taken = true;
            std::free(err);
        } else {
            done.append(p.first);
        }
    }
    if (taken) {
        for (quint16 m : done)
            xcb_ungrab_key(c, keycode, root, m);
        xcb_flush(c);
        logger.warn(QStringLiteral("global hotkey %1 is taken by another program").arg(name));
        return false;
    }
    for (quint16 m : sets)
        ++grabCount[grabKey(keycode, m)];
    grabbed = sets;
    LOG_DEBUG(QStringLiteral("global hotkey %1 registered (keycode %2 modifiers %3)")
                  .arg(name)
                  .arg(keycode)
                  .arg(mods));
    return true;
}

void GlobalHotkey::ungrab() {
    xcb_connection_t* c = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    for (quint16 m : qAsConst(grabbed)) {
        const quint32 k = grabKey(keycode, m);
        if (--grabCount[k] > 0)
            continue;
        grabCount.remove(k);
        if (c)
            xcb_ungrab_key(c, keycode, QX11Info::appRootWindow(), m);
    }
    if (c)
        xcb_flush(c);
    grabbed.clear();
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, long*) {
    if (!registered || eventType != "xcb_generic_event_t")
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = ev->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(ev);
        if (k->detail != keycode || k->event != QX11Info::appRootWindow())
            return false;
        // Not consumed: every hotkey object of the combination sees the press, and Qt drops
        // key events for the root window anyway.
        if (type == XCB_KEY_RELEASE) {
            // The grab holds the keyboard until the key goes up, so the release comes here
            // whatever modifiers were let go first.
            down = false;
            released = true;
            releasedAt = k->time;
            return false;
        }
        if ((k->state & ModAll & ~lockMask) != mods)
            return false;
        const bool repeat = down || (released && k->time == releasedAt);
        down = true;
        if (!repeat) {
            // What the handler does (taking the clipboard, say) happens as of this press.
            QX11Info::setAppTime(k->time);
            QX11Info::setAppUserTime(k->time);
            emit activated();
        }
        return false;
    }
    bool remapped = false;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(ev);
        remapped = m->request == XCB_MAPPING_KEYBOARD || m->request == XCB_MAPPING_MODIFIER;
    } else if (xkbEvent != 0 && type == xkbEvent) {
        // All events of the extension share one code; the second byte tells them apart.
        const quint8 xkbType = reinterpret_cast<const quint8*>(ev)[1];
        remapped = xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
    }
    if (remapped)
        regrab();
    return false;
}

void GlobalHotkey::regrab() {
    // Another layout may put the key on another keycode: grab it anew.
    ungrab();
    if (!grab()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        registered = false;
    }
}
