import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// The tag panel at the right edge of a screen: every tag with its use count; typing searches,
// Return chooses or creates a tag, Ctrl+Return puts it on the current item.
Popup {
    id: root

    property var tagManager
    property alias flows: flows

    function op() {
        open()
        input.forceActiveFocus()
    }
    function clearFlows() {
        for (var i = flows.children.length - 1; i >= 0; i--)
            flows.children[i].destroy()
        flows.width = root.width - 8
    }
    function clearInput() {
        input.text = ""
    }

    x: parent ? parent.width - width : 0
    y: 0
    width: parent ? parent.width / 4 + 20 : 200
    height: parent ? parent.height : 400
    padding: 0
    focus: true
    // Opaque, so no text of the page runs through the tags or the field.
    background: Rectangle {
        objectName: "tag_view_bg"
        color: UI.c_tag_panel_bg
        border.color: UI.c_panel_border
    }
    onClosed: {
        if (tagManager)
            tagManager.onTagViewClosed()
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.leftMargin: 8
        anchors.bottomMargin: 43
        color: UI.c_none
        clip: true

        ScrollView {
            anchors.fill: parent
            Flow {
                id: flows
                width: root.width - 8
                spacing: 8
            }
        }
    }

    TextField {
        id: input
        objectName: "tag_input"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 40
        placeholderText: qsTr("input tag")
        font.family: UI.font_family
        font.pointSize: UI.field_font_size
        color: UI.c_text_light
        selectByMouse: true
        focus: true
        placeholderTextColor: UI.c_placeholder
        background: Rectangle {
            objectName: "tag_view_field_bg"
            color: UI.c_field_bg
        }
        onTextChanged: {
            if (root.tagManager)
                root.tagManager.searchTags(text)
        }
        Keys.onPressed: {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (!root.tagManager)
                return
            if (event.modifiers & Qt.ControlModifier)
                root.tagManager.setTagForItem(text)
            else
                root.tagManager.addTag(text)
        }
    }
}
