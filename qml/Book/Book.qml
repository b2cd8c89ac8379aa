import QtQuick 2.15
import "../com/ui.js" as UI

// The books screen's place in the window. It keeps the page contract (the signals and the key
// path that lets Tab switch screens); its lists come with the books screen itself.
Rectangle {
    id: root

    signal st(int type, string tip)
    signal tipsInfo(string txt)
    signal key(var e)

    function fuckFocus() {
        focusItem.forceActiveFocus()
    }

    color: UI.c_page_bg

    Text {
        objectName: "book_empty_hint"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, implicitWidth)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: qsTr("No books yet. Connect your Kindle and import its \"My Clippings.txt\" with the import button on the left.")
        font.family: UI.font_family
        font.pointSize: UI.hint_font_size
        color: UI.c_muted
    }

    Item {
        id: focusItem
        anchors.fill: parent
        focus: true
        Keys.onPressed: {
            event.accepted = true
            root.key(event)
        }
    }

    Component.onCompleted: fuckFocus()
}
