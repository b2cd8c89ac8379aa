import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// The base button. Instances declare their own click(), rightClick(), moved(mouse), fkEntered()
// and fkExited(); press-and-hold starts a horizontal drag when enable_drag is set.
Rectangle {
    id: root

    property int text_hoff: 0
    property int text_voff: 0
    property var mask_color: UI.c_btn_mask
    property string hover_color: ""
    property bool enable_click: true
    property bool enable_drag: false
    property string old_color: ""
    property bool moving: false
    property bool inside: false
    // Where a drag started, so users can tell how far the button travelled.
    property real x0: 0
    property alias text: lap.text
    property alias text_visible: lap.visible
    property alias text_color: lap.color
    property alias text_bold: lap.font.bold
    property alias text_size: lap.font.pointSize
    property alias font_family: lap.font.family
    property alias mask_visible: mask.visible
    property alias t: lap
    // What the button does, in words: its tooltip and its name for assistive tools. A button
    // that shows only a sign must have one.
    property string tip: ""

    function click() {}
    function rightClick() {}
    function moved(mouse) {}
    function fkEntered() {}
    function fkExited() {}
    function showOverlap() {
        lap.visible = true
    }
    function hideOverlap() {
        lap.visible = false
    }

    width: 12
    height: 12
    radius: width / 2
    color: UI.c_btn

    Accessible.role: Accessible.Button
    Accessible.name: tip !== "" ? tip : lap.text
    Accessible.onPressAction: root.click()
    ToolTip.visible: tip !== "" && inside && !moving
    ToolTip.delay: UI.tip_delay
    ToolTip.text: tip

    Text {
        id: lap
        anchors.centerIn: parent
        textFormat: Text.PlainText
        anchors.horizontalCenterOffset: root.text_hoff
        anchors.verticalCenterOffset: root.text_voff
        color: UI.c_text_light
        font.pointSize: UI.btn_text_font_size
        font.family: UI.font_family
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.radius
        visible: false
        color: root.mask_color
    }

    MouseArea {
        id: area
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        propagateComposedEvents: true
        drag.axis: Drag.XAxis
        cursorShape: Qt.PointingHandCursor

        onEntered: {
            root.inside = true
            if (root.hover_color !== "") {
                mask.color = root.hover_color
                mask.visible = true
            }
            root.fkEntered()
        }
        onExited: {
            root.inside = false
            mask.visible = false
            root.fkExited()
        }
        onPressed: {
            root.old_color = root.color
            root.x0 = root.x
            if (root.enable_click) {
                mask.color = root.mask_color
                mask.visible = true
            }
        }
        onPositionChanged: {
            if (!containsMouse)
                mask.visible = false
            if (root.moving && drag.target === null)
                drag.target = root
        }
        onClicked: {
            if (!root.enable_click)
                return
            mouse.accepted = true
            if (mouse.button === Qt.RightButton)
                root.rightClick()
            else
                root.click()
        }
        onDoubleClicked: mouse.accepted = true
        onPressAndHold: {
            if (!root.enable_drag)
                return
            root.moving = true
            root.color = UI.c_danger
        }
        onReleased: {
            if (root.old_color !== "")
                root.color = root.old_color
            mask.visible = false
            if (root.enable_drag)
                drag.target = null
            if (root.moving) {
                root.moving = false
                root.moved(mouse)
            }
        }
    }
}
