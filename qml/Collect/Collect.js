.import "../com/com.js" as Com
.import "../com/tag.js" as Tag
.import "../com/requests.js" as Req

// The collections screen: folders on the left, the items of the current folder on the right.
// Requests and their answers go through requests.js: folders, pages of items, the items newer
// than the top row (stale with the pages), and the actions on one captured row.

var cols = new Req.Requests()
var pages = new Req.Requests()
var newPages = new Req.Requests(pages)
var moves = new Req.Requests()
var renames = new Req.Requests()
var deletes = new Req.Requests()
// The editor's saves: the add of a new item and the updates, each with what it sent.
var adds = new Req.Requests()
var updates = new Req.Requests()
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
    var w = data[$app.ENV_K_LAST_COLLECT_LEFT_WIDTH]
    if (w !== undefined && w !== null && w !== "" && Number(w) > 0)
        col_list.width = Math.max(100, Math.min(root.width * 2 / 3, Number(w)))
    var cid = data[$app.ENV_K_WALLPAPER_CID]
    root.wallpaper_cid = cid ? Number(cid) : 0
}

function fuckFocus() {
    col_list_view.forceActiveFocus()
}

// Folders.

function currentCol() {
    var i = col_list_view.currentIndex
    if (i < 0 || i >= col_list_model.count)
        return null
    return col_list_model.get(i)
}

function colRowById(id) {
    for (var i = 0; i < col_list_model.count; i++) {
        if (Number(col_list_model.get(i).id) === Number(id))
            return i
    }
    return -1
}

