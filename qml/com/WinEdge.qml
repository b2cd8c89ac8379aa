import QtQuick 2.15

// One resize edge of the frameless Windows window. Dragging outwards grows the window, inwards
// shrinks it down to its minimum; the size is stored on release.
MouseArea {
    id: root

    property int edge: Qt.LeftEdge
    property real start: 0
    readonly property bool horizontal: edge === Qt.LeftEdge || edge === Qt.RightEdge

    visible: window.isWin
    enabled: visible
    z: 1000
    width: horizontal ? 5 : undefined
    height: horizontal ? undefined : 5
    hoverEnabled: true
    cursorShape: horizontal ? Qt.SizeHorCursor : Qt.SizeVerCursor

    onPressed: start = horizontal ? mouse.x : mouse.y
    onReleased: {
        start = 0
        window.saveWindowSize()
    }
    onPositionChanged: {
        if (!pressed)
            return
        var d = (horizontal ? mouse.x : mouse.y) - start
        switch (edge) {
        case Qt.LeftEdge:
            if (d < 0) {
                window.width -= d
                window.x += d
            } else if (window.width > window.minimumWidth) {
                window.width -= d
                window.x += d
            }
            break
        case Qt.TopEdge:
            if (d < 0) {
                window.height -= d
                window.y += d
            } else if (window.height > window.minimumHeight) {
                window.height -= d
                window.y += d
            }
            break
        case Qt.RightEdge:
            if (d > 0 || window.width > window.minimumWidth)
                window.width += d
            break
        case Qt.BottomEdge:
            if (d > 0 || window.height > window.minimumHeight)
                window.height += d
            break
        }
    }
}
