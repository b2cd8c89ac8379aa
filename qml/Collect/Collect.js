.import "../com/com.js" as Com
.import "../com/tag.js" as Tag
.import "../com/requests.js" as Req
.import "../com/rows.js" as Rows
.import "../com/session.js" as Session
.import "../com/exportto.js" as ExportTo

// The collections screen: folders on the left, the items of the current folder on the right.
// The two lists are list objects (rows.js, made by makeColRows() and makePkRows() for the page's
// root.colRows and root.pkRows), which also hold their pages; the other requests and their answers
// go through requests.js: folders, the items newer than the top row (stale with the pages), and
// the actions on one captured row (the deletes are the list object's).

var cols = new Req.Requests()
// The counts of a search's folders, when they come after the folders (stale with them).
var counts = new Req.Requests(cols)
var newPages = null
var moves = new Req.Requests()
var renames = new Req.Requests()
// Encryption and decryption steps on their way: item id -> when it was asked. A refused step
// (a wrong password) gets no answer, only the status line, so a step counts as on its way for
// lockWaitMs at most: long enough to ignore a second Return, short enough to try again.
var lockSteps = ({})
var lockWaitMs = 2000

function searchKey() {
    return search_bar.text.trim()
}

function init(data) {
    if (!data)
        return
    var w = Com.storedListWidth(data[$app.ENV_K_LAST_COLLECT_LEFT_WIDTH], root.width)
    if (w > 0)
        col_list.width = w
    var cid = data[$app.ENV_K_WALLPAPER_CID]
    root.wallpaper_cid = cid ? Number(cid) : 0
}

// What is open over the lists and holds the keyboard: the editor, a prompt or the password;
// null when nothing is.
function overlay() {
    var ed = root.shownEditor()
    if (ed)
        return ed.area
    var popups = [root.deletePrompt, root.colPrompt, window.passwordPopup]
    for (var i = 0; i < popups.length; i++) {
        if (popups[i] && popups[i].visible)
            return popups[i]
    }
    return null
}

// The keyboard goes to what is open over the lists, else to the list of folders.
function restoreFocus() {
    Com.restoreFocus(overlay, col_list_view)
}

// Folders.

function makeColRows() {
    return new Rows.Rows(col_list_model, col_list_view, {
                             "conv": colMap
                         })
}

function currentCol() {
    return root.colRows.current()
}

function colRowById(id) {
    return root.colRows.byId(id)
}

// The default folder is the one at stored position 0. While a search filters the list it may
// be missing, and the first row is then another folder.
function defaultColRow() {
    return root.colRows.find(function (c) {
        return Number(c.i) === 0
    })
}

function loadCollects() {
    // A new list of folders replaces whatever was asked before.
    cols.reset()
    var r = cols.ask({
                         "k": searchKey()
                     })
    $app.getCollects(r.k, root)
}

function colMap(c) {
    return {
        "id": Com.num(c.id),
        "name": Com.text(c.name),
        "total": Com.num(c.total),
        "i": Com.num(c.i),
        "x": Com.num(c.x)
    }
}

// Rows about to go take their pending steps with them: no decrypted copy stays behind.
function dropPendingSteps() {
    root.pkRows.each(function (p) {
        if (p.jm_ensure)
            $app.discardEncryptOrDecrypt(Number(p.id))
    })
}

function onGetCollects(list) {
    var asked = cols.answer()
    if (!asked)
        return
    if (Com.isDebug)
        Com.trace("onGetCollects", list)
    // Requests for items of the rows about to go are stale from now on.
    dropPendingSteps()
    root.pkRows.reset()
    root.loading_cols = true
    root.colRows.clear()
    root.colRows.append(list)
    root.colRows.setCurrent(root.colRows.count() > 0 ? 0 : -1)
    root.loading_cols = false
    if (root.colRows.count() > 0) {
        loadPk(true)
    } else {
        // Nothing to page through.
        pk_list_view.footer = pkNoMoreBtn
        root.pk_pending = false
    }
    // A word found in most items: the folders come first, then the first page, then the counts.
    if (list.some(function (c) {
        return Number(c.total) < 0
    })) {
        var c = counts.ask({
                               "k": asked.k
                           })
        if (c)
            $app.countCollects(c.k, root)
    }
}

