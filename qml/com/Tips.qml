import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

Popup {
    id: root

    function alert(txt) {
        model.clear()
        model.append({"cont": txt})
        open()
    }
    function appendText(txt) {
        model.append({"cont": txt})
    }

    width: 300
    height: 150
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    focus: true
    clip: true

    ListModel {
        id: model
    }

    ListView {
        anchors.fill: parent
        model: model
        delegate: Text {
            width: ListView.view.width
            topPadding: 15
            text: cont
            font.pointSize: UI.tips_font_size
            font.family: UI.font_family
            wrapMode: Text.Wrap
            onLinkActivated: Qt.openUrlExternally(link)
        }
    }
}
