import QtQuick 2.15
import QtTest 1.15
import "../../qml/com"

// What the window says when an action finds nothing to act on or drops something: each of these
// once did nothing visible. The real window and facade; the facade's worker does not run here, so
// the tests deliver the answers themselves.
TestCase {
    id: testCase
    name: "Feedback"
    when: windowShown
    width: 600
    height: 400
    visible: true

    property var win: null
    property var page: null
    property var pkList: null
    property var pkView: null
    property var colView: null

    Component {
        id: finderMaker
        Item {
            width: 400
            height: 200
            property alias finder: f
            Finder {
                id: f
            }
        }
    }

    function col(id, name, total, i) {
        return {"id": id, "name": name, "total": total, "i": i, "x": 0}
    }

    function pk(id, cid, img) {
        return {"id": id, "cid": cid, "simple_cont": "item " + id, "simple_html": "item " + id,
                "cont": "item " + id, "img": img || "", "time": 1600000000 + id, "lst": 0,
                "bj": false, "jm": 0, "tags": "", "imgs": "", "uuid": "", "file": ""}
    }

    function openCollect() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        pkList = findChild(win.contentItem, "pk_list")
        page = pkList.parent
        pkView = findChild(page, "pk_list_view")
        colView = findChild(page, "col_list_view")
        page.tagManager.answerTo().onTagList(true, [])
        page.onGetCollects([col(1, "Default", 2, 0), col(2, "Two", 0, 1)])
        pkList.pushPK([pk(2, 1), pk(1, 1, "2021/a.10.10.png")])
        compare(pkView.model.count, 2)
        win.statusBar.clear()
    }

    function press(key, mods) {
        win.requestActivate()
        tryVerify(function () { return win.active })
        colView.forceActiveFocus()
        tryVerify(function () { return colView.activeFocus })
        keyClick(key, mods || Qt.NoModifier)
    }

    // The picture's copy keys on an item of text alone say that there is nothing to copy, and
    // ask nothing of the store.
    function test_copyPictureOfATextItem_data() {
        return [{"tag": "link", "mods": Qt.ControlModifier | Qt.AltModifier},
                {"tag": "picture", "mods": Qt.ControlModifier | Qt.MetaModifier}]
    }

    function test_copyPictureOfATextItem(data) {
        openCollect()
        pkView.currentIndex = 0
        press(Qt.Key_C, data.mods)
        compare(win.statusBar.text, "This item has no picture: nothing was copied.")
    }

    // A search empties the list: an encryption waiting for yes or no goes with its row, and the
    // window says so.
    function test_searchDropsAPendingEncryption() {
        openCollect()
        pkView.model.setProperty(0, "jm_ensure", true)
        page.tagManager.search_bar.text = "item"
        tryVerify(function () { return win.statusBar.text !== "" })
        compare(win.statusBar.text, "An encryption or decryption waiting for yes or no was dropped; the item is stored as before.")
        // Without a pending step a search says nothing.
        win.statusBar.clear()
        page.tagManager.search_bar.text = "item 1"
        wait(50)
        compare(win.statusBar.text, "")
    }

    // The find bar says when the text holds no hit, or no further one.
    function test_finderMiss() {
        var holder = createTemporaryObject(finderMaker, testCase)
        var f = holder.finder
        f.open()
        f.text = "two"
        compare(f.find0("one two three"), 4)
        compare(f.missText, "")
        compare(f.find0("one two three"), -1)
        compare(f.missText, "No further match")
        f.text = "four"
        compare(f.missText, "")
        compare(f.find0("one two three"), -1)
        compare(f.missText, "No match")
        verify(findChild(f.contentItem, "finder_miss").visible)
        f.close()
        compare(f.missText, "")
    }

    // The book form refuses to add a book with a field missing and says which one.
    function test_bookFormSaysWhatIsMissing_data() {
        return [{"tag": "no name", "name": "", "author": "A", "date": "2024/05/31",
                 "hint": "Enter the book's name."},
                {"tag": "no author", "name": "B", "author": "", "date": "2024/05/31",
                 "hint": "Enter the author's name."},
                {"tag": "no date", "name": "B", "author": "A", "date": "",
                 "hint": "Enter the date as year/month/day, such as 2024/05/31."},
                {"tag": "half a date", "name": "B", "author": "A", "date": "2024/0",
                 "hint": "Enter the date as year/month/day, such as 2024/05/31."}]
    }

    function test_bookFormSaysWhatIsMissing(data) {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        win = createTemporaryObject(c, testCase)
        var nav = null
        var walk = function (item) {
            for (var i = 0; !nav && i < item.children.length; i++) {
                if (typeof item.children[i].go === "function")
                    nav = item.children[i]
                else
                    walk(item.children[i])
            }
        }
        walk(win.contentItem)
        nav.go(1)
        tryVerify(function () { return findChild(win.contentItem, "note_list") !== null })
        var bookPage = findChild(win.contentItem, "note_list").parent
        var form = null
        for (var j = 0; j < bookPage.data.length; j++) {
            if (bookPage.data[j].objectName === "work_edit_popup")
                form = bookPage.data[j]
        }
        verify(form)
        form.op(data.name, data.author, data.date, 0)
        var cb = win.cbid
        form.submit()
        verify(form.visible, "the form stays open")
        var hint = findChild(form.contentItem, "book_form_hint")
        verify(hint.visible)
        compare(hint.text, data.hint)
        compare(win.cbid, cb)
        // A complete form says nothing.
        form.op("B", "A", "2024/05/31", 0)
        verify(form.complete())
        verify(!hint.visible)
    }

    // The import dialog opens where the last import was chosen, else where the last Kindle
    // import came from, else in the home folder; never in the program's working folder.
    function test_importDialogFolder() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        win = createTemporaryObject(c, testCase)
        tryVerify(function () { return win.fileDialog !== null }, 5000)
        var d = win.fileDialog
        var answer = findChild(win, "import_dir_answer")
        verify(answer)
        answer.onGetLastPath(["", ""])
        var home = String(d.folder)
        verify(home.indexOf("file://") === 0 && home.length > "file://".length, home)
        verify(home !== "file://" + $app.getCfgVal("tmp_dir"))
        compare(String(d.currentFile), "")
        d.close()
        answer.onGetLastPath(["/media/kindle/documents/My Clippings.txt", "1"])
        compare(String(d.folder), "file:///media/kindle/documents")
        d.close()
        // Once a file was chosen this run, its folder comes first.
        d.lastFolder = "file:///tmp/chosen"
        win.openImportDialog()
        compare(String(d.folder), "file:///tmp/chosen")
        d.close()
    }
}
