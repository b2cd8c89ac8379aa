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
            tip: qsTr("Collections (Tab)")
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
            tip: qsTr("Books and notes (Tab)")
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
            // The path of the last import, asked for when the pointer comes to the button and
            // shown in its tooltip.
            property string lastPath: ""
            tip: lastPath !== "" ? qsTr("Import Kindle clippings, pictures or .vy files…")
                                   + "\n" + qsTr("Last import: %1").arg(lastPath)
                                 : qsTr("Import Kindle clippings, pictures or .vy files…")
            function onGetLastPath(arr) {
                lastPath = arr && arr.length > 0 && arr[0] ? String(arr[0]) : ""
            }
            function click() {
                window.openImportDialog()
            }
            function fkEntered() {
                $app.getLastPath(btn_imp)
            }
        }

        Btn {
            id: btn_more
            color: UI.c_none
            text: "≡"
            text_color: UI.c_text_light
            text_size: UI.nav_btn_more_font_size
            tip: qsTr("Settings")
            function click() {
                about.op()
            }
        }
    }
}
