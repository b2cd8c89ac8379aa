.import "com.js" as Com

// Tags of one screen: the manager owns the tag panel, the tag list and its link to the search
// field; the delegate is the item side (which item is current, how its tag set is stored), and
// each screen derives its own.
//
// A screen may make its panel on the first opening: it then gives no tag_view but sets
// makeView (returns the panel) and answers (gets the store's answers, onTagList, onAddTag and
// onDelete, also before the panel exists). Otherwise the panel gets the answers itself.

function TagManager(tagCom, type, search_bar, tag_view, focus_view, tagDelegate) {
    this.tagCom = tagCom
    this.type = type
    this.search_bar = search_bar
    this.tag_view = tag_view
    this.makeView = null
    this.answers = null
    this.focus_view = focus_view
    this.tag_list = []
    this.tag_list_all = []
    this.tagDelegate = tagDelegate
    if (tagDelegate)
        tagDelegate.tagManager = this
}

// [plain key, tag names] of a search text such as "#a #b word".
TagManager.prototype.parseKey = function (s) {
    s = String(s === undefined || s === null ? "" : s).trim()
    if (!s.startsWith("#"))
        return [s, []]
    var tags = []
    var key = ""
    var parts = s.split("#")
    for (var i = 0; i < parts.length - 1; i++) {
        var p = parts[i].trim()
        if (p !== "")
            tags.push(p)
    }
    var words = parts[parts.length - 1].trim().split(/\s+/).filter(function (w) {
        return w !== ""
    })
    if (words.length > 0)
        tags.push(words[0])
    if (words.length > 1)
        key = words[1]
    if (tags.length === 0)
        key = s
    return [key, tags]
}

TagManager.prototype.searchText = function () {
    return this.search_bar ? String(this.search_bar.text).trim() : ""
}

TagManager.prototype.getTagsFromSerachKey = function () {
    return this.parseKey(this.searchText())[1]
}

// Where "#" + tag stands in the search text as a whole token (followed by a blank, another "#"
// or the end), or -1: "#ab" is not the tag "a".
function tagTokenAt(k, tag) {
    var t = "#" + tag
    for (var i = k.indexOf(t); i >= 0; i = k.indexOf(t, i + 1)) {
        var after = k.charAt(i + t.length)
        if (after === "" || after === "#" || /\s/.test(after))
            return i
    }
    return -1
}

TagManager.prototype.addTagFromSearchKey = function (tag) {
    var k = this.searchText()
    var t = "#" + tag
    if (tagTokenAt(k, tag) >= 0)
        return
    this.search_bar.text = k !== "" ? t + " " + k : t + " "
}

TagManager.prototype.delTagFromSearchKey = function (tag) {
    var k = this.searchText()
    var i = tagTokenAt(k, tag)
    if (i < 0)
        return
    this.search_bar.text = k.del(i, ("#" + tag).length)
}

TagManager.prototype.initData = function () {
    this.searchTags()
}

// The object the store answers.
TagManager.prototype.answerTo = function () {
    return this.answers || this.tag_view
}

TagManager.prototype.openTagView = function () {
    if (!this.tag_view && this.makeView) {
        this.tag_view = this.makeView()
        this.refreshTagView()
    }
    if (this.tag_view)
        this.tag_view.op()
}

TagManager.prototype.searchTags = function (k) {
    if (Com.isDebug)
        Com.trace("tag.js searchTags", "k", k, "type", this.type, "tag_view", !!this.tag_view)
    $app.tagList(k || "", this.type, this.answerTo())
}

TagManager.prototype.loadTagList = function (all, list) {
    var arr = []
    for (var i = 0; i < list.length; i++)
        arr.push(list[i])
    // Most used first; equal counts in name order.
    for (var a = 0; a < arr.length; a++) {
        for (var b = 0; b + 1 < arr.length - a; b++) {
            var l = arr[b]
            var r = arr[b + 1]
            if (l.n < r.n || (l.n === r.n && String(l.tag) > String(r.tag))) {
                arr[b] = r
                arr[b + 1] = l
            }
        }
    }
    this.tag_list = arr
    if (all)
        this.tag_list_all = arr
    this.refreshTagView()
}

