import QtQuick 2.15
import QtQuick.Controls 2.15

// A one-line prompt (a name, a password). Instances may declare their own submit() and cancel();
// otherwise the delegate's onSubmit() and onCancel() are called. Closing in any way cancels.
Popup {
    id: root

    property var placeholder: ""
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

    width: 250
    height: 40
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

    TextField {
        id: popup_text
        anchors.fill: parent
        font.family: "Arial"
        font.pointSize: 16
        color: "#080808"
        wrapMode: TextInput.Wrap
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

    Btn {
        id: btn_x
        z: 10
        width: 30
        height: 30
        radius: width / 2
        color: "black"
        text: "X"
        text_size: 18
        x: parent.width - width / 2
        y: -height / 2
        function click() {
            root.cancel()
        }
    }

    Btn {
        id: btn_ok
        z: 10
        color: "black"
        text: qsTr("OK")
        anchors.top: parent.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        function click() {
            root.submit()
        }
    }
}
