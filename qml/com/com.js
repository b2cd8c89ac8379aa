.import "com_ext.js" as Ext

// Constants and helpers shared by every screen. The status line and the callback registry live on
// the main window (ids `window` and `title_bar`); everything else here is pure.

var app_img_dir = $app.imgDir
var type_pk = 0
var type_book = 1
var tag1 = $app.tag1
var tag2 = $app.tag2
var MAX_TAG = $app.maxTag
var urls = {
    "main": "https://vesperly.app"
}
var img_logo = "/images/logo.png"
var img_kindle = "/images/kindle.png"

var file_type_img = 1
var file_type_txt = 2
var file_type_pdf = 3
var file_type_html = 4
var file_type_vy = 5

var reg_img = /^.+[.](png|jpg|jpeg|bmp)$/i
var reg_number = /^\d+$/
var reg_file = /^[/].+$|^[a-zA-Z]:.+$/
var file_pre = "file:///"

var platform_win = 0
var platform_mac = 1
var platform_linux = 2

var isDebug = $l.isDebug()
var msgs = {
    "0": qsTr("Success"),
    "1": qsTr("Failure")
}

// Type-ahead state.
var preKeys = ""
var lastKeyTime = 0

function isWin() {
    return $app.getPlatform() === platform_win
}

// Whether the desktop takes a wallpaper from us (the wallpaper folder, "As Wallpaper" and the
// periodic change are shown only then).
function canWallpaper() {
    return $app.canSetWallpaper()
}

function min(a, b) {
    return a > b ? b : a
}

function max(a, b) {
    return a > b ? a : b
}

function abs(x) {
    return x > 0 ? x : -x
}

function contains(arr, e) {
    for (var i = 0; i < arr.length; i++) {
        if (arr[i] === e)
            return true
    }
    return false
}

function eq(a) {
    if (arguments.length < 2)
        return true
    for (var i = 1; i < arguments.length; i++) {
        if (arguments[i] === a)
            return true
    }
    return false
}

function removeEmpty(list) {
    var r = []
    for (var i = 0; i < list.length; i++) {
        var s = String(list[i]).trim()
        if (s !== "")
            r.push(s)
    }
    return r
}

function isDir(path) {
    return String(path).trim().endsWith("/")
}

function isFile(x) {
    return reg_file.test(x)
}

function isNumber(x) {
    return reg_number.test(x)
}

function getFileType(file) {
    if (reg_img.test(file))
        return file_type_img
    if (file.endsWith(".txt"))
        return file_type_txt
    if (file.endsWith(".pdf"))
        return file_type_pdf
    if (file.endsWith(".vy"))
        return file_type_vy
    return -1
}

// Drops and file dialogs hand over URLs ("file:///home/a%20b.png"); the native side wants the
// local path with every escape decoded. Anything that is not a file URL is returned trimmed.
function toLocalPath(s) {
    var p = String(s).trim()
    var m = /^file:\/\/([^/]*)(\/.*)$/i.exec(p)
    if (!m)
        return p
    try {
        return decodeURIComponent(m[2])
    } catch (e) {
        return m[2]
    }
}

function extraImgname(path) {
    var parts = String(path).split("/")
    if (parts.length < 2)
        return ""
    return parts[parts.length - 2] + "/" + parts[parts.length - 1]
}

function parseWithHeightInImgName(name) {
    var parts = String(name).split(".")
    if (parts.length > 2)
        return [Number(parts[parts.length - 3]), Number(parts[parts.length - 2])]
    return 0
}

function screenSize() {
    var s = null
    if (typeof window !== "undefined" && window && window.screen)
        s = window.screen
    else if (Qt.application.screens.length > 0)
        s = Qt.application.screens[0]
    return s ? [s.width, s.height] : [1280, 800]
}

function calImgSizeByWidth(w, h, maxWidth) {
    if (maxWidth === undefined)
        maxWidth = screenSize()[0] - 100
    if (!(w > 0) || !(h > 0))
        return [0, 0]
    var width = min(maxWidth, w)
    return [width, width / (w / h)]
}

function calImgSizeByHeight(w, h, maxHeight) {
    if (maxHeight === undefined)
        maxHeight = screenSize()[1] - 130
    if (!(w > 0) || !(h > 0))
        return [0, 0]
    var height = min(maxHeight, h)
    return [height * (w / h), height]
}

