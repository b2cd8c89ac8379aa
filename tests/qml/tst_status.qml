import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/com.js" as Com

// The window's status area: what a result, an error, an import and an export leave in it, how
// long each stays, and that the title keeps its own text beside it.
TestCase {
    id: tc
    name: "Status"
    when: windowShown

    property var win: null
    // Com's status line finds the main window under this name.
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
        bar().clear()
    }

    function bar() {
        return win.statusBar
    }

    function child(name) {
        return findChild(bar(), name)
    }

    function test_resultsAndErrors_data() {
        return [{
                    "tag": "success with a text",
                    "code": 0,
                    "msg": "Copied",
                    "text": "Copied",
                    "error": false
                }, {
                    "tag": "success without a text",
                    "code": 0,
                    "msg": "",
                    "text": "Success",
                    "error": false
                }, {
                    "tag": "failure with a text",
                    "code": 1,
                    "msg": "Wrong password",
                    "text": "Wrong password",
                    "error": true
                }, {
                    "tag": "failure without a text",
                    "code": 1,
                    "msg": "",
                    "text": "Failure",
                    "error": true
                }]
    }

    function test_resultsAndErrors(d) {
        win.setStat(d.code, d.msg)
        compare(bar().text, d.text)
        compare(win.title, d.text)
        compare(bar().error, d.error)
        verify(bar().visible)
        compare(child("statusText").text, d.text)
        verify(child("statusDismiss").visible)
    }

    // A success goes after a readable time; an error stays until it is dismissed, and the title
    // is cleared by the window's own timer meanwhile.
    function test_lifetimes() {
        win.setStat(0, "Copied")
        var life = null
        for (var i = 0; i < bar().resources.length; i++) {
            if (bar().resources[i].interval !== undefined && bar().resources[i].running)
                life = bar().resources[i]
        }
        verify(life, "a brief message runs its timer")
        verify(life.interval >= 4000, "long enough to read: " + life.interval)
        life.interval = 50
        life.restart()
        tryCompare(bar(), "text", "")

        win.setStat(1, "Wrong password")
        tryCompare(win, "title", "", 5000)
        compare(bar().text, "Wrong password")
        // An empty status (a hover leaving, the title's timer) does not take an error away.
        Com.st(0, "")
        compare(bar().text, "Wrong password")
        mouseClick(child("statusDismiss"))
        compare(bar().text, "")
        verify(!child("statusDismiss").visible)
    }

    // The next message replaces the last one, an error too.
    function test_nextMessageReplaces() {
        win.setStat(1, "Wrong password")
        win.setStat(0, "Copied")
        compare(bar().text, "Copied")
        verify(!bar().error)
    }

    // An import shows its progress as words with a bar, and its end; the title keeps the
    // counter.
    function test_importProgress() {
        win.import_total = 1
        win.onFinished(Com.type_book, 1, 4, 0)
        compare(win.title, "Import1/4")
        compare(bar().text, "Importing 1 of 4…")
        verify(bar().busy)
        verify(child("statusProgress").visible)
        compare(child("statusProgress").value, 0.25)
        win.onFinished(Com.type_book, 4, 4, 0)
        compare(win.title, "Imported4/4")
        compare(bar().text, "Import finished")
        verify(!bar().busy)
        verify(!child("statusProgress").visible)
        // The summary of the import follows and stays readable.
        win.setStat(0, "Imported 3 new notes from 1 book; 1 known")
        compare(bar().text, "Imported 3 new notes from 1 book; 1 known")

        // Dropped pictures count items.
        win.import_total = 2
        win.onFinished(Com.type_pk, -1, -1, 0)
        compare(bar().text, "Importing 1 of 2…")
        win.onFinished(Com.type_pk, -1, -1, 0)
        compare(bar().text, "Added 2 items")
        verify(win.startPK())
        win.onFinished(Com.type_pk, -1, -1, 0)
        compare(bar().text, "Added 1 item")
    }

    // A Kindle file handed over shows a spinner until its import reports.
    function test_kindleImportSpins() {
        var tmp = $app.getCfgVal("tmp_dir") + "/nothing-here.txt"
        win.doFile(1, [tmp])
        verify(bar().busy)
        verify(child("statusSpinner").running)
        compare(bar().text, "Importing Kindle clippings from " + tmp + "…")
        // The importer's end (here: of a file it could not read) stops it.
        win.onFinished(Com.type_book, 0, 0, 0)
        verify(!bar().busy)
        verify(!child("statusSpinner").running)
    }

    // An export names its file and offers to open its folder; a failed one says so until
    // dismissed.
    function test_export() {
        win.onGenFile("/tmp/out/report.pdf")
        compare(win.title, "generated success.")
        compare(bar().text, "Exported /tmp/out/report.pdf")
        var act = child("statusAction")
        verify(act.visible)
        compare(act.text, "Open folder")
        var opened = []
        bar().actionRun = function () {
            opened.push("x")
        }
        mouseClick(act)
        compare(opened.length, 1)

        win.onGenFile("")
        compare(win.title, "generated failure.")
        verify(bar().error)
        verify(!child("statusAction").visible)
        verify(bar().text.indexOf("export failed") >= 0)
    }

    // The page gives the area its room: nothing of the page lies under it.
    function test_pageEndsAboveTheArea() {
        var loader = null
        for (var i = 0; i < win.contentItem.children.length; i++) {
            var r = win.contentItem.children[i]
            for (var j = 0; j < r.children.length; j++) {
                if (r.children[j].source !== undefined && r.children[j].item !== undefined)
                    loader = r.children[j]
            }
        }
        verify(loader)
        var pageBottom = loader.mapToItem(win.contentItem, 0, loader.height).y
        var barTop = bar().mapToItem(win.contentItem, 0, 0).y
        verify(pageBottom <= barTop, pageBottom + " <= " + barTop)
        verify(bar().height > 0)
    }

    // The detail view, over the page, leaves the status area in sight.
    function test_detailLeavesTheAreaInSight() {
        var d = win.detail()
        verify(d)
        var bottom = d.mapToItem(win.contentItem, 0, d.height).y
        var barTop = bar().mapToItem(win.contentItem, 0, 0).y
        verify(bottom <= barTop, bottom + " <= " + barTop)
    }
}
