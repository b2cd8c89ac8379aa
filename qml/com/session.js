.pragma library

.import "requests.js" as Req

// One editing session of the full-page editor (MyEditorPopup), the same for an item and a note:
// what was last stored, saving (every five seconds, Ctrl+S, before a close, a hide or a quit),
// and closing once the last save is answered.
//
// The rules: unchanged text sends nothing. A new text is added once: while its add is on its
// way, later saves only note that the text changed, and the add's answer sends what is in the
// editor then as one update. A close (Ctrl+W, the menu, a quit) saves first and closes when the
// answers are in. A save that fails keeps the editor open with its text, calls off the close
// that waited for it, and the next autosave tries again.
//
// The screen gives the session its editor and what differs between the screens:
//     var s = new Session.Session({
//         "editor": function () { return the editor popup, or null },
//         "read": function (ed) { return what the editor holds (its text, or its getData()) },
//         "changed": function (data, stored) { return whether data differs from stored },
//         "blank": function (data) { return whether there is nothing to add },
//         "add": function (r) { send the add of r.data to r.gid; its answer calls added() },
//         "update": function (u) { send the update of u.data to u.id; its answer calls updated() },
//         "closed": function () { after the editor closed: the focus, the detail view }
//     })
// and calls s.opened(data) when it opens the editor on stored data, s.save() and s.close() from
// the editor's submit() and cancel(), and the answers' added(r, ok, id) and updated(u, ok).

function Session(o) {
    this.o = o
    this.adds = new Req.Requests()
    this.updates = new Req.Requests()
    // What the editor held when it was last stored (or opened), and whether it changed while
    // an add was on its way.
    this.stored = null
    this.dirty = false
    // Called once the editor has closed for the window (a quit).
    this.done = null
}

Session.prototype.editor = function () {
    return this.o.editor()
}

Session.prototype.shown = function () {
    var ed = this.editor()
    return ed && ed.visible ? ed : null
}

Session.prototype.opened = function (data) {
    this.stored = data
    this.dirty = false
}

Session.prototype.saving = function () {
    return this.adds.busy() || this.updates.pending(function () {
        return true
    })
}

// The editor's save.
Session.prototype.save = function () {
    var ed = this.shown()
    if (!ed)
        return
    var data = this.o.read(ed)
    if (ed.bid <= 0) {
        if (this.adds.busy()) {
            this.dirty = true
            return
        }
        if (this.o.blank(data)) {
            this.closeIfDone()
            return
        }
        this.o.add(this.adds.ask({
                                     "gid": ed.gid,
                                     "data": data
                                 }))
        return
    }
    if (this.stored !== null && !this.o.changed(data, this.stored)) {
        this.closeIfDone()
        return
    }
    var u = this.updates.track({
                                   "id": ed.bid,
                                   "data": data
                               })
    this.stored = data
    this.o.update(u)
}

// The editor's close: save first, close when the answers are in.
Session.prototype.close = function () {
    var ed = this.shown()
    if (!ed)
        return
    ed.pending_close = true
    this.save()
}

// Before the window closes: true when an open editor is saving and done() will be called once
// it has closed.
Session.prototype.saveBeforeClose = function (done) {
    if (!this.shown())
        return false
    this.done = done
    this.close()
    return !!this.shown()
}

// The request an arriving add answers, or null when it is no longer wanted.
Session.prototype.takeAdd = function () {
    return this.adds.answer()
}

// The answer to the add r: stored under id, or failed (nothing was stored).
Session.prototype.added = function (r, ok, id) {
    var ed = this.editor()
    if (!ok) {
        this.failed()
        return
    }
    if (ed && ed.visible && ed.bid <= 0 && ed.gid === r.gid) {
        ed.bid = Number(id)
        this.stored = r.data
        // Text typed while the add was on its way goes as one update.
        if (this.dirty || this.o.changed(this.o.read(ed), r.data)) {
            this.dirty = false
            this.save()
        }
    }
    this.closeIfDone()
}

// The answer to the update u.
Session.prototype.updated = function (u, ok) {
    this.updates.answer()
    if (!ok) {
        this.failed()
        return
    }
    this.closeIfDone()
}

// A save that failed: the editor keeps its text and stays open, and the next save sends it again.
Session.prototype.failed = function () {
    var ed = this.editor()
    this.stored = null
    if (ed)
        ed.pending_close = false
    this.done = null
}

Session.prototype.closeIfDone = function () {
    var ed = this.shown()
    if (ed && ed.pending_close && !this.saving())
        this.finish()
}

Session.prototype.finish = function () {
    var ed = this.editor()
    if (ed)
        ed.cl()
    this.stored = null
    this.dirty = false
    if (this.o.closed)
        this.o.closed()
    var done = this.done
    this.done = null
    if (done)
        done()
}
