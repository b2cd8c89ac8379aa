import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// Shows the key combination pressed while it has the focus. A key pressed without modifiers
// (other than a function key) becomes Ctrl+Alt+key. submit() runs when the focus leaves.
TextField {
    id: root

    function submit() {}

    function comboText(key, modifiers) {
        var name = $app.getKeyName(key, modifiers)
        if (name.indexOf("+") < 0 && !/^F\d+$/.test(name))
            name = "Ctrl+Alt+" + name
        return name
    }

    height: 23
    font.family: UI.font_family
    font.pointSize: UI.my_feild_font_size
    color: activeFocus ? UI.c_text_light : UI.c_hotkey_idle
    horizontalAlignment: TextInput.AlignLeft
    background: Rectangle {
        color: UI.c_field_bg
    }

    Keys.onPressed: {
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            return
        // The combination replaces the text; the typed character itself is not inserted.
        event.accepted = true
        root.text = comboText(event.key, event.modifiers)
    }
    onActiveFocusChanged: {
        if (!activeFocus)
            root.submit()
    }
}
