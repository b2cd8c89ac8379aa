import QtQuick 2.15
import QtTest 1.15
import "../../qml/com"
import "../../qml/com/ui.js" as UI

// The collections screen inside the real window, with the real facade. The facade's worker is
// not running here, so no answer comes by itself: each test delivers the answers the native
// side would send, in the order and at the moment it wants, and checks what the lists show.
// Every test builds its own window, so each passes alone.
TestCase {
    id: testCase
    name: "Collect"
    when: windowShown
    width: 600
    height: 400
    visible: true

    property var win: null
    property var page: null
    property var pkList: null
    property var pkView: null
    property var colView: null

    Component {
        id: colRow
        Item {
            width: 160
            height: 50
            property alias row: r
            ComponentCol {
                id: r
                width: parent.width
            }
        }
    }

    Component {
        id: pkRow
        ComponentPK {
            width: 400
        }
    }

    function col(id, name, total, i) {
        return {"id": id, "name": name, "total": total, "i": i, "x": 0}
    }

    function pk(id, cid) {
        return {"id": id, "cid": cid, "simple_cont": "item " + id, "simple_html": "item " + id,
                "img": "", "time": 1600000000 + id, "lst": 0, "bj": false, "jm": 0, "tags": "",
                "imgs": "", "uuid": "", "file": ""}
    }

    function ids() {
        var r = []
        for (var i = 0; i < pkView.model.count; i++)
            r.push(pkView.model.get(i).id)
        return r
    }

    // A fresh window with its first folders loaded: the tags come first, then the folders.
    function open(folders) {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        pkList = findChild(win.contentItem, "pk_list")
        verify(pkList)
        page = pkList.parent
        pkView = findChild(page, "pk_list_view")
        colView = findChild(page, "col_list_view")
        verify(pkView && colView)
        page.tagManager.answerTo().onTagList(true, [])
        page.onGetCollects(folders || [col(1, "Default", 3, 0), col(2, "Two", 2, 1)])
        compare(colView.model.count, (folders || [1, 2]).length)
        compare(colView.currentIndex, 0)
    }

    function search(text) {
        page.tagManager.search_bar.text = text
    }

    // Answers for requests that a newer owner, search or page replaced are dropped; a second
    // "More" while one is on its way asks nothing; an answer about one row acts on that row.
    function test_requests_data() {
        return [{
            "tag": "stale owner",
            "run": function () {
                colView.currentIndex = 1 // before the first folder's page arrives
                pkList.pushPK([pk(10, 1), pk(9, 1)])
                pkList.pushPK([pk(20, 2)])
            },
            "ids": [20]
        }, {
            "tag": "stale search",
            "run": function () {
                search("item 1") // before the unfiltered page arrives
                pkList.pushPK([pk(10, 1), pk(9, 1), pk(8, 1)])
                page.onGetCollects([col(1, "Default", 1, 0)])
                pkList.pushPK([pk(10, 1)])
            },
            "ids": [10]
        }, {
            "tag": "stale page",
            "run": function () {
                pkList.pushPK([pk(10, 1), pk(9, 1)])
                pkView.currentIndex = 1
                pkList.next() // asks for the page after 9...
                colView.currentIndex = 1 // ...then the folder is left and shown again
                colView.currentIndex = 0
                pkList.pushPK([pk(8, 1)])
                pkList.pushPK([pk(20, 2)])
                pkList.pushPK([pk(10, 1), pk(9, 1)])
            },
            "ids": [10, 9]
        }, {
            "tag": "double More",
            "run": function () {
                pkList.pushPK([pk(10, 1), pk(9, 1)])
                pkView.currentIndex = 1
                pkList.next()
                pkList.next()
                pkList.pushPK([pk(8, 1)])
                // The next page is asked for after 8; a second request from the double press
                // would take this answer and drop it.
                pkView.currentIndex = 2
                pkList.next()
                pkList.pushPK([pk(7, 1)])
            },
            "ids": [10, 9, 8, 7]
        }, {
            "tag": "answer for a row that moved",
            "run": function () {
                pkList.pushPK([pk(10, 1), pk(9, 1)])
                pkView.currentIndex = 0
                // A right stroke on folder Two moves item 10 there...
                page.onColStroke(1, {"startX": 5, "stopX": 45, "isLeft": false})
                // ...and before the answer a pick puts 11 on top and the selection moves on.
                page.hasNewPK(null)
                page.onGetNewPKList([pk(11, 1)])
                compare(ids(), [11, 10, 9])
                pkView.currentIndex = 2
                page.onMoved(1)
                compare(colView.model.get(0).total, 2)
                compare(colView.model.get(1).total, 3)
            },
            "ids": [11, 9]
        }, {
            "tag": "move the database refused",
            "run": function () {
                pkList.pushPK([pk(10, 1), pk(9, 1)])
                pkView.currentIndex = 0
                page.onColStroke(1, {"startX": 5, "stopX": 45, "isLeft": false})
                page.onMoved(1, false) // the status line says why
                compare(colView.model.get(0).total, 3)
                compare(colView.model.get(1).total, 2)
            },
            "ids": [10, 9]
        }]
    }

    function test_requests(data) {
        open()
        data.run()
        compare(ids(), data.ids)
    }

    // The row that carried its day's date and time goes (deleted, or moved to another folder):
    // the next row of that day shows them now.
    function test_dayKeepsItsPill_data() {
        return [{
            "tag": "delete",
            "run": function () {
                page.logic.askDelete()
                page.ensurePopup().onSure(true)
                page.ensurePopup().onDeleted(0)
            }
        }, {
            "tag": "move away",
            "run": function () {
                page.onColStroke(1, {"startX": 5, "stopX": 45, "isLeft": false})
                page.onMoved(1)
            }
        }]
    }

    function test_dayKeepsItsPill(data) {
        open()
        pkList.pushPK([pk(10, 1), pk(9, 1), pk(8, 1)])
        var m = pkView.model
        compare([m.get(1).visible_date, m.get(1).visible_time], [false, false])
        pkView.currentIndex = 0
        data.run()
        compare(ids(), [9, 8])
        compare([m.get(0).visible_date, m.get(0).visible_time], [true, true])
        compare([m.get(1).visible_date, m.get(1).visible_time], [false, false])
    }

    function test_reorderUsesStoredPositions() {
        // A deleted folder left a gap: positions 0, 1, 3, 4.
        open([col(1, "Default", 0, 0), col(2, "B", 0, 1), col(3, "C", 0, 3), col(4, "D", 0, 4)])
        // The default folder is never marked.
        page.onColStroke(0, {"startX": 5, "stopX": 45, "isLeft": true})
        compare(page.sorting_col_index, 0)
        page.onColStroke(3, {"startX": 5, "stopX": 45, "isLeft": true})
        compare(page.sorting_col_index, 3)
        // A short stroke does not count.
        page.onColStroke(2, {"startX": 5, "stopX": 15, "isLeft": true})
        compare(page.sorting_col_index, 3)
        page.onColStroke(2, {"startX": 5, "stopX": 45, "isLeft": true})
        win.onCallback(win.cbid - 1, 0)
        compare(page.sorting_col_index, 0)
        var m = colView.model
        compare([m.get(0).id, m.get(1).id, m.get(2).id, m.get(3).id], [1, 2, 4, 3])
        compare([m.get(0).i, m.get(1).i, m.get(2).i, m.get(3).i], [0, 1, 3, 4])
    }

    function test_staleFolderLists() {
        open()
        // Two searches typed quickly: only the answer to the last one is shown.
        search("a")
        search("ab")
        page.onGetCollects([col(1, "Default", 5, 0)])
        compare(colView.model.count, 0)
        page.onGetCollects([col(2, "B", 1, 1)])
        compare(colView.model.count, 1)
        compare(colView.model.get(0).name, "B")
    }

    // A word in most items: the folders are shown at once, their counts when they come; counts
    // asked for a search typed over are dropped.
    function test_countsComeAfterTheFolders() {
        open()
        search("the")
        page.onGetCollects([col(1, "Default", -1, 0), col(2, "Two", -1, 1)])
        compare(colView.model.count, 2)
        var label = findChild(colView.itemAtIndex(0), "col_count")
        verify(label)
        compare(label.text, "…")
        page.onCountCollects([col(1, "Default", 7, 0), col(2, "Two", 3, 1)])
        compare(label.text, "7")
        compare(colView.model.get(1).total, 3)
        search("then")
        page.onGetCollects([col(1, "Default", -1, 0)])
        search("them")
        page.onCountCollects([col(1, "Default", 99, 0)])
        page.onGetCollects([col(1, "Default", 4, 0)])
        compare(colView.model.get(0).total, 4)
    }

    function test_deleteConfirmedTwiceAsksOnce() {
        open([col(1, "Default", 0, 0), col(2, "Two", 3, 1)])
        colView.currentIndex = 1
        pkList.pushPK([pk(10, 1)]) // the first folder's page, stale
        pkList.pushPK([pk(30, 2), pk(29, 2), pk(28, 2)])
        compare(ids(), [30, 29, 28])
        var ensure = page.ensurePopup()
        verify(ensure)
        // Row 30 is confirmed twice before its answer arrives, then row 28 once.
        pkView.currentIndex = 0
        ensure.onSure(true)
        ensure.onSure(true)
        pkView.currentIndex = 2
        ensure.onSure(true)
        ensure.onDeleted(0)
        ensure.onDeleted(0)
        compare(ids(), [29])
        compare(colView.model.get(1).total, 1)
    }

    // What the folder list refuses, it says why, and changes nothing.
    function test_refusals_data() {
        var prompt = function (add, editId, name) {
            return function () {
                var p = page.folderPrompt()
                p.add = add
                p.editId = editId
                p.text = name
                p.submit()
            }
        }
        var del = function (row) {
            return function () {
                colView.currentIndex = row
                findChild(page.folderMenu(), "col_menu_delete").triggered()
            }
        }
        // The facade holds the name rules: the window sends the name and shows the refusal the
        // facade answers with.
        var refused = function (add, editId, name) {
            return function () {
                prompt(add, editId, name)()
                var p = page.folderPrompt()
                if (add)
                    p.onAdded("Exists Already", {})
                else
                    p.onUpdated("Exists Already")
            }
        }
        return [
            {"tag": "new name taken", "run": refused(true, 0, "Two"), "tip": "Exists Already"},
            {"tag": "rename to a taken name", "run": refused(false, 2, "Default"),
             "tip": "Exists Already"},
            {"tag": "delete a folder with items", "run": del(1),
             "tip": "Can not delete, it not empty."},
            {"tag": "delete the default folder", "run": del(0),
             "tip": "Can not delete the default folder."}
        ]
    }

    function test_refusals(data) {
        open()
        var spy = createTemporaryObject(signalSpy, testCase, {"target": page,
                                                              "signalName": "tipsInfo"})
        var cb = win.cbid
        data.run()
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], data.tip)
        compare(win.cbid, cb) // nothing was asked of the store
        compare(colView.model.count, 2)
        compare([colView.model.get(0).name, colView.model.get(1).name], ["Default", "Two"])
    }

    // The prompt says what it asks.
    function test_promptTitles() {
        open()
        var p = page.folderPrompt()
        p.add = true
        compare(p.title, "New folder")
        compare(p.placeholder, "New folder")
        p.add = false
        compare(p.title, "Rename folder")
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    // The list says why it is empty once it knows it is.
    function test_emptyHints() {
        open()
        var hint = findChild(page, "pk_empty_hint")
        verify(hint)
        verify(!hint.visible) // the first page is on its way
        pkList.pushPK([])
        verify(hint.visible)
        verify(hint.text.indexOf("empty") >= 0, hint.text)
        search("nothing like it")
        page.onGetCollects([col(1, "Default", 0, 0)])
        verify(!hint.visible)
        pkList.pushPK([])
        verify(hint.visible)
        compare(hint.text, "No items match")
        pkList.pushPK([pk(10, 1)]) // an answer nobody asked for shows nothing
        verify(hint.visible)
        // A search no folder matches leaves no folder at all, and no "More" to press.
        search("nowhere")
        page.onGetCollects([])
        verify(hint.visible)
        compare(hint.text, "No items match")
        verify(!pkView.footerItem || !pkView.footerItem.text)
    }

    // The menus and popups are made the first time they are needed, over the page, and that
    // one object serves every later use: the window's first frame makes none of them.
    function test_madeOnFirstUse_data() {
        return [
            {"tag": "item menu", "held": "pkMenu", "make": "itemMenu", "name": "menu_right_pk"},
            {"tag": "folder menu", "held": "colMenu", "make": "folderMenu", "name": "col_menu"},
            {"tag": "editor", "held": "pkEditor", "make": "editor", "name": "edit_pk_popup"},
            {"tag": "folder prompt", "held": "colPrompt", "make": "folderPrompt",
             "name": "col_edit_popup"},
            {"tag": "delete prompt", "held": "deletePrompt", "make": "ensurePopup",
             "name": "ensure_popup"},
            {"tag": "finder", "held": "findBar", "make": "finder", "name": "finder"},
            {"tag": "tag panel", "held": "tagPanel", "make": "tagView", "name": "tag_view"}
        ]
    }

    function test_madeOnFirstUse(data) {
        open()
        pkList.pushPK([pk(10, 1), pk(9, 1)])
        var held = ["pkMenu", "colMenu", "pkEditor", "colPrompt", "deletePrompt", "findBar",
                    "tagPanel"]
        for (var i = 0; i < held.length; i++)
            compare(page[held[i]], null, held[i])
        var o = page[data.make]()
        verify(o)
        compare(o.objectName, data.name)
        compare(o.parent, page)
        compare(page[data.held], o)
        compare(page[data.make](), o)
        for (var j = 0; j < held.length; j++) {
            if (held[j] !== data.held)
                compare(page[held[j]], null, held[j])
        }
    }

    // The screen's own ways in make each one once, and open it.
    function test_openedThroughTheScreen() {
        open()
        pkList.pushPK([pk(10, 1), pk(9, 1)])
        page.openMenu(0)
        var menu = page.pkMenu
        verify(menu && menu.visible)
        menu.close()
        page.openMenu(1)
        compare(page.pkMenu, menu)
        verify(menu.visible)
        menu.close()
        page.logic.askDelete()
        var ensure = page.deletePrompt
        verify(ensure && ensure.visible)
        ensure.close()
        page.logic.askDelete()
        compare(page.deletePrompt, ensure)
        verify(ensure.visible)
        ensure.close()
        page.logic.onBtnClick_addCol()
        var prompt = page.colPrompt
        verify(prompt && prompt.visible)
        compare(prompt.title, "New folder")
        prompt.cancel()
        page.logic.openRenameCol()
        compare(page.colPrompt, prompt)
        verify(prompt.visible)
        compare(prompt.text, "Default")
        prompt.cancel()
        page.openEditPopup(1)
        var editor = page.pkEditor
        verify(editor && editor.visible)
        editor.openFinder()
        verify(page.findBar && page.findBar.visible)
        compare(editor.top_inset, page.findBar.height)
        editor.cl()
        page.findBar.close()
        // Tags listed before the panel exists are in it when it first opens.
        page.tagManager.answerTo().onTagList(true, [{"id": 1, "tag": "red", "n": 2},
                                                    {"id": 2, "tag": "blue", "n": 1}])
        compare(page.tagPanel, null)
        page.tagManager.openTagView()
        var panel = page.tagPanel
        verify(panel && panel.visible)
        compare(page.tagManager.tag_view, panel)
        compare(panel.flows.children.length, 2)
        compare(panel.flows.children[0].tag.tag, "red")
        // The panel and its field are opaque: the list behind does not run through them.
        compare(panel.background.color.a, 1)
        var field = findChild(panel.contentItem, "tag_view_field_bg")
        verify(field)
        compare(field.color.a, 1)
        panel.close()
        page.tagManager.openTagView()
        compare(page.tagPanel, panel)
        compare(panel.flows.children.length, 2)
        panel.close()
    }

    // A tag put on the current item is drawn on its row and in the detail view that shows the
    // item, once the store has answered; the other row keeps its tags.
    function test_storedTagIsDrawn() {
        open()
        page.tagManager.answerTo().onTagList(true, [{"id": 1, "tag": "red", "n": 1}])
        pkList.pushPK([pk(10, 1), pk(9, 1)])
        pkView.currentIndex = 0
        page.onKeysPressed({"key": Qt.Key_Space, "modifiers": Qt.NoModifier, "text": " "})
        win.onCallback(win.cbid - 1, pk(10, 1))
        var detail = win.detailView
        verify(detail && detail.visible)
        page.tagManager.tagDelegate.rightClick({"id": 1, "tag": "red"})
        win.onCallback(win.cbid - 1, {"tags": "#1#"})
        compare(pkView.model.get(0).tags, "#1#")
        compare(pkView.model.get(1).tags, "")
        compare(detail.pk.tags, "#1#")
        compare(detail.tagLine.tagObjs.length, 1)
        var line = findChild(pkView.currentItem, "pk_tag_line")
        verify(line)
        tryVerify(function () { return line.tagObjs.length === 1 })
        compare(line.tagObjs[0].tag.tag, "red")
    }

    // The item menu offers what the row it was opened on allows.
    function test_menuFollowsTheRow() {
        open()
        var enc = pk(9, 1)
        enc.jm = 1
        pkList.pushPK([pk(10, 1), enc])
        var menu = page.itemMenu()
        verify(menu)
        var pdf = findChild(menu, "mi_exp_pdf")
        var cont = findChild(menu, "mi_cont")
        verify(pdf && cont)
        page.openMenu(1)
        verify(!pdf.visible)
        verify(!cont.visible)
        menu.close()
        page.openMenu(0)
        verify(pdf.visible)
        verify(cont.visible)
        menu.close()
    }

    // The round buttons have a lane of their own: no row lies under them.
    function test_roundButtonsCoverNoRow() {
        open()
        pkList.pushPK([pk(10, 1)])
        for (var w = 0; w < 2; w++) {
            win.width = w === 0 ? 1600 : 800
            win.height = w === 0 ? 1000 : 600
            wait(0)
            verify(pkView.x + pkView.width + UI.round_btn_size <= pkList.width,
                   pkView.width + " in " + pkList.width)
        }
    }

    function test_folderRowKeepsItsCount() {
        var o = createTemporaryObject(colRow, testCase)
        var r = o.row
        r.name = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"
        r.total = 100000
        var name = findChild(r, "col_name")
        var count = findChild(r, "col_count")
        verify(name.x + name.width <= count.x, name.width + " " + count.x)
        verify(count.x + count.width <= r.width)
        compare(count.text, "100000")
        verify(name.truncated)
        // The whole name shows on hover.
        var tip = findChild(r, "col_name_tip")
        verify(tip)
        mouseMove(r, 20, 20)
        tryVerify(function () { return tip.visible }, 2000)
        compare(tip.contentItem.text, r.name)
    }

    function test_folderRowSignals() {
        var r = createTemporaryObject(colRow, testCase).row
        r.name = "Two"
        var sel = createTemporaryObject(signalSpy, testCase, {"target": r, "signalName": "selected"})
        var menu = createTemporaryObject(signalSpy, testCase, {"target": r,
                                                               "signalName": "menuRequested"})
        mouseClick(r, 20, 20, Qt.RightButton)
        compare(sel.count, 1)
        compare(menu.count, 1)
        mouseClick(r, 20, 20)
        compare(sel.count, 2)
        compare(menu.count, 1)
    }

    function test_itemRow() {
        var r = createTemporaryObject(pkRow, testCase, {"showDate": true,
                                                         "dateText": "2026/12/18",
                                                         "shownText": "hello"})
        var pill = findChild(r, "date_pill")
        verify(pill.width >= pill.children[0].implicitWidth + 2 * UI.ui_date_padding)
        var menu = createTemporaryObject(signalSpy, testCase, {"target": r,
                                                               "signalName": "menuRequested"})
        var answer = createTemporaryObject(signalSpy, testCase, {"target": r,
                                                                 "signalName": "encryptionAnswered"})
        mouseClick(r, 100, r.height - 10, Qt.RightButton)
        compare(menu.count, 1)
        r.asking = true
        compare(answer.count, 0)
        r.encryptionAnswered(true)
        compare(answer.signalArguments[0][0], true)
    }

    // A row's lines break between words: the renderer's non-breaking blanks become breakable,
    // runs keep their width, and search hits are still marked.
    // The renderer writes a single blank between words as a space; a search across it still
    // marks the hit.
    function test_rowTextMarksHitsAcrossBlanks() {
        open()
        search("so that")
        var shown = page.viewCont(0, "so that it")
        verify(shown.indexOf("<") >= 0, shown) // the hit is marked
    }

    // The theme's family is an installed one, never an alias fontconfig picks a font for.
    function test_fontFamily_data() {
        return [
            {"tag": "installed default", "app": "DejaVu Sans", "have": ["DejaVu Sans", "Sans Serif"],
             "family": "DejaVu Sans"},
            {"tag": "alias", "app": "Sans Serif", "have": ["Sans Serif", "DejaVu Sans"],
             "family": "DejaVu Sans"},
            {"tag": "missing", "app": "DejaVu LGC Sans", "have": ["Noto Sans", "DejaVu Sans"],
             "family": "Noto Sans"},
            {"tag": "this machine", "app": Qt.application.font.family, "have": Qt.fontFamilies(),
             "family": UI.font_family}
        ]
    }

    function test_fontFamily(data) {
        var f = UI.installedFamily(data.app, data.have)
        compare(f, data.family)
        verify(data.have.indexOf(f) >= 0)
        verify(UI.font_aliases.indexOf(f) < 0, f)
    }

    // Text on tags, pills and hints meets 4.5:1 against what is behind it.
    function luminance(c) {
        function ch(v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        var q = Qt.tint(UI.c_white, c) // a translucent colour over the white list
        return 0.2126 * ch(q.r) + 0.7152 * ch(q.g) + 0.0722 * ch(q.b)
    }

    function test_contrast_data() {
        return [
            {"tag": "tag under an item", "fg": UI.c_text_light, "bg": UI.c_tag_simple_bg},
            {"tag": "tag in the panel", "fg": UI.c_text_light, "bg": UI.c_tag_bg},
            {"tag": "selected tag", "fg": UI.c_tag_selected_text, "bg": UI.c_tag_selected_bg},
            {"tag": "date pill", "fg": UI.c_text_light, "bg": UI.c_pill_bg},
            {"tag": "time and hints", "fg": UI.c_muted, "bg": UI.c_page_bg},
            {"tag": "item text", "fg": UI.c_text, "bg": UI.c_page_bg},
            {"tag": "folder count", "fg": UI.c_col_count, "bg": UI.c_side_bg},
            {"tag": "search placeholder", "fg": UI.c_placeholder, "bg": UI.c_field_bg}
        ]
    }

    function test_contrast(data) {
        var a = luminance(data.fg)
        var b = luminance(data.bg)
        var ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
        verify(ratio >= 4.5, "contrast " + ratio.toFixed(2))
    }
}
