import QtQuick 2.15
import QtQuick.Controls 2.15
import "com"
import "com/com.js" as Com
import "com/ui.js" as UI

// Settings: each field is written to the configuration file as soon as it is chosen or left.
// The popup is as high as its content (scrolling when the window is lower) and never wider than
// the page, so every field stays readable and inside it at any window size.
Popup {
    id: root
    objectName: "about"

    property int leftOff: 73
    // The editor as stored; the field shows a name for the default one.
    property string editorValue: ""
    // The data folder as stored when the popup was filled: a new one is used from the next start.
    property string startDataDir: ""
    property string dataValue: ""
    // The language as stored ("" follows the system); like the data folder, a new one is used
    // from the next start.
    property string startLang: ""
    property string langValue: ""
    readonly property var langs: [{
            "v": "",
            "t": qsTr("System")
        }, {
            "v": "en_US",
            "t": "English"
        }, {
            "v": "zh_CN",
            "t": "中文"
        }]
    readonly property real innerWidth: width - 2 * UI.about_margin
    readonly property real labelWidth: Math.min(innerWidth * 0.45,
                                                Math.max(l_data.implicitWidth,
                                                         l_editor.implicitWidth,
                                                         l_minutes.implicitWidth,
                                                         l_hotkey.implicitWidth,
                                                         l_lang.implicitWidth,
                                                         l_sync.implicitWidth))
    readonly property real fieldWidth: innerWidth - labelWidth - UI.about_row_space

    // Opens with the first field focused, so Tab walks the fields from the keyboard.
    function op() {
        open()
        setup_data_path.forceActiveFocus()
    }

    function isDefaultEditor(e) {
        return e === "" || e === "TextEdit"
    }

    function editorText(e) {
        return isDefaultEditor(e) ? qsTr("Default text editor") : e
    }

    function langIndex(v) {
        for (var i = 0; i < langs.length; i++) {
            if (langs[i].v === v)
                return i
        }
        return 0
    }

    function setLang(v) {
        langValue = v
        $app.setCfg("lang", v)
    }

    function onCfg(c) {
        dataValue = c.data_dir
        startDataDir = c.data_dir
        startLang = c.lang || ""
        langValue = startLang
        setup_lang.currentIndex = langIndex(langValue)
        setup_keep_clipboard.checked = !!c.keep_clipboard
        editorValue = c.editor
        setup_hot_key_pk.text = c.hot_key_pk
        setup_wallpaper_duration.text = String(c.wallpaper_duration)
        setup_tray.checked = !!c.tray
        setup_autostart.checked = !!c.autostart
        setup_kindle_merge.checked = !!c.kindle_merge
        shortcut = $app.shortcutState()
        wallpaperDesktop = $app.wallpaperDesktop()
        syncValue = c.sync_dir || ""
        $app.getSyncState(root)
    }

    // The sync folder as stored ("" is off), its state as the native side reports it, and why
    // the folder last chosen was refused.
    property string syncValue: ""
    property var syncState: ({})
    property string syncRefused: ""

    function onSyncState(s) {
        syncState = s
    }

    function setSyncDir(p) {
        var why = $app.setSyncDir(p)
        syncRefused = why
        if (why === "")
            syncValue = p
        $app.getSyncState(root)
    }

    function when(ms) {
        return Number(ms) > 0 ? Qt.formatDateTime(new Date(Number(ms)), "yyyy-MM-dd hh:mm") : qsTr("never")
    }

    // What the sync line under the folder says: this computer, the last round and the others.
    function syncText(s) {
        if (syncValue === "")
            return qsTr("Off. Choose a folder that Syncthing, Nextcloud, Dropbox or a network share keeps the same on your computers; Vesperly keeps its own files there, never the database.")
        var lines = [qsTr("This computer: %1").arg(s.device || "-"),
                     qsTr("Last sync: %1").arg(when(s.last_sync))]
        if (Number(s.pending) > 0)
            lines.push(qsTr("Changes waiting to be written: %1").arg(s.pending))
        var d = s.devices || []
        if (d.length === 0)
            lines.push(qsTr("No other computer has written to the folder yet."))
        for (var i = 0; i < d.length; i++)
            lines.push(qsTr("Other computer %1, seen %2").arg(d[i].id).arg(when(d[i].seen)))
        return lines.join("\n")
    }

    function syncError(s) {
        if (syncRefused !== "")
            return syncRefused
        if (syncValue === "")
            return ""
        return s.problem || s.last_error || ""
    }

    // How the pick key reaches the program and which desktop takes the wallpaper, as this
    // session really has them (asked each time the popup opens).
    property var shortcut: ({})
    property string wallpaperDesktop: ""

    // A dialog answer that is not a local file (a data URL) is ignored.
    function chosenPath(url) {
        var s = String(url)
        if (s === "" || s.startsWith("data:text/plain;base64"))
            return ""
        return Com.toLocalPath(s)
    }

    function setEditor(e) {
        editorValue = e
        $app.setCfg("editor", e)
    }

    width: parent ? Math.min(UI.about_width, parent.width - UI.nav_width) : UI.about_width
    height: Math.min(content.implicitHeight + 2 * UI.about_margin,
                     parent ? parent.height : content.implicitHeight + 2 * UI.about_margin)
    x: UI.nav_width
    y: parent ? parent.height - height : 0
    padding: 0
    // An opaque panel over a dimmed page.
    modal: true
    dim: true
    Overlay.modal: Rectangle {
        color: UI.c_dim
    }
    background: Rectangle {
        color: UI.c_panel_bg
        border.color: UI.c_panel_border
        border.width: 1
    }

    // The field that takes the focus (Tab) is scrolled into view when the popup is lower than
    // its content; each field calls this as it takes the focus.
    function showFocused(item) {
        var p = item
        while (p && p !== content)
            p = p.parent
        if (!p)
            return
        var y = item.mapToItem(content, 0, 0).y + content.y
        if (y < about_flick.contentY)
            about_flick.contentY = Math.max(0, y - UI.about_margin)
        else if (y + item.height > about_flick.contentY + about_flick.height)
            about_flick.contentY = Math.min(about_flick.contentHeight - about_flick.height,
                                            y + item.height + UI.about_margin - about_flick.height)
    }

    // While the popup is open the sync state stays current.
    Timer {
        id: sync_refresh
        interval: 3000
        repeat: true
        running: root.visible && root.syncValue !== ""
        onTriggered: $app.getSyncState(root)
    }

    onClosed: {
        setup_wallpaper_duration.submit()
        setup_hot_key_pk.submit()
    }

    Component.onCompleted: $app.getCfg(root)

    component SetupCheck: CheckBox {
        width: parent.width
        padding: 0
        onActiveFocusChanged: if (activeFocus)
                                  root.showFocused(this)
        contentItem: Title2 {
            text: parent.text
            font.bold: false
            leftPadding: parent.indicator.width + parent.spacing
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
        }
    }

    Flickable {
        id: about_flick
        objectName: "about_flick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 2 * UI.about_margin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: about_flick.contentHeight > about_flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: content
            x: UI.about_margin
            y: UI.about_margin
            width: root.innerWidth
            spacing: 8

            Title {
                width: parent.width
                elide: Text.ElideRight
                text: $app.getCfgVal("user")
                color: UI.c_text_light
            }

            Rectangle {
                width: parent.width
                height: 1
                color: UI.c_about_panel
            }

            Row {
                spacing: UI.about_row_space
                Title2 {
                    id: l_data
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.labelWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Data Path")
                }
                MyTextField {
                    id: setup_data_path
                    onActiveFocusChanged: if (activeFocus)
                                              root.showFocused(this)
                    objectName: "setup_data_path"
                    width: root.fieldWidth
                    readOnly: true
                    // A long path loses its middle, not its end; the whole path is the tooltip.
                    text: data_metrics.elidedText
                    Accessible.name: qsTr("Data Path")
                    Accessible.description: root.dataValue
                    TextMetrics {
                        id: data_metrics
                        font: setup_data_path.font
                        text: root.dataValue
                        elide: Text.ElideMiddle
                        elideWidth: setup_data_path.width - setup_data_path.leftPadding
                                    - setup_data_path.rightPadding
                    }
                    ToolTip.visible: data_area.containsMouse && data_metrics.elidedText !== root.dataValue
                    ToolTip.delay: UI.tip_delay
                    ToolTip.text: root.dataValue
                    MouseArea {
                        id: data_area
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            folderDialog.currentFolder = Com.fileUrl(root.dataValue)
                            folderDialog.onFinished = function () {
                                var p = root.chosenPath(folderDialog.folder)
                                if (p === "")
                                    return
                                root.dataValue = p
                                $app.setCfg("data_dir", p)
                            }
                            folderDialog.open()
                        }
                    }
                }
            }

            Text {
                id: data_notice
                objectName: "data_notice"
                width: parent.width
                visible: root.startDataDir !== "" && root.dataValue !== root.startDataDir
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: UI.c_notice
                font.family: UI.font_family
                font.pointSize: UI.title2_font_size
                text: qsTr("The new data folder is used from the next start. The current data stays in %1 and is not moved.").arg(
                          root.startDataDir)
            }

            Row {
                spacing: UI.about_row_space
                Title2 {
                    id: l_sync
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.labelWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Sync Folder")
                }
                MyTextField {
                    id: setup_sync_dir
                    onActiveFocusChanged: if (activeFocus)
                                              root.showFocused(this)
                    objectName: "setup_sync_dir"
                    width: root.fieldWidth
                    readOnly: true
                    text: root.syncValue === "" ? qsTr("Choose a folder…") : sync_metrics.elidedText
                    Accessible.name: qsTr("Sync Folder")
                    Accessible.description: root.syncValue
                    TextMetrics {
                        id: sync_metrics
                        font: setup_sync_dir.font
                        text: root.syncValue
                        elide: Text.ElideMiddle
                        elideWidth: setup_sync_dir.width - setup_sync_dir.leftPadding
                                    - setup_sync_dir.rightPadding
                    }
                    ToolTip.visible: sync_area.containsMouse && root.syncValue !== ""
                                     && sync_metrics.elidedText !== root.syncValue
                    ToolTip.delay: UI.tip_delay
                    ToolTip.text: root.syncValue
                    function choose() {
                        folderDialog.currentFolder = Com.fileUrl(root.syncValue !== "" ? root.syncValue : $app.getCfgVal("data_dir"))
                        folderDialog.onFinished = function () {
                            var p = root.chosenPath(folderDialog.folder)
                            if (p !== "")
                                root.setSyncDir(p)
                        }
                        folderDialog.open()
                    }
                    Keys.onReturnPressed: choose()
                    Keys.onSpacePressed: choose()
                    MouseArea {
                        id: sync_area
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: setup_sync_dir.choose()
                    }
                }
            }

            // The buttons under the folder, at the right; the state under them.
            Item {
                width: parent.width
                height: sync_buttons.height
                visible: root.syncValue !== ""
                Row {
                    id: sync_buttons
                    anchors.right: parent.right
                    spacing: UI.about_row_space
                    Btn {
                        objectName: "btn_sync_now"
                        height: setup_sync_dir.height
                        width: t.implicitWidth + 2 * UI.about_field_padding * 2
                        text: qsTr("Sync Now")
                        text_size: UI.my_feild_font_size
                        color: UI.c_field_bg
                        function click() {
                            $app.syncNow()
                            sync_refresh.restart()
                        }
                    }
                    Btn {
                        objectName: "btn_sync_clear"
                        height: setup_sync_dir.height
                        width: t.implicitWidth + 2 * UI.about_field_padding * 2
                        text: qsTr("Clear")
                        text_size: UI.my_feild_font_size
                        color: UI.c_field_bg
                        function click() {
                            root.setSyncDir("")
                        }
                    }
                }
            }
            Text {
                objectName: "setup_sync_state"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: UI.c_col_note
                font.family: UI.font_family
                font.pointSize: UI.about_label_font_size
                text: root.syncText(root.syncState)
            }

            Text {
                objectName: "setup_sync_error"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: UI.c_notice
                font.family: UI.font_family
                font.pointSize: UI.title2_font_size
                text: root.syncError(root.syncState)
            }

            Row {
                spacing: UI.about_row_space
                Title2 {
                    id: l_editor
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.labelWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Editor")
                }
                MyTextField {
                    id: setup_editor
                    onActiveFocusChanged: if (activeFocus)
                                              root.showFocused(this)
                    objectName: "setup_editor"
                    width: root.fieldWidth - (btn_default_editor.visible ? btn_default_editor.width
                                                                         + UI.about_row_space : 0)
                    readOnly: true
                    text: editor_metrics.elidedText
                    Accessible.name: qsTr("Editor")
                    Accessible.description: root.editorText(root.editorValue)
                    TextMetrics {
                        id: editor_metrics
                        font: setup_editor.font
                        text: root.editorText(root.editorValue)
                        elide: Text.ElideMiddle
                        elideWidth: setup_editor.width - setup_editor.leftPadding
                                    - setup_editor.rightPadding
                    }
                    ToolTip.visible: editor_area.containsMouse
                                     && editor_metrics.elidedText !== editor_metrics.text
                    ToolTip.delay: UI.tip_delay
                    ToolTip.text: editor_metrics.text
                    MouseArea {
                        id: editor_area
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            var p = $app.getPlatform()
                            normalFileDialog.title = qsTr("Choose the program that edits items")
                            normalFileDialog.nameFilters = p === Com.platform_win ? ["Exe (*.exe)"] : p
                                                                                    === Com.platform_mac ? ["App (*.app)"] : []
                            normalFileDialog.onFinished = function () {
                                var path = root.chosenPath(normalFileDialog.file)
                                if (path === "")
                                    return
                                if ($app.getPlatform() === Com.platform_mac
                                        && /.+[/]Terminal.app|.+[/]iTerm.app/.test(path))
                                    path = "vi"
                                root.setEditor(path)
                            }
                            normalFileDialog.open()
                        }
                    }
                }
                Btn {
                    id: btn_default_editor
                    objectName: "btn_default_editor"
                    visible: !root.isDefaultEditor(root.editorValue)
                    height: setup_editor.height
                    width: t.implicitWidth + 2 * UI.about_field_padding * 2
                    text: qsTr("Default")
                    text_size: UI.my_feild_font_size
                    color: UI.c_field_bg
                    function click() {
                        root.setEditor("TextEdit")
                    }
                }
            }

            Row {
                spacing: UI.about_row_space
                visible: Com.canWallpaper()
                Title2 {
                    id: l_minutes
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.labelWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Wallpaper Minutes")
                }
                MyTextField {
                    id: setup_wallpaper_duration
                    onActiveFocusChanged: if (activeFocus)
                                              root.showFocused(this)
                    width: root.fieldWidth
                    range: [0, 525600]
                    function submit() {
                        if (visible)
                            $app.setCfg("wallpaper_duration", text)
                    }
                }
            }

            Row {
                spacing: UI.about_row_space
                Title2 {
                    id: l_hotkey
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.labelWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Pick Hotkey")
                }
                HotkeyInput {
                    id: setup_hot_key_pk
                    onActiveFocusChanged: if (activeFocus)
                                              root.showFocused(this)
                    objectName: "setup_hot_key_pk"
                    width: root.fieldWidth
                    // Only a whole combination is stored; the native side keeps the old one when
                    // the new one cannot be registered and says so in the status line.
                    function submit() {
                        if (complete(text) && text !== $app.getCfgVal("hot_key_pk"))
                            $app.setCfg("hot_key_pk", text)
                        text = $app.getCfgVal("hot_key_pk")
                    }
                }
            }

            Row {
                spacing: UI.about_row_space
                Title2 {
                    id: l_lang
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.labelWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("Language")
                }
                ComboBox {
                    id: setup_lang
                    onActiveFocusChanged: if (activeFocus)
                                              root.showFocused(this)
                    objectName: "setup_lang"
                    width: root.fieldWidth
                    height: setup_hot_key_pk.height
                    model: root.langs
                    textRole: "t"
                    font.family: UI.font_family
                    font.pointSize: UI.my_feild_font_size
                    Accessible.name: qsTr("Language")
                    onActivated: root.setLang(root.langs[index].v)
                }
            }

            Text {
                objectName: "lang_notice"
                width: parent.width
                visible: root.langValue !== root.startLang
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: UI.c_notice
                font.family: UI.font_family
                font.pointSize: UI.title2_font_size
                text: qsTr("The new language is used from the next start of Vesperly.")
            }

            SetupCheck {
                id: setup_keep_clipboard
                objectName: "setup_keep_clipboard"
                text: qsTr("Keep the clipboard after a pick")
                onToggled: $app.setCfg("keep_clipboard", checked ? "1" : "0")
            }
            SetupCheck {
                id: setup_tray
                text: qsTr("Keep running in the tray when the window is closed")
                onToggled: $app.setCfg("tray", checked ? "1" : "0")
            }
            SetupCheck {
                id: setup_kindle_merge
                objectName: "setup_kindle_merge"
                text: qsTr("Merge resized Kindle highlights")
                onToggled: $app.setCfg("kindle_merge", checked ? "1" : "0")
            }
            SetupCheck {
                id: setup_autostart
                objectName: "setup_autostart"
                text: qsTr("Start at login")
                onToggled: {
                    $app.setCfg("autostart", checked ? "1" : "0")
                    // What the entry is now, also when it could not be changed.
                    checked = $app.getCfgVal("autostart") === "true"
                }
            }

            // On Wayland the desktop gives keys only to the focused program: the hotkey picks only in
            // the window, and a desktop shortcut running the tool picks everywhere.
            Text {
                objectName: "setup_wayland"
                visible: $app.waylandSession()
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: UI.c_col_note
                font.family: UI.font_family
                font.pointSize: UI.about_label_font_size
                text: root.shortcut.path === "portal"
                      ? qsTr("Wayland: the desktop picks from anywhere with %1; change the keys in the desktop's own shortcut settings.").arg(root.shortcut.trigger || setup_hot_key_pk.text)
                      : qsTr("Wayland: the pick hotkey works only while Vesperly has the focus. To pick from anywhere, add a desktop shortcut that runs the command \"vesperly-cli pick\" (GNOME: Settings → Keyboard → Custom Shortcuts; KDE: System Settings → Shortcuts).")
            }
            Text {
                objectName: "setup_wallpaper_state"
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: UI.c_col_note
                font.family: UI.font_family
                font.pointSize: UI.about_label_font_size
                text: root.wallpaperDesktop
                      ? qsTr("Wallpaper: set through %1; choose a folder with its menu's \"As Wallpaper Folder\".").arg(root.wallpaperDesktop)
                      : qsTr("Wallpaper: this desktop takes no wallpaper from Vesperly (under a bare window manager, install feh or nitrogen).")
            }

            Rectangle {
                width: parent.width
                height: 1
                color: UI.c_about_panel
            }

            Row {
                spacing: 5
                Text {
                    text: "v1.0.0 | "
                    color: UI.c_text_light
                    font.family: UI.font_family
                }
                Link {
                    width: Math.min(implicitWidth, content.width - 80)
                    text: Com.urls.main
                    url: Com.urls.main
                }
            }

            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: qsTr("Vesperly is free software under the GNU General Public License, version 3 or later.")
                color: UI.c_text_light
                font.family: UI.font_family
            }
        }
    }
}
