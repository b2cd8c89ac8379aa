import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// Asks before a delete. Every way of closing ends with onSure(false); "Ensure" and Return call
// onSure(true) first. Screens declare their own onSure(y).
Popup {
    id: root

    property alias text: question.text

    function onSure(y) {}

    function ensure() {
        root.onSure(true)
        close()
    }

    width: 250
    height: 120
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    focus: true

    onVisibleChanged: {
        if (visible) {
            keys.forceActiveFocus()
        } else {
            root.onSure(false)
            close()
        }
    }

    Item {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: root.ensure()
        Keys.onEnterPressed: root.ensure()

        Column {
            anchors.centerIn: parent
            spacing: 20

            Text {
                id: question
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Ensure delete?")
                font.pointSize: UI.ensure_font_size
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 50

                Btn {
                    color: UI.c_black
                    text: qsTr("Ensure")
                    width: Math.max(50, t.implicitWidth + 16)
                    function click() {
                        root.ensure()
                    }
                }

                Btn {
                    color: UI.c_black
                    text: qsTr("Cancel")
                    width: Math.max(50, t.implicitWidth + 16)
                    function click() {
                        root.onSure(false)
                        root.close()
                    }
                }
            }
        }
    }
}
