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
    property var tagManager: Collect.makeTagManager()
    // The two lists (rows.js): the folders and the items of the current folder.
    readonly property var colRows: Collect.makeColRows()
    readonly property var pkRows: Collect.makePkRows()
    property int sorting_col_index: 0
    property int pre_cid: 0
    property int pre_pkid: 0
    property int wallpaper_cid: 0
    // Set while the folder rows are replaced, so the current-row change loads nothing.
    property bool loading_cols: false
    // A page of items is on its way: the list is not known to be empty yet.
    property bool pk_pending: false
    // The row the item menu was opened on, and what its entries then offer.
    property int menu_row: -1
    property var menu_pk: menu_row >= 0 && menu_row < pk_list_model.count ? pk_list_model.get(
                                                                                menu_row) : null
    property bool menu_plain: !!menu_pk && !menu_pk.jm
    property bool menu_has_img: menu_plain && Com.text(menu_pk.img) !== ""
    property bool menu_has_text: menu_plain && Com.text(menu_pk.simple_cont) !== ""
    property bool menu_can_lock: !!menu_pk && (Com.text(menu_pk.simple_cont) !== ""
                                               || Com.text(menu_pk.img) !== "")
    // The editor's session (session.js): what it last stored, its saves and its close.
    readonly property var editSession: Collect.makeEditSession()
    // The screen's logic, for the Qt Quick tests to read its requests in flight.
    readonly property var logic: Collect
    // The menus and popups are made the first time they are needed (itemMenu(), folderMenu(),
    // editor(), folderPrompt(), ensurePopup(), finder()) and kept; until then these read null.
    property var pkMenu: null
    property var colMenu: null
    property var pkEditor: null
    property var colPrompt: null
    property var deletePrompt: null
    property var findBar: null
    // The tag panel, made on its first opening (tagView()).
    property var tagPanel: null

    signal st(int type, string tip)
    signal key(var e)
    signal tipsInfo(string txt)

    // Makes one of the screen's menus or popups; null (and a log line) when it cannot be made.
    function makeOnce(com) {
        var o = com.createObject(root)
        if (!o)
            console.error("cannot make", com.errorString())
        return o
    }
    function itemMenu() {
        if (!pkMenu)
            pkMenu = makeOnce(pk_menu_com)
        return pkMenu
    }
    // Whether the folder in row r can take one step d (-1 up, 1 down): neither it nor the row
    // it would trade places with is the default folder.
    function canMoveFolder(r, d) {
        var o = r + d
        if (r < 0 || o < 0 || r >= col_list_model.count || o >= col_list_model.count)
            return false
        return Number(col_list_model.get(r).i) !== 0 && Number(col_list_model.get(o).i) !== 0
    }
    function moveFolder(d) {
        var r = col_list_view.currentIndex
        if (canMoveFolder(r, d))
            Collect.sortCol(r, r + d)
    }

    function folderMenu() {
        if (!colMenu)
            colMenu = makeOnce(col_menu_com)
        return colMenu
    }
    function editor() {
        if (!pkEditor)
            pkEditor = makeOnce(editor_com)
        return pkEditor
    }
    function folderPrompt() {
        if (!colPrompt)
            colPrompt = makeOnce(col_prompt_com)
        return colPrompt
    }
    function ensurePopup() {
        if (!deletePrompt)
            deletePrompt = makeOnce(ensure_com)
        return deletePrompt
    }
    function finder() {
        if (!findBar)
            findBar = makeOnce(finder_com)
        return findBar
    }
    function tagView() {
        if (!tagPanel)
            tagPanel = makeOnce(tag_view_com)
        return tagPanel
    }
    // The editor when it is made and open, else null.
    function shownEditor() {
        return pkEditor && pkEditor.visible ? pkEditor : null
    }

    // Called by the window.
    function init(data) {
        Collect.init(data)
    }
    function restoreFocus() {
        Collect.restoreFocus()
    }
    function hasNewPK(col) {
        Collect.hasNewPK(col)
    }
    // The folders and items anew, as stored now.
    function reload() {
        Collect.loadCollects()
    }
    // Another computer's changes arrived: the folders and items afresh, the current folder and
    // item kept where they are still there.
    function synced() {
        Collect.refreshAll(true)
    }
    function onUpdatePK(pk) {
        var row = pkRows.byId(pk.id)
        if (row >= 0 && pkRows.get(row).jm_ensure) {
            // The text changed under a pending encryption: its result is no longer the item's.
            Collect.ensureNo(row)
            root.tipsInfo(qsTr("The item changed; encrypt it again."))
        } else if (row >= 0) {
            var props = ({})
            var keys = ["simple_cont", "cont", "simple_html", "html", "lst", "jm", "img"]
            for (var i = 0; i < keys.length; i++) {
                if (pk[keys[i]] !== undefined)
                    props[keys[i]] = pk[keys[i]]
            }
            // Locked or unlocked elsewhere (the command-line tool): its image has a new name.
            if (pk.img !== undefined)
                props["img_path"] = Com.imgUrl(Com.text(pk.img))
            pkRows.set(row, props)
        }
        var d = window.shownDetail()
        if (d && d.pk && d.pk.id === pk.id)
            d.update(pk)
        var e = shownEditor()
        if (e && e.bid === Number(pk.id))
            e.updateText(pk.cont)
    }

    // Called by the window before it closes: true when an open editor is saving and done() will
    // be called once its text is stored.
    function saveBeforeClose(done) {
        return Collect.saveBeforeClose(done)
    }

    // Called by the window when it hides: an open editor saves what it holds.
    function saveNow() {
        editSession.save()
    }

    // Answers of the native side.
    function onGetCollects(list) {
        Collect.onGetCollects(list)
    }
    function onCountCollects(list) {
        Collect.onCountCollects(list)
    }
    function onMoved(colIndex, moved) {
        Collect.onMoved(colIndex, moved)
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
    function openItem(id) {
        Collect.openItem(id)
    }
    // The keys of the lists.
    function onKeysPressed(event) {
        Collect.onKeysPressed(event)
    }
    function onColStroke(index, line) {
        Collect.onColStroke(index, line)
    }

    color: UI.c_side_bg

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
        placeholderTextColor: UI.c_placeholder
        font.family: UI.font_family
        font.pointSize: UI.btn_font_size
        color: UI.c_text_light
        selectByMouse: true
        background: Rectangle {
            color: UI.c_field_bg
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

    // Room for a folder name of 16 letters beside a six-digit count at the start; the user
    // drags the column's right edge to change it, and the width is kept.
    TextMetrics {
        id: col_name_metrics
        font.family: UI.font_family
        font.bold: true
        font.pointSize: UI.col_font_size
        text: "Reading list 202"
    }
    TextMetrics {
        id: col_count_metrics
        font.family: UI.font_family
        font.pointSize: UI.total_font_size
        text: "000000"
    }

    Rectangle {
        id: col_list
        objectName: "col_list"
        anchors.top: search_bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: Math.min(root.width * 2 / 3, Math.ceil(col_name_metrics.advanceWidth
                                                       + col_count_metrics.advanceWidth
                                                       + UI.ui_col_gap + 20))
        color: UI.c_side_bg
        clip: true

        MyList {
            id: col_list_view
            objectName: "col_list_view"
            anchors.fill: parent
            showHighligh: true
            highColor: UI.c_col_current
            focus: true
            model: col_list_model
            header: col_list_header
            delegate: ComponentCol {
                width: col_list.width
                name: model.name
                total: model.total
                sorting: index > 0 && index === root.sorting_col_index
                onSelected: {
                    col_list_view.forceActiveFocus()
                    col_list_view.currentIndex = index
                }
                onMenuRequested: root.folderMenu().popup()
                onStroked: Collect.onColStroke(index, line)
            }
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
                color: UI.c_placeholder
                radius: 1
                function click() {
                    Collect.onBtnClick_addCol()
                }
            }
        }

        MouseArea {
            id: handle
            objectName: "col_width_handle"
            property real startX: 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 10
            hoverEnabled: true
            cursorShape: Qt.SizeHorCursor
            ToolTip.visible: containsMouse && !pressed
            ToolTip.delay: UI.tip_delay
            ToolTip.text: qsTr("Drag to change the width of the folders")
            // The edge shows where to take it.
            Rectangle {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: handle.containsMouse || handle.pressed ? 3 : 1
                color: UI.c_col_line
            }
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
        color: UI.c_text_light

        // Answers and the delegate of the detail view, whose steps start from the item it shows.
        function pushPK(list) {
            Collect.pushPK(list)
        }
        function next(shown) {
            return Collect.pkNext(shown && !shown.bk ? shown.id : undefined)
        }
        function previous(shown) {
            return Collect.pkPrevious(shown && !shown.bk ? shown.id : undefined)
        }
        function onClose() {
            col_list_view.forceActiveFocus()
        }
        function getTagManager() {
            return root.tagManager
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
        // The editor is made when it first opens.
        function canEdit() {
            return true
        }

        MyList {
            id: pk_list_view
            objectName: "pk_list_view"
            anchors.fill: parent
            model: pk_list_model
            delegate: ComponentPK {
                width: pk_list_view.width
                showDate: model.visible_date
                dateText: model.date_str
                showTime: model.visible_time
                timeText: model.time_str
                shownText: root.viewCont(model.jm, model.simple_html)
                img: model.img
                imgPath: model.img_path
                imgWidth: model.src_w
                imgHeight: model.src_h
                encrypted: !!model.jm
                asking: !!model.jm_ensure
                tags: model.tags
                tagDelegate: root.tagManager
                current: ListView.isCurrentItem
                onSelected: {
                    pk_list_view.currentIndex = index
                    col_list_view.forceActiveFocus()
                }
                // The text keeps the focus so its selection can be copied.
                onTextPressed: pk_list_view.currentIndex = index
                onTextKeyPressed: {
                    col_list_view.forceActiveFocus()
                    Collect.onKeysPressed(event)
                }
                onLinkActivated: Collect.openLink(link)
                onMenuRequested: Collect.openMenu(index)
                onEditRequested: Collect.openEditPopup()
                onEncryptionAnswered: yes ? Collect.ensureYes(index) : Collect.ensureNo(index)
            }
            footer: pk_list_more_btn
            // The round buttons sit in a lane of their own on the right, over no row.
            anchors.rightMargin: UI.round_btn_lane
            // Rows scrolled out are kept for the ones scrolled in, and only the rows near the
            // view exist: a page of long texts would otherwise keep every row's layout alive.
            reuseItems: true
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
                color: UI.c_none
            }
        }

        Text {
            id: pk_empty_hint
            objectName: "pk_empty_hint"
            anchors.centerIn: pk_list_view
            width: Math.min(pk_list_view.width - 40, implicitWidth)
            // No folder at all is only a search that nothing matches: the default one never goes.
            visible: pk_list_model.count === 0 && !root.pk_pending
                     && (col_list_model.count > 0 || search_bar.text.trim() !== "")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: search_bar.text.trim() !== "" ? qsTr("No items match") : qsTr(
                                                      "This folder is empty. Copy text or an image and press %1 to pick it, drop a file here, or press + to write one.").arg(
                                                      $app.getCfgVal("hot_key_pk"))
            font.family: UI.font_family
            font.pointSize: UI.hint_font_size
            color: UI.c_muted
        }

        Column {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: UI.round_btn_margin
            spacing: UI.round_btn_space
            z: 2

            Btn {
                id: btn_tag
                width: UI.round_btn_size
                height: UI.round_btn_size
                radius: width / 2
                text: "#"
                tip: qsTr("Tags (Ctrl+T)")
                text_size: UI.book_btn_tag_font_size
                color: UI.c_round_btn
                function click() {
                    root.tagManager.openTagView()
                }
            }

            Btn {
                id: btn_add
                width: UI.round_btn_size
                height: UI.round_btn_size
                radius: width / 2
                text: "+"
                tip: qsTr("New item (Ctrl+N)")
                text_voff: -2
                text_size: UI.book_btn_add_font_size
                color: UI.c_round_btn
                function click() {
                    Collect.openEditPopup(1)
                }
            }
        }
    }

    Component {
        id: col_menu_com
        WideMenu {
            objectName: "col_menu"
            MenuItem {
                text: qsTr("Edit")
                onTriggered: Collect.openRenameCol()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "col_menu_delete"
                text: qsTr("Delete")
                onTriggered: Collect.delCol()
            }
            MenuSeparator {}
            // What a stroke over two folder rows does, one step at a time. The default folder
            // stays first.
            MenuItem {
                objectName: "col_menu_up"
                text: qsTr("Move up")
                enabled: root.canMoveFolder(col_list_view.currentIndex, -1)
                onTriggered: root.moveFolder(-1)
            }
            MenuItem {
                objectName: "col_menu_down"
                text: qsTr("Move down")
                enabled: root.canMoveFolder(col_list_view.currentIndex, 1)
                onTriggered: root.moveFolder(1)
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
            MenuItem {
                text: qsTr("Export as Markdown")
                onTriggered: Collect.exportColMarkdown()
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
                visible: window.canWallpaper
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                id: wallpaper_item
                visible: window.canWallpaper
                text: root.wallpaper_cid > 0 && col_list_view.currentIndex >= 0
                      && col_list_view.currentIndex < col_list_model.count
                      && Number(col_list_model.get(col_list_view.currentIndex).id) === root.wallpaper_cid
                      ? qsTr("Cancel Wallpaper Folder") : qsTr("As Wallpaper Folder")
                height: visible ? implicitHeight : 0
                onTriggered: Collect.toggleWallpaper()
            }
        }
    }

    Component {
        id: pk_menu_com
        WideMenu {
            objectName: "menu_right_pk"
            // Each entry and the separator above it follow the row the menu was opened on.
            MenuItem {
                text: qsTr("Detail") + " (Space)"
                onTriggered: Collect.detail()
            }
            MenuItem {
                id: mi_pic_model
                objectName: "mi_pic_model"
                visible: root.menu_plain && (root.menu_pk.img !== "" || Com.text(root.menu_pk.imgs) !== "")
                height: visible ? implicitHeight : 0
                enabled: visible
                text: qsTr("Picture Model") + " (Enter)"
                onTriggered: Collect.openImgView()
            }
            MenuItem {
                objectName: "mi_edit"
                text: qsTr("Edit") + " (Ctrl+Enter)"
                onTriggered: Collect.openEditPopup()
            }
            MenuItem {
                objectName: "mi_out_edit"
                text: qsTr("Out Edit") + " (Ctrl+Alt+Enter)"
                onTriggered: Collect.openOutEdit()
            }
            // What a stroke over a folder row and dragging tags do, from the menu.
            WideMenu {
                id: move_menu
                objectName: "move_menu"
                title: qsTr("Move to")
                Instantiator {
                    model: col_list_model
                    delegate: MenuItem {
                        objectName: "move_menu_entry"
                        text: model.name
                        enabled: !!root.menu_pk && Number(model.id) !== Number(root.menu_pk.cid)
                        onTriggered: Collect.moveToCollect(index)
                    }
                    onObjectAdded: move_menu.insertItem(index, object)
                    onObjectRemoved: move_menu.removeItem(object)
                }
            }
            TagsMenu {
                manager: root.tagManager
            }
            MenuSeparator {
                visible: root.menu_has_img
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                id: mi_cp_main_img
                objectName: "mi_cp_main_img"
                visible: root.menu_has_img
                text: qsTr("Copy main image") + " (Ctrl+" + Com.getWinKey() + "+C)"
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.copyPK(0)
            }
            MenuItem {
                id: mi_cp_link
                objectName: "mi_cp_link"
                visible: root.menu_has_img
                text: qsTr("Copy main image link") + " (Ctrl+Alt+C)"
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.copyPK(1)
            }
            MenuSeparator {
                visible: root.menu_has_text
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                id: mi_cont
                objectName: "mi_cont"
                visible: root.menu_has_text
                text: qsTr("Copy content") + " (Ctrl+Shift+C)"
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.copyPK(2)
            }
            MenuSeparator {}
            MenuItem {
                id: mi_del
                objectName: "mi_del"
                text: qsTr("Delete") + " (Backspace/Del)"
                onTriggered: Collect.askDelete()
            }
            MenuSeparator {
                visible: root.menu_can_lock
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                id: mi_en_de
                objectName: "mi_en_de"
                visible: root.menu_can_lock
                text: qsTr("Encrypt | Decrypt") + " (Ctrl+E)"
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.openEncryptPopup()
            }
            MenuSeparator {
                visible: root.menu_plain
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                id: mi_exp_pdf
                objectName: "mi_exp_pdf"
                visible: root.menu_plain
                text: qsTr("Export PDF")
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.genPKFile(Com.file_type_pdf)
            }
            MenuItem {
                id: mi_exp_html
                objectName: "mi_exp_html"
                visible: root.menu_plain
                text: qsTr("Export HTML")
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.genPKFile(Com.file_type_html)
            }
            MenuItem {
                id: mi_exp_vy
                objectName: "mi_exp_vy"
                visible: root.menu_plain
                text: qsTr("Export VY")
                height: visible ? implicitHeight : 0
                enabled: visible
                onTriggered: Collect.genPKFile(Com.file_type_vy)
            }
            // An entry may have opened the editor or a prompt, which keeps the keyboard.
            onClosed: Collect.restoreFocus()
        }
    }

    // The image viewer's view of the item list.
    QtObject {
        id: img_view_delegate
        function setIndex(i) {
            if (i >= 0 && i < pk_list_model.count)
                pk_list.showRow(i)
        }
        function getCurrentIndex() {
            return pk_list_view.currentIndex
        }
        function previous() {
            return Collect.pkPrevious()
        }
        function next() {
            return Collect.pkNext()
        }
        function onClose() {
            col_list_view.forceActiveFocus()
        }
    }

    // The folders are listed once the tags are known.
    TagAnswers {
        id: tag_answers
        manager: root.tagManager
        onListed: {
            if (col_list_model.count === 0 && !Collect.cols.busy())
                Collect.loadCollects()
        }
    }

    Component {
        id: tag_view_com
        TagView {
            objectName: "tag_view"
            tagManager: root.tagManager
        }
    }

    Component {
        id: col_prompt_com
        MyFieldPopup {
            objectName: "col_edit_popup"
            property bool add: false
            property int editId: 0
            title: add ? qsTr("New folder") : qsTr("Rename folder")
            placeholder: title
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
    }

    Component {
        id: editor_com
        MyEditorPopup {
            objectName: "edit_pk_popup"
            top_inset: root.findBar && root.findBar.visible ? root.findBar.height : 0
            function submit() {
                Collect.submitPK()
            }
            function cancel() {
                Collect.cancelEditPK()
            }
            function openFinder() {
                root.finder().op()
            }
            function onAdded(err, pk) {
                Collect.onPKAdded(err, pk)
            }
        }
    }

    Component {
        id: finder_com
        Finder {
            objectName: "finder"
            property string contCache: ""
            function find() {
                Collect.find()
            }
            function clear() {
                Collect.clearFind()
            }
        }
    }

    Component {
        id: ensure_com
        EnsurePopup {
            objectName: "ensure_popup"
            text: qsTr("Delete this item?")
            function onSure(y) {
                Collect.onSure(y)
            }
            function onDeleted(ref) {
                Collect.onDeleted(ref)
            }
        }
    }
}