function onCountCollects(list) {
    if (!counts.answer())
        return
    for (var i = 0; i < list.length; i++)
        root.colRows.setById(Com.num(list[i].id), {
                                 "total": Com.num(list[i].total)
                             })
}

function refreshAll(key_changed) {
    if (key_changed && searchKey() === "" && root.colRows.count() > 0) {
        var c = currentCol()
        if (c)
            root.pre_cid = c.id
        var p = currentPK()
        if (p)
            root.pre_pkid = p.id
    }
    tellDroppedSteps()
    root.loading_cols = true
    root.colRows.setCurrent(0)
    dropPendingSteps()
    root.pkRows.reset()
    root.colRows.clear()
    root.loading_cols = false
    loadCollects()
}

function onColCurrentChanged() {
    if (root.loading_cols)
        return
    loadPk(true)
    root.pkRows.setCurrent(0)
}

function onBtnClick_addCol() {
    if (!col_list_view.headerItem)
        return
    var prompt = root.folderPrompt()
    prompt.text = ""
    prompt.add = true
    prompt.op()
}

function openRenameCol() {
    var c = currentCol()
    if (!c)
        return
    var prompt = root.folderPrompt()
    prompt.add = false
    prompt.editId = c.id
    prompt.text = c.name
    prompt.op()
}

function submitCol(add) {
    if (add)
        addCol()
    else if (root.folderPrompt().editId > 0)
        editCol(root.folderPrompt().editId)
}

function closeColPopup() {
    var prompt = root.folderPrompt()
    prompt.add = false
    prompt.editId = 0
    prompt.close()
    col_list_view.forceActiveFocus()
}

// The facade holds the rules for folder names (trimmed, not empty, at most 30 characters, not
// another folder's) and answers a refused name with the message to show.
function addCol() {
    var prompt = root.folderPrompt()
    var name = prompt.text.trim()
    if (name === "")
        return
    $app.addCol(name, prompt)
}

function onColAdded(err, c) {
    if (err) {
        Com.error("add col", err)
        root.tipsInfo(err)
        return
    }
    // While a search filters the list, the new empty folder is not one of the hits.
    if (searchKey() === "")
        root.colRows.append([c])
    col_list_view.forceActiveFocus()
    root.folderPrompt().clear()
    closeColPopup()
}

function editCol(id) {
    var prompt = root.folderPrompt()
    var name = prompt.text.trim()
    if (name === "")
        return
    renames.track({
                      "id": id,
                      "name": name
                  })
    $app.editCol(id, name, prompt)
}

// A refused name answers with the message to show; the request is used up either way.
function onColUpdated(err) {
    var r = renames.answer()
    if (err) {
        Com.error("rename col", err)
        root.tipsInfo(err)
        return
    }
    if (!r)
        return
    root.colRows.setById(r.id, {
                             "name": r.name
                         })
    root.folderPrompt().clear()
    closeColPopup()
}

function delCol() {
    var c = currentCol()
    if (!c)
        return
    if (root.colRows.currentIndex() <= 0 || Number(c.i) === 0) {
        root.tipsInfo(qsTr("Can not delete the default folder."))
        return
    }
    // A folder still being counted holds matches of the search.
    if (c.total !== 0) {
        root.tipsInfo(qsTr("Can not delete, it not empty."))
        return
    }
    var id = c.id
    $app.delCol(id, Com.putFunc(function (r) {
        // A refusal is on the status line already; the folder stays.
        if (Number(r) < 0)
            return
        var rows = root.colRows
        var row = rows.byId(id)
        if (row < 0)
            return
        var wasCurrent = row === rows.currentIndex()
        rows.remove(row)
        if (wasCurrent)
            rows.setCurrent(Math.min(row, rows.count() - 1))
        loadPk(true)
    }))
}

