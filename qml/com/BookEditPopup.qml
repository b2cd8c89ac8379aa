import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// The book form: name, author and date. The screen declares submit() and cancel(); closing the
// form in any way cancels.
Popup {
    id: root

    // The book being edited; 0 for a new one.
    property int bid: 0
    property bool cancelling: false

    function submit() {}
    function cancel() {}

    // True when every field is filled in (the date as year/month/day); otherwise the form says
    // what is missing and puts the cursor there.
    function complete() {
        var d = getData()
        var missing = [[d[0] === "", tf_book_name, qsTr("Enter the book's name.")],
                       [d[1] === "", tf_author_name, qsTr("Enter the author's name.")],
                       [!/^\d{4}\/\d{2}\/\d{2}$/.test(d[2]), di_date,
                        qsTr("Enter the date as year/month/day, such as 2024/05/31.")]]
        for (var i = 0; i < missing.length; i++) {
            if (missing[i][0]) {
                hint.text = missing[i][2]
                missing[i][1].forceActiveFocus()
                return false
            }
        }
        hint.text = ""
        return true
    }

    function setData(name, author, date, id) {
        hint.text = ""
        tf_book_name.text = name || ""
        tf_author_name.text = author || ""
        di_date.text = date || ""
        bid = id || 0
    }
    function op(name, author, date, id) {
        setData(name, author, date, id)
        open()
        tf_book_name.forceActiveFocus()
    }
    function getData() {
        return [tf_book_name.text.trim(), tf_author_name.text.trim(), di_date.text.trim()]
    }
    function cl() {
        setData()
        if (!cancelling) {
            cancelling = true
            close()
            cancelling = false
        }
    }

    width: 280
    height: form.implicitHeight + 2 * UI.book_form_padding
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    modal: true
    focus: true
    background: Rectangle {
        color: UI.c_none
    }

    onClosed: {
        if (cancelling)
            return
        cancelling = true
        root.cancel()
        cancelling = false
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: UI.c_field_light_bg
    }

    Column {
        id: form
        anchors.fill: parent
        anchors.margins: UI.book_form_padding
        spacing: 8
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                root.submit()
            }
        }

        TextField {
            id: tf_book_name
            objectName: "tf_book_name"
            width: parent.width
            placeholderText: qsTr("Book Name")
            Accessible.name: qsTr("Book Name")
            font.family: UI.font_family
            font.pointSize: UI.book_edit_label_font_size
            color: UI.c_text
            wrapMode: TextInput.Wrap
            selectByMouse: true
            maximumLength: 50
            focus: true
        }

        TextField {
            id: tf_author_name
            objectName: "tf_author_name"
            width: parent.width
            placeholderText: qsTr("Author Name")
            Accessible.name: qsTr("Author Name")
            font.family: UI.font_family
            font.pointSize: UI.book_edit_label_font_size
            color: UI.c_text
            wrapMode: TextInput.Wrap
            selectByMouse: true
            maximumLength: 50
        }

        DateInput {
            id: di_date
            objectName: "di_date"
            width: parent.width
            font.pointSize: UI.book_edit_label_font_size
            color: UI.c_text
            Accessible.name: qsTr("Date (year/month/day)")
        }

        Text {
            id: hint
            objectName: "book_form_hint"
            width: parent.width
            visible: text !== ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: UI.c_danger
            font.family: UI.font_family
            font.pointSize: UI.hint_font_size
        }

        Btn {
            anchors.horizontalCenter: parent.horizontalCenter
            color: UI.c_black
            text: qsTr("OK")
            width: Math.max(50, t.implicitWidth + 16)
            function click() {
                root.submit()
            }
        }
    }

    Btn {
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

    Component.onCompleted: tf_book_name.forceActiveFocus()
}
