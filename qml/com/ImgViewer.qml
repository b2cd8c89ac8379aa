import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "com.js" as Com
import "ui.js" as UI

// The pictures of one or more items, one at a time, in a frameless window of their own sized to
// the screen of the main window. J and K step through the pictures and on to the opener's
// neighbouring items; the delegate (setIndex(i), getCurrentIndex(), previous(), next(),
// onClose()) lets the opener's list follow.
Window {
    id: root

    property int curIndex: 0
    // {i: the opener's row, img: URL, w, h: pixel size}
    property var list: []
    property int imgBottom: 82
    property bool lock: false
    property var delegate
    // The main window: the viewer opens on its screen.
    property var host: null
    property alias src: img.source
    readonly property var cur: checkIndex() ? list[curIndex] : null

    function scr() {
        var s = host && host.screen ? host.screen : Screen
        return {
            "x": s.virtualX || 0,
            "y": s.virtualY || 0,
            "w": s.width > 0 ? s.width : 1280,
            "h": s.height > 0 ? s.height : 800
        }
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
        var s = Com.calImgSizeByHeight(e.w, e.h, scr().h - 130)
        setSize(s[0], s[1])
        show()
        raise()
        requestActivate()
        img.forceActiveFocus()
        intro.restart()
        if (delegate)
            delegate.setIndex(e.i)
    }
    function close() {
        list = []
        curIndex = 0
        img.source = ""
        hide()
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
    function setSize(w, h) {
        if (!(w > 0) || !(h > 0))
            return
        width = Math.round(w)
        height = Math.round(h)
        setBottom()
        center()
    }
    function enlarge() {
        if (!checkIndex())
            return
        var e = list[curIndex]
        var z = Com.zoom(width, height, 1.2)
        if (z[0] > 2 * e.w)
            setSize(2 * e.w, 2 * e.h)
        else
            setSize(z[0], z[1])
    }
    function lessen() {
        if (!checkIndex())
            return
        var e = list[curIndex]
        var z = Com.zoom(width, height, 0.8)
        if (z[0] < 0.5 * e.w)
            setSize(0.5 * e.w, 0.5 * e.h)
        else
            setSize(z[0], z[1])
    }
    function original() {
        if (!checkIndex())
            return
        setSize(list[curIndex].w, list[curIndex].h)
    }
    // On macOS the dock takes the bottom of a picture taller than the screen.
    function setBottom() {
        if ($app.getPlatform() !== Com.platform_mac)
            return
        img.state = height > scr().h - imgBottom ? "has_bottom" : "no_bottom"
    }
    function center() {
        var s = scr()
        x = s.x + s.w / 2 - width / 2
        y = s.y + s.h / 2 - height / 2 - 30
    }
    function setToTop() {
        y = scr().y
    }
    function setToBottom() {
        y = scr().y + scr().h - height
    }
    function setToUp() {
        var s = scr()
        var top = y - s.y
        top = s.h - height > 0 ? Math.max(top - 100, 25) : Math.min(top + 100, 25)
        y = s.y + top
    }
    function setToDown() {
        var s = scr()
        var d = s.h - height
        var top = y - s.y
        top = d > 0 ? Math.min(top + 50, d) : Math.max(top - 50, d)
        y = s.y + top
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
        if (event.key === Qt.Key_Escape)
            close()
        else if (event.key === Qt.Key_J)
            next()
        else if (event.key === Qt.Key_K)
            previous()
        else if (event.key === Qt.Key_Equal || event.key === Qt.Key_Plus)
            enlarge()
        else if (event.key === Qt.Key_0)
            original()
        else if (event.key === Qt.Key_Minus)
            lessen()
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

    MyImage {
        id: img
        objectName: "viewer_img"
        anchors.fill: parent
        img_radius: 1
        focus: true
        Keys.onPressed: root.onKeysPressed(event)
        states: [
            State {
                name: "no_bottom"
                PropertyChanges {
                    target: img
                    anchors.bottomMargin: 0
                }
            },
            State {
                name: "has_bottom"
                PropertyChanges {
                    target: img
                    anchors.bottomMargin: root.imgBottom
                }
            }
        ]
    }

    MouseArea {
        id: mouseRegion
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        property point clickPos: Qt.point(0, 0)
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                menu.popup()
                return
            }
            clickPos = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: {
            if (!(pressedButtons & Qt.LeftButton))
                return
            root.x += mouse.x - clickPos.x
            root.y += mouse.y - clickPos.y
        }
        onDoubleClicked: {
            if (mouse.button === Qt.LeftButton)
                root.openInExternal()
        }
    }

    component ToolBtn: Btn {
        width: Math.max(UI.viewer_btn_size, t.implicitWidth + 12)
        height: UI.viewer_btn_size
        radius: 3
        color: UI.c_none
        hover_color: UI.c_btn_mask
        text_size: UI.btn_font_size
    }

    // The viewer's toolbar: what its keys do, as buttons. It shows while the pointer is over the
    // picture, and for a moment after each picture opens.
    Rectangle {
        id: toolbar
        objectName: "viewer_toolbar"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, tools.implicitWidth + 2 * UI.status_padding)
        height: UI.viewer_bar_height
        clip: true
        color: UI.c_viewer_bar
        visible: hover.containsMouse || intro.running
        z: 2

        Row {
            id: tools
            anchors.centerIn: parent
            spacing: 4

            ToolBtn {
                text: "◀"
                tip: qsTr("Previous picture (K)")
                function click() {
                    root.previous()
                }
            }
            ToolBtn {
                text: "▶"
                tip: qsTr("Next picture (J)")
                function click() {
                    root.next()
                }
            }
            ToolBtn {
                text: "−"
                tip: qsTr("Smaller (−)")
                function click() {
                    root.lessen()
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
                text: "+"
                tip: qsTr("Larger (+)")
                function click() {
                    root.enlarge()
                }
            }
            ToolBtn {
                text: qsTr("Copy link")
                tip: qsTr("Copy the picture's link (Ctrl+Alt+C)")
                function click() {
                    root.copyLink()
                }
            }
            ToolBtn {
                text: qsTr("Open")
                tip: qsTr("Open in the picture viewer of the desktop (Enter)")
                function click() {
                    root.openInExternal()
                }
            }
            ToolBtn {
                text: "×"
                tip: qsTr("Close (Esc)")
                function click() {
                    root.close()
                }
            }
        }
    }

    HoverHandler {
        id: hover
    }

    Timer {
        id: intro
        interval: 2500
    }

    Menu {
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
        onClosed: img.forceActiveFocus()
    }
}