// A stroke over the gesture end of a folder row: left button reorders, right moves the item.
function onColStroke(index, line) {
    if (!(line.stopX > 0) || Com.abs(line.stopX - line.startX) <= 20)
        return
    if (!line.isLeft) {
        moveToCollect(index)
        return
    }
    var row = root.colRows.get(index)
    if (!row || index <= 0 || Number(row.i) === 0)
        return
    if (root.sorting_col_index === 0) {
        root.sorting_col_index = index
        return
    }
    if (root.sorting_col_index === index) {
        root.sorting_col_index = 0
        return
    }
    sortCol(root.sorting_col_index, index)
}

// Reorders by the stored positions of the two rows, so gaps left by deletions and a search that
// hides folders in between move exactly the folders the user sees.
function sortCol(srcRow, dstRow) {
    var rows = root.colRows
    var src = rows.get(srcRow)
    var dst = rows.get(dstRow)
    var id = src.id
    var srcI = Number(src.i)
    var dstI = Number(dst.i)
    var dstId = dst.id
    var currentId = currentCol() ? currentCol().id : 0
    $app.sortingCol(id, srcI, dstI, Com.putFunc(function (r) {
        root.sorting_col_index = 0
        // -1: the store changed nothing, and the status line says why.
        if (Number(r) !== 0)
            return
        var from = rows.byId(id)
        var to = rows.byId(dstId)
        if (from < 0 || to < 0)
            return
        // The folders between the two positions shift by one, as the store shifted them.
        rows.each(function (row, r) {
            var pos = Number(row.i)
            if (srcI < dstI && pos > srcI && pos <= dstI)
                rows.set(r, {
                             "i": pos - 1
                         })
            else if (srcI > dstI && pos < srcI && pos >= dstI)
                rows.set(r, {
                             "i": pos + 1
                         })
        })
        rows.set(from, {
                     "i": dstI
                 })
        root.loading_cols = true
        rows.move(from, to)
        var cur = rows.byId(currentId)
        if (cur >= 0)
            rows.setCurrent(cur)
        root.loading_cols = false
        if (currentId === id || currentId === dstId)
            loadPk(true)
    }))
}

function moveToCollect(index) {
    var p = currentPK()
    var target = root.colRows.get(index)
    var c = currentCol()
    if (!p || !target || !c || Number(target.id) === Number(p.cid))
        return
    moves.track({
                   "pkId": p.id,
                   "fromCid": p.cid,
                   "toCid": target.id
               })
    $app.updatePKCid(index, p.id, target.id, root)
}

function onMoved(colIndex, moved) {
    var m = moves.answer()
    // A refusal is on the status line already; the item stays where it was.
    if (!m || moved === false)
        return
    root.colRows.total(m.fromCid, -1)
    root.colRows.total(m.toCid, 1)
    root.pkRows.removeId(m.pkId)
}

function toggleWallpaper() {
    var c = currentCol()
    if (!c)
        return
    if (root.wallpaper_cid === Number(c.id))
        $app.set($app.ENV_K_WALLPAPER_CID, "0")
    else
        $app.set($app.ENV_K_WALLPAPER_CID, String(c.id))
}

function genColFile(fileType, batch) {
    var c = currentCol()
    if (!c)
        return
    if (batch === undefined)
        $app.genFile(fileType, Com.type_pk, c.id, 0)
    else
        $app.genFile(fileType, Com.type_pk, c.id, 0, batch)
}

function exportColMarkdown() {
    var c = currentCol()
    if (c)
        ExportTo.exportTo("md", 2, c.id)
}

// Items.

function makePkRows() {
    var rows = new Rows.Rows(pk_list_model, pk_list_view, {
                                 "conv": function (e) {
                                     return Com.convPK(1, 1, e)
                                 },
                                 "day": Rows.DAY,
                                 "time": Rows.TIME,
                                 "pageSize": $app.pageSize
                             })
    newPages = new Req.Requests(rows.pages)
    return rows
}

function currentPK() {
    return root.pkRows.current()
}

function pkRowById(id) {
    return root.pkRows.byId(id)
}

