import QtQuick 2.15
import "com"
import "com/com.js" as Com
import "com/ui.js" as UI

// The bar on the left: one button per screen, the import button and the settings button.
Rectangle {
    id: root

    property var currentNavBtn: colBtn
    property int initYOffset: 0
    property int curIndex: 0

    function go(i) {
        navCol.children[i].click()
    }

    function onKeysPressed(event) {
        if (event.key === Qt.Key_Tab)
            go((curIndex + 1) % navCol.children.length)
    }

    width: UI.nav_width
    color: UI.c_nav_bg

    Rectangle {
        id: curTabLabel
        x: 0
        y: root.initYOffset
        z: 0
        width: 70
        height: 52
        color: UI.c_nav_line

        Behavior on y {
            NumberAnimation {
                duration: 120
            }
        }

        Rectangle {
            width: 3
            height: parent.height
            color: UI.c_white
        }
    }

    Column {
        id: navCol
        y: 10
        z: 1
        width: parent.width
        spacing: 20

        NavBtn {
            id: colBtn
            st: 1
            img: Com.img_logo
            function reset() {
                img = Com.img_logo
                st = 0
            }
            function click() {
                if (st !== 0)
                    return
                root.currentNavBtn.reset()
                img = Com.img_logo
                root.currentNavBtn = colBtn
                curTabLabel.y = root.initYOffset
                pageLoader.source = Qt.resolvedUrl("Collect/Collect.qml")
                st = 1
                root.curIndex = 0
            }
        }

        NavBtn {
            id: bookBtn
            img: Com.img_kindle
            function reset() {
                img = Com.img_kindle
                st = 0
            }
            function click() {
                if (st !== 0)
                    return
                root.currentNavBtn.reset()
                img = Com.img_kindle
                root.currentNavBtn = bookBtn
                curTabLabel.y = curTabLabel.height + root.initYOffset
                pageLoader.source = Qt.resolvedUrl("Book/Book.qml")
                st = 1
                root.curIndex = 1
            }
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        spacing: 8

        Btn {
            id: btn_imp
            color: UI.c_none
            text: "●"
            text_size: UI.nav_btn_imp_font_size
            // The path of the last Kindle import, shown while the pointer is on the button. It
            // replaces no other status unless there is a path, and leaving takes away only it.
            property string shown: ""
            function onGetLastPath(arr) {
                if (!arr || arr.length === 0 || !arr[0] || !inside)
                    return
                shown = arr[0]
                Com.st(0, shown)
            }
            function click() {
                fileDialog.open()
            }
            function fkEntered() {
                $app.getLastPath(btn_imp)
            }
            function fkExited() {
                if (shown !== "" && window.title === shown)
                    Com.st(0, "")
                shown = ""
            }
        }

        Btn {
            id: btn_more
            color: UI.c_none
            text: "≡"
            text_color: UI.c_text_light
            text_size: UI.nav_btn_more_font_size
            function click() {
                about.op()
            }
        }
    }
}
