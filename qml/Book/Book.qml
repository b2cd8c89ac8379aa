import QtQuick 2.15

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

    color: "#FFFFFF"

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
