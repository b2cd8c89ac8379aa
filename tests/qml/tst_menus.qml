import QtQuick 2.15
import QtTest 1.15

// The menu entries for what otherwise only a gesture does: moving an item to another folder,
// reordering folders, attaching and removing tags. The real window and facade; the facade's
// worker does not run here, so the tests deliver its answers.
TestCase {
    id: testCase
    name: "Menus"
    when: windowShown
    width: 600
    height: 400
    visible: true

    property var win: null
    property var page: null
    property var pkList: null
    property var pkView: null
    property var colView: null

    function col(id, name, total, i) {
        return {"id": id, "name": name, "total": total, "i": i, "x": 0}
    }

    function pk(id, cid, tags) {
        return {"id": id, "cid": cid, "simple_cont": "item " + id, "simple_html": "item " + id,
                "cont": "item " + id, "img": "", "time": 1600000000 + id, "lst": 0, "bj": false,
                "jm": 0, "tags": tags || "", "imgs": "", "uuid": "", "file": ""}
    }

    function open() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        pkList = findChild(win.contentItem, "pk_list")
        page = pkList.parent
        pkView = findChild(page, "pk_list_view")
        colView = findChild(page, "col_list_view")
        page.tagManager.answerTo().onTagList(true, [{"id": 1, "tag": "red", "n": 2},
                                                    {"id": 2, "tag": "blue", "n": 1}])
        page.onGetCollects([col(1, "Default", 2, 0), col(2, "Work", 0, 1), col(3, "Home", 0, 2)])
        pkList.pushPK([pk(11, 1, "#1#"), pk(10, 1)])
        compare(pkView.model.count, 2)
    }

    // The entries of a menu (its items that are MenuItems of the given name).
    function entries(menu, name) {
        var r = []
        for (var i = 0; i < menu.count; i++) {
            var it = menu.itemAt(i)
            if (it && it.objectName === name)
                r.push(it)
        }
        return r
    }

    function subMenu(menu, name) {
        for (var i = 0; i < menu.count; i++) {
            var it = menu.itemAt(i)
            if (it && it.subMenu && it.subMenu.objectName === name)
                return it.subMenu
        }
        return null
    }

    function test_moveToAnotherFolder() {
        open()
        pkView.currentIndex = 0
        page.openMenu(0)
        var move = subMenu(page.pkMenu, "move_menu")
        verify(move, "the item menu has Move to")
        var items = entries(move, "move_menu_entry")
        compare(items.map(function (m) { return m.text }), ["Default", "Work", "Home"])
        // The item's own folder is not a target.
        compare(items.map(function (m) { return m.enabled }), [false, true, true])
        items[2].triggered()
        page.onMoved(2)
        compare(pkView.model.count, 1)
        compare(pkView.model.get(0).id, 10)
        compare(colView.model.get(0).total, 1)
        compare(colView.model.get(2).total, 1)
    }

    function test_moveFolderUpAndDown_data() {
        return [{"tag": "down", "row": 1, "entry": "col_menu_down", "order": ["Default", "Home", "Work"]},
                {"tag": "up", "row": 2, "entry": "col_menu_up", "order": ["Default", "Home", "Work"]}]
    }

    function test_moveFolderUpAndDown(data) {
        open()
        colView.currentIndex = data.row
        var menu = page.folderMenu()
        var item = findChild(menu.contentItem, data.entry) || (function () {
            for (var i = 0; i < menu.count; i++) {
                if (menu.itemAt(i).objectName === data.entry)
                    return menu.itemAt(i)
            }
            return null
        })()
        verify(item)
        verify(item.enabled)
        var id = win.cbid
        item.triggered()
        compare(win.cbid, id + 1, "the new order is asked of the store")
        win.onCallback(id, null)
        var names = []
        for (var r = 0; r < colView.model.count; r++)
            names.push(colView.model.get(r).name)
        compare(names, data.order)
    }

    // The default folder stays first: it cannot move, and nothing moves above it.
    function test_defaultFolderStaysFirst() {
        open()
        compare(page.canMoveFolder(0, 1), false)
        compare(page.canMoveFolder(0, -1), false)
        compare(page.canMoveFolder(1, -1), false)
        compare(page.canMoveFolder(1, 1), true)
        compare(page.canMoveFolder(2, 1), false)
    }

    // Tags ▸ lists the item's tags checked and the others unchecked; choosing one toggles it.
    function test_tagsMenu() {
        open()
        var sent = []
        page.tagManager.tagDelegate.updateTags = function (id, tags) {
            sent.push([id, tags])
        }
        pkView.currentIndex = 0
        page.openMenu(0)
        var tags = subMenu(page.pkMenu, "tags_menu")
        verify(tags, "the item menu has Tags")
        tags.open()
        var items = entries(tags, "tags_menu_entry")
        compare(items.map(function (m) { return m.text + (m.checked ? "+" : "-") }), ["red+", "blue-"])
        items[1].triggered()
        compare(sent, [[11, "#1#2#"]])
        items[0].triggered()
        compare(sent[1], [11, ""])
        tags.close()
        // An item without tags: both unchecked; the add entry opens the tag panel.
        pkView.currentIndex = 1
        page.openMenu(1)
        tags.open()
        items = entries(tags, "tags_menu_entry")
        compare(items.map(function (m) { return m.checked }), [false, false])
        entries(tags, "tags_menu_add")[0].triggered()
        verify(page.tagPanel && page.tagPanel.visible)
        page.tagPanel.close()
        tags.close()
    }
}
