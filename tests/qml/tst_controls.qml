import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "../../qml/com"
import "../../qml/Collect/Collect.js" as Collect

TestCase {
    id: tc
    name: "Controls"
    width: 400
    height: 400
    when: windowShown
    visible: true

    property var calls: []

    MyTextField {
        id: field
        range: [0, 10]
    }

    TipsInfo {
        id: info
    }

    MyBtn {
        id: btn
        x: 20
        y: 20
        width: 60
        height: 30
        property int clicks: 0
        property int entered: 0
        function click() {
            clicks += 1
        }
        function fkEntered() {
            entered += 1
        }
    }

    Item {
        id: track
        y: 100
        width: 400
        height: 40
        MyBtn {
            id: dragBtn
            x: 10
            width: 40
            height: 30
            enable_drag: true
            color: "blue"
            property int movedCalls: 0
            function moved(mouse) {
                movedCalls += 1
            }
        }
    }

    CanvasLine {
        id: line
        x: 0
        y: 200
        width: 200
        height: 40
        property var finished: null
        function onFinished() {
            finished = {left: isLeft, start: startX, stop: stopX}
        }
    }

    EnsurePopup {
        id: ensure
        function onSure(y) {
            tc.calls.push("sure " + y)
        }
    }

    MyFieldPopup {
        id: prompt
        pwd: true
        delegate: ({
            onSubmit: function () { tc.calls.push("submit " + prompt.text) },
            onCancel: function () { tc.calls.push("cancel") }
        })
    }

    MyFieldPopup {
        id: ownPrompt
        property int cancels: 0
        function cancel() {
            cancels += 1
            close()
        }
    }

    function init() {
        calls = []
    }

    function test_range() {
        field.text = ""
        field.forceActiveFocus()
        keyClick(Qt.Key_1)
        keyClick(Qt.Key_2)
        compare(field.text, "1")
        keyClick(Qt.Key_A)
        compare(field.text, "1")
        keyClick(Qt.Key_0)
        compare(field.text, "10")
        field.text = "x5"
        compare(field.text, "")
    }

    function test_tipsInfo() {
        info.popup("hello")
        verify(info.visible)
        compare(info.text, "hello")
        wait(800)
        verify(info.visible)
        tryCompare(info, "visible", false, 2000)
        compare(info.text, "")
    }

    function test_btn_click() {
        btn.clicks = 0
        btn.entered = 0
        btn.enable_click = true
        mouseMove(btn, 5, 5)
        mouseClick(btn)
        compare(btn.clicks, 1)
        verify(btn.entered > 0)
        btn.enable_click = false
        mouseMove(tc, 300, 300)
        btn.entered = 0
        mouseMove(btn, 10, 10)
        mousePress(btn)
        verify(!btn.mask_visible)
        mouseRelease(btn)
        compare(btn.clicks, 1)
        verify(btn.entered > 0)
        btn.enable_click = true
    }

    function test_btn_drag() {
        var x0 = dragBtn.x
        // Without holding first the button stays where it is.
        mouseDrag(dragBtn, 10, 10, 100, 0)
        compare(dragBtn.x, x0)
        compare(dragBtn.movedCalls, 0)
        mousePress(dragBtn, 10, 10)
        wait(1000)
        compare(String(dragBtn.color), "#d50023")
        for (var i = 1; i <= 10; i++)
            mouseMove(dragBtn, 10 + i * 10, 10)
        mouseRelease(dragBtn)
        verify(dragBtn.x > x0 + 50)
        compare(dragBtn.movedCalls, 1)
        compare(String(dragBtn.color), "#0000ff")
    }

    function test_canvasLine() {
        mousePress(line, 10, 10, Qt.LeftButton)
        mouseMove(line, 60, 12)
        mouseRelease(line, 80, 12, Qt.LeftButton)
        compare(line.finished.left, true)
        compare(line.finished.start, 10)
        compare(line.finished.stop, 80)
        mousePress(line, 100, 10, Qt.RightButton)
        mouseRelease(line, 50, 10, Qt.RightButton)
        compare(line.finished.left, false)
    }

    function test_ensure() {
        ensure.open()
        tryCompare(ensure, "opened", true)
        keyClick(Qt.Key_Return)
        tryCompare(ensure, "visible", false)
        compare(calls, ["sure true", "sure false"])
        calls = []
        ensure.open()
        tryCompare(ensure, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(ensure, "visible", false)
        compare(calls, ["sure false"])
    }

    function test_prompt() {
        prompt.op()
        tryCompare(prompt, "opened", true)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(prompt.text, "ab")
        keyClick(Qt.Key_Return)
        compare(calls, ["submit ab"])
        keyClick(Qt.Key_W, Qt.ControlModifier)
        tryCompare(prompt, "visible", false)
        compare(calls, ["submit ab", "cancel"])
        compare(prompt.text, "")
        // Escape closes it and cancels once.
        calls = []
        prompt.op()
        tryCompare(prompt, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(prompt, "visible", false)
        compare(calls, ["cancel"])
    }

    function test_prompt_override() {
        ownPrompt.open()
        tryCompare(ownPrompt, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(ownPrompt, "visible", false)
        compare(ownPrompt.cancels, 1)
    }

    function test_keys_data() {
        var C = Qt.ControlModifier, S = Qt.ShiftModifier, A = Qt.AltModifier, M = Qt.MetaModifier
        return [
            {tag: "Shift+J", key: Qt.Key_J, mods: S, act: "nextOwner"},
            {tag: "J", key: Qt.Key_J, mods: 0, act: "next"},
            {tag: "Ctrl+J", key: Qt.Key_J, mods: C, act: "next"},
            {tag: "Down", key: Qt.Key_Down, mods: Qt.KeypadModifier, act: "next"},
            {tag: "Shift+K", key: Qt.Key_K, mods: S, act: "prevOwner"},
            {tag: "Up", key: Qt.Key_Up, mods: 0, act: "previous"},
            {tag: "Ctrl+E", key: Qt.Key_E, mods: C, act: "encrypt"},
            {tag: "Ctrl+Return", key: Qt.Key_Return, mods: C, act: "edit"},
            {tag: "Ctrl+Alt+Return", key: Qt.Key_Return, mods: C | A, act: "outEdit"},
            {tag: "Return", key: Qt.Key_Return, mods: 0, act: "imgView"},
            {tag: "Enter", key: Qt.Key_Enter, mods: Qt.KeypadModifier, act: "imgView"},
            {tag: "Backspace", key: Qt.Key_Backspace, mods: 0, act: "delete"},
            {tag: "Delete", key: Qt.Key_Delete, mods: S, act: "delete"},
            {tag: "Ctrl+F", key: Qt.Key_F, mods: C, act: "search"},
            {tag: "Ctrl+Shift+F", key: Qt.Key_F, mods: C | S, act: ""},
            {tag: "Space", key: Qt.Key_Space, mods: 0, act: "detail"},
            {tag: "Ctrl+N", key: Qt.Key_N, mods: C, act: "newItem"},
            {tag: "Ctrl+Shift+N", key: Qt.Key_N, mods: C | S, act: "newOwner"},
            {tag: "Ctrl+Meta+C", key: Qt.Key_C, mods: C | M, act: "copyImg"},
            {tag: "Ctrl+Alt+C", key: Qt.Key_C, mods: C | A, act: "copyLink"},
            {tag: "Ctrl+Shift+C", key: Qt.Key_C, mods: C | S, act: "copyCont"},
            {tag: "Ctrl+C", key: Qt.Key_C, mods: C, act: ""},
            {tag: "Ctrl+T", key: Qt.Key_T, mods: C, act: "tags"},
            {tag: "Home", key: Qt.Key_Home, mods: 0, act: "first"},
            {tag: "End", key: Qt.Key_End, mods: 0, act: "last"},
            {tag: "Escape", key: Qt.Key_Escape, mods: 0, act: "escape"},
            {tag: "Tab", key: Qt.Key_Tab, mods: 0, act: ""}
        ]
    }

    function test_keys(d) {
        compare(Collect.keyAction(d.key, d.mods), d.act)
    }
}
