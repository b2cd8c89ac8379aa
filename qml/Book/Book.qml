import QtQuick 2.15
import QtQuick.Controls 2.15
import "../com"
import "../com/com.js" as Com
import "../com/ui.js" as UI
import "Book.js" as Book

// The books screen: books by month on the left, the notes of the current book on the right.
// The logic lives in Book.js.
Rectangle {
    id: root

    property var tagCom: Qt.createComponent(Qt.resolvedUrl("../com/Tag.qml"))
    property var tagManager: Book.makeTagManager()
    // The two lists (rows.js): the books and the notes of the current book.
    readonly property var workRows: Book.makeWorkRows()
    readonly property var noteRows: Book.makeNoteRows()
    // 0: the list layout of notes, 1: the compact one.
    property int view_type: 0
    // Set while the book rows are replaced, so the current-row change loads nothing.
    property bool loading_works: false
    // The book and note to select again once the books have been listed afresh.
    property int keep_wid: 0
    property int keep_nid: 0
    // Whether the note the menu was opened on has pictures.
    property bool menu_imgs: false
    // A page of books or of notes is on its way: the list is not known to be empty yet.
    property bool works_pending: false
    property bool notes_pending: false
    // The first list of books has come: before, an empty list says nothing.
    property bool works_listed: false
    // The note editor's session (session.js): what it last stored, its saves and its close.
    readonly property var editSession: Book.makeEditSession()
    readonly property bool canEdit: note_editor.status === Loader.Ready
    readonly property bool canDetail: window.hasDetail()

    signal st(int type, string tip)
    signal tipsInfo(string txt)
    signal key(var e)

    // Called by the window.
    function init(data) {
        Book.init(data)
        // Only now is the page in the window: the focus taken when it was made went nowhere.
        Book.restoreFocus()
    }
    function restoreFocus() {
        Book.restoreFocus()
    }
    // After an import of the window's: the books afresh from the first page.
    function loadWork(param) {
        Book.imported()
    }
    function importChecked() {
        Book.importChecked()
    }
    function onUpdateNote(n) {
        Book.onUpdateNote(n)
    }
    // Before the window closes: an open note editor saves and calls done() once it is closed.
    function saveBeforeClose(done) {
        return Book.saveBeforeClose(done)
    }
    // When the window hides: an open note editor saves what it holds.
    function saveNow() {
        Book.submitNote()
    }

    // Answers of the native side.
    function pushWork(list) {
        Book.pushWork(list)
    }
    function onAddWork(work) {
        Book.onAddWork(work)
    }
    function onUpdateWork(work) {
        Book.onUpdateWork(work)
    }

    color: UI.c_side_bg
    focus: true

    Component.onCompleted: {
        search_bar.keys = Book.filterKey("")
        work_list_view.forceActiveFocus()
        Book.noteImportTime()
        tagManager.initData()
    }

    ListModel {
        id: work_list_model
    }

    ListModel {
        id: note_list_model
    }

    // Hears the stored path and time of the last import.
    QtObject {
        id: imp_watch
        function onGetLastPath(arr) {
            Book.onGetLastPath(arr)
        }
    }

    TextField {
        id: search_bar
        objectName: "book_search"
        property var keys: []
        anchors.top: parent.top
        anchors.left: parent.left
        width: work_list.width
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
        onTextChanged: Book.onSearchChanged()
        Keys.onPressed: {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return
                    || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                event.accepted = true
                work_list_view.forceActiveFocus()
            }
        }
    }

    Rectangle {
        id: work_list
        anchors.top: search_bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: Math.floor(root.width / 3)
        color: UI.c_side_bg
        clip: true

        MyList {
            id: work_list_view
            objectName: "work_list_view"
            anchors.fill: parent
            showHighligh: true
            highColor: UI.c_col_current
            focus: true
            model: work_list_model
            header: work_list_header
            footer: workNoMoreBtn
            delegate: ComponentWork {
                width: work_list.width
                showMonth: model.visible_time
                monthText: model.time_str
                nameHtml: Book.viewName(model.name, search_bar.keys)
                authorHtml: Book.viewAuthor(model.author, search_bar.keys)
                total: model.total
                onSelected: {
                    work_list_view.forceActiveFocus()
                    work_list_view.currentIndex = index
                }
                onMenuRequested: menu_work_right.popup()
            }
            onCurrentIndexChanged: Book.onWorkCurrentChanged()
            Keys.onPressed: Book.onKeyPressed(event)
            ScrollBar.vertical: ScrollBar {}
        }

        Component {
            id: work_list_header
            Btn {
                width: work_list.width
                text: qsTr("Add Book")
                text_size: UI.btn_font_size
                color: UI.c_placeholder
                radius: 1
                function click() {
                    Book.onBtnClick_addBook()
                }
            }
        }

        Component {
            id: workMoreBtn
            MoreBtn {
                width: work_list.width
                function click() {
                    if (work_list_view.footer)
                        Book.loadWork()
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
                    work_list.width = Math.max(100, work_list.width + d)
                else
                    work_list.width = Math.min(root.width * 2 / 3, work_list.width + d)
                startX = x
            }
            onReleased: {
                startX = 0
                $app.set($app.ENV_K_LAST_BOOK_LEFT_WIDTH, String(Math.floor(work_list.width)))
            }
        }
    }

    Component {
        id: workNoMoreBtn
        Rectangle {
            width: parent ? parent.width : 0
            height: 30
            color: UI.c_none
        }
    }

    Text {
        objectName: "book_empty_hint"
        anchors.centerIn: note_list
        width: Math.min(note_list.width - 40, implicitWidth)
        visible: root.works_listed && work_list_model.count === 0 && search_bar.text.trim() === ""
                 && !root.works_pending
        z: 1
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: qsTr("No books yet. Connect your Kindle and import its \"My Clippings.txt\" with the import button on the left.")
        font.family: UI.font_family
        font.pointSize: UI.hint_font_size
        color: UI.c_muted
    }

    Rectangle {
        id: note_list
        objectName: "note_list"
        anchors.left: work_list.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: UI.c_page_bg

        // Answers, and the delegate of the detail view.
        function pushNote(list) {
            Book.pushNote(list)
        }
        function onDeletedNote(ok) {
            Book.onDeletedNote(ok)
        }
        // The detail view's steps start from the note it shows; a picked item it reached by a
        // link is not one of the notes.
        function next(shown) {
            return Book.next(shown && shown.bk ? shown.id : undefined)
        }
        function previous(shown) {
            return Book.previous(shown && shown.bk ? shown.id : undefined)
        }
        function onClose() {
            work_list_view.forceActiveFocus()
        }
        function getTagManager() {
            return tag_view.tagManager
        }
        function canEdit() {
            return root.canEdit
        }
        function openEditPopup(add, pk) {
            Book.openEditPopup(add, pk)
        }
        function getData(id, cb) {
            var listed = root.noteRows.item(id)
            if (listed) {
                cb(Book.convNoteToPK(listed))
                return
            }
            $app.getNote(id, Com.putFunc(function (n) {
                cb(Book.convNoteToPK(n))
            }))
        }

        MyList {
            id: note_list_view
            objectName: "note_list_view"
            property int page: 0
            anchors.fill: parent
            anchors.rightMargin: UI.round_btn_lane
            vt: root.view_type
            model: note_list_model
            delegate: root.view_type === 0 ? note_row : note_row_simple
            footer: workNoMoreBtn
            cacheBuffer: 2000
            ScrollBar.vertical: ScrollBar {}
        }

        Component {
            id: note_row
            ComponentNote {
                width: note_list_view.width
                showDate: model.visible_date
                dateText: model.date_str
                showTime: model.visible_time
                timeText: model.time_str
                shownText: Book.viewNote(model.html, search_bar.keys)
                remark: model.bj
                place: model.place
                tags: model.tags
                tagDelegate: tag_view.tagManager
                current: ListView.isCurrentItem
                onSelected: {
                    note_list_view.currentIndex = index
                    work_list_view.forceActiveFocus()
                }
                onMenuRequested: Book.openMenu(index)
                onEditRequested: Book.openEditPopup()
            }
        }

        Component {
            id: note_row_simple
            ComponentNoteSimple {
                width: note_list_view.width
                shownText: Book.viewNote(model.html, search_bar.keys)
                remark: model.bj
                current: ListView.isCurrentItem
                onSelected: {
                    note_list_view.currentIndex = index
                    work_list_view.forceActiveFocus()
                }
                onMenuRequested: Book.openMenu(index)
                onEditRequested: Book.openEditPopup()
            }
        }

        Component {
            id: note_list_more_btn
            MoreBtn {
                width: note_list_view.width
                function click() {
                    if (note_list_view.footer)
                        Book.loadNote()
                }
            }
        }

        Text {
            objectName: "note_empty_hint"
            anchors.centerIn: note_list_view
            width: Math.min(note_list_view.width - 40, implicitWidth)
            visible: note_list_model.count === 0 && work_list_model.count > 0
                     && !root.notes_pending
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: search_bar.text.trim() !== "" ? qsTr("No notes match") : root.canEdit ? qsTr(
                                                                                              "This book has no notes yet. Press + to write one.") : qsTr(
                                                                                              "This book has no notes yet.")
            font.family: UI.font_family
            font.pointSize: UI.hint_font_size
            color: UI.c_muted
        }

        Column {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 2
            spacing: 4
            z: 2

            Btn {
                id: sort_btn
                objectName: "sort_btn"
                width: UI.small_btn_size
                height: UI.small_btn_size
                radius: 3
                text: "p"
                tip: text === "p" ? qsTr("Sorted by location in the book; click to sort by time")
                                  : qsTr("Sorted by time, newest first; click to sort by location")
                text_voff: text === "p" ? -2 : 0
                text_size: UI.book_btn_view_font_size
                color: UI.c_round_btn
                function click() {
                    Book.toggleSort()
                }
            }

            Btn {
                id: view_btn
                objectName: "view_btn"
                width: UI.small_btn_size
                height: UI.small_btn_size
                radius: 3
                text: root.view_type === 0 ? "≡" : "■"
                tip: root.view_type === 0 ? qsTr("Full notes; click for a compact list")
                                          : qsTr("Compact list; click for full notes")
                text_voff: root.view_type === 0 ? 0 : -2
                text_size: UI.book_btn_view_font_size
                color: UI.c_round_btn
                function click() {
                    Book.toggleView()
                }
            }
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
                objectName: "btn_add_note"
                visible: root.canEdit
                width: UI.round_btn_size
                height: UI.round_btn_size
                radius: width / 2
                text: "+"
                tip: qsTr("New note (Ctrl+N)")
                text_voff: -2
                text_size: UI.book_btn_add_font_size
                color: UI.c_round_btn
                function click() {
                    Book.openEditPopup(1)
                }
            }
        }
    }

    QtObject {
        id: img_view_delegate
        function setIndex(i) {
            note_list_view.currentIndex = i
        }
        function getCurrentIndex() {
            return note_list_view.currentIndex
        }
        function previous() {
            return Book.previous()
        }
        function next() {
            return Book.next()
        }
        function onClose() {
            work_list_view.forceActiveFocus()
        }
    }

    WideMenu {
        id: menu_work_right
        objectName: "menu_work_right"
        MenuItem {
            text: qsTr("Edit")
            onTriggered: Book.openEditBook()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Delete")
            onTriggered: Book.delWork()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Generate PDF")
            onTriggered: Book.genWorkFile(Com.file_type_pdf)
        }
        MenuItem {
            text: qsTr("Generate HTML")
            onTriggered: Book.genWorkFile(Com.file_type_html)
        }
        MenuItem {
            text: qsTr("Generate VY")
            onTriggered: Book.genWorkFile(Com.file_type_vy)
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Export as Markdown")
            onTriggered: Book.exportWork("md")
        }
        MenuItem {
            text: qsTr("Export as CSV")
            onTriggered: Book.exportWork("csv")
        }
        MenuItem {
            text: qsTr("Export as Anki")
            onTriggered: Book.exportWork("anki")
        }
        MenuItem {
            text: qsTr("Export as JSON")
            onTriggered: Book.exportWork("json")
        }
        WideMenu {
            title: qsTr("Export all books…")
            MenuItem {
                text: qsTr("Markdown")
                onTriggered: Book.exportAllBooks("md")
            }
            MenuItem {
                text: qsTr("CSV")
                onTriggered: Book.exportAllBooks("csv")
            }
            MenuItem {
                text: qsTr("Anki")
                onTriggered: Book.exportAllBooks("anki")
            }
            MenuItem {
                text: qsTr("JSON")
                onTriggered: Book.exportAllBooks("json")
            }
        }
        onClosed: Book.restoreFocus()
    }

    // Entries whose overlay (detail view, image viewer, editor) is missing stay hidden.
    WideMenu {
        id: menu_right_note
        objectName: "menu_right_note"
        MenuItem {
            objectName: "mi_detail"
            visible: root.canDetail
            height: visible ? implicitHeight : 0
            text: qsTr("Detail") + " (Space)"
            onTriggered: Book.detail()
        }
        MenuItem {
            id: mi_pic_model
            objectName: "mi_pic_model"
            visible: root.menu_imgs && Book.hasImgViewer()
            height: visible ? implicitHeight : 0
            text: qsTr("Picture Model") + " (Enter)"
            onTriggered: Book.openImgView()
        }
        MenuItem {
            id: mi_cont
            objectName: "mi_cont"
            text: qsTr("Copy content") + " (Ctrl+Shift+C)"
            onTriggered: Book.copyCont()
        }
        MenuItem {
            objectName: "mi_edit"
            visible: root.canEdit
            height: visible ? implicitHeight : 0
            text: qsTr("Edit") + " (Ctrl+Enter)"
            onTriggered: Book.openEditPopup()
        }
        MenuItem {
            text: qsTr("Out Edit") + " (Ctrl+Alt+Enter)"
            onTriggered: Book.outEdit()
        }
        TagsMenu {
            manager: root.tagManager
        }
        MenuItem {
            text: qsTr("Delete") + " (Backspace/Del)"
            onTriggered: Book.askDelete()
        }
        // An entry may have opened the editor, which keeps the keyboard.
        onClosed: Book.restoreFocus()
    }

    TagView {
        id: tag_view
        objectName: "tag_view"
        tagManager: root.tagManager
    }

    // The books are listed once the tags are known.
    TagAnswers {
        id: tag_answers
        manager: root.tagManager
        onListed: {
            if (work_list_model.count === 0 && !root.workRows.busy())
                Book.loadWork()
        }
    }

    BookEditPopup {
        id: work_edit_popup
        objectName: "work_edit_popup"
        function submit() {
            Book.submitBook()
        }
        function cancel() {
            work_edit_popup.cl()
            work_list_view.forceActiveFocus()
        }
    }

    // The editor comes from the shared components; without it the entries that need it hide.
    Loader {
        id: note_editor
        objectName: "note_editor"
        anchors.fill: parent
        z: 5
        source: "NoteEditor.qml"
    }

    Connections {
        target: note_editor.item
        ignoreUnknownSignals: true
        function onSubmitted() {
            Book.submitNote()
        }
        function onCancelled() {
            Book.cancelEditNote()
        }
    }

    EnsurePopup {
        id: ensure_popup
        objectName: "ensure_popup"
        text: qsTr("Delete this note?")
        function onSure(y) {
            Book.onSure(y)
        }
    }
}
