import QtQuick 2.15
import QtTest 1.15

// The detail view and the image viewer inside the real window, with the real facade whose worker
// is not running: each test delivers the item answers itself (through the callback registry).
TestCase {
    id: testCase
    name: "Detail"
    when: windowShown
    width: 600
    height: 400
    visible: true

    property var win: null
    property var page: null
    property var pkList: null
    property var pkView: null
    property var detail: null
    property var viewer: null

    function pk(id, extra) {
        var p = {"id": id, "cid": 1, "cont": "text " + id, "html": "<p>text " + id + "</p>",
                 "simple_cont": "text " + id, "simple_html": "text " + id, "img": "",
                 "time": 1600000000 + id, "lst": 0, "bj": false, "jm": 0, "tags": "", "imgs": "",
                 "uuid": "", "file": ""}
        for (var k in extra)
            p[k] = extra[k]
        return p
    }

    function img(stamp, w, h) {
        return "2024/" + stamp + ".000." + w + "." + h + ".png"
    }

    function open(items) {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        pkList = findChild(win.contentItem, "pk_list")
        page = pkList.parent
        pkView = findChild(page, "pk_list_view")
        // Both are made on first use, where the window holds them.
        compare(win.detailView, null)
        compare(win.imgViewer, null)
        detail = win.detail()
        viewer = win.viewer()
        verify(detail)
        verify(viewer)
        compare(detail.parent, win.contentItem)
        compare(win.detail(), detail)
        compare(win.viewer(), viewer)
        page.tagManager.answerTo().onTagList(true, [{"id": 1, "tag": "red", "n": 1}])
        page.onGetCollects([{"id": 1, "name": "Default", "total": items.length, "i": 0, "x": 0}])
        pkList.pushPK(items)
        compare(pkView.model.count, items.length)
    }

    // Answers the latest facade call that took a callback id.
    function answer(value) {
        win.onCallback(win.cbid - 1, value)
    }

    function key(k, mods) {
        var e = {"key": k, "modifiers": mods || Qt.NoModifier, "accepted": false}
        detail.onKeysPressed(e)
        return e.accepted
    }

    function plain() {
        return detail.text.getText(0, detail.text.length)
    }

    function shownId() {
        return detail.pk ? detail.pk.id : -1
    }

    function test_openAndNeighbours() {
        open([pk(3), pk(2, {"img": img("20240101120000", 640, 360), "imgs": "",
                            "html": "<p>whole text of two, longer than its excerpt</p>"}), pk(1)])
        pkView.currentIndex = 1
        page.onKeysPressed({"key": Qt.Key_Space, "modifiers": Qt.NoModifier, "text": " "})
        answer(pk(2, {"img": img("20240101120000", 640, 360), "lst": 1600000100,
                      "html": "<p>whole text of two, longer than its excerpt</p>"}))
        verify(detail.visible)
        compare(shownId(), 2)
        verify(plain().indexOf("longer than its excerpt") >= 0)
        compare(findChild(detail, "detail_id").text, "[2]")
        verify(findChild(detail, "detail_lst").visible)
        verify(findChild(detail, "detail_time").visible)
        verify(!findChild(detail, "detail_extra").visible) // an item has no book line
        var im = findChild(detail, "detail_img")
        verify(im.visible && im.width > 0 && im.height > 0)

        key(Qt.Key_J, Qt.ControlModifier)
        compare(pkView.currentIndex, 2)
        answer(pk(1))
        compare(shownId(), 1)
        key(Qt.Key_K, Qt.ControlModifier)
        key(Qt.Key_K, Qt.ControlModifier)
        compare(pkView.currentIndex, 0)
        // The answer for 2 comes after 3 was asked for: only the latest load shows.
        win.onCallback(win.cbid - 2, pk(2))
        compare(shownId(), -1)
        answer(pk(3))
        compare(shownId(), 3)
        // At the top there is nothing before: the item stays.
        key(Qt.Key_K, Qt.ControlModifier)
        compare(shownId(), 3)

        verify(key(Qt.Key_Escape))
        verify(!detail.visible)
    }

    // Numbers are references to picked items; the back stack goes back one link at a time.
    function test_linksAndBack() {
        open([pk(5), pk(4)])
        pkView.currentIndex = 0
        page.onKeysPressed({"key": Qt.Key_Space, "modifiers": Qt.NoModifier, "text": " "})
        answer(pk(5, {"html": "<p><a href='4'>four</a></p>"}))
        var asked = win.cbid
        detail.onLink("5") // the item shown: nothing
        compare(win.cbid, asked)
        compare(detail.stack.length, 0)
        detail.onLink("4")
        compare(detail.stack.length, 0) // not before the item arrives
        answer(pk(4, {"html": "<p><a href='7'>seven</a></p>"}))
        compare(shownId(), 4)
        compare(detail.stack.length, 1)
        // A link to an item that is gone gets no answer: nothing is pushed.
        detail.onLink("7")
        compare(shownId(), 4)
        compare(detail.stack.length, 1)
        key(Qt.Key_Left)
        answer(pk(5))
        compare(shownId(), 5)
        compare(detail.stack.length, 0)
        key(Qt.Key_Left)
        compare(detail.stack.length, 0)
        compare(shownId(), 5)
        // A row's link goes the same way while the view is open.
        page.openItem(4)
        answer(pk(4))
        compare(shownId(), 4)
        compare(detail.stack.length, 1)
    }

    // A note of the books screen refers to picked items; going back fetches the note again
    // through the screen that opened it.
    function test_noteLinkNamesPickedItem() {
        open([pk(1)])
        var noteAsks = []
        var notes = {
            "onClose": function () {},
            "getTagManager": function () { return null },
            "openEditPopup": function () {},
            "getData": function (id, cb) { noteAsks.push([id, cb]) },
            "next": function () { return null },
            "previous": function () { return null }
        }
        win.openDetail({"id": 9, "bk": 1}, notes)
        compare(noteAsks.length, 1)
        noteAsks[0][1](pk(9, {"bk": 1, "extra": "A book, an author", "html": "<p>note</p>"}))
        compare(findChild(detail, "detail_extra").text, "A book, an author")
        var before = win.cbid
        detail.onLink("9")
        compare(noteAsks.length, 1) // not the note 9: the picked item 9
        compare(win.cbid, before + 1)
        answer(pk(9, {"html": "<p>picked nine</p>"}))
        verify(plain().indexOf("picked nine") >= 0)
        key(Qt.Key_Left)
        compare(noteAsks.length, 2)
        compare(noteAsks[1][0], 9)
    }

    function test_encryptedShowsOnlyItsPreview() {
        var secret = "<p>the decrypted secret text that must not show</p>"
        open([pk(1, {"jm": 1, "img": img("20240101120000", 640, 360),
                     "simple_cont": "U2FsdGVkX1+cipher+text+that+is+long", "html": secret})])
        page.onKeysPressed({"key": Qt.Key_Space, "modifiers": Qt.NoModifier, "text": " "})
        answer(pk(1, {"jm": 1, "img": img("20240101120000", 640, 360),
                      "simple_cont": "U2FsdGVkX1+cipher+text+that+is+long", "html": secret}))
        verify(plain().indexOf("secret") < 0)
        verify(plain().indexOf("U2FsdGVkX1+cipher+text+that+is...") >= 0)
        compare(findChild(detail, "detail_img").width, 48)
        // No picture view and no external editor for it.
        key(Qt.Key_Return)
        verify(!viewer.visible)
    }

    function test_findInText() {
        open([pk(1)])
        win.openDetail(pk(1, {"jm_ensure": true, "html": "<p>one apple, two Apples</p>"}), pkList)
        compare(detail.find("apple", 0), 4)
        compare(detail.text.selectedText, "apple")
        compare(detail.find("apple", 5), 15)
        compare(detail.find("apple", 16), 4) // wraps
        compare(detail.find("pear", 0), -1)
        compare(detail.text.selectedText, "")
        // The same through Ctrl+F and its field: typing finds the first hit.
        key(Qt.Key_F, Qt.ControlModifier)
        var field = findChild(detail, "detail_finder_input")
        verify(findChild(detail, "detail_finder").visible)
        field.text = "APPLE"
        compare(detail.text.selectionStart, 4)
        detail.findAgain()
        compare(detail.text.selectionStart, 15)
        detail.closeFinder()
        verify(!findChild(detail, "detail_finder").visible)
    }

    // Ctrl+A selects the whole text shown, links as their titles, for Ctrl+C to copy.
    function test_selectAll() {
        open([pk(1)])
        win.openDetail(pk(1, {"jm_ensure": true, "html": "<p><a href='4'>four</a> and more</p>"}),
                       pkList)
        compare(detail.text.selectedText, "")
        verify(key(Qt.Key_A, Qt.ControlModifier))
        compare(detail.text.selectedText, "four and more")
        compare(detail.text.selectedText, plain())
    }

    // Zoom stops at twice and half the picture's pixel size; J (or Right) walks on to the next
    // item that has pictures, and the list follows.
    function test_viewer() {
        open([pk(3, {"img": img("20240101120000", 400, 200)}), pk(2),
              pk(1, {"img": img("20240101120001", 300, 100),
                     "cont": "!(" + img("20240101120002", 100, 50) + ")",
                     "imgs": img("20240101120002", 100, 50) + ","})])
        pkView.currentIndex = 0
        page.onKeysPressed({"key": Qt.Key_Return, "modifiers": Qt.NoModifier, "text": "\r"})
        verify(viewer.visible)
        compare(viewer.list.length, 1)
        var shown = function () {
            return [viewer.picture.width, viewer.picture.height]
        }
        compare(shown(), [400, 200])
        var zoom = function (k, times) {
            for (var i = 0; i < times; i++)
                viewer.onKeysPressed({"key": k, "modifiers": Qt.NoModifier, "accepted": false})
        }
        zoom(Qt.Key_Equal, 10)
        compare(shown(), [800, 400])
        zoom(Qt.Key_Minus, 12)
        compare(shown(), [200, 100])
        zoom(Qt.Key_0, 1)
        compare(shown(), [400, 200])

        zoom(Qt.Key_J, 1)
        compare(pkView.currentIndex, 2) // the item without pictures is passed over
        compare(viewer.curIndex, 1)
        verify(String(viewer.src).indexOf("20240101120001") >= 0)
        zoom(Qt.Key_Right, 1)
        verify(String(viewer.src).indexOf("20240101120002") >= 0)
        zoom(Qt.Key_J, 1) // past the last: stays
        verify(String(viewer.src).indexOf("20240101120002") >= 0)
        zoom(Qt.Key_Left, 1)
        zoom(Qt.Key_K, 1)
        verify(String(viewer.src).indexOf("20240101120000") >= 0)
        compare(pkView.currentIndex, 0)
        zoom(Qt.Key_Escape, 1)
        verify(!viewer.visible)
        compare(viewer.list.length, 0)
    }

    function test_viewerStepsBackIntoEarlierItems() {
        open([pk(2, {"img": img("20240101120000", 400, 200),
                     "imgs": img("20240101120003", 10, 10) + ","}),
              pk(1, {"img": img("20240101120001", 300, 100)})])
        pkView.currentIndex = 1
        page.onKeysPressed({"key": Qt.Key_Return, "modifiers": Qt.NoModifier, "text": "\r"})
        viewer.previous()
        // The main picture of the earlier item comes first, then its others.
        compare(viewer.list.length, 3)
        compare(viewer.curIndex, 1)
        verify(String(viewer.src).indexOf("20240101120000") >= 0)
        compare(pkView.currentIndex, 0)
        viewer.close()
    }

    // An exchange file's item: its text and pictures, "Import" instead of editing, no neighbours;
    // an encrypted one shows no text and asks for the password.
    function test_exchangeFilePreview() {
        open([pk(1)])
        win.openVY({"id": 0, "cont": "from elsewhere", "html": "<p>from elsewhere</p>", "jm": 0,
                    "img": "", "imgs": "", "uuid": "0123456789abcdef0123456789abcdef",
                    "file": "/tmp/x.vy", "tags": "", "time": 0, "lst": 0})
        verify(detail.visible)
        verify(plain().indexOf("from elsewhere") >= 0)
        verify(findChild(detail, "detail_import").visible)
        verify(!findChild(detail, "detail_id").visible)
        verify(key(Qt.Key_J, Qt.ControlModifier)) // nothing to step to, and no error
        compare(detail.pk.file, "/tmp/x.vy")
        verify(!detail.editable())
        key(Qt.Key_Escape)

        win.openVY({"id": 0, "cont": "Q2lwaGVydGV4dA==", "html": "<p>Q2lwaGVydGV4dA==</p>", "jm": 1,
                    "img": "", "imgs": "", "uuid": "0123456789abcdef0123456789abcdef",
                    "file": "/tmp/y.vy", "tags": "", "time": 0, "lst": 0})
        verify(plain().indexOf("Q2lwaGVydGV4dA") < 0)
        // The password prompt, made for this first encrypted file.
        var prompt = win.passwordPopup
        verify(prompt && prompt.pwd && prompt.opened)
        prompt.cancel()
    }
}
