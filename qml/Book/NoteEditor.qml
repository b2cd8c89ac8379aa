import QtQuick 2.15
import "../com"

// The note editor of the books screen: the full-page editor with the position field and the
// remark switch, and the find bar Ctrl+F opens over it. The screen loads it and hears its save
// and close requests as signals.
Item {
    id: holder

    property alias popup: edit_note_popup

    signal submitted
    signal cancelled

    MyEditorPopup {
        id: edit_note_popup
        objectName: "edit_note_popup"
        first_field_enable: true
        top_inset: finder.visible ? finder.height : 0
        function submit() {
            holder.submitted()
        }
        function cancel() {
            holder.cancelled()
        }
        function openFinder() {
            finder.op()
        }
        onClosed: finder.close()
    }

    Finder {
        id: finder
        objectName: "finder"
        function find() {
            findIn(edit_note_popup)
        }
        function clear() {
            clearIn(edit_note_popup)
        }
    }
}
