.import "../com/com.js" as Com
.import "../com/tag.js" as Tag
.import "../com/requests.js" as Req

// The books screen: books by month on the left, the notes of the current book on the right.
// Requests and their answers go through requests.js: pages of books, pages of notes (stale
// with the books), the change check of the imported file, and the deletes of one captured note.

var works = new Req.Requests()
var notes = new Req.Requests(works)
var imports = new Req.Requests()
var noteDeletes = new Req.Requests()
// The stored time of the last import, as last seen; "" until the first answer.
var importTime = ""

function searchKey() {
    return search_bar.text.trim()
}

function sortKey() {
    return sort_btn.text.trim()
}

function init(data) {
    if (!data)
        return
    var vt = data[$app.ENV_K_LAST_VIEW_TYPE]
    root.view_type = Number(vt) === 1 ? 1 : 0
    var s = String(data[$app.ENV_K_LAST_SORT] || "")
    if ((s === "p" || s === "t") && s !== sortKey()) {
        sort_btn.text = s
        if (currentWork())
            loadNote(true)
    }
    var w = data[$app.ENV_K_LAST_BOOK_LEFT_WIDTH]
    if (w !== undefined && w !== null && w !== "" && Number(w) > 0)
        work_list.width = Math.max(100, Math.min(root.width * 2 / 3, Number(w)))
}

function fuckFocus() {
    work_list_view.forceActiveFocus()
}

// The search text read for highlighting: [author mode, book mode, first word, rest].
function filterKey(k) {
    k = String(k || "")
    if (k.startsWith("#"))
        return [false, false, "", root.tagManager ? root.tagManager.parseKey(k)[0] : ""]
    var byAuthor = k.startsWith("a ")
    var byName = k.startsWith("b ")
    if (!byAuthor && !byName)
        return [false, false, "", k.trim()]
    var rest = k.substring(2).trim()
    var blank = rest.indexOf(" ")
    if (blank < 0)
        return [byAuthor, byName, rest, k.trim()]
    return [byAuthor, byName, rest.substring(0, blank), rest.substring(blank + 1).trim()]
}

