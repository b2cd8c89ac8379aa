import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/ui.js" as UI

// The picture viewer of the real window: a dark surface over the whole window with the picture
// in the middle and the toolbar at the bottom; the mouse and the toolbar work the picture.
TestCase {
    id: testCase
    name: "Viewer"
    when: windowShown
    width: 200
    height: 200
    visible: true

    property var win: null
    property var viewer: null

    function init() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        viewer = win.viewer()
        verify(viewer)
    }

    function cleanup() {
        if (viewer && viewer.visible)
            viewer.close()
    }

    // Opens the viewer on one picture of the given pixel size (no file needed).
    function show(w, h) {
        viewer.append({"img_path": "file:///nonexistent/2024/a." + w + "." + h + ".png",
                       "src_w": w, "src_h": h, "imgs": ""})
        viewer.open()
        verify(viewer.visible)
    }

    function shown() {
        return [viewer.picture.width, viewer.picture.height]
    }

    function child(name) {
        var o = findChild(viewer.contentItem, name)
        verify(o, name)
        return o
    }

    function key(k, modifiers) {
        var e = {"key": k, "modifiers": modifiers || Qt.NoModifier, "accepted": false}
        viewer.onKeysPressed(e)
        return e.accepted
    }

    // It covers the window: the same place and size, the toolbar along its whole bottom edge,
    // the picture in the middle of the room above it.
    function test_coversTheWindow() {
        show(300, 150)
        compare([viewer.x, viewer.y, viewer.width, viewer.height],
                [win.x, win.y, win.width, win.height])
        var bar = child("viewer_toolbar")
        verify(bar.visible)
        compare([bar.y + bar.height, bar.width], [viewer.height, viewer.width])
        var stage = child("viewer_stage")
        compare(stage.height, viewer.height - bar.height)
        compare(shown(), [300, 150])
        var p = viewer.picture
        fuzzyCompare(p.x + p.width / 2, stage.width / 2, 1)
        fuzzyCompare(p.y + p.height / 2, stage.height / 2, 1)
        compare(child("viewer_zoom").text, "100%")
        // The window it covers grows: so does the viewer, and the picture stays in the middle.
        win.width += 40
        tryCompare(viewer, "width", win.width)
        tryVerify(function () {
            return Math.abs(p.x + p.width / 2 - viewer.width / 2) <= 1
        })
        verify(key(Qt.Key_Escape))
        verify(!viewer.visible)
    }

    // A picture larger than the room starts fitted into it; "smaller" never makes it larger,
    // 1:1 shows its pixels, F fits it again.
    function test_largePictureStartsFitted() {
        show(4000, 1000)
        var stage = child("viewer_stage")
        var s = shown()
        verify(s[0] <= stage.width - 2 * UI.viewer_margin, s)
        verify(s[1] <= stage.height - 2 * UI.viewer_margin, s)
        verify(s[0] >= stage.width - 2 * UI.viewer_margin - 1, s)
        fuzzyCompare(s[0] / s[1], 4, 0.02)
        key(Qt.Key_Minus)
        compare(shown(), s)
        key(Qt.Key_0)
        compare(shown(), [4000, 1000])
        key(Qt.Key_F)
        compare(shown(), s)
        // A small one fits at most at twice its size.
        viewer.close()
        show(20, 10)
        compare(shown(), [20, 10])
        mouseClick(child("viewer_fit"))
        compare(shown(), [40, 20])
    }

    // A drag moves the picture, the wheel zooms, a click on the picture keeps the viewer and a
    // click beside it closes it; so does the toolbar's ×.
    function test_mouse() {
        show(200, 100)
        var stage = child("viewer_stage")
        var p = viewer.picture
        var x0 = p.x, y0 = p.y
        mouseDrag(stage, x0 + 100, y0 + 50, 60, 30)
        compare([p.x, p.y], [x0 + 60, y0 + 30])
        mouseWheel(stage, p.x + 100, p.y + 50, 0, 120)
        compare(shown(), [240, 120])
        mouseClick(stage, p.x + 10, p.y + 10)
        verify(viewer.visible)
        mouseClick(stage, 5, 5)
        verify(!viewer.visible)
        show(200, 100)
        mouseClick(child("viewer_close"))
        verify(!viewer.visible)
    }
}
