import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/com.js" as Com

// The main window's own bookkeeping, with the real facade: the callback registry and the import
// counter that the native side drives through startPK and onFinished.
TestCase {
    name: "Window"
    when: windowShown

    property var win: null
    // Com's status line and registry find the main window under this name.
    property var window: win

    function initTestCase() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = c.createObject(null)
        verify(win)
    }

    function cleanupTestCase() {
        win.destroy()
    }

    function init() {
        win.import_n = 0
        win.import_total = 0
        win.pk_refused = 0
    }

    function test_callbacks() {
        var got = []
        var a = Com.putFunc(function (p) { got.push("a" + p) })
        var b = Com.putFunc(function (p) { got.push("b" + p) })
        compare(a, 0)
        compare(b, 1)
        win.onCallback(b, 1)
        win.onCallback(b, 2)
        win.onCallback(a, 3)
        win.onCallback(77, 4)
        compare(got, ["b1", "a3"])
        compare(win.cbs[a], undefined)
        compare(win.cbs[b], undefined)
        compare(Com.putFunc(function () {}), 2)
    }

    function test_pick() {
        verify(win.startPK())
        compare(win.import_total, 1)
        win.onFinished(0, -1, -1, 0)
        compare(win.title, "Imported1/1")
        compare(win.import_total, 0)
        compare(win.import_n, 0)
    }

    function test_pickDuringImport() {
        win.import_total = 3
        win.onFinished(0, -1, -1, 0)
        compare(win.title, "Import1/3")
        // A hotkey pick now is refused as a job of its own; its result is not counted.
        verify(!win.startPK())
        win.onFinished(0, -1, -1, 0)
        compare(win.import_n, 1)
        compare(win.import_total, 3)
        win.onFinished(0, -1, -1, 0)
        win.onFinished(0, -1, -1, 0)
        compare(win.title, "Imported3/3")
        compare(win.import_total, 0)
    }

    function test_kindleProgress() {
        win.import_total = 1
        win.onFinished(1, 1, 3, 0)
        compare(win.title, "Import1/3")
        win.onFinished(1, 3, 3, 0)
        compare(win.title, "Imported3/3")
        compare(win.import_total, 0)
        // An unreadable file reports nothing done of nothing: the job ends.
        win.import_total = 1
        win.onFinished(1, 0, 0, 0)
        compare(win.import_total, 0)
    }

    function test_countNeverSticks() {
        // More results than expected still end the job.
        win.import_total = 1
        win.import_n = 1
        win.onFinished(0, -1, -1, 0)
        compare(win.import_total, 0)
        // Files of no importable kind count as done at once.
        win.doFile(0, ["file:///tmp/a.pdf\nfile:///tmp/b.html"])
        compare(win.import_total, 0)
        compare(win.import_n, 0)
        win.doFile(1, ["/tmp/notes.doc"])
        compare(win.import_total, 0)
    }

    function test_status() {
        win.setStat(0, "")
        compare(win.title, "Success")
        win.setStat(1, "")
        compare(win.title, "Failure")
        win.setStat(0, "done")
        compare(win.title, "done")
        win.onGenFile("")
        compare(win.title, "generated failure.")
    }

    // The reader answers inside the call or not at all: a file it cannot read (or a wrong
    // password) leaves no callback behind.
    function test_unreadableExchangeFile() {
        // The registry starts with a placeholder under "0", which the first registration takes
        // over: look at the id the reader registered under, not at the number of keys.
        var id = win.cbid
        var answered = []
        verify(!win.readVY("/nonexistent/x.vy", "secret", function (pk) { answered.push(pk) }))
        compare(win.cbid, id + 1)
        verify(win.cbs[id] === undefined)
        compare(answered, [])
    }
}
