import QtQuick 2.15
import QtQuick.Controls 2.15

// A short message that closes itself after 1.5 seconds.
Popup {
    id: root

    property alias text: txt.text

    function popup(s) {
        txt.text = s
        open()
        timer.start()
    }

    width: 300
    height: 80
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    focus: true
    clip: true

    Text {
        id: txt
        anchors.fill: parent
        font.pointSize: 18
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
    }

    Timer {
        id: timer
        interval: 1500
        onTriggered: {
            txt.text = ""
            root.close()
        }
    }
}
