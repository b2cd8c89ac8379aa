.pragma library

.import "requests.js" as Req

// One list of a screen: its ListModel, the ListView that shows it (null on a bare model), and
// everything that belongs to the rows themselves. Rows change only through this object, so it
// keeps an index from id to row current, decides the header pills of rows that come, go or move,
// and holds the list's page requests (requests.js).
//
//     var pkRows = new Rows.Rows(pk_list_model, pk_list_view, {
//         "conv": function (e) { return Com.convPK(1, 1, e) },
//         "day": Rows.DAY,
//         "time": Rows.TIME,
//         "pageSize": $app.pageSize
//     })
//     var r = pkRows.ask({"cid": c.id, "fromId": pkRows.lastId()})
//     if (r) $app.getPKList(r.k, r.cid, r.fromId, pk_list)
//     function pushPK(list) { if (!pkRows.take(list, stillWanted)) return; ... }
//
// Header rule: a row shows its `day` pill when the row above has another day (the first row
// always does), and its `time` label when it shows the pill or the row above has another time.
// Options: conv(e) turns an element of an answer into a row map; day and time name the key
// compared and the flag set (either may be left out); pageSize is the size of a full page; parent
// is the list whose reset() makes this one's page requests stale as well (the notes of a book).

// The header rule of the dated lists (items, notes): the day pill from the rows' "date_str" and
// their "visible_date" flag, the time label from "time_str" and "visible_time".
var DAY = {
    "key": "date_str",
    "flag": "visible_date"
}
var TIME = {
    "key": "time_str",
    "flag": "visible_time"
}

function Rows(model, view, opts) {
    var o = opts || {}
    this.model = model
    this.view = view || null
    this.conv = o.conv || function (e) {
        return e
    }
    this.day = o.day || null
    this.time = o.time || null
    this.pageSize = o.pageSize || 0
    this.pages = new Req.Requests(o.parent ? o.parent.pages : null)
    this.deletes = new Req.Requests()
    // Whether the last page was full: there may be more to ask for.
    this.more = true
    // Row -> id, and id -> row for the rows before `valid` (the others moved since they were
    // noted and are noted again on the next look-up).
    this.ids = []
    this.at = ({})
    this.valid = 0
}

Rows.prototype.count = function () {
    return this.ids.length
}

Rows.prototype.get = function (i) {
    return i >= 0 && i < this.ids.length ? this.model.get(i) : null
}

// The row of an id, or -1.
Rows.prototype.byId = function (id) {
    id = Number(id)
    var i = this.at[id]
    if (i !== undefined && i < this.valid)
        return i
    for (var r = this.valid; r < this.ids.length; r++)
        this.at[this.ids[r]] = r
    this.valid = this.ids.length
    i = this.at[id]
    return i === undefined ? -1 : i
}

Rows.prototype.has = function (id) {
    return this.byId(id) >= 0
}

// The row map of an id, or null.
Rows.prototype.item = function (id) {
    return this.get(this.byId(id))
}

Rows.prototype.currentIndex = function () {
    return this.view ? this.view.currentIndex : -1
}

Rows.prototype.current = function () {
    return this.get(this.currentIndex())
}

Rows.prototype.setCurrent = function (i) {
    if (this.view)
        this.view.currentIndex = i
}

// Makes the first or the last row current, when there is one.
Rows.prototype.toFirst = function () {
    if (this.ids.length > 0)
        this.setCurrent(0)
}

Rows.prototype.toLast = function () {
    if (this.ids.length > 0)
        this.setCurrent(this.ids.length - 1)
}

Rows.prototype.last = function () {
    return this.get(this.ids.length - 1)
}

Rows.prototype.lastId = function () {
    return this.ids.length > 0 ? this.ids[this.ids.length - 1] : 0
}

// Calls f(row, i) for every row, in order (sweeps over all rows, not look-ups).
Rows.prototype.each = function (f) {
    for (var i = 0; i < this.ids.length; i++)
        f(this.model.get(i), i)
}

