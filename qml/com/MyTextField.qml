import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// A one-line field; with range [min, max] it keeps only whole numbers inside the range, cutting
// back the last character of anything else. submit() runs when the field loses the focus.
TextField {
    id: root

    property var range

    function submit() {}

    function val(s) {
        if (!range)
            return true
        return /^\d+$/.test(s) && Number(s) >= Number(range[0]) && Number(s) <= Number(range[1])
    }

    // As high as the font needs: a fixed height cut the letters in half.
    height: Math.max(UI.field_line_height, implicitHeight)
    topPadding: UI.about_field_padding
    bottomPadding: UI.about_field_padding
    font.family: UI.font_family
    font.pointSize: UI.my_feild_font_size
    color: UI.c_text_light
    selectByMouse: true
    horizontalAlignment: TextInput.AlignLeft
    background: Rectangle {
        color: UI.c_field_bg
    }
    onTextChanged: {
        if (text !== "" && !val(text))
            text = text.slice(0, -1)
    }
    onActiveFocusChanged: {
        if (!activeFocus)
            root.submit()
    }
}
