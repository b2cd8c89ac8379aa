import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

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
    height: Math.max(80, txt.contentHeight + topPadding + bottomPadding)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    focus: true
    clip: true

    Text {
        id: txt
        anchors.fill: parent
        font.pointSize: UI.field_font_size
        font.family: UI.font_family
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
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
