import QtQuick 2.15
import "ui.js" as UI

// One book row: the month pill when a new month starts, the title with its note count, and the
// author. Title and author arrive as rich text already escaped (a title from a clippings file is
// shown as written, never read as markup) with the search hit marked.
// Data in as properties, actions out as signals (see ComponentPK.qml).
Rectangle {
    id: workRow

    property bool showMonth: false
    property string monthText: ""
    property string nameHtml: ""
    property string authorHtml: ""
    property int total: 0

    signal selected
    signal menuRequested

    height: col.height + 2 * UI.book_row_space
    color: UI.c_none

    Column {
        id: col
        x: UI.book_row_space
        y: UI.book_row_space
        width: workRow.width - 2 * UI.book_row_space
        spacing: UI.book_row_space

        Item {
            visible: workRow.showMonth
            width: parent.width
            height: month_pill.height + UI.book_row_space

            Rectangle {
                id: month_pill
                objectName: "month_pill"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: Math.max(80, month_text.implicitWidth + 2 * UI.ui_date_padding)
                height: Math.max(UI.ui_date_height, month_text.implicitHeight + 4)
                radius: height / 2
                color: UI.c_month_pill

                Text {
                    id: month_text
                    anchors.centerIn: parent
                    text: workRow.monthText
                    textFormat: Text.PlainText
                    color: UI.c_black
                    font.family: UI.font_family
                    font.bold: true
                    font.pointSize: UI.date_font_size
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(name_text.height, count_text.height)

            Text {
                id: name_text
                objectName: "work_name"
                width: parent.width - count_text.width - UI.book_row_space
                text: workRow.nameHtml
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                font.family: UI.font_family
                font.bold: true
                font.pointSize: UI.book_name_font_size
                color: UI.c_text_light
            }

            Text {
                id: count_text
                objectName: "work_count"
                anchors.right: parent.right
                width: implicitWidth
                text: String(workRow.total)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                font.family: UI.font_family
                font.pointSize: UI.total_font_size
                color: UI.c_col_count
            }
        }

        Text {
            objectName: "work_author"
            visible: workRow.authorHtml !== ""
            width: parent.width
            text: workRow.authorHtml
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            font.family: UI.font_family
            font.pointSize: UI.book_author_font_size
            color: UI.c_col_count
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: UI.ui_separate_height
        color: UI.c_col_line
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            workRow.selected()
            if (mouse.button === Qt.RightButton)
                workRow.menuRequested()
        }
    }
}
