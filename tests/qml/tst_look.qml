import QtQuick 2.15
import QtTest 1.15
import "../../qml/com"
import "../../qml/com/ui.js" as UI

// What the rows and controls look like where it once went wrong: buttons that show only a sign
// say what they do, the current row's bar, the reorder mark, the
// folder column's room. Screenshots show the rest.
TestCase {
    id: testCase
    name: "Look"
    when: windowShown
    width: 800
    height: 600
    visible: true

    Component {
        id: pkRow
        ComponentPK {
            width: 400
        }
    }
    Component {
        id: colRow
        ComponentCol {
            width: 200
        }
    }

    function walk(item, f) {
        f(item)
        for (var i = 0; i < item.children.length; i++)
            walk(item.children[i], f)
    }

    function mainWindow() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        var win = createTemporaryObject(c, testCase)
        verify(win)
        return win
    }

    // Every button whose face is a sign (one or two characters) has a tooltip, on both screens.
    function test_signButtonsSayWhatTheyDo() {
        var win = mainWindow()
        var check = function (screen) {
            var bare = []
            walk(win.contentItem, function (it) {
                if (it.tip !== undefined && it.text !== undefined && String(it.text).length <= 2
                        && it.visible && it.tip === "")
                    bare.push(screen + ": \"" + it.text + "\"")
            })
            compare(bare, [])
        }
        check("collections")
        var nav = null
        walk(win.contentItem, function (it) {
            if (!nav && typeof it.go === "function")
                nav = it
        })
        nav.go(1)
        tryVerify(function () { return findChild(win.contentItem, "note_list") !== null })
        check("books")
    }

    // The bar of the current row stands beside the item, under the day's date pill.
    function test_currentBarBesideTheItem() {
        var r = createTemporaryObject(pkRow, testCase, {"showDate": true, "dateText": "2024/01/02",
                                                        "shownText": "text", "current": true})
        var bar = findChild(r, "current_marker")
        var pill = findChild(r, "date_pill")
        verify(bar.visible)
        var pillBottom = pill.mapToItem(r, 0, pill.height).y
        verify(bar.y >= pillBottom, bar.y + " >= " + pillBottom)
        compare(bar.y + bar.height, r.height - UI.ui_separate_height)
        r.showDate = false
        compare(bar.y, 0)
    }

    // A folder marked for reordering says so under its name, not over it.
    function test_sortingMarkUnderTheName() {
        var r = createTemporaryObject(colRow, testCase, {"name": "Reading", "total": 123456})
        var h = r.height
        r.sorting = true
        var name = findChild(r, "col_name")
        var mark = findChild(r, "col_sorting")
        verify(mark.visible)
        verify(mark.y >= name.y + name.height)
        verify(mark.y + mark.height <= r.height)
        verify(r.height > h)
    }

    // At the start the folder column holds a name of 16 letters beside a six-digit count.
    function test_folderColumnRoom() {
        var win = mainWindow()
        var list = findChild(win.contentItem, "col_list")
        verify(list)
        var r = createTemporaryObject(colRow, testCase, {"name": "Reading list 202", "total": 100000,
                                                         "width": list.width})
        verify(!findChild(r, "col_name").truncated, "width " + list.width)
    }

    // The picture viewer comes with its toolbar, and the window behind it darkens.
    function test_viewerBackdropAndToolbar() {
        var win = mainWindow()
        var v = win.viewer()
        v.append({"img_path": "file:///nonexistent/2024/a.400.200.png", "src_w": 400,
                  "src_h": 200, "imgs": ""})
        v.open()
        verify(v.visible)
        var bar = findChild(v.contentItem, "viewer_toolbar")
        verify(bar && bar.visible)
        var backdrop = findChild(win.contentItem, "viewer_backdrop")
        verify(backdrop && backdrop.visible)
        var bare = []
        walk(bar, function (it) {
            if (it.tip !== undefined && it.tip === "")
                bare.push(it.text)
        })
        compare(bare, [])
        v.close()
        verify(!backdrop.visible)
    }
    // A menu grows with its entries, so that an entry and its keys show whole in any language
    // (the English "Edit in external editor (Ctrl+Alt+Enter)" once ended in "(Ctrl…").
    function test_menusShowTheirEntriesWhole() {
        var win = mainWindow()
        var wide = "Edit in external editor (Ctrl+Alt+Enter)"
        var check = function (menu, name) {
            verify(menu, name)
            menu.open()
            tryVerify(function () {
                return menu.opened
            })
            var entry = null
            for (var i = 0; i < menu.count && !entry; i++) {
                var it = menu.itemAt(i)
                if (it && it.visible && it.text !== undefined && it.text !== "")
                    entry = it
            }
            verify(entry, name)
            entry.text = wide
            verify(menu.width >= entry.implicitWidth, name + " " + menu.width + " < "
                   + entry.implicitWidth)
            menu.close()
        }
        check(findChild(win.detail(), "detail_menu"), "detail")
        check(findChild(win.viewer().contentItem, "viewer_menu"), "viewer")
    }
}
