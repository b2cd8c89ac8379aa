import QtQuick 2.15
import QtTest 1.15
import "../../qml/com"

// Writing and changing items in the real window, with the real facade whose worker is not
// running: each test delivers the answers the native side would send (the add's onAdded, the
// callbacks of updates and encryption steps) and checks what the editor, the list and the
// requests in flight show.
TestCase {
    id: testCase
    name: "Editor"
    when: windowShown
    width: 800
    height: 600
    visible: true

    property var win: null
    property var page: null
    property var pkList: null
    property var pkView: null
    property var editor: null

    Component {
        id: hotkeyField
        HotkeyInput {}
    }
    Component {
        id: finderBox
        Item {
            width: 300
            height: 100
            property alias finder: f
            Finder {
                id: f
            }
        }
    }
    Component {
        id: dateField
        DateInput {}
    }

    function pk(id, cid, text) {
        var t = text === undefined ? "item " + id : text
        return {"id": id, "cid": cid, "cont": t, "simple_cont": t, "simple_html": t, "html": t,
                "img": "", "time": 1600000000 + id, "lst": 0, "bj": false, "jm": 0, "tags": "",
                "imgs": "", "uuid": "", "file": ""}
    }

    function open(items) {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        pkList = findChild(win.contentItem, "pk_list")
        page = pkList.parent
        pkView = findChild(page, "pk_list_view")
        editor = page.editor()
        verify(editor)
        page.tagManager.answerTo().onTagList(true, [])
        page.onGetCollects([{"id": 1, "name": "Default", "total": 2, "i": 0, "x": 0},
                            {"id": 2, "name": "Two", "total": 0, "i": 1, "x": 0}])
        pkList.pushPK(items || [pk(10, 1), pk(9, 1)])
    }

    function adds() {
        return page.editSession.adds.queue.length
    }
    function updates() {
        return page.editSession.updates.queue
    }
    // Answers the oldest update in flight as the store does.
    function answerUpdate(cbid, text) {
        win.onCallback(cbid, {"st": 0, "simple_cont": text, "cont": text, "simple_html": text,
                              "html": text, "imgs": ""})
    }

    // The window is one of its own: keys go to the editor's handler as the text area hands
    // them on, and typing goes in at the cursor.
    function typeText(s) {
        editor.area.insert(editor.area.cursorPosition, s)
    }
    function key(k, mods) {
        var e = {"key": k, "modifiers": mods || Qt.NoModifier, "accepted": false}
        editor.onKeys(e)
        return e.accepted
    }

    // A new item is added once. Saves while its add is unanswered (the timer, Ctrl+S, Ctrl+W)
    // send nothing; the answer brings one update with the last text, and the editor closes only
    // once that is answered.
    function test_newItemIsAddedOnce() {
        open()
        page.openEditPopup(1)
        verify(editor.visible)
        compare(editor.gid, 1)
        editor.area.forceActiveFocus()
        typeText("first")
        editor.submit() // the autosave tick
        compare(adds(), 1)
        typeText(" second")
        key(Qt.Key_S, Qt.ControlModifier)
        editor.submit()
        key(Qt.Key_W, Qt.ControlModifier)
        compare(adds(), 1)
        compare(updates().length, 0)
        verify(editor.visible) // waiting for the add's answer

        editor.onAdded("", pk(11, 1, "first"))
        compare(adds(), 0)
        compare(pkView.model.get(0).id, 11)
        compare(updates().length, 1)
        compare(updates()[0].id, 11)
        compare(updates()[0].data, "first second")
        verify(editor.visible)
        answerUpdate(win.cbid - 1, "first second")
        verify(!editor.visible)
        compare(pkView.model.get(0).cont, "first second")
        compare(pkView.model.count, 3)
    }

    // Ctrl+W on a new editor with nothing typed stores nothing; a failed add keeps the text.
    function test_closingWithoutText() {
        open()
        page.openEditPopup(1)
        editor.area.forceActiveFocus()
        key(Qt.Key_W, Qt.ControlModifier)
        verify(!editor.visible)
        compare(adds(), 0)

        page.openEditPopup(1)
        editor.area.forceActiveFocus()
        typeText("kept")
        key(Qt.Key_W, Qt.ControlModifier)
        editor.onAdded("refused", {})
        verify(editor.visible)
        compare(editor.text, "kept")
        compare(pkView.model.count, 2)
    }

    // An item's editor saves only changed text, and the window's close waits for the save.
    function test_closeWaitsForTheSave() {
        open()
        pkView.currentIndex = 0
        page.openEditPopup()
        win.onCallback(win.cbid - 1, pk(10, 1)) // the stored item
        verify(editor.visible)
        compare(editor.bid, 10)
        editor.submit()
        compare(updates().length, 0) // unchanged
        var closed = false
        editor.area.forceActiveFocus()
        editor.area.cursorPosition = editor.text.length
        typeText("!")
        verify(page.saveBeforeClose(function () {
            closed = true
        }))
        compare(updates().length, 1)
        verify(!closed)
        verify(editor.visible)
        answerUpdate(win.cbid - 1, "item 10!")
        verify(closed)
        verify(!editor.visible)
        compare(pkView.model.get(0).cont, "item 10!")
        // Without an editor there is nothing to wait for.
        verify(!page.saveBeforeClose(function () {}))
    }

    // A save the store could not make (the database locked by another program) keeps the editor
    // open with its text and says why; the next autosave sends the text again, and Ctrl+W
    // closes only once a save is stored.
    function test_failedSaveKeepsTheText() {
        open()
        pkView.currentIndex = 0
        page.openEditPopup()
        win.onCallback(win.cbid - 1, pk(10, 1))
        editor.area.forceActiveFocus()
        editor.area.cursorPosition = editor.text.length
        typeText(" word")
        key(Qt.Key_W, Qt.ControlModifier)
        compare(updates().length, 1)
        win.onCallback(win.cbid - 1, {"st": 4, "error": "Not saved: database is locked"})
        verify(editor.visible)
        compare(editor.text, "item 10 word")
        compare(pkView.model.get(0).cont, "item 10") // the list shows what is stored
        compare(updates().length, 0)
        editor.submit() // the autosave tick tries again
        compare(updates().length, 1)
        compare(updates()[0].data, "item 10 word")
        answerUpdate(win.cbid - 1, "item 10 word")
        verify(editor.visible) // a save is no close
        key(Qt.Key_W, Qt.ControlModifier)
        verify(!editor.visible)
        compare(pkView.model.get(0).cont, "item 10 word")
    }

    // Tab and Shift+Tab on the selected lines; the lines stay selected.
    function test_indent_data() {
        return [{
            "tag": "tab on three lines",
            "text": "a\nb\nc", "from": 0, "to": 5, "key": Qt.Key_Tab,
            "result": "\ta\n\tb\n\tc", "selected": "\ta\n\tb\n\tc"
        }, {
            "tag": "tab from the middle of a line",
            "text": "xa\nb\nc", "from": 1, "to": 4, "key": Qt.Key_Tab,
            "result": "\txa\n\tb\nc", "selected": "\txa\n\tb"
        }, {
            "tag": "tab without a selection",
            "text": "ab", "from": 1, "to": 1, "key": Qt.Key_Tab,
            "result": "a\tb", "selected": ""
        }, {
            "tag": "shift+tab takes a tab or a blank",
            "text": "\ta\n b\nc", "from": 0, "to": 7, "key": Qt.Key_Backtab,
            "result": "a\nb\nc", "selected": "a\nb\nc"
        }]
    }
    function test_indent(data) {
        open()
        editor.op(1, 10, data.text)
        editor.area.forceActiveFocus()
        editor.area.select(data.from, data.to)
        verify(key(data.key, data.key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier))
        compare(editor.text, data.result)
        compare(editor.area.selectedText.replace(/\u2029/g, "\n"), data.selected)
        compare(findChild(editor.contentItem, "editor_counter").text, String(data.result.length))
    }

    // Ctrl+F opens the finder; Return selects the next hit in the editor, Shift+Return the one
    // before.
    function test_findInEditor() {
        open()
        editor.op(1, 10, "one two one two")
        editor.area.forceActiveFocus()
        verify(key(Qt.Key_F, Qt.ControlModifier))
        var finder = page.findBar
        verify(finder && finder.visible)
        compare(page.finder(), finder)
        finder.text = "TWO"
        var hits = []
        for (var d of [0, 0, 1]) {
            finder.direction = d
            finder.find()
            hits.push(editor.area.selectionStart)
            compare(editor.area.selectedText, "two")
        }
        compare(hits, [4, 12, 4])
    }

    function test_find0_data() {
        return [
            {"tag": "forward from the start", "txt": "abcABC", "k": "abc", "dir": 0, "last": -1, "hit": 0},
            {"tag": "forward after a hit", "txt": "abcABC", "k": "abc", "dir": 0, "last": 0, "hit": 3},
            {"tag": "forward past the last", "txt": "abcABC", "k": "abc", "dir": 0, "last": 3, "hit": -1},
            {"tag": "backward from the end", "txt": "abc_abc", "k": "abc", "dir": 1, "last": -1, "hit": 4},
            {"tag": "backward to a close hit", "txt": "abc_abc", "k": "abc", "dir": 1, "last": 4, "hit": 0},
            {"tag": "no hit", "txt": "abc", "k": "x", "dir": 0, "last": -1, "hit": -1}
        ]
    }
    function test_find0(data) {
        var f = createTemporaryObject(finderBox, testCase).finder
        f.text = data.k
        f.lastIndex = data.last
        f.direction = data.dir
        compare(f.find0(data.txt), data.hit)
        compare(f.lastIndex, data.hit >= 0 ? data.hit : data.last)
    }

    function test_vdate_data() {
        return [
            {"tag": "a year being typed", "in": "19", "out": "19"},
            {"tag": "1969", "in": "1969", "out": ""},
            {"tag": "month 13", "in": "2020/13", "out": "2020/1"},
            {"tag": "other separators become slashes", "in": "2020-03-12", "out": "2020/03/12"},
            {"tag": "a letter cuts", "in": "2020/0a", "out": "2020/0"},
            {"tag": "day 32", "in": "2020/01/32", "out": "2020/01/3"}
        ]
    }
    function test_vdate(data) {
        var d = createTemporaryObject(dateField, testCase)
        compare(d.vdate(data.in), data.out)
    }

    // Lone modifiers, Escape and Tab are no combination; digits and symbols are.
    function test_hotkeyField_data() {
        return [
            {"tag": "letter alone", "key": Qt.Key_K, "mods": Qt.NoModifier, "text": "Ctrl+Alt+K"},
            {"tag": "digit", "key": Qt.Key_5, "mods": Qt.ControlModifier | Qt.AltModifier, "text": "Ctrl+Alt+5"},
            {"tag": "symbol", "key": Qt.Key_Minus, "mods": Qt.ControlModifier | Qt.AltModifier, "text": "Ctrl+Alt+-"},
            {"tag": "function key", "key": Qt.Key_F5, "mods": Qt.NoModifier, "text": "F5"},
            {"tag": "lone modifier", "key": Qt.Key_Control, "mods": Qt.ControlModifier | Qt.AltModifier, "text": "Ctrl+Alt+X"},
            {"tag": "escape", "key": Qt.Key_Escape, "mods": Qt.NoModifier, "text": "Ctrl+Alt+X"},
            {"tag": "tab", "key": Qt.Key_Tab, "mods": Qt.NoModifier, "text": "Ctrl+Alt+X"}
        ]
    }
    function test_hotkeyField(data) {
        var f = createTemporaryObject(hotkeyField, testCase, {"text": "Ctrl+Alt+X"})
        f.forceActiveFocus()
        keyPress(data.key, data.mods)
        keyRelease(data.key, data.mods)
        compare(f.text, data.text)
        verify(!f.complete("Ctrl+Alt+"))
        verify(f.complete("Ctrl+Alt++"))
    }

    function passwordPrompt() {
        return win.encryptPopup()
    }

    // Encrypting: one step per password, the short piece and the logo, refusals while the row
    // waits for yes or no, and one commit of exactly the step's text.
    function test_encryption() {
        open()
        pkView.currentIndex = 0
        var prompt = passwordPrompt()
        verify(prompt)
        page.logic.openEncryptPopup()
        verify(prompt.visible)
        prompt.text = "pw"
        prompt.submit()
        var step = win.cbid - 1
        prompt.submit() // a second Return while the step runs
        compare(win.cbid, step + 1)
        var cipher = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODkw"
        win.onCallback(step, {"cid": 1, "cont": cipher, "simple_cont": cipher})
        verify(!prompt.visible)
        var m = pkView.model.get(0)
        compare(m.jm, 1)
        verify(m.jm_ensure)
        compare(pkView.itemAtIndex(0).shownText, cipher.substring(0, 30) + "...")

        page.openEditPopup()
        verify(!editor.visible)
        page.logic.openEncryptPopup()
        verify(!prompt.visible)
        var before = win.cbid
        page.logic.openOutEdit()
        compare(win.cbid, before)

        page.logic.ensureYes(0)
        page.logic.ensureYes(0)
        compare(win.cbid, before + 1)
        win.onCallback(before, 0)
        verify(!pkView.model.get(0).jm_ensure)
        compare(pkView.model.get(0).cont, cipher)
    }

    // A refused step (a wrong password) gets no answer: the prompt stays for another try, which
    // is sent; the right password shows the text for yes or no.
    function test_decryption() {
        var enc = pk(10, 1, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODkw")
        enc.jm = 1
        open([enc])
        page.openEditPopup()
        verify(!editor.visible) // no editor on an encrypted item
        var prompt = passwordPrompt()
        page.logic.openEncryptPopup()
        prompt.text = "wrong"
        prompt.submit()
        var asked = win.cbid
        prompt.submit()
        compare(win.cbid, asked) // the second Return at once
        verify(prompt.visible)
        page.logic.lockWaitMs = 0
        prompt.text = "pw"
        prompt.submit()
        compare(win.cbid, asked + 1)
        win.onCallback(win.cbid - 1, pk(10, 1, "the secret"))
        verify(!prompt.visible)
        compare(pkView.model.get(0).jm, 0)
        verify(pkView.model.get(0).jm_ensure)
        compare(pkView.itemAtIndex(0).shownText, "the secret")
        // "no" puts the stored item back, and the question in the status area is answered.
        verify(win.statusBar.text.indexOf("yes or no") >= 0, win.statusBar.text)
        page.logic.ensureNo(0)
        win.onCallback(win.cbid - 1, enc)
        compare(pkView.model.get(0).jm, 1)
        verify(!pkView.model.get(0).jm_ensure)
        compare(win.statusBar.text, "Nothing was changed: the item is stored as before.")
    }

    // The item menu offers what the row allows, also the entries that follow another's visibility.
    function test_menuEntries_data() {
        return [{
            "tag": "text and image",
            "img": "2020/x.10.10.png", "jm": 0,
            "shown": ["mi_edit", "mi_cp_main_img", "mi_cp_link", "mi_cont", "mi_en_de", "mi_exp_pdf"]
        }, {
            "tag": "encrypted",
            "img": "2020/x.10.10.png", "jm": 1,
            "shown": ["mi_edit", "mi_en_de"],
            "hidden": ["mi_cp_main_img", "mi_cp_link", "mi_cont", "mi_exp_pdf", "mi_exp_vy"]
        }, {
            "tag": "text only",
            "img": "", "jm": 0,
            "shown": ["mi_cont", "mi_en_de", "mi_exp_html"],
            "hidden": ["mi_cp_main_img", "mi_cp_link"]
        }]
    }
    function test_menuEntries(data) {
        var p = pk(10, 1)
        p.img = data.img
        p.jm = data.jm
        open([p])
        var menu = page.itemMenu()
        page.openMenu(0)
        for (var i = 0; i < data.shown.length; i++)
            verify(findChild(menu, data.shown[i]).visible, data.shown[i])
        var hidden = data.hidden || []
        for (var j = 0; j < hidden.length; j++)
            verify(!findChild(menu, hidden[j]).visible, hidden[j])
        menu.close()
    }

    // A numeric link in a row names an item: it opens in the detail view.
    function test_numericLinkOpensTheItem() {
        open()
        var asked = win.cbid
        page.logic.openLink(" 9 ")
        compare(win.cbid, asked + 1)
        win.onCallback(asked, pk(9, 1))
        var detail = win.detailView
        verify(detail && detail.visible)
        compare(Number(detail.pk.id), 9)
    }

    // Every settings field is whole and inside the popup at both window sizes, and the default
    // editor has a name.
    function test_settingsFit() {
        open()
        // The settings are made once the window's first frame is out.
        tryVerify(function () {
            return findChild(win, "about") !== null
        })
        var about = findChild(win, "about")
        about.onCfg({"data_dir": "/home/someone/a/rather/long/path/to/the/data/folder",
                     "editor": "TextEdit", "hot_key_pk": "Ctrl+Alt+X", "wallpaper_duration": 5})
        for (var w = 0; w < 2; w++) {
            win.width = w === 0 ? 1600 : 800
            win.height = w === 0 ? 1000 : 600
            about.op()
            wait(50)
            var names = ["setup_data_path", "setup_editor", "setup_hot_key_pk"]
            for (var i = 0; i < names.length; i++) {
                var f = findChild(about.contentItem, names[i])
                verify(f, names[i])
                verify(f.height >= f.implicitHeight, names[i] + " " + f.height + " < " + f.implicitHeight)
                var right = f.mapToItem(about.contentItem, f.width, 0).x
                verify(right <= about.width, names[i] + " ends at " + right + " of " + about.width)
            }
            compare(findChild(about.contentItem, "setup_editor").text, "Default text editor")
            about.close()
        }
    }
}
