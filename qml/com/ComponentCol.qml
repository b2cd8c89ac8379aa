import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// One folder row: name and count, the reorder mark, and at its right end the stroke area (a
// left stroke reorders, a right stroke moves the current item here). The count keeps a column of
// its own; a long name is cut with "…" and shown whole on hover.
// Data in as properties, actions out as signals (see ComponentPK.qml).
Rectangle {
    id: colRow

    property string name: ""
    // -1 while the folder's matches are still being counted.
    property int total: 0
    // Marked as the folder to reorder.
    property bool sorting: false

    signal selected
    signal menuRequested
    // A stroke over the row's right end; `line` carries isLeft, startX and stopX.
    signal stroked(var line)

    // A folder marked for reordering says so under its name.
    height: UI.ui_col_row_height + 20 + (sorting ? sort_text.implicitHeight : 0)
    color: UI.c_none

    Text {
        id: name_text
        objectName: "col_name"
        x: 10
        y: 10
        width: count_text.x - UI.ui_col_gap - x
        height: UI.ui_col_row_height
        // Plain text: a name is shown as typed, never read as markup.
        text: colRow.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: UI.font_family
        font.bold: true
        font.pointSize: UI.col_font_size
        color: UI.c_text_light
        verticalAlignment: Text.AlignVCenter
    }

    Text {
        id: count_text
        objectName: "col_count"
        x: colRow.width - 10 - width
        y: 10
        width: implicitWidth
        height: UI.ui_col_row_height
        text: colRow.total < 0 ? "…" : String(colRow.total)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.family: UI.font_family
        font.pointSize: UI.total_font_size
        color: UI.c_col_count
    }

    Text {
        id: sort_text
        objectName: "col_sorting"
        x: name_text.x
        y: name_text.y + name_text.height
        visible: colRow.sorting
        text: qsTr("Sorting...")
        font.family: UI.font_family
        font.pointSize: UI.small_font_size
        color: UI.c_col_note
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: UI.c_col_line
    }

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.rightMargin: UI.ui_col_stroke_width
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        onClicked: {
            colRow.selected()
            if (mouse.button === Qt.RightButton)
                colRow.menuRequested()
        }

        ToolTip {
            objectName: "col_name_tip"
            visible: area.containsMouse && name_text.truncated
            delay: 500
            // Beside the row, over the items: it covers no other folder.
            x: colRow.width + 4
            y: (area.height - height) / 2
            width: Math.min(implicitWidth, UI.tip_max_width)
            contentItem: Text {
                text: colRow.name
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: UI.font_family
                font.pointSize: UI.normal_font_size
                color: UI.c_text_light
            }
            background: Rectangle {
                color: UI.c_pill_bg
            }
        }
    }

    CanvasLine {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: UI.ui_col_stroke_width
        function onFinished() {
            colRow.stroked(this)
        }
    }
}
