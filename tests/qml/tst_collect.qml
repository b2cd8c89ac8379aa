import QtQuick 2.15
import QtTest 1.15

// The collections screen inside the real window, with the real facade. The facade's worker is
// not running here, so no answer comes by itself: each test delivers the answers the native
// side would send, in the order and at the moment it wants, and checks what the lists show.
TestCase {
    name: "Collect"
    when: windowShown

    property var win: null
    property var page: null
    property var pkList: null
    property var pkView: null
    property var colView: null
    property var window: win

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; i++) {
            var r = find(item.children[i], name)
            if (r)
                return r
        }
        return null
    }

    function col(id, name, total, i) {
        return {"id": id, "name": name, "total": total, "i": i, "x": 0}
    }

    function pk(id, cid) {
        return {"id": id, "cid": cid, "simple_cont": "item " + id, "simple_html": "item " + id,
                "img": "", "time": 1600000000 + id, "lst": 0, "bj": false, "jm": 0, "tags": "",
                "imgs": "", "uuid": "", "file": ""}
    }

    function ids() {
        var r = []
        for (var i = 0; i < pkView.model.count; i++)
            r.push(pkView.model.get(i).id)
        return r
    }

    function initTestCase() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = c.createObject(null)
        pkList = find(win.contentItem, "pk_list")
        verify(pkList)
        page = pkList.parent
        pkView = find(page, "pk_list_view")
        colView = find(page, "col_list_view")
        verify(pkView && colView)
    }

    function cleanupTestCase() {
        if (win)
            win.destroy()
    }

    // The folders as the screen asks for them at start: the tags come first, then the folders.
    // Later on the folders are asked for again when the search changes; the answer to the
    // search that was replaced is dropped.
    function loadFolders(list) {
        if (colView.model.count === 0) {
            page.tagManager.tag_view.onTagList(true, [])
        } else {
            page.tagManager.search_bar.text = "x"
            page.tagManager.search_bar.text = ""
            page.onGetCollects([col(9, "stale", 1, 9)])
        }
        page.onGetCollects(list)
        compare(colView.model.count, list.length)
    }

    function test_1_staleAndRepeatedPages() {
        loadFolders([col(1, "Default", 3, 0), col(2, "Two", 2, 1)])
        compare(colView.currentIndex, 0)
        // The user moves to the second folder before the first folder's page arrives.
        colView.currentIndex = 1
        pkList.pushPK([pk(10, 1), pk(9, 1)])
        compare(ids(), [])
        pkList.pushPK([pk(20, 2)])
        compare(ids(), [20])
        // Past the last row the next page is asked for once, however often the user presses on.
        pkView.currentIndex = 0
        pkList.next()
        pkList.next()
        pkList.pushPK([pk(19, 2)])
        pkList.pushPK([pk(19, 2)])
        compare(ids(), [20, 19])
    }

    function test_2_moveActsOnTheCapturedItem() {
        pkView.currentIndex = 0
        // A right stroke on the default folder moves item 20 there...
        page.onColStroke(0, {"startX": 5, "stopX": 45, "isLeft": false})
        // ...and the selection moves on before the answer arrives.
        pkView.currentIndex = 1
        page.onMoved(0)
        compare(ids(), [19])
        compare(colView.model.get(0).total, 4)
        compare(colView.model.get(1).total, 1)
    }

    function test_3_reorderUsesStoredPositions() {
        // A deleted folder left a gap: positions 0, 1, 3, 4.
        loadFolders([col(1, "Default", 0, 0), col(2, "B", 0, 1), col(3, "C", 0, 3), col(4, "D", 0, 4)])
        // The default folder is never marked.
        page.onColStroke(0, {"startX": 5, "stopX": 45, "isLeft": true})
        compare(page.sorting_col_index, 0)
        page.onColStroke(3, {"startX": 5, "stopX": 45, "isLeft": true})
        compare(page.sorting_col_index, 3)
        // A short stroke does not count.
        page.onColStroke(2, {"startX": 5, "stopX": 15, "isLeft": true})
        compare(page.sorting_col_index, 3)
        page.onColStroke(2, {"startX": 5, "stopX": 45, "isLeft": true})
        win.onCallback(win.cbid - 1, 0)
        compare(page.sorting_col_index, 0)
        var m = colView.model
        compare([m.get(0).id, m.get(1).id, m.get(2).id, m.get(3).id], [1, 2, 4, 3])
        compare([m.get(0).i, m.get(1).i, m.get(2).i, m.get(3).i], [0, 1, 3, 4])
    }

    function test_4_staleFolderLists() {
        // Two searches typed quickly: only the answer to the last one is shown.
        page.tagManager.search_bar.text = "a"
        page.tagManager.search_bar.text = "ab"
        page.onGetCollects([col(1, "Default", 5, 0)])
        compare(colView.model.count, 0)
        page.onGetCollects([col(2, "B", 1, 1)])
        compare(colView.model.count, 1)
        compare(colView.model.get(0).name, "B")
        page.tagManager.search_bar.text = ""
    }

    function test_5_deleteConfirmedTwiceAsksOnce() {
        loadFolders([col(1, "Default", 0, 0), col(2, "Two", 3, 1)])
        colView.currentIndex = 1
        // Answers go to the requests in order; those earlier tests left unanswered come first.
        for (var i = 0; i < 10 && ids().length === 0; i++)
            pkList.pushPK([pk(30, 2), pk(29, 2), pk(28, 2)])
        compare(ids(), [30, 29, 28])
        // A popup is no visual child: look among the page's objects.
        var ensure = null
        for (var j = 0; j < page.data.length; j++) {
            if (page.data[j].objectName === "ensure_popup")
                ensure = page.data[j]
        }
        verify(ensure)
        // Row 30 is confirmed twice before its answer arrives, then row 28 once.
        pkView.currentIndex = 0
        ensure.onSure(true)
        ensure.onSure(true)
        pkView.currentIndex = 2
        ensure.onSure(true)
        ensure.onDeleted(0)
        ensure.onDeleted(0)
        compare(ids(), [29])
        compare(colView.model.get(1).total, 1)
    }
}
