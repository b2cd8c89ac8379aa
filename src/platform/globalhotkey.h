#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>
#include <QVector>

// A key combination that works whichever window has the focus. On X11 the key is grabbed on the
// root window through the application's own xcb connection, once for every state of Caps Lock
// and Num Lock, so the combination still works with those on; presses reach us through Qt's
// native event filter. A new keyboard mapping or layout grabs the combination's key anew, so it
// follows its letter. Without an X11 display nothing is registered and a warning is logged once.
class GlobalHotkey final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Only the first key of the sequence counts. Must be created on the GUI thread.
    explicit GlobalHotkey(const QKeySequence& shortcut, bool autoRegister = true,
                          QObject* parent = nullptr);
    // Unregisters the combination.
    ~GlobalHotkey() override;

    [[nodiscard]] QKeySequence shortcut() const { return seq; }
    [[nodiscard]] bool isRegistered() const { return registered; }
    // Registers or unregisters; true when the combination is in the wanted state afterwards.
    bool setRegistered(bool on);

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

signals:
    // On the GUI thread, once for every press of the combination (holding it is one press).
    void activated();

private:
    bool grab();
    void ungrab();
    // After a new keyboard mapping or layout.
    void regrab();

    QKeySequence seq;
    bool registered = false;
    quint8 keycode = 0;
    quint16 mods = 0;
    // The lock modifiers that are ignored when a press is matched.
    quint16 lockMask = 0;
    // The event code of the keyboard extension's notifications, 0 without the extension.
    quint8 xkbEvent = 0;
    // Every modifier set that was grabbed (mods with each combination of the locks).
    QVector<quint16> grabbed;
    // The combination is held: presses until its release are the server's auto-repeat.
    bool down = false;
    // When the key was last released. Without detectable auto-repeat the server sends each
    // repeat as a release and a press with the same time.
    quint32 releasedAt = 0;
    bool released = false;
};

// The X keysym of a Qt key code (without modifiers), 0 when there is none. Keypad keys (the
// keypad modifier) have keysyms of their own.
[[nodiscard]] quint32 qtKeyToKeysym(int key, bool keypad = false);