function loadPk(clear) {
    var rows = root.pkRows
    pk_list_view.footer = pk_list_more_btn
    if (clear) {
        tellDroppedSteps()
        dropPendingSteps()
        rows.reset()
    }
    var c = currentCol()
    if (!c)
        return
    var req = rows.ask({
                           "cid": Number(c.id),
                           "k": searchKey(),
                           "fromId": rows.lastId()
                       })
    if (req)
        $app.getPKList(req.k, req.cid, req.fromId, pk_list)
    root.pk_pending = rows.busy()
}

function pushPK(list) {
    if (Com.isDebug)
        Com.trace("pushPK list", list.length, "ids", list.map(function (e) {
            return e.id
        }).join(","))
    var rows = root.pkRows
    var req = rows.take(list, function (r) {
        var c = currentCol()
        return c && Number(c.id) === r.cid && r.fromId === rows.lastId()
    })
    root.pk_pending = rows.busy()
    if (!req)
        return
    pk_list_view.footer = rows.more ? pk_list_more_btn : pkNoMoreBtn
    if (Com.isDebug)
        Com.trace("pushPK rows", rows.count())
    if (root.pre_cid > 0) {
        var row = colRowById(root.pre_cid)
        root.pre_cid = 0
        if (row >= 0 && row !== root.colRows.currentIndex()) {
            root.colRows.setCurrent(row)
            return
        }
    }
    if (root.pre_pkid > 0) {
        var prow = pkRowById(root.pre_pkid)
        if (prow >= 0) {
            pk_list.showRow(prow)
            root.pre_pkid = 0
        }
    }
}

function hasNewPK(col) {
    // New items went to the default folder; a search shows only its hits, so it is left alone.
    if (searchKey() !== "")
        return
    var row = defaultColRow()
    if (row < 0)
        return
    var c = root.colRows.get(row)
    var cid = c.id
    if (row === root.colRows.currentIndex()) {
        if (root.pkRows.count() > 0) {
            var fromId = root.pkRows.get(0).id
            newPages.track({
                               "cid": cid,
                               "fromId": fromId
                           })
            $app.getNewPKList(cid, fromId, root)
        } else {
            loadPk(false)
        }
    }
    if (col)
        addOrUpdateCol(col)
    $app.countCol(cid, Com.putFunc(function (n) {
        if (Com.isDebug)
            Com.trace("countCol", cid, n)
        if (searchKey() === "")
            root.colRows.setById(cid, {
                                     "total": Number(n)
                                 })
    }))
}

function addOrUpdateCol(col) {
    if (!root.colRows.setById(col.id, {
                                  "total": Com.num(col.total)
                              }))
        root.colRows.append([col])
}

function onGetNewPKList(list) {
    if (Com.isDebug)
        Com.trace("onGetNewPKList", list.length)
    var rows = root.pkRows
    var req = newPages.answer(function (r) {
        var c = currentCol()
        return c && Number(c.id) === Number(r.cid) && rows.count() > 0
                && rows.get(0).id === r.fromId
    })
    if (!req)
        return
    // More than a page arrived since the top row: ask again from the newest one.
    if (list.length >= $app.pageSize) {
        var newest = list[list.length - 1].id
        newPages.track({
                           "cid": req.cid,
                           "fromId": newest
                       })
        $app.getNewPKList(req.cid, newest, root)
    }
    // The answer runs from the oldest to the newest, which goes on top.
    var keep = rows.currentIndex()
    var added = rows.insert(0, list.slice().reverse())
    if (added > 0) {
        rows.setCurrent(keep <= 0 ? 0 : keep + added)
        pk_list_view.positionViewAtBeginning()
    }
}

// Steps from the row of fromId when it is listed (the item the detail view shows), else from the
// current row.
function pkNext(fromId) {
    return root.pkRows.next(loadPk, fromId)
}

function pkPrevious(fromId) {
    return root.pkRows.previous(fromId)
}

// Shown text of a row: encrypted items show a short piece, hits of the search are marked.
function viewCont(jm, cont, detail) {
    if (!cont)
        return ""
    if (jm)
        return cont.length > 30 ? cont.substring(0, 30) + "..." : cont
    if (detail)
        return cont
    var k = root.tagManager ? root.tagManager.parseKey(search_bar.text)[0] : search_bar.text.trim()
    return k !== "" ? Com.wrapKey(cont, k) : cont
}