function zoom(w, h, factor) {
    if (factor === undefined)
        factor = 1.2
    return [w * factor, w * factor / (w / h)]
}

function two(n) {
    return n < 10 ? "0" + n : "" + n
}

function parseTime(t, f) {
    if (!(t > 0))
        return ["", ""]
    var d = new Date(parseInt(t) * 1000)
    var date = d.getFullYear() + "/" + two(d.getMonth() + 1)
    if (f > 0)
        date += "/" + two(d.getDate())
    return [date, two(d.getHours()) + ":" + two(d.getMinutes())]
}

function viewTime(t) {
    return parseTime(t, 1).join(" ")
}

function getMonth(t) {
    return new Date(parseInt(t) * 1000).getMonth() + 1
}

function convStrToTime(s) {
    var parts = String(s).split("/")
    for (var i = 0; i < parts.length; i++) {
        if (!/\d/.test(parts[i]))
            return 0
    }
    var y = Number(parts[0])
    var m = parts.length > 1 ? Number(parts[1]) : 1
    var d = parts.length > 2 ? Number(parts[2]) : 1
    if (isNaN(y) || isNaN(m) || isNaN(d))
        return 0
    return new Date(y, m - 1, d).getTime()
}

var named_entities = {
    "amp": "&",
    "lt": "<",
    "gt": ">",
    "quot": "\"",
    "apos": "'",
    // The renderer keeps runs of blanks as &nbsp;, so a typed blank must match one.
    "nbsp": " "
}

// The characters of one run of text between tags, each with the source slice it came from. An
// entity is one character; an entity that is not known becomes a barrier that no key crosses.
function decodeRun(src) {
    var chars = []
    var i = 0
    while (i < src.length) {
        if (src[i] === "&") {
            var m = /^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z][a-zA-Z0-9]{0,31});/.exec(
                        src.substr(i, 40))
            if (m) {
                var name = m[1]
                var c = null
                if (name[0] === "#") {
                    var code = (name[1] === "x" || name[1] === "X") ? parseInt(name.substr(2),
                                                                             16) : parseInt(
                                                                          name.substr(1), 10)
                    if (code > 0 && code <= 0x10FFFF)
                        c = String.fromCodePoint(code)
                } else if (named_entities.hasOwnProperty(name.toLowerCase())) {
                    c = named_entities[name.toLowerCase()]
                }
                chars.push({
                               "c": c,
                               "s": m[0]
                           })
                i += m[0].length
                continue
            }
        }
        chars.push({
                       "c": src[i],
                       "s": src[i]
                   })
        i++
    }
    return chars
}

function wrapRun(src, key) {
    var chars = decodeRun(src)
    var out = ""
    var i = 0
    while (i < chars.length) {
        var hit = chars.length - i >= key.length
        for (var j = 0; hit && j < key.length; j++) {
            var c = chars[i + j].c
            if (c === null || c.length !== 1 || c.toLowerCase() !== key[j])
                hit = false
        }
        if (hit) {
            var matched = ""
            for (var m = 0; m < key.length; m++)
                matched += chars[i + m].s
            out += tag1 + matched + tag2
            i += key.length
        } else {
            out += chars[i].s
            i++
        }
    }
    return out
}

// Marks every search hit in rendered HTML. The key is plain text: it is matched literally and
// without regard to case, only in the text between tags (entities count as the character they
// stand for). The mark wraps the text as it stands in the item (its own letter case, its own
// escapes), so no key can break the markup or change what the item says.
function wrapKey(cont, k) {
    if (!cont)
        return ""
    if (k === undefined || k === null || String(k) === "")
        return cont
    var key = String(k)
    // Match character by character on single UTF-16 units, lower-cased.
    var lower = key.toLowerCase()
    if (lower.length !== key.length)
        return cont
    var out = ""
    var i = 0
    var s = String(cont)
    while (i < s.length) {
        var lt = s.indexOf("<", i)
        if (lt < 0) {
            out += wrapRun(s.substring(i), lower)
            break
        }
        out += wrapRun(s.substring(i, lt), lower)
        var gt = s.indexOf(">", lt)
        if (gt < 0) {
            out += s.substring(lt)
            break
        }
        out += s.substring(lt, gt + 1)
        i = gt + 1
    }
    return out
}

function getWinKey() {
    var p = $app.getPlatform()
    if (p === platform_win)
        return "Win"
    if (p === platform_mac)
        return "Cmd"
    return "Meta"
}

