.pragma library

// Request bookkeeping of a list whose answers come back later, in the order they were asked.
//
// The rule, here and nowhere else: a list has at most one request in flight for what it shows;
// asking again while one is on its way (a second "More", a key held down) sends nothing. When
// what the list shows changes (another owner, search, sort, or the page it starts from), call
// reset(): every request asked before becomes stale, and its answer is dropped when it arrives.
// An answer that acts on one row acts on the row captured when it was asked (by id), never on the
// row that happens to be current when it arrives.
//
// Use, one Requests per kind of answer:
//     var pages = new Req.Requests()
//     function loadPage() {
//         var r = pages.ask({"cid": c.id, "k": key, "fromId": lastId})
//         if (r)
//             $app.getPKList(r.k, r.cid, r.fromId, pk_list)
//     }
//     function pushPK(list) {
//         var r = pages.answer(function (r) { return r.cid === currentCid() })
//         if (!r)
//             return
//         ...
//     }
// Actions on one row (move, delete, rename) use track(), which keeps no one-in-flight rule:
//     moves.track({"pkId": p.id, "toCid": c.id}); ... var m = moves.answer(); if (!m) return
// pending(f) tells whether a tracked request f matches is still on its way.
// Requests made with `new Requests(parent)` go stale with their parent's reset() as well.

function Requests(parent) {
    this.queue = []
    this.gen = 0
    this.parent = parent || null
}

Requests.prototype.generation = function () {
    return this.parent ? this.gen + "." + this.parent.generation() : String(this.gen)
}

// Everything asked so far is stale from now on.
Requests.prototype.reset = function () {
    this.gen += 1
}

// Whether a request that is still wanted is on its way.
Requests.prototype.busy = function () {
    var g = this.generation()
    for (var i = 0; i < this.queue.length; i++) {
        if (this.queue[i].gen === g)
            return true
    }
    return false
}

// Records a request for what the list shows and returns it, or null when one is on its way.
Requests.prototype.ask = function (req) {
    if (this.busy())
        return null
    return this.track(req)
}

// Records a request without the one-in-flight rule and returns it.
Requests.prototype.track = function (req) {
    var r = req || {}
    r.gen = this.generation()
    this.queue.push(r)
    return r
}

// Whether a recorded request for which f(r) holds is on its way.
Requests.prototype.pending = function (f) {
    for (var i = 0; i < this.queue.length; i++) {
        if (f(this.queue[i]))
            return true
    }
    return false
}

// A request whose answer comes through a callback of its own (in any order, or never): stamp()
// records nothing, fresh(r) tells when the answer arrives whether reset() has made it stale.
//     var r = loads.stamp({"id": id}); $app.getPK(id, Com.putFunc(function (m) {
//         if (!loads.fresh(r)) return; ... }))
Requests.prototype.stamp = function (req) {
    var r = req || {}
    r.gen = this.generation()
    return r
}

Requests.prototype.fresh = function (r) {
    return !!r && r.gen === this.generation()
}

// Takes the request the arriving answer belongs to (the oldest) and returns it when its answer is
// still wanted: not made stale by reset(), and passing stillWanted(r) if given. Otherwise null.
Requests.prototype.answer = function (stillWanted) {
    var r = this.queue.shift()
    if (!r || r.gen !== this.generation())
        return null
    if (stillWanted && !stillWanted(r))
        return null
    return r
}
