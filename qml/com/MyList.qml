import QtQuick 2.15
import "ui.js" as UI

ListView {
    id: root

    property string highColor: UI.c_list_current
    property int vt: 0
    property bool showHighligh: false

    spacing: 1
    currentIndex: 0
    boundsBehavior: Flickable.StopAtBounds
    highlightMoveDuration: 100
    highlightResizeDuration: 100
    highlightMoveVelocity: -1
    highlightResizeVelocity: -1
    highlight: Rectangle {
        color: root.highColor
        visible: root.showHighligh
    }
}
