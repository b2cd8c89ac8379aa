import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// A one-line prompt (a name, a password): one line that scrolls as the user types, under a title
// that says what it asks (the placeholder repeats it while the field is empty). Instances may declare their own submit() and cancel();
// otherwise the delegate's onSubmit() and onCancel() are called. Closing in any way cancels.
Popup {
    id: root

    property string title: ""
    property string placeholder: title
    property bool pwd: false
    property var delegate: null
    property alias text: popup_text.text
    property bool cancelling: false

    function op() {
        open()
        popup_text.forceActiveFocus()
    }
    function submit() {
        if (delegate)
            delegate.onSubmit()
    }
    function cancel() {
        clear()
        if (!cancelling) {
            cancelling = true
            close()
            cancelling = false
        }
        if (delegate)
            delegate.onCancel()
    }
    function clear() {
        popup_text.text = ""
        closePolicy = Popup.CloseOnEscape
    }

    width: Math.max(UI.field_min_width, title_text.implicitWidth + 40)
    height: UI.field_height
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    modal: true
    focus: true

    onClosed: {
        // cancel() closes the popup itself; run it once per close.
        if (cancelling)
            return
        cancelling = true
        root.cancel()
        cancelling = false
    }

    // The panel behind the title, the field and its buttons, so nothing of the page runs
    // through them.
    Rectangle {
        objectName: "field_panel"
        z: -1
        x: -UI.popup_padding
        y: -(root.title !== "" ? title_text.implicitHeight + 14 : 0) - UI.popup_padding
        width: root.width + 2 * UI.popup_padding
        height: -y + root.height + btn_ok.height + 10 + UI.popup_padding
        radius: 6
        color: UI.c_popup_bg
        border.color: UI.c_popup_border
        border.width: 1
    }

    TextField {
        id: popup_text
        anchors.fill: parent
        font.family: UI.font_family
        font.pointSize: UI.field_font_size
        color: UI.c_text
        selectByMouse: true
        focus: true
        placeholderText: root.placeholder
        echoMode: root.pwd ? TextInput.Password : TextInput.Normal
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                root.submit()
            } else if (event.key === Qt.Key_W && event.modifiers === Qt.ControlModifier) {
                event.accepted = true
                root.cancel()
            }
        }
    }

    Rectangle {
        visible: root.title !== ""
        anchors.bottom: parent.top
        anchors.bottomMargin: 6
        anchors.left: parent.left
        width: title_text.implicitWidth + 2 * UI.ui_date_padding
        height: title_text.implicitHeight + 8
        radius: height / 2
        color: UI.c_pill_bg
    }

    Text {
        id: title_text
        objectName: "field_title"
        visible: root.title !== ""
        anchors.bottom: parent.top
        anchors.bottomMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: UI.ui_date_padding
        text: root.title
        textFormat: Text.PlainText
        font.family: UI.font_family
        font.bold: true
        font.pointSize: UI.normal_font_size
        color: UI.c_text_light
    }

    Btn {
        id: btn_x
        z: 10
        width: 30
        height: 30
        radius: width / 2
        color: UI.c_black
        text: "X"
        tip: qsTr("Close")
        text_size: UI.field_font_size
        x: parent.width - width / 2
        y: -height / 2
        function click() {
            root.cancel()
        }
    }

    Btn {
        id: btn_ok
        z: 10
        color: UI.c_black
        text: qsTr("OK")
        anchors.top: parent.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        function click() {
            root.submit()
        }
    }
}
