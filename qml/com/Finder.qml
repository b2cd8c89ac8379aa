import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// The find bar over the editor or the detail view. Return finds the next hit, Shift+Return the
// previous one; the screen declares find() (search with find0 and select the hit) and clear().
Popup {
    id: root

    property int lastIndex: -1
    // 0 forward, 1 backward.
    property int direction: 0
    property alias text: field.text
    // The last search's miss in words ("" after a hit or before any search).
    property string missText: ""

    function find() {}
    function clear() {}

    function txt() {
        return field.text
    }

    // The position of the next hit of the search text in txt in the current direction, or -1.
    // Case is ignored; a miss leaves lastIndex where it was.
    function find0(txt) {
        var k = field.text.toLowerCase()
        if (k === "" || !txt)
            return -1
        var s = String(txt).toLowerCase()
        var hit
        if (direction === 0) {
            hit = s.indexOf(k, lastIndex >= 0 ? lastIndex + k.length : 0)
        } else {
            var end = lastIndex >= 0 ? lastIndex : s.length
            // The last hit that ends at or before end.
            hit = end - k.length < 0 ? -1 : s.lastIndexOf(k, end - k.length)
        }
        if (hit < 0) {
            missText = lastIndex >= 0 ? qsTr("No further match") : qsTr("No match")
            return -1
        }
        missText = ""
        lastIndex = hit
        return hit
    }

    // Over a MyEditorPopup: select the next hit in its text. False when the editor is not open.
    function findIn(editor) {
        if (!editor || !editor.visible)
            return false
        editor.select(find0(editor.text), txt())
        return true
    }

    // Clears the editor's selection and gives it the focus back. False when it is not open.
    function clearIn(editor) {
        if (!editor || !editor.visible)
            return false
        editor.area.deselect()
        editor.area.forceActiveFocus()
        return true
    }

    function op() {
        open()
        field.forceActiveFocus()
        field.selectAll()
    }

    width: parent ? parent.width + UI.nav_width : 0
    height: 30
    x: parent ? parent.width - width : 0
    y: 0
    z: 100
    padding: 0
    focus: true
    background: null

    onClosed: {
        lastIndex = -1
        missText = ""
        root.clear()
    }

    TextField {
        id: field
        objectName: "finder_field"
        anchors.fill: parent
        font.family: UI.font_family
        font.pointSize: UI.normal_font_size
        color: UI.c_text_light
        focus: true
        selectByMouse: true
        placeholderText: qsTr("Find (Return: next, Shift+Return: previous)")
        placeholderTextColor: UI.c_placeholder
        background: Rectangle {
            color: UI.c_finder_bg
        }

        Text {
            id: miss
            objectName: "finder_miss"
            anchors.right: parent.right
            anchors.rightMargin: UI.status_padding
            anchors.verticalCenter: parent.verticalCenter
            visible: root.missText !== ""
            text: root.missText
            textFormat: Text.PlainText
            color: UI.c_notice
            font.family: UI.font_family
            font.pointSize: UI.normal_font_size
        }
        rightPadding: miss.visible ? miss.width + 2 * UI.status_padding : padding
        Accessible.name: qsTr("Find")
        onTextChanged: {
            root.lastIndex = -1
            root.missText = ""
        }
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                root.direction = (event.modifiers & Qt.ShiftModifier) ? 1 : 0
                root.find()
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                root.close()
            }
        }
    }
}
