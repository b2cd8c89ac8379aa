import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// The full-page editor of an item or a note. It saves every five seconds while open (submit()),
// and Ctrl+W or the menu's Close ask the screen to save and close (cancel()). Tab and Shift+Tab
// indent and unindent the selected lines. Screens declare submit(), cancel() and the finder
// they open with Ctrl+F (openFinder()); cl() closes and tells the delegate.
Popup {
    id: root

    property int gid: 0
    property int bid: 0
    property bool pending_close: false
    property var delegate
    property alias text: edit_area.text
    property alias first_field_enable: first_field.visible
    // The text area, for the finder's selection and for tests.
    property alias area: edit_area
    // Room kept free at the top, over the position field and the text, for a bar the screen
    // shows there (the finder).
    property real top_inset: 0

    function submit() {}
    function cancel() {}
    function openFinder() {}

    function op(gid, bid, cont, pos0, pos1, bj) {
        setData(gid, bid, cont, pos0, pos1, bj)
        open()
        setCounter()
        edit_area.forceActiveFocus()
    }

    function setData(gid, bid, cont, pos0, pos1, bj, pc) {
        root.gid = gid || 0
        root.bid = bid || 0
        edit_area.text = cont || ""
        btn_bj.remark = !!bj
        var p0 = pos0 || 0
        var p1 = pos1 || 0
        // One location stands alone ("300"); a range reads "300-302".
        first_field.text = !(p0 >= 0 && p0 + p1 > 0) ? "" : p1 > p0 ? p0 + "-" + p1 : String(p0)
        root.pending_close = !!pc
        edit_area.cursorPosition = 0
    }

    function positions() {
        var s = first_field.text
        var i = s.indexOf("-")
        var a = (i < 0 ? s : s.substring(0, i)).trim()
        var b = i < 0 ? "" : s.substring(i + 1).trim()
        return [a === "" ? 0 : Number(a), b === "" ? 0 : Number(b)]
    }

    function getData() {
        if (!first_field.visible)
            return edit_area.text
        var p = positions()
        return {
            "pos0": p[0],
            "pos1": p[1],
            "cont": edit_area.text,
            "bj": btn_bj.remark ? 1 : 0
        }
    }

    function hasChanged(n) {
        if (n.cont !== edit_area.text)
            return true
        if (!first_field.visible)
            return false
        var p = positions()
        return p[0] !== Number(n.pos0) || p[1] !== Number(n.pos1) || (btn_bj.remark ? 1 : 0)
                !== Number(n.bj)
    }

    function cl() {
        timer.stop()
        if (delegate)
            delegate.onClose(gid, bid)
        setData()
        close()
    }

    function updateText(cont) {
        var pos = edit_area.cursorPosition
        edit_area.text = cont
        edit_area.cursorPosition = Math.min(pos, edit_area.length)
    }

    function select(i, k) {
        if (i >= 0 && k && k.length > 0)
            edit_area.select(i, i + k.length)
    }

    function clearSelect() {}

    function setCounter() {
        counter.text = String(edit_area.length)
    }

    // Ctrl+W and the menu's Close.
    function requestClose() {
        timer.stop()
        root.cancel()
    }

    function lineStart(s, i) {
        var p = s.lastIndexOf("\n", i - 1)
        return p < 0 ? 0 : p + 1
    }

    // Tab: one tab at the cursor, or one at the start of every selected line (which stay selected).
    function editorAddTab(event) {
        event.accepted = true
        var s = edit_area.selectionStart
        var e = edit_area.selectionEnd
        if (s === e) {
            edit_area.insert(s, "\t")
            edit_area.cursorPosition = s + 1
            return
        }
        var ls = lineStart(edit_area.text, s)
        edit_area.insert(ls, "\t")
        s += 1
        e += 1
        for (var i = s; i < e; i++) {
            if (edit_area.getText(i, i + 1) === "\n" && i + 1 < e) {
                edit_area.insert(i + 1, "\t")
                e += 1
                i += 1
            }
        }
        edit_area.select(ls, e)
    }

    // Shift+Tab: takes one tab or blank from the start of every selected line; without a selection
    // from the cursor's line.
    function editorDelTab(event) {
        event.accepted = true
        var s = edit_area.selectionStart
        var e = edit_area.selectionEnd
        var hadSelection = s !== e
        var ls = lineStart(edit_area.text, s)
        var c = edit_area.getText(ls, ls + 1)
        if (c === "\t" || c === " ") {
            edit_area.remove(ls, ls + 1)
            s = Math.max(ls, s - 1)
            e -= 1
        }
        for (var i = ls; i < e; i++) {
            if (edit_area.getText(i, i + 1) !== "\n" || i + 1 >= e)
                continue
            var d = edit_area.getText(i + 1, i + 2)
            if (d === "\t" || d === " ") {
                edit_area.remove(i + 1, i + 2)
                e -= 1
            }
        }
        if (hadSelection)
            edit_area.select(ls, e)
        else
            edit_area.cursorPosition = s
    }

    function onKeys(event) {
        var ctrl = event.modifiers & Qt.ControlModifier
        if (ctrl && event.key === Qt.Key_W) {
            event.accepted = true
            requestClose()
        } else if (ctrl && event.key === Qt.Key_S) {
            event.accepted = true
            root.submit()
        } else if (event.key === Qt.Key_Backtab) {
            editorDelTab(event)
        } else if (event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)) {
            editorAddTab(event)
        } else if (ctrl && event.key === Qt.Key_F) {
            event.accepted = true
            root.openFinder()
        }
    }

    width: parent ? parent.width + UI.nav_width : 0
    height: parent ? parent.height : 0
    x: parent ? parent.width - width : 0
    y: 0
    closePolicy: Popup.NoAutoClose
    padding: 0
    focus: true
    background: Rectangle {
        color: UI.c_page_bg
    }

    onVisibleChanged: visible ? timer.start() : timer.stop()

    TextField {
        id: first_field
        objectName: "editor_positions"
        y: root.top_inset
        width: 100
        height: 30
        visible: false
        selectByMouse: true
        placeholderText: qsTr("Location")
        Accessible.name: qsTr("Location in the book (such as 120 or 120-125)")
        ToolTip.visible: hovered
        ToolTip.delay: UI.tip_delay
        ToolTip.text: qsTr("Location in the book (such as 120 or 120-125)")
        validator: RegExpValidator {
            regExp: /[0-9]{1,9}(-[0-9]{1,9})?/
        }
        font.family: UI.font_family
        color: UI.c_text
        background: Rectangle {
            color: UI.c_none
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: UI.c_editor_line
            }
        }
        Keys.onPressed: root.onKeys(event)
    }

    // A highlight from the book or a note the reader typed.
    Btn {
        id: btn_bj
        objectName: "editor_kind"
        property bool remark: false
        visible: first_field.visible
        width: t.implicitWidth + 12
        height: 20
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        anchors.topMargin: root.top_inset + 5
        text: remark ? qsTr("Note") : qsTr("Highlight")
        tip: remark ? qsTr("A note you typed; click to make it a highlight")
                    : qsTr("A highlight from the book; click to make it a note you typed")
        text_size: UI.btn_font_size
        color: UI.c_round_btn
        function click() {
            remark = !remark
        }
    }

    FontMetrics {
        id: metrics
        font: edit_area.font
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.bottomMargin: UI.editor_bar_height
        anchors.topMargin: root.top_inset + (first_field.visible ? first_field.height : 0)
        clip: true

        TextArea {
            id: edit_area
            objectName: "editor_text"
            font.family: UI.font_family
            font.pointSize: UI.ui_font_pk
            color: UI.c_text
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            focus: true
            selectionColor: UI.c_editor_selection
            selectedTextColor: UI.c_text_light
            tabStopDistance: 4 * metrics.advanceWidth(" ")
            leftPadding: UI.editor_padding
            rightPadding: UI.editor_padding
            topPadding: UI.editor_padding
            background: null
            placeholderText: qsTr("Write here. Ctrl+F finds, Tab indents the selected lines.")
            placeholderTextColor: UI.c_counter
            Keys.onPressed: root.onKeys(event)
            onTextChanged: root.setCounter()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: UI.editor_bar_height
        color: UI.c_none

        Text {
            anchors.left: parent.left
            anchors.leftMargin: UI.editor_padding
            anchors.right: counter.left
            anchors.rightMargin: UI.editor_padding
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: qsTr("Saved every 5 seconds. Ctrl+S saves, Ctrl+W saves and closes.")
            color: UI.c_counter
            font.family: UI.font_family
            font.pointSize: UI.small_font_size
        }

        Text {
            id: counter
            objectName: "editor_counter"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            color: UI.c_counter
            font.family: UI.font_family
            font.pointSize: UI.small_font_size
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: menu_right.popup()
    }

    WideMenu {
        id: menu_right
        MenuItem {
            text: qsTr("Close") + " (Ctrl+W)"
            onTriggered: root.requestClose()
        }
    }

    Timer {
        id: timer
        interval: 5000
        repeat: true
        onTriggered: root.submit()
    }
}
