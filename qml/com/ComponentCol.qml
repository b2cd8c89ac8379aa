import QtQuick 2.15
import "com.js" as Com
import "ui.js" as UI

// One folder row of the collections screen: name and count, the reorder mark, and at its right
// end the stroke area (left stroke reorders, right stroke moves the current item here).
Rectangle {
    id: colRow

    width: col_list.width
    height: col.height + 20
    color: "transparent"

    Column {
        id: col
        x: 10
        y: 10
        spacing: 10

        Row {
            spacing: 10

            Text {
                width: col_list.width - 50
                height: UI.ui_col_row_height
                // Plain text: a name is shown as typed, never read as markup.
                text: name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Arial"
                font.bold: true
                font.pointSize: UI.col_font_size
                color: "white"
                verticalAlignment: Text.AlignVCenter
            }

            Text {
                width: 25
                height: UI.ui_col_row_height
                text: total
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                font.family: "Arial"
                font.pointSize: UI.total_font_size
                color: "#989898"
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 18
        visible: index > 0 && index === root.sorting_col_index
        text: qsTr("Sorting...")
        font.family: "Arial"
        font.pointSize: 10
        color: "#C9C9C9"
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#686868"
    }

    MouseArea {
        anchors.fill: parent
        anchors.rightMargin: 60
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: {
            col_list_view.forceActiveFocus()
            col_list_view.currentIndex = index
            if (mouse.button === Qt.RightButton)
                root.openColMenu()
        }
    }

    CanvasLine {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 60
        function onFinished() {
            root.onColStroke(index, this)
        }
    }
}