TagManager.prototype.refreshTagView = function () {
    if (!this.tag_view)
        return
    this.tag_view.clearFlows()
    var chosen = this.getTagsFromSerachKey()
    for (var i = 0; i < this.tag_list.length; i++) {
        var t = this.tag_list[i]
        var o = this.tagCom.createObject(this.tag_view.flows, {
                                             "state": "full",
                                             "flag": 0
                                         })
        if (!o)
            continue
        this.tagDelegate.tagManager = this
        o.delegate = this.tagDelegate
        o.setData(t)
        if (Com.contains(chosen, String(t.tag)))
            o.selected()
    }
    this.tag_view.flows.forceLayout()
}

TagManager.prototype.createTag = function (id, parent, state, flag) {
    var r = this.getTagByIdFromAllTagList(id)
    if (!r) {
        Com.error("create tag not found", id, state, flag)
        return null
    }
    var o = this.tagCom.createObject(parent, {
                                         "state": state,
                                         "flag": flag
                                     })
    if (!o)
        return null
    this.tagDelegate.tagManager = this
    o.delegate = this.tagDelegate
    o.setData(r[1])
    if (Com.isDebug)
        Com.trace("createTag", id, state, flag)
    return o
}

TagManager.prototype.delTagInView = function (tid, ref) {
    if (Number(ref) === 0) {
        var r = this.getTagByIdFromCurrentTagList(tid)
        if (r) {
            this.tag_list.remove(r[0])
            var all = this.getTagByIdFromAllTagList(tid)
            if (all && this.tag_list_all !== this.tag_list)
                this.tag_list_all.remove(all[0])
            this.delTagFromSearchKey(r[1].tag)
        }
    }
    this.refreshTagView()
}

function findById(list, id) {
    for (var i = 0; i < list.length; i++) {
        if (Number(list[i].id) === Number(id))
            return [i, list[i]]
    }
    return 0
}

TagManager.prototype.getTagByIdFromAllTagList = function (id) {
    return findById(this.tag_list_all, id)
}

TagManager.prototype.getTagByIdFromCurrentTagList = function (id) {
    return findById(this.tag_list, id)
}

TagManager.prototype.findTag = function (tag) {
    for (var i = 0; i < this.tag_list.length; i++) {
        if (String(this.tag_list[i].tag) === tag)
            return [i, this.tag_list[i]]
    }
    return 0
}

// The tag object drawn in the panel for a listed tag.
TagManager.prototype.viewTag = function (tag) {
    if (!this.tag_view)
        return null
    var kids = this.tag_view.flows.children
    for (var i = 0; i < kids.length; i++) {
        if (kids[i].tag && String(kids[i].tag.tag) === tag)
            return kids[i]
    }
    return null
}

TagManager.prototype.addTag = function (tag) {
    tag = String(tag).trim()
    if (tag === "")
        return
    if (this.findTag(tag)) {
        var o = this.viewTag(tag)
        if (o)
            o.click()
        return
    }
    $app.addTag(tag, this.answerTo())
}

TagManager.prototype.setTagForItem = function (tag) {
    var r = this.findTag(String(tag).trim())
    if (r)
        this.tagDelegate.rightClick(r[1])
}

TagManager.prototype.onTagViewClosed = function () {
    if (this.focus_view)
        this.focus_view.forceActiveFocus()
}

function TagDelegate() {
    this.tagManager = 0
}

TagDelegate.prototype.click = function (tag, st) {
    if (!this.tagManager)
        return
    if (st)
        this.tagManager.addTagFromSearchKey(tag.tag)
    else
        this.tagManager.delTagFromSearchKey(tag.tag)
}

TagDelegate.prototype.getCurrentItem = function () {
    return 0
}

TagDelegate.prototype.updateTags = function (id, tags) {}

// Shown when an item would get more tags than allowed; the screens route it to their tips popup.
TagDelegate.prototype.tips = function (txt) {}

TagDelegate.prototype.rightClick = function (tag) {
    var item = this.getCurrentItem()
    if (!item)
        return
    var old = item.tags ? String(item.tags) : ""
    var mark = "#" + tag.id + "#"
    var tags
    if (old !== "")
        tags = old.indexOf(mark) >= 0 ? old : old + tag.id + "#"
    else
        tags = mark
    if (tags === old)
        return
    if (tags.toArr("#").length <= Com.MAX_TAG)
        this.updateTags(item.id, tags)
    else
        this.tips(qsTr("No more than " + Com.MAX_TAG))
}

