import QtQuick 2.15
import "ui.js" as UI

// A stroke gesture: a red line follows the pointer while a button is held. Users read isLeft,
// startX and stopX in their onFinished().
Rectangle {
    id: root

    property real startX: 0
    property real startY: 0
    property real stopX: 0
    property real stopY: 0
    property bool isMouseMoveEnable: false
    property bool isLeft: false

    function onStart() {}
    function onFinished() {}

    color: UI.c_none

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            if (!root.isMouseMoveEnable)
                return
            ctx.strokeStyle = UI.c_stroke
            ctx.lineWidth = 2
            ctx.beginPath()
            ctx.moveTo(root.startX, root.startY)
            ctx.lineTo(root.stopX, root.stopY)
            ctx.stroke()
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            root.isLeft = mouse.buttons === Qt.LeftButton
            root.startX = mouse.x
            root.startY = mouse.y
            root.stopX = mouse.x
            root.stopY = mouse.y
            root.isMouseMoveEnable = true
            root.onStart()
        }
        onPositionChanged: {
            if (!root.isMouseMoveEnable)
                return
            root.stopX = mouse.x
            root.stopY = mouse.y
            canvas.requestPaint()
        }
        onReleased: {
            root.stopX = mouse.x
            root.stopY = mouse.y
            root.isMouseMoveEnable = false
            canvas.requestPaint()
            root.onFinished()
        }
    }
}