function askDelete() {
    if (currentPK())
        root.ensurePopup().open()
}

function onSure(y) {
    col_list_view.forceActiveFocus()
    if (y)
        root.pkRows.deleteCurrent("cid", function (id) {
            $app.deletePK(id, root.ensurePopup())
        })
}

function onDeleted(ref) {
    // Other items refer to this one: it stays.
    var gone = !(Number(ref) > 0)
    var d = root.pkRows.deleted(gone)
    root.ensurePopup().close()
    // A refusal of the database is on the status line already; the row stays.
    if (!d || Number(ref) < 0)
        return
    if (!gone) {
        root.tipsInfo(qsTr("Can not delete! found") + " " + ref + " " + qsTr("referenced."))
        return
    }
    root.colRows.total(d.cid, -1)
}

// An encryption or decryption that waits for yes or no goes when its row does: say so, since
// the item stays stored as it was.
function tellDroppedSteps() {
    if (root.pkRows.find(function (r) {
        return !!r.jm_ensure
    }) >= 0)
        Com.st(Com.st_keep, qsTr("An encryption or decryption waiting for yes or no was dropped; the item is stored as before."))
}

function copyPK(type) {
    var p = currentPK()
    if (!p)
        return
    // The picture and its link: an item of text alone has neither.
    if (type !== 2 && Com.text(p.img) === "") {
        Com.st(Com.st_brief, qsTr("This item has no picture: nothing was copied."))
        return
    }
    $app.copyPK(type, p.id)
}

function openOutEdit() {
    var p = currentPK()
    if (p && !refusedForLock(p))
        $app.openInExternal(1, p.id)
}

function genPKFile(fileType) {
    var p = currentPK()
    if (p && !p.jm)
        $app.genFile(fileType, Com.type_pk, 0, p.id)
}

function detail() {
    var p = currentPK()
    if (p)
        window.openDetail(p, pk_list)
}

// The editor is refused on an encrypted item and on one whose encryption waits for yes or no.
function refusedForLock(p) {
    if (p.jm_ensure) {
        root.tipsInfo(qsTr("Answer yes or no first."))
        return true
    }
    if (p.jm) {
        root.tipsInfo(qsTr("Can not edit encrypted content."))
        return true
    }
    return false
}

// The pictures of the current item in the viewer; J and K there walk on through the list.
function openImgView() {
    var p = currentPK()
    if (p && !p.jm)
        Com.openPictures(p, img_view_delegate)
}

// A link to another item (a number): it opens in the detail view, which remembers where it came
// from, so Left goes back.
function openItem(id) {
    id = Number(id)
    if (!(id > 0))
        return
    var d = window.shownDetail()
    if (d && d.pk) {
        d.openItem(id)
        return
    }
    window.openDetail({
                          "id": id
                      }, pk_list)
}

function openEditPopup(add, pk) {
    if (root.shownEditor())
        return
    if (add) {
        var c = currentCol()
        if (c)
            openEditor(Number(c.id), 0, "")
        return
    }
    var p = pk || currentPK()
    if (!p || refusedForLock(p))
        return
    $app.getPK(p.id, Com.putFunc(function (full) {
        // The answer comes later: the item may have been locked or the editor opened meanwhile.
        if (root.shownEditor() || full.jm)
            return
        openEditor(Number(full.cid), Number(full.id), Com.text(full.cont))
    }))
}

function openEditor(cid, id, cont) {
    root.editSession.opened(cont)
    root.editor().op(cid, id, cont)
}

// The editor's session (session.js): an item's text, added once to the folder it was opened
// for, then updated.
function makeEditSession() {
    return new Session.Session({
                                   "editor": function () {
                                       return root.pkEditor
                                   },
                                   "read": function (ed) {
                                       return ed.text
                                   },
                                   "changed": function (text, stored) {
                                       return text !== stored
                                   },
                                   "blank": function (text) {
                                       return text === ""
                                   },
                                   "add": function (r) {
                                       if (Com.isDebug)
                                           Com.trace("addPK cid", r.gid, "len", r.data.length)
                                       $app.addPK(r.gid, r.data, root.editor())
                                   },
                                   "update": function (u) {
                                       if (Com.isDebug)
                                           Com.trace("updatePK id", u.id, "len", u.data.length)
                                       $app.updatePK(u.id, u.data, searchKey(), Com.putFunc(
                                                         function (res) {
                                                             onPKUpdated(u, res)
                                                         }))
                                   },
                                   "closed": closedEditPK
                               })
}