// A text of the user's shown as rich text: every character reads as written.
function escapeHtml(s) {
    return String(s === undefined || s === null ? "" : s).replace(/&/g, "&amp;").replace(
                /</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
}

// Rendered text with the search hit marked; k defaults to the rest of the search.
function viewCont(cont, k) {
    if (!cont)
        return ""
    var key = k !== undefined ? k : search_bar.keys[3]
    if (key)
        return Com.wrapKey(cont, key)
    return cont
}

// A note's rendered text as its row shows it, hits marked.
function viewNote(html) {
    return html ? viewCont(html) : ""
}

// The title and author of a book row as shown: escaped, the first word of an "a " or "b "
// search marked.
function viewName(name) {
    var k = search_bar.keys
    return k[1] && k[2] ? viewCont(escapeHtml(name), k[2]) : escapeHtml(name)
}

function viewAuthor(author) {
    var k = search_bar.keys
    return k[0] && k[2] ? viewCont(escapeHtml(author), k[2]) : escapeHtml(author)
}

function onSearchChanged() {
    search_bar.keys = filterKey(search_bar.text)
    refreshWorks()
}

// Books.

function currentWork() {
    var i = work_list_view.currentIndex
    if (i < 0 || i >= work_list_model.count)
        return null
    return work_list_model.get(i)
}

function workRowById(id) {
    for (var i = 0; i < work_list_model.count; i++) {
        if (Number(work_list_model.get(i).id) === Number(id))
            return i
    }
    return -1
}

function getWorkLastTime() {
    return work_list_model.count > 0 ? work_list_model.get(work_list_model.count - 1).time : 0
}

function monthOf(t) {
    return Com.parseTime(t)[0]
}

// The next page of books, after the last one listed.
function loadWork() {
    var r = works.ask({
                          "k": searchKey(),
                          "fromTime": getWorkLastTime()
                      })
    if (r)
        $app.getWorkList(r.k, r.fromTime, root)
    root.works_pending = works.busy()
}

// The books again from the first page (after an import, a new search), keeping the current book
// when it is still listed.
function refreshWorks() {
    var c = currentWork()
    root.keep_wid = c ? Number(c.id) : 0
    var n = currentNote()
    root.keep_nid = n ? Number(n.id) : 0
    works.reset()
    root.works_pending = false
    root.loading_works = true
    work_list_model.clear()
    note_list_model.clear()
    note_list_view.page = 0
    root.loading_works = false
    loadWork()
}

function workRow(e, preMonth) {
    var month = monthOf(e.time)
    return {
        "id": Com.num(e.id),
        "name": Com.text(e.name),
        "author": Com.text(e.author),
        "time": Com.num(e.time),
        "total": Com.num(e.total),
        "t": Com.num(e.t),
        "time_str": month,
        "visible_time": month !== preMonth
    }
}

function pushWork(list) {
    var r = works.answer(function (r) {
        return r.k === searchKey() && r.fromTime === getWorkLastTime()
    })
    root.works_pending = works.busy()
    if (r)
        root.works_listed = true
    if (Com.isDebug)
        Com.trace("pushWork", list.length, r ? "from " + r.fromTime : "dropped")
    if (!r)
        return
    var first = work_list_model.count === 0
    var pre = work_list_model.count > 0 ? monthOf(getWorkLastTime()) : ""
    root.loading_works = true
    for (var k in list) {
        var e = list[k]
        if (workRowById(e.id) >= 0)
            continue
        var row = workRow(e, pre)
        work_list_model.append(row)
        pre = row.time_str
    }
    root.loading_works = false
    work_list_view.footer = list.length < $app.pageSize ? workNoMoreBtn : workMoreBtn
    if (!first || work_list_model.count === 0)
        return
    var keep = root.keep_wid > 0 ? workRowById(root.keep_wid) : -1
    root.keep_wid = 0
    root.loading_works = true
    work_list_view.currentIndex = keep >= 0 ? keep : 0
    root.loading_works = false
    loadNote(true)
}

function onBtnClick_addBook() {
    if (!work_list_view.headerItem)
        return
    work_edit_popup.op()
}

function openEditBook() {
    var w = currentWork()
    if (w)
        work_edit_popup.op(w.name, w.author, Com.parseTime(w.time, 1)[0], w.id)
}

function submitBook() {
    var d = work_edit_popup.getData()
    if (!work_edit_popup.complete())
        return
    var time = Math.floor(Com.convStrToTime(d[2]) / 1000)
    if (work_edit_popup.bid > 0) {
        $app.updateWork(work_edit_popup.bid, d[0], d[1], time, root)
        return
    }
    for (var i = 0; i < work_list_model.count; i++) {
        var w = work_list_model.get(i)
        if (w.name === d[0] && w.author === d[1]) {
            root.tipsInfo(qsTr("Exists Already"))
            return
        }
    }
    $app.addWork(d[0], d[1], time, root)
}

// Month pills of row i and of the row under it, after a row came or went there.
function fixMonths(i) {
    for (var r = Math.max(0, i); r <= i + 1 && r < work_list_model.count; r++) {
        var above = r > 0 ? work_list_model.get(r - 1).time_str : ""
        work_list_model.setProperty(r, "visible_time", work_list_model.get(r).time_str !== above)
    }
}

function onAddWork(work) {
    work_edit_popup.cl()
    work_list_view.forceActiveFocus()
    // While a search filters the list, a new book without notes is not one of the hits.
    if (searchKey() !== "")
        return
    var at = work_list_model.count
    for (var i = 0; i < work_list_model.count; i++) {
        if (work_list_model.get(i).time <= Com.num(work.time)) {
            at = i
            break
        }
    }
    root.loading_works = true
    work_list_model.insert(at, workRow(work, ""))
    fixMonths(at)
    root.loading_works = false
    work_list_view.currentIndex = at
}

function onUpdateWork(work) {
    var row = workRowById(work.id)
    if (row >= 0) {
        var old = work_list_model.get(row)
        if (monthOf(old.time) !== monthOf(Com.num(work.time))) {
            var total = old.total
            root.loading_works = true
            work_list_model.remove(row)
            fixMonths(row)
            root.loading_works = false
            work.total = total
            onAddWork(work)
            return
        }
        work_list_model.setProperty(row, "name", Com.text(work.name))
        work_list_model.setProperty(row, "author", Com.text(work.author))
        work_list_model.setProperty(row, "time", Com.num(work.time))
    }
    work_edit_popup.cl()
    work_list_view.forceActiveFocus()
}

function delWork() {
    var w = currentWork()
    if (!w)
        return
    if (w.total > 0) {
        root.tipsInfo(qsTr("Can not delete, it not empty."))
        return
    }
    var id = w.id
    $app.delWork(id, Com.putFunc(function () {
        var row = workRowById(id)
        if (row < 0)
            return
        root.loading_works = true
        work_list_model.remove(row)
        fixMonths(row)
        if (work_list_view.currentIndex >= work_list_model.count)
            work_list_view.currentIndex = work_list_model.count - 1
        root.loading_works = false
        loadNote(true)
    }))
}

function genWorkFile(fileType) {
    var w = currentWork()
    if (w)
        $app.genFile(fileType, Com.type_book, w.id, 0)
}

function onWorkCurrentChanged() {
    if (root.loading_works)
        return
    note_list_view.currentIndex = 0
    loadNote(true)
}

function stepWork(d) {
    var n = work_list_model.count
    if (n === 0)
        return
    if (d > 0 && work_list_view.currentIndex === n - 1)
        loadWork()
    work_list_view.currentIndex = (work_list_view.currentIndex + d + n) % n
}

function workTotal(wid, d) {
    var row = workRowById(wid)
    if (row >= 0)
        work_list_model.setProperty(row, "total",
                                    Math.max(0, work_list_model.get(row).total + d))
}

// The change check of the imported file runs every few seconds; the stored import time moves
// when it has imported the file again, and the books are then listed afresh.
function importChecked() {
    imports.track({
                      "refresh": true
                  })
    $app.getLastPath(imp_watch)
}

function onGetLastPath(arr) {
    var r = imports.answer()
    var t = arr && arr.length > 1 ? String(arr[1]) : ""
    var changed = importTime !== "" && t !== importTime
    importTime = t
    if (r && r.refresh && changed)
        refreshWorks()
}

// After an import of the window's: the books afresh, and the import's time noted so that the
// next change check does not list them once more.
function imported() {
    refreshWorks()
    noteImportTime()
}

// Takes the stored import time as the one the list shows (at start, after an import).
function noteImportTime() {
    imports.track({
                      "refresh": false
                  })
    $app.getLastPath(imp_watch)
}

// Notes.

function currentNote() {
    var i = note_list_view.currentIndex
    if (i < 0 || i >= note_list_model.count)
        return null
    return note_list_model.get(i)
}

function noteRowById(id) {
    for (var i = 0; i < note_list_model.count; i++) {
        if (Number(note_list_model.get(i).id) === Number(id))
            return i
    }
    return -1
}

function getNoteLastTime() {
    return note_list_model.count > 0 ? note_list_model.get(note_list_model.count - 1).time : 0
}

// The texts of a highlight's typed notes, one paragraph each.
function remarksText(list) {
    return list && list.length ? Array.prototype.join.call(list, "\n\n") : ""
}

function note(e, preDateStr, preTimeStr) {
    var tm = Com.parseTime(e.time, 1)
    return {
        "id": Com.num(e.id),
        "wid": Com.num(e.wid),
        "pos0": Com.num(e.pos0),
        "pos1": Com.num(e.pos1),
        "time": Com.num(e.time),
        "cont": Com.text(e.cont),
        "html": Com.text(e.html),
        "tags": Com.text(e.tags),
        "bj": !!e.bj,
        "imgs": Com.text(e.imgs),
        // Page and positions as one text ("p. 22 · 335-336"); for a typed note its highlight,
        // for a highlight the texts of its typed notes.
        "place": Com.text(e.place),
        "highlight": Com.num(e.highlight),
        "highlight_cont": Com.text(e.highlight_cont),
        "remarks": remarksText(e.remarks),
        "date_str": tm[0],
        "time_str": tm[1],
        "visible_date": (preDateStr || "") !== tm[0],
        "visible_time": (preTimeStr || "") !== tm[1]
    }
}

// The next page of notes of the current book; with clear, the first page afresh.
function loadNote(clear) {
    note_list_view.footer = note_list_more_btn
    if (clear) {
        notes.reset()
        note_list_view.page = 0
        note_list_model.clear()
    }
    var w = currentWork()
    if (!w) {
        note_list_view.footer = workNoMoreBtn
        root.notes_pending = false
        return
    }
    var r = notes.ask({
                          "k": searchKey(),
                          "wid": Number(w.id),
                          "page": note_list_view.page,
                          "sort": sortKey()
                      })
    if (r)
        $app.getNoteList(r.k, r.wid, r.page, r.sort, note_list)
    root.notes_pending = notes.busy()
}

function pushNote(list) {
    var r = notes.answer(function (r) {
        var w = currentWork()
        return w && Number(w.id) === r.wid && r.page === note_list_view.page
                && r.k === searchKey() && r.sort === sortKey()
    })
    root.notes_pending = notes.busy()
    if (Com.isDebug)
        Com.trace("pushNote", list.length, r ? "for page " + r.page : "dropped")
    if (!r)
        return
    var pre = Com.parseTime(getNoteLastTime(), 1)
    for (var k in list) {
        var e = list[k]
        if (noteRowById(e.id) >= 0)
            continue
        var n = note(e, pre[0], pre[1])
        note_list_model.append(n)
        pre = [n.date_str, n.time_str]
    }
    if (list.length > 0)
        note_list_view.page += 1
    note_list_view.footer = list.length < $app.pageSize ? workNoMoreBtn : note_list_more_btn
    if (root.keep_nid > 0) {
        var row = noteRowById(root.keep_nid)
        root.keep_nid = 0
        if (row >= 0)
            note_list_view.currentIndex = row
    }
    // A list emptied and filled again is left without a current row by the view.
    if (note_list_view.currentIndex < 0 && note_list_model.count > 0)
        note_list_view.currentIndex = 0
}

function editor() {
    return note_editor.item ? note_editor.item.popup : null
}

function hasEditor() {
    return note_editor.status === Loader.Ready && !!note_editor.item
}

// A new note (add) for the current book, or the editor on note n (the current one by default).
// A note handed in from elsewhere (the detail view's map) may lack its positions: the editor
// takes them from the note itself.
function openEditPopup(add, n) {
    var ed = editor()
    if (!ed)
        return
    if (add) {
        var w = currentWork()
        if (w)
            ed.op(w.id)
        return
    }
    var id = n ? Number(n.id) : 0
    var row = id > 0 ? noteRowById(id) : note_list_view.currentIndex
    var listed = row >= 0 && row < note_list_model.count ? note_list_model.get(row) : null
    if (listed) {
        ed.op(listed.wid, listed.id, listed.cont, listed.pos0, listed.pos1, listed.bj ? 1 : 0)
        return
    }
    if (id > 0)
        $app.getNote(id, Com.putFunc(function (full) {
            if (full && full.id)
                ed.op(full.wid, full.id, Com.text(full.cont), Com.num(full.pos0),
                      Com.num(full.pos1), full.bj ? 1 : 0)
        }))
}

function submitNote() {
    var ed = editor()
    if (!ed || !ed.visible)
        return
    var called = false
    if (ed.bid > 0) {
        var row = noteRowById(ed.bid)
        if (row >= 0 && ed.hasChanged(note_list_model.get(row))) {
            updateNote(ed.bid, ed.getData())
            called = true
        }
    } else {
        var d = ed.getData()
        if (String(d.cont).trim() !== "") {
            addNote(ed.gid, d)
            called = true
        }
    }
    if (!called && ed.pending_close)
        closeEditNote()
}

function addNote(wid, d) {
    var ed = editor()
    $app.addNote(wid, d.cont, d.pos0, d.pos1, d.bj, Com.putFunc(function (n) {
        workTotal(wid, 1)
        var w = currentWork()
        if (w && Number(w.id) === Number(wid)) {
            var row = note(n, "", "")
            if (note_list_model.count > 0) {
                var top = note_list_model.get(0)
                if (top.date_str === row.date_str) {
                    note_list_model.setProperty(0, "visible_date", false)
                    if (top.time_str === row.time_str)
                        note_list_model.setProperty(0, "visible_time", false)
                }
            }
            note_list_model.insert(0, row)
            note_list_view.currentIndex = 0
        }
        if (ed && ed.visible && ed.bid === 0 && ed.gid === Number(wid))
            ed.bid = Com.num(n.id)
        if (ed && ed.pending_close)
            closeEditNote()
    }))
}

function updateNote(id, d) {
    if (Com.isDebug)
        Com.debug("updateNote id " + id + " " + JSON.stringify(d))
    var ed = editor()
    $app.updateNote(id, d.cont, d.pos0, d.pos1, d.bj, Com.putFunc(function (n) {
        if (Com.isDebug)
            Com.debug("updateNote finished note " + JSON.stringify(n))
        var row = noteRowById(id)
        if (row >= 0) {
            var keys = ["cont", "html", "imgs"]
            for (var i = 0; i < keys.length; i++)
                note_list_model.setProperty(row, keys[i], Com.text(n[keys[i]]))
            note_list_model.setProperty(row, "pos0", Com.num(n.pos0))
            note_list_model.setProperty(row, "pos1", Com.num(n.pos1))
            note_list_model.setProperty(row, "place", Com.text(n.place))
            note_list_model.setProperty(row, "bj", !!n.bj)
        } else {
            Com.error("updateNote finished but not found note " + id + " from current list")
        }
        if (ed && ed.pending_close)
            closeEditNote()
    }))
}

function cancelEditNote() {
    var ed = editor()
    if (!ed)
        return
    ed.pending_close = true
    submitNote()
}

function closeEditNote() {
    var ed = editor()
    if (ed)
        ed.cl()
    work_list_view.forceActiveFocus()
    var n = currentNote()
    var d = window.shownDetail()
    if (d && !d.reopen() && n)
        window.openDetail(convNoteToPK(n), note_list)
    var done = root.closeDone
    root.closeDone = null
    if (done)
        done()
}

function saveBeforeClose(done) {
    var ed = editor()
    if (!ed || !ed.visible)
        return false
    root.closeDone = done
    cancelEditNote()
    return ed.visible
}

// Delete asks first, and only when a note is current.
function askDelete() {
    if (currentNote())
        ensure_popup.open()
}

function onSure(y) {
    work_list_view.forceActiveFocus()
    if (!y)
        return
    var n = currentNote()
    if (!n)
        return
    if (noteDeletes.pending(function (d) {
        return d.id === n.id
    }))
        return
    noteDeletes.track({
                          "id": n.id,
                          "wid": n.wid
                      })
    $app.deleteNote(n.id, note_list)
}

function onDeletedNote() {
    var d = noteDeletes.answer()
    if (!d)
        return
    workTotal(d.wid, -1)
    var row = noteRowById(d.id)
    if (row < 0)
        return
    note_list_model.remove(row)
    // The row that moved up may start a day or a time of its own now.
    if (row < note_list_model.count) {
        var above = row > 0 ? note_list_model.get(row - 1) : null
        var r = note_list_model.get(row)
        note_list_model.setProperty(row, "visible_date", !above || above.date_str !== r.date_str)
        note_list_model.setProperty(row, "visible_time", !above || above.date_str !== r.date_str
                                    || above.time_str !== r.time_str)
    }
    if (note_list_view.currentIndex >= note_list_model.count)
        note_list_view.currentIndex = note_list_model.count - 1
}

function onUpdateNote(n) {
    var row = noteRowById(n.id)
    if (row >= 0) {
        note_list_model.setProperty(row, "cont", Com.text(n.cont))
        note_list_model.setProperty(row, "html", Com.text(n.html))
    }
    var d = window.shownDetail()
    if (d && d.pk && Number(d.pk.id) === Number(n.id))
        d.update(convNoteToPK(n))
    var ed = editor()
    if (ed && ed.visible && ed.bid === Number(n.id))
        ed.updateText(Com.text(n.cont))
}

// The map the detail view shows for a note.
function convNoteToPK(e) {
    var w = currentWork()
    return {
        "id": Com.num(e.id),
        "cont": Com.text(e.cont),
        "html": Com.text(e.html),
        "time": Com.num(e.time),
        "tags": Com.text(e.tags),
        "imgs": Com.text(e.imgs),
        "bj": !!e.bj,
        "wid": Com.num(e.wid),
        "img_path": "",
        // A note is never an exchange file's item nor encrypted.
        "file": "",
        "uuid": "",
        "jm": 0,
        "bk": 1,
        "extra": (w ? w.name + " / " + w.author + (e.place ? " / " + e.place : "") : "")
                 + (e.highlight_cont ? "\n" + qsTr("On the highlight: %1").arg(
                                           Com.text(e.highlight_cont).substring(0, 120)) : ""),
        // A highlight's typed notes, shown under its text.
        "remarks": Com.text(e.remarks)
    }
}

function hasImgViewer() {
    return typeof window !== "undefined" && typeof window.viewer === "function"
}

function detail() {
    var n = currentNote()
    if (n && window.hasDetail())
        window.openDetail(convNoteToPK(n), note_list)
}

function copyCont() {
    var n = currentNote()
    if (n)
        $app.copy(n.cont)
}

function outEdit() {
    var n = currentNote()
    if (n)
        $app.openInExternal(1, String(n.id), 1)
}

function openImgView() {
    var n = currentNote()
    if (!n || !hasImgViewer())
        return
    var v = window.viewer()
    v.delegate = img_view_delegate
    if (v.append(n) > 0)
        v.open()
}

function next() {
    var cur = note_list_view.currentIndex
    if (cur + 1 >= note_list_model.count)
        loadNote()
    var n = cur + 1
    if (n > note_list_model.count - 1) {
        note_list_view.currentIndex = note_list_model.count - 1
        return null
    }
    note_list_view.currentIndex = n
    return note_list_model.get(n)
}

function previous() {
    var n = note_list_view.currentIndex - 1
    if (n < 0) {
        note_list_view.currentIndex = 0
        return null
    }
    note_list_view.currentIndex = n
    return note_list_model.get(n)
}

function openMenu(row) {
    var n = note_list_model.get(row)
    if (!n)
        return
    root.menu_imgs = n.imgs !== ""
    menu_right_note.popup()
}

// Keys of the screen, first match wins. `mods` is the exact set of modifiers; null means any.
var keyRules = [{
                    "keys": [Qt.Key_J],
                    "mods": Qt.ShiftModifier,
                    "act": "nextWork"
                }, {
                    "keys": [Qt.Key_K],
                    "mods": Qt.ShiftModifier,
                    "act": "prevWork"
                }, {
                    "keys": [Qt.Key_J, Qt.Key_Down],
                    "mods": null,
                    "act": "nextNote"
                }, {
                    "keys": [Qt.Key_K, Qt.Key_Up],
                    "mods": null,
                    "act": "prevNote"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": Qt.ControlModifier,
                    "act": "edit"
                }, {
                    "keys": [Qt.Key_N],
                    "mods": Qt.ControlModifier,
                    "act": "newNote"
                }, {
                    "keys": [Qt.Key_N],
                    "mods": Qt.ControlModifier | Qt.ShiftModifier,
                    "act": "newWork"
                }, {
                    "keys": [Qt.Key_C],
                    "mods": Qt.ControlModifier | Qt.ShiftModifier,
                    "act": "copyCont"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": Qt.ControlModifier | Qt.AltModifier,
                    "act": "outEdit"
                }, {
                    "keys": [Qt.Key_Delete, Qt.Key_Backspace],
                    "mods": null,
                    "act": "delete"
                }, {
                    "keys": [Qt.Key_F],
                    "mods": Qt.ControlModifier,
                    "act": "search"
                }, {
                    "keys": [Qt.Key_T],
                    "mods": Qt.ControlModifier,
                    "act": "tags"
                }, {
                    "keys": [Qt.Key_Home],
                    "mods": null,
                    "act": "first"
                }, {
                    "keys": [Qt.Key_End],
                    "mods": null,
                    "act": "last"
                }, {
                    "keys": [Qt.Key_Space],
                    "mods": null,
                    "act": "detail"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": null,
                    "act": "imgView"
                }]

function keyAction(key, modifiers) {
    return Com.keyAction(keyRules, key, modifiers)
}

function onKeyPressed(event) {
    event.accepted = true
    switch (keyAction(event.key, event.modifiers)) {
    case "nextWork":
        stepWork(1)
        break
    case "prevWork":
        stepWork(-1)
        break
    case "nextNote":
        next()
        break
    case "prevNote":
        previous()
        break
    case "edit":
        openEditPopup()
        break
    case "newNote":
        openEditPopup(1)
        break
    case "newWork":
        onBtnClick_addBook()
        break
    case "copyCont":
        copyCont()
        break
    case "outEdit":
        outEdit()
        break
    case "delete":
        askDelete()
        break
    case "search":
        search_bar.forceActiveFocus()
        break
    case "tags":
        btn_tag.click()
        break
    case "first":
        if (note_list_model.count > 0)
            note_list_view.currentIndex = 0
        break
    case "last":
        if (note_list_model.count > 0)
            note_list_view.currentIndex = note_list_model.count - 1
        break
    case "detail":
        detail()
        break
    case "imgView":
        openImgView()
        break
    }
    Com.jump(event, work_list_model, work_list_view)
    root.key(event)
}

function toggleSort() {
    sort_btn.text = sortKey() === "p" ? "t" : "p"
    $app.set($app.ENV_K_LAST_SORT, sort_btn.text)
    loadNote(true)
}

function toggleView() {
    root.view_type = root.view_type === 0 ? 1 : 0
    $app.set($app.ENV_K_LAST_VIEW_TYPE, String(root.view_type))
}

// The tag side of the notes: the current note and how its tag set is stored.
var NoteTagDelegate = Tag.derive(function () {
    Tag.TagDelegate.call(this)
})

NoteTagDelegate.prototype.getCurrentItem = function () {
    return currentNote()
}

NoteTagDelegate.prototype.tips = function (txt) {
    root.tipsInfo(txt)
}

NoteTagDelegate.prototype.updateTags = function (id, tags) {
    var self = this
    $app.updateNoteTags(id, tags, Com.putFunc(function (r) {
        if (Com.isDebug)
            Com.trace("Book.js cb updateNoteTags", JSON.stringify(r))
        var row = noteRowById(id)
        if (row >= 0)
            note_list_model.setProperty(row, "tags", Com.text(r.tags))
        var d = window.shownDetail()
        if (d)
            d.updateTags(r.tags)
        if (self.tagManager)
            self.tagManager.searchTags()
    }))
}
