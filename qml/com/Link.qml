import QtQuick 2.15
import "ui.js" as UI

Text {
    property string url: ""

    color: UI.c_link
    wrapMode: Text.WordWrap
    font.family: UI.font_family
    horizontalAlignment: Text.AlignLeft

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (parent.url !== "")
                Qt.openUrlExternally(parent.url)
        }
    }
}