// The first row for which f(row) holds, or -1 (rules of the screen's own, not look-ups by id).
Rows.prototype.find = function (f) {
    for (var i = 0; i < this.ids.length; i++) {
        if (f(this.model.get(i)))
            return i
    }
    return -1
}

// The row a step starts from: the row of fromId when it is listed, else the current row.
Rows.prototype.from = function (fromId) {
    var i = fromId !== undefined && fromId !== null ? this.byId(fromId) : -1
    return i >= 0 ? i : this.currentIndex()
}

// One row down and its map; past the last row the last stays current and the result is null.
// loadMore() is called first when the step reaches the end of what is listed.
Rows.prototype.next = function (loadMore, fromId) {
    var cur = this.from(fromId)
    if (cur + 1 >= this.ids.length && loadMore)
        loadMore()
    var n = cur + 1
    if (n > this.ids.length - 1) {
        this.setCurrent(this.ids.length - 1)
        return null
    }
    this.setCurrent(n)
    return this.model.get(n)
}

// One row up and its map; before the first row the first stays current and the result is null.
Rows.prototype.previous = function (fromId) {
    var n = this.from(fromId) - 1
    if (n < 0) {
        this.setCurrent(0)
        return null
    }
    this.setCurrent(n)
    return this.model.get(n)
}

// The header flags of a row map r under the row map above (null on top).
Rows.prototype.headers = function (r, above) {
    var newDay = !above
    if (this.day) {
        newDay = !above || above[this.day.key] !== r[this.day.key]
        r[this.day.flag] = newDay
    }
    if (this.time)
        r[this.time.flag] = newDay || above[this.time.key] !== r[this.time.key]
    return r
}

// Decides the header flags of row i again from the row above it.
Rows.prototype.fix = function (i) {
    if ((!this.day && !this.time) || i < 0 || i >= this.ids.length)
        return
    var row = this.model.get(i)
    var want = ({})
    var rules = [this.day, this.time]
    for (var j = 0; j < rules.length; j++) {
        if (rules[j])
            want[rules[j].key] = row[rules[j].key]
    }
    this.headers(want, i > 0 ? this.model.get(i - 1) : null)
    for (var m = 0; m < rules.length; m++) {
        var f = rules[m] ? rules[m].flag : ""
        if (f && row[f] !== want[f])
            this.model.setProperty(i, f, want[f])
    }
}

Rows.prototype.moved = function (i) {
    this.valid = Math.min(this.valid, i)
}

// The row maps of the elements of list that are not listed yet, each once.
Rows.prototype.fresh = function (list) {
    var add = []
    var seen = ({})
    for (var k = 0; k < list.length; k++) {
        var r = this.conv(list[k])
        var id = Number(r.id)
        if (seen[id] || this.has(id))
            continue
        seen[id] = true
        add.push(r)
    }
    return add
}

// Appends the elements not listed yet, under the last row; the number added.
Rows.prototype.append = function (list) {
    var add = this.fresh(list)
    if (add.length === 0)
        return 0
    var above = this.last()
    var start = this.ids.length
    for (var j = 0; j < add.length; j++) {
        above = this.headers(add[j], above)
        this.ids.push(Number(add[j].id))
        if (this.valid === start + j) {
            this.at[Number(add[j].id)] = start + j
            this.valid += 1
        }
    }
    this.model.append(add)
    return add.length
}

// Inserts the elements not listed yet at row i, in their order (the first at i); the number
// added. The rows inserted and the row under them decide their headers anew.
Rows.prototype.insert = function (i, list) {
    i = Math.max(0, Math.min(i, this.ids.length))
    var add = this.fresh(list)
    if (add.length === 0)
        return 0
    var above = i > 0 ? this.model.get(i - 1) : null
    for (var j = 0; j < add.length; j++) {
        above = this.headers(add[j], above)
        this.ids.splice(i + j, 0, Number(add[j].id))
    }
    this.moved(i)
    this.model.insert(i, add)
    this.fix(i + add.length)
    return add.length
}

