import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// One note row in the list layout: the day pill when a new day starts, the text (a reader's
// remark right-aligned and grey, a highlight left-aligned in black), then the time, the position
// and the tags. Data in as properties, actions out as signals (see ComponentPK.qml).
Rectangle {
    id: noteRow

    property bool showDate: false
    property string dateText: ""
    property bool showTime: false
    property string timeText: ""
    // The rendered text with the search hit marked.
    property string shownText: ""
    property bool remark: false
    // Page and positions as one text ("p. 22 · 335-336").
    property string place: ""
    property string tags: ""
    property var tagDelegate: null
    property bool current: false

    signal selected
    signal menuRequested
    signal editRequested

    function updateTags(t) {
        tag_line.tag_ids = t
    }

    height: col.height + 2 * UI.ui_pk_list_margin
    color: UI.c_none

    Column {
        id: col
        y: UI.ui_pk_list_margin
        x: 8
        width: noteRow.width - 16
        spacing: UI.ui_pk_list_margin

        Item {
            visible: noteRow.showDate
            width: parent.width
            height: date_pill.height + 2 * UI.note_date_space

            Rectangle {
                id: date_pill
                objectName: "date_pill"
                anchors.centerIn: parent
                width: Math.max(100, date_text.implicitWidth + 2 * UI.ui_date_padding)
                height: Math.max(UI.ui_date_height, date_text.implicitHeight + 4)
                radius: height / 2
                color: UI.c_pill_bg

                Text {
                    id: date_text
                    anchors.centerIn: parent
                    text: noteRow.dateText
                    textFormat: Text.PlainText
                    color: UI.c_text_light
                    font.family: UI.font_family
                    font.bold: true
                    font.pointSize: UI.date_font_size
                }
            }
        }

        TextArea {
            id: note_text
            objectName: "note_text"
            width: noteRow.width - UI.note_text_margin
            padding: 0
            readOnly: true
            textFormat: TextEdit.RichText
            renderType: Text.NativeRendering
            text: noteRow.shownText
            font.family: UI.font_family
            font.pointSize: UI.note_font_size
            color: noteRow.remark ? UI.c_remark : UI.c_text
            horizontalAlignment: noteRow.remark ? TextEdit.AlignRight : TextEdit.AlignLeft
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            background: null
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: UI.ui_pk_cont_space
            layoutDirection: Qt.RightToLeft
            spacing: UI.ui_pk_cont_space

            Text {
                id: time_text
                objectName: "note_time"
                visible: noteRow.showTime
                text: noteRow.timeText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                font.family: UI.font_family
                font.pointSize: UI.ui_font_pk_time
                color: UI.c_muted
            }

            Text {
                id: pos_text
                objectName: "note_pos"
                text: noteRow.place
                textFormat: Text.PlainText
                font.family: UI.font_family
                font.pointSize: UI.ui_font_pk_time
                color: UI.c_muted
            }

            TagLine {
                id: tag_line
                width: col.width - time_text.width - pos_text.width - 3 * UI.ui_pk_cont_space
                layoutDirection: Qt.RightToLeft
                delegate: noteRow.tagDelegate
                tag_ids: noteRow.tags
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: UI.ui_separate_height
        color: UI.ui_separate_color
    }

    // Beside the text, not beside the day pill above it.
    Rectangle {
        objectName: "current_bar"
        visible: noteRow.current
        y: col.y + note_text.y
        width: UI.current_bar_width
        height: Math.min(noteRow.height - y, 50)
        color: UI.ui_highlight_color
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            noteRow.selected()
            // Leave the press to the tag line underneath.
            if (noteRow.tags !== "" && mouse.y > noteRow.height - 30) {
                mouse.accepted = false
                return
            }
            if (mouse.button === Qt.RightButton)
                noteRow.menuRequested()
        }
        onDoubleClicked: noteRow.editRequested()
    }
}
