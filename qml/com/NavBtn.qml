import QtQuick 2.15
import "ui.js" as UI

// One screen button of the navigation bar; the bar declares reset() and click() per instance.
Rectangle {
    id: root

    property int st: 0
    property alias img: image.source

    signal clicked

    function reset() {}
    function click() {}

    width: 32
    height: 32
    color: UI.c_none
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined

    Image {
        id: image
        anchors.fill: parent
        smooth: true
        mipmap: true
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 64
        sourceSize.height: 64
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.click()
            root.clicked()
        }
    }
}
