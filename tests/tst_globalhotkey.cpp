// VESPERLY_TEST_SERIAL: presses keys on an X server of its own.
// System-wide hotkeys on a real X server (Xvfb), pressed with xdotool.
#include "platform/globalhotkey.h"
#include "xserver.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>
#include <QX11Info>
#include <QtTest>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Must point to a running server before the first slot runs: the tests and OtherClient use it
// without a null check.
XServer* xserver = nullptr;

// Reads key names in the form shown to users. Empty text gives an empty sequence, which
// invalidCombinationIsNotRegistered relies on.
QKeySequence keys(const QString& text) {
    return QKeySequence(text, QKeySequence::NativeText);
}

// The modifier state the server holds now (locks included).
quint16 serverModifiers() {
    // Asks the server and waits for its answer, so the result is current even if no key event has
    // reached this program yet. The reply is allocated with malloc, hence std::free as the
    // deleter. A failed query counts as no modifiers.
    xcb_connection_t* c = QX11Info::connection();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> r(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, QX11Info::appRootWindow()), nullptr),
        &std::free);
    return r ? r->mask : 0;
}

// A second X client, as another program on the desktop would be.
class OtherClient final {
public:
    // Opens its own connection because key grabs belong to a client: the server refuses a
    // combination only when a different client holds it. The root window is that of the first
    // screen.
    OtherClient() : c(xcb_connect(qPrintable(xserver->display()), nullptr)) {
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    // Closing the connection also makes the server drop any grab this client still holds.
    ~OtherClient() { xcb_disconnect(c); }
    // Ctrl+Alt+X, the way the hotkey grabs it (no locks on); true when the server agreed.
    bool grabCtrlAltX() {
        const xcb_keycode_t x = keycodeOfX();
        // The checked request makes xcb_request_check wait for the server's verdict: null when the
        // grab was granted, an error when another client already has this key with these
        // modifiers.
        xcb_generic_error_t* err = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, x,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(err);
        return !err;
    }
    void ungrabAll() {
        // The server handles one client's requests in order, so the focus reply can arrive only
        // after the ungrab is done. When this returns, a GlobalHotkey on its separate connection
        // can take the combination.
        xcb_ungrab_key(c, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
        xcb_flush(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip
    }

private:
    // The mapping is one flat array with a fixed number of keysyms per keycode, the unshifted one
    // first. Row k therefore starts at k * per and belongs to keycode min_keycode + k. The result
    // is 0 when no key types a plain x.
    xcb_keycode_t keycodeOfX() {
        const xcb_setup_t* s = xcb_get_setup(c);
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> r(
            xcb_get_keyboard_mapping_reply(
                c, xcb_get_keyboard_mapping(c, s->min_keycode, s->max_keycode - s->min_keycode + 1),
                nullptr),
            &std::free);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
        const int per = r->keysyms_per_keycode;
        for (int k = 0; k <= s->max_keycode - s->min_keycode; ++k) {
            if (syms[k * per] == XK_x)
                return xcb_keycode_t(s->min_keycode + k);
        }
        return 0;
    }

    xcb_connection_t* c;
    xcb_window_t root;
};

} // namespace

// Key presses travel through the server and come back as events, so the tests wait for a signal
// count with QTRY_COMPARE, which keeps the event loop running. The GlobalHotkey objects live
// inside a single slot, and their grabs end with them, so the same combinations are free again for
// the next slot.
class TstGlobalHotkey : public QObject {
    Q_OBJECT
private slots:
    void keysyms_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<uint>("sym");
        // Qt::Key_X has the code of the capital letter, 0x58, while a key is found by its
        // unshifted keysym, 0x78. The Latin-1 row below needs the same step, from 0xC4 to 0xE4.
        QTest::newRow("letter is the unshifted keysym") << int(Qt::Key_X) << false << uint(XK_x);
        QTest::newRow("digit") << int(Qt::Key_7) << false << uint(XK_7);
        QTest::newRow("grave accent") << int(Qt::Key_QuoteLeft) << false << uint(XK_grave);
        QTest::newRow("shifted symbol") << int(Qt::Key_Exclam) << false << uint(XK_exclam);
        QTest::newRow("latin-1 letter") << int(Qt::Key_Adiaeresis) << false << uint(XK_adiaeresis);
        QTest::newRow("F1") << int(Qt::Key_F1) << false << uint(XK_F1);
        QTest::newRow("F12") << int(Qt::Key_F12) << false << uint(XK_F12);
        QTest::newRow("page up") << int(Qt::Key_PageUp) << false << uint(XK_Prior);
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << false << uint(XK_ISO_Left_Tab);
        QTest::newRow("print") << int(Qt::Key_Print) << false << uint(XK_Print);
        QTest::newRow("media play") << int(Qt::Key_MediaPlay) << false << uint(XF86XK_AudioPlay);
        // The keypad flag picks the keysym: Key_Plus gives XK_KP_Add with it and XK_plus without
        // it, and these are different physical keys.
        QTest::newRow("keypad digit") << int(Qt::Key_5) << true << uint(XK_KP_5);
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << true << uint(XK_KP_Add);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << true << uint(XK_KP_Enter);
        QTest::newRow("plus off the keypad") << int(Qt::Key_Plus) << false << uint(XK_plus);
        // 0 stands for a key without a keysym. A hotkey on this key cannot be registered, as
        // invalidCombinationIsNotRegistered checks.
        QTest::newRow("no X key") << int(Qt::Key_Launch0) << false << 0u;
    }
    void keysyms() {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(uint, sym);
        QCOMPARE(qtKeyToKeysym(key, keypad), sym);
    }

    void pressActivates_data() {
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QStringList>("locks");
        QTest::newRow("default pick key") << "Ctrl+Alt+X"
                                          << "ctrl+alt+x" << QStringList();
        // X matches a grab against the exact modifier state, and locks that are on are part of it.
        // A grab for Ctrl+Alt alone would miss the press in this row and in the next two.
        QTest::newRow("with caps lock on") << "Ctrl+Alt+X"
                                           << "ctrl+alt+x" << QStringList{"Caps_Lock"};
        QTest::newRow("with num lock on") << "Ctrl+Alt+X"
                                          << "ctrl+alt+x" << QStringList{"Num_Lock"};
        QTest::newRow("with both locks on") << "Ctrl+Alt+X"
                                            << "ctrl+alt+x" << QStringList{"Caps_Lock", "Num_Lock"};
        QTest::newRow("wallpaper key") << "Ctrl+Alt+`"
                                       << "ctrl+alt+grave" << QStringList();
        QTest::newRow("meta and a function key") << "Meta+F5"
                                                 << "super+F5" << QStringList();
        // On the US layout "!" is typed with Shift and 1, so the hotkey has to accept a Shift that
        // its own text does not name.
        QTest::newRow("shifted symbol needs shift") << "Ctrl+!"
                                                    << "ctrl+shift+1" << QStringList();
    }
    void pressActivates() {
        QFETCH(QString, hotkey);
        QFETCH(QString, pressed);
        QFETCH(QStringList, locks);
        GlobalHotkey hk(keys(hotkey));
        QVERIFY(hk.isRegistered());
        QThread* seenOn = nullptr;
        // With this as the context object, the lambda runs on the thread this object lives in. The
        // check below expects that to be the application's thread.
        connect(&hk, &GlobalHotkey::activated, this, [&] { seenOn = QThread::currentThread(); });
        QSignalSpy spy(&hk, &GlobalHotkey::activated);

        // A tap on a lock key toggles it, so the same loop at the end switches the locks off
        // again. The state is held by the server and would otherwise carry over into the next row.
        for (const QString& lock : locks)
            QCOMPARE(xserver->xdotool({"key", lock}), 0);
        // Caps Lock has a modifier bit of its own in the protocol. The bit for Num Lock depends on
        // the server's modifier map, so it is not checked here.
        if (locks.contains("Caps_Lock"))
            QVERIFY(serverModifiers() & XCB_MOD_MASK_LOCK);
        QCOMPARE(xserver->xdotool({"key", pressed}), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(seenOn, qApp->thread());
        // A second full press must count again, which shows that the release ended the first one.
        QCOMPARE(xserver->xdotool({"key", pressed}), 0);
        QTRY_COMPARE(spy.count(), 2);
        for (const QString& lock : locks)
            QCOMPARE(xserver->xdotool({"key", lock}), 0);
        QCOMPARE(serverModifiers() & XCB_MOD_MASK_LOCK, 0);
    }

    // A held combination is one press, however long the server repeats the key; releasing the
    // modifiers first still ends it, so the next press counts again.
    void holdingIsOnePress_data() {
        QTest::addColumn<QStringList>("release");
        // The entries are released from left to right. In the second row x goes up when Ctrl and
        // Alt are no longer held, so its release comes with other modifiers than its press.
        QTest::newRow("key first") << QStringList{"x", "alt", "ctrl"};
        QTest::newRow("modifiers first") << QStringList{"ctrl", "alt", "x"};
    }
    void holdingIsOnePress() {
        QFETCH(QStringList, release);
        GlobalHotkey hk(keys("Ctrl+Alt+X"));
        GlobalHotkey marker(keys("Ctrl+Alt+M"));
        QSignalSpy spy(&hk, &GlobalHotkey::activated);
        QSignalSpy markerSpy(&marker, &GlobalHotkey::activated);
        QCOMPARE(xserver->xdotool({"keydown", "ctrl+alt+x"}), 0);
        QTRY_COMPARE(spy.count(), 1);
        // Well past the server's repeat delay.
        QTest::qWait(1500);
        for (const QString& k : release)
            QCOMPARE(xserver->xdotool({"keyup", k}), 0);
        // The marker is pressed after the repeats and the releases, so a count that is still 1
        // when it arrives covers all of them.
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+m"}), 0);
        QTRY_COMPARE(markerSpy.count(), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+x"}), 0);
        QTRY_COMPARE(spy.count(), 2);
    }

    // Presses are reported in order, so once the marker press has arrived every earlier press
    // has been seen too.
    void otherCombinationsDoNothing() {
        GlobalHotkey hk(keys("Ctrl+Alt+X"));
        GlobalHotkey marker(keys("Ctrl+Alt+M"));
        QSignalSpy spy(&hk, &GlobalHotkey::activated);
        QSignalSpy markerSpy(&marker, &GlobalHotkey::activated);
        // Each entry misses the hotkey in one respect: a modifier is absent, Shift is added, or
        // the letter differs. Extra modifiers must not match, unlike locks.
        for (const char* k : {"x", "ctrl+x", "alt+x", "ctrl+alt+shift+x", "ctrl+alt+y"})
            QCOMPARE(xserver->xdotool({"key", QString::fromLatin1(k)}), 0);
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+m"}), 0);
        QTRY_COMPARE(markerSpy.count(), 1);
        QCOMPARE(spy.count(), 0);
    }

    void deletionUnregisters() {
        // A plain counter outlives the hotkey, so it can still be read after the delete.
        int fired = 0;
        GlobalHotkey marker(keys("Ctrl+Alt+M"));
        QSignalSpy markerSpy(&marker, &GlobalHotkey::activated);
        auto* hk = new GlobalHotkey(keys("Ctrl+Alt+X"));
        connect(hk, &GlobalHotkey::activated, this, [&] { ++fired; });
        OtherClient other;
        QVERIFY(hk->isRegistered());
        // Held system-wide: another program cannot have it.
        QVERIFY(!other.grabCtrlAltX());
        // The marker exists before the hotkey and stays after it, so deleting one object must
        // leave the grabs of others in place.
        delete hk;
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+x"}), 0);
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+m"}), 0);
        QTRY_COMPARE(markerSpy.count(), 1);
        QCOMPARE(fired, 0);
        // Released at the server: now the other program gets it, and we do not.
        QVERIFY(other.grabCtrlAltX());
        // A refused grab still yields a usable object, and isRegistered() is how the caller learns
        // of it. Once the other client lets go, a new object for the same combination succeeds.
        GlobalHotkey refused(keys("Ctrl+Alt+X"));
        QVERIFY(!refused.isRegistered());
        other.ungrabAll();
        GlobalHotkey again(keys("Ctrl+Alt+X"));
        QVERIFY(again.isRegistered());
    }

    // Two objects for one combination share one grab: both fire, and deleting one keeps the
    // other working.
    void sameCombinationTwice() {
        GlobalHotkey a(keys("Ctrl+Alt+X"));
        auto* b = new GlobalHotkey(keys("Ctrl+Alt+X"));
        QVERIFY(a.isRegistered() && b->isRegistered());
        QSignalSpy spyA(&a, &GlobalHotkey::activated);
        QSignalSpy spyB(b, &GlobalHotkey::activated);
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+x"}), 0);
        QTRY_COMPARE(spyA.count(), 1);
        // Compared without waiting: one press serves both objects, so B has fired by the time A's
        // signal is seen.
        QCOMPARE(spyB.count(), 1);
        // The grab may go only with the last object that uses it. If deleting b released it, the
        // next press would never reach a.
        delete b;
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+x"}), 0);
        QTRY_COMPARE(spyA.count(), 2);
    }

    // A new layout moves letters to other keys: the combination follows its letter. In Dvorak
    // the X is where B was, and the key where X was types Q.
    void followsTheLayout() {
        GlobalHotkey hk(keys("Ctrl+Alt+X"));
        GlobalHotkey marker(keys("Ctrl+Alt+M")); // M stays on its key
        QSignalSpy spy(&hk, &GlobalHotkey::activated);
        QSignalSpy markerSpy(&marker, &GlobalHotkey::activated);
        // The layout belongs to the server, not to this test. The guard puts it back even when a
        // failed check returns early, so later tests do not run on Dvorak.
        const auto restore = qScopeGuard([] { xserver->run("setxkbmap", {"-layout", "us"}); });
        // The new keymap reaches us a moment after the tool ends: press until it has.
        auto pressUntilSeen = [&](int count) {
            // Presses once, waits up to 200 ms for the count and tries again, for at most 10
            // seconds in all. More than one press may be counted by then, so the caller reads the
            // real count afterwards instead of assuming it.
            return QTest::qWaitFor(
                [&] {
                    xserver->xdotool({"key", "ctrl+alt+x"});
                    return QTest::qWaitFor([&] { return spy.count() >= count; }, 200);
                },
                10000);
        };
        QCOMPARE(xserver->run("setxkbmap", {"-layout", "us", "-variant", "dvorak"}), 0);
        QVERIFY(pressUntilSeen(1));
        const int seen = spy.count();
        // A grab left on the old key would fire here, since that key now types Q. The marker then
        // confirms that the press has been dealt with.
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+q"}), 0); // the key where X was
        QCOMPARE(xserver->xdotool({"key", "ctrl+alt+m"}), 0);
        QTRY_COMPARE(markerSpy.count(), 1);
        QCOMPARE(spy.count(), seen);

        QCOMPARE(xserver->run("setxkbmap", {"-layout", "us"}), 0);
        // Asks for one activation beyond those already counted, so the earlier ones cannot satisfy
        // it: with seen at 1, the count must reach 2.
        QVERIFY(pressUntilSeen(seen + 1));
    }

    void invalidCombinationIsNotRegistered() {
        QVERIFY(!GlobalHotkey(keys("")).isRegistered());
        QVERIFY(!GlobalHotkey(keys("Ctrl+Launch (0)")).isRegistered());
        // With false as the second argument the constructor leaves the combination ungrabbed.
        // setRegistered() returns whether the change worked, not the new state, so switching off
        // returns true as well while isRegistered() turns false.
        GlobalHotkey manual(keys("Ctrl+Alt+X"), false);
        QVERIFY(!manual.isRegistered());
        QVERIFY(manual.setRegistered(true));
        QVERIFY(manual.setRegistered(false));
        QVERIFY(!manual.isRegistered());
    }
};

VESPERLY_X11_TEST_MAIN(TstGlobalHotkey)

#include "tst_globalhotkey.moc"