// The current item's tags without tag (the menu's way of what dragging a tag off does).
TagDelegate.prototype.removeTag = function (tag) {
    var item = this.getCurrentItem()
    if (!item)
        return
    var old = item.tags ? String(item.tags) : ""
    var t = "#" + tag.id
    var i = old.indexOf(t + "#")
    if (i < 0)
        return
    var tags = old.del(i, t.length)
    this.updateTags(item.id, tags === "#" ? "" : tags)
}

// Attaches tag to the current item, or takes it off when the item has it.
TagDelegate.prototype.toggleTag = function (tag) {
    var item = this.getCurrentItem()
    if (!item)
        return
    if (hasTag(item.tags, tag.id))
        this.removeTag(tag)
    else
        this.rightClick(tag)
}

function hasTag(tags, id) {
    return String(tags || "").indexOf("#" + id + "#") >= 0
}

// The tags a menu offers for an item: the item's own first, then at most limit of the others,
// the most used first; each as {id, tag, on}.
TagManager.prototype.menuTags = function (itemTags, limit) {
    var all = this.tag_list_all
    var on = []
    var off = []
    for (var i = 0; i < all.length; i++) {
        var t = {
            "id": all[i].id,
            "tag": String(all[i].tag),
            "on": hasTag(itemTags, all[i].id)
        }
        if (t.on)
            on.push(t)
        else
            off.push(t)
    }
    return on.concat(off.slice(0, limit))
}

TagDelegate.prototype.onMoved = function (flag, mouse, btn, tag) {
    if (!this.tagManager)
        return
    if (flag === 0) {
        var view = this.tagManager.tag_view
        if (btn.x < -btn.width / 2 || btn.x > view.width - btn.width / 2)
            $app.delTag(tag.id, this.tagManager.answerTo())
        return
    }
    // Dragged off the line far enough: the item lets go of it.
    if (Com.abs(btn.x - btn.x0) >= btn.width * 2)
        this.removeTag(tag)
}

// Derives Sub from TagDelegate with the prototype chain that `new Sub()` expects.
function derive(Sub) {
    Sub.prototype = Object.create(TagDelegate.prototype)
    Sub.prototype.constructor = Sub
    return Sub
}

// The tag side of a screen's list, the same for both screens: rows() is the list object
// (rows.js) that shows the items; notes is true for the books screen's notes, which the detail
// view marks "bk"; store names the facade method that stores an item's tag set and answers with
// it ("updatePKTags", "updateNoteTags"); tips(txt) shows the screen's tips.
var ListTagDelegate = derive(function (rows, notes, store, tips) {
    TagDelegate.call(this)
    this.rows = rows
    this.notes = !!notes
    this.store = store
    this.tipsTo = tips
})

// The detail view when it shows the item id, or any item of this list when id is left out.
ListTagDelegate.prototype.detailOf = function (id) {
    var d = typeof window !== "undefined" ? window.detailView : null
    if (!d || !d.pk || !(Number(d.pk.id) > 0) || !d.pk.bk === this.notes)
        return null
    return id === undefined || Number(d.pk.id) === Number(id) ? d : null
}

// The item the detail view shows when it is open (a link or a step may have led away from the
// current row), else the current row.
ListTagDelegate.prototype.getCurrentItem = function () {
    var d = this.detailOf()
    if (d && d.visible)
        return d.pk
    return this.rows().current()
}

ListTagDelegate.prototype.tips = function (txt) {
    this.tipsTo(txt)
}

// The stored set goes to the item's row and, when it shows that item, the detail view.
ListTagDelegate.prototype.updateTags = function (id, tags) {
    var self = this
    $app[this.store](id, tags, Com.putFunc(function (r) {
        if (Com.isDebug)
            Com.trace("tags stored", self.store, "id", id, "tags", r ? r.tags : "")
        // Not stored (an empty answer): the status line says why, and the item keeps its tags.
        if (!r || r.tags === undefined)
            return
        var stored = Com.text(r.tags)
        self.rows().setById(id, {
                                "tags": stored
                            })
        var d = self.detailOf(id)
        if (d) {
            d.pk.tags = stored
            if (d.visible)
                d.updateTags(stored)
        }
        if (self.tagManager)
            self.tagManager.searchTags()
    }))
}
