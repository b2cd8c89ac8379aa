import QtQuick 2.15
import "ui.js" as UI

// The title bar of the frameless Windows window: product name, status text, import button for a
// previewed exchange file, and the window buttons. The bar drags the window.
Rectangle {
    id: root

    property var win
    property alias title: title_text.text
    property alias showImportBtn: importBtn.visible

    readonly property int btnsWidth: 3 * minBtn.width + (importBtn.visible ? importBtn.width : 0)

    height: 30
    color: UI.c_title_bg

    MouseArea {
        property point clickPos: Qt.point(0, 0)
        anchors.fill: parent
        anchors.rightMargin: root.btnsWidth
        onPressed: clickPos = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            root.win.setX(root.win.x + mouse.x - clickPos.x)
            root.win.setY(root.win.y + mouse.y - clickPos.y)
        }
    }

    Row {
        id: row
        anchors.fill: parent

        Item {
            width: 10
            height: 1
        }

        Text {
            id: name
            width: 80
            height: parent.height
            text: qsTr("Vesperly")
            color: UI.c_text_light
            font.family: UI.font_family
            font.pointSize: UI.small_font_size
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
        }

        Text {
            id: title_text
            width: row.width - name.width - root.btnsWidth - 10
            height: parent.height
            color: UI.c_text_light
            font.family: UI.font_family
            font.pointSize: UI.small_font_size
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
        }

        MyBtn {
            id: importBtn
            width: 38
            height: 26
            radius: 1
            visible: false
            color: UI.c_none
            text: "●"
            text_size: UI.title_btn_font_size
            text_color: UI.c_title_btn
            mask_color: UI.c_title_btn_mask
            hover_color: UI.c_title_btn_hover
            function click() {
                window.import_total = 1
                window.importVY()
            }
        }

        MyBtn {
            id: minBtn
            width: 38
            height: 26
            radius: 1
            color: UI.c_none
            text: "-"
            text_size: UI.title_btn_big_font_size
            text_voff: -2
            text_color: UI.c_title_btn
            mask_color: UI.c_title_btn_mask
            hover_color: UI.c_title_btn_hover
            function click() {
                root.win.showMinimized()
            }
        }

        MyBtn {
            width: 38
            height: 26
            radius: 1
            color: UI.c_none
            text: "□"
            text_bold: true
            text_size: UI.btn_text_font_size
            text_voff: -2
            text_color: UI.c_title_btn
            mask_color: UI.c_title_btn_mask
            hover_color: UI.c_title_btn_hover
            function click() {
                if (root.win.width === root.win.screen.width)
                    root.win.showNormal()
                else
                    root.win.showMaximized()
            }
        }

        MyBtn {
            width: 38
            height: 26
            radius: 1
            color: UI.c_none
            text: "x"
            text_size: UI.more_font_size
            text_voff: -2
            text_color: UI.c_title_btn
            mask_color: UI.c_danger_mask
            hover_color: UI.c_danger
            function click() {
                Qt.quit()
            }
        }
    }
}
