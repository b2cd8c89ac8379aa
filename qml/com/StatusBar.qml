import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// The window's status area at the bottom of the page. It holds the last message: one of kind
// "keep" until the next one, a "brief" one for a time long enough to read it, an "error" until
// the user dismisses it or another message replaces it. Long work shows a spinner, or a bar when
// its share done is known; a message may offer one action (such as opening the folder of an
// export).
Rectangle {
    id: root
    objectName: "statusBar"

    // What the area shows now.
    property string text: ""
    property int kind: kind_keep
    property bool busy: false
    // The share of the work done, 0 to 1; below 0 when unknown.
    property real progress: -1
    property string actionText: ""
    property var actionRun: null
    readonly property bool error: kind === kind_error && text !== ""

    readonly property int kind_keep: 0
    readonly property int kind_brief: 1
    readonly property int kind_error: 2

    // A message: kind as above; extra may hold busy, progress, action (its label) and run (its
    // function). An empty text clears the area, except for an error, which waits for the user.
    function show(k, t, extra) {
        var e = extra || {}
        if (!t) {
            if (!error)
                clear()
            return
        }
        text = t
        kind = k
        busy = !!e.busy
        progress = e.progress === undefined ? -1 : Math.max(0, Math.min(1, Number(e.progress)))
        actionText = e.action && typeof e.run === "function" ? e.action : ""
        actionRun = actionText !== "" ? e.run : null
        if (kind === kind_brief)
            life.restartFor(t)
        else
            life.stop()
    }

    function clear() {
        life.stop()
        text = ""
        kind = kind_keep
        busy = false
        progress = -1
        actionText = ""
        actionRun = null
    }

    function dismiss() {
        clear()
    }

    function runAction() {
        var f = actionRun
        if (typeof f === "function")
            f()
    }

    implicitHeight: UI.status_height
    color: error ? UI.c_status_error_bg : UI.c_status_bg

    Accessible.role: Accessible.StatusBar
    Accessible.name: text

    Timer {
        id: life

        // Long enough to read the text at a slow pace, never less than a few seconds.
        function restartFor(t) {
            interval = Math.min(UI.status_max_ms, UI.status_min_ms + UI.status_ms_per_char * t.length)
            restart()
        }

        onTriggered: {
            if (hover.containsMouse)
                restart()
            else
                root.clear()
        }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: UI.status_padding
        anchors.rightMargin: UI.status_padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: UI.status_padding

        BusyIndicator {
            id: spinner
            objectName: "statusSpinner"
            anchors.verticalCenter: parent.verticalCenter
            width: UI.status_height - 6
            height: width
            padding: 0
            running: root.busy && root.progress < 0
            visible: running
        }

        ProgressBar {
            id: bar
            objectName: "statusProgress"
            anchors.verticalCenter: parent.verticalCenter
            width: UI.status_bar_width
            visible: root.busy && root.progress >= 0
            value: Math.max(0, root.progress)
        }

        Text {
            id: msg
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - x - (act.visible ? act.width + row.spacing : 0)
                   - (close_btn.visible ? close_btn.width + row.spacing : 0)
            text: root.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: UI.c_text_light
            font.family: UI.font_family
            font.pointSize: UI.status_font_size
            font.bold: root.error

            MouseArea {
                id: msg_area
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }

            ToolTip.visible: msg_area.containsMouse && msg.truncated
            ToolTip.delay: 500
            ToolTip.text: root.text
        }

        Button {
            id: act
            objectName: "statusAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.actionText !== ""
            height: UI.status_height - 6
            text: root.actionText
            flat: true
            padding: 2
            leftPadding: UI.status_padding
            rightPadding: UI.status_padding
            font.family: UI.font_family
            font.pointSize: UI.status_font_size
            contentItem: Text {
                text: act.text
                font: act.font
                color: UI.c_status_action
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                color: act.down || act.hovered ? UI.c_status_action_bg : UI.c_none
                border.color: UI.c_status_action
                radius: 2
            }
            Accessible.name: text
            onClicked: root.runAction()
        }

        Button {
            id: close_btn
            objectName: "statusDismiss"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.text !== ""
            width: height
            height: UI.status_height - 6
            text: "×"
            flat: true
            padding: 0
            font.pointSize: UI.status_font_size
            contentItem: Text {
                text: close_btn.text
                font: close_btn.font
                color: UI.c_text_light
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                color: close_btn.down || close_btn.hovered ? UI.c_status_action_bg : UI.c_none
                radius: 2
            }
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Dismiss")
            Accessible.name: qsTr("Dismiss")
            onClicked: root.dismiss()
        }
    }
}
