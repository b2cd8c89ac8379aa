import QtQuick 2.15
import QtQuick.Controls 2.15
import "../com"
import "../com/com.js" as Com
import "../com/ui.js" as UI
import "../com/tag.js" as Tag
import "Collect.js" as Collect

// The collections screen: folders with their counts on the left, the items of the current folder
// on the right. The logic lives in Collect.js.
Rectangle {
    id: root

    property var tagCom: Qt.createComponent(Qt.resolvedUrl("../com/Tag.qml"))
    property var tagManager: new Tag.TagManager(tagCom, Com.type_pk, search_bar, tag_view,
                                                col_list_view, new Collect.PKTagDelegate())
    property int sorting_col_index: 0
    property int pre_cid: 0
    property int pre_pkid: 0
    property int wallpaper_cid: 0
    // Set while the folder rows are replaced, so the current-row change loads nothing.
    property bool loading_cols: false

    signal st(int type, string tip)
    signal key(var e)
    signal tipsInfo(string txt)

    // Called by the window.
    function init(data) {
        Collect.init(data)
    }
    function fuckFocus() {
        Collect.fuckFocus()
    }
    function hasNewPK(col) {
        Collect.hasNewPK(col)
    }
    function onUpdatePK(pk) {
        var row = Collect.pkRowById(pk.id)
        if (row >= 0) {
            var keys = ["simple_cont", "cont", "simple_html", "html", "lst"]
            for (var i = 0; i < keys.length; i++) {
                if (pk[keys[i]] !== undefined)
                    pk_list_model.setProperty(row, keys[i], pk[keys[i]])
            }
        }
        if (window.hasDetail() && detailView.visible && detailView.pk && detailView.pk.id === pk.id)
            detailView.update(pk)
        if (typeof edit_pk_popup !== "undefined" && edit_pk_popup.bid === pk.id)
            edit_pk_popup.updateText(pk.cont)
    }

    // Answers of the native side.
    function onGetCollects(list) {
        Collect.onGetCollects(list)
    }
    function onMoved(colIndex) {
        Collect.onMoved(colIndex)
    }
    function onGetNewPKList(list) {
        Collect.onGetNewPKList(list)
    }

    // Used by the rows.
    function viewCont(jm, cont, detail) {
        return Collect.viewCont(jm, cont, detail)
    }
    function openMenu(row) {
        Collect.openMenu(row)
    }
    function openEditPopup(add, pk) {
        Collect.openEditPopup(add, pk)
    }
    function openColMenu() {
        wallpaper_item.text = Number(wallpaper_cid) > 0 && Collect.currentCol()
                && Number(Collect.currentCol().id) === Number(wallpaper_cid)
                ? qsTr("Cancel Wallpaper Folder") : qsTr("As Wallpaper Folder")
        colRightMenu.popup()
    }
    function onColStroke(index, line) {
        Collect.onColStroke(index, line)
    }
    function ensureYes(row) {
        Collect.ensureYes(row)
    }
    function ensureNo(row) {
        Collect.ensureNo(row)
    }

    color: "#282828"

    Component.onCompleted: {
        col_list_view.forceActiveFocus()
        tagManager.initData()
    }

    ListModel {
        id: col_list_model
    }

    ListModel {
        id: pk_list_model
    }

    TextField {
        id: search_bar
        anchors.top: parent.top
        anchors.left: parent.left
        width: col_list.width
        height: 40
        placeholderText: qsTr("Search...")
        placeholderTextColor: "#808080"
        font.family: "Arial"
        font.pointSize: UI.btn_font_size
        color: "white"
        selectByMouse: true
        background: Rectangle {
            color: "#222"
        }
        onTextChanged: Collect.refreshAll(true)
        Keys.onPressed: {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return
                    || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                event.accepted = true
                col_list_view.forceActiveFocus()
            }
        }
    }

    Rectangle {
        id: col_list
        anchors.top: search_bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 160
        color: "#282828"
        clip: true

        MyList {
            id: col_list_view
        objectName: "col_list_view"
            anchors.fill: parent
            showHighligh: true
            highColor: "#000"
            focus: true
            model: col_list_model
            header: col_list_header
            delegate: ComponentCol {}
            onCurrentIndexChanged: Collect.onColCurrentChanged()
            Keys.onPressed: Collect.onKeysPressed(event)
            ScrollBar.vertical: ScrollBar {}
        }

        Component {
            id: col_list_header
            Btn {
                width: col_list.width
                text: qsTr("Add Folder")
                text_size: UI.btn_font_size
                color: "#808080"
                radius: 1
                function click() {
                    Collect.onBtnClick_addCol()
                }
            }
        }

        MouseArea {
            id: handle
            property real startX: 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 10
            hoverEnabled: true
            cursorShape: Qt.SizeHorCursor
            onPressed: startX = mapToItem(root, mouse.x, 0).x
            onPositionChanged: {
                if (!(startX > 0) || !pressed)
                    return
                var x = mapToItem(root, mouse.x, 0).x
                var d = x - startX
                if (d < 0)
                    col_list.width = Math.max(100, col_list.width + d)
                else
                    col_list.width = Math.min(root.width * 2 / 3, col_list.width + d)
                startX = x
            }
            onReleased: {
                startX = 0
                $app.set($app.ENV_K_LAST_COLLECT_LEFT_WIDTH, String(Math.floor(col_list.width)))
            }
        }
    }

    Rectangle {
        id: pk_list
        objectName: "pk_list"
        anchors.left: col_list.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: "white"

        // Answers and the delegate of the detail view.
        function pushPK(list) {
            Collect.pushPK(list)
        }
        function next() {
            return Collect.pkNext()
        }
        function previous() {
            return Collect.pkPrevious()
        }
        function onClose() {
            col_list_view.forceActiveFocus()
        }
        function getTagManager() {
            return tag_view.tagManager
        }
        function openEditPopup(add, pk) {
            Collect.openEditPopup(add, pk)
        }
        function getData(id, cb) {
            $app.getPK(id, Com.putFunc(function (pk) {
                cb(Com.convPK(1, 1, pk))
            }))
        }
        function showRow(i) {
            pk_list_view.currentIndex = i
            pk_list_view.positionViewAtIndex(i, ListView.Contain)
        }
        function openFinder() {
            if (typeof finder !== "undefined")
                finder.open()
        }

        MyList {
            id: pk_list_view
        objectName: "pk_list_view"
            anchors.fill: parent
            model: pk_list_model
            delegate: ComponentPK {}
            footer: pk_list_more_btn
            // Room under the last row for the round buttons, so its time stays readable.
            bottomMargin: 54
            cacheBuffer: 2000
            ScrollBar.vertical: ScrollBar {}
        }

        Component {
            id: pk_list_more_btn
            MoreBtn {
                width: pk_list_view.width
                function click() {
                    if (pk_list_view.footer)
                        Collect.loadPk()
                }
            }
        }

        Component {
            id: pkNoMoreBtn
            Rectangle {
                width: pk_list_view.width
                height: 30
                color: "transparent"
            }
        }

        Column {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            spacing: 10
            z: 2

            Btn {
                id: btn_tag
                width: 35
                height: 35
                radius: width / 2
                text: "#"
                text_size: UI.book_btn_tag_font_size
                color: Qt.rgba(0, 0, 0, 0.9)
                function click() {
                    root.tagManager.openTagView()
                }
            }

            Btn {
                id: btn_add
                width: 35
                height: 35
                radius: width / 2
                text: "+"
                text_voff: -2
                text_size: UI.book_btn_add_font_size
                color: Qt.rgba(0, 0, 0, 0.9)
                function click() {
                    Collect.openEditPopup(1)
                }
            }
        }
    }

    Menu {
        id: colRightMenu
        MenuItem {
            text: qsTr("Edit")
            onTriggered: Collect.openRenameCol()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Delete")
            onTriggered: Collect.delCol()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Generate PDF")
            onTriggered: Collect.genColFile(Com.file_type_pdf)
        }
        MenuItem {
            text: qsTr("Generate HTML")
            onTriggered: Collect.genColFile(Com.file_type_html)
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Export Single VY")
            onTriggered: Collect.genColFile(Com.file_type_vy, 0)
        }
        MenuItem {
            text: qsTr("Export Batch VY")
            onTriggered: Collect.genColFile(Com.file_type_vy, 1)
        }
        MenuSeparator {
            visible: window.isWin
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: wallpaper_item
            visible: window.isWin
            height: visible ? implicitHeight : 0
            onTriggered: Collect.toggleWallpaper()
        }
    }

    Menu {
        id: menu_right_pk
        MenuItem {
            text: qsTr("Out Edit") + " (Ctrl+Alt+Enter)"
            onTriggered: Collect.openOutEdit()
        }
        MenuSeparator {
            visible: mi_cp_main_img.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: mi_cp_main_img
            text: qsTr("Copy main image") + " (Ctrl+" + Com.getWinKey() + "+C)"
            height: visible ? implicitHeight : 0
            onTriggered: Collect.copyPK(0)
        }
        MenuItem {
            id: mi_cp_link
            text: qsTr("Copy main image link") + " (Ctrl+Alt+C)"
            height: visible ? implicitHeight : 0
            onTriggered: Collect.copyPK(1)
        }
        MenuSeparator {
            visible: mi_cont.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: mi_cont
            text: qsTr("Copy content") + " (Ctrl+Shift+C)"
            height: visible ? implicitHeight : 0
            onTriggered: Collect.copyPK(2)
        }
        MenuSeparator {}
        MenuItem {
            id: mi_del
            text: qsTr("Delete") + " (Backspace/Del)"
            onTriggered: Collect.askDelete()
        }
        MenuSeparator {
            visible: mi_exp_pdf.visible
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: mi_exp_pdf
            text: qsTr("Export PDF")
            height: visible ? implicitHeight : 0
            onTriggered: Collect.genPKFile(Com.file_type_pdf)
        }
        MenuItem {
            id: mi_exp_html
            text: qsTr("Export HTML")
            height: visible ? implicitHeight : 0
            onTriggered: Collect.genPKFile(Com.file_type_html)
        }
        MenuItem {
            id: mi_exp_vy
            text: qsTr("Export VY")
            height: visible ? implicitHeight : 0
            onTriggered: Collect.genPKFile(Com.file_type_vy)
        }
        onClosed: col_list_view.forceActiveFocus()
    }

    TagView {
        id: tag_view
        objectName: "tag_view"
        tagManager: root.tagManager
        function onTagList(all, list) {
            tagManager.loadTagList(all, list)
            if (col_list_model.count === 0 && Collect.colReqs.length === 0)
                Collect.loadCollects()
        }
        function onAddTag(st, tag) {
            clearInput()
        }
        function onDelete(tid, ref) {
            tagManager.delTagInView(tid, ref)
        }
    }

    MyFieldPopup {
        id: col_edit_popup
        objectName: "col_edit_popup"
        property bool add: false
        property int editId: 0
        function submit() {
            Collect.submitCol(add)
        }
        function cancel() {
            close()
            col_list_view.forceActiveFocus()
            add = false
        }
        function onAdded(err, c) {
            Collect.onColAdded(err, c)
        }
        function onUpdated(err) {
            Collect.onColUpdated(err)
        }
    }

    EnsurePopup {
        id: ensure_popup
        objectName: "ensure_popup"
        function onSure(y) {
            Collect.onSure(y)
        }
        function onDeleted(ref) {
            Collect.onDeleted(ref)
        }
    }
}
