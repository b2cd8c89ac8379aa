import QtQuick 2.15
import QtQuick.Controls 2.15
import "com.js" as Com
import "ui.js" as UI
import "requests.js" as Req

// One item (a picked item, a book note or the item of an exchange file) over the page: its main
// image, the whole rendered text with live links, its tags, the note's extra line, "[id]" and the
// times. Links to other items keep a back stack. Everything about the screen that opened it comes
// through the delegate: onClose(), getTagManager(), openEditPopup(add, pk), getData(id, cb),
// next(shown), previous(shown) (shown: the map on view), and optionally canEdit() and
// importFile().
Rectangle {
    id: root

    property var pk: null
    property real scrollStep: 0.025
    // Where the links came from, newest last: {id, own}; own entries are fetched through the
    // delegate (a note of the books screen), the others are picked items.
    property var stack: []
    property var delegate: null
    property alias text: text_area
    property alias tagLine: tag_line
    // The item loads: only the answer to the latest one is shown.
    property var loads: new Req.Requests()
    // Whether the menu offers editing; set when the menu opens.
    property bool canEdit: false
    // Whether the shown item came through the delegate (see stack).
    property bool shownOwn: false

    function op(p) {
        root.pk = p
        if (Com.isDebug && p)
            Com.trace("Detail.qml op", p.id, "jm", p.jm, "file", !!p.file)
        open()
    }
    function open() {
        visible = true
        scroll.forceActiveFocus()
    }
    function close() {
        finder.visible = false
        visible = false
        if (delegate)
            delegate.onClose()
    }
    function cl() {
        pk = null
        shownOwn = false
        stack = []
        loads.reset()
    }
    function update(p) {
        root.pk = p
        op(p)
    }
    function show(p, cb) {
        updateTags(p.tags)
        op(p)
        setToTop()
        if (cb)
            cb(p)
    }
    // Fetches an item and shows it; picked items come from the store, anything else (own) from
    // the delegate. Only the answer to the latest load is shown.
    function load(id, own, cb) {
        id = Number(id)
        if (!(id > 0))
            return
        loads.reset()
        var r = loads.stamp({
                                "id": id
                            })
        var f = function (p) {
            if (!loads.fresh(r) || !p)
                return
            shownOwn = own
            show(p, cb)
        }
        if (own) {
            if (delegate)
                delegate.getData(id, f)
        } else {
            $app.getPK(id, Com.putFunc(function (m) {
                f(Com.convPK(1, 1, m))
            }))
        }
    }
    // The opener's items come through its delegate.
    function reloadData(id, cb) {
        load(id, !!delegate && typeof delegate.getData === "function", cb)
    }
    function isOwn() {
        return shownOwn
    }
    function reopen() {
        if (stack.length === 0)
            return false
        var e = stack[stack.length - 1]
        pop()
        load(e.id, e.own)
        return true
    }
    function push(id) {
        var s = stack.slice()
        s.push({
                   "id": Number(id),
                   "own": isOwn()
               })
        stack = s
    }
    function pop() {
        var s = stack.slice()
        s.pop()
        stack = s
    }
    // A reference to another item: references always name picked items.
    function openItem(id) {
        id = Number(id)
        if (!(id > 0) || (pk && Number(pk.id) === id && !pk.bk))
            return
        var from = pk ? {
                            "id": Number(pk.id),
                            "own": isOwn()
                        } : null
        load(id, false, function () {
            if (from && from.id > 0) {
                var s = stack.slice()
                s.push(from)
                stack = s
            }
        })
    }
    function onLink(link) {
        link = String(link || "")
        if (link === "")
            return
        if (Com.isNumber(link))
            openItem(link)
        else if (Com.isFile(link))
            $app.openDir(link)
        else
            Qt.openUrlExternally(link)
    }
    function updateTags(tags) {
        if (Com.isDebug)
            Com.trace("Detail.qml updateTags", tags)
        tag_line.update(tags)
    }
    function editable() {
        return !!pk && !pk.file && !pk.jm && !!delegate && typeof delegate.canEdit === "function"
                && delegate.canEdit()
    }
    function edit() {
        if (!editable())
            return
        push(pk.id)
        delegate.openEditPopup(false, pk)
    }
    function outEdit() {
        if (!pk || pk.file || !(pk.id > 0))
            return
        if (pk.bk)
            $app.openInExternal(1, pk.id, 1)
        else if (!pk.jm)
            $app.openInExternal(1, pk.id)
    }
    function openImgView() {
        if (!pk || pk.jm)
            return
        var v = window.viewer()
        v.delegate = {
            "setIndex": function (i) {},
            // Back from the pictures, the keys work the detail view again.
            "onClose": function () {
                if (root.visible)
                    scroll.forceActiveFocus()
            },
            "getCurrentIndex": function () {
                return 0
            },
            "previous": function () {
                return null
            },
            "next": function () {
                return null
            }
        }
        if (v.append(pk) > 0)
            v.open()
    }
    // Stores the previewed exchange file once: the preview closes as the import starts.
    function importFile() {
        if (!pk || !pk.file || !delegate || typeof delegate.importFile !== "function")
            return
        delegate.importFile()
        close()
    }
    function txt() {
        return text_area.text
    }
    function select(i, k) {
        if (i >= 0 && k) {
            text_area.cursorPosition = i
            text_area.moveCursorSelection(i + k.length, TextEdit.SelectCharacters)
            // Keep the hit in view.
            var r = text_area.positionToRectangle(i)
            var h = col.height + 30
            if (h > scroll.height)
                scrollTo(Math.max(0, Math.min(1 - scroll.height / h, (text_area.y + r.y - 40) / h)))
        }
    }
    function clearSelect() {
        text_area.deselect()
    }
    // The next hit of k in the shown text from position from, wrapping once; -1 when none.
    function findNext(k, from) {
        if (!k)
            return -1
        var plain = text_area.getText(0, text_area.length).toLowerCase()
        var key = String(k).toLowerCase()
        var i = plain.indexOf(key, from)
        if (i < 0 && from > 0)
            i = plain.indexOf(key)
        return i
    }
    function find(k, from) {
        var i = findNext(k, from)
        if (i >= 0)
            select(i, k)
        else
            clearSelect()
        return i
    }
    function findAgain() {
        finder.at = find(finder_input.text, finder.at + 1)
    }
    function openFinder() {
        finder.visible = true
        finder_input.selectAll()
        finder_input.forceActiveFocus()
    }
    function closeFinder() {
        finder.visible = false
        clearSelect()
        scroll.forceActiveFocus()
    }
    function scrollTo(pos) {
        scrollBar.position = pos
    }
    function setToTop() {
        scrollTo(0)
    }
    function setToBottom() {
        scrollBar.stepSize = 1
        scrollBar.increase()
        scrollBar.stepSize = scrollStep
    }
    function setToUp() {
        scrollBar.decrease()
    }
    function setToDown() {
        scrollBar.increase()
    }
    // The shown text: the whole rendered text; of an encrypted item only its short preview.
    function shownText(p) {
        if (!p)
            return ""
        if (p.jm) {
            var s = Com.text(p.simple_cont)
            s = s.length > 30 ? s.substring(0, 30) + "..." : s
            return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        }
        return Com.text(p.html)
    }
    function onKeysPressed(event) {
        var ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        var alt = (event.modifiers & Qt.AltModifier) !== 0
        var ret = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        event.accepted = true
        // The steps start from the item shown, which a link may have led away from the list's
        // current row.
        if (ctrl && event.key === Qt.Key_J) {
            if (delegate && typeof delegate.next === "function")
                window.openDetail(delegate.next(pk))
        } else if (ctrl && event.key === Qt.Key_K) {
            if (delegate && typeof delegate.previous === "function")
                window.openDetail(delegate.previous(pk))
        } else if (event.key === Qt.Key_Home) {
            setToTop()
        } else if (event.key === Qt.Key_End) {
            setToBottom()
        } else if (event.key === Qt.Key_J && !ctrl) {
            setToDown()
        } else if (event.key === Qt.Key_K && !ctrl) {
            setToUp()
        } else if (ctrl && alt && ret) {
            outEdit()
        } else if (ctrl && ret) {
            edit()
        } else if (event.key === Qt.Key_Left) {
            reopen()
        } else if (ctrl && event.key === Qt.Key_F) {
            openFinder()
        } else if (ctrl && event.key === Qt.Key_A) {
            text_area.selectAll()
        } else if (ctrl && event.key === Qt.Key_C && text_area.selectedText !== "") {
            text_area.copy()
        } else if ((ctrl && event.key === Qt.Key_W) || event.key === Qt.Key_Escape) {
            close()
        } else if (ret) {
            openImgView()
        } else {
            event.accepted = false
        }
    }

    width: parent ? parent.width - UI.nav_width : 0
    // It leaves the window's status area at the bottom in sight.
    height: parent ? parent.height - UI.main_st_height - UI.status_height : 0
    x: parent ? parent.width - width : 0
    y: UI.main_st_height
    visible: false
    color: UI.c_page_bg

    ScrollView {
        id: scroll
        objectName: "detail_scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: col.height + 30
        clip: true
        focus: true
        ScrollBar.vertical: scrollBar
        Keys.onPressed: {
            if (event.key === Qt.Key_Up && !(event.modifiers & Qt.ControlModifier)) {
                root.setToUp()
                event.accepted = true
                return
            }
            if (event.key === Qt.Key_Down && !(event.modifiers & Qt.ControlModifier)) {
                root.setToDown()
                event.accepted = true
                return
            }
            root.onKeysPressed(event)
        }

        Column {
            id: col
            x: 10
            y: 10
            width: scroll.width - 20
            spacing: UI.ui_pk_cont_space

            MyImage {
                id: img
                objectName: "detail_img"
                z: 1
                img_radius: 5
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !!root.pk && root.pk.img !== ""
                source: !root.pk || root.pk.img === "" ? "" : (root.pk.jm ? Com.img_logo : root.pk.img_path)
                property var size: !root.pk ? [0, 0] : root.pk.jm ? [48, 48] : Com.calImgSizeByWidth(
                                                                      root.pk.src_w, root.pk.src_h,
                                                                      root.width - 100)
                width: size[0]
                height: size[1]
            }

            TextArea {
                id: text_area
                objectName: "detail_text"
                x: 10
                z: 1
                width: col.width - 30
                padding: 0
                readOnly: true
                textFormat: TextEdit.RichText
                renderType: Text.NativeRendering
                selectByMouse: true
                persistentSelection: true
                activeFocusOnPress: false
                selectionColor: UI.c_selection
                selectedTextColor: UI.c_text_light
                font.family: UI.font_family
                font.pointSize: UI.ui_font_pk
                color: UI.c_text
                wrapMode: TextEdit.Wrap
                background: null
                text: root.shownText(root.pk)
                onLinkActivated: root.onLink(link)
                // A pointing hand over links.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                }
            }

            // A highlight's typed notes, under its text.
            Text {
                objectName: "detail_remarks"
                x: 10
                width: col.width - 30
                visible: !!root.pk && !!root.pk.remarks
                text: root.pk && root.pk.remarks ? root.pk.remarks : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignRight
                font.family: UI.font_family
                font.pointSize: UI.ui_font_pk
                color: UI.c_remark
            }

            Row {
                anchors.right: parent.right
                layoutDirection: Qt.RightToLeft
                TagLine {
                    id: tag_line
                    objectName: "detail_tag_line"
                    width: col.width
                    layoutDirection: Qt.RightToLeft
                    tag_ids: root.pk ? root.pk.tags : ""
                }
            }

            Text {
                objectName: "detail_extra"
                width: col.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                visible: root.pk && root.pk.extra ? true : false
                text: root.pk && root.pk.extra ? root.pk.extra : ""
                font.family: UI.font_family
                font.pointSize: UI.detail_time_font_size
                color: UI.c_muted
            }

            Row {
                anchors.right: parent.right
                layoutDirection: Qt.RightToLeft
                spacing: 10

                Text {
                    objectName: "detail_id"
                    visible: !!root.pk && root.pk.id > 0
                    text: root.pk ? "[" + root.pk.id + "]" : ""
                    font.family: UI.font_family
                    font.pointSize: UI.detail_time_font_size
                    color: UI.c_muted
                }
                Text {
                    objectName: "detail_lst"
                    visible: !!root.pk && root.pk.lst > 0
                    text: root.pk && root.pk.lst > 0 ? Com.viewTime(root.pk.lst) + " " + qsTr("up ") : ""
                    font.family: UI.font_family
                    font.pointSize: UI.detail_time_font_size
                    color: UI.c_muted
                }
                Text {
                    objectName: "detail_time"
                    visible: !!root.pk && root.pk.time > 0
                    text: root.pk && root.pk.time > 0 ? Com.viewTime(root.pk.time) + " " + qsTr(
                                                            "created ") : ""
                    font.family: UI.font_family
                    font.pointSize: UI.detail_time_font_size
                    color: UI.c_muted
                }
            }
        }
    }

    ScrollBar {
        id: scrollBar
        parent: root
        anchors.top: root.top
        anchors.right: root.right
        anchors.bottom: root.bottom
        stepSize: root.scrollStep
        policy: ScrollBar.AsNeeded
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: {
            root.canEdit = root.editable()
            mi_picture_model.visible = !!root.pk && !root.pk.jm && (root.pk.img !== ""
                                                                   || root.pk.imgs !== "")
            menu_right.popup()
        }
    }

    // An item read from an exchange file is stored only on request.
    Btn {
        id: btn_import
        objectName: "detail_import"
        visible: !!root.pk && root.pk.file !== "" && !finder.visible
        z: 5
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        anchors.rightMargin: 20
        width: t.implicitWidth + 2 * UI.ui_date_padding
        height: UI.field_height
        radius: height / 2
        color: UI.c_round_btn
        text: qsTr("Import")
        text_size: UI.btn_font_size
        function click() {
            root.importFile()
        }
    }

    // Find in the shown text: typing selects the first hit, Return the next one.
    Rectangle {
        id: finder
        objectName: "detail_finder"
        visible: false
        z: 5
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        anchors.rightMargin: 20
        width: Math.min(root.width - 40, UI.field_min_width)
        height: UI.field_height
        radius: 4
        color: UI.c_field_bg
        property int at: -1

        TextField {
            id: finder_input
            objectName: "detail_finder_input"
            anchors.fill: parent
            placeholderText: qsTr("Find")
            placeholderTextColor: UI.c_placeholder
            font.family: UI.font_family
            font.pointSize: UI.btn_font_size
            color: UI.c_text_light
            selectByMouse: true
            background: null
            onTextChanged: finder.at = root.find(text, 0)
            Keys.onPressed: {
                if (event.key === Qt.Key_Escape || (event.key === Qt.Key_W
                                                    && (event.modifiers & Qt.ControlModifier))) {
                    event.accepted = true
                    root.closeFinder()
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    root.findAgain()
                }
            }
        }
    }

    WideMenu {
        id: menu_right
        objectName: "detail_menu"
        MenuItem {
            id: mi_import
            objectName: "mi_import"
            visible: !!root.pk && root.pk.file !== ""
            height: visible ? implicitHeight : 0
            text: qsTr("Import")
            onTriggered: root.importFile()
        }
        MenuSeparator {
            visible: mi_import.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: mi_edit
            objectName: "mi_edit"
            visible: root.canEdit
            height: visible ? implicitHeight : 0
            text: qsTr("Edit") + " (Ctrl+Enter)"
            onTriggered: root.edit()
        }
        MenuItem {
            id: mi_out_edit
            objectName: "mi_out_edit"
            visible: !!root.pk && root.pk.file === "" && root.pk.id > 0 && (!root.pk.jm || !!root.pk.bk)
            height: visible ? implicitHeight : 0
            text: qsTr("Out Edit") + " (Ctrl+Alt+Enter)"
            onTriggered: root.outEdit()
        }
        MenuSeparator {
            visible: mi_edit.visible || mi_out_edit.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: mi_picture_model
            objectName: "mi_picture_model"
            height: visible ? implicitHeight : 0
            text: qsTr("Picture Model") + " (Enter)"
            onTriggered: root.openImgView()
        }
        MenuSeparator {
            visible: mi_picture_model.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: qsTr("Find") + " (Ctrl+F)"
            onTriggered: root.openFinder()
        }
        MenuItem {
            text: qsTr("Close") + " (Esc)"
            onTriggered: root.close()
        }
        onClosed: {
            if (root.visible && !finder.visible)
                scroll.forceActiveFocus()
        }
    }
}
