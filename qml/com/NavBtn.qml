import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// One screen button of the navigation bar; the bar declares reset() and click() per instance.
Rectangle {
    id: root

    property int st: 0
    property alias img: image.source
    // The screen's name: the tooltip and the name for assistive tools.
    property string tip: ""

    signal clicked

    function reset() {}
    function click() {}

    width: 32
    height: 32
    color: UI.c_none
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined

    Accessible.role: Accessible.PageTab
    Accessible.name: tip
    Accessible.onPressAction: root.click()
    ToolTip.visible: tip !== "" && nav_area.containsMouse
    ToolTip.delay: UI.tip_delay
    ToolTip.text: tip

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
        id: nav_area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.click()
            root.clicked()
        }
    }
}
