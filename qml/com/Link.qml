import QtQuick 2.15

Text {
    property string url: ""

    color: "#6767ff"
    wrapMode: Text.WordWrap
    font.family: "Arial"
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