// Removes row i; the row that moves up decides its headers anew, and the current row stays in
// the list.
Rows.prototype.remove = function (i) {
    if (i < 0 || i >= this.ids.length)
        return false
    delete this.at[this.ids[i]]
    this.ids.splice(i, 1)
    this.moved(i)
    this.model.remove(i)
    this.fix(i)
    if (this.view && this.view.currentIndex >= this.ids.length)
        this.view.currentIndex = this.ids.length - 1
    return true
}

Rows.prototype.removeId = function (id) {
    return this.remove(this.byId(id))
}

// Moves row from to row to; the rows around both places decide their headers anew.
Rows.prototype.move = function (from, to) {
    var n = this.ids.length
    if (from < 0 || from >= n || to < 0 || to >= n || from === to)
        return false
    var id = this.ids.splice(from, 1)[0]
    this.ids.splice(to, 0, id)
    this.moved(Math.min(from, to))
    this.model.move(from, to, 1)
    var rows = [from, from + 1, to, to + 1]
    rows.sort(function (a, b) {
        return a - b
    })
    for (var k = 0; k < rows.length; k++)
        this.fix(rows[k])
    return true
}

Rows.prototype.clear = function () {
    this.ids = []
    this.at = ({})
    this.valid = 0
    this.model.clear()
}

// The rows go and every page request asked so far is stale.
Rows.prototype.reset = function () {
    this.pages.reset()
    this.clear()
}

// Sets the given properties of row i (a map of key -> value).
Rows.prototype.set = function (i, props) {
    if (i < 0 || i >= this.ids.length)
        return false
    for (var k in props)
        this.model.setProperty(i, k, props[k])
    return true
}

Rows.prototype.setById = function (id, props) {
    return this.set(this.byId(id), props)
}

// Adds d to the count `key` (default "total") of the row of id, never below 0. A count still
// unknown (-1) stays unknown until it comes.
Rows.prototype.total = function (id, d, key) {
    var i = this.byId(id)
    if (i < 0)
        return
    var k = key || "total"
    var n = Number(this.model.get(i)[k])
    if (n >= 0)
        this.model.setProperty(i, k, Math.max(0, n + d))
}

// Deletes. Answers are matched to requests in order, and a row already gone gets none:
// askDelete(req) records the delete of the row of req.id and returns it, or null while one for
// that row is on its way (a second confirmation asks nothing); deleted(gone) takes the request
// the answer belongs to and, when the store deleted the row (gone), removes it.
Rows.prototype.askDelete = function (req) {
    var id = Number(req.id)
    if (this.deletes.pending(function (d) {
        return Number(d.id) === id
    }))
        return null
    return this.deletes.track(req)
}

// The delete of the current row, once confirmed: its request carries the row's id and its owner
// key (the folder's "cid", the book's "wid"), and send(id) asks the store unless one is on its
// way already.
Rows.prototype.deleteCurrent = function (owner, send) {
    var r = this.current()
    if (!r)
        return
    var req = {
        "id": r.id
    }
    req[owner] = r[owner]
    if (this.askDelete(req))
        send(r.id)
}

Rows.prototype.deleted = function (gone) {
    var d = this.deletes.answer()
    if (d && gone)
        this.removeId(d.id)
    return d
}

// Pages. ask(req) records a page request and returns it, or null while one is on its way;
// take(list, stillWanted) takes the answer's request and, when it is still wanted, appends the
// page's new rows and returns the request (else null).
Rows.prototype.ask = function (req) {
    return this.pages.ask(req)
}

Rows.prototype.busy = function () {
    return this.pages.busy()
}

Rows.prototype.take = function (list, stillWanted) {
    var r = this.pages.answer(stillWanted)
    if (!r)
        return null
    this.append(list)
    this.more = !(list.length < this.pageSize)
    return r
}