function putFunc(cb) {
    var id = window.cbid
    window.cbs[id] = cb
    window.cbid = id + 1
    return id
}

// Runs the callback registered under k once; unknown ids are ignored.
function callback(k, param) {
    var cb = window.cbs[k]
    if (typeof cb !== "function")
        return false
    delete window.cbs[k]
    cb(param)
    return true
}

// Kinds of status messages: one that stays until the next, a brief one (it goes after a time
// long enough to read it) and an error (it stays until dismissed or replaced).
var st_keep = 0
var st_brief = 1
var st_error = 2

// A status message: the window's title shows tip (the window's timer clears it unless st is
// st_keep), and the status area at the bottom of the page shows extra.text when given, else tip,
// with extra's busy (a spinner), progress (a bar, 0 to 1), action (a label) and run (its
// function).
function st(st, tip, extra) {
    stTitle(st, tip)
    if (typeof window.showStatus === "function")
        window.showStatus(st, tip, extra)
}

// The title alone.
function stTitle(st, tip) {
    window.title = tip
    window.st = st
    if (isWin() && typeof title_bar !== "undefined" && title_bar)
        title_bar.title = tip
}

// Type-ahead on a list (rows.js) of named rows: the letters typed within a second of each other
// make the current row the first whose name starts with them; j and k are the list's steps.
function jump(event, rows) {
    var c = event.text ? event.text[0] : ""
    var now = Date.now()
    if (lastKeyTime > 0 && now - lastKeyTime > 1000)
        preKeys = ""
    preKeys += c
    lastKeyTime = now
    if (preKeys === "" || "jk".indexOf(preKeys) >= 0)
        return
    var i = rows.find(function (r) {
        return String(r.name).startsWith(preKeys)
    })
    if (i >= 0)
        rows.setCurrent(i)
}

function text(v) {
    return v === undefined || v === null ? "" : String(v)
}

function num(v) {
    return v === undefined || v === null || v === "" ? 0 : Number(v)
}

// The URL an image of the image folder is shown from; empty for no image.
function imgUrl(img) {
    return img ? fileUrl(app_img_dir + "/" + img) : ""
}

function convPK(preDateStr, preTimeStr, e) {
    var img = text(e.img)
    var img_path = imgUrl(img)
    var tm = parseTime(e.time, 1)
    var src_w = 0
    var src_h = 0
    if (img) {
        var wh = parseWithHeightInImgName(img_path)
        if (wh) {
            src_w = isNaN(wh[0]) ? 0 : wh[0]
            src_h = isNaN(wh[1]) ? 0 : wh[1]
        }
    }
    return {
        "id": num(e.id),
        "cont": text(e.cont),
        "html": text(e.html),
        "simple_cont": text(e.simple_cont),
        "simple_html": text(e.simple_html),
        "img": img,
        "time": num(e.time),
        "lst": num(e.lst),
        "tags": text(e.tags),
        "imgs": text(e.imgs),
        "bj": !!e.bj,
        "cid": num(e.cid),
        "jm": num(e.jm),
        "img_path": img_path,
        "date_str": tm[0],
        "time_str": tm[1],
        "src_w": src_w,
        "src_h": src_h,
        "visible_date": preDateStr !== tm[0],
        "visible_time": preTimeStr !== tm[1],
        "total_h": 0,
        "jm_ensure": false,
        "cont_bak": "",
        "uuid": text(e.uuid),
        "file": text(e.file),
        "extra": ""
    }
}

// The image URL of a local path. `file_pre` already carries the root's slash, so the path's own
// leading slashes are dropped.
function fileUrl(path) {
    return file_pre + String(path).replace(/^\/+/, "")
}

function join(args) {
    var s = ""
    for (var i = 0; i < args.length; i++) {
        var a = args[i]
        s += (typeof a === "object" && a !== null ? JSON.stringify(a) : String(a)) + " "
    }
    return s
}

// Arguments are joined only when the line is written: pages of maps are large.
function trace() {
    if ($l.isDebug())
        $l.trace(join(arguments))
}

function debug() {
    if ($l.isDebug())
        $l.debug(join(arguments))
}

function info() {
    $l.info(join(arguments))
}

function warn() {
    $l.warn(join(arguments))
}

function error() {
    $l.error(join(arguments))
}