// The editor's save (every five seconds, Ctrl+S, and before it closes).
function submitPK() {
    root.editSession.save()
}

function onPKAdded(err, pk) {
    var s = root.editSession
    var r = s.takeAdd()
    if (!r)
        return
    if (err) {
        // Nothing was stored: the editor stays open with its text.
        root.tipsInfo(err)
        s.added(r, false)
        return
    }
    root.colRows.total(r.gid, 1)
    var c = currentCol()
    if (c && Number(c.id) === r.gid && searchKey() === "" && root.pkRows.insert(0, [pk]) > 0)
        pk_list.showRow(0)
    s.added(r, true, pk.id)
}

function onPKUpdated(u, res) {
    var st = res ? Number(res.st) : 1
    if (st === 0) {
        var props = ({})
        var keys = ["simple_cont", "cont", "simple_html", "html", "imgs"]
        for (var i = 0; i < keys.length; i++)
            props[keys[i]] = Com.text(res[keys[i]])
        root.pkRows.setById(u.id, props)
    } else if (st === 1) {
        root.tipsInfo(qsTr("Failure.Not found the doc!"))
    } else if (st === 3) {
        root.tipsInfo(qsTr("Can not edit encrypted content."))
    } else if (st === 4) {
        // Not stored: the editor stays open with its text, and the next autosave tries again.
        root.tipsInfo(Com.text(res.error))
        root.editSession.updated(u, false)
        return
    }
    root.editSession.updated(u, true)
}

// The editor's close: save first, close when the save is answered.
function cancelEditPK() {
    root.editSession.close()
}

function closedEditPK() {
    if (root.findBar && root.findBar.visible)
        root.findBar.close()
    col_list_view.forceActiveFocus()
    var d = window.shownDetail()
    if (d && typeof d.reopen === "function" && !d.reopen())
        window.openDetail(currentPK(), pk_list)
}

// Before the window closes: an open editor saves and calls done() once it is closed.
function saveBeforeClose(done) {
    return root.editSession.saveBeforeClose(done)
}

// Find in the editor, or in the detail view's plain text.
function find() {
    var finder = root.finder()
    if (finder.findIn(root.pkEditor))
        return
    var d = window.shownDetail()
    if (!d)
        return
    if (finder.contCache === "") {
        $app.plainText(d.txt(), Com.putFunc(function (t) {
            if (finder.contCache === "")
                finder.contCache = t
            d.select(finder.find0(finder.contCache), finder.txt())
        }))
        return
    }
    d.select(finder.find0(finder.contCache), finder.txt())
}

function clearFind() {
    var finder = root.finder()
    var d = window.detailView
    if (!finder.clearIn(root.pkEditor) && d && typeof d.clearSelect === "function")
        d.clearSelect()
    finder.contCache = ""
}

// A link in a row's text: a number names another item, anything else goes to the desktop.
function openLink(link) {
    var l = String(link).trim()
    if (/^\d+$/.test(l)) {
        openItem(Number(l))
        return
    }
    if (l !== "")
        Qt.openUrlExternally(l)
}

// Encryption and decryption: the password, the step, and the row's yes or no.
function openEncryptPopup() {
    var p = currentPK()
    if (!p)
        return
    if (p.jm_ensure) {
        root.tipsInfo(qsTr("Answer yes or no first."))
        return
    }
    if (Com.text(p.simple_cont) === "" && Com.text(p.img) === "" && Com.text(p.cont) === "")
        return
    var prompt = window.encryptPopup()
    prompt.delegate = encryptPopupDelegate
    prompt.op()
}

var encryptPopupDelegate = {
    "onSubmit": function () {
        enOrDecrypt()
    },
    "onCancel": function () {
        col_list_view.forceActiveFocus()
    }
}

