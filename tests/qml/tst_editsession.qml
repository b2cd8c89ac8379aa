import QtQuick 2.15
import QtTest 1.15

// The full-page editor of both screens in the real window, with the real facade whose worker is
// not running: each test delivers the answers the native side would send. The editor gets the
// keyboard however it is opened, no key of the lists acts while it is open, and a new text is
// added once however often it is saved before the add's answer.
TestCase {
    id: testCase
    name: "EditSession"
    when: windowShown
    width: 800
    height: 600
    visible: true

    property var win: null
    property var page: null
    property var view: null
    property var listView: null
    property bool books: false

    function pk(id, text) {
        var t = text === undefined ? "item " + id : text
        return {"id": id, "cid": 1, "cont": t, "simple_cont": t, "simple_html": t, "html": t,
                "img": "", "time": 1600000000 + id, "lst": 0, "bj": false, "jm": 0, "tags": "",
                "imgs": "", "uuid": "", "file": ""}
    }
    function note(id, text) {
        var t = text === undefined ? "note " + id : text
        return {"id": id, "wid": 1, "pos0": 7, "pos1": 9, "time": 1600000000 + id, "cont": t,
                "html": t, "tags": "", "bj": false, "imgs": "", "refids": "", "refimgids": ""}
    }

    function pageObject(name) {
        for (var j = 0; j < page.data.length; j++) {
            if (page.data[j].objectName === name)
                return page.data[j]
        }
        return findChild(page, name)
    }

    // A fresh window on the collections screen (books false) or the books screen, with two rows.
    function open(onBooks) {
        books = onBooks
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        if (!books) {
            var pkList = findChild(win.contentItem, "pk_list")
            page = pkList.parent
            view = findChild(page, "pk_list_view")
            listView = findChild(page, "col_list_view")
            page.tagManager.answerTo().onTagList(true, [])
            page.onGetCollects([{"id": 1, "name": "Default", "total": 2, "i": 0, "x": 0}])
            pkList.pushPK([pk(10), pk(9)])
        } else {
            var nav = null
            var walk = function (item) {
                for (var i = 0; !nav && i < item.children.length; i++) {
                    if (typeof item.children[i].go === "function")
                        nav = item.children[i]
                    else
                        walk(item.children[i])
                }
            }
            walk(win.contentItem)
            nav.go(1)
            tryVerify(function () { return findChild(win.contentItem, "note_list") !== null })
            var noteList = findChild(win.contentItem, "note_list")
            page = noteList.parent
            view = findChild(page, "note_list_view")
            listView = findChild(page, "work_list_view")
            var loader = findChild(page, "note_editor")
            tryVerify(function () { return loader.item !== null })
            page.tagManager.answerTo().onTagList(true, [])
            page.pushWork([{"id": 1, "name": "Walden", "author": "Thoreau",
                            "time": 1600000000, "total": 2, "t": 0}])
            noteList.pushNote([note(10), note(9)])
        }
        compare(view.count, 2)
        win.requestActivate()
        tryVerify(function () { return win.active })
        listView.forceActiveFocus()
        tryVerify(function () { return listView.activeFocus })
        waitForRendering(view)
    }

    function editor() {
        return books ? findChild(page, "note_editor").item.popup : page.pkEditor
    }
    function shownEditor() {
        var e = editor()
        return e && e.visible ? e : null
    }
    function ensurePopup() {
        return books ? pageObject("ensure_popup") : page.deletePrompt
    }
    // The collections screen fetches an item before it edits it: the store's answer.
    function answerFetch(id) {
        if (!books)
            win.onCallback(win.cbid - 1, pk(id))
    }

    // The ways of opening the editor, each leaving it open on row 0 or on a new text.
    readonly property var ways: ({
        "Ctrl+Return": function () {
            view.currentIndex = 0
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            answerFetch(10)
            return books ? "note 10" : "item 10"
        },
        "menu Edit": function () {
            view.currentIndex = 0
            mouseClick(view.currentItem, 40, 10, Qt.RightButton)
            var menu = books ? pageObject("menu_right_note") : page.pkMenu
            tryVerify(function () { return menu.opened })
            // The entry's action, then the menu closes, as a click on it does.
            findChild(menu, "mi_edit").triggered()
            menu.close()
            answerFetch(10)
            tryVerify(function () { return !menu.visible })
            return books ? "note 10" : "item 10"
        },
        "double click": function () {
            view.currentIndex = 0
            mouseDoubleClickSequence(view.currentItem, 40, 10)
            answerFetch(10)
            return books ? "note 10" : "item 10"
        },
        "Ctrl+N": function () {
            keyClick(Qt.Key_N, Qt.ControlModifier)
            return ""
        },
        "detail view": function () {
            view.currentIndex = 0
            keyClick(Qt.Key_Space)
            answerFetch(10)
            tryVerify(function () { return win.detailView && win.detailView.visible })
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            answerFetch(10)
            return books ? "note 10" : "item 10"
        }
    })

    // What each key does to the text "x" + original, typed after the editor opened.
    readonly property var keys: [
        {"name": "BackSpace", "key": Qt.Key_Backspace, "text": function (t) { return t }},
        {"name": "Delete", "key": Qt.Key_Delete, "text": function (t) {
            return "x" + t.substring(1) }},
        {"name": "Return", "key": Qt.Key_Return, "text": function (t) { return "x\n" + t }},
        {"name": "Ctrl+End", "key": Qt.Key_End, "mods": Qt.ControlModifier, "text": function (t) {
            return "x" + t }, "atEnd": true},
        {"name": "letters", "key": Qt.Key_Y, "char": "y", "text": function (t) {
            return "xy" + t }}
    ]

    function test_editorHasTheKeyboard_data() {
        var rows = []
        var screens = [false, true]
        for (var s = 0; s < screens.length; s++) {
            for (var w in ways) {
                for (var k = 0; k < keys.length; k++) {
                    rows.push({"tag": (screens[s] ? "books, " : "collections, ") + w + ", "
                                      + keys[k].name,
                               "books": screens[s], "way": w, "key": keys[k]})
                }
            }
        }
        return rows
    }

    function test_editorHasTheKeyboard(data) {
        open(data.books)
        var original = ways[data.way]()
        var ed = editor()
        tryVerify(function () { return ed && ed.visible }, 2000, "the editor opens")
        tryVerify(function () { return ed.area.activeFocus }, 2000, "the editor has the keyboard")
        compare(ed.text, original)
        keyClick("x")
        if (data.key.char)
            keyClick(data.key.char)
        else
            keyClick(data.key.key, data.key.mods || Qt.NoModifier)
        compare(ed.text, data.key.text(original))
        if (data.key.atEnd)
            compare(ed.area.cursorPosition, ed.text.length)
        verify(ed.visible)
        verify(!ensurePopup() || !ensurePopup().visible, "no delete is asked")
        compare(view.count, 2)
    }

    // While the editor is open, a key that reaches the list does nothing there and goes on to
    // the editor.
    function test_listKeysWait_data() {
        return [{"tag": "collections", "books": false}, {"tag": "books", "books": true}]
    }

    function test_listKeysWait(data) {
        open(data.books)
        ways["Ctrl+Return"]()
        var ed = editor()
        tryVerify(function () { return ed.visible && ed.area.activeFocus })
        listView.forceActiveFocus()
        keyClick(Qt.Key_Delete)
        verify(!ensurePopup() || !ensurePopup().visible)
        keyClick(Qt.Key_J)
        compare(view.currentIndex, 0)
        verify(ed.area.activeFocus)
        compare(view.count, 2)
    }

    // A new text saved twice (autosave, Ctrl+S) and closed before the add's answer is added once;
    // the answer brings one update with the last text, and the editor closes once that is
    // answered.
    function test_newTextAddedOnce_data() {
        return [{"tag": "collections", "books": false}, {"tag": "books", "books": true}]
    }

    function test_newTextAddedOnce(data) {
        open(data.books)
        var s = page.editSession
        ways["Ctrl+N"]()
        var ed = editor()
        tryVerify(function () { return ed.visible && ed.area.activeFocus })
        ed.area.insert(0, "first")
        ed.submit() // the autosave tick
        compare(s.adds.queue.length, 1)
        var addCb = win.cbid - 1
        ed.area.insert(ed.area.length, " second")
        keyClick(Qt.Key_S, Qt.ControlModifier)
        ed.submit()
        keyClick(Qt.Key_W, Qt.ControlModifier)
        compare(s.adds.queue.length, 1)
        compare(s.updates.queue.length, 0)
        verify(ed.visible)
        if (data.books)
            win.onCallback(addCb, note(11, "first"))
        else
            ed.onAdded("", pk(11, "first"))
        compare(view.model.get(0).id, 11)
        compare(view.count, 3)
        compare(s.adds.queue.length, 0)
        compare(s.updates.queue.length, 1)
        compare(s.updates.queue[0].id, 11)
        var sent = s.updates.queue[0].data
        compare(data.books ? sent.cont : sent, "first second")
        verify(ed.visible)
        if (data.books)
            win.onCallback(win.cbid - 1, note(11, "first second"))
        else
            win.onCallback(win.cbid - 1, {"st": 0, "simple_cont": "first second",
                                          "cont": "first second", "simple_html": "first second",
                                          "html": "first second", "imgs": ""})
        verify(!ed.visible)
        compare(view.model.get(0).cont, "first second")
        compare(view.count, 3)
    }
}
