import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import "com"
import "com/com.js" as Com
import "com/ui.js" as UI

ApplicationWindow {
    id: window

    // Status type of the title text: 0 stays until replaced, 1 is cleared by the timer.
    property int st: 0
    property int st_height: UI.main_st_height
    property var app_data
    // The callback registry: every facade call with a cbid gets its answer through onCallback.
    property int cbid: 0
    property var cbs: ({"0": null})
    property bool inited: false
    property string vyfile: ""
    property int import_total: 0
    property int import_n: 0
    // Hotkey picks that arrived while an import was counting; their results are not counted.
    property int pk_refused: 0
    readonly property bool isWin: $app.getPlatform() === Com.platform_win
    readonly property alias statusBar: status_bar
    readonly property bool canWallpaper: Com.canWallpaper()
    // What the first frame does not show is made after it: the settings, the tips and the file
    // dialogs once the window is out. The names stay those the other screens know them by.
    property bool framed: false
    readonly property alias about: about_loader.item
    readonly property alias fileDialog: file_dialog_loader.item
    readonly property alias folderDialog: folder_dialog_loader.item
    readonly property alias normalFileDialog: normal_file_dialog_loader.item
    // The detail view, the picture viewer and the password prompt are made the first time they
    // are needed (detail(), viewer(), encryptPopup()); until then these read null.
    property var detailView: null
    property var imgViewer: null
    property var passwordPopup: null
    // The program is ending: set once, by the window's close or a quit request.
    property bool quitting: false

    // Sent before the window hides into the tray and before the program quits: whatever is
    // being edited in the window saves now, as it would on closing.
    signal leaving()

    // The native side invokes these.

    function onInit(data) {
        app_data = data
        var wh = data ? data[$app.ENV_K_LAST_WH] : null
        if (wh && wh.length > 1) {
            var w = Number(wh[0])
            var h = Number(wh[1])
            if (w > 0 && h > 0) {
                window.width = Math.min(Screen.width, w)
                window.height = Math.min(Screen.height, h)
            }
        }
        if (pageLoader.item && typeof pageLoader.item.init === "function")
            pageLoader.item.init(app_data)
        if (!inited) {
            x = Screen.width / 2 - window.width / 2
            y = Screen.height / 2 - window.height / 2
            inited = true
        }
    }

    function onCallback(k, param) {
        var start = Date.now()
        Com.callback(k, param)
        if (Com.isDebug)
            Com.trace("open detail cost", Date.now() - start, "mills.", "callback queue len",
                      Object.keys(cbs).length)
    }

    // A result of the native side: code 0 is a success, shown for a while; any other code is a
    // failure, which stays in the status area until the user dismisses it.
    function setStat(code, msg) {
        Com.st(code === 0 ? Com.st_brief : Com.st_error, msg ? msg : Com.msgs[code === 0 ? 0 : 1])
    }

    // What Com.st shows in the status area (the title has been set already).
    function showStatus(type, tip, extra) {
        var e = extra || {}
        status_bar.show(type, e.text !== undefined ? e.text : tip, e)
    }

    // The status area's words for an import that is counting, with its bar.
    function importProgress() {
        return {
            "text": qsTr("Importing %1 of %2…").arg(import_n).arg(import_total),
            "busy": true,
            "progress": import_total > 0 ? import_n / import_total : -1
        }
    }

    function importDone(type, n) {
        if (type === Com.type_book)
            return qsTr("Import finished")
        return n === 1 ? qsTr("Added 1 item") : qsTr("Added %1 items").arg(n)
    }

    function startPK() {
        if (import_total === 0) {
            import_total = 1
            return true
        }
        pk_refused += 1
        return false
    }

    function onFinished(type, i, total, param) {
        if (type === Com.type_pk && i === -1 && total === -1 && pk_refused > 0) {
            // A pick made while an import was counting: show it, keep the import's count.
            pk_refused -= 1
            pageCall("hasNewPK", param)
            return
        }
        countFinished(type, i, total, param)
    }

    // One result of the import that is counting.
    function countFinished(type, i, total, param) {
        import_n += 1
        if (i !== -1 && total !== -1) {
            import_n = i
            import_total = total
        }
        if (import_n >= import_total) {
            Com.st(1, qsTr("Imported") + import_n + "/" + import_total, {
                       "text": importDone(type, import_n)
                   })
            import_n = 0
            import_total = 0
            if (type === Com.type_book)
                pageCall("loadWork", param)
            else if (type === Com.type_pk)
                pageCall("hasNewPK", param)
        } else {
            Com.st(0, qsTr("Import") + import_n + "/" + import_total, importProgress())
        }
    }

    function onGenFile(file) {
        if (file) {
            var shown = file
            if (isWin && /.+[.](pdf|html|vy)/.test(file))
                file = file.substring(0, file.lastIndexOf("/"))
            Com.st(1, qsTr("generated success."), {
                       "text": qsTr("Exported %1").arg(shown),
                       "action": qsTr("Open folder"),
                       "run": function () {
                           $app.openDir(file)
                       }
                   })
            $app.openDir(file)
        } else {
            Com.st(Com.st_error, qsTr("generated failure."), {
                       "text": qsTr("The export failed: no file was written. The log says why.")
                   })
        }
    }

    // A new home's first-run data is stored (after the first frame): the page lists it.
    function onSeeded() {
        pageCall("reload")
    }

    // A sync round applied changes from other computers: the page lists them afresh (the
    // kinds are those of features/sync/sync.h: 1 collections, 2 items, 4 tags, 8 books,
    // 16 notes).
    function onSynced(kinds, applied) {
        var k = Number(kinds)
        if (k & (1 | 2 | 4))
            pageCall("synced")
        if (k & (4 | 8 | 16))
            pageCall("loadWork")
        Com.st(Com.st_brief, qsTr("Synced"), {
                   "text": Number(applied) === 1 ? qsTr("1 change from another computer") : qsTr("%1 changes from other computers").arg(applied)
               })
    }

    function onUpdatedPK(pk) {
        if (Com.isDebug)
            Com.trace("onUpdatedPK id", pk.id, "len", Com.text(pk.cont).length)
        pageCall("onUpdatePK", pk)
    }

    function onUpdatedNote(n) {
        if (Com.isDebug)
            Com.trace("onUpdatedNote id", n.id, "len", Com.text(n.cont).length)
        pageCall("onUpdateNote", n)
    }

    function openVY(pk) {
        pk = Com.convPK(1, 1, pk)
        vyfile = pk.file
        openDetail(pk, {
                       "onClose": function () {
                           pageCall("restoreFocus")
                           title_bar.showImportBtn = false
                           vyfile = ""
                           // A preview opened with the password showed a decrypted image.
                           $app.closeVYPreview(Com.text(pk.uuid))
                       },
                       "getTagManager": function () {
                           return null
                       },
                       "openEditPopup": function (add, p) {},
                       "importFile": function () {
                           import_total = 1
                           importVY()
                       }
                   })
        if (pk.jm) {
            var prompt = encryptPopup()
            prompt.delegate = {
                "onSubmit": function () {
                    // A wrong password gets no answer: the prompt stays for another try.
                    readVY(vyfile, prompt.text, function (pk2) {
                        prompt.cancel()
                        openVY(pk2)
                    })
                },
                "onCancel": function () {
                    pageCall("restoreFocus")
                }
            }
            prompt.closePolicy = Popup.NoAutoClose
            prompt.op()
        }
    }

    // Closing hides the window while the tray keeps the program (and its hotkey) running.
    function hideToTray() {
        leaving()
        pageCall("saveNow")
        window.hide()
        $app.windowHidden()
    }

    // The normal shutdown (the tray's Quit, Ctrl+Q, closing without a tray, SIGTERM). An open
    // editor saves first: the program ends once that save is answered, or after a few seconds
    // at most.
    function quitApp() {
        if (quitting)
            return
        quitting = true
        leaving()
        var page = pageLoader.item
        if (page && typeof page.saveBeforeClose === "function" && page.saveBeforeClose(
                    function () {
                        $app.close()
                    })) {
            quit_timer.start()
            return
        }
        $app.close()
    }

    // The dialog opens where the last import was chosen: this run's, else the folder of the
    // last Kindle import, else the home folder.
    function openImportDialog() {
        file_dialog_loader.active = true
        if (!fileDialog)
            return
        if (String(fileDialog.lastFolder) !== "")
            fileDialog.openAt(fileDialog.lastFolder)
        else
            $app.getLastPath(import_dir_answer)
    }

    // Makes the object of a file of the window's on its first use; null (and a log line) when
    // it cannot be made.
    function makeOnce(file, parentObject, properties) {
        var c = Qt.createComponent(Qt.resolvedUrl(file))
        var o = c.status === Component.Ready ? c.createObject(parentObject, properties) : null
        if (!o)
            console.error("cannot make", file, c.errorString())
        return o
    }

    function detail() {
        if (!detailView)
            detailView = makeOnce("com/Detail.qml", contentItem, {
                                      "objectName": "detailView",
                                      "z": 10
                                  })
        return detailView
    }

    // The detail view when it is made and shown, else null.
    function shownDetail() {
        return detailView && detailView.visible ? detailView : null
    }

    function viewer() {
        if (!imgViewer)
            imgViewer = makeOnce("com/ImgViewer.qml", window, {
                                     "objectName": "imgViewer",
                                     "host": window
                                 })
        return imgViewer
    }

    function encryptPopup() {
        if (!passwordPopup)
            passwordPopup = makeOnce("com/MyFieldPopup.qml", contentItem, {
                                         "objectName": "password_popup",
                                         "pwd": true,
                                         "z": 11,
                                         "title": qsTr("Password")
                                     })
        return passwordPopup
    }

    // Used by the pages and the shared components.

    function pageCall(name, arg) {
        var page = pageLoader.item
        if (page && typeof page[name] === "function")
            page[name](arg)
    }

    // The window offers a detail view (made on first use by detail()).
    function hasDetail() {
        return true
    }

    // What the log may say of an item: never its text, which may be an encrypted item's plaintext.
    function logPK(p) {
        if (!p)
            return String(p)
        return JSON.stringify({
                                  "id": p.id,
                                  "cid": p.cid,
                                  "jm": p.jm,
                                  "img": p.img,
                                  "tags": p.tags,
                                  "file": p.file,
                                  "uuid": p.uuid,
                                  "cont_len": p.cont ? String(p.cont).length : 0
                              })
    }

    function openDetail(pk, delegate) {
        if (Com.isDebug)
            Com.trace("openDetail pk", logPK(pk), "delegate", !!delegate)
        var d = pk ? detail() : null
        if (!d)
            return
        if (delegate) {
            d.delegate = delegate
            d.tagLine.delegate = delegate.getTagManager()
        }
        d.cl()
        d.updateTags(pk.tags)
        if (pk.jm_ensure || pk.id === 0)
            d.op(pk)
        else
            d.reloadData(pk.id)
        if (pk.id === 0)
            title_bar.showImportBtn = true
    }

    function importVY(p) {
        if (!p && detailView)
            p = detailView.pk
        if (!p)
            return
        if (Com.isDebug)
            Com.trace("importVY", logPK(p))
        $app.importVY({
                          "uuid": p.uuid,
                          "img": p.img,
                          "cont": p.cont,
                          "jm": p.jm ? 1 : 0
                      })
    }

    // Counts one handed-over file that will send no result of its own.
    function fileGaveNothing() {
        if (import_total > 0)
            countFinished(Com.type_pk, -1, -1, 0)
    }

    function doFile(t, files) {
        var list = []
        for (var f = 0; f < files.length; f++)
            list.push(String(files[f]))
        if (list.length === 1)
            list = list[0].split("\n")
        var entries = Com.removeEmpty(list).map(Com.toLocalPath).filter(function (e) {
            return e !== ""
        })
        if (entries.length === 0)
            return
        var kind = Com.getFileType(entries[0])
        // Files handed over while an import is still counting join it.
        if (!(kind === Com.file_type_vy && t === 0))
            import_total += entries.length
        for (var i = 0; i < entries.length; i++) {
            var entry = entries[i]
            if (Com.isDebug)
                Com.trace("doFile t", t, i, "type", kind, "file", entry, "progress",
                          import_n + "/" + import_total)
            if (kind === Com.file_type_img) {
                // Stored as a picture only when it is one; anything else would become an empty item.
                if (Com.getFileType(entry) !== Com.file_type_img) {
                    fileGaveNothing()
                    continue
                }
                Com.st(0, qsTr("Import") + import_n + "/" + import_total, importProgress())
                $app.pk(entry)
            } else if (kind === Com.file_type_txt) {
                Com.st(0, qsTr("Import"), {
                           "text": qsTr("Importing Kindle clippings from %1…").arg(entry),
                           "busy": true
                       })
                $app.import(entry, window)
            } else if (kind === Com.file_type_vy) {
                if (t !== 0)
                    Com.st(0, qsTr("Import") + import_n + "/" + import_total, importProgress())
                openVYFile(t, entry)
            } else {
                fileGaveNothing()
            }
        }
    }

    // Reads an exchange file; cb gets its item. The reader answers inside the call or not at
    // all, so a callback left unanswered is dropped at once. True when it answered.
    function readVY(entry, pwd, cb) {
        var id = Com.putFunc(cb)
        $app.openVYFile(entry, pwd, id)
        if (cbs[id] === undefined)
            return true
        delete cbs[id]
        return false
    }

    // A file the reader cannot read is counted as done, so the import counter never waits for it.
    function openVYFile(t, entry) {
        var answered = readVY(entry, "", function (pk) {
            if (t === 0)
                openVY(pk)
            else
                importVY(pk)
        })
        if (!answered) {
            Com.st(Com.st_error, Com.msgs[1] + " " + entry, {
                       "text": qsTr("Cannot read %1: it is not a Vesperly exchange file, or it is damaged.").arg(entry)
                   })
            if (t !== 0)
                fileGaveNothing()
        }
    }

    function saveWindowSize() {
        // Not before the stored size has been applied, or the default would replace it.
        if (!inited)
            return
        var s = window.width + "," + window.height + "," + window.x + "," + window.y
        if (Com.isDebug)
            Com.trace("saveWindowSize", s)
        $app.set($app.ENV_K_LAST_WH, s, false)
    }

    function onDropped(drop) {
        var entries
        if (drop.hasUrls && drop.urls.length > 0) {
            entries = []
            for (var i = 0; i < drop.urls.length; i++)
                entries.push(String(drop.urls[i]))
        } else {
            entries = [drop.text]
        }
        if (entries.length === 1) {
            var path = Com.toLocalPath(entries[0])
            if (Com.isDir(path) && path.indexOf("\n") < 0)
                entries = $app.getFilesInDir(path)
        }
        doFile(0, entries)
    }

    width: Math.min(1080, Screen.width * 2 / 3)
    height: Math.min(800, Screen.height * 4 / 5)
    minimumWidth: Math.min(width, 800)
    minimumHeight: Math.min(height, 600)
    x: Screen.width / 2 - width / 2
    y: Screen.height / 2 - height / 2
    visible: !$app.startHidden()
    color: UI.c_none
    flags: isWin ? (Qt.FramelessWindowHint | Qt.WindowSystemMenuHint
                    | Qt.WindowMinimizeButtonHint | Qt.Window) : Qt.Window

    onWidthChanged: {
        $app.setWinWidth(width)
        if (!isWin)
            saveWindowSize()
    }
    onHeightChanged: {
        if (!isWin)
            saveWindowSize()
    }

    Component.onCompleted: {
        global_timer.start()
        global_timer2.start()
        $app.setWinWidth(width)
        $app.init()
    }
    onFrameSwapped: framed = true
    // A dialog of its own (the import dialog) can leave the window with no focused item when it
    // closes: keys would then reach no list.
    onActiveChanged: {
        if (active && !activeFocusItem)
            pageCall("restoreFocus")
    }
    // Closing the window without a tray, the tray's Quit, Ctrl+Q and a quit request from the
    // system (SIGTERM) end in quitApp(); an open editor saves first.
    onClosing: {
        close.accepted = false
        if ($app.keepInTray())
            hideToTray()
        else
            quitApp()
    }
    // The picture viewer goes with the window, to the tray or out.
    onLeaving: {
        if (imgViewer)
            imgViewer.close()
    }

    Shortcut {
        sequence: StandardKey.Quit
        context: Qt.ApplicationShortcut
        onActivated: window.quitApp()
    }

    Rectangle {
        id: rect
        anchors.fill: parent

        TitleBar {
            id: title_bar
            z: 999
            width: parent.width
            height: window.st_height
            anchors.top: parent.top
            anchors.left: parent.left
            win: window
            visible: window.isWin
        }

        Navigation {
            id: navigation
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.topMargin: window.st_height
            width: UI.nav_width
            height: parent.height - window.st_height
        }

        Loader {
            id: pageLoader
            z: 1
            width: parent.width - navigation.width
            height: parent.height - window.st_height - status_bar.height
            anchors.left: navigation.right
            anchors.top: parent.top
            anchors.topMargin: window.st_height
            source: "Collect/Collect.qml"
            focus: true
            onLoaded: {
                if (item && typeof item.init === "function" && window.app_data)
                    item.init(window.app_data)
            }
            Keys.onPressed: navigation.onKeysPressed(event)
        }

        StatusBar {
            id: status_bar
            z: 2
            anchors.left: navigation.right
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: implicitHeight
        }

        WinEdge {
            edge: Qt.LeftEdge
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
        WinEdge {
            edge: Qt.TopEdge
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }
        WinEdge {
            edge: Qt.RightEdge
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
        WinEdge {
            edge: Qt.BottomEdge
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    // Behind the picture viewer the window darkens; a click there closes the viewer.
    Rectangle {
        objectName: "viewer_backdrop"
        anchors.fill: parent
        z: 1000
        visible: window.imgViewer !== null && window.imgViewer.visible
        color: UI.c_viewer_backdrop
        MouseArea {
            anchors.fill: parent
            onClicked: window.imgViewer.close()
        }
    }

    Loader {
        id: about_loader
        anchors.fill: parent
        active: window.framed
        asynchronous: true
        sourceComponent: Component {
            About {}
        }
    }

    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        function onSt(type, tip) {
            Com.st(type, tip)
        }
        function onTipsInfo(txt) {
            if (Com.isDebug)
                Com.trace("tipsInfo", txt)
            tips_info_loader.active = true
            tips_info_loader.item.popup(txt)
        }
        function onKey(e) {
            navigation.onKeysPressed(e)
        }
    }

    QtObject {
        id: import_dir_answer
        objectName: "import_dir_answer"
        function onGetLastPath(arr) {
            var p = arr && arr.length > 0 && arr[0] ? String(arr[0]) : ""
            var dir = p.lastIndexOf("/") > 0 ? p.substring(0, p.lastIndexOf("/")) : ""
            if (fileDialog)
                fileDialog.openAt(dir !== "" ? Com.fileUrl(dir) : "")
        }
    }

    Timer {
        id: global_timer
        property int round_st: 3
        property int round_check_import: 6
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (window.st !== 0) {
                round_st -= 1
                if (round_st <= 0) {
                    Com.stTitle(0, "")
                    round_st = 3
                }
            }
            round_check_import -= 1
            if (round_check_import <= 0) {
                $app.checkImport()
                // The page lists what an import of the changed file brought.
                pageCall("importChecked")
                round_check_import = 6
            }
        }
    }

    Timer {
        id: global_timer2
        interval: 500
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            $app.checkTmpFile()
            if (window.canWallpaper)
                $app.checkWallpaper()
            $app.checkExport()
        }
    }

    // The longest the program waits for an editor's save when it ends.
    Timer {
        id: quit_timer
        interval: 3000
        onTriggered: $app.close()
    }

    Loader {
        id: tips_new_v_loader
        anchors.fill: parent
        active: window.framed
        asynchronous: true
        sourceComponent: Component {
            Tips {
                onClosed: pageLoader.forceActiveFocus()
            }
        }
    }

    Loader {
        id: tips_info_loader
        anchors.fill: parent
        active: window.framed
        sourceComponent: Component {
            TipsInfo {}
        }
    }

    DropArea {
        anchors.fill: parent
        onDropped: window.onDropped(drop)
    }

    // The platform dialogs, each in a file of its own: their module loads after the first frame.
    Loader {
        id: file_dialog_loader
        active: window.framed
        asynchronous: true
        source: "com/ImportDialog.qml"
    }

    Loader {
        id: folder_dialog_loader
        active: window.framed
        asynchronous: true
        source: "com/ChooseFolderDialog.qml"
    }

    Loader {
        id: normal_file_dialog_loader
        active: window.framed
        asynchronous: true
        source: "com/ChooseFileDialog.qml"
    }
}
