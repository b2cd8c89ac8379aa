import QtQuick 2.15

// The store's answers about a screen's tags (TagManager.answerTo in tag.js), also while the
// screen's tag panel is not made: the tag list goes to the manager, which then says `listed`; a
// new tag empties the panel's field; a deleted tag leaves the panel.
QtObject {
    property var manager: null

    signal listed

    function onTagList(all, list) {
        manager.loadTagList(all, list)
        listed()
    }
    function onAddTag(st, tag) {
        if (manager.tag_view)
            manager.tag_view.clearInput()
    }
    function onDelete(tid, ref) {
        manager.delTagInView(tid, ref)
    }
}
