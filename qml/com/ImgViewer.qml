import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "com.js" as Com
import "ui.js" as UI

// The pictures of one or more items, one at a time, in a frameless window of its own that covers
// the main window with a dark backdrop: the picture in the middle, the toolbar at the bottom.
// J and K (or the arrow keys) step through the pictures and on to the opener's neighbouring
// items; the delegate (setIndex(i), getCurrentIndex(), previous(), next(), onClose()) lets the
// opener's list follow. Zooming, fitting and moving change the picture, not the window.
Window {
    id: root

    property int curIndex: 0
    // {i: the opener's row, img: URL, w, h: pixel size}
    property var list: []
    // Kept free at the bottom on macOS, where the dock covers it.
    property int imgBottom: 82
    property bool lock: false
    property var delegate
    // The main window: the viewer covers it.
    property var host: null
    property alias src: img.source
    // The picture as shown: its size changes with the zoom, its place with moving.
    readonly property alias picture: img
    readonly property var cur: checkIndex() ? list[curIndex] : null
    // The size the window was given (the window system may report its own a moment later).
    property int viewW: 400
    property int viewH: 300
    readonly property int reserve: $app.getPlatform() === Com.platform_mac ? imgBottom : 0
    // The room for the picture: the window less the toolbar.
    readonly property int stageW: viewW
    readonly property int stageH: Math.max(1, viewH - UI.viewer_bar_height - reserve)
    // The shown size against the pixel size, in percent.
    readonly property int zoomPercent: cur && cur.w > 0 ? Math.round(img.width / cur.w * 100) : 100

    // What the viewer covers: the main window while it is shown, else the screen.
    function scr() {
        if (host && host.visible && host.width > 0 && host.height > 0)
            return {
                "x": host.x,
                "y": host.y,
                "w": host.width,
                "h": host.height
            }
        var s = host && host.screen ? host.screen : Screen
        return {
            "x": s.virtualX || 0,
            "y": s.virtualY || 0,
            "w": s.width > 0 ? s.width : 1280,
            "h": s.height > 0 ? s.height : 800
        }
    }
    function cover() {
        var s = scr()
        viewW = s.w
        viewH = s.h
        x = s.x
        y = s.y
        width = s.w
        height = s.h
    }
    function elements(p) {
        var r = []
        if (!p)
            return r
        var i = delegate ? delegate.getCurrentIndex() : 0
        if (p.img_path)
            r.push({
                       "i": i,
                       "img": String(p.img_path),
                       "w": Number(p.src_w),
                       "h": Number(p.src_h)
                   })
        var names = String(p.imgs || "").split(",")
        for (var k = 0; k < names.length; k++) {
            var name = names[k].trim()
            if (name === "")
                continue
            var wh = Com.parseWithHeightInImgName(name) || [0, 0]
            r.push({
                       "i": i,
                       "img": Com.fileUrl(Com.app_img_dir + "/" + name),
                       "w": wh[0],
                       "h": wh[1]
                   })
        }
        return r
    }
    function append(p) {
        var add = elements(p)
        list = list.concat(add)
        return add.length
    }
    function prepend(p) {
        var add = elements(p)
        var l = list.slice()
        for (var k = 0; k < add.length; k++)
            l.unshift(add[k])
        list = l
        return add.length
    }
    function checkIndex() {
        return curIndex >= 0 && curIndex < list.length
    }
    function open() {
        if (!checkIndex())
            return
        var e = list[curIndex]
        img.source = e.img
        if (!visible)
            cover()
        var n = natural(e)
        var f = fitSize(e)
        // A picture larger than the room starts fitted into it; a smaller one at its own size.
        if (n[0] > f[0] || n[1] > f[1])
            setSize(f[0], f[1])
        else
            setSize(n[0], n[1])
        show()
        raise()
        requestActivate()
        stage.forceActiveFocus()
        if (delegate)
            delegate.setIndex(e.i)
    }
    function close() {
        list = []
        curIndex = 0
        img.source = ""
        hide()
        // The keyboard goes back to the window that was covered.
        if (host && host.visible)
            host.requestActivate()
        if (delegate)
            delegate.onClose()
    }
    function step(d) {
        if (lock)
            return
        lock = true
        var n = curIndex + d
        if (n >= list.length) {
            while (delegate) {
                var p = delegate.next()
                if (!p)
                    break
                if (append(p) > 0) {
                    curIndex = n
                    break
                }
            }
        } else if (n < 0) {
            while (delegate) {
                var q = delegate.previous()
                if (!q)
                    break
                var c = prepend(q)
                if (c > 0) {
                    curIndex = c - 1
                    break
                }
            }
        } else {
            curIndex = n
        }
        open()
        lock = false
    }
    function next() {
        step(1)
    }
    function previous() {
        step(-1)
    }
    // The pixel size of a picture; one whose name gives none fills the room.
    function natural(e) {
        if (e.w > 0 && e.h > 0)
            return [e.w, e.h]
        return [stageW - 2 * UI.viewer_margin, stageH - 2 * UI.viewer_margin]
    }
    // The largest size that fits into the room, at most twice the pixel size.
    function fitSize(e) {
        var n = natural(e)
        var k = Math.min((stageW - 2 * UI.viewer_margin) / n[0],
                         (stageH - 2 * UI.viewer_margin) / n[1], 2)
        if (!(k > 0))
            return n
        return [Math.round(n[0] * k), Math.round(n[1] * k)]
    }
    function setSize(w, h) {
        if (!(w > 0) || !(h > 0))
            return
        img.width = Math.round(w)
        img.height = Math.round(h)
        center()
    }
    function enlarge() {
        if (!checkIndex())
            return
        var n = natural(list[curIndex])
        var z = Com.zoom(img.width, img.height, 1.2)
        if (z[0] > 2 * n[0])
            setSize(2 * n[0], 2 * n[1])
        else
            setSize(z[0], z[1])
    }
    // Down to half the pixel size, or to the fitted size of a picture larger than the room:
    // smaller never means larger.
    function lessen() {
        if (!checkIndex())
            return
        var e = list[curIndex]
        var n = natural(e)
        var low = Math.min(0.5 * n[0], fitSize(e)[0])
        var z = Com.zoom(img.width, img.height, 0.8)
        if (z[0] < low)
            setSize(low, low * n[1] / n[0])
        else
            setSize(z[0], z[1])
    }
    function original() {
        if (!checkIndex())
            return
        var n = natural(list[curIndex])
        setSize(n[0], n[1])
    }
    function fit() {
        if (!checkIndex())
            return
        var f = fitSize(list[curIndex])
        setSize(f[0], f[1])
    }
    function center() {
        img.x = Math.round((stageW - img.width) / 2)
        img.y = Math.round((stageH - img.height) / 2)
    }
    // Moving a picture taller than the room shows its other parts.
    function setToTop() {
        img.y = 0
    }
    function setToBottom() {
        img.y = stageH - img.height
    }
    function setToUp() {
        var top = img.y
        img.y = stageH - img.height > 0 ? Math.max(top - 100, 25) : Math.min(top + 100, 25)
    }
    function setToDown() {
        var d = stageH - img.height
        var top = img.y
        img.y = d > 0 ? Math.min(top + 50, d) : Math.max(top - 50, d)
    }
    function openInExternal() {
        if (cur)
            $app.openInExternal(0, cur.img)
    }
    function setWallpaper() {
        if (!cur)
            return
        $app.setWallpaper("/" + String(cur.img).replace(Com.file_pre, ""))
    }
    function copyLink() {
        if (cur)
            $app.copy("!(" + Com.extraImgname(cur.img) + ")")
    }
    function onKeysPressed(event) {
        var ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        var alt = (event.modifiers & Qt.AltModifier) !== 0
        var ret = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        event.accepted = true
        if (event.key === Qt.Key_Escape || (ctrl && event.key === Qt.Key_W))
            close()
        else if (event.key === Qt.Key_J || event.key === Qt.Key_Right)
            next()
        else if (event.key === Qt.Key_K || event.key === Qt.Key_Left)
            previous()
        else if (event.key === Qt.Key_Equal || event.key === Qt.Key_Plus)
            enlarge()
        else if (event.key === Qt.Key_0)
            original()
        else if (event.key === Qt.Key_Minus)
            lessen()
        else if (event.key === Qt.Key_F)
            fit()
        else if (event.key === Qt.Key_Home)
            setToTop()
        else if (event.key === Qt.Key_End)
            setToBottom()
        else if (event.key === Qt.Key_Down)
            setToDown()
        else if (event.key === Qt.Key_Up)
            setToUp()
        else if (ctrl && alt && event.key === Qt.Key_C)
            copyLink()
        else if (ctrl && ret) {
            if (Com.canWallpaper())
                setWallpaper()
        } else if (ret)
            openInExternal()
        else
            event.accepted = false
    }

    title: qsTr("Picture")
    flags: Qt.FramelessWindowHint | Qt.Window
    color: UI.c_viewer_bg
    visible: false
    width: 400
    height: 300
    screen: host ? host.screen : undefined
    // The window system may give another size than asked for: the picture's room follows it.
    onWidthChanged: {
        if (visible && width > 0 && width !== viewW) {
            viewW = width
            center()
        }
    }
    onHeightChanged: {
        if (visible && height > 0 && height !== viewH) {
            viewH = height
            center()
        }
    }

    // The viewer follows the window it covers.
    Connections {
        target: root.visible ? root.host : null
        function onXChanged() {
            root.cover()
        }
        function onYChanged() {
            root.cover()
        }
        function onWidthChanged() {
            root.cover()
            root.center()
        }
        function onHeightChanged() {
            root.cover()
            root.center()
        }
    }

    // The room of the picture. A drag moves the picture, the wheel zooms, a click beside the
    // picture closes the viewer, a double click on it opens it in the desktop's viewer.
    Item {
        id: stage
        objectName: "viewer_stage"
        width: root.stageW
        height: root.stageH
        clip: true
        focus: true
        Keys.onPressed: root.onKeysPressed(event)

        MyImage {
            id: img
            objectName: "viewer_img"
            img_radius: 1
        }

        MouseArea {
            id: mouseRegion
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            property point clickPos: Qt.point(0, 0)
            property bool moved: false
            onPressed: {
                stage.forceActiveFocus()
                if (mouse.button === Qt.RightButton) {
                    menu.popup()
                    return
                }
                clickPos = Qt.point(mouse.x, mouse.y)
                moved = false
            }
            onPositionChanged: {
                if (!(pressedButtons & Qt.LeftButton))
                    return
                var dx = mouse.x - clickPos.x
                var dy = mouse.y - clickPos.y
                if (!moved && Math.abs(dx) + Math.abs(dy) < 4)
                    return
                moved = true
                img.x += dx
                img.y += dy
                clickPos = Qt.point(mouse.x, mouse.y)
            }
            onClicked: {
                if (mouse.button !== Qt.LeftButton || moved)
                    return
                if (!img.contains(mapToItem(img, mouse.x, mouse.y)))
                    root.close()
            }
            onDoubleClicked: {
                if (mouse.button === Qt.LeftButton
                        && img.contains(mapToItem(img, mouse.x, mouse.y)))
                    root.openInExternal()
            }
            onWheel: {
                if (wheel.angleDelta.y > 0)
                    root.enlarge()
                else if (wheel.angleDelta.y < 0)
                    root.lessen()
            }
        }
    }

    component ToolBtn: Btn {
        width: Math.max(UI.viewer_btn_size, t.implicitWidth + 2 * UI.viewer_btn_padding)
        height: UI.viewer_btn_size
        radius: 3
        color: UI.c_none
        hover_color: UI.c_btn_mask
        text_size: UI.btn_font_size
    }

    // Between the toolbar's groups.
    component Gap: Rectangle {
        width: 1
        height: UI.viewer_btn_size - 8
        anchors.verticalCenter: parent.verticalCenter
        color: UI.c_viewer_gap
    }

    // The viewer's toolbar: what its keys do, as buttons, and the picture's size and zoom.
    Rectangle {
        id: toolbar
        objectName: "viewer_toolbar"
        y: root.viewH - height
        width: root.viewW
        height: UI.viewer_bar_height
        clip: true
        color: UI.c_viewer_bar

        Row {
            id: tools
            anchors.centerIn: parent
            spacing: 6

            ToolBtn {
                objectName: "viewer_previous"
                text: "◀"
                tip: qsTr("Previous picture (← or K)")
                function click() {
                    root.previous()
                }
            }
            ToolBtn {
                objectName: "viewer_next"
                text: "▶"
                tip: qsTr("Next picture (→ or J)")
                function click() {
                    root.next()
                }
            }
            Gap {}
            ToolBtn {
                text: "−"
                tip: qsTr("Smaller (−)")
                function click() {
                    root.lessen()
                }
            }
            Text {
                objectName: "viewer_zoom"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(implicitWidth, zoomMetrics.width)
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                color: UI.c_text_light
                font.family: UI.font_family
                font.pointSize: UI.viewer_font_size
                text: qsTr("%1%").arg(root.zoomPercent)
                TextMetrics {
                    id: zoomMetrics
                    font.family: UI.font_family
                    font.pointSize: UI.viewer_font_size
                    text: "000%"
                }
            }
            ToolBtn {
                text: "+"
                tip: qsTr("Larger (+)")
                function click() {
                    root.enlarge()
                }
            }
            ToolBtn {
                text: "1:1"
                tip: qsTr("Original size (0)")
                function click() {
                    root.original()
                }
            }
            ToolBtn {
                objectName: "viewer_fit"
                text: qsTr("Fit")
                tip: qsTr("Fit into the window (F)")
                function click() {
                    root.fit()
                }
            }
            Gap {}
            ToolBtn {
                text: qsTr("Copy link")
                tip: qsTr("Copy the picture's link (Ctrl+Alt+C)")
                function click() {
                    root.copyLink()
                }
            }
            ToolBtn {
                visible: Com.canWallpaper()
                text: qsTr("As Wallpaper")
                tip: qsTr("Set as the desktop wallpaper (Ctrl+Enter)")
                function click() {
                    root.setWallpaper()
                }
            }
            ToolBtn {
                text: qsTr("Open")
                tip: qsTr("Open in the picture viewer of the desktop (Enter)")
                function click() {
                    root.openInExternal()
                }
            }
            Gap {}
            ToolBtn {
                objectName: "viewer_close"
                text: "×"
                tip: qsTr("Close (Esc)")
                function click() {
                    root.close()
                }
            }
        }
    }

    WideMenu {
        id: menu
        objectName: "viewer_menu"
        MenuItem {
            id: mi_set_wallpaper
            visible: Com.canWallpaper()
            height: visible ? implicitHeight : 0
            text: qsTr("As Wallpaper") + " (Ctrl+Enter)"
            onTriggered: root.setWallpaper()
        }
        MenuSeparator {
            visible: mi_set_wallpaper.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: qsTr("Copy Link") + " (Ctrl+Alt+C)"
            onTriggered: root.copyLink()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Out Edit") + " (Enter)"
            onTriggered: root.openInExternal()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Close") + " (Esc)"
            onTriggered: root.close()
        }
        onClosed: stage.forceActiveFocus()
    }
}
