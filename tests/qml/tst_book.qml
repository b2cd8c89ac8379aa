import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/com.js" as Com

// The books screen inside the real window, with the real facade. The facade's worker is not
// running here, so no answer comes by itself: each test delivers the answers the native side
// would send and checks what the lists show. Every test builds its own window.
TestCase {
    id: testCase
    name: "Book"
    when: windowShown
    width: 600
    height: 400
    visible: true

    property var win: null
    property var page: null
    property var workView: null
    property var noteView: null
    property var noteList: null
    property var editor: null

    // Stands in for the shared editor: records what it is opened with, answers with what the
    // test typed.
    Component {
        id: fakeEditor
        Item {
            property alias popup: p
            signal submitted
            signal cancelled
            QtObject {
                id: p
                property int gid: 0
                property int bid: 0
                property bool pending_close: false
                property bool visible: false
                property var opened: null
                property var data: null
                function op(gid, bid, cont, pos0, pos1, bj) {
                    opened = [gid, bid || 0, cont || "", pos0 || 0, pos1 || 0, bj || 0]
                    p.gid = gid
                    p.bid = bid || 0
                    visible = true
                }
                function getData() {
                    return data
                }
                function hasChanged(n) {
                    return data && (data.cont !== n.cont || data.pos0 !== n.pos0
                                    || data.pos1 !== n.pos1)
                }
                function cl() {
                    visible = false
                    bid = 0
                    pending_close = false
                }
                function updateText(t) {}
            }
        }
    }

    // Mid-month times of the given months of 2021, so the local month never slips.
    function at(month, day) {
        return Math.floor(new Date(2021, month - 1, day || 15, 12, 0, 0).getTime() / 1000)
    }

    function work(id, name, author, time, total) {
        return {"id": id, "name": name, "author": author, "time": time, "total": total, "t": 0}
    }

    function note(id, wid, pos0, pos1, bj) {
        return {"id": id, "wid": wid, "pos0": pos0, "pos1": pos1, "time": at(3, 1) + id,
                "cont": "note " + id, "html": "note " + id, "tags": "", "bj": !!bj,
                "imgs": "", "refids": "", "refimgids": "", "page": "",
                "place": pos0 + "-" + pos1, "highlight": 0, "highlight_cont": "", "remarks": []}
    }

    function pageObject(name) {
        for (var j = 0; j < page.data.length; j++) {
            if (page.data[j].objectName === name)
                return page.data[j]
        }
        return null
    }

    function noteIds() {
        var r = []
        for (var i = 0; i < noteView.model.count; i++)
            r.push(noteView.model.get(i).id)
        return r
    }

    function workRows() {
        var r = []
        for (var i = 0; i < workView.model.count; i++) {
            var w = workView.model.get(i)
            r.push([w.id, w.total, w.visible_time])
        }
        return r
    }

    // A fresh window showing the books screen, its first books listed and the first book's
    // first page of notes delivered (books false: nothing delivered). The shared editor is
    // replaced by the stand-in unless realEditor is set.
    function open(books, notes, realEditor) {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        // The navigation bar is the item with go(i); Tab would call it the same way.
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
        verify(nav)
        nav.go(1)
        tryVerify(function () { return findChild(win.contentItem, "note_list") !== null })
        noteList = findChild(win.contentItem, "note_list")
        page = noteList.parent
        workView = findChild(page, "work_list_view")
        noteView = findChild(page, "note_list_view")
        var loader = findChild(page, "note_editor")
        if (!realEditor)
            loader.sourceComponent = fakeEditor
        tryVerify(function () { return loader.item !== null })
        editor = loader.item.popup
        page.tagManager.answerTo().onTagList(true, [])
        if (books === false)
            return
        page.pushWork(books || [work(1, "War and Peace", "Tolstoy", at(5), 2),
                                work(2, "Anna Karenina", "Tolstoy", at(5, 3), 1),
                                work(3, "Dubliners", "Joyce", at(2), 0)])
        if (notes !== null)
            noteList.pushNote(notes || [note(10, 1, 7, 9), note(11, 1, 20, 22, true)])
    }

    // A key pressed on the book list, as the user presses it.
    function press(key, mods) {
        win.requestActivate()
        tryVerify(function () { return win.active })
        workView.forceActiveFocus()
        tryVerify(function () { return workView.activeFocus })
        waitForRendering(workView)
        keyClick(key, mods || Qt.NoModifier)
    }

    function rowItem(view, objectName, row) {
        view.currentIndex = row
        view.forceLayout()
        return findChild(view.currentItem, objectName)
    }

    function test_booksUnderMonthPillsWithNotes() {
        open()
        compare(workRows(), [[1, 2, true], [2, 1, false], [3, 0, true]])
        compare(workView.model.get(0).time_str, Com.parseTime(at(5))[0])
        compare(noteIds(), [10, 11])
        compare(rowItem(noteView, "note_pos", 1).text, "20-22")
        // A remark is right-aligned and set apart from a highlight.
        var remark = rowItem(noteView, "note_text", 1)
        var plain = rowItem(noteView, "note_text", 0)
        compare(remark.horizontalAlignment, TextEdit.AlignRight)
        compare(plain.horizontalAlignment, TextEdit.AlignLeft)
        verify(!Qt.colorEqual(remark.color, plain.color))
        // The compact layout shows the text alone.
        findChild(page, "view_btn").click()
        compare(page.view_type, 1)
        noteView.forceLayout()
        verify(findChild(noteView.currentItem, "note_text"))
        compare(findChild(noteView.currentItem, "note_pos"), null)
        compare(findChild(page, "view_btn").text, "■")
    }

    // A title and author from a clippings file read as written; no markup in them takes effect.
    // Space opens the current note in the shared detail view: its text and book line, and none of
    // an exchange file's controls.
    function test_detail() {
        open()
        press(Qt.Key_Space)
        var detail = win.detailView
        verify(detail)
        tryVerify(function () { return detail.visible })
        compare(detail.pk.id, 10)
        compare(detail.pk.extra, "War and Peace / Tolstoy / 7-9")
        verify(!findChild(detail, "detail_import").visible)
        verify(!findChild(detail, "detail_remarks").visible)
    }

    // A tag made in the books screen's panel empties its field.
    function test_newTagEmptiesTheField() {
        open()
        var field = findChild(pageObject("tag_view").contentItem, "tag_input")
        verify(field)
        field.text = "red"
        page.tagManager.answerTo().onAddTag(true, {"id": 1, "tag": "red"})
        compare(field.text, "")
    }

    // A note's stored tag set reaches its row, and the detail view only while that view shows the
    // note: stepped on to the next note before the answer came, the view keeps that note's tags.
    function test_tagAnswerAfterAStep() {
        open()
        page.tagManager.answerTo().onTagList(true, [{"id": 1, "tag": "red", "n": 1}])
        press(Qt.Key_Space)
        var detail = win.detailView
        tryVerify(function () { return detail.visible })
        compare(detail.pk.id, 10)
        page.tagManager.tagDelegate.updateTags(10, "#1#")
        var answer = win.cbid - 1
        detail.onKeysPressed({"key": Qt.Key_J, "modifiers": Qt.ControlModifier, "accepted": false})
        compare(detail.pk.id, 11)
        win.onCallback(answer, {"tags": "#1#"})
        compare(noteView.model.get(0).tags, "#1#")
        compare(noteView.model.get(1).tags, "")
        compare(detail.pk.tags, "")
        compare(detail.tagLine.tagObjs.length, 0)

        // Shown again, the note has it.
        detail.onKeysPressed({"key": Qt.Key_K, "modifiers": Qt.ControlModifier, "accepted": false})
        compare(detail.pk.id, 10)
        compare(detail.pk.tags, "#1#")
    }

    // Tags that the store refused (an empty answer, the reason on the status line) leave the
    // row and the detail view with the tags they had.
    function test_refusedTagsChangeNothing() {
        open()
        page.tagManager.answerTo().onTagList(true, [{"id": 1, "tag": "red", "n": 1}])
        press(Qt.Key_Space)
        var detail = win.detailView
        tryVerify(function () { return detail.visible })
        page.tagManager.tagDelegate.updateTags(10, "#1#")
        win.onCallback(win.cbid - 1, {"tags": "#1#"})
        compare(detail.pk.tags, "#1#")
        page.tagManager.tagDelegate.updateTags(10, "")
        win.onCallback(win.cbid - 1, {})
        compare(noteView.model.get(0).tags, "#1#")
        compare(detail.pk.tags, "#1#")
    }

    // A highlight shows its page and positions in its row and its typed notes under its text in
    // the detail view; the detail view of a typed note names its highlight.
    function test_typedNotesWithTheirHighlight() {
        var h = note(10, 1, 335, 336)
        h.page = "22"
        h.place = "p. 22 · 335-336"
        h.remarks = ["first remark", "second remark"]
        var t = note(11, 1, 336, 0, true)
        t.place = "336"
        t.highlight = 10
        t.highlight_cont = "the highlighted passage"
        open(null, [h, t])
        compare(rowItem(noteView, "note_pos", 0).text, "p. 22 · 335-336")
        press(Qt.Key_Space)
        var detail = win.detailView
        tryVerify(function () { return detail.visible })
        compare(detail.pk.id, 10)
        var remarks = findChild(detail, "detail_remarks")
        verify(remarks.visible)
        compare(remarks.text, "first remark\n\nsecond remark")
        detail.close()
        tryVerify(function () { return !detail.visible })
        noteView.currentIndex = 1
        press(Qt.Key_Space)
        tryVerify(function () { return detail.visible && detail.pk.id === 11 })
        compare(detail.pk.extra,
                "War and Peace / Tolstoy / 336\nOn the highlight: the highlighted passage")
        verify(!findChild(detail, "detail_remarks").visible)
    }

    // Before the first list of books the screen says nothing; an empty list shows how to import.
    function test_emptyHint() {
        open(false)
        var hint = findChild(page, "book_empty_hint")
        verify(!hint.visible) // asked, not answered
        page.pushWork([])
        verify(hint.visible)
        page.tagManager.search_bar.text = "x"
        verify(!hint.visible)
    }

    function test_namesAreEscaped() {
        open([work(1, "C++ <Primer> & x", "<img src=\"http://example.invalid/a.png\">", at(5), 1)],
             [])
        compare(rowItem(workView, "work_name", 0).text, "C++ &lt;Primer&gt; &amp; x")
        compare(rowItem(workView, "work_author", 0).text,
                "&lt;img src=&quot;http://example.invalid/a.png&quot;&gt;")
        // A hit inside an escaped character is marked around the character as written.
        page.tagManager.search_bar.text = "b <primer>"
        page.pushWork([work(1, "C++ <Primer> & x", "x", at(5), 1)])
        compare(rowItem(workView, "work_name", 0).text,
                "C++ " + Com.tag1 + "&lt;Primer&gt;" + Com.tag2 + " &amp; x")
    }

    function test_searchHighlights_data() {
        return [{"tag": "author", "k": "a Tolstoy war", "name": "War and Peace",
                    "author": Com.tag1 + "Tolstoy" + Com.tag2},
                {"tag": "book", "k": "b peace", "name": "War and " + Com.tag1 + "Peace" + Com.tag2,
                    "author": "Tolstoy"},
                {"tag": "plain", "k": "Tolstoy", "name": "War and Peace", "author": "Tolstoy"}]
    }

    function test_searchHighlights(data) {
        open()
        page.tagManager.search_bar.text = data.k
        compare(workView.model.count, 0)
        page.pushWork([work(1, "War and Peace", "Tolstoy", at(5), 2)])
        compare(rowItem(workView, "work_name", 0).text, data.name)
        compare(rowItem(workView, "work_author", 0).text, data.author)
    }

    // Notes pages go one at a time, and an answer for another book, search or sort is dropped.
    function test_staleNotePages_data() {
        return [{
            "tag": "older book",
            "run": function () {
                workView.currentIndex = 1
                noteList.pushNote([note(10, 1, 1, 1)]) // the first book's page
                noteList.pushNote([note(20, 2, 1, 1)])
            },
            "ids": [20]
        }, {
            "tag": "older sort",
            "run": function () {
                findChild(page, "sort_btn").click()
                noteList.pushNote([note(10, 1, 1, 1)])
                noteList.pushNote([note(12, 1, 1, 1)])
            },
            "ids": [12]
        }, {
            "tag": "one page at a time",
            "run": function () {
                noteList.pushNote([note(10, 1, 1, 1)])
                noteList.next() // at the end: asks for page 1...
                noteList.next() // ...and asks nothing more while it is on its way
                noteList.pushNote([note(11, 1, 1, 1)])
                noteList.pushNote([note(12, 1, 1, 1)]) // no request of its own
            },
            "ids": [10, 11]
        }]
    }

    function test_staleNotePages(data) {
        open(null, null)
        data.run()
        compare(noteIds(), data.ids)
    }

    // Switching the sort or the book starts the notes from page 0 again.
    function test_paging() {
        open()
        compare(noteView.page, 1)
        findChild(page, "sort_btn").click()
        compare(findChild(page, "sort_btn").text, "t")
        compare(noteView.page, 0)
        compare(noteView.model.count, 0)
        noteList.pushNote([note(11, 1, 1, 1), note(10, 1, 1, 1)])
        compare(noteView.page, 1)
        noteList.pushNote([]) // an answer nobody asked for changes nothing
        compare(noteView.page, 1)
        workView.currentIndex = 1
        compare(noteView.page, 0)
    }

    // After an import the books come again from the first page, with their new counts and new
    // books; the current book stays current.
    function test_refreshAfterImport() {
        open()
        workView.currentIndex = 1
        noteList.pushNote([note(20, 2, 1, 1)])
        win.onFinished(Com.type_book, 5, 5, 0)
        compare(workView.model.count, 0)
        page.pushWork([work(4, "New", "N", at(6), 5), work(1, "War and Peace", "Tolstoy", at(5), 2),
                       work(2, "Anna Karenina", "Tolstoy", at(5, 3), 3)])
        compare(workRows(), [[4, 5, true], [1, 2, true], [2, 3, false]])
        compare(workView.currentIndex, 2)
        noteList.pushNote([note(21, 2, 1, 1), note(20, 2, 1, 1)])
        compare(noteIds(), [21, 20])
    }

    // The change check of the imported file: the books are listed afresh only when the stored
    // import time moved, and not again for an import the window has already shown.
    function test_reimportRefreshes() {
        open()
        var watch = null
        for (var j = 0; j < page.resources.length; j++) {
            if (typeof page.resources[j].onGetLastPath === "function")
                watch = page.resources[j]
        }
        verify(watch)
        watch.onGetLastPath(["/k.txt", "100"]) // taken when the page started
        // Even the first check after the start shows what it imported.
        page.importChecked()
        watch.onGetLastPath(["/k.txt", "160"])
        compare(workView.model.count, 0)
        page.pushWork([work(1, "War and Peace", "Tolstoy", at(5), 3)])
        page.importChecked()
        watch.onGetLastPath(["/k.txt", "160"])
        compare(workRows(), [[1, 3, true]])
        // The window's own import refreshes once, and the check after it leaves the list be.
        win.onFinished(Com.type_book, 1, 1, 0)
        page.pushWork([work(1, "War and Peace", "Tolstoy", at(5), 4)])
        watch.onGetLastPath(["/k.txt", "170"])
        page.importChecked()
        watch.onGetLastPath(["/k.txt", "170"])
        compare(workRows(), [[1, 4, true]])
    }

    // The stored sort and layout come back at start; a changed sort asks for its notes.
    function test_init() {
        open()
        page.init({"LAST_VIEW_TYPE": "1", "LAST_SORT": "t", "LAST_BOOK_LEFT_WIDTH": "150"})
        compare(page.view_type, 1)
        compare(findChild(page, "sort_btn").text, "t")
        compare(noteView.model.count, 0)
        noteList.pushNote([note(11, 1, 1, 1)])
        compare(noteIds(), [11])
        compare(workView.parent.width, 150)
    }

    function test_deleteNote() {
        open([work(1, "War and Peace", "Tolstoy", at(5), 0)], [])
        var ensure = pageObject("ensure_popup")
        // No current note: nothing to confirm, nothing counted.
        press(Qt.Key_Delete)
        verify(!ensure.visible)
        compare(workView.model.get(0).total, 0)

        workView.model.setProperty(0, "total", 2)
        findChild(page, "sort_btn").click()
        noteList.pushNote([note(10, 1, 1, 1), note(11, 1, 2, 2)])
        noteView.currentIndex = 1
        press(Qt.Key_Delete)
        verify(ensure.visible)
        keyClick(Qt.Key_Return)
        verify(!ensure.visible)
        // The selection moves before the answer: the note asked about goes.
        noteView.currentIndex = 0
        noteList.onDeletedNote(true)
        compare(noteIds(), [10])
        compare(workView.model.get(0).total, 1)
    }

    function test_newNoteAndEditKeepsPositions() {
        open([work(1, "War and Peace", "Tolstoy", at(5), 2)])
        press(Qt.Key_N, Qt.ControlModifier)
        compare(editor.opened, [1, 0, "", 0, 0, 0])
        editor.data = {"cont": "mine", "pos0": 12, "pos1": 15, "bj": 1}
        editor.pending_close = true
        findChild(page, "note_editor").item.cancelled()
        var n = note(30, 1, 12, 15, true)
        n.cont = "mine"
        n.html = "mine"
        win.onCallback(win.cbid - 1, n)
        compare(noteIds(), [30, 10, 11])
        compare(noteView.currentIndex, 0)
        compare(workView.model.get(0).total, 3)
        compare(rowItem(noteView, "note_pos", 0).text, "12-15")
        compare(rowItem(noteView, "note_text", 0).horizontalAlignment, TextEdit.AlignRight)
        verify(!editor.visible)

        // Quitting with the editor open saves first and quits once the save is answered.
        press(Qt.Key_Return, Qt.ControlModifier)
        compare(editor.opened, [1, 30, "mine", 12, 15, 1])
        editor.data = {"cont": "mine, changed", "pos0": 12, "pos1": 15, "bj": 1}
        var quit = 0
        verify(page.saveBeforeClose(function () { quit += 1 }))
        compare(quit, 0)
        var m = note(30, 1, 12, 15, true)
        m.cont = "mine, changed"
        win.onCallback(win.cbid - 1, m)
        compare(quit, 1)
        verify(!editor.visible)
        compare(noteView.model.get(0).cont, "mine, changed")
        verify(!page.saveBeforeClose(function () { quit += 1 }))

        // The detail view hands over its own map, which has no positions: the editor still gets
        // the note's.
        var shown = {"id": 11, "cont": "note 11", "html": "note 11", "bk": 1, "extra": ""}
        noteList.openEditPopup(false, shown)
        compare(editor.opened, [1, 11, "note 11", 20, 22, 1])
    }

    // Ctrl+F in the note editor opens the find bar over its top, which pushes the position field
    // and the text below it; Return and Shift+Return step through the hits, case ignored, and a
    // step past the last hit keeps it. Escape closes the bar and gives the text its focus back;
    // closing the editor closes the bar too.
    function test_finderInNoteEditor() {
        open(undefined, undefined, true)
        var holder = findChild(page, "note_editor").item
        var finder = null
        for (var j = 0; j < holder.data.length; j++) {
            if (holder.data[j].objectName === "finder")
                finder = holder.data[j]
        }
        verify(finder, "the note editor has a find bar")
        var positions = findChild(editor.contentItem, "editor_positions")
        var sceneY = function (item) { return item.mapToItem(null, 0, 0).y }
        noteView.model.setProperty(0, "cont", "one two One two one")
        win.requestActivate()
        tryVerify(function () { return win.active })
        noteList.openEditPopup(false)
        tryVerify(function () { return editor.visible && editor.area.activeFocus })
        var textTop = sceneY(editor.area)
        var fieldTop = sceneY(positions)

        keyClick(Qt.Key_F, Qt.ControlModifier)
        tryVerify(function () { return finder.visible })
        var barBottom = sceneY(finder.contentItem) + finder.height
        verify(sceneY(positions) >= barBottom)
        verify(sceneY(editor.area) >= barBottom + positions.height)
        keyClick("o")
        keyClick("n")
        keyClick("e")
        compare(finder.text, "one")
        var steps = [[0, 0], [0, 8], [0, 16], [0, 16], [Qt.ShiftModifier, 8],
                     [Qt.ShiftModifier, 0]]
        for (var i = 0; i < steps.length; i++) {
            keyClick(Qt.Key_Return, steps[i][0])
            compare(editor.area.selectionStart, steps[i][1], "step " + i)
            compare(editor.area.selectedText.toLowerCase(), "one", "step " + i)
        }

        keyClick(Qt.Key_Escape)
        tryVerify(function () { return !finder.visible })
        verify(editor.visible)
        verify(editor.area.activeFocus)
        compare(editor.area.selectedText, "")
        compare(sceneY(positions), fieldTop)
        compare(sceneY(editor.area), textTop)

        keyClick(Qt.Key_F, Qt.ControlModifier)
        tryVerify(function () { return finder.visible })
        compare(finder.text, "one")
        editor.area.forceActiveFocus()
        keyClick(Qt.Key_W, Qt.ControlModifier)
        tryVerify(function () { return !editor.visible })
        verify(!finder.visible)
    }

    // The date field of the book form, typed a character at a time.
    function test_dateInput_data() {
        return [{"tag": "slash comes by itself", "typed": "20210402", "text": "2021/04/02"},
                {"tag": "typed slashes", "typed": "2021/04/02", "text": "2021/04/02"},
                {"tag": "year 1969", "typed": "1969", "text": ""},
                {"tag": "month 13", "typed": "2020/13", "text": "2020/1"},
                {"tag": "day 32", "typed": "2020/01/32", "text": "2020/01/3"},
                {"tag": "a letter", "typed": "2020/0x", "text": "2020/0"}]
    }

    function test_dateInput(data) {
        open()
        var field = findChild(page, "di_date")
        field.text = ""
        for (var i = 0; i < data.typed.length; i++)
            field.text = field.text + data.typed[i]
        compare(field.text, data.text)
    }

    function test_books() {
        open()
        var form = pageObject("work_edit_popup")
        press(Qt.Key_N, Qt.ControlModifier | Qt.ShiftModifier)
        verify(form.visible)
        // The same name and author as a listed book: refused with a tip.
        form.setData("Dubliners", "Joyce", "2021/04/02")
        form.submit()
        verify(form.visible)
        // Added between the two months: it starts a month of its own, and the month under it
        // keeps its pill.
        page.onAddWork(work(9, "Ulysses", "Joyce", at(4), 0))
        verify(!form.visible)
        compare(workRows(), [[1, 2, true], [2, 1, false], [9, 0, true], [3, 0, true]])
        // A new book of May sits before the first book with an older or equal time, under the
        // May pill, and the book that had the pill loses it.
        page.onAddWork(work(8, "Peace", "T", at(5, 20), 0))
        compare(workRows(), [[8, 0, true], [1, 2, false], [2, 1, false], [9, 0, true],
                             [3, 0, true]])
        // Moved to another month, a book leaves its place.
        page.onUpdateWork(work(8, "Peace", "T", at(1), 0))
        compare(workRows(), [[1, 2, true], [2, 1, false], [9, 0, true], [3, 0, true],
                             [8, 0, true]])
        // Shift+J on the last book wraps to the first.
        workView.currentIndex = 4
        press(Qt.Key_J, Qt.ShiftModifier)
        compare(workView.currentIndex, 0)
    }
}
