import QtQuick 2.15
import QtQuick.Controls 2.15
import "com.js" as Com
import "ui.js" as UI

// One item row: a date header per day, the yes/no of a pending encryption, the main image, the
// text with search hits marked, the time and the tags.
Rectangle {
    id: pkRow

    property alias btn_no: btn_no

    function updateTags(t) {
        tag_line.tag_ids = t
    }

    width: pk_list_view.width
    height: col.height + 20
    color: "transparent"

    Column {
        id: col
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: UI.ui_pk_list_margin
        anchors.leftMargin: UI.ui_pk_list_margin
        anchors.rightMargin: UI.ui_pk_list_margin
        spacing: UI.ui_pk_cont_space

        Rectangle {
            visible: visible_date
            width: 100
            height: UI.ui_date_height
            radius: 10
            color: "black"
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                anchors.centerIn: parent
                text: date_str
                color: "white"
                font.family: "Arial"
                font.bold: true
                font.pointSize: UI.date_font_size
            }
        }

        Row {
            visible: jm_ensure
            layoutDirection: Qt.RightToLeft
            anchors.right: parent.right
            spacing: 8

            Btn {
                id: btn_no
                visible: jm_ensure
                text: "no"
                color: Qt.rgba(0, 0, 0, 0.9)
                function click() {
                    root.ensureNo(index)
                }
            }

            Btn {
                text: "yes"
                color: Qt.rgba(0, 0, 0, 0.9)
                function click() {
                    root.ensureYes(index)
                }
            }
        }

        MyImage {
            visible: img !== ""
            img_radius: 5
            anchors.horizontalCenter: parent.horizontalCenter
            source: img === "" ? "" : (jm ? Com.img_logo : img_path)
            property var size: jm ? [48, 48] : Com.calImgSizeByWidth(src_w, src_h,
                                                                     pk_list.width - 100)
            width: size[0]
            height: size[1]
        }

        TextArea {
            visible: simple_html !== ""
            width: pkRow.width - 2 * UI.ui_pk_text_margin
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 0
            readOnly: true
            textFormat: TextEdit.RichText
            renderType: Text.NativeRendering
            text: root.viewCont(jm, simple_html)
            font.family: "Arial"
            font.pointSize: UI.ui_font_pk
            color: "#080808"
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            background: null
        }

        Row {
            anchors.right: parent.right
            layoutDirection: Qt.RightToLeft
            spacing: 20

            Text {
                id: time_text
                visible: visible_time
                text: time_str
                font.family: "Arial"
                font.pointSize: UI.ui_font_pk_time
                color: "#898989"
            }

            TagLine {
                id: tag_line
                width: col.width - time_text.width - 20
                layoutDirection: Qt.RightToLeft
                delegate: tag_view.tagManager
                tag_ids: tags
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: UI.ui_separate_height
        color: UI.ui_separate_color
    }

    Rectangle {
        visible: pkRow.ListView.isCurrentItem
        x: 0
        y: 0
        width: 6
        height: Math.min(pkRow.height, 50)
        color: UI.ui_highlight_color
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            pk_list_view.currentIndex = index
            col_list_view.forceActiveFocus()
            // Leave the press to the tag line and the yes/no buttons underneath.
            if (jm_ensure || (tags !== "" && mouse.y > pkRow.height - 30)) {
                mouse.accepted = false
                return
            }
            if (mouse.button === Qt.RightButton)
                root.openMenu(index)
        }
        onDoubleClicked: root.openEditPopup()
    }
}
