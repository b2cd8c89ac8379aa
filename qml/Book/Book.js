.import "../com/com.js" as Com
.import "../com/tag.js" as Tag
.import "../com/requests.js" as Req
.import "../com/rows.js" as Rows
.import "../com/session.js" as Session
.import "../com/exportto.js" as ExportTo

// The books screen: books by month on the left, the notes of the current book on the right.
// The two lists are list objects (rows.js, made by makeWorkRows() and makeNoteRows() for the
// page's root.workRows and root.noteRows), which also hold their pages (the notes' go stale with
// the books'); the other requests and their answers go through requests.js: the change check of
// the imported file.

var imports = new Req.Requests()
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
    var w = Com.storedListWidth(data[$app.ENV_K_LAST_BOOK_LEFT_WIDTH], root.width)
    if (w > 0)
        work_list.width = w
}

// What is open over the lists and holds the keyboard: the note editor, the book form or the
// delete question; null when nothing is.
function overlay() {
    var ed = editor()
    if (ed && ed.visible)
        return ed.area || ed
    if (work_edit_popup.visible)
        return work_edit_popup
    if (ensure_popup.visible)
        return ensure_popup
    return null
}

// The keyboard goes to what is open over the lists, else to the list of books.
function restoreFocus() {
    Com.restoreFocus(overlay, work_list_view)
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

function makeWorkRows() {
    return new Rows.Rows(work_list_model, work_list_view, {
                             "conv": function (e) {
                                 return workRow(e, "")
                             },
                             "day": {
                                 "key": "time_str",
                                 "flag": "visible_time"
                             },
                             "pageSize": $app.pageSize
                         })
}

function currentWork() {
    return root.workRows.current()
}

function workRowById(id) {
    return root.workRows.byId(id)
}

function getWorkLastTime() {
    var w = root.workRows.last()
    return w ? w.time : 0
}

function monthOf(t) {
    return Com.parseTime(t)[0]
}

// The next page of books, after the last one listed.
function loadWork() {
    var r = root.workRows.ask({
                                  "k": searchKey(),
                                  "fromTime": getWorkLastTime()
                              })
    if (r)
        $app.getWorkList(r.k, r.fromTime, root)
    root.works_pending = root.workRows.busy()
}

// The books again from the first page (after an import, a new search), keeping the current book
// when it is still listed.
function refreshWorks() {
    var c = currentWork()
    root.keep_wid = c ? Number(c.id) : 0
    var n = currentNote()
    root.keep_nid = n ? Number(n.id) : 0
    root.works_pending = false
    root.loading_works = true
    // The notes' page requests go stale with the books'.
    root.workRows.reset()
    root.noteRows.clear()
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
    var rows = root.workRows
    var first = rows.count() === 0
    root.loading_works = true
    var r = rows.take(list, function (r) {
        return r.k === searchKey() && r.fromTime === getWorkLastTime()
    })
    root.loading_works = false
    root.works_pending = rows.busy()
    if (r)
        root.works_listed = true
    if (Com.isDebug)
        Com.trace("pushWork", list.length, r ? "from " + r.fromTime : "dropped")
    if (!r)
        return
    work_list_view.footer = rows.more ? workMoreBtn : workNoMoreBtn
    if (!first || rows.count() === 0)
        return
    var keep = root.keep_wid > 0 ? rows.byId(root.keep_wid) : -1
    root.keep_wid = 0
    root.loading_works = true
    rows.setCurrent(keep >= 0 ? keep : 0)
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
    if (root.workRows.find(function (w) {
        return w.name === d[0] && w.author === d[1]
    }) >= 0) {
        root.tipsInfo(qsTr("Exists Already"))
        return
    }
    $app.addWork(d[0], d[1], time, root)
}

function onAddWork(work) {
    work_edit_popup.cl()
    work_list_view.forceActiveFocus()
    // While a search filters the list, a new book without notes is not one of the hits.
    if (searchKey() !== "")
        return
    // Books are listed newest first: the new one goes before the first that is not newer.
    var rows = root.workRows
    var t = Com.num(work.time)
    var at = rows.find(function (w) {
        return w.time <= t
    })
    if (at < 0)
        at = rows.count()
    root.loading_works = true
    rows.insert(at, [work])
    root.loading_works = false
    rows.setCurrent(at)
}

function onUpdateWork(work) {
    var rows = root.workRows
    var row = rows.byId(work.id)
    if (row >= 0) {
        var old = rows.get(row)
        if (monthOf(old.time) !== monthOf(Com.num(work.time))) {
            var total = old.total
            root.loading_works = true
            rows.remove(row)
            root.loading_works = false
            work.total = total
            onAddWork(work)
            return
        }
        rows.set(row, {
                     "name": Com.text(work.name),
                     "author": Com.text(work.author),
                     "time": Com.num(work.time)
                 })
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
    // -1: the store refused, and the status line says why; the book stays.
    $app.delWork(id, Com.putFunc(function (r) {
        if (Number(r) !== 0 || workRowById(id) < 0)
            return
        root.loading_works = true
        root.workRows.removeId(id)
        root.loading_works = false
        loadNote(true)
    }))
}

function genWorkFile(fileType) {
    var w = currentWork()
    if (w)
        $app.genFile(fileType, Com.type_book, w.id, 0)
}

// format: "md", "csv", "anki" or "json".
function exportWork(format) {
    var w = currentWork()
    if (w)
        ExportTo.exportTo(format, 0, w.id)
}

function exportAllBooks(format) {
    ExportTo.exportTo(format, 1, 0)
}

function onWorkCurrentChanged() {
    if (root.loading_works)
        return
    root.noteRows.setCurrent(0)
    loadNote(true)
}

function stepWork(d) {
    var rows = root.workRows
    var n = rows.count()
    if (n === 0)
        return
    if (d > 0 && rows.currentIndex() === n - 1)
        loadWork()
    rows.setCurrent((rows.currentIndex() + d + n) % n)
}

function workTotal(wid, d) {
    root.workRows.total(wid, d)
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

function makeNoteRows() {
    return new Rows.Rows(note_list_model, note_list_view, {
                             "conv": function (e) {
                                 return note(e, "", "")
                             },
                             "day": Rows.DAY,
                             "time": Rows.TIME,
                             "pageSize": $app.pageSize,
                             "parent": root.workRows
                         })
}

function currentNote() {
    return root.noteRows.current()
}

function noteRowById(id) {
    return root.noteRows.byId(id)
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
    var rows = root.noteRows
    note_list_view.footer = note_list_more_btn
    if (clear) {
        rows.reset()
        note_list_view.page = 0
    }
    var w = currentWork()
    if (!w) {
        note_list_view.footer = workNoMoreBtn
        root.notes_pending = false
        return
    }
    var r = rows.ask({
                         "k": searchKey(),
                         "wid": Number(w.id),
                         "page": note_list_view.page,
                         "sort": sortKey()
                     })
    if (r)
        $app.getNoteList(r.k, r.wid, r.page, r.sort, note_list)
    root.notes_pending = rows.busy()
}

function pushNote(list) {
    var rows = root.noteRows
    var r = rows.take(list, function (r) {
        var w = currentWork()
        return w && Number(w.id) === r.wid && r.page === note_list_view.page
                && r.k === searchKey() && r.sort === sortKey()
    })
    root.notes_pending = rows.busy()
    if (Com.isDebug)
        Com.trace("pushNote", list.length, r ? "for page " + r.page : "dropped")
    if (!r)
        return
    if (list.length > 0)
        note_list_view.page += 1
    note_list_view.footer = rows.more ? note_list_more_btn : workNoMoreBtn
    if (root.keep_nid > 0) {
        var row = rows.byId(root.keep_nid)
        root.keep_nid = 0
        if (row >= 0)
            rows.setCurrent(row)
    }
    // A list emptied and filled again is left without a current row by the view.
    if (rows.currentIndex() < 0 && rows.count() > 0)
        rows.setCurrent(0)
}

function editor() {
    return note_editor.item ? note_editor.item.popup : null
}

function hasEditor() {
    return note_editor.status === Loader.Ready && !!note_editor.item
}

// The fields of a note the editor stores.
function noteData(n) {
    return {
        "cont": Com.text(n.cont),
        "pos0": Com.num(n.pos0),
        "pos1": Com.num(n.pos1),
        "bj": n.bj ? 1 : 0
    }
}

function openEditor(ed, n) {
    root.editSession.opened(noteData(n))
    ed.op(n.wid, n.id, Com.text(n.cont), Com.num(n.pos0), Com.num(n.pos1), n.bj ? 1 : 0)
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
        if (w) {
            root.editSession.opened(null)
            ed.op(w.id)
        }
        return
    }
    var id = n ? Number(n.id) : 0
    var listed = id > 0 ? root.noteRows.item(id) : currentNote()
    if (listed) {
        openEditor(ed, listed)
        return
    }
    if (id > 0)
        $app.getNote(id, Com.putFunc(function (full) {
            if (full && full.id)
                openEditor(ed, full)
        }))
}

// The editor's session (session.js): a note's text, positions and kind, added once to the book
// it was opened for, then updated.
function makeEditSession() {
    return new Session.Session({
                                   "editor": editor,
                                   "read": function (ed) {
                                       return noteData(ed.getData())
                                   },
                                   "changed": function (d, stored) {
                                       return d.cont !== stored.cont || d.pos0 !== stored.pos0
                                               || d.pos1 !== stored.pos1 || d.bj !== stored.bj
                                   },
                                   "blank": function (d) {
                                       return d.cont.trim() === ""
                                   },
                                   "add": addNote,
                                   "update": updateNote,
                                   "closed": closedEditNote
                               })
}

function submitNote() {
    root.editSession.save()
}

function addNote(r) {
    var d = r.data
    $app.addNote(r.gid, d.cont, d.pos0, d.pos1, d.bj, Com.putFunc(function (n) {
        var s = root.editSession
        if (!s.takeAdd())
            return
        var ok = !!n && Com.num(n.id) > 0
        if (ok) {
            workTotal(r.gid, 1)
            var w = currentWork()
            if (w && Number(w.id) === r.gid && root.noteRows.insert(0, [n]) > 0)
                root.noteRows.setCurrent(0)
        } else {
            Com.error("addNote failed for book " + r.gid)
        }
        s.added(r, ok, ok ? n.id : 0)
    }))
}

function updateNote(u) {
    var d = u.data
    if (Com.isDebug)
        Com.debug("updateNote id " + u.id + " " + JSON.stringify(d))
    $app.updateNote(u.id, d.cont, d.pos0, d.pos1, d.bj, Com.putFunc(function (n) {
        if (Com.isDebug)
            Com.debug("updateNote finished note " + JSON.stringify(n))
        var ok = !!n && Com.num(n.id) > 0
        if (!ok)
            Com.error("updateNote failed for note " + u.id)
        else if (!root.noteRows.setById(u.id, {
                                            "cont": Com.text(n.cont),
                                            "html": Com.text(n.html),
                                            "imgs": Com.text(n.imgs),
                                            "pos0": Com.num(n.pos0),
                                            "pos1": Com.num(n.pos1),
                                            "place": Com.text(n.place),
                                            "bj": !!n.bj
                                        }))
            Com.error("updateNote finished but not found note " + u.id + " from current list")
        root.editSession.updated(u, ok)
    }))
}

function cancelEditNote() {
    root.editSession.close()
}

function closedEditNote() {
    work_list_view.forceActiveFocus()
    var n = currentNote()
    var d = window.shownDetail()
    if (d && !d.reopen() && n)
        window.openDetail(convNoteToPK(n), note_list)
}

function saveBeforeClose(done) {
    return root.editSession.saveBeforeClose(done)
}

// Delete asks first, and only when a note is current.
function askDelete() {
    if (currentNote())
        ensure_popup.open()
}

function onSure(y) {
    work_list_view.forceActiveFocus()
    if (y)
        root.noteRows.deleteCurrent("wid", function (id) {
            $app.deleteNote(id, note_list)
        })
}

// ok false: the store refused, and the status line says why; the note stays.
function onDeletedNote(ok) {
    var d = root.noteRows.deleted(!!ok)
    if (d && ok)
        workTotal(d.wid, -1)
}

function onUpdateNote(n) {
    root.noteRows.setById(n.id, {
                              "cont": Com.text(n.cont),
                              "html": Com.text(n.html)
                          })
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
    if (n && hasImgViewer())
        Com.openPictures(n, img_view_delegate)
}

// Steps from the row of fromId when it is listed (the note the detail view shows), else from the
// current row.
function next(fromId) {
    return root.noteRows.next(loadNote, fromId)
}

function previous(fromId) {
    return root.noteRows.previous(fromId)
}

function openMenu(row) {
    var n = root.noteRows.get(row)
    if (!n)
        return
    root.menu_imgs = n.imgs !== ""
    menu_right_note.popup()
}

// Keys of the screen: the shared keys of the lists with this screen's actions.
var keyRules = Com.keyTable({
                                 "nextOwner": function () {
                                     stepWork(1)
                                 },
                                 "prevOwner": function () {
                                     stepWork(-1)
                                 },
                                 "next": next,
                                 "previous": previous,
                                 "edit": openEditPopup,
                                 "outEdit": outEdit,
                                 "delete": askDelete,
                                 "search": function () {
                                     search_bar.forceActiveFocus()
                                 },
                                 "imgView": openImgView,
                                 "detail": detail,
                                 "newItem": function () {
                                     openEditPopup(1)
                                 },
                                 "newOwner": onBtnClick_addBook,
                                 "copyCont": copyCont,
                                 "tags": function () {
                                     btn_tag.click()
                                 },
                                 "first": function () {
                                     root.noteRows.toFirst()
                                 },
                                 "last": function () {
                                     root.noteRows.toLast()
                                 }
                             })

// A key that reaches the lists while the editor or a question is open acts on nothing here.
function onKeyPressed(event) {
    if (Com.listKey(event, keyRules, overlay, restoreFocus, root.workRows))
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

// The tags of the books screen: its panel is made with the screen; the store answers tag_answers.
function makeTagManager() {
    var m = new Tag.TagManager(root.tagCom, Com.type_book, search_bar, tag_view, work_list_view,
                               makeTagDelegate())
    m.answers = tag_answers
    return m
}

// The tag side of the notes.
function makeTagDelegate() {
    return new Tag.ListTagDelegate(function () {
        return root.noteRows
    }, true, "updateNoteTags", function (txt) {
        root.tipsInfo(txt)
    })
}