function enOrDecrypt() {
    var p = currentPK()
    var pwd = window.encryptPopup().text.trim()
    if (!p || pwd === "" || p.jm_ensure)
        return
    var id = Number(p.id)
    // A second Return while the step runs sends nothing more.
    if (lockSteps[id] !== undefined && Date.now() - lockSteps[id] < lockWaitMs)
        return
    lockSteps[id] = Date.now()
    var l = {
        "id": id,
        "cid": Number(p.cid),
        "decrypt": !!p.jm
    }
    if (l.decrypt) {
        Com.st(0, qsTr("decrypting..."), {"busy": true})
        $app.decrypt(id, pwd, Com.putFunc(function (pk2) {
            onLockStep(l, pk2)
        }))
    } else {
        Com.st(0, qsTr("encrypting..."), {"busy": true})
        $app.encrypt(id, pwd, Com.putFunc(function (pk2) {
            onLockStep(l, pk2)
        }))
    }
}

function onLockStep(l, pk2) {
    delete lockSteps[l.id]
    if (Com.isDebug)
        Com.trace(l.decrypt ? "decrypt pk" : "encrypt pk", l.id, "len",
                  Com.text(pk2 ? pk2.cont : "").length)
    var row = pkRowById(l.id)
    if (!pk2 || row < 0) {
        window.encryptPopup().cancel()
        Com.st(1, qsTr("Finished"))
        return
    }
    var cont = Com.text(pk2.cont)
    var rows = root.pkRows
    var q = rows.get(row)
    if (l.decrypt) {
        rows.set(row, {
                     "jm": 0,
                     "simple_cont": Com.text(pk2.simple_cont),
                     "cont": cont,
                     "simple_html": Com.text(pk2.simple_html),
                     "html": Com.text(pk2.html)
                 })
        if (Com.text(q.img) !== "")
            rows.set(row, {
                         "img_path": Com.fileUrl($app.getCfgVal("tmp_dir") + "/" + q.img)
                     })
    } else {
        var simple = Com.text(pk2.simple_cont)
        rows.set(row, {
                     "jm": 1,
                     "cont": cont,
                     "simple_cont": simple,
                     "simple_html": simple,
                     "html": simple
                 })
    }
    rows.set(row, {
                 "jm_ensure": true
             })
    window.encryptPopup().cancel()
    Com.st(1, qsTr("Finished"), {
               "text": l.decrypt ? qsTr("Decrypted. Store it decrypted? Answer yes or no on the item.")
                                 : qsTr("Encrypted. Store it encrypted? Answer yes or no on the item.")
           })
}

function openMenu(row) {
    if (!root.pkRows.get(row))
        return
    // The entries follow the row through their bindings.
    root.menu_row = -1
    root.menu_row = row
    root.itemMenu().popup()
}

// Keys of the screen: the shared keys of the lists with this screen's actions, after its own.
var keyRules = Com.keyTable({
                                 "nextOwner": function () {
                                     stepCol(1)
                                 },
                                 "prevOwner": function () {
                                     stepCol(-1)
                                 },
                                 "next": pkNext,
                                 "previous": pkPrevious,
                                 "edit": openEditPopup,
                                 "outEdit": openOutEdit,
                                 "delete": askDelete,
                                 "search": function () {
                                     search_bar.forceActiveFocus()
                                 },
                                 "imgView": openImgView,
                                 "detail": detail,
                                 "newItem": function () {
                                     btn_add.click()
                                 },
                                 "newOwner": onBtnClick_addCol,
                                 "copyCont": function () {
                                     copyPK(2)
                                 },
                                 "tags": function () {
                                     btn_tag.click()
                                 },
                                 "first": function () {
                                     root.pkRows.toFirst()
                                 },
                                 "last": function () {
                                     root.pkRows.toLast()
                                 }
                             }, [{
                                 "keys": [Qt.Key_E],
                                 "mods": Qt.ControlModifier,
                                 "name": "encrypt",
                                 "act": function () {
                                     openEncryptPopup()
                                 }
                             }, {
                                 "keys": [Qt.Key_C],
                                 "mods": Qt.ControlModifier | Qt.MetaModifier,
                                 "name": "copyImg",
                                 "act": function () {
                                     copyPK(0)
                                 }
                             }, {
                                 "keys": [Qt.Key_C],
                                 "mods": Qt.ControlModifier | Qt.AltModifier,
                                 "name": "copyLink",
                                 "act": function () {
                                     copyPK(1)
                                 }
                             }, {
                                 "keys": [Qt.Key_Escape],
                                 "mods": null,
                                 "name": "escape",
                                 "act": function () {
                                     var cur = currentPK()
                                     if (cur && cur.jm_ensure)
                                         ensureNo(root.pkRows.currentIndex())
                                 }
                             }])

