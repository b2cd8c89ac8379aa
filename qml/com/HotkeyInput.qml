import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// Shows the key combination pressed while it has the focus. A key pressed without modifiers
// (other than a function key) becomes Ctrl+Alt+key. Lone modifiers, Escape and Tab are no
// combination and leave the text as it was; submit() runs when the focus leaves, and the
// screen's version stores only a complete combination (complete(text)).
TextField {
    id: root

    function submit() {}

    // A combination ends in a key, not in a "+" that waits for one (a trailing "++" is the plus key).
    function complete(t) {
        var s = String(t)
        return s !== "" && (!/\+$/.test(s) || /\+\+$/.test(s))
    }

    function isModifierKey(key) {
        return key === Qt.Key_Shift || key === Qt.Key_Control || key === Qt.Key_Alt
                || key === Qt.Key_Meta || key === Qt.Key_AltGr || key === Qt.Key_Super_L
                || key === Qt.Key_Super_R || key === Qt.Key_CapsLock || key === Qt.Key_NumLock
    }

    // The text of the combination, or "" when the press is none.
    function comboText(key, modifiers) {
        if (isModifierKey(key) || key === Qt.Key_Escape || key === Qt.Key_Tab
                || key === Qt.Key_Backtab || key === 0 || key === Qt.Key_unknown)
            return ""
        // The keypad's digits and symbols are the same keys to the desktop.
        var name = $app.getKeyName(key, modifiers & ~Qt.KeypadModifier)
        if (!complete(name))
            return ""
        if (name.indexOf("+") < 0 && !/^F\d+$/.test(name))
            name = "Ctrl+Alt+" + name
        return name
    }

    height: Math.max(UI.field_line_height, implicitHeight)
    topPadding: UI.about_field_padding
    bottomPadding: UI.about_field_padding
    font.family: UI.font_family
    font.pointSize: UI.my_feild_font_size
    color: activeFocus ? UI.c_text_light : UI.c_hotkey_idle
    horizontalAlignment: TextInput.AlignLeft
    background: Rectangle {
        color: UI.c_field_bg
    }

    Keys.onPressed: {
        // Tab moves the focus on, Escape closes the popup: neither is a combination.
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab
                || event.key === Qt.Key_Escape)
            return
        // The combination replaces the text; the typed character itself is not inserted.
        event.accepted = true
        var name = comboText(event.key, event.modifiers)
        if (name !== "")
            root.text = name
    }
    onActiveFocusChanged: {
        if (!activeFocus)
            root.submit()
    }
}
