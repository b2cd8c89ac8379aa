import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// One note row in the compact layout: the text alone, a remark right-aligned and grey.
// Data in as properties, actions out as signals (see ComponentPK.qml).
Rectangle {
    id: noteRow

    property string shownText: ""
    property bool remark: false
    property bool current: false

    signal selected
    signal menuRequested
    signal editRequested

    function updateTags(t) {}

    height: text_area.height + UI.ui_pk_text_margin
    color: UI.c_none

    TextArea {
        id: text_area
        objectName: "note_text"
        x: 10
        y: UI.ui_pk_text_margin / 2
        width: noteRow.width - 20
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

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: UI.ui_separate_height
        color: UI.ui_separate_color
    }

    Rectangle {
        objectName: "current_bar"
        visible: noteRow.current
        width: UI.current_bar_width
        height: Math.min(noteRow.height, 50)
        color: UI.ui_highlight_color
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            noteRow.selected()
            if (mouse.button === Qt.RightButton)
                noteRow.menuRequested()
        }
        onDoubleClicked: noteRow.editRequested()
    }
}
