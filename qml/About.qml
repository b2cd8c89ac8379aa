import QtQuick 2.15
import QtQuick.Controls 2.15
import "com"
import "com/com.js" as Com
import "com/ui.js" as UI

// Settings: each field is written to the configuration file as soon as it is chosen or left.
Popup {
    id: root

    property int leftOff: 73
    readonly property real labelWidth: width / 2 - leftOff
    readonly property real fieldWidth: width / 2 + leftOff - 4

    function op() {
        open()
    }

    function onCfg(c) {
        setup_data_path.text = c.data_dir
        setup_editor.text = c.editor
        setup_hot_key_pk.text = c.hot_key_pk
        setup_wallpaper_duration.text = String(c.wallpaper_duration)
        setup_tray.checked = !!c.tray
        setup_autostart.checked = !!c.autostart
    }

    // A dialog answer that is not a local file (a data URL) is ignored.
    function chosenPath(url) {
        var s = String(url)
        if (s === "" || s.startsWith("data:text/plain;base64"))
            return ""
        return Com.toLocalPath(s)
    }

    width: 400
    height: 300
    x: UI.nav_width
    y: parent ? parent.height - height : 0
    padding: 0
    background: Rectangle {
        color: UI.c_overlay
    }

    onClosed: {
        setup_wallpaper_duration.submit()
        setup_hot_key_pk.submit()
    }

    Component.onCompleted: $app.getCfg(root)

    component SetupCheck: CheckBox {
        width: parent.width
        padding: 0
        contentItem: Title2 {
            text: parent.text
            font.bold: false
            leftPadding: parent.indicator.width + parent.spacing
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: UI.c_none

        Title {
            id: user
            anchors.top: parent.top
            text: $app.getCfgVal("user")
            color: UI.c_text_light
        }

        Column {
            id: col_setup
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: col_desktop.top
            anchors.bottomMargin: 8
            spacing: 8

            Rectangle {
                width: parent.width
                height: 1
                color: UI.c_about_panel
            }

            Row {
                width: parent.width
                spacing: 4
                Title2 {
                    y: 5
                    width: root.labelWidth
                    text: qsTr("Data Path")
                }
                MyTextField {
                    id: setup_data_path
                    width: root.fieldWidth
                    readOnly: true
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            folderDialog.currentFolder = Com.fileUrl(setup_data_path.text)
                            folderDialog.onFinished = function () {
                                var p = root.chosenPath(folderDialog.folder)
                                if (p === "")
                                    return
                                setup_data_path.text = p
                                $app.setCfg("data_dir", p)
                            }
                            folderDialog.open()
                        }
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 4
                Title2 {
                    y: 5
                    width: root.labelWidth
                    text: qsTr("Editor")
                }
                MyTextField {
                    id: setup_editor
                    width: root.fieldWidth
                    readOnly: true
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            var p = $app.getPlatform()
                            normalFileDialog.nameFilters = p === Com.platform_win ? ["Exe (*.exe)"] : p
                                                                                    === Com.platform_mac ? ["App (*.app)"] : []
                            normalFileDialog.onFinished = function () {
                                var path = root.chosenPath(normalFileDialog.file)
                                if (path === "")
                                    return
                                if ($app.getPlatform() === Com.platform_mac
                                        && /.+[/]Terminal.app|.+[/]iTerm.app/.test(path))
                                    path = "vi"
                                setup_editor.text = path
                                $app.setCfg("editor", path)
                            }
                            normalFileDialog.open()
                        }
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 4
                visible: $app.getPlatform() === Com.platform_win
                Title2 {
                    y: 5
                    width: root.labelWidth
                    text: qsTr("Wallpaper Minutes")
                }
                MyTextField {
                    id: setup_wallpaper_duration
                    width: root.fieldWidth
                    range: [0, 525600]
                    function submit() {
                        if (visible)
                            $app.setCfg("wallpaper_duration", text)
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 4
                Title2 {
                    y: 5
                    width: root.labelWidth
                    text: qsTr("Pick Hotkey")
                }
                HotkeyInput {
                    id: setup_hot_key_pk
                    width: root.fieldWidth
                    function submit() {
                        if (text !== "")
                            $app.setCfg("hot_key_pk", text)
                    }
                }
            }
        }

        Column {
            id: col_desktop
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: col_act.top
            anchors.bottomMargin: 8

            SetupCheck {
                id: setup_tray
                text: qsTr("Keep running in the tray when the window is closed")
                onToggled: $app.setCfg("tray", checked ? "1" : "0")
            }
            SetupCheck {
                id: setup_autostart
                text: qsTr("Start at login")
                onToggled: {
                    $app.setCfg("autostart", checked ? "1" : "0")
                    // What the entry is now, also when it could not be changed.
                    checked = $app.getCfgVal("autostart") === "true"
                }
            }
        }

        Column {
            id: col_act
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10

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
                    text: Com.urls.main
                    url: Com.urls.main
                }
            }
        }
    }
}
