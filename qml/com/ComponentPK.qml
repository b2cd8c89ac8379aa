import QtQuick 2.15
import QtQuick.Controls 2.15
import "com.js" as Com
import "ui.js" as UI

// One item row: a date pill per day, the yes/no of a pending encryption, the main image, the
// text with search hits marked, the time and the tags.
//
// The row takes its data as properties and reports what the user does as signals; the screen
// binds the one and connects the other, the row knows nothing of the screen:
//     delegate: ComponentPK {
//         width: pk_list_view.width; dateText: model.date_str; ...
//         onSelected: pk_list_view.currentIndex = index
//         onMenuRequested: Collect.openMenu(index)
//     }
Rectangle {
    id: pkRow

    property bool showDate: false
    property string dateText: ""
    property bool showTime: false
    property string timeText: ""
    // The text as shown (rich text: search hits marked, an encrypted item's short piece).
    property string shownText: ""
    property string img: ""
    property string imgPath: ""
    property int imgWidth: 0
    property int imgHeight: 0
    property bool encrypted: false
    // An encryption or decryption waits for the user's yes or no.
    property bool asking: false
    property string tags: ""
    property var tagDelegate: null
    property bool current: false

    signal selected
    signal menuRequested
    signal editRequested
    signal encryptionAnswered(bool yes)
    // The text was pressed: it keeps the focus, so its selection can be copied (Ctrl+C).
    signal textPressed
    // Any other key pressed while the text has the focus, for the screen to handle.
    signal textKeyPressed(var event)
    signal linkActivated(string link)

    height: col.height + 20
    color: UI.c_none

    // Under the content: the text, the tag line and the yes/no buttons get their own presses.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            pkRow.selected()
            if (mouse.button === Qt.RightButton)
                pkRow.menuRequested()
        }
        onDoubleClicked: pkRow.editRequested()
    }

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
            id: date_pill
            objectName: "date_pill"
            visible: pkRow.showDate
            width: date_text.implicitWidth + 2 * UI.ui_date_padding
            height: Math.max(UI.ui_date_height, date_text.implicitHeight + 4)
            radius: height / 2
            color: UI.c_pill_bg
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                id: date_text
                anchors.centerIn: parent
                text: pkRow.dateText
                textFormat: Text.PlainText
                color: UI.c_text_light
                font.family: UI.font_family
                font.bold: true
                font.pointSize: UI.date_font_size
            }
        }

        Row {
            visible: pkRow.asking
            layoutDirection: Qt.RightToLeft
            anchors.right: parent.right
            spacing: 8

            Btn {
                text: qsTr("no")
                color: UI.c_round_btn
                function click() {
                    pkRow.encryptionAnswered(false)
                }
            }

            Btn {
                objectName: "btn_yes"
                text: qsTr("yes")
                color: UI.c_round_btn
                function click() {
                    pkRow.encryptionAnswered(true)
                }
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pkRow.encrypted ? qsTr("Store it encrypted?") : qsTr("Store it decrypted?")
                textFormat: Text.PlainText
                font.family: UI.font_family
                font.pointSize: UI.ui_font_pk_time
                color: UI.c_muted
            }
        }

        MyImage {
            visible: pkRow.img !== ""
            img_radius: 5
            anchors.horizontalCenter: parent.horizontalCenter
            source: pkRow.img === "" ? "" : (pkRow.encrypted ? Com.img_logo : pkRow.imgPath)
            property var size: pkRow.encrypted ? [48, 48] : Com.calImgSizeByWidth(
                                                      pkRow.imgWidth, pkRow.imgHeight,
                                                      col.width - 80)
            width: size[0]
            height: size[1]
        }

        TextArea {
            visible: pkRow.shownText !== ""
            width: col.width
            padding: 0
            readOnly: true
            textFormat: TextEdit.RichText
            renderType: Text.NativeRendering
            text: pkRow.shownText
            font.family: UI.font_family
            font.pointSize: UI.ui_font_pk
            color: UI.c_text
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: false
            background: null
            onPressed: {
                pkRow.textPressed()
                // Inside the list's focus scope the press alone leaves the focus elsewhere.
                forceActiveFocus()
                if (event.button === Qt.RightButton)
                    pkRow.menuRequested()
            }
            onLinkActivated: pkRow.linkActivated(link)
            // A link shows the hand; elsewhere the text shows it can be selected.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
            Keys.onPressed: {
                // A modifier alone is the start of Ctrl+C, not a key of the list.
                if (event.matches(StandardKey.Copy) || event.matches(StandardKey.SelectAll)
                        || event.key === Qt.Key_Control || event.key === Qt.Key_Shift
                        || event.key === Qt.Key_Alt || event.key === Qt.Key_Meta)
                    return
                event.accepted = true
                pkRow.textKeyPressed(event)
            }
        }

        Row {
            anchors.right: parent.right
            layoutDirection: Qt.RightToLeft
            spacing: 20

            Text {
                id: time_text
                visible: pkRow.showTime
                text: pkRow.timeText
                font.family: UI.font_family
                font.pointSize: UI.ui_font_pk_time
                color: UI.c_muted
            }

            TagLine {
                objectName: "pk_tag_line"
                width: col.width - time_text.width - 20
                layoutDirection: Qt.RightToLeft
                delegate: pkRow.tagDelegate
                tag_ids: pkRow.tags
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: UI.ui_separate_height
        color: UI.ui_separate_color
    }

    // The current row's bar, beside the item itself (below the day's date pill).
    Rectangle {
        objectName: "current_marker"
        visible: pkRow.current
        x: 0
        y: date_pill.visible ? col.y + date_pill.height + col.spacing / 2 : 0
        width: UI.current_bar_width
        height: pkRow.height - y - UI.ui_separate_height
        color: UI.ui_highlight_color
    }
}
