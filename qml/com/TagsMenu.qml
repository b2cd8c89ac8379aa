import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// "Tags ▸" of an item's menu: the item's tags (checked; choosing one takes it off), the most used
// of the others (choosing one attaches it) and "Add tag…", which opens the tag panel to make a
// new one. What dragging tags does, from the menu.
WideMenu {
    id: root
    objectName: "tags_menu"

    // The screen's tag manager; its delegate knows the current item.
    property var manager: null
    property var entries: []

    function refresh() {
        var item = manager && manager.tagDelegate ? manager.tagDelegate.getCurrentItem() : null
        entries = item ? manager.menuTags(item.tags, UI.menu_max_tags) : []
    }

    title: qsTr("Tags")
    onAboutToShow: refresh()

    Instantiator {
        model: root.entries
        delegate: MenuItem {
            objectName: "tags_menu_entry"
            text: modelData.tag
            checkable: true
            checked: modelData.on
            onTriggered: {
                if (root.manager && root.manager.tagDelegate)
                    root.manager.tagDelegate.toggleTag(modelData)
            }
        }
        onObjectAdded: root.insertItem(index, object)
        onObjectRemoved: root.removeItem(object)
    }

    MenuSeparator {
        visible: root.entries.length > 0
        height: visible ? implicitHeight : 0
    }

    MenuItem {
        objectName: "tags_menu_add"
        text: qsTr("Add tag…") + " (Ctrl+T)"
        onTriggered: {
            if (root.manager)
                root.manager.openTagView()
        }
    }
}