// The keys of both screens' lists, first match wins: each row names its keys, the exact set of
// modifiers (`mods`, null for any) and its action; the screen gives the actions (keyTable).
// "Owner" is the left list's row (a folder, a book), an "item" a row of the right list.
var listKeys = [{
                    "keys": [Qt.Key_J],
                    "mods": Qt.ShiftModifier,
                    "name": "nextOwner"
                }, {
                    "keys": [Qt.Key_K],
                    "mods": Qt.ShiftModifier,
                    "name": "prevOwner"
                }, {
                    "keys": [Qt.Key_J, Qt.Key_Down],
                    "mods": null,
                    "name": "next"
                }, {
                    "keys": [Qt.Key_K, Qt.Key_Up],
                    "mods": null,
                    "name": "previous"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": Qt.ControlModifier,
                    "name": "edit"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": Qt.ControlModifier | Qt.AltModifier,
                    "name": "outEdit"
                }, {
                    "keys": [Qt.Key_Delete, Qt.Key_Backspace],
                    "mods": null,
                    "name": "delete"
                }, {
                    "keys": [Qt.Key_F],
                    "mods": Qt.ControlModifier,
                    "name": "search"
                }, {
                    "keys": [Qt.Key_Return, Qt.Key_Enter],
                    "mods": null,
                    "name": "imgView"
                }, {
                    "keys": [Qt.Key_Space],
                    "mods": null,
                    "name": "detail"
                }, {
                    "keys": [Qt.Key_N],
                    "mods": Qt.ControlModifier,
                    "name": "newItem"
                }, {
                    "keys": [Qt.Key_N],
                    "mods": Qt.ControlModifier | Qt.ShiftModifier,
                    "name": "newOwner"
                }, {
                    "keys": [Qt.Key_C],
                    "mods": Qt.ControlModifier | Qt.ShiftModifier,
                    "name": "copyCont"
                }, {
                    "keys": [Qt.Key_T],
                    "mods": Qt.ControlModifier,
                    "name": "tags"
                }, {
                    "keys": [Qt.Key_Home],
                    "mods": null,
                    "name": "first"
                }, {
                    "keys": [Qt.Key_End],
                    "mods": null,
                    "name": "last"
                }]

// The width of a screen's left list from its stored setting: at least 100 and at most two thirds
// of the screen's width; 0 when nothing usable is stored.
function storedListWidth(v, screenWidth) {
    if (v === undefined || v === null || v === "" || !(Number(v) > 0))
        return 0
    return Math.max(100, Math.min(screenWidth * 2 / 3, Number(v)))
}

// The pictures of a screen's item in the window's picture viewer, which steps on through the
// screen's list by delegate; nothing opens for an item without pictures.
function openPictures(item, delegate) {
    var v = window.viewer()
    v.delegate = delegate
    if (v.append(item) > 0)
        v.open()
}

// The keyboard goes to what is open over a screen's lists (overlay() answers it), else to list.
function restoreFocus(overlay, list) {
    var o = overlay()
    if (o)
        o.forceActiveFocus()
    else
        list.forceActiveFocus()
}

// A key pressed on a screen's list. While something is open over the lists (overlay() answers
// it) the key acts on nothing and the keyboard goes back there (restore()); otherwise the key
// table's action runs and the key goes on to the type-ahead of the left list (rows.js).
// False when the key was refused.
function listKey(event, rules, overlay, restore, rows) {
    event.accepted = true
    if (overlay()) {
        restore()
        return false
    }
    var rule = keyRule(rules, event.key, event.modifiers)
    if (rule)
        rule.act()
    jump(event, rows)
    return true
}

// A screen's key table: its own rules (with their actions) first, then the shared keys of the
// actions that `acts` (name -> function) gives.
function keyTable(acts, own) {
    var rules = own ? own.slice() : []
    for (var i = 0; i < listKeys.length; i++) {
        var k = listKeys[i]
        if (acts[k.name])
            rules.push({
                           "keys": k.keys,
                           "mods": k.mods,
                           "name": k.name,
                           "act": acts[k.name]
                       })
    }
    return rules
}

// The first rule of a screen's key table that matches the key, or null. A rule names its keys,
// the exact set of modifiers (`mods`, or null for any), its action's `name` and the action
// itself (`act`).
function keyRule(rules, key, modifiers) {
    var mods = modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier
                            | Qt.MetaModifier)
    for (var i = 0; i < rules.length; i++) {
        var r = rules[i]
        if (r.keys.indexOf(key) >= 0 && (r.mods === null || r.mods === mods))
            return r
    }
    return null
}
