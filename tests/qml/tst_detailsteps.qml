import QtQuick 2.15
import QtTest 1.15

// The detail view of the collections screen, in the real window with the real facade whose
// worker is not running: it steps through the list from the item it shows.
TestCase {
    id: testCase
    name: "DetailSteps"
    when: windowShown
    width: 800
    height: 600
    visible: true

    property var win: null

    function pk(id, text) {
        var t = text === undefined ? "item " + id : text
        return {"id": id, "cid": 1, "cont": t, "simple_cont": t, "simple_html": t, "html": t,
                "img": "", "time": 1600000000 + id, "lst": 0, "bj": false, "jm": 0, "tags": "",
                "imgs": "", "uuid": "", "file": ""}
    }

    // After following a link in the detail view, Ctrl+J and Ctrl+K step from the item shown,
    // not from the list's current row.
    function test_stepsFromTheLinkedItem_data() {
        return [{"tag": "Ctrl+J", "key": Qt.Key_J, "shown": 8, "row": 2},
                {"tag": "Ctrl+K", "key": Qt.Key_K, "shown": 10, "row": 0}]
    }

    function test_stepsFromTheLinkedItem(data) {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        var pkList = findChild(win.contentItem, "pk_list")
        var page = pkList.parent
        var view = findChild(page, "pk_list_view")
        page.tagManager.answerTo().onTagList(true, [])
        page.onGetCollects([{"id": 1, "name": "Default", "total": 4, "i": 0, "x": 0}])
        pkList.pushPK([pk(10, "see ![9]"), pk(9), pk(8), pk(7)])
        win.requestActivate()
        tryVerify(function () { return win.active })
        view.currentIndex = 0
        win.openDetail(view.model.get(0), pkList)
        win.onCallback(win.cbid - 1, pk(10, "see ![9]"))
        var d = win.detailView
        tryVerify(function () { return d.visible && d.pk && d.pk.id === 10 })
        d.openItem(9) // the link
        win.onCallback(win.cbid - 1, pk(9))
        compare(d.pk.id, 9)
        compare(view.currentIndex, 0)
        tryVerify(function () { return findChild(d, "detail_scroll").activeFocus }, 3000, "focus")
        keyClick(data.key, Qt.ControlModifier)
        win.onCallback(win.cbid - 1, pk(data.shown))
        compare(view.currentIndex, data.row)
        compare(d.pk.id, data.shown)
    }
}
