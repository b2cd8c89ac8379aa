import QtQuick 2.15
import QtTest 1.15

// The sync folder in the settings popup of the real window, with the real facade: choosing a
// folder (one that holds the data folder is refused, saying why), the state the native side
// reports, clearing it, and every part inside the popup at both window sizes.
TestCase {
    id: testCase
    name: "SyncSettings"
    when: windowShown
    width: 800
    height: 600
    visible: true

    property var win: null
    property var about: null

    function openSettings() {
        var c = Qt.createComponent(Qt.resolvedUrl("../../qml/Main.qml"))
        compare(c.status, Component.Ready, c.errorString())
        win = createTemporaryObject(c, testCase)
        verify(win)
        tryVerify(function () {
            return findChild(win, "about") !== null
        })
        about = findChild(win, "about")
        about.onCfg({"data_dir": $app.getCfgVal("data_dir"), "editor": "TextEdit",
                     "hot_key_pk": "Ctrl+Alt+X", "wallpaper_duration": 5, "sync_dir": ""})
    }

    function part(name) {
        return findChild(about.contentItem, name)
    }

    function test_chooseReportAndClear() {
        openSettings()
        about.op()
        // Off: what the folder is for, no buttons.
        verify(part("setup_sync_state").text.indexOf("Syncthing") >= 0)
        verify(!part("btn_sync_now").visible)
        verify(!part("setup_sync_error").visible)

        // The home holds the data folder: refused, and the popup says why.
        var home = $app.getCfgVal("data_dir")
        about.setSyncDir(home)
        compare(about.syncValue, "")
        verify(part("setup_sync_error").visible)
        verify(part("setup_sync_error").text.indexOf("data folder") >= 0, part("setup_sync_error").text)
        compare($app.getCfgVal("sync_dir"), "")

        // Outside it: taken, written to the configuration, the buttons shown.
        var folder = home + "/Sync"
        about.setSyncDir(folder)
        verify(about.syncValue !== "")
        compare($app.getCfgVal("sync_dir"), about.syncValue)
        verify(!part("setup_sync_error").visible)
        verify(part("btn_sync_now").visible)

        // The state as the native side sends it.
        about.onSyncState({"device": "3b1f-this", "last_sync": 1767225600000, "pending": 2,
                           "last_error": "", "problem": "",
                           "devices": [{"id": "9c2e-laptop", "seen": 1767225000000, "seq": 4}]})
        var t = part("setup_sync_state").text
        verify(t.indexOf("3b1f-this") >= 0 && t.indexOf("9c2e-laptop") >= 0, t)
        verify(t.indexOf("2") >= 0)
        about.onSyncState({"device": "3b1f-this", "last_sync": 0, "pending": 0,
                           "last_error": "cannot write into the folder", "problem": "",
                           "devices": []})
        verify(part("setup_sync_error").visible)
        compare(part("setup_sync_error").text, "cannot write into the folder")

        // Every part stays whole and inside the popup at both sizes.
        for (var w = 0; w < 2; w++) {
            win.width = w === 0 ? 1600 : 800
            win.height = w === 0 ? 1000 : 600
            wait(50)
            verify(about.height <= win.height, about.height + " > " + win.height)
            var names = ["setup_sync_dir", "btn_sync_now", "btn_sync_clear", "setup_sync_state"]
            for (var i = 0; i < names.length; i++) {
                var f = part(names[i])
                var right = f.mapToItem(about.contentItem, f.width, 0).x
                verify(right <= about.width, names[i] + " ends at " + right + " of " + about.width)
            }
        }

        // At 800x600 the popup scrolls: a field reached from the keyboard comes into view.
        about.onSyncState({"device": "3b1f-this", "last_sync": 1767225600000, "pending": 0,
                           "last_error": "", "problem": "",
                           "devices": [{"id": "a-laptop", "seen": 1767225000000, "seq": 4},
                                       {"id": "b-phone", "seen": 1767225000000, "seq": 9},
                                       {"id": "c-office", "seen": 1767225000000, "seq": 2}]})
        wait(50)
        var flick = findChild(about.contentItem, "about_flick")
        verify(flick.contentHeight > flick.height)
        var last = part("setup_autostart")
        verify(last.mapToItem(flick, 0, 0).y + last.height > flick.height)
        last.forceActiveFocus()
        wait(50)
        var y = last.mapToItem(flick, 0, 0).y
        verify(y >= 0 && y + last.height <= flick.height, "at " + y + " of " + flick.height)
        var first = part("setup_data_path")
        first.forceActiveFocus()
        wait(50)
        y = first.mapToItem(flick, 0, 0).y
        verify(y >= 0 && y + first.height <= flick.height, "at " + y + " of " + flick.height)

        // Cleared: off again, in the configuration too.
        findChild(about.contentItem, "btn_sync_clear").click()
        compare(about.syncValue, "")
        compare($app.getCfgVal("sync_dir"), "")
        verify(!part("btn_sync_now").visible)
        about.close()
    }

    // A round that brought changes: the collections page lists its folders afresh, to come back
    // to the current one, and the status area says how many came.
    function test_syncedReloads() {
        openSettings()
        var page = findChild(win.contentItem, "pk_list").parent
        page.tagManager.answerTo().onTagList(true, [])
        page.onGetCollects([{"id": 1, "name": "Default", "total": 0, "i": 0, "x": 0},
                            {"id": 2, "name": "Two", "total": 0, "i": 1, "x": 0}])
        compare(page.colRows.count(), 2)
        page.colRows.setCurrent(1)
        win.onSynced(2, 3)
        // Asked afresh, to come back to the folder that was current.
        compare(page.colRows.count(), 0)
        compare(page.pre_cid, 2)
        compare(win.statusBar.text, "3 changes from other computers")
        win.onSynced(16, 1)
        compare(win.statusBar.text, "1 change from another computer")
    }
}