// The default folder is the one at stored position 0. While a search filters the list it may
// be missing, and the first row is then another folder.
function defaultColRow() {
    for (var i = 0; i < col_list_model.count; i++) {
        if (Number(col_list_model.get(i).i) === 0)
            return i
    }
    return -1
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

function onGetCollects(list) {
    if (!cols.answer())
        return
    if (Com.isDebug)
        Com.trace("onGetCollects", list)
    // Requests for items of the rows about to go are stale from now on.
    pages.reset()
    root.loading_cols = true
    col_list_model.clear()
    pk_list_model.clear()
    for (var i = 0; i < list.length; i++)
        col_list_model.append(colMap(list[i]))
    col_list_view.currentIndex = col_list_model.count > 0 ? 0 : -1
    root.loading_cols = false
    if (col_list_model.count > 0) {
        loadPk(true)
    } else {
        // Nothing to page through.
        pk_list_view.footer = pkNoMoreBtn
        root.pk_pending = false
    }
}

function refreshAll(key_changed) {
    if (key_changed && searchKey() === "" && col_list_model.count > 0) {
        var c = currentCol()
        if (c)
            root.pre_cid = c.id
        var p = currentPK()
        if (p)
            root.pre_pkid = p.id
    }
    tellDroppedSteps()
    pages.reset()
    root.loading_cols = true
    col_list_view.currentIndex = 0
    pk_list_model.clear()
    col_list_model.clear()
    root.loading_cols = false
    loadCollects()
}

function onColCurrentChanged() {
    if (root.loading_cols)
        return
    loadPk(true)
    pk_list_view.currentIndex = 0
}

function colTotalIncrement() {
    var c = currentCol()
    if (c)
        c.total = c.total + 1
}

function colTotalDecrement() {
    var c = currentCol()
    if (c)
        c.total = Math.max(0, c.total - 1)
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
        col_list_model.append(colMap(c))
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
    var row = colRowById(r.id)
    if (row >= 0)
        col_list_model.setProperty(row, "name", r.name)
    root.folderPrompt().clear()
    closeColPopup()
}

function delCol() {
    var c = currentCol()
    if (!c)
        return
    if (col_list_view.currentIndex <= 0 || Number(c.i) === 0) {
        root.tipsInfo(qsTr("Can not delete the default folder."))
        return
    }
    if (c.total > 0) {
        root.tipsInfo(qsTr("Can not delete, it not empty."))
        return
    }
    var id = c.id
    $app.delCol(id, Com.putFunc(function () {
        var row = colRowById(id)
        if (row < 0)
            return
        var wasCurrent = row === col_list_view.currentIndex
        col_list_model.remove(row)
        if (wasCurrent || col_list_view.currentIndex >= col_list_model.count)
            col_list_view.currentIndex = Math.min(row, col_list_model.count - 1)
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
    var row = col_list_model.get(index)
    if (index <= 0 || Number(row.i) === 0)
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
    var src = col_list_model.get(srcRow)
    var dst = col_list_model.get(dstRow)
    var id = src.id
    var srcI = Number(src.i)
    var dstI = Number(dst.i)
    var dstId = dst.id
    var currentId = currentCol() ? currentCol().id : 0
    $app.sortingCol(id, srcI, dstI, Com.putFunc(function () {
        root.sorting_col_index = 0
        var from = colRowById(id)
        var to = colRowById(dstId)
        if (from < 0 || to < 0)
            return
        for (var r = 0; r < col_list_model.count; r++) {
            var pos = Number(col_list_model.get(r).i)
            if (srcI < dstI && pos > srcI && pos <= dstI)
                col_list_model.setProperty(r, "i", pos - 1)
            else if (srcI > dstI && pos < srcI && pos >= dstI)
                col_list_model.setProperty(r, "i", pos + 1)
        }
        col_list_model.setProperty(from, "i", dstI)
        root.loading_cols = true
        col_list_model.move(from, to, 1)
        var cur = colRowById(currentId)
        if (cur >= 0)
            col_list_view.currentIndex = cur
        root.loading_cols = false
        if (currentId === id || currentId === dstId)
            loadPk(true)
    }))
}

function moveToCollect(index) {
    var p = currentPK()
    var target = col_list_model.get(index)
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

function onMoved(colIndex) {
    var m = moves.answer()
    if (!m)
        return
    var from = colRowById(m.fromCid)
    if (from >= 0)
        col_list_model.setProperty(from, "total", Math.max(0, col_list_model.get(from).total - 1))
    var to = colRowById(m.toCid)
    if (to >= 0)
        col_list_model.setProperty(to, "total", col_list_model.get(to).total + 1)
    var row = pkRowById(m.pkId)
    if (row >= 0)
        pk_list_model.remove(row)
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

// Items.

function currentPK() {
    var i = pk_list_view.currentIndex
    if (i < 0 || i >= pk_list_model.count)
        return null
    return pk_list_model.get(i)
}

function pkRowById(id) {
    for (var i = 0; i < pk_list_model.count; i++) {
        if (Number(pk_list_model.get(i).id) === Number(id))
            return i
    }
    return -1
}

function getPKLastId() {
    return pk_list_model.count > 0 ? pk_list_model.get(pk_list_model.count - 1).id : 0
}

function getPKLastTime() {
    return pk_list_model.count > 0 ? pk_list_model.get(pk_list_model.count - 1).time : 0
}

function loadPk(clear) {
    pk_list_view.footer = pk_list_more_btn
    if (clear) {
        tellDroppedSteps()
        pages.reset()
        pk_list_model.clear()
    }
    var c = currentCol()
    if (!c)
        return
    var req = pages.ask({
                            "cid": Number(c.id),
                            "k": searchKey(),
                            "fromId": getPKLastId()
                        })
    if (req)
        $app.getPKList(req.k, req.cid, req.fromId, pk_list)
    root.pk_pending = pages.busy()
}

function pushPK(list) {
    if (Com.isDebug)
        Com.trace("pushPK list", list.length, "ids", list.map(function (e) {
            return e.id
        }).join(","))
    var req = pages.answer(function (r) {
        var c = currentCol()
        return c && Number(c.id) === r.cid && r.fromId === getPKLastId()
    })
    root.pk_pending = pages.busy()
    if (!req)
        return
    var pre = Com.parseTime(getPKLastTime(), 1)
    for (var k in list) {
        var e = list[k]
        if (pkRowById(e.id) >= 0)
            continue
        var p = Com.convPK(pre[0], pre[1], e)
        pk_list_model.append(p)
        pre = [p.date_str, p.time_str]
    }
    pk_list_view.footer = list.length < $app.pageSize ? pkNoMoreBtn : pk_list_more_btn
    if (Com.isDebug)
        Com.trace("pushPK rows", pk_list_model.count)
    if (root.pre_cid > 0) {
        var row = colRowById(root.pre_cid)
        root.pre_cid = 0
        if (row >= 0 && row !== col_list_view.currentIndex) {
            col_list_view.currentIndex = row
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
    var c = col_list_model.get(row)
    var cid = c.id
    if (row === col_list_view.currentIndex) {
        if (pk_list_model.count > 0) {
            var fromId = pk_list_model.get(0).id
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
        var r = colRowById(cid)
        if (r >= 0 && searchKey() === "")
            col_list_model.setProperty(r, "total", Number(n))
    }))
}

function addOrUpdateCol(col) {
    var row = colRowById(col.id)
    if (row >= 0)
        col_list_model.setProperty(row, "total", Com.num(col.total))
    else
        col_list_model.append(colMap(col))
}

function onGetNewPKList(list) {
    if (Com.isDebug)
        Com.trace("onGetNewPKList", list.length)
    var req = newPages.answer(function (r) {
        var c = currentCol()
        return c && Number(c.id) === Number(r.cid) && pk_list_model.count > 0
                && pk_list_model.get(0).id === r.fromId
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
    var keep = pk_list_view.currentIndex
    var added = 0
    for (var i = 0; i < list.length; i++) {
        var e = list[i]
        if (pkRowById(e.id) >= 0)
            continue
        var pre = i + 1 < list.length ? Com.parseTime(list[i + 1].time, 1) : [1, 1]
        pk_list_model.insert(0, Com.convPK(pre[0], pre[1], e))
        added += 1
    }
    if (added > 0 && list.length > 0) {
        // The old top row now sits under the newest item of the answer's oldest day.
        var below = pk_list_model.get(added)
        var above = pk_list_model.get(added - 1)
        if (below) {
            pk_list_model.setProperty(added, "visible_date", below.date_str !== above.date_str)
            pk_list_model.setProperty(added, "visible_time", below.date_str !== above.date_str
                                      || below.time_str !== above.time_str)
        }
        pk_list_view.currentIndex = keep <= 0 ? 0 : keep + added
        pk_list_view.positionViewAtBeginning()
    }
}

function pkNext() {
    var cur = pk_list_view.currentIndex
    if (cur + 1 >= pk_list_model.count)
        loadPk()
    var n = cur + 1
    if (n > pk_list_model.count - 1) {
        pk_list_view.currentIndex = pk_list_model.count - 1
        return null
    }
    pk_list_view.currentIndex = n
    return pk_list_model.get(n)
}

function pkPrevious() {
    var n = pk_list_view.currentIndex - 1
    if (n < 0) {
        pk_list_view.currentIndex = 0
        return null
    }
    pk_list_view.currentIndex = n
    return pk_list_model.get(n)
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
    if (pk_list_model.count > 0 && currentPK())
        root.ensurePopup().open()
}

function onSure(y) {
    col_list_view.forceActiveFocus()
    if (!y)
        return
    var p = currentPK()
    if (!p)
        return
    // Answers are matched to requests in order, and an item already gone gets none: confirming
    // a row again while its deletion is on its way must not ask a second time.
    if (deletes.pending(function (d) {
        return d.pkId === p.id
    }))
        return
    deletes.track({
                     "pkId": p.id,
                     "cid": p.cid
                 })
    $app.deletePK(p.id, root.ensurePopup())
}

function onDeleted(ref) {
    var d = deletes.answer()
    root.ensurePopup().close()
    if (!d)
        return
    if (Number(ref) > 0) {
        root.tipsInfo(qsTr("Can not delete! found") + " " + ref + " " + qsTr("referenced."))
        return
    }
    var crow = colRowById(d.cid)
    if (crow >= 0)
        col_list_model.setProperty(crow, "total", Math.max(0, col_list_model.get(crow).total - 1))
    var row = pkRowById(d.pkId)
    if (row >= 0)
        pk_list_model.remove(row)
}

// An encryption or decryption that waits for yes or no goes when its row does: say so, since
// the item stays stored as it was.
function tellDroppedSteps() {
    for (var i = 0; i < pk_list_model.count; i++) {
        if (pk_list_model.get(i).jm_ensure) {
            Com.st(Com.st_keep, qsTr("An encryption or decryption waiting for yes or no was dropped; the item is stored as before."))
            return
        }
    }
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
    if (!p || p.jm)
        return
    var v = window.viewer()
    v.delegate = img_view_delegate
    if (v.append(p) > 0)
        v.open()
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
    root.editor_saved = cont
    root.editor_dirty = false
    root.editor().op(cid, id, cont)
}

// The editor's save (every five seconds, Ctrl+S, and before it closes). A new item is added
// once: while its add is unanswered, later saves only mark the text dirty, and the answer sends
// the text as it is then. Unchanged text sends nothing.
function submitPK() {
    var editor = root.editor()
    var text = editor.text
    if (editor.bid <= 0) {
        if (adds.busy()) {
            root.editor_dirty = true
            return
        }
        if (text === "") {
            closeIfDone()
            return
        }
        var r = adds.ask({
                             "cid": editor.gid,
                             "text": text
                         })
        if (Com.isDebug)
            Com.trace("addPK cid", r.cid, "len", text.length)
        $app.addPK(r.cid, text, editor)
        return
    }
    if (text === root.editor_saved) {
        closeIfDone()
        return
    }
    var u = updates.track({
                              "id": editor.bid,
                              "text": text
                          })
    root.editor_saved = text
    if (Com.isDebug)
        Com.trace("updatePK id", u.id, "len", text.length)
    $app.updatePK(u.id, text, searchKey(), Com.putFunc(function (res) {
        onPKUpdated(u, res)
    }))
}

function saving() {
    return adds.busy() || updates.pending(function () {
        return true
    })
}

function closeIfDone() {
    if (root.pkEditor && root.pkEditor.pending_close && !saving())
        closeEditPK()
}

function onPKAdded(err, pk) {
    var r = adds.answer()
    if (!r)
        return
    if (err) {
        // Nothing was stored: the editor stays open with its text.
        root.editor().pending_close = false
        root.closeDone = null
        root.tipsInfo(err)
        return
    }
    var p = Com.convPK(1, 1, pk)
    var row = colRowById(r.cid)
    if (row >= 0)
        col_list_model.setProperty(row, "total", col_list_model.get(row).total + 1)
    var c = currentCol()
    if (c && Number(c.id) === r.cid && searchKey() === "" && pkRowById(p.id) < 0) {
        var top = pk_list_model.count > 0 ? pk_list_model.get(0) : null
        if (top && top.date_str === p.date_str) {
            pk_list_model.setProperty(0, "visible_date", false)
            if (top.time_str === p.time_str)
                pk_list_model.setProperty(0, "visible_time", false)
        }
        pk_list_model.insert(0, p)
        pk_list.showRow(0)
    }
    var editor = root.editor()
    if (editor.visible && editor.bid <= 0) {
        editor.bid = p.id
        root.editor_saved = r.text
    }
    // Text typed while the add was on its way goes as one update.
    if (root.editor_dirty || editor.text !== r.text) {
        root.editor_dirty = false
        submitPK()
    }
    closeIfDone()
}

function onPKUpdated(u, res) {
    updates.answer()
    var st = res ? Number(res.st) : 1
    if (st === 0) {
        var row = pkRowById(u.id)
        if (row >= 0) {
            var keys = ["simple_cont", "cont", "simple_html", "html", "imgs"]
            for (var i = 0; i < keys.length; i++)
                pk_list_model.setProperty(row, keys[i], Com.text(res[keys[i]]))
        }
    } else if (st === 1) {
        root.tipsInfo(qsTr("Failure.Not found the doc!"))
    } else if (st === 3) {
        root.tipsInfo(qsTr("Can not edit encrypted content."))
    }
    closeIfDone()
}

// The editor's close: save first, close when the save is answered.
function cancelEditPK() {
    root.editor().pending_close = true
    submitPK()
}

function closeEditPK() {
    root.editor().cl()
    if (root.findBar && root.findBar.visible)
        root.findBar.close()
    col_list_view.forceActiveFocus()
    var d = window.shownDetail()
    if (d && typeof d.reopen === "function" && !d.reopen())
        window.openDetail(currentPK(), pk_list)
    var done = root.closeDone
    root.closeDone = null
    if (done)
        done()
}

// Before the window closes: an open editor saves and calls done() once it is closed.
function saveBeforeClose(done) {
    if (!root.shownEditor())
        return false
    root.closeDone = done
    cancelEditPK()
    return !!root.shownEditor()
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
    if (pk_list_model.count === 0 || !p)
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
    var q = pk_list_model.get(row)
    if (l.decrypt) {
        pk_list_model.setProperty(row, "jm", 0)
        pk_list_model.setProperty(row, "simple_cont", Com.text(pk2.simple_cont))
        pk_list_model.setProperty(row, "cont", cont)
        pk_list_model.setProperty(row, "simple_html", Com.text(pk2.simple_html))
        pk_list_model.setProperty(row, "html", Com.text(pk2.html))
        if (Com.text(q.img) !== "")
            pk_list_model.setProperty(row, "img_path", Com.fileUrl($app.getCfgVal("tmp_dir") + "/"
                                                                   + q.img))
    } else {
        var simple = Com.text(pk2.simple_cont)
        pk_list_model.setProperty(row, "jm", 1)
        pk_list_model.setProperty(row, "cont", cont)
        pk_list_model.setProperty(row, "simple_cont", simple)
        pk_list_model.setProperty(row, "simple_html", simple)
        pk_list_model.setProperty(row, "html", simple)
    }
    pk_list_model.setProperty(row, "jm_ensure", true)
    window.encryptPopup().cancel()
    Com.st(1, qsTr("Finished"), {
               "text": l.decrypt ? qsTr("Decrypted. Store it decrypted? Answer yes or no on the item.")
                                 : qsTr("Encrypted. Store it encrypted? Answer yes or no on the item.")
           })
}

function openMenu(row) {
    if (!pk_list_model.get(row))
        return
    // The entries follow the row through their bindings.
    root.menu_row = -1
    root.menu_row = row
    root.itemMenu().popup()
}

// Keys of the screen, first match wins. `mods` is the exact set of modifiers; null means any.
var NONE = 0
var keyRules = [{
                    "keys": [Qt.Key_J],
                    "mods": Qt.ShiftModifier,
                    "act": "nextCol"
                }, {
                    "keys": [Qt.Key_E],
                    "mods": Qt.ControlModifier,
                    "act": "encrypt"
                }, {
                    "keys": [Qt.Key_K],
                    "mods": Qt.ShiftModifier,
                    "act": "prevCol"
                }, {
                    "keys": [Qt.Key_J, Qt.Key_Down],
                    "mods": null,
                    "act": "nextPK"
                }, {
                    "keys": [Qt.Key_K, Qt.Key_Up],
                    "mods": null,
                    "act": "prevPK"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": Qt.ControlModifier,
                    "act": "edit"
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
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": null,
                    "act": "imgView"
                }, {
                    "keys": [Qt.Key_Space],
                    "mods": null,
                    "act": "detail"
                }, {
                    "keys": [Qt.Key_N],
                    "mods": Qt.ControlModifier,
                    "act": "newPK"
                }, {
                    "keys": [Qt.Key_N],
                    "mods": Qt.ControlModifier | Qt.ShiftModifier,
                    "act": "newCol"
                }, {
                    "keys": [Qt.Key_C],
                    "mods": Qt.ControlModifier | Qt.MetaModifier,
                    "act": "copyImg"
                }, {
                    "keys": [Qt.Key_C],
                    "mods": Qt.ControlModifier | Qt.AltModifier,
                    "act": "copyLink"
                }, {
                    "keys": [Qt.Key_C],
                    "mods": Qt.ControlModifier | Qt.ShiftModifier,
                    "act": "copyCont"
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
                    "keys": [Qt.Key_Escape],
                    "mods": null,
                    "act": "escape"
                }]

function keyAction(key, modifiers) {
    return Com.keyAction(keyRules, key, modifiers)
}

function stepCol(d) {
    var n = col_list_model.count
    if (n === 0)
        return
    col_list_view.currentIndex = (col_list_view.currentIndex + d + n) % n
}

function onKeysPressed(event) {
    event.accepted = true
    switch (keyAction(event.key, event.modifiers)) {
    case "nextCol":
        stepCol(1)
        break
    case "prevCol":
        stepCol(-1)
        break
    case "nextPK":
        pkNext()
        break
    case "prevPK":
        pkPrevious()
        break
    case "edit":
        openEditPopup()
        break
    case "encrypt":
        openEncryptPopup()
        break
    case "outEdit":
        openOutEdit()
        break
    case "delete":
        askDelete()
        break
    case "search":
        search_bar.forceActiveFocus()
        break
    case "detail":
        detail()
        break
    case "imgView":
        openImgView()
        break
    case "newPK":
        btn_add.click()
        break
    case "newCol":
        onBtnClick_addCol()
        break
    case "copyImg":
        copyPK(0)
        break
    case "copyLink":
        copyPK(1)
        break
    case "copyCont":
        copyPK(2)
        break
    case "tags":
        btn_tag.click()
        break
    case "first":
        if (pk_list_model.count > 0)
            pk_list_view.currentIndex = 0
        break
    case "last":
        if (pk_list_model.count > 0)
            pk_list_view.currentIndex = pk_list_model.count - 1
        break
    case "escape":
        var cur = currentPK()
        if (cur && cur.jm_ensure)
            ensureNo(pk_list_view.currentIndex)
        break
    }
    Com.jump(event, col_list_model, col_list_view)
    root.key(event)
}

// The screen's tags; the panel is made on its first opening.
function makeTagManager() {
    var m = new Tag.TagManager(root.tagCom, Com.type_pk, search_bar, null, col_list_view,
                               new PKTagDelegate())
    m.answers = tag_answers
    m.makeView = function () {
        return root.tagView()
    }
    return m
}

// The tag side of the items: the current row and how its tag set is stored.
var PKTagDelegate = Tag.derive(function () {
    Tag.TagDelegate.call(this)
})

// The item the detail view shows when it is open (a link may have led away from the current
// row), else the current row.
PKTagDelegate.prototype.getCurrentItem = function () {
    var d = window.shownDetail()
    if (d && d.pk && d.pk.id > 0 && !d.pk.bk)
        return d.pk
    return currentPK()
}

PKTagDelegate.prototype.tips = function (txt) {
    root.tipsInfo(txt)
}

PKTagDelegate.prototype.updateTags = function (id, tags) {
    var self = this
    $app.updatePKTags(id, tags, Com.putFunc(function (r) {
        if (Com.isDebug)
            Com.trace("cb up tags", "id", id, "tags", r.tags)
        var row = pkRowById(id)
        if (row >= 0)
            pk_list_model.setProperty(row, "tags", r.tags)
        var d = window.detailView
        if (d && d.pk && Number(d.pk.id) === Number(id) && !d.pk.bk) {
            d.pk.tags = r.tags
            if (d.visible)
                d.updateTags(r.tags)
        }
        if (self.tagManager)
            self.tagManager.searchTags()
    }))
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
    var p = pk_list_model.get(row)
    if (!p || !p.jm_ensure || answering(Number(p.id)))
        return
    var c = commits.track({
                              "id": Number(p.id)
                          })
    if (Com.isDebug)
        Com.trace("ensureEncryptOrDecrypt id", c.id, "len", Com.text(p.cont).length)
    $app.ensureEncryptOrDecrypt(c.id, p.cont, Com.putFunc(function (r) {
        commits.answer()
        var at = pkRowById(c.id)
        if (Number(r) !== 0 || at < 0)
            return
        var q = pk_list_model.get(at)
        pk_list_model.setProperty(at, "jm_ensure", false)
        pk_list_model.setProperty(at, "img_path", Com.imgUrl(q.img))
    }))
}

function ensureNo(row) {
    var p = pk_list_model.get(row)
    if (!p || !p.jm_ensure || answering(Number(p.id)))
        return
    var id = p.id
    var jm = p.jm
    $app.getPK(id, Com.putFunc(function (s) {
        var at = pkRowById(id)
        if (at < 0)
            return
        pk_list_model.setProperty(at, "simple_cont", Com.text(s.simple_cont))
        pk_list_model.setProperty(at, "cont", Com.text(s.cont))
        pk_list_model.setProperty(at, "simple_html", Com.text(s.simple_html))
        pk_list_model.setProperty(at, "html", Com.text(s.html))
        pk_list_model.setProperty(at, "jm_ensure", false)
        pk_list_model.setProperty(at, "jm", jm ? 0 : 1)
        pk_list_model.setProperty(at, "img_path", Com.imgUrl(pk_list_model.get(at).img))
    }))
}