// The name of the action a key runs, "" for none.
function keyAction(key, modifiers) {
    var rule = Com.keyRule(keyRules, key, modifiers)
    return rule ? rule.name : ""
}

function stepCol(d) {
    var n = root.colRows.count()
    if (n === 0)
        return
    root.colRows.setCurrent((root.colRows.currentIndex() + d + n) % n)
}

// A key that reaches the lists while the editor or a prompt is open acts on nothing here.
function onKeysPressed(event) {
    if (Com.listKey(event, keyRules, overlay, restoreFocus, root.colRows))
        root.key(event)
}

// The screen's tags; the panel is made on its first opening.
function makeTagManager() {
    var m = new Tag.TagManager(root.tagCom, Com.type_pk, search_bar, null, col_list_view,
                               makeTagDelegate())
    m.answers = tag_answers
    m.makeView = function () {
        return root.tagView()
    }
    return m
}

// The tag side of the items.
function makeTagDelegate() {
    return new Tag.ListTagDelegate(function () {
        return root.pkRows
    }, false, "updatePKTags", function (txt) {
        root.tipsInfo(txt)
    })
}

// The row's answer to a pending encryption or decryption: keep it, or put the stored one back.
// Commits exactly the text the step produced (the row's) and its image; once: a second commit
// would flip the flag back over the committed text.
var commits = new Req.Requests()

function answering(id) {
    return commits.pending(function (c) {
        return c.id === id
    })
}

function ensureYes(row) {
    var p = root.pkRows.get(row)
    if (!p || !p.jm_ensure || answering(Number(p.id)))
        return
    var c = commits.track({
                              "id": Number(p.id)
                          })
    if (Com.isDebug)
        Com.trace("ensureEncryptOrDecrypt id", c.id, "len", Com.text(p.cont).length)
    $app.ensureEncryptOrDecrypt(c.id, p.cont, Com.putFunc(function (r) {
        commits.answer()
        var q = root.pkRows.item(c.id)
        if (Number(r) !== 0 || !q)
            return
        root.pkRows.setById(c.id, {
                                "jm_ensure": false
                            })
        // The committed image lies under a new name: the stored item has it.
        $app.getPK(c.id, Com.putFunc(function (s) {
            if (!s || !root.pkRows.item(c.id))
                return
            root.pkRows.setById(c.id, {
                                    "img": Com.text(s.img),
                                    "img_path": Com.imgUrl(Com.text(s.img))
                                })
        }))
    }))
}

function ensureNo(row) {
    var p = root.pkRows.get(row)
    if (!p || !p.jm_ensure || answering(Number(p.id)))
        return
    var id = p.id
    var jm = p.jm
    // The step's copy (a decrypted image, perhaps) goes at once.
    $app.discardEncryptOrDecrypt(Number(id))
    // The question in the status area is answered.
    Com.st(Com.st_brief, qsTr("Nothing was changed: the item is stored as before."))
    $app.getPK(id, Com.putFunc(function (s) {
        var q = root.pkRows.item(id)
        if (!q)
            return
        root.pkRows.setById(id, {
                                "simple_cont": Com.text(s.simple_cont),
                                "cont": Com.text(s.cont),
                                "simple_html": Com.text(s.simple_html),
                                "html": Com.text(s.html),
                                "jm_ensure": false,
                                "jm": jm ? 0 : 1,
                                "img_path": Com.imgUrl(q.img)
                            })
    }))
}
